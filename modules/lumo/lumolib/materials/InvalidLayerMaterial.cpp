/*
 * Stands in for a layer that cannot be shown, displaying a placeholder texture chosen by the
 * reason as the surface's override canvas. Media outside range gets a solid placeholder, offline
 * media gets a picture of the message text, and any other reason gets the renderer's offline
 * placeholder. The constructor fixes the offline asset size, pixel aspect 1, zero offsets and
 * times, empty masks and effects, and no proxy. RenderDepth writes nothing.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/materials/InvalidLayerMaterial.h"

#include <stdexcept>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/project/assets/AbstractAsset.h"

namespace kavo::lumo::lib {

namespace {

// Creates the offline placeholder on first use per renderer. The returned reference is the
// renderer's own pointer, which the caller copies.
const std::shared_ptr<zytl::gl::ZyTexture>& OfflinePlaceholderTexture(Renderer& renderer) {
  if (!renderer.OfflineTexture()) renderer.CreateOfflinePlaceholderTexture();
  return renderer.OfflineTexture();
}

}  // namespace

InvalidLayerMaterial::InvalidLayerMaterial(int32_t reason, std::wstring message)
    : AbstractMaterial(MaterialKind_Invalid, kavo::project::AbstractAsset::OfflineWidth(),
                       kavo::project::AbstractAsset::OfflineHeight(), 1.0f, 0.0f, 0.0f, 0, 0, 0, 0, 0, 0,
                       CreateMaskDataList(), MaterialEffectList{}, nullptr, 1, true, NestingChain{}),
      reason_(reason),
      message_(std::move(message)) {}

int32_t InvalidLayerMaterial::RenderContent(const std::shared_ptr<Canvas>& destination,
                                            const std::shared_ptr<TriangleList>&, const std::shared_ptr<Camera>&,
                                            Renderer& renderer, int32_t quality, float, const LightDataMap&,
                                            RenderLookupTables&) {
  if (renderer.IsCancelled()) return 2;
  CanvasSurface& surface = *renderer.Surface();
  // The back canvas takes the destination's size when one is given, else the material's offline
  // size.
  const uint32_t w = destination ? destination->width : static_cast<uint32_t>(width_);
  const uint32_t h = destination ? destination->height : static_cast<uint32_t>(height_);
  surface.BackCanvas()->SetSize(w, h, quality);
  // The surface stays detached while a placeholder is rendered and is bound again before the
  // override is set.
  surface.Unbind(false);
  // The solid placeholder is made once per renderer, the text one for every
  // render.
  std::shared_ptr<zytl::gl::ZyTexture> texture;
  switch (reason_) {
    case InvalidLayerReason_OutsideMedia:
      texture = renderer.PlaceholderTexture() ? renderer.PlaceholderTexture() : renderer.RenderPlaceholderSolid();
      break;
    case InvalidLayerReason_Offline:
      renderer.RenderPlaceholderText(texture, message_);
      break;
    default:
      texture = OfflinePlaceholderTexture(renderer);
      break;
  }
  if (!texture) throw std::logic_error("InvalidLayerMaterial: the renderer has no placeholder picture");
  auto picture = std::make_shared<Canvas>(texture);
  // The canvas is sized from the texture's own width and height, not from the layer's size.
  picture->SetSize(static_cast<uint32_t>(texture->width), static_cast<uint32_t>(texture->height), 3);
  surface.Bind();
  surface.SetOverrideCanvas(std::move(picture));
  return 0;
}

int32_t InvalidLayerMaterial::RenderDepth(const std::shared_ptr<RenderLookupTables>&,
                                          const std::shared_ptr<TriangleList>&, const std::shared_ptr<TriangleList>&,
                                          const std::shared_ptr<Camera>&, Renderer& renderer, int32_t, float,
                                          std::shared_ptr<zytl::gl::ZyTexture>&, RenderBufferPtr&) {
  // Only cancellation is reported; no depth texture is written.
  return renderer.IsCancelled() ? 2 : 0;
}

}  // namespace kavo::lumo::lib
