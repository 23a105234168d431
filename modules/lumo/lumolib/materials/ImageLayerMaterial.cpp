/*
 * Shows an image asset by handing the renderer's loaded texture to the canvas surface as its
 * override canvas instead of drawing pixels. LoadTexture fetches the texture and records its
 * content size, and LoadPicture wraps it: it detaches the surface for the load and binds it again
 * only when there is no picture, so on success the caller takes over the binding. RenderContent
 * binds the surface again before installing the override, while RenderDepth passes the texture to
 * WritePictureDepth. Both return 2 when the renderer is cancelled, 1 without a picture and 0
 * otherwise.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/materials/ImageLayerMaterial.h"

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/images/ImageTextureOptions.h"
#include "modules/lumo/lumolib/materials/MaterialBaseArguments.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/TextureDepth.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/project/assets/ImageAsset.h"

namespace kavo::lumo::lib {

ImageLayerMaterial::ImageLayerMaterial(const MaterialBaseArguments& b,
                                       const std::shared_ptr<kavo::project::ImageAsset>& asset)
    : AbstractMaterial(MaterialKind_Image, asset ? asset->Width() : 0, asset ? asset->Height() : 0, b.pixelAspect,
                       b.offsetX, b.offsetY, b.compositionTime, b.layerTime, b.compositionFrame, b.layerFrame,
                       b.layerFrameCount, b.blendMode, b.masks, b.effects, b.proxyMaterial, b.cacheMode,
                       b.generateMipmaps, b.nesting),
      asset_(asset) {}

void ImageLayerMaterial::LoadTexture(Renderer& renderer, std::shared_ptr<zytl::gl::ZyTexture>& texture) {
  std::shared_ptr<kavo::project::ImageAsset> asset = asset_.lock();
  // With the asset gone, neither the texture nor the recorded size is touched.
  if (!asset) return;
  const std::wstring path = asset->Filename();
  const bool loaded = renderer.LoadImageAssetTexture(asset, false, texture, ImageTextureOptions{}, false, path, true);
  if (loaded && texture) {
    imageWidth_ = texture->contentWidth;
    imageHeight_ = texture->contentHeight;
  } else if (!texture) {
    imageWidth_ = 0;
    imageHeight_ = 0;
  }
}

std::shared_ptr<zytl::gl::ZyTexture> ImageLayerMaterial::LoadPicture(Renderer& renderer) {
  CanvasSurface& surface = *renderer.Surface();
  // The surface is detached while the image loads into a texture.
  surface.Unbind(false);
  std::shared_ptr<zytl::gl::ZyTexture> texture;
  LoadTexture(renderer, texture);
  // The size check rejects a texture whose recorded content size is zero.
  if (imageWidth_ > 0 && imageHeight_ > 0 && texture) return texture;
  surface.Bind();
  return nullptr;
}

int32_t ImageLayerMaterial::RenderContent(const std::shared_ptr<Canvas>&, const std::shared_ptr<TriangleList>&,
                                          const std::shared_ptr<Camera>&, Renderer& renderer, int32_t, float,
                                          const LightDataMap&, RenderLookupTables&) {
  if (renderer.IsCancelled()) return 2;
  std::shared_ptr<zytl::gl::ZyTexture> texture = LoadPicture(renderer);
  if (!texture) return 1;
  auto picture = std::make_shared<Canvas>(std::move(texture));
  // Pixel size is the loaded image's, set with third argument 3. The next two lines then overwrite
  // the logical size with the material's, clamping negative values to 0.
  picture->SetSize(static_cast<uint32_t>(imageWidth_), static_cast<uint32_t>(imageHeight_), 3);
  picture->width = static_cast<uint32_t>(width_ > 0 ? width_ : 0);
  picture->height = static_cast<uint32_t>(height_ > 0 ? height_ : 0);
  CanvasSurface& surface = *renderer.Surface();
  // LoadPicture left the surface detached on success, so it must be bound before the override is
  // set.
  surface.Bind();
  surface.SetOverrideCanvas(std::move(picture));
  return 0;
}

int32_t ImageLayerMaterial::RenderDepth(const std::shared_ptr<RenderLookupTables>&,
                                        const std::shared_ptr<TriangleList>&,
                                        const std::shared_ptr<TriangleList>& parentList,
                                        const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality,
                                        float, std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                                        RenderBufferPtr& depthRenderBuffer) {
  if (renderer.IsCancelled()) return 2;
  // The depth camera is taken before loading, so a missing picture still returns 1 without writing
  // depth.
  const std::shared_ptr<Camera> view = PictureDepthCamera(camera, parentList, *this);
  const std::shared_ptr<zytl::gl::ZyTexture> texture = LoadPicture(renderer);
  if (!texture) return 1;
  WritePictureDepth(renderer, *view, quality, texture, 1.0f, 1.0f, depthTexture, depthRenderBuffer);
  return 0;
}

void ImageLayerMaterial::GetSize(const RendererSettings& settings, int32_t& width, int32_t& height) {
  GetMediaSize(settings, width, height);
}

}  // namespace kavo::lumo::lib
