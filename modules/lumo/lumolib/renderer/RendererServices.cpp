/*
 * Creates on first request, then reuses, the renderer's shared helpers: a scratch vertex buffer,
 * the depth program, the ambient-occlusion renderer and the spherical harmonics. It also builds
 * the environment canvas and the offline placeholder texture, which both need the GL surface.
 * Requests to the pool go through RequirePool, which throws a logic_error when the renderer has no
 * resource pool. GL draws first check for the surface and the shader state. The environment canvas
 * and the placeholder detach or unbind the surface's frame buffer and active canvas around their
 * own drawing, then restore them, so the caller finds the back canvas attached and bound as
 * before.
 */
#include <GL/glew.h>

#include <QImage>
#include <algorithm>
#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/resourcepool/ZyVertexBufferObject.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/canvas/TextureIntoDestination.h"
#include "modules/lumo/lumolib/depth/DepthWriteProgram.h"
#include "modules/lumo/lumolib/lighting/SphericalHarmonics.h"
#include "modules/lumo/lumolib/occlusion/AmbientOcclusionRenderer.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/timeline/CompositionRenderSettings.h"

namespace kavo::lumo::lib {

namespace {

// The program of the canvas table that copies a texture as it is.
constexpr int32_t kCopyIntoDestinationProgram = 3;

// Turns a missing pool into a logic_error, so every caller can use the pool by reference without a
// null check of its own.
ResourcePool& RequirePool(const std::shared_ptr<ResourcePool>& pool) {
  if (!pool) throw std::logic_error("The renderer has no resource pool");
  return *pool;
}

}  // namespace

// Made on the first call with kScratchVertexBufferBytes and no initial data; every later call
// returns the same buffer, so its users share it.
std::shared_ptr<zytl::gl::ZyVertexBufferObject> Renderer::GetScratchVertexBuffer() {
  if (!scratchVertexBuffer_)
    scratchVertexBuffer_ = RequirePool(resourcePool_).GetVertexBufferObject(kScratchVertexBufferBytes, nullptr);
  return scratchVertexBuffer_;
}

std::shared_ptr<zytl::gl::ZyRenderBuffer> Renderer::GetRenderBuffer(uint32_t sampleMode, uint32_t internalFormat,
                                                                     int32_t width, int32_t height,
                                                                     int32_t sizeMode) {
  // Width and height are clamped to the settings' maximum before the pool is asked; a 20000-wide
  // request with maxWidth 16384 gets a 16384-wide buffer. The pool takes its arguments in a
  // different order: size first, then format, then sample mode.
  return RequirePool(resourcePool_)
      .GetRenderBuffer(std::min(settings_->MaxWidth(), width), std::min(settings_->MaxHeight(), height),
                       internalFormat, sampleMode, sizeMode);
}

void Renderer::ApplyCompositionRenderSettings(const kavo::project::CompositionRenderSettings& settings,
                                              double frameRate) {
  motionBlur_->ConfigureForComposition(settings_->motionBlurAllowed, settings, frameRate);
  fog_->enabled = settings.FogEnabled();
  // When fog is off, the other fog fields keep their earlier values; they are refreshed only while
  // fog is on.
  if (!fog_->enabled) return;
  fog_->falloff = settings.FogFalloff();
  fog_->color = settings.FogColor();
  fog_->density = settings.FogDensity();
  fog_->nearDistance = settings.FogNearDistance();
  fog_->farDistance = settings.FogFarDistance();
}

// Built on first use from the maker set by SetDepthProgramMaker. It throws when no maker is set or
// the made program is empty; nothing is cached then, so the next call tries again.
const DepthWriteProgram& Renderer::GetDepthProgram() {
  if (!depthProgram_) {
    if (!makeDepthProgram_) throw std::logic_error("The renderer has no depth program");
    auto made = std::make_shared<DepthWriteProgram>(makeDepthProgram_());
    // Checked before it is stored, so depthProgram_ never holds a record without a GL program.
    if (!made->program) throw std::logic_error("The renderer has no depth program");
    depthProgram_ = std::move(made);
  }
  return *depthProgram_;
}

void Renderer::SetDepthProgramMaker(std::function<DepthWriteProgram()> make) {
  makeDepthProgram_ = std::move(make);
  // Dropping the cached program makes the next GetDepthProgram build one from the new maker.
  depthProgram_.reset();
}

void Renderer::ReleaseShaderState() {
  // Shader data is released only when some is current, and before the GL program is unbound; the
  // shader state's own release comes last, after the GL error check.
  if (shaderState_ && shaderState_->CurrentShaderData()) shaderState_->ReleaseShaderData();
  glUseProgram(0);
  zytl::gl::GLCheckRuntimeErrors();
  if (shaderState_) shaderState_->Release();
}

// Returns the index of the last list in the run starting at first: the following lists that share
// first's material and cast shadows, at most flushInterval of them. For example, lists 3 to 8 all
// match and the interval is 4: the loop stops at 9, passed is 5, and the result is 3 + min(4, 5) =
// 7. A first outside the vector is returned unchanged.
int64_t Renderer::LastListOfShadowRun(const std::vector<ShadowRunMember>& lists, int64_t first) const {
  const int64_t count = static_cast<int64_t>(lists.size());
  if (first < 0 || first >= count) return first;
  const AbstractMaterial* material = lists[static_cast<size_t>(first)].material;
  int64_t next = first + 1;
  while (next < count && lists[static_cast<size_t>(next)].material == material &&
         lists[static_cast<size_t>(next)].castShadows) {
    ++next;
  }
  // The number of matching lists after first; it is 0 when the very next list differs.
  const int64_t passed = next - first - 1;
  // A negative interval (the application sets any 64-bit value) would put
  // the run's end before its start.
  const int64_t cap = std::max<int64_t>(0, settings_->flushInterval);
  return first + std::min(cap, passed);
}

bool Renderer::LoadEnvironmentTexture(std::shared_ptr<zytl::gl::ZyTexture>& texture) {
  std::shared_ptr<kavo::project::ImageAsset> asset;
  // A fresh empty asset pointer and default options; the path is environmentImagePath_.
  return LoadImageAssetTexture(asset, false, texture, ImageTextureOptions{}, false, environmentImagePath_, true);
}

// Returns the image at environmentImagePath_ as a canvas when it loads. Otherwise it returns a
// pooled square canvas of kFallbackEnvironmentSize filled by one quad through the shader state.
// The active canvas's texture is unbound first and bound again on return from both branches.
std::shared_ptr<Canvas> Renderer::GetEnvironmentImageCanvas() {
  if (!surface_ || !shaderState_) throw std::logic_error("The renderer has no GL members");
  CanvasSurface& surface = *surface_;
  surface.ActiveCanvas()->UnbindTexture();

  std::shared_ptr<zytl::gl::ZyTexture> loaded;
  bool haveImage = false;
  // The loader runs with the surface's frame buffer unbound. Afterwards the frame buffer is bound
  // again, and the active canvas is reattached and unbound as a texture, as before the load.
  if (!environmentImagePath_.empty()) {
    surface.FrameBuffer()->Unbind();
    // Counts as an image only when the loader returns true and also yields a non-null texture.
    haveImage = LoadEnvironmentTexture(loaded) && loaded;
    surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
    surface.AttachActiveCanvas();
    surface.ActiveCanvas()->UnbindTexture();
  }

  CanvasPtr canvas;
  if (haveImage) {
    canvas = std::make_shared<Canvas>(loaded);
    canvas->SetSize(static_cast<uint32_t>(loaded->width), static_cast<uint32_t>(loaded->height), 2);
  } else {
    const int32_t size = kFallbackEnvironmentSize;
    canvas = MakePooledCanvas(resourcePool_.get(), size, size, GL_RGBA, SizeMode_ExactAtLeastMinimum, GL_RGBA,
                              GL_UNSIGNED_BYTE);
    canvas->SetSize(static_cast<uint32_t>(size), static_cast<uint32_t>(size), 2);
    surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
    surface.AttachCanvas(canvas);
    // The quad covers the whole canvas; a blend state left on would mix in
    // the recycled texture's old pixels.
    const GLboolean blending = glIsEnabled(GL_BLEND);
    glDisable(GL_BLEND);
    // On both the normal and the exception path, the earlier blend state is restored and the
    // canvas attached again; the exception path then rethrows.
    try {
      DrawQuadWithProgram(0.0f, 0.0f, size, size, *shaderState_, 0.0f, 0.0f, 0.0f, 1.0f);
    } catch (...) {
      if (blending) glEnable(GL_BLEND);
      surface.AttachCanvas(canvas);
      throw;
    }
    if (blending) glEnable(GL_BLEND);
    surface.AttachCanvas(canvas);  // the back canvas again
  }
  surface.ActiveCanvas()->BindTexture();
  return canvas;
}

AmbientOcclusionRenderer& Renderer::GetAmbientOcclusionRenderer() {
  // Created on first request and kept for the renderer's later calls.
  if (!ambientOcclusion_) ambientOcclusion_ = std::make_shared<AmbientOcclusionRenderer>();
  return *ambientOcclusion_;
}

SphericalHarmonics& Renderer::GetSphericalHarmonics() {
  if (!sphericalHarmonics_) sphericalHarmonics_ = std::make_shared<SphericalHarmonics>();
  return *sphericalHarmonics_;
}

// The application's picture is uploaded into an 8-bit texture, then drawn with the copy program
// into a second texture whose internal format follows the surface's bits per channel. The second
// texture becomes offlineTexture_, and the pool's free lists are cleared. Throws when the GL
// members, the picture or the pool are missing, or when either texture cannot be had.
void Renderer::CreateOfflinePlaceholderTexture() {
  if (!surface_ || !shaderState_) throw std::logic_error("The renderer has no GL members");
  if (!offlineImage_ || offlineImage_->isNull()) throw std::logic_error("The renderer has no offline picture");
  ResourcePool& pool = RequirePool(resourcePool_);
  const int w = kavo::project::AbstractAsset::OfflineWidth();
  const int h = kavo::project::AbstractAsset::OfflineHeight();

  // BGRA in memory on this platform, premultiplied as canvases hold colour;
  // the application's picture is brought to the size the placeholder is
  // drawn at.
  QImage image = offlineImage_->convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // QImage::scaled without an aspect mode ignores the aspect ratio, so the picture is stretched to
  // exactly w by h.
  if (image.width() != w || image.height() != h) image = image.scaled(w, h);

  // The GL row length is set in pixels from the QImage's bytes per line. It is reset to 0 after
  // the upload, on success and on exception alike, so later uploads do not inherit it.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(image.bytesPerLine() / 4));
  std::shared_ptr<zytl::gl::ZyTexture> first;
  try {
    first = pool.GetTexture(w, h, GL_RGBA, SizeMode_Exact, GL_BGRA, GL_UNSIGNED_BYTE, 4, image.constBits());
  } catch (...) {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    throw;
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (!first) throw std::runtime_error("No texture for the offline picture");
  // The first texture is already in use if the copy below throws; it is replaced only after the
  // copy returns.
  offlineTexture_ = first;

  auto second = pool.GetTexture(w, h, InternalFormatForBitsPerChannel(surface_->BitsPerChannel()), SizeMode_Exact,
                                first->format, GL_UNSIGNED_BYTE, 0, nullptr);
  if (!second) throw std::runtime_error("No texture for the offline picture");
  // The second texture's content size is the first texture's full size.
  second->contentWidth = first->width;
  second->contentHeight = first->height;
  DrawTextureIntoTexture(settings_->linearColor, static_cast<uint32_t>(w), static_cast<uint32_t>(h), second, *first,
                         *surface_->FrameBuffer(), *shaderState_, kCopyIntoDestinationProgram,
                         kavo::project::KavoColor(0.0f, 0.0f, 0.0f, 0.0f), false);
  offlineTexture_ = std::move(second);
  // The 8-bit texture is released before the pool's free lists are cleared.
  first.reset();
  pool.ClearFreeLists();
}

}  // namespace kavo::lumo::lib
