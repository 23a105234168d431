// MaskCompositor::Composite of a 40-point bezier mask (feather 20, expansion
// 5) into an RGBA8 target, against a hand-written GL pass that draws the
// same pixels: the same GLSL (the renderer library's mask programs and
// program 3 of the canvas table), the same geometry and its own targets,
// all made before timing. Each iteration runs both, alternating which goes
// first, with glFinish after each. Goals: a still outline at 1920x1080 <=
// 1.10 and at 256x256 <= 1.3; an outline moved every iteration (ours then
// re-places it and rebuilds the polygon, fan and band) at 1920x1080 <= 1.3.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench/Verdict.h"
#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/ShaderProgramTable.h"
#include "modules/lumo/lumolib/masks/MaskCompositor.h"
#include "modules/lumo/lumolib/masks/MaskData.h"
#include "modules/lumo/lumolib/masks/MaskShapes.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "platform/gl/EglContext.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/lumofactory/MaskCompositorPrograms.h"

namespace {

using kavo::lumo::lib::BezierCurve;
using kavo::lumo::lib::BezierCurvePtr;
using kavo::lumo::lib::BezierPath;
using kavo::lumo::lib::MaskCompositor;
using kavo::lumo::lib::MaskData;
using Matrix4 = zytl::matl::ZyMatrix<4, 4, float>;

// The same feather and expansion go into MaskData and into the combine program's blur and expand
// uniforms, so both sides use the same values.
constexpr float kFeather = 20.0f;
constexpr float kExpansion = 5.0f;

// 40 smooth points on a wavy ring around the centre, in target pixels.
std::vector<BezierCurvePtr> Ring(int w, int h) {
  const int n = 40;
  const float cx = w * 0.5f, cy = h * 0.5f, r = std::min(w, h) * 0.33f;
  std::vector<zytl::matl::ZyPoint<2, float>> p(n), t(n);
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    const double rr = r * (1.0 + 0.12 * std::sin(5 * a));
    p[i] = {static_cast<float>(cx + rr * std::cos(a)), static_cast<float>(cy + rr * std::sin(a))};
  }
  std::vector<BezierCurvePtr> curves;
  for (int i = 0; i < n; ++i) {
    const auto& a = p[i];
    const auto& b = p[(i + 1) % n];
    const auto& before = p[(i + n - 1) % n];
    const auto& after = p[(i + 2) % n];
    // Handles take a sixth of the chord from the previous point to the next one (Catmull-Rom to
    // Bézier), so neighbouring curves share a tangent and the ring stays smooth.
    const zytl::matl::ZyPoint<2, float> h1{a.x + (b.x - before.x) / 6, a.y + (b.y - before.y) / 6};
    const zytl::matl::ZyPoint<2, float> h2{b.x - (after.x - a.x) / 6, b.y - (after.y - a.y) / 6};
    curves.push_back(std::make_shared<BezierCurve>(BezierCurve{a, h1, h2, b}));
  }
  return curves;
}

// Allocates an uninitialised w×h texture; only the internal format varies between calls (GL_RGBA
// or GL_RGBA16F), with linear filtering and edges clamped.
GLuint Texture(int w, int h, GLenum format) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return t;
}

// Attaches the texture as colour, adds the depth-stencil renderbuffer when one is given (0 means
// none), and throws if the result is incomplete.
GLuint FrameBuffer(GLuint texture, GLuint depthStencil) {
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  if (depthStencil) glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) throw std::runtime_error("incomplete");
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return fb;
}

// One Scene per target size. It holds the renderer and mask for Ours, plus the baseline's copied
// geometry, its three targets and framebuffers, and the compositor's programs.
struct Scene {
  int w, h;
  std::shared_ptr<kavo::lumo::lib::Renderer> renderer;
  std::shared_ptr<MaskData> mask;
  // The baseline's geometry, copied once from the path as built.
  std::vector<float> fan, joins, edges;
  // Only the interior target gets the depth-stencil buffer, because only the interior pass uses
  // the stencil.
  GLuint interior = 0, distance = 0, target = 0, depthStencil = 0;
  GLuint interiorFb = 0, distanceFb = 0, targetFb = 0;
  std::shared_ptr<zytl::gl::ZyShaderProgram> interiorProgram, combineProgram;
  // Counts moved runs; its parity picks the horizontal offset.
  int moves = 0;

  Scene(int width, int height) : w(width), h(height) {
    kavo::lumo::LumoRendererOptions options;
    options.surfaceWidth = w;
    options.surfaceHeight = h;
    renderer = kavo::lumo::CreateLumoRenderer(options);
    kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
    auto path = std::make_shared<BezierPath>(Ring(w, h), 0.0f, 0.5f, true);
    mask = std::make_shared<MaskData>(path, false, true, 2, 2, kExpansion, 1.0f, kFeather);
    // Geometry is rebuilt before the copy below, so fan, joins and edges match the path as
    // constructed.
    path->RebuildGeometry();
    fan = path->fanVertices;
    joins = path->joinVertices;
    edges = path->edgeVertices;
    interior = Texture(w, h, GL_RGBA);
    // The distance band uses 16-bit float channels.
    distance = Texture(w, h, GL_RGBA16F);
    target = Texture(w, h, GL_RGBA);
    glGenRenderbuffers(1, &depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    interiorFb = FrameBuffer(interior, depthStencil);
    distanceFb = FrameBuffer(distance, 0);
    targetFb = FrameBuffer(target, 0);
    // Both programs come from the renderer's own mask compositor, so the baseline runs the same
    // GLSL as Ours.
    interiorProgram = renderer->GetMaskCompositor()->Interior().program;
    combineProgram = renderer->GetMaskCompositor()->Combiner().program;
    // The surface stays bound after this untimed run of each side; Direct saves the current
    // binding and restores it, so that binding persists across calls.
    renderer->Surface()->Bind();
    Ours(false);
    Direct();
  }

  void Ours(bool moved) {
    auto& surface = *renderer->Surface();
    if (moved) {
      // Half a pixel to and fro: a new outline every time.
      Matrix4 m;
      m.Translate(-1.0f, -1.0f, 0.0f);
      m.Scale(2.0f / w, 2.0f / h, 1.0f);
      // The offset alternates: move 1 gives 0.5, move 2 gives 0, move 3 gives 0.5, so each call
      // differs from the one before.
      kavo::lumo::lib::TransformQuadList(*mask->path, (++moves % 2) * 0.5f, 0.0f, w, h, m);
    }
    // Composites the mask onto the renderer's surface, using the renderer's shader state and
    // resource pool.
    renderer->GetMaskCompositor()->Composite(mask, nullptr, *renderer->ShaderStateRef(), surface, 2,
                                             *renderer->GetResourcePool());
    glFinish();
  }

  void Direct() {
    const Matrix4 matrix = zytl::gl::PixelOrthoMatrix(w, h, w, h, 1.0f);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // Saves the framebuffer bound on entry so the final bind can put it back.
    GLint surfaceFb = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &surfaceFb);
    // Interior.
    glBindFramebuffer(GL_FRAMEBUFFER, interiorFb);
    glClearColor(0, 0, 0, 0);
    // Clears colour, depth and stencil, so every run starts with stencil 0.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glUseProgram(interiorProgram->Name());
    glUniformMatrix4fv(glGetUniformLocation(interiorProgram->Name(), "matrix"), 1, GL_FALSE, matrix.Data());
    // Even-odd fill: colour writes are off, GL_NEVER fails every fragment, and GL_INVERT flips the
    // stencil bit on each fan triangle. Pixels covered an odd number of times end at 1.
    glEnable(GL_STENCIL_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(GL_NEVER, 0, 1);
    glStencilOp(GL_INVERT, GL_INVERT, GL_INVERT);
    zytl::gl::DrawPositionArrays(fan.data(), static_cast<int32_t>(fan.size() / 2), GL_TRIANGLE_FAN);
    // The full-target rectangle writes colour only where stencil is 1, and GL_ZERO clears the
    // stencil as it passes.
    glStencilFunc(GL_EQUAL, 1, 1);
    glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const float rect[] = {0, 0, fw, 0, 0, fh, fw, fh};
    zytl::gl::DrawPositionArrays(rect, 4, GL_TRIANGLE_STRIP);
    glDisable(GL_STENCIL_TEST);
    // Distance band.
    glBindFramebuffer(GL_FRAMEBUFFER, distanceFb);
    // Starts the band at 1 everywhere; with GL_MIN blending, each pixel keeps the smallest value
    // drawn by the joins and edges.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Joins and edges are drawn with entry 3 of the canvas program table, sampling the
    // compositor's join and edge textures.
    const auto& copy = renderer->ShaderStateRef()->ProgramTable()->At(3);
    glUseProgram(copy.program->Name());
    glUniformMatrix4fv(copy.matrixLocation, 1, GL_FALSE, matrix.Data());
    glUniform1i(copy.samplerLocation, 0);
    glEnable(GL_BLEND);
    glBlendEquation(GL_MIN);
    const MaskCompositor& compositor = *renderer->GetMaskCompositor();
    glBindTexture(GL_TEXTURE_2D, compositor.JoinTexture());
    // Joins hold x,y,u,v per vertex, so the vertex count is size/4.
    zytl::gl::DrawTexturedArrays(joins.data(), static_cast<int32_t>(joins.size() / 4), GL_TRIANGLES);
    glBindTexture(GL_TEXTURE_2D, compositor.EdgeTexture());
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(8);
    // Edges hold 6 floats per vertex (a 24-byte stride). Attribute 0 reads the position and
    // attribute 8 the two floats after it; the count is size/6.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 24, edges.data());
    glVertexAttribPointer(8, 2, GL_FLOAT, GL_FALSE, 24, edges.data() + 2);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(edges.size() / 6));
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(8);
    // Restores the default blend equation before the additive combine.
    glBlendEquation(GL_FUNC_ADD);
    // Combine, added onto the target.
    glBindFramebuffer(GL_FRAMEBUFFER, targetFb);
    // Uniform locations are looked up by name on every call, so that cost is inside the Direct
    // timing.
    const GLuint p = combineProgram->Name();
    glUseProgram(p);
    glUniformMatrix4fv(glGetUniformLocation(p, "matrix"), 1, GL_FALSE, matrix.Data());
    glUniform1i(glGetUniformLocation(p, "interiorMap"), 0);
    glUniform1i(glGetUniformLocation(p, "distanceMap"), 1);
    glUniform1i(glGetUniformLocation(p, "prevMap"), 2);
    // Reciprocal of the target size, e.g. 1/1920 and 1/1080 at full size.
    glUniform2f(glGetUniformLocation(p, "textureMapDim"), 1.0f / fw, 1.0f / fh);
    glUniform2f(glGetUniformLocation(p, "textureTopRight"), 1.0f, 1.0f);
    glUniform1f(glGetUniformLocation(p, "opacity"), 1.0f);
    glUniform1f(glGetUniformLocation(p, "expand"), kExpansion);
    glUniform1f(glGetUniformLocation(p, "maxExpand"), mask->maxExpand);
    glUniform1f(glGetUniformLocation(p, "blur"), kFeather);
    glUniform2f(glGetUniformLocation(p, "featherMultipliers"), 0.5f, 0.5f);
    glUniform1f(glGetUniformLocation(p, "invert"), 1.0f);
    glUniform1i(glGetUniformLocation(p, "blendMode"), 0);
    // The distance band goes on unit 1 and the interior on unit 0, matching distanceMap and
    // interiorMap above.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, distance);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, interior);
    // Nearest filtering is set on the interior texture object, so it persists for later runs.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Adds the combined result onto whatever the target already holds.
    glBlendFunc(GL_ONE, GL_ONE);
    const float quad[] = {0, 0, 0, 0, fw, 0, 1, 0, 0, fh, 0, 1, fw, fh, 1, 1};
    zytl::gl::DrawTexturedArrays(quad, 4, GL_TRIANGLE_STRIP);
    glDisable(GL_BLEND);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Restores the framebuffer saved on entry, the surface bound in the constructor.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(surfaceFb));
    glFinish();
  }
};

// Makes the headless context current once, through a static initialiser, then builds each Scene
// lazily. A size of 256 gives 256x256, and any other size gives 1920x1080.
Scene& TheScene(int size) {
  static bool context = (kavo::platform::CreateAndMakeCurrentHeadless(), true);
  (void)context;
  static Scene* large = nullptr;
  static Scene* small = nullptr;
  // A reference to the chosen static pointer, so the assignment below stores into it.
  Scene*& scene = size == 256 ? small : large;
  if (!scene) scene = size == 256 ? new Scene(256, 256) : new Scene(1920, 1080);  // live until the process ends
  return *scene;
}

// Times both sides itself with steady_clock and alternates which goes first: iteration 1 runs Ours
// then Direct, and iteration 2 runs Direct then Ours.
void Ratio(benchmark::State& state, const char* name, int size, bool moved, double goal) {
  Scene& scene = TheScene(size);
  using Clock = std::chrono::steady_clock;
  double ours = 0.0, direct = 0.0;
  bool oursFirst = false;
  for (auto _ : state) {
    oursFirst = !oursFirst;
    for (int k = 0; k < 2; ++k) {
      // True when k is 0 and ours goes first, or k is 1 and it does not.
      const bool doOurs = (k == 0) == oursFirst;
      const auto start = Clock::now();
      if (doOurs) scene.Ours(moved);
      else scene.Direct();
      (doOurs ? ours : direct) += std::chrono::duration<double>(Clock::now() - start).count();
    }
  }
  const double n = static_cast<double>(state.iterations());
  // Per-iteration means in microseconds; the ratio uses summed seconds and is 0 when direct is 0.
  state.counters["ours_us"] = ours / n * 1e6;
  state.counters["direct_us"] = direct / n * 1e6;
  const double ratio = direct > 0.0 ? ours / direct : 0.0;
  state.counters["ratio"] = ratio;
  state.counters["goal"] = goal;
  // Records the ratio with its goal for RunAndJudge.
  pendrel::bench::Record(name, ratio, goal);
}

// Still outline at full size, goal 1.10.
void BM_MaskStill1080(benchmark::State& state) { Ratio(state, "Composite 1920x1080, still / direct", 1080, false, 1.10); }
BENCHMARK(BM_MaskStill1080)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MaskStill256(benchmark::State& state) { Ratio(state, "Composite 256x256, still / direct", 256, false, 1.3); }
BENCHMARK(BM_MaskStill256)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Moved outline at full size: Ours re-places the path each iteration, while Direct keeps its
// copied geometry.
void BM_MaskMoved1080(benchmark::State& state) { Ratio(state, "Composite 1920x1080, moved / direct", 1080, true, 1.3); }
BENCHMARK(BM_MaskMoved1080)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// RunAndJudge receives the arguments and a description, and its result becomes the process exit
// code.
int main(int argc, char** argv) {
  return pendrel::bench::RunAndJudge(
      argc, argv, "Mask composites against a hand-written pass drawing the same pixels (ratio of summed times)");
}
