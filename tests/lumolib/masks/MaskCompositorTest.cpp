// The mask compositor on real GL, 64 x 64, on 8-bit and half-float
// targets: coverage around the outline, expansion, inversion, the blend
// modes by both paths against a CPU reference, target reuse and the GL
// state it leaves.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/masks/MaskCompositor.h"
#include "modules/lumo/lumolib/masks/MaskData.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "tests/lumolib/masks/MaskGLSupport.h"
#include "tests/lumolib/masks/MaskTestShapes.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"

namespace maskcompositortest {

using kavo::lumo::lib::BezierPath;
using kavo::lumo::lib::MaskCompositor;
using kavo::lumo::lib::MaskData;
using kavo::lumo::lib::Renderer;
using namespace pendrel::test::masks;

// Every picture in this file is kSize square: Alpha crops the back canvas to it and At indexes
// rows of this width.
constexpr int kSize = 64;

// Mask parameters with defaults that each test overrides one at a time. Make hands them to
// MaskData in that constructor's order, so any new field must be placed there by position.
struct MaskSpec {
  std::vector<BezierCurvePtr> curves;
  // Mode 1, as Reference reads it, replaces the previous alpha with the mask. The modes test sets
  // other values on the second mask and puts 1 back after each use.
  int32_t blendMode = 1;
  // The inversion test expects mode 2 to ramp symmetrically across the outline, so a plain mask
  // and its inverse sum to 1.
  int32_t featherMode = 2;
  float expansion = 0.0f;
  // Half a pixel, small enough that the first test treats the mask as sharp.
  float feather = 0.5f;
  float opacity = 1.0f;
  bool inverted = false;
};

// Builds a new BezierPath and MaskData on every call, so no two composites share a path, even when
// the same spec is composited twice.
std::shared_ptr<MaskData> Make(const MaskSpec& s) {
  auto path = std::make_shared<BezierPath>(s.curves, 0.0f, 0.5f, true);
  return std::make_shared<MaskData>(path, s.inverted, true, s.blendMode, s.featherMode, s.expansion, s.opacity,
                                    s.feather);
}

// A renderer whose surface is bound with a cleared back canvas.
class Compositing {
 public:
  // Bind, DrawQuad and SetSize run in this order, so the surface is bound and its back canvas
  // sized to kSize before any Composite. The third SetSize argument is the same 2 that Composite
  // passes.
  explicit Compositing(int32_t bitsPerChannel) : renderer(pendrel::test::MakeRendererWithGL(bitsPerChannel, kSize)) {
    renderer->Surface()->Bind();
    renderer->Surface()->DrawQuad(*renderer->ShaderStateRef());
    renderer->Surface()->BackCanvas()->SetSize(kSize, kSize, 2);
  }
  // Unbinds when the object leaves scope. Tests that hold several Compositing objects unbind them
  // in reverse order of construction.
  ~Compositing() { renderer->Surface()->Unbind(false); }

  // Composites onto whatever is the surface's back canvas at the time. The target tests swap that
  // canvas with AttachCanvas between calls.
  void Composite(const MaskSpec& s) {
    renderer->GetMaskCompositor()->Composite(Make(s), nullptr, *renderer->ShaderStateRef(), *renderer->Surface(), 2,
                                             *renderer->GetResourcePool());
  }
  // Alpha of the back canvas, rows bottom-up.
  std::vector<float> Alpha() const {
    // The texture can be wider than kSize (the target tests attach 96 px canvases), so rows are
    // read at the texture's stride and only the lower-left kSize square is kept.
    const auto& texture = *renderer->Surface()->BackCanvas()->Texture();
    std::vector<float> all = TextureAlpha(texture.name, texture.width, texture.height);
    std::vector<float> out(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) out[y * kSize + x] = all[static_cast<size_t>(y) * texture.width + x];
    return out;
  }

  std::shared_ptr<Renderer> renderer;
};

// Indexes a kSize-wide picture from Alpha with no bounds check, so x and y must lie in 0..63.
float At(const std::vector<float>& a, int x, int y) { return a[static_cast<size_t>(y) * kSize + x]; }

// Where a row's alpha crosses 0.5 going right from `from`, interpolated.
double Crossing(const std::vector<float>& a, int y, int from, int step) {
  // step is +1 or -1, so the walk goes right or left from `from`. It stops before x + step would
  // leave 0..63.
  for (int x = from; x + step >= 0 && x + step < kSize; x += step) {
    const float p = At(a, x, y), q = At(a, x + step, y);
    // A sign change, or a value of exactly 0.5, between neighbours marks a crossing; p != q keeps
    // a flat 0.5 run from dividing by zero. Samples sit at pixel centres, so with p = 0.8 at x =
    // 40 and q = 0.2 at x = 41, step 1 gives 40.5 + 0.3 / 0.6 = 41.0.
    if ((p - 0.5f) * (q - 0.5f) <= 0.0f && p != q) return x + 0.5 + step * (p - 0.5) / (p - q);
  }
  // NaN when no crossing is found, so any EXPECT_NEAR against the result fails.
  return NAN;
}

// Parameterised by the bit-depth code passed to MakeRendererWithGL. The instantiation below runs
// every test for 1000 and 1001.
class MaskCompositorTest : public ::testing::TestWithParam<int32_t> {
 protected:
  // Resetting on both sides keeps GL state left by one test out of the next.
  void SetUp() override { pendrel::test::ResetGLState(); }
  void TearDown() override { pendrel::test::ResetGLState(); }
};

TEST_P(MaskCompositorTest, ASharpMaskIsHalfCoveredOnTheOutlineFullInsideAndEmptyOutside) {
  Compositing c(GetParam());
  // Edges through pixel centres.
  const std::vector<P2> square = {{16.5f, 16.5f}, {47.5f, 16.5f}, {47.5f, 47.5f}, {16.5f, 47.5f}};
  MaskSpec s;
  // The square's edges run at 16.5 and 47.5, exactly through the centres of columns and rows 16
  // and 47.
  s.curves = PolygonCurves(square);
  c.Composite(s);
  const auto a = c.Alpha();
  // Rasterisation gives the pixels on the left and lower edges to the
  // inside and those on the right and upper edges to the outside, so each
  // edge pixel is partly covered, and all of them half on average.
  double sum = 0;
  int count = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // d is the distance from the pixel centre to the outline, so pixels on an edge have d near
      // 0.
      const double d = OutlineDistance(square, x + 0.5, y + 0.5);
      const bool inside = InsideEvenOdd(square, x + 0.5, y + 0.5);
      const float v = At(a, x, y);
      // The inequality of the two negations acts as an exclusive or: it keeps pixels on exactly
      // one edge line and drops the four corners. Each edge then gives 30 pixels (17..46), hence
      // the 4 * 30 asserted below. Corner pixels, and any pixel between 0.01 and 0.99 from the
      // outline, go unchecked.
      if (d < 0.01 && !(x == 16 || x == 47) != !(y == 16 || y == 47)) {
        EXPECT_TRUE(v > 0.1f && v < 0.9f) << x << ", " << y << ": " << v;  // on an edge, not a corner
        sum += v;
        ++count;
      } else if (d >= 0.99) {
        // A pixel from the outline, the 5 x 5 average still reaches it
        // near a corner.
        EXPECT_NEAR(v, inside ? 1.0f : 0.0f, d >= 1.5 ? 0.02f : 0.1f) << x << ", " << y;
      }
    }
  }
  // ASSERT, so the mean below is never taken over a wrong or empty set.
  ASSERT_EQ(count, 4 * 30);
  // A single edge pixel may lean either way; only the mean over all of them must be near a half.
  EXPECT_NEAR(sum / count, 0.5, 0.03);
}

TEST_P(MaskCompositorTest, ExpansionGrowsTheCoveredAreaByItsPixelsOnEverySide) {
  // A 20 px square centred on 32, 32, whose left and right edges cross row 32 at 22 and 42.
  const std::vector<P2> square = {{22, 22}, {42, 22}, {42, 42}, {22, 42}};
  // No change, growth by 10 and shrinkage by 6 (leaving an 8 px square), each with and without
  // inversion and each on a fresh Compositing.
  for (float e : {0.0f, 10.0f, -6.0f}) {
    for (bool inverted : {false, true}) {
      Compositing c(GetParam());
      MaskSpec s;
      s.curves = PolygonCurves(square);
      s.expansion = e;
      // A 2 px feather gives a ramp that Crossing can interpolate across, not a single step.
      s.feather = 2.0f;
      s.inverted = inverted;
      c.Composite(s);
      const auto a = c.Alpha();
      // Inverted, the hole grows by the expansion instead.
      const double grow = e;
      EXPECT_NEAR(Crossing(a, 32, 32, -1), 22 - grow, 0.6) << e << inverted;
      EXPECT_NEAR(Crossing(a, 32, 32, 1), 42 + grow, 0.6) << e << inverted;
      // The two crossings must be equally far from column 32 to within 0.3, so the expansion acts
      // evenly on both sides.
      EXPECT_NEAR(Crossing(a, 32, 32, 1) - 32, 32 - Crossing(a, 32, 32, -1), 0.3);
      // The centre stays covered, or empty when inverted, even at -6, because the shrunk square
      // still spans 28..36. Corner pixel 1, 1 stays outside even at +10.
      EXPECT_NEAR(At(a, 32, 32), inverted ? 0.0f : 1.0f, 0.02f);
      EXPECT_NEAR(At(a, 1, 1), inverted ? 1.0f : 0.0f, 0.02f);
    }
  }
}

TEST_P(MaskCompositorTest, InversionGivesTheComplementAndTheFeatherModePlacesTheRamp) {
  // An ellipse centred on 32, 30 with radii 18 and 13.
  const auto shape = EllipseCurves(32, 30, 18, 13);
  // The expected side of the ramp for each one-sided mode and inversion. No row matches modes 2 or
  // 7, so those are checked only through the complement test.
  struct Ramp {
    int32_t mode;
    bool inverted;
    // Coverage 4 px inside and 4 px outside along the row through the
    // centre (feather 8).
    bool rampInside;
  } ramps[] = {{0, false, true}, {0, true, true}, {1, false, false}, {1, true, false}};
  // Modes 0 and 1 are one-sided, 2 is centred, and 7 is a mode the build does not know. Each mode
  // gets its own pair of fresh surfaces.
  for (int32_t mode : {0, 1, 2, 7}) {
    Compositing plain(GetParam());
    Compositing inverse(GetParam());
    MaskSpec s;
    s.curves = shape;
    s.feather = 8.0f;
    s.featherMode = mode;
    plain.Composite(s);
    // The same spec, only inverted, goes on the second surface so the two alpha pictures can be
    // compared pixel by pixel.
    s.inverted = true;
    inverse.Composite(s);
    const auto a = plain.Alpha();
    const auto b = inverse.Alpha();
    if (mode >= 2) {
      // Centred ramps are symmetric: the complement exactly.
      for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i] + b[i], 1.0f, 0.02f) << mode << " " << i;
      if (mode == 7) continue;
    }
    // 50 is the outline on the right of the row y = 30.
    const float inside = At(a, 45, 30), outside = At(a, 54, 30);
    const float inInv = At(b, 45, 30), outInv = At(b, 54, 30);
    for (const Ramp& r : ramps) {
      if (r.mode != mode) continue;
      const float rampIn = r.inverted ? inInv : inside;
      const float rampOut = r.inverted ? outInv : outside;
      // The sample on the ramp side must be partway; the other must be fully 0 or 1. Which extreme
      // it takes depends on inversion, so either one passes.
      if (r.rampInside) {
        // This holds for any value except exactly 0.5.
        EXPECT_GT(std::fabs(rampIn - 0.5f), 0.0f);
        EXPECT_TRUE(rampIn > 0.05f && rampIn < 0.95f) << mode << r.inverted << " " << rampIn;
        EXPECT_TRUE(rampOut < 0.02f || rampOut > 0.98f) << mode << r.inverted << " " << rampOut;
      } else {
        EXPECT_TRUE(rampOut > 0.05f && rampOut < 0.95f) << mode << r.inverted << " " << rampOut;
        EXPECT_TRUE(rampIn < 0.02f || rampIn > 0.98f) << mode << r.inverted << " " << rampIn;
      }
    }
  }
  // A mode this build does not know ramps like mode 2.
  Compositing two(GetParam()), seven(GetParam());
  MaskSpec s;
  s.curves = shape;
  s.feather = 8.0f;
  s.featherMode = 2;
  two.Composite(s);
  s.featherMode = 7;
  seven.Composite(s);
  // EXPECT_EQ on the vectors demands bit-identical alpha, not merely close values.
  EXPECT_EQ(two.Alpha(), seven.Alpha());
}

// The modes test allows 1000 a tolerance counted in 255ths and 1001 a finer one.
INSTANTIATE_TEST_SUITE_P(BitDepths, MaskCompositorTest, ::testing::Values(1000, 1001));

// A CPU model of how each mode combines the previous alpha with the new mask, clamping add and
// subtract to 0..1. With prev 0.8 and mask 0.45: add gives 1.0, subtract 0.35, multiply 0.36, max
// 0.8 and min 0.45.
float Reference(int32_t mode, float prev, float mask) {
  switch (mode) {
    case 1: return mask;
    case 2: return std::min(1.0f, prev + mask);
    case 3: return std::max(0.0f, prev - mask);
    case 4: return prev * mask;
    case 5: return std::max(prev, mask);
    case 6: return std::min(prev, mask);
  }
  // NaN for any mode outside 1..6, so ASSERT_NEAR fails instead of passing an untested mode by
  // accident.
  return NAN;
}

TEST(MaskCompositorModes, BlendModesAgreeBetweenGLBlendingTheCombineProgramAndACPUReference) {
  pendrel::test::ResetGLState();
  MaskSpec first;
  // The rectangle spans x 10..44 and the ellipse x 20..56. They overlap with different feathers,
  // opacities and feather modes, so each blend mode sees a range of previous and mask values.
  first.curves = PolygonCurves({{10, 12}, {44, 12}, {44, 50}, {10, 50}});
  first.feather = 5.0f;
  first.opacity = 0.8f;
  MaskSpec second;
  second.curves = EllipseCurves(38, 30, 18, 15);
  second.feather = 7.0f;
  second.featherMode = 0;
  second.opacity = 0.9f;
  for (int32_t mode = 1; mode <= 6; ++mode) {
    std::vector<float> results[2];
    int depth = 0;
    // Both depths run for each mode. results keeps each depth's picture for the cross-depth check
    // after this loop.
    for (int32_t bits : {1000, 1001}) {
      // Each mask alone, then both.
      Compositing a(bits), b(bits), both(bits);
      a.Composite(first);
      b.Composite(second);
      both.Composite(first);
      second.blendMode = mode;
      both.Composite(second);
      // Restored so that b.Composite(second) in the next iteration again gives the plain mask.
      second.blendMode = 1;
      const auto pa = a.Alpha(), pb = b.Alpha(), r = both.Alpha();
      // About 0.0098 for 1000 and 0.004 for 1001.
      const float tolerance = bits == 1000 ? 2.5f / 255.0f : 0.004f;
      for (size_t i = 0; i < r.size(); ++i)
        ASSERT_NEAR(r[i], Reference(mode, pa[i], pb[i]), tolerance) << "mode " << mode << " bits " << bits << " " << i;
      results[depth++] = r;
    }
    // The two depths must also agree with each other to within 3/255, so neither target format
    // drifts on its own.
    for (size_t i = 0; i < results[0].size(); ++i)
      ASSERT_NEAR(results[0][i], results[1][i], 3.0f / 255.0f) << "mode " << mode << " " << i;
  }
  pendrel::test::ResetGLState();
}

TEST(MaskCompositorTargets, TargetsAreRemadeOnlyOnGrowthOrANewFormat) {
  pendrel::test::ResetGLState();
  Compositing c(1000);
  auto& surface = *c.renderer->Surface();
  auto& pool = *c.renderer->GetResourcePool();
  MaskCompositor& compositor = *c.renderer->GetMaskCompositor();
  MaskSpec s;
  s.curves = EllipseCurves(20, 20, 10, 8);
  c.Composite(s);
  // Targets are compared by pointer afterwards, so a kept target shows up as the same texture
  // object.
  const auto interior = compositor.interiorCanvas->Texture();
  const auto distance = compositor.distanceCanvas->Texture();
  EXPECT_EQ(distance->internalFormat, static_cast<uint32_t>(GL_RGBA16F));  // distance precision on 8-bit
  // 64 * 64 * 4 = 16384 bytes for the interior target, 64 * 64 * 8 = 32768 for the half-float
  // distance target, plus a 64 x 64 depth-stencil buffer as ResourceByteSize counts it.
  EXPECT_EQ(compositor.bytesInUse, uint64_t{64 * 64 * 4 + 64 * 64 * 8} +
                                       zytl::gl::ResourceByteSize(64, 64, GL_DEPTH24_STENCIL8, 0));
  // A second identical composite must reuse both targets.
  c.Composite(s);
  EXPECT_EQ(compositor.interiorCanvas->Texture(), interior);
  EXPECT_EQ(compositor.distanceCanvas->Texture(), distance);

  // Each step attaches a canvas of the given size and format. Traced from the 64 RGBA start: 32 is
  // kept, 96 remade, 64 kept, RGBA16F remade, 96 remade, 80 kept, and RGBA again remade.
  struct Step {
    int size;
    uint32_t format;
    bool remade;
  } steps[] = {{32, GL_RGBA, false},    {96, GL_RGBA, true},     {64, GL_RGBA, false}, {64, GL_RGBA16F, true},
               {96, GL_RGBA16F, true}, {80, GL_RGBA16F, false}, {96, GL_RGBA, true}};
  for (const Step& step : steps) {
    auto canvas = kavo::lumo::lib::MakePooledCanvas(&pool, step.size, step.size, step.format,
                                                    kavo::lumo::lib::SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE);
    canvas->SetSize(step.size, step.size, 2);
    surface.AttachCanvas(canvas);  // the back canvas is now this one
    const auto before = compositor.interiorCanvas->Texture();
    c.Composite(s);
    EXPECT_EQ(compositor.interiorCanvas->Texture() != before, step.remade) << step.size << " " << step.format;
    // The width is checked for at least the canvas size, not equality, because a kept target can
    // be larger, such as 96 for an 80 px canvas.
    EXPECT_GE(compositor.interiorCanvas->Texture()->width, step.size);
    // The interior target takes the canvas format exactly.
    EXPECT_EQ(compositor.interiorCanvas->Texture()->internalFormat, step.format);
    surface.AttachCanvas(canvas);  // and back
  }
  pendrel::test::ResetGLState();
}

// Targets kept from a larger picture have spare texels past this one's top
// and right edges; a mask touching those edges comes out as it does on
// targets made for it.
TEST(MaskCompositorTargets, AMaskOnTargetsLeftByALargerOneMatchesAFreshOne) {
  pendrel::test::ResetGLState();
  MaskSpec edge;  // touches every edge of the picture, feathered across them
  edge.curves = EllipseCurves(32, 32, 32, 32);
  edge.feather = 6.0f;
  MaskSpec large;  // fills the larger picture, spare texels and all
  large.curves = PolygonCurves({{-4, -4}, {100, -4}, {100, 100}, {-4, 100}});
  large.feather = 3.0f;
  for (int32_t bits : {1000, 1001}) {
    SCOPED_TRACE(bits);
    // The reference result comes from targets sized for 64 from the start.
    Compositing fresh(bits);
    fresh.Composite(edge);
    Compositing reused(bits);
    auto& surface = *reused.renderer->Surface();
    // Same format as the back canvas, so only the size differs and the targets grow to 96.
    auto larger = kavo::lumo::lib::MakePooledCanvas(reused.renderer->GetResourcePool().get(), 96, 96,
                                                    surface.BackCanvas()->Texture()->internalFormat,
                                                    kavo::lumo::lib::SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE);
    larger->SetSize(96, 96, 2);
    surface.AttachCanvas(larger);
    // Composited on the 96 px canvas first, which leaves the compositor's targets 96 wide with
    // covered texels past 64.
    reused.Composite(large);
    // Attaching the same canvas again returns to the 64 px back canvas, as in the targets test.
    surface.AttachCanvas(larger);
    reused.Composite(edge);
    // ASSERT that the targets really stayed 96 wide; otherwise both runs would have used fresh
    // targets and proved nothing.
    ASSERT_EQ(reused.renderer->GetMaskCompositor()->interiorCanvas->Texture()->width, 96);
    const auto a = fresh.Alpha(), b = reused.Alpha();
    int differing = 0;
    // Exact equality, counted so that a failure reports how many pixels differ.
    for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
    EXPECT_EQ(differing, 0);
  }
  pendrel::test::ResetGLState();
}

TEST(MaskCompositorState, TheRestingGLStateIsPutBack) {
  pendrel::test::ResetGLState();
  for (int32_t bits : {1000, 1001}) {
    Compositing c(bits);
    MaskSpec s;
    s.curves = EllipseCurves(30, 30, 12, 9);
    // All four modes run on one surface without a reset, so state left by one composite would show
    // in the checks after the next.
    for (int32_t mode : {1, 3, 4, 6}) {
      s.blendMode = mode;
      c.Composite(s);
      auto& surface = *c.renderer->Surface();
      GLint value = 0;
      // These are the values Composite must leave, whichever path the mode took, so the next draw
      // on the surface starts from them.
      EXPECT_FALSE(glIsEnabled(GL_BLEND));
      EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
      glGetIntegerv(GL_BLEND_EQUATION_RGB, &value);
      EXPECT_EQ(value, GL_FUNC_ADD);
      glGetIntegerv(GL_BLEND_SRC_RGB, &value);
      EXPECT_EQ(value, GL_ONE);
      glGetIntegerv(GL_BLEND_DST_ALPHA, &value);
      EXPECT_EQ(value, GL_ONE);
      glGetIntegerv(GL_CURRENT_PROGRAM, &value);
      EXPECT_EQ(value, 0);
      EXPECT_FALSE(c.renderer->ShaderStateRef()->CurrentProgram());
      EXPECT_EQ(pendrel::test::ActiveTextureUnit(), static_cast<unsigned>(GL_TEXTURE0));
      // Unit 0 must hold the surface's active canvas, not the back canvas the mask went into.
      EXPECT_EQ(pendrel::test::BoundTexture(GL_TEXTURE0, GL_TEXTURE_2D), surface.ActiveCanvas()->TextureName());
      EXPECT_EQ(pendrel::test::BoundTexture(GL_TEXTURE1, GL_TEXTURE_2D), 0u);
      EXPECT_EQ(pendrel::test::FramebufferBinding(), surface.FrameBuffer()->Name());
      // The surface's own framebuffer must be bound, with the back canvas as colour and nothing on
      // the stencil attachment.
      EXPECT_EQ(pendrel::test::AttachedName(surface.FrameBuffer()->Name(), GL_COLOR_ATTACHMENT0),
                surface.BackCanvas()->TextureName());
      EXPECT_EQ(pendrel::test::AttachedName(surface.FrameBuffer()->Name(), GL_STENCIL_ATTACHMENT), 0u);
      // Seeded with ones, so the sum is 0 only if glGetFloatv wrote an all-zero clear colour.
      GLfloat clear[4] = {1, 1, 1, 1};
      glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
      EXPECT_EQ(clear[0] + clear[1] + clear[2] + clear[3], 0.0f);
      EXPECT_FALSE(c.renderer->GetMaskCompositor()->busy);
    }
  }
  pendrel::test::ResetGLState();
}

}  // namespace maskcompositortest
