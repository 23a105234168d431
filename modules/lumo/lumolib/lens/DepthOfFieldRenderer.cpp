/*
 * Blurs canvases with a depth-of-field lens model, in three flows that share one scratch canvas
 * (scratch_), which is held only for the length of a call. RenderLayer draws one triangle list's
 * blur-circle map and blurs the layer with it. RenderModel builds the map from a depth texture,
 * and RenderDepthMap builds it from a range of lists, optionally depth-tested and checking for
 * cancellation between steps; both then dilate the map and blur the layer by it. Each blur is a
 * horizontal pass and then a vertical pass through InPlacePasses, which leaves the result in the
 * given canvas. Every GL program is built on first use from the makers passed to the constructor.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/lens/DepthOfFieldRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/NearestFilterScope.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/util/ScopeExit.h"
#include "foundation/zytl/matl/Fuzzy.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/depth/DepthTest.h"
#include "modules/lumo/lumolib/geometry/HalfPlane.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"

namespace kavo::lumo::lib {

using zytl::gl::GLCheckRuntimeErrors;

namespace {

// Values of the programs' direction uniform; every pass loop runs horizontal first, then vertical.
constexpr int32_t kHorizontal = 0;
constexpr int32_t kVertical = 1;
// The layer's blur circles reach past its outline: its quad is emitted this
// many times larger.
constexpr float kLayerMapScale = 5.0f;

// Focal length over f-stop, e.g. 50 / 2 = 25; an f-stop of about zero gives 0 instead of a
// division by zero.
float Aperture(const Camera& camera) {
  if (zytl::matl::FuzzyEqualFloat(camera.FStop(), 0.0f)) return 0.0f;
  return camera.FocalLength() / camera.FStop();
}

// Lens uniforms shared by the layer and model blur-circle programs; the depth range is far minus
// near of the camera frustum.
void UploadLens(const DepthOfFieldRenderer::LensLocations& at, const Camera& camera) {
  const ViewFrustum& frustum = camera.FrustumRef();
  glUniform1f(at.focalLength, camera.FocalLength());
  glUniform1f(at.aperture, Aperture(camera));
  glUniform1f(at.depthRange, frustum.Far() - frustum.Near());
  glUniform1f(at.focusDistance, camera.FocusDistance());
  glUniform1f(at.blurAmount, camera.BlurAmount());
  glUniform1f(at.pixelsPerMM, camera.PixelsPerMM());
}

// Offsets and extents in the order the rect uniform takes them.
std::array<float, 4> RectOf(const Canvas& canvas) {
  return {canvas.offsetX, canvas.offsetY, canvas.uExtent, canvas.vExtent};
}

// Extent per logical pixel, e.g. uExtent 0.5 over width 256 gives 1/512; a zero size counts as 1
// so nothing divides by zero, and the vertical term is scaled by the pixel aspect.
std::array<float, 2> TexelScaleOf(const Canvas& canvas, float pixelAspect) {
  const float w = canvas.width > 0 ? static_cast<float>(canvas.width) : 1.0f;
  const float h = canvas.height > 0 ? static_cast<float>(canvas.height) : 1.0f;
  return {canvas.uExtent / w, canvas.vExtent / h * pixelAspect};
}

// One sampled canvas; an empty one uploads zero extents.
void UploadCanvas(const DepthOfFieldRenderer::CanvasLocations& at, const Canvas* canvas, int32_t unit,
                  float pixelAspect) {
  // With no canvas only the sampler unit is set; the rect, texel scale and extent uniforms keep
  // whatever values they had.
  glUniform1i(at.sampler, unit);
  if (!canvas) return;
  const auto rect = RectOf(*canvas);
  const auto scale = TexelScaleOf(*canvas, pixelAspect);
  glUniform4f(at.rect, rect[0], rect[1], rect[2], rect[3]);
  glUniform2f(at.texelScale, scale[0], scale[1]);
  glUniform2f(at.extent, canvas->uExtent, canvas->vExtent);
}

void SelectUnit(GLenum unit) {
  glActiveTexture(unit);
  GLCheckRuntimeErrors();
}

// A null canvas binds texture 0, which clears the unit; the given unit is left active afterwards.
void BindOnUnit(GLenum unit, const Canvas* canvas) {
  SelectUnit(unit);
  if (canvas)
    canvas->BindTexture();
  else
    glBindTexture(GL_TEXTURE_2D, 0);
  GLCheckRuntimeErrors();
}

// Acts on the texture bound to whichever unit is active, so callers select the unit first.
void SetFilter(GLenum filter) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
  GLCheckRuntimeErrors();
}

// The offset is a fraction of the texture, e.g. 0.25 x 512 = 128 is whole, while 0.001 x 512 =
// 0.512 is not.
bool WholeTexels(float offset, int32_t textureSize) {
  const float texels = offset * static_cast<float>(textureSize);
  return texels == std::floor(texels);
}

// The pass draws `target`'s pixels over `canvas`'s logical size; its taps
// (whole logical pixels along the axis) land on texel centres of `canvas`
// when the canvas is drawn one pixel to one texel, unscaled, from a whole
// texel offset (and, across rows, with square pixels).
bool TapsOnTexelCentres(const Canvas& canvas, const Canvas& target, bool acrossRows, float pixelAspect) {
  return canvas.pixelWidth == target.pixelWidth && canvas.pixelHeight == target.pixelHeight &&
         canvas.pixelWidth == canvas.width && canvas.pixelHeight == canvas.height &&
         WholeTexels(canvas.offsetX, canvas.texture->width) && WholeTexels(canvas.offsetY, canvas.texture->height) &&
         (!acrossRows || pixelAspect == 1.0f);
}

// SwapContents changes the texture behind the back canvas, so it must be attached again before the
// next draw goes to it.
void AttachBack(CanvasSurface& surface) {
  surface.FrameBuffer()->AttachTexture(surface.BackCanvas()->texture, GL_COLOR_ATTACHMENT0);
}

// Leaves unit 0 active with the active canvas's texture bound, which is where each pass samples
// its source.
void BindActiveOnUnit0(CanvasSurface& surface) {
  SelectUnit(GL_TEXTURE0);
  surface.ActiveCanvas()->BindTexture();
}

// Two passes over `canvas` through the surface's active slot and back
// canvas: the first reads the canvas and writes the back canvas, the second
// reads that and writes the back canvas again, and the result ends in the
// canvas's own texture. The surface's records end as they began; a throw
// puts them back too.
class InPlacePasses {
 public:
  // The slot is the override canvas if the surface has one, else the current one. Swapping the
  // canvas's contents into it makes the surface's active canvas read the canvas's texture. Tracing
  // the textures slot s, canvas c, back b: construction gives slot c, canvas s; pass 1 writes b;
  // Flip gives slot b, back c; pass 2 writes c; Finish gives slot s, canvas c (now holding the
  // result) and back b, so every texture returns to its owner.
  InPlacePasses(CanvasSurface& surface, CanvasPtr canvas)
      : surface_(surface),
        slot_(surface.OverrideCanvas() ? surface.OverrideCanvas() : surface.CurrentCanvas()),
        canvas_(std::move(canvas)) {
    slot_->SwapContents(*canvas_);
    BindActiveOnUnit0(surface_);
    phase_ = 1;
  }
  // Phase 0 means Finish already ran. Phase 2 first swaps the back canvas's texture out of the
  // slot, and the second swap returns the canvas's; the catch keeps a destructor that runs during
  // unwinding from throwing a second time.
  ~InPlacePasses() {
    if (phase_ == 0) return;
    try {
      if (phase_ == 2) slot_->SwapContents(*surface_.BackCanvas());
      slot_->SwapContents(*canvas_);
      AttachBack(surface_);
      BindActiveOnUnit0(surface_);
    } catch (...) {
      // The throw that brought us here is the one the caller sees.
    }
  }
  InPlacePasses(const InPlacePasses&) = delete;
  InPlacePasses& operator=(const InPlacePasses&) = delete;

  // What the first pass wrote becomes the source of the second.
  void Flip() {
    // After this the back canvas holds the canvas's own texture, which the second pass overwrites.
    slot_->SwapContents(*surface_.BackCanvas());
    AttachBack(surface_);
    BindActiveOnUnit0(surface_);
    phase_ = 2;
  }
  // After the second pass: the canvas takes the result.
  void Finish() {
    slot_->SwapContents(*canvas_);
    // After the first swap the canvas holds the back canvas's texture and the back canvas holds
    // the canvas's, which has the result; this second swap returns each texture to its owner.
    canvas_->SwapContents(*surface_.BackCanvas());
    // Set before the calls that can throw, so the destructor does not undo a finished sequence.
    phase_ = 0;
    AttachBack(surface_);
    BindActiveOnUnit0(surface_);
  }
  const Canvas& Source() const { return *slot_; }

 private:
  CanvasSurface& surface_;
  CanvasPtr slot_;
  CanvasPtr canvas_;
  int phase_ = 0;
};

ShaderState& StateOf(Renderer& renderer) {
  // Each public flow calls this before touching GL, so a renderer without shader state fails with
  // a logic_error.
  if (!renderer.ShaderStateRef()) throw std::logic_error("DepthOfFieldRenderer: the renderer has no shader state");
  return *renderer.ShaderStateRef();
}

// The back canvas sized like `source`; returns its pixel orthographic
// matrix (and sets the viewport).
Matrix4 PrepareTarget(CanvasSurface& surface, const Canvas& source, int32_t quality) {
  // The back canvas takes the source's logical size at the given quality, and the matrix maps that
  // logical size onto the back canvas's pixel size.
  Canvas& back = *surface.BackCanvas();
  back.SetSize(source.width, source.height, quality);
  return zytl::gl::PixelOrthoMatrix(static_cast<int32_t>(source.width), static_cast<int32_t>(source.height),
                                    static_cast<int32_t>(back.pixelWidth), static_cast<int32_t>(back.pixelHeight),
                                    1.0f);
}

void DrawPassQuad(const Canvas& source) {
  const float w = static_cast<float>(source.width);
  const float h = static_cast<float>(source.height);
  // Four vertices of x, y, u, v: the source's logical rectangle with texture coordinates 0 to 1.
  const float strip[16] = {0, 0, 0, 0, w, 0, 1, 0, 0, h, 0, 1, w, h, 1, 1};
  zytl::gl::DrawTexturedArrays(strip, 4, GL_TRIANGLE_STRIP);
}

// n quads blended by `equation` with (GL_ONE, GL_ONE), the pass index
// uploaded before each; blending ends off with GL_FUNC_ADD.
void DrawPasses(const Canvas& source, int32_t passes, int32_t passIndexLocation, GLenum equation) {
  // With (GL_ONE, GL_ONE), GL_FUNC_ADD sums the passes into the target, and GL_MAX keeps the
  // largest value written to each pixel.
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glBlendEquation(equation);
  // Runs on a throw as well, so blending never stays on after a failed pass.
  zytl::ScopeExit restore([] {
    glBlendEquation(GL_FUNC_ADD);
    glDisable(GL_BLEND);
  });
  for (int32_t i = 0; i < passes; ++i) {
    // The pass index goes up as a float, from 0 to passes - 1.
    glUniform1f(passIndexLocation, static_cast<float>(i));
    DrawPassQuad(source);
    glFlush();
  }
  GLCheckRuntimeErrors();
}

template <class Program>
const Program& Compiled(Program& program, const std::function<Program()>& maker) {
  // A zero program handle means not yet built. The maker's result is stored, so later calls reuse
  // it, and a maker that returns handle 0 is called again next time.
  if (!program.program) program = maker();
  return program;
}

}  // namespace

DepthOfFieldRenderer::DepthOfFieldRenderer(float blurStep, int32_t uniformBudget, ProgramMakers makers)
    : blurStep_(blurStep), uniformBudget_(uniformBudget), makers_(std::move(makers)) {
  // The negated comparison also rejects NaN, and isfinite rejects infinity, so the step is always
  // positive and finite.
  if (!(blurStep_ > 0.0f) || !std::isfinite(blurStep_))
    throw std::invalid_argument("DepthOfFieldRenderer: the blur step must be positive");
  // All seven makers are required here, because Compiled calls whichever one a flow needs without
  // checking it.
  if (!makers_.blurCircle || !makers_.modelBlurCircle || !makers_.separableBlur || !makers_.layerBlur ||
      !makers_.dilation || !makers_.clippedDepth || !makers_.screenPass)
    throw std::invalid_argument("DepthOfFieldRenderer: a program maker is missing");
}

const DepthOfFieldRenderer::BlurCircleProgram& DepthOfFieldRenderer::BlurCircle() {
  return Compiled(blurCircle_, makers_.blurCircle);
}
const DepthOfFieldRenderer::ModelBlurCircleProgram& DepthOfFieldRenderer::ModelBlurCircle() {
  return Compiled(modelBlurCircle_, makers_.modelBlurCircle);
}
const DepthOfFieldRenderer::SeparableBlurProgram& DepthOfFieldRenderer::SeparableBlur() {
  return Compiled(separableBlur_, makers_.separableBlur);
}
const DepthOfFieldRenderer::LayerBlurProgram& DepthOfFieldRenderer::LayerBlur() {
  return Compiled(layerBlur_, makers_.layerBlur);
}
const DepthOfFieldRenderer::DilationProgram& DepthOfFieldRenderer::Dilation() {
  return Compiled(dilation_, makers_.dilation);
}
const DepthOfFieldRenderer::ClippedDepthProgram& DepthOfFieldRenderer::ClippedDepth() {
  return Compiled(clippedDepth_, makers_.clippedDepth);
}
const DepthOfFieldRenderer::ScreenPassProgram& DepthOfFieldRenderer::ScreenPass() {
  return Compiled(screenPass_, makers_.screenPass);
}

int32_t DepthOfFieldRenderer::ClipPlaneLimit(int32_t uniformBudget) {
  // E.g. a budget of 70 gives (70 - 10) / 6 - 1 = 9, and a budget of 15 gives 0 - 1 = -1; the
  // result is then clamped to 0 .. kMaxClipPlanes.
  const int32_t limit = (uniformBudget - 10) / 6 - 1;
  return std::clamp(limit, 0, kMaxClipPlanes);
}

float DepthOfFieldRenderer::BlurRadius(const Camera& camera, float eyeZ) {
  const double w = camera.PixelsPerMM();
  // A non-positive, NaN or infinite pixel scale gives no blur.
  if (!(w > 0.0) || !std::isfinite(w)) return 0.0f;
  const double f = camera.FocalLength();
  const double s = camera.FocusDistance();
  const double a = Aperture(camera);
  // Focus at the focal length (or no focal length) has no image distance.
  const double p = 1.0 / (1.0 / f - 1.0 / s) + s;
  if (!std::isfinite(p)) return 0.0f;
  // E.g. |eyeZ| = 5000 with w = 10 gives d = 500 + 50.25 = 550.25.
  const double d = std::fabs(static_cast<double>(eyeZ)) / w + 50.25;
  const double q = (d - f) * p;
  // Continuing with a = 25: q is about 500.25 x 1052.63 = 526,579 and c = |502.38 x 50 x 25 /
  // 526,579|, about 1.193, so the radius is about 11.9 times the blur amount; a zero q gives 0.
  const double c = q == 0.0 ? 0.0 : std::fabs((p - d) * f * a / q);
  const double radius = c * w * camera.BlurAmount();
  if (!std::isfinite(radius) || radius < 0.0) return 0.0f;
  return static_cast<float>(radius);
}

// Returns 1 for an empty list set or when no corner blurs, and the largest per-list pass count
// otherwise.
int32_t DepthOfFieldRenderer::BlurPassCount(const Lists& lists, const Camera& camera) const {
  int32_t result = 1;
  const Matrix4& view = camera.ViewMatrix();
  for (const auto& list : lists) {
    if (!list) continue;
    std::vector<Point3> corners;
    // A list with a material is measured at the material's quad corners, otherwise at the
    // geometry's placed corners.
    if (list->Material()) {
      PrimitiveGeometry quad = list->Geometry();
      QuadCornerList placed = list->Material()->QuadCorners();
      quad.SetCorners(placed.data());
      corners.assign(placed.begin(), placed.end());
    } else {
      corners = list->Geometry().PlacedCorners();
    }
    float largest = 0.0f;
    // Each corner is taken into eye space and its z is measured.
    for (const Point3& corner : corners) largest = std::max(largest, BlurRadius(camera, view.TransformPoint(corner).z));
    const double steps = std::ceil(static_cast<double>(largest) / blurStep_);
    // E.g. a largest radius of 11.9 with a step of 4 gives ceil(2.975) = 3 passes; the count is
    // clamped to 1 .. kMaxPasses.
    const int32_t passes = steps > kMaxPasses ? kMaxPasses : (steps > 1.0 ? static_cast<int32_t>(steps) : 1);
    result = std::max(result, passes);
  }
  return result;
}

void DepthOfFieldRenderer::MakeScratchCanvas(CanvasSurface& surface, ResourcePool& pool, const Canvas& layer,
                                             int32_t quality) {
  const Canvas& active = *surface.ActiveCanvas();
  // The active canvas's texture stays unbound while the pooled canvas is made and sized, and is
  // bound again afterwards.
  active.UnbindTexture();
  // The old scratch canvas is released before a new one is taken from the pool.
  scratch_.reset();
  const uint32_t format = InternalFormatForBitsPerChannel(surface.BitsPerChannel());
  // A layer of zero pixel size still gets a 1 x 1 canvas.
  const int32_t w = std::max<int32_t>(1, static_cast<int32_t>(layer.pixelWidth));
  const int32_t h = std::max<int32_t>(1, static_cast<int32_t>(layer.pixelHeight));
  CanvasPtr scratch = MakePooledCanvas(&pool, w, h, format, SizeMode_AtLeast, GL_RGBA, GL_UNSIGNED_BYTE);
  scratch->SetSize(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 2);
  active.BindTexture();
  // The first SetSize sizes the canvas by its pixels at quality 2; this one sets the layer's
  // logical size at the caller's quality.
  scratch->SetSize(layer.width, layer.height, quality);
  scratch_ = std::move(scratch);
}

void DepthOfFieldRenderer::DrawBlurCircleMap(Renderer& renderer, CanvasSurface& surface, const Lists& lists,
                                             std::pair<int32_t, int32_t> range, const Camera& camera, float scale,
                                             const std::shared_ptr<DepthTest>& depthTest,
                                             const CanvasPtr& depthTexture, int32_t quality, int32_t passes) {
  ShaderState& state = StateOf(renderer);
  const BlurCircleProgram& program = BlurCircle();
  // The viewport below takes the back canvas's pixel size, and putBack attaches scratch_ again on
  // every exit.
  surface.AttachCanvas(scratch_);
  bool depthOn = false;
  zytl::ScopeExit putBack([&] {
    SelectUnit(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (depthOn) {
      surface.FrameBuffer()->Detach(GL_DEPTH_ATTACHMENT);
      glDepthFunc(GL_LEQUAL);
      glDisable(GL_DEPTH_TEST);
      // Depth writes are re-enabled only for a depth test that reports masking them.
      if (depthTest->MaskDepthWrites()) glDepthMask(GL_TRUE);
      depthTest->Detached();
    }
    surface.AttachCanvas(scratch_);
    state.Release();
    BindActiveOnUnit0(surface);
  });
  // Filled before the depth test starts, so the fill is not depth-tested.
  surface.DrawQuad(state);
  if (depthTest) {
    // The quality passed to the depth test is capped at 2.
    depthTest->Begin(renderer, std::min(quality, 2), surface);
    depthOn = true;
  }
  state.UseProgram(program.program);
  glUniformMatrix4fv(program.projectionMatrix, 1, GL_FALSE, camera.ProjectionMatrix().Data());
  glUniformMatrix4fv(program.viewMatrix, 1, GL_FALSE, camera.ViewMatrix().Data());
  UploadLens(program.lens, camera);
  // The largest radius the later passes can spread, passes x step.
  glUniform1f(program.maxRadius, static_cast<float>(passes) * blurStep_);
  glUniform1i(program.depthMap, 0);
  glUniform1i(program.useDepth, depthTexture ? 1 : 0);
  const Canvas& target = *surface.BackCanvas();
  glViewport(0, 0, static_cast<GLsizei>(target.pixelWidth), static_cast<GLsizei>(target.pixelHeight));
  if (depthTexture) BindOnUnit(GL_TEXTURE0, depthTexture.get());
  GLCheckRuntimeErrors();

  std::vector<float> vertices;
  int count = 0;
  const bool option = renderer.Settings().PluginContextFlag();
  // Without a depth texture the emitted texture coordinates use zero extents.
  const float u = depthTexture ? depthTexture->uExtent : 0.0f;
  const float v = depthTexture ? depthTexture->vExtent : 0.0f;
  // The range is inclusive: it starts at max(first, 0) and stops at second or at the end of the
  // lists, and null lists are skipped. The vertices of all lists go out in one draw call.
  for (int32_t i = std::max(range.first, 0); i <= range.second && static_cast<size_t>(i) < lists.size(); ++i) {
    if (!lists[static_cast<size_t>(i)]) continue;
    std::vector<float> part;
    count += lists[static_cast<size_t>(i)]->Geometry().EmitColoredPolygon(option, renderer.IsMultiThreaded(), scale,
                                                                         part, true, u, v);
    vertices.insert(vertices.end(), part.begin(), part.end());
  }
  if (count > 0) zytl::gl::DrawTexturedVertices(vertices.data(), count, GL_TRIANGLES);
  GLCheckRuntimeErrors();
}

void DepthOfFieldRenderer::DrawModelBlurCircleMap(CanvasSurface& surface, ShaderState& state,
                                                  const CanvasPtr& depthTexture, const Camera& camera) {
  const ModelBlurCircleProgram& program = ModelBlurCircle();
  surface.AttachCanvas(scratch_);
  zytl::ScopeExit putBack([&] {
    SelectUnit(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    surface.AttachCanvas(scratch_);
    state.Release();
    BindActiveOnUnit0(surface);
  });
  surface.DrawQuad(state);
  const Canvas& target = *surface.BackCanvas();
  const int32_t pw = static_cast<int32_t>(target.pixelWidth);
  const int32_t ph = static_cast<int32_t>(target.pixelHeight);
  // The ortho matrix maps pixel coordinates one to one onto the target.
  const Matrix4 ortho = zytl::gl::PixelOrthoMatrix(pw, ph, pw, ph, 1.0f);
  Matrix4 inverse = camera.ProjectionMatrix();
  // A projection that cannot be inverted is replaced by the identity.
  if (Matrix4::IsInvertible(inverse))
    inverse.Invert();
  else
    inverse = Matrix4();
  state.UseProgram(program.program);
  glUniformMatrix4fv(program.matrix, 1, GL_FALSE, ortho.Data());
  glUniformMatrix4fv(program.modelView, 1, GL_FALSE, Matrix4().Data());
  glUniformMatrix4fv(program.inverseProjection, 1, GL_FALSE, inverse.Data());
  // Texel size is one over the pixel size, with a zero size treated as 1.
  glUniform2f(program.texelSize, 1.0f / static_cast<float>(std::max(pw, 1)), 1.0f / static_cast<float>(std::max(ph, 1)));
  UploadLens(program.lens, camera);
  glUniform1f(program.blurStep, blurStep_);
  glUniform1i(program.depthMap, 0);
  // The caller must pass a depth texture; RenderModel throws before getting here without one.
  BindOnUnit(GL_TEXTURE0, depthTexture.get());
  const float w = static_cast<float>(pw);
  const float h = static_cast<float>(ph);
  const float u = depthTexture->uExtent;
  const float v = depthTexture->vExtent;
  // A quad over the whole target whose texture coordinates cover only the used extent u, v of the
  // depth texture.
  const float strip[16] = {0, 0, 0, 0, w, 0, u, 0, 0, h, 0, v, w, h, u, v};
  zytl::gl::DrawTexturedArrays(strip, 4, GL_TRIANGLE_STRIP);
  GLCheckRuntimeErrors();
}

namespace {

// The shared set-up of the dilation and the separable blur.
template <class Program>
void UploadPassCommon(const Program& program, const Matrix4& matrix, int32_t direction, float blurStep,
                      int32_t passes) {
  glUniformMatrix4fv(program.matrix, 1, GL_FALSE, matrix.Data());
  glUniform1i(program.direction, direction);
  glUniform1f(program.blurStep, blurStep);
  glUniform1f(program.maxRadius, static_cast<float>(passes) * blurStep);
}

}  // namespace

void DepthOfFieldRenderer::RenderLayer(Renderer& renderer, CanvasSurface& surface, int32_t quality,
                                       ResourcePool& pool, const CanvasPtr& extra, const CanvasPtr& backDepth,
                                       const CanvasPtr& layer, const CanvasPtr& frontDepth,
                                       const std::shared_ptr<TriangleList>& list,
                                       const TriangleListHalfPlanes& halfPlanes,
                                       const std::shared_ptr<Camera>& camera) {
  // The canvases extra, backDepth and frontDepth may be null; their units are then bound to
  // texture 0.
  if (!layer || !list || !camera) throw std::invalid_argument("DepthOfFieldRenderer::RenderLayer: no layer, list or camera");
  ShaderState& state = StateOf(renderer);
  zytl::ScopeExit dropScratch([&] { scratch_.reset(); });
  MakeScratchCanvas(surface, pool, *layer, quality);
  const Lists lists{list};
  const int32_t passes = BlurPassCount(lists, *camera);
  // The map is drawn at kLayerMapScale, with no depth test and no depth texture.
  DrawBlurCircleMap(renderer, surface, lists, {0, 0}, *camera, kLayerMapScale, nullptr, nullptr, quality, passes);

  const LayerBlurProgram& program = LayerBlur();
  const float aspect = camera->PixelAspect();
  {
    // Fixed units: 1 is the blur map, 2 extra, 3 back depth, 4 front depth; unit 0 is the pass
    // source, bound by InPlacePasses.
    BindOnUnit(GL_TEXTURE1, scratch_.get());
    BindOnUnit(GL_TEXTURE2, extra.get());
    BindOnUnit(GL_TEXTURE3, backDepth.get());
    BindOnUnit(GL_TEXTURE4, frontDepth.get());
    SelectUnit(GL_TEXTURE0);
    // Declared before inPlace, so it runs after the InPlacePasses destructor has put the surface
    // back.
    zytl::ScopeExit unbind([&] {
      for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE2, GL_TEXTURE3, GL_TEXTURE4}) BindOnUnit(unit, nullptr);
      SelectUnit(GL_TEXTURE0);
      state.Release();
    });
    InPlacePasses inPlace(surface, layer);
    for (const int32_t direction : {kHorizontal, kVertical}) {
      if (direction == kVertical) inPlace.Flip();
      surface.DrawQuad(state);
      const Canvas& source = inPlace.Source();
      const Matrix4 matrix = PrepareTarget(surface, source, quality);
      state.UseProgram(program.program);
      UploadPassCommon(program, matrix, direction, blurStep_, passes);
      UploadCanvas(program.backDepth, backDepth.get(), 3, aspect);
      UploadCanvas(program.extra, extra.get(), 2, aspect);
      UploadCanvas(program.frontDepth, frontDepth.get(), 4, aspect);
      UploadCanvas(program.source, &source, 0, aspect);
      UploadCanvas(program.map, scratch_.get(), 1, aspect);
      const Canvas& target = *surface.BackCanvas();
      SelectUnit(GL_TEXTURE1);
      // The map is read without offsets.
      zytl::gl::NearestFilterScope mapFilter(TapsOnTexelCentres(*scratch_, target, false, 1.0f));
      SelectUnit(GL_TEXTURE0);
      // Both filter scopes live only inside the loop body, so each pass sets them afresh and they
      // are restored before the next Flip.
      zytl::gl::NearestFilterScope sourceFilter(TapsOnTexelCentres(source, target, direction == kVertical, aspect));
      DrawPasses(source, passes, program.passIndex, GL_FUNC_ADD);
    }
    state.Release();
    const Canvas& back = *surface.BackCanvas();
    // Runs after the second pass and before Finish; it draws depth only, over the back canvas's
    // pixel size and at the same scale as the map.
    DrawClippedDepth(renderer.Settings().PluginContextFlag(), renderer.IsMultiThreaded(), state,
                     static_cast<int32_t>(back.pixelWidth), static_cast<int32_t>(back.pixelHeight), list, halfPlanes,
                     *camera, kLayerMapScale, false);
    inPlace.Finish();
  }

  // The back canvas follows the layer, never beyond the settings' maximum.
  const RendererSettings& settings = renderer.Settings();
  int32_t w = static_cast<int32_t>(layer->pixelWidth);
  int32_t h = static_cast<int32_t>(layer->pixelHeight);
  if (settings.MaxWidth() > 0) w = std::min(w, settings.MaxWidth());
  if (settings.MaxHeight() > 0) h = std::min(h, settings.MaxHeight());
  const CanvasPtr& back = surface.BackCanvas();
  // E.g. a layer of 3000 x 2000 pixels with MaxWidth 2048 gives w = 2048, and a back texture 1024
  // wide then gets a fresh exact-size canvas, swapped in and attached again.
  if (w > back->texture->width || h > back->texture->height) {
    CanvasPtr fresh = MakePooledCanvas(&pool, std::max(w, 1), std::max(h, 1),
                                       InternalFormatForBitsPerChannel(surface.BitsPerChannel()), SizeMode_Exact,
                                       GL_RGBA, GL_UNSIGNED_BYTE);
    fresh->SetSize(layer->width, layer->height, quality);
    back->SwapContents(*fresh);
    AttachBack(surface);
  } else {
    back->SetSize(layer->width, layer->height, quality);
  }
  glFlush();
  GLCheckRuntimeErrors();
}

void DepthOfFieldRenderer::DilateMap(CanvasSurface& surface, ShaderState& state, int32_t quality, int32_t passes,
                                     float pixelAspect) {
  const DilationProgram& dilation = Dilation();
  // Set before inPlace, so the shader state is released after the surface is put back.
  zytl::ScopeExit release([&] { state.Release(); });
  InPlacePasses inPlace(surface, scratch_);
  for (const int32_t direction : {kHorizontal, kVertical}) {
    if (direction == kVertical) inPlace.Flip();
    surface.DrawQuad(state);
    const Canvas& source = inPlace.Source();
    const Matrix4 matrix = PrepareTarget(surface, source, quality);
    state.UseProgram(dilation.program);
    UploadPassCommon(dilation, matrix, direction, blurStep_, passes);
    UploadCanvas(dilation.source, &source, 0, pixelAspect);
    // GL_MAX makes each map pixel keep the largest radius drawn over it.
    DrawPasses(source, passes, dilation.passIndex, GL_MAX);
  }
  inPlace.Finish();
}

void DepthOfFieldRenderer::BlurByMap(CanvasSurface& surface, ShaderState& state, const CanvasPtr& layer,
                                     int32_t quality, int32_t passes, float pixelAspect) {
  const SeparableBlurProgram& blur = SeparableBlur();
  // The map is sampled linearly during the blur; unbind sets it back to nearest and unbinds it on
  // every exit.
  BindOnUnit(GL_TEXTURE1, scratch_.get());
  SetFilter(GL_LINEAR);
  SelectUnit(GL_TEXTURE0);
  zytl::ScopeExit unbind([&] {
    SelectUnit(GL_TEXTURE1);
    SetFilter(GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    SelectUnit(GL_TEXTURE0);
    state.Release();
  });
  InPlacePasses inPlace(surface, layer);
  for (const int32_t direction : {kHorizontal, kVertical}) {
    if (direction == kVertical) inPlace.Flip();
    surface.DrawQuad(state);
    const Canvas& source = inPlace.Source();
    SelectUnit(GL_TEXTURE0);
    // Filters the active canvas's texture, which is bound on unit 0; it goes back to nearest after
    // each pass.
    SetFilter(GL_LINEAR);
    const Matrix4 matrix = PrepareTarget(surface, source, quality);
    state.UseProgram(blur.program);
    UploadPassCommon(blur, matrix, direction, blurStep_, passes);
    UploadCanvas(blur.source, &source, 0, pixelAspect);
    UploadCanvas(blur.map, scratch_.get(), 1, pixelAspect);
    DrawPasses(source, passes, blur.passIndex, GL_FUNC_ADD);
    SetFilter(GL_NEAREST);
  }
  inPlace.Finish();
}

void DepthOfFieldRenderer::RenderModel(Renderer& renderer, CanvasSurface& surface, int32_t quality,
                                       ResourcePool& pool, const CanvasPtr& layer, const CanvasPtr& depthTexture,
                                       const std::shared_ptr<Camera>& camera) {
  if (!layer || !depthTexture || !camera)
    throw std::invalid_argument("DepthOfFieldRenderer::RenderModel: no layer, depth texture or camera");
  ShaderState& state = StateOf(renderer);
  zytl::ScopeExit dropScratch([&] { scratch_.reset(); });
  MakeScratchCanvas(surface, pool, *layer, quality);
  DrawModelBlurCircleMap(surface, state, depthTexture, *camera);

  // The model flow always uses one dilation pass and one blur pass.
  DilateMap(surface, state, quality, 1, camera->PixelAspect());
  BlurByMap(surface, state, layer, quality, 1, camera->PixelAspect());
  // The clear colour is left as transparent black.
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glFlush();
  GLCheckRuntimeErrors();
}

bool DepthOfFieldRenderer::RenderDepthMap(Renderer& renderer, CanvasSurface& surface, int32_t quality,
                                          ResourcePool& pool, const CanvasPtr& layer, const CanvasPtr& depthTexture,
                                          const Lists& lists, std::pair<int32_t, int32_t> range,
                                          const std::shared_ptr<Camera>& camera,
                                          const std::shared_ptr<DepthTest>& depthTest) {
  if (!layer || !camera) throw std::invalid_argument("DepthOfFieldRenderer::RenderDepthMap: no layer or camera");
  ShaderState& state = StateOf(renderer);
  // Releases the renderer's shader state on cancellation; the caller then gets false, and
  // dropScratch frees the scratch canvas.
  auto cancelled = [&] {
    if (!renderer.IsCancelled()) return false;
    renderer.ReleaseShaderState();
    return true;
  };
  if (cancelled()) return false;
  zytl::ScopeExit dropScratch([&] { scratch_.reset(); });
  Lists counted;
  // The pass count uses only lists inside the inclusive range, the same lists DrawBlurCircleMap
  // draws.
  for (int32_t i = std::max(range.first, 0); i <= range.second && static_cast<size_t>(i) < lists.size(); ++i)
    counted.push_back(lists[static_cast<size_t>(i)]);
  const int32_t passes = BlurPassCount(counted, *camera);
  MakeScratchCanvas(surface, pool, *layer, quality);
  if (cancelled()) return false;
  DrawBlurCircleMap(renderer, surface, lists, range, *camera, 1.0f, depthTest, depthTexture, quality, passes);
  if (cancelled()) return false;

  DilateMap(surface, state, quality, passes, camera->PixelAspect());
  if (cancelled()) return false;
  BlurByMap(surface, state, layer, quality, passes, camera->PixelAspect());
  glFlush();
  GLCheckRuntimeErrors();
  return true;
}

void DepthOfFieldRenderer::UploadClipPlanes(const ClippedDepthProgram& program, const Camera& camera,
                                            const TriangleListHalfPlanes& halfPlanes, bool flag) const {
  const Matrix4& view = camera.ViewMatrix();
  const int32_t limit = ClipPlaneLimit(uniformBudget_);
  std::vector<float> normals;
  std::vector<float> points;
  int32_t count = 0;
  for (const auto& plane : halfPlanes) {
    // At most ClipPlaneLimit planes are taken; null planes are skipped and do not count.
    if (count >= limit) break;
    if (!plane) continue;
    // Points and normals go into eye space; TransformDirection changes the normal in place.
    const Point3 point = view.TransformPoint(plane->point);
    Vector3 normal = plane->normal;
    view.TransformDirection(normal);
    // A normal with every component within 1e-5 of zero is passed on as it is, not divided by its
    // length.
    const bool zero = std::fabs(normal.x) <= 1e-5f && std::fabs(normal.y) <= 1e-5f && std::fabs(normal.z) <= 1e-5f;
    if (!zero) {
      const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
      normal = normal * (1.0f / length);
    }
    normals.insert(normals.end(), {normal.x, normal.y, normal.z});
    points.insert(points.end(), {point.x, point.y, point.z});
    ++count;
  }
  if (count > 0) {
    glUniform3fv(program.planeNormals, count, normals.data());
    glUniform3fv(program.planePoints, count, points.data());
  }
  // The count is always uploaded, while the arrays are uploaded only when it is non-zero.
  glUniform1i(program.planeCount, count);
  glUniform1i(program.flag, flag ? 1 : 0);
  GLCheckRuntimeErrors();
}

void DepthOfFieldRenderer::DrawClippedDepth(bool option, bool multiThreaded, ShaderState& state, int32_t width,
                                            int32_t height, const std::shared_ptr<TriangleList>& list,
                                            const TriangleListHalfPlanes& halfPlanes, const Camera& camera,
                                            float scale, bool flag) {
  if (!list) throw std::invalid_argument("DepthOfFieldRenderer::DrawClippedDepth: no list");
  std::vector<float> vertices;
  // Positions only, with no texture coordinates.
  const int count = list->Geometry().EmitColoredPolygon(option, multiThreaded, scale, vertices, false, 0.0f, 0.0f);
  // The viewport is set even when there is nothing to draw.
  glViewport(0, 0, width, height);
  GLCheckRuntimeErrors();
  if (count <= 0) return;
  const ClippedDepthProgram& program = ClippedDepth();
  GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  // The current colour mask is saved and restored, so only depth is written.
  glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  zytl::ScopeExit restore([&] {
    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    state.Release();
  });
  state.UseProgram(program.program);
  glUniformMatrix4fv(program.projectionMatrix, 1, GL_FALSE, camera.ProjectionMatrix().Data());
  glUniformMatrix4fv(program.viewMatrix, 1, GL_FALSE, camera.ViewMatrix().Data());
  UploadClipPlanes(program, camera, halfPlanes, flag);
  zytl::gl::DrawPosition3DArrays(vertices.data(), count, GL_TRIANGLES);
  GLCheckRuntimeErrors();
}

void DepthOfFieldRenderer::DrawScreenPass(ShaderState& state, const Canvas& target, const Camera& camera,
                                          const TriangleListHalfPlanes& halfPlanes) {
  const ScreenPassProgram& program = ScreenPass();
  zytl::ScopeExit release([&] { state.Release(); });
  state.UseProgram(program.program);
  const Matrix4 matrix =
      zytl::gl::PixelOrthoMatrix(static_cast<int32_t>(target.width), static_cast<int32_t>(target.height),
                                 static_cast<int32_t>(target.pixelWidth), static_cast<int32_t>(target.pixelHeight), 1.0f);
  glUniformMatrix4fv(program.matrix, 1, GL_FALSE, matrix.Data());
  glUniform1i(program.sourceMap, 0);
  glUniform2f(program.sourceExtent, target.uExtent, target.vExtent);

  const Matrix4& clip = camera.FrustumRef().ClipMatrix();
  const int32_t limit = ClipPlaneLimit(uniformBudget_);
  std::vector<float> starts;
  std::vector<float> ends;
  int32_t count = 0;
  for (const auto& plane : halfPlanes) {
    if (count >= limit) break;
    if (!plane) continue;
    // Chord ends go through the frustum's clip matrix, and only their x and y are uploaded.
    Point3 a = clip.TransformPoint(plane->chordStart);
    Point3 b = clip.TransformPoint(plane->chordEnd);
    // The program keeps the left of each edge: orient it by where the
    // normal points on screen.
    const Vector3 chord = plane->chordEnd - plane->chordStart;
    // The reach is at least 1, so a short chord still places the inner point 0.1 along the normal
    // from its middle.
    const float reach = std::max(1.0f, std::sqrt(chord.x * chord.x + chord.y * chord.y + chord.z * chord.z));
    const Point3 middle{0.5f * (plane->chordStart.x + plane->chordEnd.x), 0.5f * (plane->chordStart.y + plane->chordEnd.y),
                        0.5f * (plane->chordStart.z + plane->chordEnd.z)};
    const Point3 inner = clip.TransformPoint(middle + plane->normal * (0.1f * reach));
    // E.g. a = (0, 0) and b = (1, 0) with the inner point at (0.5, 0.1) give side 0.1, so the edge
    // is kept; an inner point at (0.5, -0.1) gives -0.1, and swapping the ends puts that point on
    // the left.
    const float side = (b.x - a.x) * (inner.y - a.y) - (b.y - a.y) * (inner.x - a.x);
    if (side < 0.0f) std::swap(a, b);
    starts.insert(starts.end(), {a.x, a.y});
    ends.insert(ends.end(), {b.x, b.y});
    ++count;
  }
  if (count > 0) {
    glUniform2fv(program.edgeStarts, count, starts.data());
    glUniform2fv(program.edgeEnds, count, ends.data());
  }
  glUniform1i(program.edgeCount, count);
  const float w = static_cast<float>(target.width);
  const float h = static_cast<float>(target.height);
  // Positions only: the target's logical rectangle.
  const float strip[8] = {0, 0, w, 0, 0, h, w, h};
  zytl::gl::DrawPositionArrays(strip, 4, GL_TRIANGLE_STRIP);
  GLCheckRuntimeErrors();
}

}  // namespace kavo::lumo::lib
