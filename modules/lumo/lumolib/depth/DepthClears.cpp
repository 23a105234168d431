/*
 * Clears one depth buffer to a value by attaching it as depth to a surface framebuffer for a
 * single glClear. A texture goes through the main framebuffer and a render buffer through the
 * multisample one. Quality says which framebuffer the caller has bound (the multisample one at 3);
 * when it is the other one, the function switches and later switches back. When colour 0 is
 * missing or of another size, a pooled colour buffer of the target's size stands in during the
 * clear, and the old one is reattached afterwards.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/depth/DepthClears.h"

#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"

namespace kavo::lumo::lib {

using zytl::gl::GLCheckRuntimeErrors;
using zytl::gl::ZyFrameBuffer;

namespace {

// Both clears reach the framebuffers through the renderer's surface. A null buffer returns before
// this check.
CanvasSurface& SurfaceFor(Renderer& renderer) {
  if (!renderer.Surface()) throw std::logic_error("ClearDepth: the renderer has no canvas surface");
  return *renderer.Surface();
}

void Switch(ZyFrameBuffer& from, ZyFrameBuffer& to) {
  from.Unbind();
  to.Bind(GL_FRAMEBUFFER);
}

// The depth clear proper, colour writes off; `attach` puts the buffer on
// the bound framebuffer's depth attachment.
template <typename Attach>
void ClearAttachedDepth(ZyFrameBuffer& frameBuffer, Attach attach, float value) {
  // Colour writes are masked before the depth is attached and stay masked until Finish; depth
  // testing is on only around the clear.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  GLCheckRuntimeErrors();
  attach();
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // glClearDepth clamps the value to 0..1.
  glClearDepth(value);
  glClear(GL_DEPTH_BUFFER_BIT);
  GLCheckRuntimeErrors();
  glDisable(GL_DEPTH_TEST);
  GLCheckRuntimeErrors();
  // Only the depth is detached here; colour 0 is the caller's to restore.
  frameBuffer.Detach(GL_DEPTH_ATTACHMENT);
}

void Finish() {
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glFlush();
  GLCheckRuntimeErrors();
}

}  // namespace

void ClearDepthTexture(Renderer& renderer, int32_t quality, const std::shared_ptr<zytl::gl::ZyTexture>& texture,
                       float value) {
  if (!texture) return;
  CanvasSurface& surface = SurfaceFor(renderer);
  ZyFrameBuffer& main = *surface.FrameBuffer();
  ZyFrameBuffer& multisample = *surface.MultisampleFrameBuffer();
  // At quality 3 the multisample framebuffer is taken to be bound, so this switches to main and
  // switches back at the end.
  if (quality == 3) Switch(multisample, main);

  const std::shared_ptr<zytl::gl::ZyTexture> remembered = main.TextureAt(GL_COLOR_ATTACHMENT0);
  std::shared_ptr<zytl::gl::ZyTexture> temporary;
  // Example: with main's colour 0 at 1920x1080 and a 960x540 texture, colour 0 is detached and a
  // 960x540 pooled RGBA texture is attached for the clear.
  if (!remembered || remembered->width != texture->width || remembered->height != texture->height) {
    main.Detach(GL_COLOR_ATTACHMENT0);
    temporary = TakePooledTexture(renderer.GetResourcePool().get(), texture->width, texture->height, GL_RGBA,
                                  SizeMode_ExactAtLeastMinimum, GL_RGBA, GL_UNSIGNED_BYTE);
    main.AttachTexture(temporary, GL_COLOR_ATTACHMENT0);
  }
  ClearAttachedDepth(main, [&] { main.AttachTexture(texture, GL_DEPTH_ATTACHMENT); }, value);
  if (temporary) {
    main.Detach(GL_COLOR_ATTACHMENT0);
    if (remembered) main.AttachTexture(remembered, GL_COLOR_ATTACHMENT0);
  }
  if (quality == 3) Switch(main, multisample);
  Finish();
}

void ClearDepthRenderBuffer(Renderer& renderer, int32_t quality,
                            const std::shared_ptr<zytl::gl::ZyRenderBuffer>& renderBuffer, float value) {
  if (!renderBuffer) return;
  CanvasSurface& surface = SurfaceFor(renderer);
  ZyFrameBuffer& main = *surface.FrameBuffer();
  ZyFrameBuffer& multisample = *surface.MultisampleFrameBuffer();
  // The mirror case: below quality 3 main is taken to be bound, and the render buffer needs the
  // multisample framebuffer.
  if (quality != 3) Switch(main, multisample);

  const std::shared_ptr<zytl::gl::ZyRenderBuffer> remembered = multisample.RenderBufferAt(GL_COLOR_ATTACHMENT0);
  std::shared_ptr<zytl::gl::ZyRenderBuffer> temporary;
  if (!remembered || remembered->width != renderBuffer->width || remembered->height != renderBuffer->height) {
    multisample.Detach(GL_COLOR_ATTACHMENT0);
    ResourcePool* pool = renderer.GetResourcePool().get();
    // The temporary render buffer uses the target's mode. A missing pool or a null result throws
    // as out of memory.
    temporary = pool ? pool->GetRenderBuffer(renderBuffer->width, renderBuffer->height, GL_RGBA, renderBuffer->mode,
                                             SizeMode_ExactAtLeastMinimum)
                     : nullptr;
    if (!temporary) throw zytl::gl::ZyGLexception("Could not create a render buffer", GL_OUT_OF_MEMORY);
    multisample.AttachRenderBuffer(temporary, GL_COLOR_ATTACHMENT0);
  }
  ClearAttachedDepth(multisample, [&] { multisample.AttachRenderBuffer(renderBuffer, GL_DEPTH_ATTACHMENT); }, value);
  if (temporary) {
    multisample.Detach(GL_COLOR_ATTACHMENT0);
    if (remembered) multisample.AttachRenderBuffer(remembered, GL_COLOR_ATTACHMENT0);
  }
  if (quality != 3) Switch(multisample, main);
  Finish();
}

}  // namespace kavo::lumo::lib
