/*
 * Takes the position, normal, scratch and depth targets from the resource pool and switches the
 * surface's framebuffers between normal drawing and the two-output position and normal pass. Make
 * must run first, then Begin, which clears. Resume attaches the same targets again after a paused
 * layer render without clearing, and End detaches them. The attached flag, set by Begin and Resume
 * and cleared by End, makes an extra End do nothing. Quality 3 draws into render buffers on the
 * multisample framebuffer; lower qualities draw into the position canvas, swapped onto the
 * surface, with normal and depth textures attached beside it.
 */
#include "modules/lumo/lumolib/occlusion/PositionNormalTargets.h"

#include <GL/glew.h>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"

namespace kavo::lumo::lib {
namespace {

using zytl::gl::GLCheckRuntimeErrors;

// The sample mode passed to GetRenderBuffer for all three quality-3 buffers.
constexpr uint32_t kMultisampleMode = 1;

// Fills a quad the size of the back texture with colour (0,0,0,0) in whatever framebuffer is bound
// at the time.
void ClearBackTextureToTransparent(Renderer& renderer) {
  const auto& back = renderer.Surface()->BackCanvas()->Texture();
  DrawQuadWithProgram(0.0f, 0.0f, back->width, back->height, *renderer.ShaderStateRef(), 0.0f, 0.0f, 0.0f, 0.0f);
}

// Colour 0 is not set here: the surface's AttachCanvas has already put the position canvas there.
void AttachSingleSampleExtras(CanvasSurface& surface, const PositionNormalTargets& t) {
  surface.FrameBuffer()->AttachTexture(t.depth->Texture(), GL_DEPTH_ATTACHMENT);
  surface.FrameBuffer()->AttachTexture(t.normal->Texture(), GL_COLOR_ATTACHMENT1);
}

// Binding the multisample framebuffer first means the attachments, clears and draws that follow
// all go to it and not to the main framebuffer.
void AttachMultisampleTargets(CanvasSurface& surface, const PositionNormalTargets& t) {
  zytl::gl::ZyFrameBuffer& ms = *surface.MultisampleFrameBuffer();
  ms.Bind(GL_FRAMEBUFFER);
  ms.AttachRenderBuffer(t.colour0, GL_COLOR_ATTACHMENT0);
  ms.AttachRenderBuffer(t.colour1, GL_COLOR_ATTACHMENT1);
  ms.AttachRenderBuffer(t.depthBuffer, GL_DEPTH_ATTACHMENT);
}

// Below quality 3 the position canvas is attached by swapping it with the
// back canvas, so its size is the back canvas's until the targets end: the
// position canvas object then holds whatever size the paused layer render
// left on the surface.
void EnterPositionNormalState(const CanvasSurface& surface, const PositionNormalTargets& t) {
  const Canvas& sized = t.quality == 3 ? *t.position : *surface.BackCanvas();
  glViewport(0, 0, static_cast<GLsizei>(sized.PixelWidth()), static_cast<GLsizei>(sized.PixelHeight()));
  glEnable(GL_DEPTH_TEST);
  // With LEQUAL, a fragment at exactly the stored depth still passes.
  glDepthFunc(GL_LEQUAL);
  // One attachment for each of the program's gl_FragData[0] and [1] outputs.
  static const GLenum kBuffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
  glDrawBuffers(2, kBuffers);
  GLCheckRuntimeErrors();
}

}  // namespace

void MakePositionNormalCanvases(Renderer& renderer, PositionNormalTargets& targets) {
  CanvasSurface& surface = *renderer.Surface();
  const uint32_t scratchFormat = InternalFormatForBitsPerChannel(surface.BitsPerChannel());
  const Canvas& back = *surface.BackCanvas();
  const int32_t w = back.Texture()->width;
  const int32_t h = back.Texture()->height;
  ResourcePool* pool = renderer.GetResourcePool().get();
  // The active canvas texture is unbound from unit 0 while pooled canvases are made, and bound
  // again at the end.
  glActiveTexture(GL_TEXTURE0);
  surface.ActiveCanvas()->UnbindTexture();
  targets.position = MakePooledCanvas(pool, w, h, GL_RGBA32F, SizeMode_ExactAtLeastMinimum, GL_RGBA, GL_FLOAT);
  targets.position->SetSize(back.Width(), back.Height(), targets.quality);
  targets.normal = MakePooledCanvas(pool, w, h, GL_RGBA16F, SizeMode_ExactAtLeastMinimum, GL_RGBA, GL_FLOAT);
  targets.normal->SetSize(back.Width(), back.Height(), targets.quality);
  // Scratch takes the position canvas's logical size, not the texture size, and SizeMode_AtLeast
  // may give it a larger pooled texture.
  const uint32_t width = targets.position->Width(), height = targets.position->Height();
  targets.scratch = MakePooledCanvas(pool, static_cast<int32_t>(width), static_cast<int32_t>(height), scratchFormat,
                                     SizeMode_AtLeast, GL_RGBA, GL_UNSIGNED_BYTE);
  targets.scratch->SetSize(width, height, targets.quality);
  surface.ActiveCanvas()->BindTexture();
}

void BeginPositionNormalTargets(Renderer& renderer, PositionNormalTargets& t) {
  CanvasSurface& surface = *renderer.Surface();
  // All attachments use the position texture's size, so they match one another.
  const int32_t w = t.position->Texture()->width;
  const int32_t h = t.position->Texture()->height;
  if (t.quality == 3) {
    // Colour 0 prefers 32-bit float multisampling, then 16-bit half float, and asks for RGBA32F
    // again when neither is reported as supported.
    const uint32_t colour0Format = renderer.SupportsFloatMultisample()       ? GL_RGBA32F
                                   : renderer.SupportsHalfFloatMultisample() ? GL_RGBA16F
                                                                              : GL_RGBA32F;
    t.colour0 = renderer.GetRenderBuffer(kMultisampleMode, colour0Format, w, h, SizeMode_ExactAtLeastMinimum);
    t.colour1 = renderer.GetRenderBuffer(kMultisampleMode, GL_RGBA16F, w, h, SizeMode_ExactAtLeastMinimum);
    t.depthBuffer =
        renderer.GetRenderBuffer(kMultisampleMode, GL_DEPTH_COMPONENT32F, w, h, SizeMode_ExactAtLeastMinimum);
    AttachMultisampleTargets(surface, t);
    t.attached = true;
    ClearBackTextureToTransparent(renderer);
  } else {
    t.depth = MakePooledCanvas(renderer.GetResourcePool().get(), w, h, GL_DEPTH_COMPONENT32F,
                               SizeMode_ExactAtLeastMinimum, GL_DEPTH_COMPONENT, GL_FLOAT);
    t.depth->SetSize(t.position->Width(), t.position->Height(), t.quality);
    // The transparent quad follows this swap so that it covers the position canvas; normal and
    // depth are attached after it.
    surface.AttachCanvas(t.position);
    t.attached = true;
    ClearBackTextureToTransparent(renderer);
    AttachSingleSampleExtras(surface, t);
  }
  EnterPositionNormalState(surface, t);
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  // This clear runs after both draw buffers are enabled, so it also reaches the normal target.
  glClear(GL_COLOR_BUFFER_BIT);
  GLCheckRuntimeErrors();
}

void ResumePositionNormalTargets(Renderer& renderer, PositionNormalTargets& t) {
  CanvasSurface& surface = *renderer.Surface();
  glActiveTexture(GL_TEXTURE0);
  // End left the active canvas texture bound on unit 0, so it is unbound before the attachments
  // change.
  surface.ActiveCanvas()->UnbindTexture();
  if (t.quality == 3) {
    AttachMultisampleTargets(surface, t);
  } else {
    // Repeats Begin's attachments but makes and clears nothing, so positions and depths from
    // before the pause remain.
    surface.AttachCanvas(t.position);
    AttachSingleSampleExtras(surface, t);
  }
  t.attached = true;
  EnterPositionNormalState(surface, t);
}

void EndPositionNormalTargets(Renderer& renderer, PositionNormalTargets& t, bool resolve) {
  if (!t.attached) return;
  t.attached = false;
  CanvasSurface& surface = *renderer.Surface();
  zytl::gl::ZyFrameBuffer& main = *surface.FrameBuffer();
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glDisable(GL_DEPTH_TEST);
  glActiveTexture(GL_TEXTURE0);
  surface.ActiveCanvas()->BindTexture();
  // Below quality 3, normal and depth come off the main framebuffer and AttachCanvas swaps the
  // position canvas back out for the back canvas.
  if (t.quality != 3) {
    main.Detach(GL_COLOR_ATTACHMENT1);
    main.Detach(GL_DEPTH_ATTACHMENT);
    surface.AttachCanvas(t.position);
    GLCheckRuntimeErrors();
    return;
  }
  // The multisample framebuffer is emptied and unbound in every case; without resolve, nothing is
  // copied from the render buffers.
  zytl::gl::ZyFrameBuffer& ms = *surface.MultisampleFrameBuffer();
  ms.Detach(GL_COLOR_ATTACHMENT0);
  ms.Detach(GL_COLOR_ATTACHMENT1);
  ms.Detach(GL_DEPTH_ATTACHMENT);
  ms.Unbind();
  main.Bind(GL_FRAMEBUFFER);
  if (resolve) {
    // Before the copies, colour 0 is removed from the main framebuffer and the surface detached;
    // CopyFromRenderBuffer then works through main and ms.
    main.Detach(GL_COLOR_ATTACHMENT0);
    surface.Detach(false);
    main.Unbind();
    // Logical sizes are saved before the copies and set again at quality 3 after them.
    const uint32_t w = t.position->Width(), h = t.position->Height();
    t.position->CopyFromRenderBuffer(t.colour0, main, ms, 3);
    t.normal->CopyFromRenderBuffer(t.colour1, main, ms, 3);
    t.position->SetSize(w, h, 3);
    t.normal->SetSize(w, h, 3);
    main.Bind(GL_FRAMEBUFFER);
    // Puts the surface's active canvas back on the main framebuffer, which is bound again just
    // before.
    surface.AttachActiveCanvas();
  }
  GLCheckRuntimeErrors();
}

}  // namespace kavo::lumo::lib
