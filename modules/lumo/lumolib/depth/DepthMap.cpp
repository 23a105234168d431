/*
 * Keeps the depth of flat layers in two pooled 32-bit float depth canvases, front_ and back_, plus
 * a colour canvas, all of one pixel size. SwapLayers exchanges the two depth layers' contents.
 * Every depth draw borrows the surface's main framebuffer: AttachForDepth swaps colour 0 for the
 * map's colour canvas, attaches front_ as depth, masks colour and sets GL_ALWAYS. PutBack restores
 * the depth state and reattaches the surface's back canvas. Each draw holds a scope guard, so a
 * throw still releases the program and puts the framebuffer back.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/depth/DepthMap.h"

#include <stdexcept>
#include <vector>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/util/ScopeExit.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lens/DepthOfFieldRenderer.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"

namespace kavo::lumo::lib {

using zytl::gl::GLCheckRuntimeErrors;

namespace {

// Passes 2D pixel positions through the ortho matrix.
const char* const kClearVertexShader =
    "attribute vec4 in_Position;\n"
    "uniform mat4 clipEyeMatrix;\n"
    "void main() {\n"
    "  gl_Position = clipEyeMatrix * in_Position;\n"
    "}\n";

// Writes the uniform as the depth of every covered fragment; the colour is discarded by the colour
// mask.
const char* const kClearFragmentShader =
    "uniform float clearDepthValue;\n"
    "void main() {\n"
    "  gl_FragColor = vec4(1.0, 1.0, 1.0, 1.0);\n"
    "  gl_FragDepth = clearDepthValue;\n"
    "}\n";

CanvasSurface& SurfaceOfRenderer(Renderer& renderer) {
  if (!renderer.Surface()) throw std::logic_error("DepthMap: the renderer has no canvas surface");
  return *renderer.Surface();
}

ShaderState& ShaderStateOf(Renderer& renderer) {
  if (!renderer.ShaderStateRef()) throw std::logic_error("DepthMap: the renderer has no shader state");
  return *renderer.ShaderStateRef();
}

// A pooled canvas at the pixel size, with the logical size and quality recorded on it.
CanvasPtr TakeLayer(Renderer& renderer, int32_t width, int32_t height, uint32_t internalFormat, int32_t format,
                    uint32_t logicalWidth, uint32_t logicalHeight, int32_t quality) {
  CanvasPtr canvas = MakePooledCanvas(renderer.GetResourcePool().get(), width, height, internalFormat,
                                      SizeMode_ExactAtLeastMinimum, format, GL_UNSIGNED_BYTE);
  canvas->SetSize(logicalWidth, logicalHeight, quality);
  return canvas;
}

// Depth draws leave the renderer's resting depth state.
void EndDepthOnly() {
  glDisable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  GLCheckRuntimeErrors();
}

}  // namespace

DepthMap::DepthMap(Renderer& renderer, int32_t pixelWidth, int32_t pixelHeight, uint32_t logicalWidth,
                   uint32_t logicalHeight, int32_t quality) {
  limitBytes_ = kLimitMiB * kMiB;
  QualityFactor(quality);  // a bad index is refused before anything is made
  CanvasSurface& surface = SurfaceOfRenderer(renderer);

  // Compiled without linking so the position attribute can be bound first; GL applies attribute
  // bindings only at link time.
  auto program = std::make_shared<zytl::gl::ZyShaderProgram>(kClearVertexShader, kClearFragmentShader, false);
  glBindAttribLocation(program->Name(), zytl::gl::kPositionAttribute, "in_Position");
  GLCheckRuntimeErrors();
  program->Link(false);
  // The uniform locations are read with the program current, then the program is unbound.
  glUseProgram(program->Name());
  clipMatrixLocation_ = glGetUniformLocation(program->Name(), "clipEyeMatrix");
  clearValueLocation_ = glGetUniformLocation(program->Name(), "clearDepthValue");
  glUseProgram(0);
  GLCheckRuntimeErrors();
  clearProgram_ = std::move(program);

  // Both depth layers are GL_DEPTH_COMPONENT32F. The colour canvas takes the back canvas's
  // internal format so it can stand in for that canvas on the framebuffer.
  front_ = TakeLayer(renderer, pixelWidth, pixelHeight, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, logicalWidth,
                     logicalHeight, quality);
  back_ = TakeLayer(renderer, pixelWidth, pixelHeight, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, logicalWidth,
                    logicalHeight, quality);
  colour_ = TakeLayer(renderer, pixelWidth, pixelHeight, surface.BackCanvas()->texture->internalFormat, GL_RGBA,
                      logicalWidth, logicalHeight, quality);
  // usedBytes_ adds up the three textures' byte sizes.
  for (const CanvasPtr* canvas : {&front_, &back_, &colour_}) usedBytes_ += (*canvas)->texture->ByteSize();

  surface.AttachActiveCanvas();
  // Only front_ is cleared here; back_ is left as the pool gave it.
  Clear(renderer, surface);
  surface.Detach(false);
}

DepthMap::~DepthMap() = default;

// Also zeroes the byte count. Afterwards AttachForDepth throws and SwapLayers does nothing.
void DepthMap::Clear() {
  front_.reset();
  back_.reset();
  colour_.reset();
  usedBytes_ = 0;
}

// The back canvas is fetched before colour 0 is detached, and returned for PutBack. colourFirst
// only chooses whether colour 0 is attached before or after the depth.
CanvasPtr DepthMap::AttachForDepth(CanvasSurface& surface, bool colourFirst) {
  if (!front_) throw std::logic_error("DepthMap: the map was cleared");
  zytl::gl::ZyFrameBuffer& frameBuffer = *surface.FrameBuffer();
  CanvasPtr back = surface.BackCanvas();
  frameBuffer.Detach(GL_COLOR_ATTACHMENT0);
  if (colourFirst) frameBuffer.AttachTexture(colour_->texture, GL_COLOR_ATTACHMENT0);
  frameBuffer.AttachTexture(front_->texture, GL_DEPTH_ATTACHMENT);
  if (!colourFirst) frameBuffer.AttachTexture(colour_->texture, GL_COLOR_ATTACHMENT0);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glEnable(GL_DEPTH_TEST);
  // With GL_ALWAYS each fragment overwrites the stored depth, so the latest draw wins rather than
  // the nearest.
  glDepthFunc(GL_ALWAYS);
  GLCheckRuntimeErrors();
  return back;
}

// Ends depth-only drawing, strips both attachments, puts the back canvas on colour 0 again, then
// flushes.
void DepthMap::PutBack(CanvasSurface& surface, const CanvasPtr& back) {
  zytl::gl::ZyFrameBuffer& frameBuffer = *surface.FrameBuffer();
  EndDepthOnly();
  frameBuffer.Detach(GL_DEPTH_ATTACHMENT);
  frameBuffer.Detach(GL_COLOR_ATTACHMENT0);
  frameBuffer.AttachTexture(back->texture, GL_COLOR_ATTACHMENT0);
  glFlush();
  GLCheckRuntimeErrors();
}

void DepthMap::Clear(Renderer& renderer, CanvasSurface& surface) {
  ShaderState& state = ShaderStateOf(renderer);
  const CanvasPtr back = AttachForDepth(surface, false);
  zytl::ScopeExit putBack([&] {
    state.Release();
    PutBack(surface, back);
  });
  // The clear and the quad both write 1.0.
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  GLCheckRuntimeErrors();

  const int32_t w = front_->texture->width;
  const int32_t h = front_->texture->height;
  const auto projection = zytl::gl::PixelOrthoMatrix(w, h, w, h, 1.0f);
  state.UseProgram(clearProgram_);
  glUniformMatrix4fv(clipMatrixLocation_, 1, GL_FALSE, projection.Data());
  glUniform1f(clearValueLocation_, 1.0f);
  GLCheckRuntimeErrors();
  const float fw = static_cast<float>(w);
  const float fh = static_cast<float>(h);
  // Corners as x, y pairs: (0,0), (w,0), (0,h), (w,h), a strip over the whole layer.
  const float strip[8] = {0, 0, fw, 0, 0, fh, fw, fh};
  zytl::gl::DrawPositionArrays(strip, 4, GL_TRIANGLE_STRIP);
  state.Release();
  glFlush();
  // glFinish waits until the clear has completed before the framebuffer is put back.
  glFinish();
  GLCheckRuntimeErrors();
  putBack.Dismiss();
  PutBack(surface, back);
}

void DepthMap::SwapLayers() {
  // Needs both layers; after Clear() nothing is swapped.
  if (front_ && back_) front_->SwapContents(*back_);
}

void DepthMap::RenderLayerDepth(Renderer& renderer, const std::shared_ptr<TriangleList>& list,
                                const std::shared_ptr<Camera>& camera) {
  if (!list || !camera) throw std::invalid_argument("DepthMap::RenderLayerDepth: no list or camera");
  CanvasSurface& surface = SurfaceOfRenderer(renderer);
  ShaderState& state = ShaderStateOf(renderer);
  const CanvasPtr back = AttachForDepth(surface, false);
  zytl::ScopeExit putBack([&] {
    state.Release();
    PutBack(surface, back);
  });
  std::vector<float> vertices;
  // Returns a vertex count. With none, nothing is drawn, but the viewport is still set and the
  // framebuffer put back.
  const int count = list->Geometry().EmitColoredPolygon(renderer.Settings().PluginContextFlag(),
                                                        renderer.IsMultiThreaded(), 1.0f, vertices, false, 0.0f, 0.0f);
  // The viewport is set to front_'s pixel size, and PutBack does not reset it.
  glViewport(0, 0, static_cast<GLsizei>(front_->PixelWidth()), static_cast<GLsizei>(front_->PixelHeight()));
  GLCheckRuntimeErrors();
  if (count > 0) {
    // Table program 0, with the camera's clip matrix, draws the positions.
    state.UseTableProgram(0, camera->FrustumRef().ClipMatrix(), 0, 0);
    zytl::gl::DrawPosition3DArrays(vertices.data(), count, GL_TRIANGLES);
    state.Release();
  }
  putBack.Dismiss();
  PutBack(surface, back);
}

void DepthMap::RenderClippedLayerDepth(Renderer& renderer, const std::shared_ptr<TriangleList>& list,
                                       const TriangleListHalfPlanes& halfPlanes,
                                       const std::shared_ptr<Camera>& camera) {
  if (!list || !camera) throw std::invalid_argument("DepthMap::RenderClippedLayerDepth: no list or camera");
  CanvasSurface& surface = SurfaceOfRenderer(renderer);
  ShaderState& state = ShaderStateOf(renderer);
  // An unclipped draw would write depth where the planes cut the layer away.
  if (!renderer.DepthOfField())
    throw std::logic_error("DepthMap::RenderClippedLayerDepth: the renderer has no DepthOfFieldRenderer");
  // Here colour 0 is attached before the depth.
  const CanvasPtr back = AttachForDepth(surface, true);
  zytl::ScopeExit putBack([&] {
    state.Release();
    PutBack(surface, back);
  });
  // The depth-of-field renderer draws the list clipped by the half planes at front_'s pixel size,
  // using the shader state passed in.
  renderer.DepthOfField()->DrawClippedDepth(renderer.Settings().PluginContextFlag(), renderer.IsMultiThreaded(), state,
                                            static_cast<int32_t>(front_->PixelWidth()),
                                            static_cast<int32_t>(front_->PixelHeight()), list, halfPlanes, *camera,
                                            1.0f, true);
  // The success path runs the guard's steps itself: release the program, then put the framebuffer
  // back.
  putBack.Dismiss();
  state.Release();
  PutBack(surface, back);
}

}  // namespace kavo::lumo::lib
