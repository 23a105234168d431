#include <GL/glew.h>

#include "modules/lumo/lumolib/materials/InvalidLayerMaterial.h"

#include <stdexcept>
#include <vector>

#include "foundation/gl/GLExceptions.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "siblings/project/assets/AbstractAsset.h"

namespace kavo::lumo::lib {

namespace {

// Until the solid placeholder is drawn by the placeholder renders, frames
// outside the media show what it would: transparent black.
const std::shared_ptr<zytl::gl::ZyTexture>& SolidPlaceholderTexture(Renderer& renderer) {
  if (!renderer.PlaceholderTexture()) {
    const int32_t w = kavo::project::AbstractAsset::OfflineWidth();
    const int32_t h = kavo::project::AbstractAsset::OfflineHeight();
    const std::vector<uint8_t> clear(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    auto texture = renderer.GetResourcePool()->GetTexture(
        w, h, InternalFormatForBitsPerChannel(renderer.Surface()->BitsPerChannel()), SizeMode_Exact, GL_RGBA,
        GL_UNSIGNED_BYTE, 1, clear.data());
    if (!texture || texture->name == 0) throw zytl::gl::ZyGLexception("Could not create a texture", GL_OUT_OF_MEMORY);
    renderer.SetPlaceholderTexture(std::move(texture));
  }
  return renderer.PlaceholderTexture();
}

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
  const uint32_t w = destination ? destination->width : static_cast<uint32_t>(width_);
  const uint32_t h = destination ? destination->height : static_cast<uint32_t>(height_);
  surface.BackCanvas()->SetSize(w, h, quality);
  surface.Unbind(false);
  // The text placeholder of reason 2 comes with the placeholder renders;
  // until then it shows the offline picture.
  const std::shared_ptr<zytl::gl::ZyTexture> texture = reason_ == InvalidLayerReason_OutsideMedia
                                                           ? SolidPlaceholderTexture(renderer)
                                                           : OfflinePlaceholderTexture(renderer);
  if (!texture) throw std::logic_error("InvalidLayerMaterial: the renderer has no placeholder picture");
  auto picture = std::make_shared<Canvas>(texture);
  picture->SetSize(static_cast<uint32_t>(texture->width), static_cast<uint32_t>(texture->height), 3);
  surface.Bind();
  surface.SetOverrideCanvas(std::move(picture));
  return 0;
}

int32_t InvalidLayerMaterial::RenderDepth(const std::shared_ptr<RenderLookupTables>&,
                                          const std::shared_ptr<TriangleList>&, const std::shared_ptr<TriangleList>&,
                                          const std::shared_ptr<Camera>&, Renderer& renderer, int32_t, float,
                                          std::shared_ptr<zytl::gl::ZyTexture>&, RenderBufferPtr&) {
  return renderer.IsCancelled() ? 2 : 0;
}

}  // namespace kavo::lumo::lib
