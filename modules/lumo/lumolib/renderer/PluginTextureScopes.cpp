/*
 * Sets up and tears down the canvases a plug-in texture request renders with. PluginCanvasSet
 * saves the GL draw and read framebuffers, the viewport, and the surface's active and override
 * canvases. It then takes three pool canvases, clears them and installs them on the surface.
 * PluginCanvasScope undoes this when the render ends and describes the resulting canvas into the
 * plug-in's record. PluginTextureGuard wraps the whole request and, if the record still names no
 * texture at the end, fills it with a cleared pool texture. Every path issues GL calls, so the
 * renderer's context must be current.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/renderer/PluginTextureScopes.h"

#include <algorithm>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "sdk/kavo/KavoRenderRecords.h"

namespace kavo::lumo::lib {

using zytl::gl::GLCheckRuntimeErrors;

namespace {

// Example: a limit of 4096 and a side of 5000 give 4096; a side of 0 or below gives 1.
int32_t TextureSide(int32_t limit, int32_t side) {
  // In float as the maximum size is compared elsewhere; never an empty texture.
  const auto clamped = static_cast<int32_t>(std::min(static_cast<float>(limit), static_cast<float>(side)));
  return std::max(1, clamped);
}

// Negative sizes become 0, so -3 gives 0 instead of a huge unsigned value.
uint32_t Unsigned(int32_t v) { return static_cast<uint32_t>(std::max(0, v)); }

// Transparent black over the whole texture, drawn (not glClear) through a
// framebuffer of its own; bindings, viewport and blending stay as they were.
void ClearToTransparent(const std::shared_ptr<zytl::gl::ZyTexture>& texture, ShaderState& state) {
  // The bindings, viewport and blend flag are saved before a temporary framebuffer replaces them.
  GLint draw = 0, read = 0;
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  glGetIntegerv(GL_VIEWPORT, viewport);
  const GLboolean blend = glIsEnabled(GL_BLEND);
  GLCheckRuntimeErrors();
  auto frameBuffer = MakeFrameBuffer();
  frameBuffer->Bind(GL_FRAMEBUFFER);
  frameBuffer->AttachTexture(texture, GL_COLOR_ATTACHMENT0);
  glDisable(GL_BLEND);
  // With blending off, the quad's colour 0,0,0,0 is written directly instead of being mixed with
  // whatever the pool texture held.
  DrawQuadWithProgram(0.0f, 0.0f, texture->Width(), texture->Height(), state, 0.0f, 0.0f, 0.0f, 0.0f);
  if (blend) glEnable(GL_BLEND);
  frameBuffer->Detach(GL_COLOR_ATTACHMENT0);
  frameBuffer->Unbind();
  // The saved names are bound again after Unbind, so drawing returns to where it went before,
  // whatever Unbind leaves bound.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  GLCheckRuntimeErrors();
}

// Transparent black over the canvas's whole texture. The software
// rasteriser fills a texture clear on the calling thread at the cost of the
// bytes alone; a framebuffer clear is spread over its threads but costs a
// scene flush (a sync of them all), dearer than filling a small texture. A
// drawn quad would shade every pixel: the viewport rarely matches a pool
// texture. Viewport, scissor and clear colour stay as they were.
constexpr int64_t kTextureClearBytes = int64_t{1} << 20;

// The estimate is 16 bytes for four 32-bit float channels, 8 for four 16-bit channels, and 4 for
// any other format.
int64_t BytesPerTexel(uint32_t internalFormat) {
  if (internalFormat == GL_RGBA32F) return 16;
  if (internalFormat == GL_RGBA16F || internalFormat == GL_RGBA16) return 8;
  return 4;
}

void ClearCanvasTexture(CanvasSurface& surface, const CanvasPtr& canvas) {
  const zytl::gl::ZyTexture& texture = *canvas->texture;
  // The product is 64-bit so large textures cannot overflow. A 512 x 512 texture at 4 bytes is
  // exactly 1 MiB and takes the texture clear; at RGBA16F it is 2 MiB and goes through the
  // framebuffer.
  const int64_t bytes = int64_t{texture.width} * texture.height * BytesPerTexel(texture.InternalFormat());
  if (bytes <= kTextureClearBytes && (GLEW_VERSION_4_4 || GLEW_ARB_clear_texture)) {
    // A null data pointer makes glClearTexImage fill level 0 with zeros, which is transparent
    // black.
    glClearTexImage(texture.name, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLCheckRuntimeErrors();
    return;
  }
  surface.AttachCanvas(canvas);
  zytl::gl::ClearColourToTransparent();
  surface.AttachCanvas(canvas);
  GLCheckRuntimeErrors();
}

}  // namespace

void DescribePluginCanvas(const Canvas& canvas, tagKavoTexture& record) {
  const zytl::gl::ZyTexture& texture = *canvas.Texture();
  record.name = texture.Name();
  record.target = GL_TEXTURE_2D;
  record.internalFormat = static_cast<int32_t>(texture.InternalFormat());
  record.allocatedWidth = texture.Width();
  record.allocatedHeight = texture.Height();
  record.contentWidth = static_cast<int32_t>(canvas.PixelWidth());
  record.contentHeight = static_cast<int32_t>(canvas.PixelHeight());
  record.contentOffsetX = canvas.offsetX;
  record.contentOffsetY = canvas.offsetY;
  record.extentU = canvas.uExtent;
  record.extentV = canvas.vExtent;
  // The canvas has one scale, and it fills both render-scale fields.
  record.renderScaleX = canvas.scale;
  record.renderScaleY = canvas.scale;
}

PluginCanvasSet::PluginCanvasSet(Renderer& renderer, int32_t contentWidth, int32_t contentHeight, int32_t quality) {
  CanvasSurface& surface = *renderer.Surface();
  const RendererSettings& settings = renderer.Settings();
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &entryDrawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &entryReadFramebuffer);
  glGetIntegerv(GL_VIEWPORT, entryViewport.data());
  GLCheckRuntimeErrors();
  // This is true only when drawing went to the surface's own framebuffer; Close uses it to decide
  // whether to rebind the saved framebuffers and viewport.
  entryBound = static_cast<uint32_t>(entryDrawFramebuffer) == surface.FrameBuffer()->Name();
  hadOverride = surface.OverrideCanvas() != nullptr;
  entry = surface.ActiveCanvas();

  // The surface is detached and unbound before the pool canvases are taken; its framebuffer is
  // bound again below for the clears.
  surface.Detach(true);
  surface.FrameBuffer()->Unbind();

  ResourcePool* pool = renderer.GetResourcePool().get();
  const uint32_t format = InternalFormatForBitsPerChannel(surface.BitsPerChannel());
  // A copies the entry canvas's allocated texture size (at least 1 per side) and its logical size,
  // so the render sees a surface of the same dimensions.
  this->surface = MakePooledCanvas(pool, std::max(1, entry->Texture()->Width()), std::max(1, entry->Texture()->Height()),
                                   format, SizeMode_AtLeast, GL_RGBA, GL_UNSIGNED_BYTE);
  this->surface->SetSize(entry->Width(), entry->Height(), quality);
  // Example: content of 6000 x 300 with a maximum of 4096 x 4096 gives B and C textures of 4096 x
  // 300, while SetSize keeps their logical size at 6000 x 300.
  const int32_t tw = TextureSide(settings.MaxWidth(), contentWidth);
  const int32_t th = TextureSide(settings.MaxHeight(), contentHeight);
  back = MakePooledCanvas(pool, tw, th, format, SizeMode_AtLeast, GL_RGBA, GL_UNSIGNED_BYTE);
  back->SetSize(Unsigned(contentWidth), Unsigned(contentHeight), quality);
  content = MakePooledCanvas(pool, tw, th, format, SizeMode_AtLeast, GL_RGBA, GL_UNSIGNED_BYTE);
  content->SetSize(Unsigned(contentWidth), Unsigned(contentHeight), quality);

  surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
  surface.AttachActiveCanvas();
  ClearCanvasTexture(surface, this->surface);
  ClearCanvasTexture(surface, back);
  ClearCanvasTexture(surface, content);
  surface.AttachCanvas(back);
  // With an override present, it is cleared and the active canvas attached again, so the render
  // does not draw into the override; Close restores it from `entry`.
  if (hadOverride) {
    surface.ClearOverrideCanvas();
    surface.AttachActiveCanvas();
  }
  surface.SwapWithCanvas(this->surface);
  // The back canvas is B, cleared above: no second clear.
}

PluginCanvasScope::PluginCanvasScope(Renderer& renderer, PluginCanvasSet& canvases, tagKavoTexture* record)
    : renderer_(renderer), canvases_(canvases), record_(record) {}

PluginCanvasScope::~PluginCanvasScope() {
  // Close sets `closed_`, so the destructor does nothing after an explicit Close.
  if (closed_) return;
  try {
    Close(true);
  } catch (...) {
    // An exception is leaving the render already.
  }
}

CanvasPtr PluginCanvasScope::Close(bool describe) {
  if (closed_) return nullptr;
  closed_ = true;
  CanvasSurface& surface = *renderer_.Surface();
  // A render may leave the surface unbound; the slots are set up bound.
  surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
  // An override canvas left by the render becomes the result in place of A. Either way, the
  // override is cleared before the current canvas is checked.
  const CanvasPtr left = surface.OverrideCanvas();
  surface.ClearOverrideCanvas();
  glActiveTexture(GL_TEXTURE0);
  // A is made current again if the render swapped it away; otherwise its texture is bound on unit
  // 0.
  if (surface.CurrentCanvas()->Texture() != canvases_.surface->Texture())
    surface.SwapWithCanvas(canvases_.surface);
  else
    surface.CurrentCanvas()->BindTexture();
  GLCheckRuntimeErrors();
  const CanvasPtr result = left ? left : canvases_.surface;
  if (canvases_.hadOverride) surface.RestoreOverrideCanvas(canvases_.entry);
  surface.AttachCanvas(canvases_.back);
  const Canvas& back = *surface.BackCanvas();
  // The projection is set from the back canvas's logical and pixel sizes so later drawing matches
  // B.
  zytl::gl::PixelOrthoMatrix(static_cast<int32_t>(back.Width()), static_cast<int32_t>(back.Height()),
                             static_cast<int32_t>(back.PixelWidth()), static_cast<int32_t>(back.PixelHeight()), 1.0f);
  if (!canvases_.entryBound) {
    // Drawing goes back where it went before the request.
    surface.Detach(false);
    surface.FrameBuffer()->Unbind();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(canvases_.entryDrawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(canvases_.entryReadFramebuffer));
    const auto& v = canvases_.entryViewport;
    glViewport(v[0], v[1], v[2], v[3]);
    GLCheckRuntimeErrors();
  }
  // With `describe` false the result is null. With `describe` true but no record, the canvas is
  // returned without being reserved. Only when both are present is the texture reserved and
  // described.
  if (!describe || !record_) return describe ? result : nullptr;
  renderer_.ReserveForPlugin(result->Texture());
  DescribePluginCanvas(*result, *record_);
  return result;
}

// A side below 1 falls back to 100: width 0 and height 50 give 100 x 50.
PluginTextureGuard::PluginTextureGuard(Renderer& renderer, tagKavoTexture* record, int32_t width, int32_t height)
    : renderer_(renderer),
      record_(record),
      width_(width < 1 ? 100 : width),
      height_(height < 1 ? 100 : height),
      internalFormat_(GL_RGBA) {
  const auto& surface = renderer.Surface();
  if (surface && surface->ActiveCanvas() && surface->ActiveCanvas()->Texture())
    internalFormat_ = surface->ActiveCanvas()->Texture()->InternalFormat();
  // A name of 0 marks the record as unfilled; the destructor acts only if it is still 0.
  if (record_) record_->name = 0;
}

PluginTextureGuard::~PluginTextureGuard() {
  if (!record_ || record_->name != 0) return;
  const auto& state = renderer_.ShaderStateRef();
  ResourcePool* pool = renderer_.GetResourcePool().get();
  // Without a surface, shader state or pool, the record keeps name 0.
  if (!renderer_.Surface() || !state || !pool) return;
  try {
    // A pool texture may hold an older picture (of another layer even):
    // the plug-in must see nothing.
    auto texture = TakePooledTexture(pool, width_, height_, internalFormat_, SizeMode_AtLeast, GL_RGBA,
                                     GL_UNSIGNED_BYTE);
    ClearToTransparent(texture, *state);
    Canvas canvas(texture);
    canvas.SetSize(static_cast<uint32_t>(width_), static_cast<uint32_t>(height_), 2);
    renderer_.ReserveForPlugin(texture);
    DescribePluginCanvas(canvas, *record_);
  } catch (...) {
    // On any failure the record is set back to name 0 rather than left partly described.
    record_->name = 0;
  }
}

}  // namespace kavo::lumo::lib
