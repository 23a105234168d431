// The canvas surface's clears and blend brackets.
#include <GL/glew.h>

#include <algorithm>
#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/BlendProgramSet.h"
#include "modules/lumo/lumolib/canvas/CanvasGLSteps.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/canvas/ShaderProgramTable.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"

namespace kavo::lumo::lib {

using canvas_steps::RequireCanvas;
using canvas_steps::SelectUnit;
using canvas_steps::UnbindTarget;
using zytl::gl::GLCheckRuntimeErrors;

namespace {

constexpr int32_t kSurfaceCopyProgram = 3;
constexpr int32_t kSurfaceFlatColourProgram = 16;

// Whether the mode draws straight over the destination held in the back slot, rather than reading
// it from unit 1. This also decides the mask's unit throughout.
bool InPlace(const BlendProgramSet& set, int32_t blendMode) {
  return set.IsInPlace(kBlendProgramGroupQuads, blendMode);
}

// Unsized GL_RGBA is how canvases ask for 8-bit storage.
uint32_t SizedFormat(uint32_t internalFormat) { return internalFormat == GL_RGBA ? GL_RGBA8 : internalFormat; }

// Leaves unit 1 selected, with the destination's target enabled and its texture bound there, for
// modes that read the destination.
void EnableAndBindOnUnit1(const Canvas& destination) {
  SelectUnit(GL_TEXTURE1);
  glEnable(destination.TextureTarget());
  destination.BindTexture();
}

}  // namespace

void CanvasSurface::DrawQuad(ShaderState& state) {
  // Uses the back texture's full width and height, so padding outside the back canvas's logical
  // area is cleared too.
  DrawQuadWithProgram(0.0f, 0.0f, back_->texture->width, back_->texture->height, state, 0.0f, 0.0f, 0.0f, 0.0f);
}

void CanvasSurface::DrawSwapped(ShaderState& state) {
  state.ProgramTable()->At(kSurfaceFlatColourProgram);
  // The swap puts current's texture at attachment 0 for the clear, and the second swap trades it
  // back. Both swaps drop the override, so it does not return.
  SwapCanvases();
  DrawQuad(state);
  SwapCanvases();
}

void CanvasSurface::DrawIntoCanvas(CanvasPtr canvas, ShaderState& state) {
  RequireCanvas(canvas);
  state.ProgramTable()->At(kSurfaceFlatColourProgram);
  // The first call makes the canvas's texture the draw target; the second trades the textures back
  // and reattaches the original back texture.
  AttachCanvas(canvas);
  DrawQuad(state);
  AttachCanvas(canvas);
}

void CanvasSurface::CompositeCanvas(int32_t blendMode, const CanvasPtr& destination, uint32_t width,
                                    uint32_t height, int32_t quality, ShaderState& state, const BlendProgramSet& set,
                                    bool skipCopy, const CanvasPtr& mask) {
  const bool inPlace = InPlace(set, blendMode);
  // The destination and quality are checked before any GL state changes.
  RequireCanvas(destination);
  QualityFactor(quality);
  if (!inPlace && !skipCopy) {
    state.ProgramTable()->At(kSurfaceCopyProgram);
    state.ProgramTable()->At(kSurfaceFlatColourProgram);
  }

  GLenum unit = GL_TEXTURE0;
  if (inPlace) {
    const auto& attached = frameBuffer_->TextureAt(GL_COLOR_ATTACHMENT0);
    // In-place: a destination whose texture is not already at attachment 0 is swapped into the
    // back slot. When it is already there, back_ takes the destination's state through AssignTo
    // instead.
    if (!attached || attached->name != destination->TextureName()) {
      AttachCanvas(destination);
    } else {
      destination->AssignTo(*back_);
    }
  } else {
    if (!skipCopy) {
      // Clears the whole back texture first, so texels outside the copied rectangle end
      // transparent.
      DrawQuad(state);
      const float w = static_cast<float>(width);
      const float h = static_cast<float>(height);
      const float u = destination->uExtent;
      const float v = destination->vExtent;
      // A four-vertex strip of x, y, u, v: screen corners 0..width by 0..height map to texture
      // 0..uExtent by 0..vExtent. For example, width 800 with uExtent 0.78 puts the right edge at
      // u 0.78.
      const float strip[16] = {0.0f, 0.0f, 0.0f, 0.0f, w, 0.0f, u, 0.0f, 0.0f, h, 0.0f, v, w, h, u, v};
      SelectUnit(GL_TEXTURE0);
      // The destination is bound on unit 0 for the copy, taking the active canvas's place as the
      // source.
      destination->BindTexture();
      ShaderPass::DrawCanvas(*back_, strip, 16, width, height, quality, state, kSurfaceCopyProgram, false);
      SelectUnit(GL_TEXTURE0);
      // Then it is unbound and the active canvas is rebound on unit 0, where the blend draw reads
      // its source.
      UnbindTarget(destination->TextureTarget());
      ActiveCanvas()->BindTexture();
    }
    // The blend draw reads the destination from unit 1.
    EnableAndBindOnUnit1(*destination);
    unit = GL_TEXTURE1;
  }
  SelectUnit(unit);
  // With a mask, BindMaskTexture picks its own unit and ends on unit 0. Without one it returns at
  // once and the unit selected here stays.
  BindMaskTexture(set, blendMode, mask);
}

void CanvasSurface::DrawBlended(const CanvasPtr& destination, int32_t blendMode, const BlendProgramSet& set,
                                const CanvasPtr& mask, bool multisample,
                                const std::shared_ptr<zytl::gl::ZyRenderBuffer>& renderBuffer, CanvasPtr target) {
  const bool inPlace = InPlace(set, blendMode);
  RequireCanvas(target);
  if (!inPlace) RequireCanvas(destination);
  // Checked before any GL call, so a missing buffer changes nothing.
  if (multisample && !renderBuffer) throw std::invalid_argument("DrawBlended: no multisample render buffer");

  // The target's texture becomes attachment 0 and the back canvas; the previous back texture moves
  // into `target`.
  AttachCanvas(target);
  if (!inPlace) {
    EnableAndBindOnUnit1(*destination);
    SelectUnit(GL_TEXTURE1);
  }
  BindMaskTexture(set, blendMode, mask);
  // The multisample redirect comes after all texture binds, since it switches the bound
  // framebuffer.
  if (multisample) BeginMultisample(renderBuffer);
}

void CanvasSurface::BeginMultisample(const std::shared_ptr<zytl::gl::ZyRenderBuffer>& renderBuffer) {
  if (!renderBuffer) throw std::invalid_argument("BeginMultisample: no render buffer");
  // From here draws land in the render buffer until ResolveRenderBuffer blits it into the back
  // texture.
  frameBuffer_->Unbind();
  multisampleFrameBuffer_->Bind(GL_FRAMEBUFFER);
  multisampleFrameBuffer_->Detach(GL_COLOR_ATTACHMENT0);
  multisampleFrameBuffer_->AttachRenderBuffer(renderBuffer, GL_COLOR_ATTACHMENT0);
}

void CanvasSurface::ResolveRenderBuffer() {
  const std::shared_ptr<zytl::gl::ZyRenderBuffer> renderBuffer =
      multisampleFrameBuffer_->RenderBufferAt(GL_COLOR_ATTACHMENT0);
  // An empty slot means no bracket was opened with BeginMultisample.
  if (!renderBuffer) throw std::logic_error("No multisample render buffer to resolve");

  // A multisample blit needs equal formats: the back canvas first takes a
  // texture of the buffer's format, with its own sizes.
  if (SizedFormat(renderBuffer->internalFormat) != SizedFormat(back_->texture->internalFormat)) {
    ResourcePool* pool = resources_ ? resources_->Pool().get() : nullptr;
    // A pool canvas with the back texture's sizes but the render buffer's format.
    CanvasPtr converted = MakePooledCanvas(pool, back_->texture->width, back_->texture->height,
                                           renderBuffer->internalFormat, SizeMode_ExactAtLeastMinimum, GL_RGBA,
                                           GL_UNSIGNED_BYTE);
    std::shared_ptr<zytl::gl::ZyTexture> texture = converted->texture;
    // back_'s state is copied into converted, then converted gets its new texture back, so
    // converted is back_ with only the texture changed.
    back_->AssignTo(*converted);
    converted->texture = std::move(texture);
    multisampleFrameBuffer_->Unbind();
    frameBuffer_->Bind(GL_FRAMEBUFFER);
    // Needs the surface framebuffer bound: the converted texture is attached and swapped into
    // back_, leaving converted with the old back texture.
    AttachCanvas(converted);
    frameBuffer_->Unbind();
  }

  // Both bindings are cleared before the two framebuffers are bound separately as read and draw
  // for the blit.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  GLCheckRuntimeErrors();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  GLCheckRuntimeErrors();
  multisampleFrameBuffer_->Bind(GL_READ_FRAMEBUFFER);
  frameBuffer_->Bind(GL_DRAW_FRAMEBUFFER);
  // Over the back texture, but never past the buffer: texels it does not
  // cover keep what they held instead of undefined values.
  const GLint w = std::min(back_->texture->width, renderBuffer->width);
  const GLint h = std::min(back_->texture->height, renderBuffer->height);
  // The same rectangle is used on both sides with nearest filtering, so this is a resolve without
  // scaling. A 1024x1024 back texture and an 800x600 buffer blit 800x600.
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  GLCheckRuntimeErrors();
  multisampleFrameBuffer_->Detach(GL_COLOR_ATTACHMENT0);
  multisampleFrameBuffer_->Unbind();
  // Unbound and bound again so the surface framebuffer's recorded target is GL_FRAMEBUFFER again,
  // not the draw target used for the blit.
  frameBuffer_->Unbind();
  frameBuffer_->Bind(GL_FRAMEBUFFER);
}

void CanvasSurface::ResolveMultisample() { ResolveRenderBuffer(); }

void CanvasSurface::UnbindBlendTextures(bool inPlace, const CanvasPtr& destination, const CanvasPtr& mask) {
  if (!inPlace) {
    SelectUnit(GL_TEXTURE1);
    UnbindTarget(destination->TextureTarget());
    // Disables the target that EnableAndBindOnUnit1 enabled.
    glDisable(destination->TextureTarget());
    SelectUnit(GL_TEXTURE0);
  }
  if (mask) {
    // Same unit choice as BindMaskTexture. Both branches end on unit 0.
    SelectUnit(inPlace ? GL_TEXTURE1 : GL_TEXTURE2);
    UnbindTarget(mask->TextureTarget());
    SelectUnit(GL_TEXTURE0);
  }
}

void CanvasSurface::BlitAndDraw(int32_t blendMode, const BlendProgramSet& set, const CanvasPtr& destination,
                                bool multisample, const CanvasPtr& mask, bool keepOverride) {
  const bool inPlace = InPlace(set, blendMode);
  if (!inPlace) RequireCanvas(destination);
  // Checked before the resolve, so a missing buffer throws with nothing changed.
  if (multisample && !multisampleFrameBuffer_->RenderBufferAt(GL_COLOR_ATTACHMENT0)) {
    throw std::logic_error("No multisample render buffer to resolve");
  }

  if (multisample) ResolveRenderBuffer();
  if (!keepOverride && override_) {
    // The override lives on unit 0, whichever unit the draw left selected.
    SelectUnit(GL_TEXTURE0);
    UnbindTarget(override_->TextureTarget());
    override_.reset();
    current_->BindTexture();
  }
  // Unbinds the destination and mask, leaving unit 0 selected.
  UnbindBlendTextures(inPlace, destination, mask);
}

void CanvasSurface::ResolveIntoCanvas(const CanvasPtr& destination, int32_t blendMode, const BlendProgramSet& set,
                                      bool multisample, const CanvasPtr& mask, CanvasPtr& output) {
  const bool inPlace = InPlace(set, blendMode);
  if (!inPlace) RequireCanvas(destination);
  if (output) RequireCanvas(output);

  if (multisample) {
    // Multisample: the render buffer is detached and the back texture is put at attachment 0 of
    // the rebound surface framebuffer.
    multisampleFrameBuffer_->Detach(GL_COLOR_ATTACHMENT0);
    multisampleFrameBuffer_->Unbind();
    frameBuffer_->Bind(GL_FRAMEBUFFER);
    frameBuffer_->AttachTexture(back_->texture, GL_COLOR_ATTACHMENT0);
  } else {
    // Otherwise detach, unbind and bind again to reach the standard bound state.
    Detach(false);
    frameBuffer_->Unbind();
    frameBuffer_->Bind(GL_FRAMEBUFFER);
    AttachActiveCanvas();
  }
  UnbindBlendTextures(inPlace, destination, mask);
  if (!output) {
    // With no output given, a pool canvas shaped like the back texture is made while the
    // framebuffer is unbound, then the bound state is restored.
    Detach(false);
    frameBuffer_->Unbind();
    const zytl::gl::ZyTexture& backTexture = *back_->texture;
    ResourcePool* pool = resources_ ? resources_->Pool().get() : nullptr;
    output = MakePooledCanvas(pool, backTexture.width, backTexture.height, backTexture.internalFormat,
                              SizeMode_AtLeast, backTexture.format, backTexture.type);
    output->SetSize(back_->width, back_->height, 2);
    frameBuffer_->Bind(GL_FRAMEBUFFER);
    AttachActiveCanvas();
  }
  // Exchanges output with back_: output takes the result texture, and its old texture becomes the
  // attached back canvas.
  AttachCanvas(output);
}

void CanvasSurface::BindMaskTexture(const BlendProgramSet& set, int32_t blendMode, const CanvasPtr& mask) {
  if (!mask) return;
  RequireCanvas(mask);
  SelectUnit(InPlace(set, blendMode) ? GL_TEXTURE1 : GL_TEXTURE2);
  mask->BindTexture();
  // Nearest filtering samples mask texels without blending neighbours.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  GLCheckRuntimeErrors();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  GLCheckRuntimeErrors();
  SelectUnit(GL_TEXTURE0);
}

void AttachDepthTarget(const std::shared_ptr<zytl::gl::ZyTexture>& destination, Renderer& owner,
                       const std::shared_ptr<zytl::gl::ZyTexture>& source, zytl::gl::ZyFrameBuffer& frameBuffer) {
  if (!destination || !source) throw std::invalid_argument("AttachDepthTarget: no texture given");
  const std::shared_ptr<ResourcePool>& pool = owner.GetResourcePool();
  // A missing pool is reported the same way as a refused texture, as an out-of-memory GL error.
  if (!pool) throw zytl::gl::ZyGLexception("Could not create a Canvas", GL_OUT_OF_MEMORY);

  frameBuffer.Bind(GL_FRAMEBUFFER);
  // The source depth texture is what the copy reads.
  frameBuffer.AttachTexture(source, GL_DEPTH_ATTACHMENT);
  std::shared_ptr<zytl::gl::ZyTexture> scratch;
  {
    // The 2D binding on the active unit is saved and restored around the pool call, so it is
    // unchanged afterwards whatever the pool binds.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    scratch = pool->GetTexture(source->width, source->height, GL_RGBA, SizeMode_ExactAtLeastMinimum, GL_RGBA,
                               GL_UNSIGNED_BYTE, 0, nullptr);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  }
  if (!scratch) throw zytl::gl::ZyGLexception("Could not create a Canvas", GL_OUT_OF_MEMORY);
  frameBuffer.AttachTexture(scratch, GL_COLOR_ATTACHMENT0);
  glBindTexture(destination->target, destination->name);
  GLCheckRuntimeErrors();
  // Never past the destination: a larger source would make the copy fail.
  glCopyTexSubImage2D(destination->target, 0, 0, 0, 0, 0, std::min(source->width, destination->width),
                      std::min(source->height, destination->height));
  // The destination is unbound and both attachments emptied, leaving the framebuffer unbound and
  // empty.
  glBindTexture(destination->target, 0);
  GLCheckRuntimeErrors();
  frameBuffer.Detach(GL_DEPTH_ATTACHMENT);
  frameBuffer.Detach(GL_COLOR_ATTACHMENT0);
  frameBuffer.Unbind();
  // Flushes so the copy is submitted before returning.
  glFlush();
  GLCheckRuntimeErrors();
}

}  // namespace kavo::lumo::lib
