#pragma once
// The renderer's one object for moving depth between depth textures and
// depth render buffers. Three copies are framebuffer blits of the depth bit;
// texture into render buffer draws a quad whose fragments take their depth
// from the texture. Every copy ends with both framebuffers unbound and
// without attachments. Render thread only.
#include <cstdint>
#include <functional>
#include <memory>

#include "modules/lumo/lumolib/depth/DepthWriteProgram.h"

namespace zytl::gl {
class ZyFrameBuffer;
class ZyRenderBuffer;
class ZyShaderProgram;
class ZyTexture;
}  // namespace zytl::gl

namespace kavo::lumo::lib {

class Renderer;

class DepthBufferCopier {
 public:
  using TexturePtr = std::shared_ptr<zytl::gl::ZyTexture>;
  using RenderBufferPtr = std::shared_ptr<zytl::gl::ZyRenderBuffer>;

  using Program = DepthWriteProgram;

  // Made by the renderer library, which gives the program or a maker that
  // compiles it on first use (in the GL context current then).
  void SetProgram(Program program) { program_ = std::move(program); }
  void SetProgramMaker(std::function<Program()> make) { makeProgram_ = std::move(make); }

  // Sources and destinations must be given (std::invalid_argument). A
  // multisample source whose size or sample count differs from the
  // destination's is resolved at its own size first; other sizes scale with
  // nearest sampling.
  void CopyRenderBufferToRenderBuffer(Renderer& renderer, const RenderBufferPtr& source,
                                      const RenderBufferPtr& destination);
  void CopyTextureToTexture(Renderer& renderer, const TexturePtr& source, const TexturePtr& destination);
  void CopyRenderBufferToTexture(Renderer& renderer, const RenderBufferPtr& source, const TexturePtr& destination);
  // Every destination sample takes the source's red value at its texture
  // coordinate; leaves depth testing off with GL_LEQUAL and no program
  // current. Without a program (or maker) std::logic_error before any GL call.
  void CopyTextureToRenderBuffer(Renderer& renderer, const TexturePtr& source, const RenderBufferPtr& destination);

  // Empty until the first copy.
  const std::shared_ptr<zytl::gl::ZyFrameBuffer>& ReadFrameBuffer() const { return readFrameBuffer_; }
  const std::shared_ptr<zytl::gl::ZyFrameBuffer>& DrawFrameBuffer() const { return drawFrameBuffer_; }

  // One side of a blit: a texture or a render buffer.
  struct Side {
    TexturePtr texture;
    RenderBufferPtr renderBuffer;
  };

 private:
  void MakeFrameBuffers();
  const Program& GetProgram();
  void Blit(Renderer& renderer, const Side& source, const Side& destination);

  std::shared_ptr<zytl::gl::ZyFrameBuffer> readFrameBuffer_;
  std::shared_ptr<zytl::gl::ZyFrameBuffer> drawFrameBuffer_;
  Program program_;
  std::function<Program()> makeProgram_;
};

}  // namespace kavo::lumo::lib
