/*
 * Draws a layer from one frame of a video asset. The size comes from the asset's stream, or from
 * its proxy, and the frame is decoded into a canvas through the renderer's decoder state. For
 * depth requests, the decoded picture is handed to WritePictureDepth. The asset is held weakly, so
 * each decode locks it first. The decoded size lives in members that decoding updates and the
 * depth path reads.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/materials/VideoLayerMaterial.h"

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/materials/MaterialBaseArguments.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/TextureDepth.h"
#include "modules/lumo/lumolib/media/DecodeFrameToCanvas.h"
#include "modules/lumo/lumolib/media/TimelineDecoderState.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "siblings/project/assets/AssetProxy.h"
#include "siblings/project/assets/MediaAsset.h"

namespace kavo::lumo::lib {

namespace {

// The base constructor takes width and height as separate arguments, so each helper runs SizeOf
// and keeps one of the two values.
int32_t MadeWidth(const kavo::project::MediaAsset* asset) {
  int32_t w = 0, h = 0;
  VideoLayerMaterial::SizeOf(asset, w, h);
  return w;
}

int32_t MadeHeight(const kavo::project::MediaAsset* asset) {
  int32_t w = 0, h = 0;
  VideoLayerMaterial::SizeOf(asset, w, h);
  return h;
}

}  // namespace

void VideoLayerMaterial::SizeOf(const kavo::project::MediaAsset* asset, int32_t& width, int32_t& height) {
  width = 0;
  height = 0;
  if (!asset) return;
  // Available media uses the stream's size alone; with no video stream the size stays 0 x 0 and
  // the proxy is not consulted.
  if (asset->IsMediaAvailable()) {
    if (const auto stream = asset->VideoStream()) {
      width = stream->Width();
      height = stream->Height();
    }
    return;
  }
  const auto proxy = asset->Proxy();
  // Media that is not available falls back to the proxy's video, if the proxy has one.
  if (proxy && proxy->HasVideo()) {
    width = proxy->VideoAsset()->Width();
    height = proxy->VideoAsset()->Height();
  }
}

VideoLayerMaterial::VideoLayerMaterial(const MaterialBaseArguments& b, const zytl::ZyID& materialID,
                                       const std::shared_ptr<kavo::project::MediaAsset>& asset, double frameRate,
                                       int32_t sourceFrame)
    : AbstractMaterial(MaterialKind_Video, MadeWidth(asset.get()), MadeHeight(asset.get()), b.pixelAspect, b.offsetX,
                       b.offsetY, b.compositionTime, b.layerTime, b.compositionFrame, b.layerFrame,
                       b.layerFrameCount, b.blendMode, b.masks, b.effects, b.proxyMaterial, b.cacheMode,
                       b.generateMipmaps, b.nesting),
      materialID_(materialID),
      asset_(asset),
      decodedWidth_(width_),
      decodedHeight_(height_),
      frameRate_(frameRate),
      sourceFrame_(sourceFrame) {}

int32_t VideoLayerMaterial::DecodeFrame(Renderer& renderer, CanvasPtr& destination) {
  const std::shared_ptr<kavo::project::MediaAsset> asset = asset_.lock();
  const std::shared_ptr<TimelineDecoderState>& state = renderer.DecoderState();
  // Returns 1 when the asset was deleted, the renderer has no decoder state, or there is no canvas
  // to fill.
  if (!asset || !state || !destination) return 1;
  // The decoded size is passed by reference so the decode can update it; RenderDepth reads it
  // afterwards.
  return DecodeFrameToCanvas(*state, width_, height_, asset, frameRate_, sourceFrame_, destination, decodedWidth_,
                             decodedHeight_);
}

int32_t VideoLayerMaterial::RenderContent(const std::shared_ptr<Canvas>&, const std::shared_ptr<TriangleList>&,
                                          const std::shared_ptr<Camera>&, Renderer& renderer, int32_t, float,
                                          const LightDataMap&, RenderLookupTables&) {
  if (renderer.IsCancelled()) return 2;
  CanvasSurface& surface = *renderer.Surface();
  // The destination argument is ignored and the frame goes into the surface's active canvas.
  // Decoding runs with the surface unbound, and the surface is bound again whatever the result,
  // which is passed through unchanged.
  surface.Unbind(false);
  CanvasPtr active = surface.ActiveCanvas();
  const int32_t result = DecodeFrame(renderer, active);
  surface.Bind();
  return result;
}

int32_t VideoLayerMaterial::RenderDepth(const std::shared_ptr<RenderLookupTables>&,
                                        const std::shared_ptr<TriangleList>&,
                                        const std::shared_ptr<TriangleList>& parentList,
                                        const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality,
                                        float, std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                                        RenderBufferPtr& depthRenderBuffer) {
  if (renderer.IsCancelled()) return 2;
  // No picture to take depth from, e.g. a 0 x 0 material whose asset had neither a stream nor
  // proxy video.
  if (decodedWidth_ <= 0 || decodedHeight_ <= 0) return 1;
  const std::shared_ptr<Camera> view = PictureDepthCamera(camera, parentList, *this);
  CanvasSurface& surface = *renderer.Surface();
  // The picture canvas uses the back canvas's internal format, at exactly the decoded size.
  const uint32_t format = surface.BackCanvas()->Texture()->internalFormat;
  CanvasPtr picture = MakePooledCanvas(renderer.GetResourcePool().get(), decodedWidth_, decodedHeight_, format,
                                       SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE);
  surface.Unbind(false);
  // On a failed decode the surface is bound again here; on success WritePictureDepth binds it
  // itself.
  if (DecodeFrame(renderer, picture) == 1) {
    surface.Bind();
    return 1;
  }
  // The picture's u and v extents tell the depth pass how much of the texture the frame fills.
  WritePictureDepth(renderer, *view, quality, picture->Texture(), picture->uExtent, picture->vExtent, depthTexture,
                    depthRenderBuffer);
  return 0;
}

void VideoLayerMaterial::GetSize(const RendererSettings& settings, int32_t& width, int32_t& height) {
  GetMediaSize(settings, width, height);
}

}  // namespace kavo::lumo::lib
