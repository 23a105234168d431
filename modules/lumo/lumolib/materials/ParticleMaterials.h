#pragma once
// The materials of particles without a picture of their own. The default
// one shows the renderer's particle sprite on every particle quad; the
// preview one draws each particle as a single white point through the
// layer's blend mode, which stays cheap for large particle systems.
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/materials/AbstractMaterial.h"

namespace kavo::lumo::lib {

class DefaultParticleMaterial : public AbstractMaterial {
 public:
  // Kind 2; no masks, no effects, all times 0.
  DefaultParticleMaterial(int32_t width, int32_t height, float pixelAspect, int32_t blendMode, int32_t cacheMode,
                          NestingChain nesting);

  // The particle texture as the surface's override canvas, at full quality
  // whatever `quality` is. Returns 0; the render is not cancelled here.
  int32_t RenderContent(const std::shared_ptr<Canvas>& destination, const std::shared_ptr<TriangleList>& firstList,
                        const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality, float pixelAspect,
                        const LightDataMap& groupRecord, RenderLookupTables& lookup) override;
  // Particles write no depth: returns 0.
  int32_t RenderDepth(const std::shared_ptr<RenderLookupTables>& lookup, const std::shared_ptr<TriangleList>& ownList,
                      const std::shared_ptr<TriangleList>& parentList, const std::shared_ptr<Camera>& camera,
                      Renderer& renderer, int32_t quality, float scale,
                      std::shared_ptr<zytl::gl::ZyTexture>& depthTexture, RenderBufferPtr& depthRenderBuffer) override;
};

class PreviewParticleMaterial : public AbstractMaterial {
 public:
  // Kind 3, 4 x 4 (the point size), no masks, no effects, cache mode 1.
  PreviewParticleMaterial(NestingChain nesting, int32_t blendMode);

  // As the default material's, after the cancel test (2 when cancelled).
  int32_t RenderContent(const std::shared_ptr<Canvas>& destination, const std::shared_ptr<TriangleList>& firstList,
                        const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality, float pixelAspect,
                        const LightDataMap& groupRecord, RenderLookupTables& lookup) override;
  int32_t RenderDepth(const std::shared_ptr<RenderLookupTables>& lookup, const std::shared_ptr<TriangleList>& ownList,
                      const std::shared_ptr<TriangleList>& parentList, const std::shared_ptr<Camera>& camera,
                      Renderer& renderer, int32_t quality, float scale,
                      std::shared_ptr<zytl::gl::ZyTexture>& depthTexture, RenderBufferPtr& depthRenderBuffer) override;
  // One white point of `width` pixels at the centre of each list first..last,
  // in order, in one draw through the blend bracket: seen through the
  // camera, or laid out in the destination's pixels when there is no camera.
  // The point size is 1 afterwards. An empty range draws nothing.
  void DrawIntoComposition(const std::shared_ptr<Canvas>& destination, const std::shared_ptr<DepthMap>& depthMap,
                           int32_t groupIndex, const TriangleListVector& lists, int32_t first, int32_t last,
                           const std::shared_ptr<Camera>& camera, const std::shared_ptr<Camera>& sceneCamera,
                           Renderer& renderer, int32_t quality, float pixelAspect,
                           const LayerGroupRecords& groupRecords, RenderLookupTables& lookup,
                           const RenderBufferPtr& renderBuffer, const std::shared_ptr<DepthTest>& depthTest,
                           bool keepOverride) override;
};

std::shared_ptr<DefaultParticleMaterial> CreateDefaultParticleMaterial(int32_t width, int32_t height,
                                                                       double pixelAspect, int32_t blendMode,
                                                                       int32_t cacheMode, const NestingChain& nesting);
std::shared_ptr<PreviewParticleMaterial> CreatePreviewParticleMaterial(const NestingChain& nesting,
                                                                       int32_t blendMode);

}  // namespace kavo::lumo::lib
