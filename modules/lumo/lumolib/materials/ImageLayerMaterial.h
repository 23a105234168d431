#pragma once
// A layer showing an image asset. The asset is kept weakly: an image deleted
// from the project, or one that loads no texture, gives no picture (1).
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/materials/AbstractMaterial.h"

namespace kavo::project {
class ImageAsset;
}

namespace kavo::lumo::lib {

struct MaterialBaseArguments;

class ImageLayerMaterial : public AbstractMaterial {
 public:
  // Kind 6 at the asset's width and height (0 x 0 without an asset); the
  // base arguments' size is not read.
  ImageLayerMaterial(const MaterialBaseArguments& base, const std::shared_ptr<kavo::project::ImageAsset>& asset);

  // The image's texture (from the renderer's image cache); records the
  // loaded size, 0 x 0 when no texture came. Nothing when the asset has gone.
  void LoadTexture(Renderer& renderer, std::shared_ptr<zytl::gl::ZyTexture>& texture);

  // The texture as the surface's override canvas, its logical size the
  // material's, its pixel size the texture's.
  int32_t RenderContent(const std::shared_ptr<Canvas>& destination, const std::shared_ptr<TriangleList>& firstList,
                        const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality, float pixelAspect,
                        const LightDataMap& groupRecord, RenderLookupTables& lookup) override;
  int32_t RenderDepth(const std::shared_ptr<RenderLookupTables>& lookup, const std::shared_ptr<TriangleList>& ownList,
                      const std::shared_ptr<TriangleList>& parentList, const std::shared_ptr<Camera>& camera,
                      Renderer& renderer, int32_t quality, float scale,
                      std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                      RenderBufferPtr& depthRenderBuffer) override;
  void GetSize(const RendererSettings& settings, int32_t& width, int32_t& height) override;
  bool ContentIsOverrideOnly() const override { return true; }

  int32_t ImageWidth() const { return imageWidth_; }
  int32_t ImageHeight() const { return imageHeight_; }

 private:
  // The loaded texture with the surface detached; empty, with the surface
  // bound again, when there is no picture.
  std::shared_ptr<zytl::gl::ZyTexture> LoadPicture(Renderer& renderer);

  std::weak_ptr<kavo::project::ImageAsset> asset_;
  int32_t imageWidth_ = 0;
  int32_t imageHeight_ = 0;
};

}  // namespace kavo::lumo::lib
