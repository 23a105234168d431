// The two draws of a mask outline on real GL: the even-odd interior and the
// distance band, checked pixel by pixel against exact geometry, and the
// same pictures streamed through small, oddly sized vertex buffers.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/gl/ZyShaderProgram.h"
#include "modules/lumo/lumolib/masks/MaskCompositor.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ZyVertexBufferObject.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "tests/lumolib/masks/MaskGLSupport.h"
#include "tests/lumolib/masks/MaskTestShapes.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"

namespace maskdrawtest {

using kavo::lumo::lib::BezierPath;
using namespace pendrel::test::masks;

// Side of every float target and picture drawn in this file.
constexpr int kSize = 64;

class MaskDrawTest : public ::testing::Test {
 protected:
  void SetUp() override { pendrel::test::ResetGLState(); }
  void TearDown() override { pendrel::test::ResetGLState(); }

  // DrawInterior receives only the size and the buffer, so the compositor's Interior program and
  // its matrix are bound here first. The target is cleared to 0, so any nonzero red was drawn.
  std::vector<float> Interior(BezierPath& path, const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer) {
    MaskTarget target(kSize, GL_RGBA32F);
    target.Clear(0.0f);
    const auto& program = renderer_->GetMaskCompositor()->Interior();
    glUseProgram(program.program->Name());
    const auto m = target.Matrix();
    glUniformMatrix4fv(program.matrix, 1, GL_FALSE, m.Data());
    path.DrawInterior(kSize, kSize, buffer);
    glUseProgram(0);
    return target.Red();
  }

  // The target is cleared to 1, so pixels the band never reaches read the same as the capped
  // distance of 1 far from the outline.
  std::vector<float> Band(BezierPath& path, const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer) {
    MaskTarget target(kSize, GL_RGBA32F);
    target.Clear(1.0f);
    const auto& compositor = *renderer_->GetMaskCompositor();
    path.DrawFeatherBand(target.Matrix(), compositor.JoinTexture(), compositor.EdgeTexture(), buffer,
                         *renderer_->ShaderStateRef());
    return target.Red();
  }

  // Supplies the compositor's programs, textures and shader state. 1000 is the same bit-depth code
  // the compositor tests use.
  std::shared_ptr<kavo::lumo::lib::Renderer> renderer_ = pendrel::test::MakeRendererWithGL(1000, kSize);
};

// Visits the points in the order 0, 2, 4, 1, 3, taking every second vertex of a regular pentagon
// that starts at the top. The edges cross, so the even-odd rule leaves the central pentagon empty.
std::vector<P2> Pentagram(float cx, float cy, float r) {
  std::vector<P2> star;
  for (int k = 0; k < 5; ++k) {
    const double a = M_PI / 2 + 2 * M_PI * ((k * 2) % 5) / 5.0;
    star.push_back({static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a))});
  }
  return star;
}

TEST_F(MaskDrawTest, APentagramFillsItsPointsAndLeavesItsCentreEmpty) {
  const std::vector<P2> shapes[] = {
      Pentagram(32, 32, 29),
      Pentagram(20.3f, 41.7f, 17.9f),
      {{3.2f, 3.1f}, {60.7f, 3.3f}, {60.5f, 60.9f}, {3.4f, 60.2f}, {31.9f, 31.8f}},  // a notch to the centre
      {{2, 2}, {62, 2}, {62, 2.4f}, {2, 2.6f}},  // a sliver
  };
  for (const auto& shape : shapes) {
    // nullptr as the buffer draws from client memory.
    BezierPath path(PolygonCurves(shape), 10.0f, 0.5f, true);
    const std::vector<float> red = Interior(path, nullptr);
    int checked = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        if (OutlineDistance(shape, px, py) < 0.75) continue;  // rasterisation's business
        ++checked;
        // Any nonzero red counts as inside; the expected value comes from the even-odd rule at the
        // pixel centre.
        ASSERT_EQ(red[static_cast<size_t>(y) * kSize + x] != 0.0f, InsideEvenOdd(shape, px, py))
            << shape.size() << " at " << x << ", " << y;
      }
    }
    // Guards against the 0.75 px exclusion leaving too few pixels for the check to mean anything.
    EXPECT_GT(checked, 1000);
  }
  BezierPath star(PolygonCurves(Pentagram(32, 32, 29)), 10.0f, 0.5f, true);
  // The centre pixel of the large star lies in its empty middle.
  EXPECT_EQ(Interior(star, nullptr)[32 * kSize + 32], 0.0f);
}

TEST_F(MaskDrawTest, TheBandHoldsTheDistanceToTheOutlineOverTheHalfWidth) {
  struct Case {
    std::vector<P2> shape;
    // The band's half-width, passed to BezierPath as its first number.
    float M;
  } cases[] = {
      {{{16, 16}, {48, 16}, {48, 48}, {16, 48}}, 12.0f},
      {{{10.3f, 20.6f}, {53.1f, 8.2f}, {44.7f, 57.9f}}, 9.0f},
      {{{8, 8}, {56, 8}, {56, 56}, {32, 30}, {8, 56}}, 20.0f},  // a reflex corner
  };
  for (const Case& c : cases) {
    BezierPath path(PolygonCurves(c.shape), c.M, 0.5f, true);
    path.RebuildGeometry();
    const std::vector<float> red = Band(path, nullptr);
    double worst = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        // Expected red is the distance over M, capped at 1: with M = 12, a pixel 3 px from the
        // outline should read 0.25.
        const double want = std::fmin(1.0, OutlineDistance(c.shape, x + 0.5, y + 0.5) / c.M);
        // The error is scaled back to pixels, so the 1.5 limit means 1.5 px whatever M is.
        worst = std::fmax(worst, std::fabs(red[static_cast<size_t>(y) * kSize + x] - want) * c.M);
      }
    }
    EXPECT_LE(worst, 1.5) << c.shape.size();
  }
}

TEST_F(MaskDrawTest, GeometryStreamedThroughASmallOddBufferDrawsWhatClientMemoryDraws) {
  const std::vector<P2> star = Pentagram(31.3f, 32.6f, 28.4f);
  std::vector<P2> round;
  // 22 steps of 0.273 rad reach about 6.0 rad, so the closing edge back to the first point is
  // slightly longer than the others.
  for (int k = 0; k < 23; ++k)
    round.push_back({static_cast<float>(32 + 25 * std::cos(k * 0.273)), static_cast<float>(32 + 21 * std::sin(k * 0.273))});
  for (const auto& shape : {star, round}) {
    BezierPath path(PolygonCurves(shape), 7.0f, 0.5f, true);
    path.RebuildGeometry();
    const std::vector<float> interior = Interior(path, nullptr);
    const std::vector<float> band = Band(path, nullptr);
    // 43 bytes hold 5 fan points and a bit, 173 bytes 7 edge vertices and
    // 10 join vertices and a bit: none a whole number of primitives.
    for (int64_t bytes : {43, 173, 101}) {
      auto buffer = std::make_shared<zytl::gl::ZyVertexBufferObject>(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
      // The pictures must be bitwise equal: splitting the geometry across buffer refills must not
      // change a single pixel.
      EXPECT_EQ(Interior(path, buffer), interior) << bytes;
      EXPECT_EQ(Band(path, buffer), band) << bytes;
    }
    // Seeded with -1, so reading 0 shows that streaming left no array buffer bound.
    GLint arrayBuffer = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    EXPECT_EQ(arrayBuffer, 0);
  }
}

}  // namespace maskdrawtest
