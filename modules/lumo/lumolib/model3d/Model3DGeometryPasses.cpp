// The model renderer's geometry-only passes: the depth of the depth test,
// the group draw with a caller's program, and the clip-plane pass.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/geometry/HalfPlane.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/model3d/Model3DGroupSource.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderItem.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderer.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "modules/lumo/lumolib/renderer/RendererSurface.h"

namespace kavo::lumo::lib {

using zytl::gl::GLCheckRuntimeErrors;

namespace {

// This is the upper limit on the number of clip planes `ClipPlaneCapacity` reports, however large
// the program's budget.
constexpr int32_t kMostClipPlanes = 60;

// The inverse is computed only when the view matrix is invertible; otherwise a default-constructed
// `Matrix4` is returned in its place.
Matrix4 InverseViewOf(const Camera& camera) {
  Matrix4 inverse = camera.ViewMatrix();
  if (Matrix4::IsInvertible(inverse)) {
    inverse.Invert();
    return inverse;
  }
  return Matrix4();
}

// Motion-blur samples are used only when motion blur is allowed and the view mode is the
// composition camera. In every other case callers draw a single sample.
bool MotionBlurSamples(const RendererSettings& settings) {
  return settings.motionBlurAllowed && settings.viewMode == ViewMode_CompositionCamera;
}

// A function-local static lets `RenderGroupsOf` return a reference that stays valid for materials
// without groups.
const std::vector<std::shared_ptr<Model3DRenderGroup>>& NoGroups() {
  static const std::vector<std::shared_ptr<Model3DRenderGroup>> none;
  return none;
}

}  // namespace

// `model3DDepth_` follows the new renderer only if it was unset or pointed at the old one. A depth
// renderer that was set separately is kept.
void Renderer::SetModel3DRenderer(std::shared_ptr<Model3DRenderer> renderer) {
  const bool ownPass = !model3DDepth_ || model3DDepth_ == model3DRenderer_;
  model3DRenderer_ = std::move(renderer);
  if (ownPass) model3DDepth_ = model3DRenderer_;
}

// Integer division truncates toward zero. A budget of 100 gives 90/6−1 = 14 planes, 16 gives 0, 15
// gives 5/6−1 = −1 and is clamped to 0, and 400 gives 64, which is clamped to 60.
int32_t ClipPlaneCapacity(int32_t budget) {
  // Held signed: below 16 the formula goes negative, which an unsigned
  // count would turn into a huge upload.
  const int32_t count = (budget - 10) / 6 - 1;
  return std::clamp(count, 0, kMostClipPlanes);
}

// A null material also fails the `dynamic_cast`, so it yields the static empty list.
const std::vector<std::shared_ptr<Model3DRenderGroup>>& RenderGroupsOf(const AbstractMaterial* material) {
  const auto* source = dynamic_cast<const Model3DGroupSource*>(material);
  return source ? source->RenderGroups() : NoGroups();
}

// Replacing the makers drops every cached program, so the next `DepthProgramA`, `DepthProgramB` or
// `ClipPlaneProgram` call builds from the new makers. References returned earlier no longer refer
// to a live program.
void Model3DRenderer::SetGeometryProgramMakers(Model3DGeometryProgramMakers makers) {
  geometryMakers_ = std::move(makers);
  depthA_.reset();
  depthB_.reset();
  clipPlane_.reset();
}

// The program is built on first use and cached in `depthA_`. If no maker was set,
// `std::logic_error` is thrown and nothing is cached.
const Model3DDepthProgram& Model3DRenderer::DepthProgramA() {
  if (!depthA_) {
    if (!geometryMakers_.depthA) throw std::logic_error("The model renderer has no depth program");
    depthA_ = std::make_unique<Model3DDepthProgram>(geometryMakers_.depthA());
  }
  return *depthA_;
}

const Model3DDepthProgram& Model3DRenderer::DepthProgramB() {
  if (!depthB_) {
    if (!geometryMakers_.depthB) throw std::logic_error("The model renderer has no offset depth program");
    depthB_ = std::make_unique<Model3DDepthProgram>(geometryMakers_.depthB());
  }
  return *depthB_;
}

const Model3DClipPlaneProgram& Model3DRenderer::ClipPlaneProgram() {
  if (!clipPlane_) {
    if (!geometryMakers_.clipPlane) throw std::logic_error("The model renderer has no clip-plane program");
    clipPlane_ = std::make_unique<Model3DClipPlaneProgram>(geometryMakers_.clipPlane());
  }
  return *clipPlane_;
}

// This overload takes its groups from the list's material. With a null list, or a material that
// has no groups, it renders an empty group list, which still sets up and clears the depth target.
void Model3DRenderer::RenderDepth(int32_t sampleCount, const std::shared_ptr<Camera>& camera,
                                  const MotionBlurSampleList& samples, Renderer& renderer,
                                  const std::shared_ptr<TriangleList>& modelList, int32_t quality,
                                  const std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                                  const std::shared_ptr<zytl::gl::ZyRenderBuffer>& depthRenderBuffer,
                                  const std::shared_ptr<zytl::gl::ZyRenderBuffer>& colourRenderBuffer,
                                  uint32_t depthFunction, bool clearFirst, bool useProgramB, float programBValue) {
  RenderDepth(sampleCount, camera, samples, renderer, RenderGroupsOf(modelList ? modelList->Material().get() : nullptr),
              quality, depthTexture, depthRenderBuffer, colourRenderBuffer, depthFunction, clearFirst, useProgramB,
              programBValue);
}

// Renders depth only, with colour writes masked, into either `depthTexture` on the single-sample
// frame buffer or, at quality 3, `depthRenderBuffer` on the multisample frame buffer. Every change
// to GL state is undone by `restore`.
void Model3DRenderer::RenderDepth(int32_t sampleCount, const std::shared_ptr<Camera>& camera,
                                  const MotionBlurSampleList& samples, Renderer& renderer,
                                  const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups, int32_t quality,
                                  const std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                                  const std::shared_ptr<zytl::gl::ZyRenderBuffer>& depthRenderBuffer,
                                  const std::shared_ptr<zytl::gl::ZyRenderBuffer>& colourRenderBuffer,
                                  uint32_t depthFunction, bool clearFirst, bool useProgramB, float programBValue) {
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  ShaderState& state = *renderer.ShaderStateRef();
  // Quality 3 needs a depth render buffer, and every other quality needs a depth texture. The
  // check runs before any GL state changes.
  if (quality == 3 ? !depthRenderBuffer : !depthTexture) throw std::invalid_argument("RenderDepth: no depth target");
  // Without a camera there is no projection: the target is only cleared.
  const Matrix4 inverseView = camera ? InverseViewOf(*camera) : Matrix4();
  zytl::gl::ZyFrameBuffer& multisample = *surface.MultisampleFrameBuffer();

  bool startedMultisample = false;
  // The caller's colour buffer starts a multisample pass only when the multisample frame buffer
  // does not already carry a buffer with the same name. `startedMultisample` makes `restore` undo
  // only what was started here.
  if (quality == 3 && colourRenderBuffer) {
    const auto& own = multisample.RenderBufferAt(GL_COLOR_ATTACHMENT0);
    if (!own || own->name != colourRenderBuffer->name) {
      surface.BeginMultisample(colourRenderBuffer);
      startedMultisample = true;
    }
  }
  zytl::gl::ZyFrameBuffer& target = quality == 3 ? multisample : *surface.FrameBuffer();
  if (quality == 3)
    target.AttachRenderBuffer(depthRenderBuffer, GL_DEPTH_ATTACHMENT);
  else
    target.AttachTexture(depthTexture, GL_DEPTH_ATTACHMENT);

  // For example, motion blur on with `sampleCount` 4 gives 4 samples, while a `sampleCount` of 1,
  // or motion blur off, gives 1.
  const int32_t n = MotionBlurSamples(renderer.Settings()) && sampleCount >= 2 ? sampleCount : 1;
  int32_t width = 0;
  int32_t height = 0;
  // At quality 3 the size comes from the multisample colour attachment, or from the depth buffer
  // if there is none. Otherwise it comes from the back canvas's pixel size, falling back to the
  // depth texture's size when that is zero in either dimension.
  if (quality == 3) {
    const auto& colour = multisample.RenderBufferAt(GL_COLOR_ATTACHMENT0);
    const auto& sized = colour ? colour : depthRenderBuffer;
    width = sized->width;
    height = sized->height;
  } else {
    width = static_cast<int32_t>(surface.BackCanvas()->PixelWidth());
    height = static_cast<int32_t>(surface.BackCanvas()->PixelHeight());
    if (width <= 0 || height <= 0) {
      width = depthTexture->width;
      height = depthTexture->height;
    }
  }

  glEnable(GL_DEPTH_TEST);
  // Under `GL_GREATER` the clear value is 0.0, so any fragment passes the first test; under any
  // other function it is 1.0. The value only takes effect at the `glClear` after the viewport is
  // set.
  if (clearFirst) glClearDepth(depthFunction == GL_GREATER ? 0.0 : 1.0);
  glDepthFunc(depthFunction);
  UnbindActiveCanvas(surface);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glViewport(0, 0, width, height);
  if (clearFirst) glClear(GL_DEPTH_BUFFER_BIT);
  GLCheckRuntimeErrors();

  // `restore` always sets the depth function back to `GL_LEQUAL` and the clear depth to 1.0,
  // whatever `depthFunction` was, and rebinds the active canvas.
  auto restore = [&] {
    state.Release();
    target.Detach(GL_DEPTH_ATTACHMENT);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClearDepth(1.0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    RebindActiveCanvas(surface);
    if (startedMultisample) {
      multisample.Detach(GL_COLOR_ATTACHMENT0);
      multisample.Unbind();
      surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
    }
  };
  try {
    // Without a camera, the target has already been cleared (when `clearFirst` is set), so the
    // pass restores state and draws nothing.
    if (!camera) {
      restore();
      return;
    }
    const Model3DDepthProgram& program = useProgramB ? DepthProgramB() : DepthProgramA();
    state.UseProgram(program.program);
    const auto frustum = camera->Frustum();
    glUniformMatrix4fv(program.clipMatrixLocation, 1, GL_FALSE, frustum->ClipMatrix().Data());
    // Only program B has a value uniform, so `programBValue` is ignored when program A is used.
    if (useProgramB) glUniform1f(program.valueLocation, programBValue);
    GLCheckRuntimeErrors();
    RebuildItems(groups, n, true, inverseView, samples, renderer);
    // Every sample draws every item, with an alpha scale of 0 and no diffuse-flag or alpha uniform
    // (−1).
    for (int32_t s = 0; s < n; ++s)
      for (const auto& item : items_)
        if (item) DrawItemGeometry(s, renderer, *item, 0.0f, program.modelMatrixLocation, -1, -1, 1.0f);
  } catch (...) {
    restore();
    throw;
  }
  restore();
  GLCheckRuntimeErrors();
}

// Draws the groups with a program the caller has already bound. The caller's uniform locations are
// passed through, and −1 skips a uniform.
void Model3DRenderer::DrawGroupsGeometry(Renderer& renderer, const MotionBlurSampleList& samples,
                                         int32_t sampleCount, const std::shared_ptr<zytl::gl::ZyShaderProgram>&,
                                         const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups,
                                         float alphaScale, int32_t modelMatrixLocation, int32_t diffuseFlagLocation,
                                         int32_t samplerLocation, int32_t alphaLocation) {
  if (renderer.IsRenderAborted()) return;
  // The sampler reads texture unit 0.
  if (samplerLocation >= 0) glUniform1i(samplerLocation, 0);
  // Here a `sampleCount` of 1 or more counts as blurred, so the division never sees zero. Four
  // samples draw with a weight of 0.25 each, and with blur off one sample draws with weight 1.
  const bool blurred = MotionBlurSamples(renderer.Settings()) && sampleCount > 0;
  const int32_t n = blurred ? sampleCount : 1;
  const float weight = blurred ? 1.0f / static_cast<float>(sampleCount) : 1.0f;
  // The abort flag is checked before and after the rebuild and before every item. An abort returns
  // at once and does not draw the remaining items.
  if (renderer.IsRenderAborted()) return;
  RebuildItems(groups, n, false, Matrix4(), samples, renderer);
  if (renderer.IsRenderAborted()) return;
  for (int32_t s = 0; s < n; ++s) {
    for (const auto& item : items_) {
      if (renderer.IsRenderAborted()) return;
      if (!item) continue;
      // A false result from `DrawItemGeometry` ends the whole draw, not just this item.
      if (!DrawItemGeometry(s, renderer, *item, alphaScale, modelMatrixLocation, diffuseFlagLocation, alphaLocation,
                            weight))
        return;
    }
  }
}

// Draws the groups with the clip-plane program into a depth texture taken from the resource pool,
// with the camera's projection and view and the clip planes set as uniforms.
void Model3DRenderer::RenderClipPlanePass(Renderer& renderer, const std::shared_ptr<Camera>& camera,
                                          const MotionBlurSampleList& samples, int32_t sampleCount,
                                          const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups,
                                          const std::vector<std::shared_ptr<HalfPlane>>& clipPlanes) {
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  ShaderState& state = *renderer.ShaderStateRef();
  if (!camera) throw std::invalid_argument("RenderClipPlanePass: no camera");
  const auto& back = *surface.BackCanvas();
  const auto width = static_cast<int32_t>(back.Width());
  const auto height = static_cast<int32_t>(back.Height());
  DrawQuadWithProgram(0.0f, 0.0f, width, height, state, 0.0f, 0.0f, 0.0f, 0.0f);
  glViewport(0, 0, width, height);

  zytl::gl::ZyFrameBuffer& frameBuffer = *surface.FrameBuffer();
  // `attached` is set only after the depth texture is attached, so a throw before that point does
  // not make `restore` detach anything.
  bool attached = false;
  auto restore = [&] {
    if (attached) frameBuffer.Detach(GL_DEPTH_ATTACHMENT);
    glDisable(GL_DEPTH_TEST);
    state.Release();
    // `restore` flushes, leaves unit 0 active and sets nearest filtering on the 2D texture bound
    // there.
    glFlush();
    glActiveTexture(GL_TEXTURE0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  };
  try {
    const Model3DClipPlaneProgram& program = ClipPlaneProgram();
    state.UseProgram(program.program);
    glUniformMatrix4fv(program.projectionLocation, 1, GL_FALSE, camera->ProjectionMatrix().Data());
    glUniformMatrix4fv(program.viewLocation, 1, GL_FALSE, camera->ViewMatrix().Data());
    SetClipPlanes(*camera, clipPlanes);
    // Unlike `RenderDepth`, the sample count here does not depend on the motion-blur settings; it
    // is only raised to at least 1.
    const int32_t n = std::max(sampleCount, 1);
    RebuildItems(groups, n, true, InverseViewOf(*camera), samples, renderer);

    // The pool request is bracketed by unbinding and rebinding the active canvas.
    UnbindActiveCanvas(surface);
    const auto& backTexture = *back.Texture();
    auto depth = renderer.GetResourcePool()->GetTexture(backTexture.width, backTexture.height, GL_DEPTH_COMPONENT32F,
                                                        SizeMode_ExactAtLeastMinimum, GL_DEPTH_COMPONENT,
                                                        GL_UNSIGNED_BYTE, 0, nullptr);
    RebindActiveCanvas(surface);
    // This check comes after the canvas has been rebound, so a missing texture throws with the
    // canvas bound again and nothing attached.
    if (!depth) throw std::runtime_error("RenderClipPlanePass: no depth texture");
    frameBuffer.AttachTexture(depth, GL_DEPTH_ATTACHMENT);
    attached = true;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClear(GL_DEPTH_BUFFER_BIT);
    GLCheckRuntimeErrors();
    for (int32_t s = 0; s < n; ++s)
      for (const auto& item : items_)
        if (item) DrawItemGeometry(s, renderer, *item, 1.0f, program.modelMatrixLocation, -1, -1, 1.0f);
  } catch (...) {
    restore();
    throw;
  }
  restore();
  GLCheckRuntimeErrors();
}

// Moves each plane's point and normal into view space, normalizes the normal and uploads the
// arrays to the clip-plane program together with their count.
void Model3DRenderer::SetClipPlanes(const Camera& camera, const std::vector<std::shared_ptr<HalfPlane>>& clipPlanes) {
  const Model3DClipPlaneProgram& program = ClipPlaneProgram();
  const size_t capacity = static_cast<size_t>(ClipPlaneCapacity(program.budget));
  const Matrix4& view = camera.ViewMatrix();
  std::vector<float> normals;
  std::vector<float> points;
  int32_t filled = 0;
  // The capacity limits the index into `clipPlanes`, not the number of planes uploaded. Null
  // entries are skipped but still use up a slot: with capacity 2 and planes [null, a, b], only a
  // is sent.
  for (size_t i = 0; i < clipPlanes.size() && i < capacity; ++i) {
    const auto& plane = clipPlanes[i];
    if (!plane) continue;
    const Point3 p = view.TransformPoint(plane->point);
    Vector3 n = plane->normal;
    view.TransformDirection(n);
    // A normal whose components are all within 1e-5 of zero is left as it is, which avoids
    // dividing by a length near zero.
    const bool degenerate = std::fabs(n.x) <= 1e-5f && std::fabs(n.y) <= 1e-5f && std::fabs(n.z) <= 1e-5f;
    if (!degenerate) {
      const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      n = {n.x / length, n.y / length, n.z / length};
    }
    normals.insert(normals.end(), {n.x, n.y, n.z});
    points.insert(points.end(), {p.x, p.y, p.z});
    ++filled;
  }
  // The arrays are uploaded only when at least one plane was filled, but the count is always set,
  // so zero planes leaves the shader with a count of 0.
  if (filled > 0) {
    glUniform3fv(program.planeNormalsLocation, filled, normals.data());
    glUniform3fv(program.planePointsLocation, filled, points.data());
  }
  glUniform1i(program.planeCountLocation, filled);
  GLCheckRuntimeErrors();
}

}  // namespace kavo::lumo::lib
