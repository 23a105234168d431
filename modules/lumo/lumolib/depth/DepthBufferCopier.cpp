/*
 * Moves depth between depth textures and depth render buffers using two framebuffers that are made
 * together on first use and kept for later copies. Three copies go through Blit, which puts each
 * side's depth beside a pooled colour scratch of the same size and kind, then blits the depth bit.
 * A multisample side whose size or sample count differs is split into two blits through a
 * single-sample pooled render buffer. Texture into render buffer instead draws a full-size quad
 * with the depth-writing program. Each copy detaches both attachments and unbinds, and a scope
 * guard does the same when a step throws.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/depth/DepthBufferCopier.h"

#include <stdexcept>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/util/ScopeExit.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"

namespace kavo::lumo::lib {

using zytl::gl::GLCheckRuntimeErrors;
using zytl::gl::ZyFrameBuffer;
using zytl::gl::ZyRenderBuffer;

namespace {

using Side = DepthBufferCopier::Side;

// Every Side reaching these holds a texture or a render buffer: the public copies check theirs and
// the scratch makers fill one. A texture wins when both are set.
int32_t WidthOf(const Side& side) { return side.texture ? side.texture->width : side.renderBuffer->width; }
int32_t HeightOf(const Side& side) { return side.texture ? side.texture->height : side.renderBuffer->height; }

// What GL allocated, whatever mode the record names.
GLint SamplesOf(const Side& side) {
  // A texture side reports 0 samples. The query needs the buffer bound, so the previous
  // render-buffer binding is saved and put back, leaving GL state as it was found.
  if (!side.renderBuffer) return 0;
  GLint previous = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
  glBindRenderbuffer(GL_RENDERBUFFER, side.renderBuffer->name);
  GLint samples = 0;
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
  glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previous));
  GLCheckRuntimeErrors();
  return samples;
}

// Used so the resolve scratch in Blit has the source's depth format.
uint32_t FormatOf(const Side& side) {
  return side.texture ? side.texture->internalFormat : side.renderBuffer->internalFormat;
}

void RequireSides(bool source, bool destination) {
  if (!source || !destination) throw std::invalid_argument("DepthBufferCopier: no source or destination");
}

// Every path that needs scratch buffers takes them from the renderer's pool; without a pool it is
// a logic error.
ResourcePool& PoolOf(Renderer& renderer) {
  if (!renderer.GetResourcePool()) throw std::logic_error("DepthBufferCopier: the renderer has no resource pool");
  return *renderer.GetResourcePool();
}

void Attach(ZyFrameBuffer& frameBuffer, const Side& side, uint32_t attachment) {
  if (side.texture)
    frameBuffer.AttachTexture(side.texture, attachment);
  else
    frameBuffer.AttachRenderBuffer(side.renderBuffer, attachment);
}

// A colour attachment of the side's size and sample count: some drivers
// want one beside the depth before they call the framebuffer complete.
Side ColourScratchFor(ResourcePool& pool, const Side& side) {
  // The scratch copies the side's kind. A texture side gets a pooled RGBA texture; a render-buffer
  // side gets an RGBA render buffer with the same mode as the side's.
  Side scratch;
  if (side.texture) {
    scratch.texture = TakePooledTexture(&pool, side.texture->width, side.texture->height, GL_RGBA,
                                        SizeMode_ExactAtLeastMinimum, GL_RGBA, GL_UNSIGNED_BYTE);
  } else {
    scratch.renderBuffer = pool.GetRenderBuffer(side.renderBuffer->width, side.renderBuffer->height, GL_RGBA,
                                                side.renderBuffer->mode, SizeMode_ExactAtLeastMinimum);
    // A null from the pool is reported as a GL out-of-memory exception.
    if (!scratch.renderBuffer) throw zytl::gl::ZyGLexception("Could not create a render buffer", GL_OUT_OF_MEMORY);
  }
  return scratch;
}

// The resting state every copy leaves: no depth attachment, no colour 0 attachment, and nothing
// bound.
void Empty(ZyFrameBuffer& frameBuffer) {
  frameBuffer.Detach(GL_DEPTH_ATTACHMENT);
  frameBuffer.Detach(GL_COLOR_ATTACHMENT0);
  frameBuffer.Unbind();
}

// Debug builds only: the copies name no completeness check of their own, and
// an incomplete framebuffer copies nothing without a word.
void CheckComplete([[maybe_unused]] GLenum target) {
#ifndef NDEBUG
  const GLenum status = glCheckFramebufferStatus(target);
  if (status != GL_FRAMEBUFFER_COMPLETE)
    throw zytl::gl::ZyGLexception("DepthBufferCopier: incomplete framebuffer", status);
#endif
}

}  // namespace

// Keyed on the read framebuffer only. Both are built into locals first, so if the second
// construction throws, neither member is set and the next call builds both again.
void DepthBufferCopier::MakeFrameBuffers() {
  if (readFrameBuffer_) return;
  auto read = MakeFrameBuffer();
  auto draw = MakeFrameBuffer();
  readFrameBuffer_ = std::move(read);
  drawFrameBuffer_ = std::move(draw);
}

// A maker that throws leaves program_ empty, so the next copy tries it again. With neither a
// program nor a maker this throws std::logic_error.
const DepthBufferCopier::Program& DepthBufferCopier::GetProgram() {
  if (!program_.program && makeProgram_) program_ = makeProgram_();
  if (!program_.program) throw std::logic_error("DepthBufferCopier: no depth-writing program");
  return program_;
}

// Recursion ends because every scratch is single-sample. A call with a scratch as source never
// takes the first branch, and a call with a scratch as destination takes neither branch.
void DepthBufferCopier::Blit(Renderer& renderer, const Side& source, const Side& destination) {
  MakeFrameBuffers();
  ResourcePool& pool = PoolOf(renderer);
  const GLint sourceSamples = SamplesOf(source);
  const bool sameSize = WidthOf(source) == WidthOf(destination) && HeightOf(source) == HeightOf(destination);
  const GLint destinationSamples = SamplesOf(destination);
  // otherSamples needs a multisample destination. An equal-size single-sample destination takes a
  // direct resolve blit instead.
  const bool otherSamples = destinationSamples > 0 && destinationSamples != sourceSamples;
  // GL blits to or from a multisample buffer only between equal sizes (and
  // equal sample counts when both are): resolve at the source's size,
  // scale single-sample, then replicate into the destination's samples.
  auto singleSample = [&](int32_t width, int32_t height) {
    Side scratch;
    scratch.renderBuffer = pool.GetRenderBuffer(width, height, FormatOf(source), 0, SizeMode_Exact);
    if (!scratch.renderBuffer) throw zytl::gl::ZyGLexception("Could not create a render buffer", GL_OUT_OF_MEMORY);
    return scratch;
  };
  // Example: a 4-sample 1920x1080 source into a 960x540 texture first resolves into a 1920x1080
  // single-sample scratch, then blits that scaled into the texture. If the destination were a
  // 4-sample 960x540 buffer, the second step would itself go through a 960x540 single-sample
  // scratch.
  if (sourceSamples > 0 && (!sameSize || otherSamples)) {
    const Side resolved = singleSample(WidthOf(source), HeightOf(source));
    Blit(renderer, source, resolved);
    Blit(renderer, resolved, destination);
    return;
  }
  // A single-sample source into a multisample destination of another size is scaled into a
  // destination-size scratch first; a same-size blit then fills the samples.
  if (destinationSamples > 0 && !sameSize) {
    const Side scaled = singleSample(WidthOf(destination), HeightOf(destination));
    Blit(renderer, source, scaled);
    Blit(renderer, scaled, destination);
    return;
  }

  const Side sourceScratch = ColourScratchFor(pool, source);
  const Side destinationScratch = ColourScratchFor(pool, destination);
  ZyFrameBuffer& read = *readFrameBuffer_;
  ZyFrameBuffer& draw = *drawFrameBuffer_;
  // If any step below throws, the guard strips and unbinds both framebuffers.
  zytl::ScopeExit emptyBoth([&] {
    Empty(read);
    Empty(draw);
  });
  read.Bind(GL_READ_FRAMEBUFFER);
  Attach(read, source, GL_DEPTH_ATTACHMENT);
  Attach(read, sourceScratch, GL_COLOR_ATTACHMENT0);
  draw.Bind(GL_DRAW_FRAMEBUFFER);
  Attach(draw, destination, GL_DEPTH_ATTACHMENT);
  Attach(draw, destinationScratch, GL_COLOR_ATTACHMENT0);
  CheckComplete(GL_READ_FRAMEBUFFER);
  CheckComplete(GL_DRAW_FRAMEBUFFER);
  // The whole source rectangle maps onto the whole destination. GL accepts only GL_NEAREST for
  // depth blits, so a size change scales without filtering.
  glBlitFramebuffer(0, 0, WidthOf(source), HeightOf(source), 0, 0, WidthOf(destination), HeightOf(destination),
                    GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  GLCheckRuntimeErrors();
  if (destination.texture) glFlush();
  // On success the same cleanup runs here, outside the guard.
  emptyBoth.Dismiss();
  Empty(read);
  Empty(draw);
}

// Each public copy checks both pointers, then wraps them as Sides. The three blit copies differ
// only in which member each Side fills.
void DepthBufferCopier::CopyRenderBufferToRenderBuffer(Renderer& renderer, const RenderBufferPtr& source,
                                                       const RenderBufferPtr& destination) {
  RequireSides(source != nullptr, destination != nullptr);
  Blit(renderer, Side{nullptr, source}, Side{nullptr, destination});
}

void DepthBufferCopier::CopyTextureToTexture(Renderer& renderer, const TexturePtr& source,
                                             const TexturePtr& destination) {
  RequireSides(source != nullptr, destination != nullptr);
  Blit(renderer, Side{source, nullptr}, Side{destination, nullptr});
}

void DepthBufferCopier::CopyRenderBufferToTexture(Renderer& renderer, const RenderBufferPtr& source,
                                                  const TexturePtr& destination) {
  RequireSides(source != nullptr, destination != nullptr);
  Blit(renderer, Side{nullptr, source}, Side{destination, nullptr});
}

void DepthBufferCopier::CopyTextureToRenderBuffer(Renderer& renderer, const TexturePtr& source,
                                                  const RenderBufferPtr& destination) {
  RequireSides(source != nullptr, destination != nullptr);
  // The shader state and the program are checked before MakeFrameBuffers and any GL call, so a
  // missing one throws with GL state untouched.
  ShaderState* state = renderer.ShaderStateRef().get();
  if (!state) throw std::logic_error("DepthBufferCopier: the renderer has no shader state");
  const Program& program = GetProgram();
  MakeFrameBuffers();
  ResourcePool& pool = PoolOf(renderer);
  // The quad and the matrix take the destination's size while the texture is sampled over 0 to 1,
  // so a source of another size is stretched to fit.
  const int32_t w = destination->width;
  const int32_t h = destination->height;
  ZyFrameBuffer& draw = *drawFrameBuffer_;

  const Side scratch = ColourScratchFor(pool, Side{nullptr, destination});
  // On a throw this restores the depth-test state, drops the program and strips the framebuffer.
  zytl::ScopeExit restore([&] {
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    state->Release();
    Empty(draw);
  });
  draw.Bind(GL_FRAMEBUFFER);
  draw.AttachRenderBuffer(destination, GL_DEPTH_ATTACHMENT);
  draw.AttachRenderBuffer(scratch.renderBuffer, GL_COLOR_ATTACHMENT0);
  CheckComplete(GL_FRAMEBUFFER);
  // Depth writes need the test on. GL_ALWAYS lets every fragment write its depth whatever is
  // stored; the clear to 1.0 comes first.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  GLCheckRuntimeErrors();

  const auto matrix = zytl::gl::PixelOrthoMatrix(w, h, w, h, 1.0f);
  const float fw = static_cast<float>(w);
  const float fh = static_cast<float>(h);
  // Four vertices of x, y, z, s, t: (0,0) takes texture (0,0), (w,0) takes (1,0), (0,h) takes
  // (0,1) and (w,h) takes (1,1). The strip therefore covers the destination unflipped.
  const float vertices[20] = {0, 0, 0, 0, 0, fw, 0, 0, 1, 0, 0, fh, 0, 0, 1, fw, fh, 0, 1, 1};
  state->UseProgram(program.program);
  glUniformMatrix4fv(program.matrixLocation, 1, GL_FALSE, matrix.Data());
  glUniform1i(program.samplerLocation, 0);
  GLCheckRuntimeErrors();

  glActiveTexture(GL_TEXTURE0);
  glBindTexture(source->target, source->name);
  GLCheckRuntimeErrors();
  zytl::gl::DrawTexturedVertices(vertices, 4, GL_TRIANGLE_STRIP);
  glBindTexture(source->target, 0);
  GLCheckRuntimeErrors();
  // The guard's restore runs inline on success, with a flush before the framebuffer is emptied.
  state->Release();
  glDisable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glFlush();
  GLCheckRuntimeErrors();
  restore.Dismiss();
  Empty(draw);
}

}  // namespace kavo::lumo::lib
