/*
 * Turns a layer's picture into depth. BeginDepthPass checks the renderer's GL members, sizes the
 * surface's canvases exactly to the camera and leaves framebuffer 0 bound. One of the two render
 * functions then attaches a pooled depth target (a texture, or a multisample render buffer) to a
 * surface framebuffer, and DrawPictureDepth draws the picture over the whole camera area with the
 * depth program. WritePictureDepth picks the target by quality and binds the surface again;
 * PictureDepthCamera supplies a camera when the caller has none. Scope guards detach attachments
 * and restore GL state on a normal return and when an exception is thrown.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/materials/TextureDepth.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/GLExceptions.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/util/ScopeExit.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/depth/DepthWriteProgram.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"

namespace kavo::lumo::lib {

namespace {

using zytl::gl::GLCheckRuntimeErrors;

// References into the renderer's surface, shader state and pool, plus the camera's size in pixels;
// they stay valid only while the renderer still holds those members.
struct DepthPass {
  CanvasSurface& surface;
  ShaderState& state;
  ResourcePool& pool;
  int32_t width;
  int32_t height;
};

DepthPass BeginDepthPass(const Camera& camera, Renderer& renderer,
                         const std::shared_ptr<zytl::gl::ZyTexture>& texture) {
  CanvasSurface* surface = renderer.Surface().get();
  ShaderState* state = renderer.ShaderStateRef().get();
  ResourcePool* pool = renderer.GetResourcePool().get();
  // Checked before anything is bound, so a renderer without GL members fails with no GL state
  // changed.
  if (!surface || !state || !pool) throw std::logic_error("The renderer has no GL members");
  if (!texture) throw std::invalid_argument("RenderTextureDepth: no picture");
  const auto w = static_cast<int32_t>(camera.Width());
  const auto h = static_cast<int32_t>(camera.Height());
  surface->Bind();
  surface->AttachActiveCanvas();
  // Resizes the surface's canvases to exactly the camera's size (mode 2) before the back canvas is
  // borrowed below as a colour attachment.
  surface->PrepareExactCanvas(false, static_cast<uint32_t>(w), static_cast<uint32_t>(h), w, h,
                              surface->Resources(), 2);
  surface->Detach(false);
  // Leaves no framebuffer bound, so each caller binds the one it attaches its depth target to.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLCheckRuntimeErrors();
  return DepthPass{*surface, *state, *pool, w, h};
}

// Depth test on and always passing, the depth cleared to 1, the picture
// drawn through the program; everything but the attachments put back.
void DrawPictureDepth(const DepthPass& pass, const DepthWriteProgram& program,
                      const std::shared_ptr<zytl::gl::ZyTexture>& texture, float u, float v) {
  // If a GL check below throws, this guard unbinds the texture, releases the program and returns
  // the depth test to off with GL_LEQUAL.
  zytl::ScopeExit restore([&] {
    glBindTexture(texture->target, 0);
    pass.state.Release();
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
  });
  glEnable(GL_DEPTH_TEST);
  // GL_ALWAYS after a clear to 1: every fragment of the quad writes its depth whatever was there
  // before, so the result holds the picture's depth alone.
  glDepthFunc(GL_ALWAYS);
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  GLCheckRuntimeErrors();
  pass.state.UseProgram(program.program);
  // A pixel orthographic projection over width x height, so the quad's corners below are given in
  // pixels.
  const auto matrix = zytl::gl::PixelOrthoMatrix(pass.width, pass.height, pass.width, pass.height, 1.0f);
  glUniformMatrix4fv(program.matrixLocation, 1, GL_FALSE, matrix.Data());
  glUniform1i(program.samplerLocation, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(texture->target, texture->name);
  GLCheckRuntimeErrors();
  const float w = static_cast<float>(pass.width);
  const float h = static_cast<float>(pass.height);
  // Four corners of five floats each (x, y, z, u, v) in strip order: (0,0), (w,0), (0,h), (w,h).
  // Texture coordinates reach (u, v), so with u = 0.5 only the left half of the texture is
  // stretched across the full width.
  const float vertices[20] = {0, 0, 0, 0, 0, w, 0, 0, u, 0, 0, h, 0, 0, v, w, h, 0, u, v};
  zytl::gl::DrawTexturedVertices(vertices, 4, GL_TRIANGLE_STRIP);
  GLCheckRuntimeErrors();
  // On success the guard is dismissed and the same restoring steps run here, followed by a flush
  // and a final error check.
  restore.Dismiss();
  glBindTexture(texture->target, 0);
  pass.state.Release();
  glDisable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glFlush();
  GLCheckRuntimeErrors();
}

}  // namespace

std::shared_ptr<zytl::gl::ZyTexture> RenderTextureDepth(const DepthWriteProgram& program, const Camera& camera,
                                                        Renderer& renderer,
                                                        const std::shared_ptr<zytl::gl::ZyTexture>& texture,
                                                        float uExtent, float vExtent) {
  const DepthPass pass = BeginDepthPass(camera, renderer, texture);
  // The depth target is taken from the pool at exactly the camera's size, as 32-bit float depth.
  auto depth = TakePooledTexture(&pass.pool, pass.width, pass.height, GL_DEPTH_COMPONENT32F, SizeMode_Exact,
                                 GL_DEPTH_COMPONENT, GL_FLOAT);
  zytl::gl::ZyFrameBuffer& frameBuffer = *pass.surface.FrameBuffer();
  // Runs on return and on throw, leaving the framebuffer with neither attachment, so the returned
  // depth texture is no longer attached to it.
  zytl::ScopeExit empty([&] {
    frameBuffer.Detach(GL_DEPTH_ATTACHMENT);
    frameBuffer.Detach(GL_COLOR_ATTACHMENT0);
    frameBuffer.Unbind();
  });
  frameBuffer.Bind(GL_FRAMEBUFFER);
  frameBuffer.Detach(GL_COLOR_ATTACHMENT0);
  frameBuffer.AttachTexture(depth, GL_DEPTH_ATTACHMENT);
  // The back canvas's texture is attached as colour beside the depth texture.
  frameBuffer.AttachTexture(pass.surface.BackCanvas()->Texture(), GL_COLOR_ATTACHMENT0);
  DrawPictureDepth(pass, program, texture, uExtent, vExtent);
  return depth;
}

std::shared_ptr<zytl::gl::ZyRenderBuffer> RenderTextureDepthMultisample(
    const DepthWriteProgram& program, const Camera& camera, Renderer& renderer,
    const std::shared_ptr<zytl::gl::ZyTexture>& texture, float uExtent, float vExtent) {
  const DepthPass pass = BeginDepthPass(camera, renderer, texture);
  zytl::gl::ZyFrameBuffer& frameBuffer = *pass.surface.MultisampleFrameBuffer();
  frameBuffer.Bind(GL_FRAMEBUFFER);
  // Only the depth is detached afterwards; the colour render buffer, whether kept or new, stays
  // attached.
  zytl::ScopeExit empty([&] {
    frameBuffer.Detach(GL_DEPTH_ATTACHMENT);
    frameBuffer.Unbind();
  });
  std::shared_ptr<zytl::gl::ZyRenderBuffer> colour = frameBuffer.RenderBufferAt(GL_COLOR_ATTACHMENT0);
  // A missing colour buffer, or one of the wrong size, is replaced. For example, an attached
  // 1280x720 buffer with a 1920x1080 camera gives a new 1920x1080 pool buffer.
  if (!colour || colour->width != pass.width || colour->height != pass.height) {
    colour = pass.pool.GetRenderBuffer(pass.width, pass.height, GL_RGBA, 1, SizeMode_Exact);
    if (!colour) throw zytl::gl::ZyGLexception("Could not create a render buffer", GL_OUT_OF_MEMORY);
    frameBuffer.Detach(GL_COLOR_ATTACHMENT0);
    frameBuffer.AttachRenderBuffer(colour, GL_COLOR_ATTACHMENT0);
  }
  // The depth uses the colour buffer's mode, so both attachments share one multisample setting.
  auto depth = pass.pool.GetRenderBuffer(pass.width, pass.height, GL_DEPTH_COMPONENT32F, colour->mode, SizeMode_Exact);
  if (!depth) throw zytl::gl::ZyGLexception("Could not create a render buffer", GL_OUT_OF_MEMORY);
  frameBuffer.AttachRenderBuffer(depth, GL_DEPTH_ATTACHMENT);
  DrawPictureDepth(pass, program, texture, uExtent, vExtent);
  return depth;
}

std::shared_ptr<Camera> PictureDepthCamera(const std::shared_ptr<Camera>& camera,
                                           const std::shared_ptr<TriangleList>& parentList,
                                           const AbstractMaterial& own) {
  // A camera from the caller is returned as is.
  if (camera) return camera;
  // The parent list's material when it has one, else this layer's own material.
  const AbstractMaterial* m = parentList && parentList->Material() ? parentList->Material().get() : &own;
  // Negative sizes clamp to 0 before the unsigned cast: a width of -4 gives a 0-wide camera, not a
  // huge one.
  return Camera::CreateDefault(static_cast<uint32_t>(std::max(m->Width(), 0)),
                               static_cast<uint32_t>(std::max(m->Height(), 0)), m->PixelAspect());
}

void WritePictureDepth(Renderer& renderer, const Camera& camera, int32_t quality,
                       const std::shared_ptr<zytl::gl::ZyTexture>& texture, float uExtent, float vExtent,
                       std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                       std::shared_ptr<zytl::gl::ZyRenderBuffer>& depthRenderBuffer) {
  const DepthWriteProgram& program = renderer.GetDepthProgram();
  // Only the output for the chosen path is assigned; the other keeps whatever it already held.
  if (quality == 3)
    depthRenderBuffer = RenderTextureDepthMultisample(program, camera, renderer, texture, uExtent, vExtent);
  else
    depthTexture = RenderTextureDepth(program, camera, renderer, texture, uExtent, vExtent);
  // The depth pass left framebuffer 0 bound, so the surface is bound again for the caller's
  // drawing.
  renderer.Surface()->Bind();
}

}  // namespace kavo::lumo::lib
