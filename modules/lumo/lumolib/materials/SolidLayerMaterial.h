#pragma once
// A layer whose content is one colour. It keeps its colour by value (callers
// hand in temporaries); a solid of a SolidAsset reads the asset's colour at
// every fill while the asset lives, so a recoloured solid shows without a new
// material.
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "siblings/project/values/KavoColor.h"

namespace kavo::project {
class SolidAsset;
}

namespace kavo::lumo::lib {

struct MaterialBaseArguments;

class SolidLayerMaterial : public AbstractMaterial {
 public:
  // Kind 8; the other base arguments as CreateSolidMaterial hands them.
  SolidLayerMaterial(int32_t width, int32_t height, const kavo::project::KavoColor& color, float pixelAspect,
                     std::shared_ptr<MaskDataList> masks, const MaterialEffectList& effects, NestingChain nesting);
  // Kind 8 of the given base arguments; `asset` (may be empty) is kept
  // weakly and its colour wins over `color` while it lives.
  SolidLayerMaterial(const MaterialBaseArguments& base, const kavo::project::KavoColor& color,
                     const std::shared_ptr<kavo::project::SolidAsset>& asset);

  // Fills the back canvas with the colour (premultiplied, in the settings'
  // colour space) at `width` x `height`. Returns 0.
  int32_t FillBackCanvas(Renderer& renderer, int32_t quality);

  int32_t RenderContent(const std::shared_ptr<Canvas>& destination, const std::shared_ptr<TriangleList>& firstList,
                        const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality, float pixelAspect,
                        const LightDataMap& groupRecord, RenderLookupTables& lookup) override;
  // The colour filled into a pool texture of the material's size, written
  // as depth (see TextureDepth.h).
  int32_t RenderDepth(const std::shared_ptr<RenderLookupTables>& lookup, const std::shared_ptr<TriangleList>& ownList,
                      const std::shared_ptr<TriangleList>& parentList, const std::shared_ptr<Camera>& camera,
                      Renderer& renderer, int32_t quality, float scale,
                      std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                      RenderBufferPtr& depthRenderBuffer) override;

  // The colour the next fill uses.
  kavo::project::KavoColor Color() const;
  // The colour a fill now writes, premultiplied, in the settings' colour
  // space (the asset's colour taken up as a fill does).
  void FillColour(const Renderer& renderer, float (&rgba)[4]);

 private:
  kavo::project::KavoColor color_;
  std::weak_ptr<kavo::project::SolidAsset> asset_;
};

// A solid material of width x height in `color`: no masks, no effects, no
// proxy, cache mode 0, no mipmaps.
std::shared_ptr<SolidLayerMaterial> CreateSolidMaterial(int32_t width, int32_t height,
                                                        const kavo::project::KavoColor& color, double pixelAspect,
                                                        NestingChain nesting);

}  // namespace kavo::lumo::lib
