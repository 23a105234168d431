#pragma once
// A layer whose content is one colour. It keeps its colour by value: callers
// hand in temporaries.
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "siblings/project/values/KavoColor.h"

namespace kavo::lumo::lib {

class SolidLayerMaterial : public AbstractMaterial {
 public:
  // Kind 8; the other base arguments as CreateSolidMaterial hands them.
  SolidLayerMaterial(int32_t width, int32_t height, const kavo::project::KavoColor& color, float pixelAspect,
                     std::shared_ptr<MaskDataList> masks, const MaterialEffectList& effects, NestingChain nesting);

  // Fills the back canvas with the colour (premultiplied, in the settings'
  // colour space) at `width` x `height`. Returns 0.
  int32_t FillBackCanvas(Renderer& renderer, int32_t quality);

  int32_t RenderContent(const std::shared_ptr<Canvas>& destination, const std::shared_ptr<TriangleList>& firstList,
                        const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality, float pixelAspect,
                        const LightDataMap& groupRecord, RenderLookupTables& lookup) override;
  // The solid's depth comes with the depth programs; until then this throws
  // std::logic_error.
  int32_t RenderDepth(const std::shared_ptr<RenderLookupTables>& lookup, const std::shared_ptr<TriangleList>& ownList,
                      const std::shared_ptr<TriangleList>& parentList, const std::shared_ptr<Camera>& camera,
                      Renderer& renderer, int32_t quality, float scale,
                      std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                      RenderBufferPtr& depthRenderBuffer) override;

  const kavo::project::KavoColor& Color() const { return color_; }

 private:
  kavo::project::KavoColor color_;
};

// A solid material of width x height in `color`: no masks, no effects, no
// proxy, cache mode 0, no mipmaps.
std::shared_ptr<SolidLayerMaterial> CreateSolidMaterial(int32_t width, int32_t height,
                                                        const kavo::project::KavoColor& color, double pixelAspect,
                                                        NestingChain nesting);

}  // namespace kavo::lumo::lib
