/*
 * Tests for the ambient-occlusion renderer on 32 x 32 synthetic scenes. Eye-space positions (alpha
 * in w) and normals go into float textures, the renderer writes into a black map attached to the
 * renderer's surface, and the red channel comes back as grey values. A double-precision oracle
 * recomputes each texel's term for a given noise angle, and Band sweeps that angle to give the
 * range a texel may fall in. The tests cover a floor-wall crease, a lone tilted plane, sample
 * counts above ten, zero and negative settings, and blur. Each Render also checks that the
 * renderer restores program, texture units, framebuffer and back canvas.
 */
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/materials/AmbientOcclusionSettings.h"
#include "modules/lumo/lumolib/occlusion/AmbientOcclusionRenderer.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"
#include "tests/support/Pixels.h"

namespace {

namespace lumo = kavo::lumo::lib;
using pendrel::test::RGBA8;
using pendrel::test::RGBAF;

// Width and height of every texture and of the render target in these tests.
constexpr int kAoSide = 32;

// Eye-space positions (alpha in w) and normals of a 32 x 32 target.
struct AoScene {
  // Starts all zero; a zero position counts as empty in the oracle.
  std::vector<RGBAF> pos = std::vector<RGBAF>(kAoSide * kAoSide, RGBAF{0, 0, 0, 0});
  std::vector<RGBAF> nrm = std::vector<RGBAF>(kAoSide * kAoSide, RGBAF{0, 0, 0, 0});
  // Row-major: texel (i, j) sits at j x 32 + i.
  RGBAF& P(int i, int j) { return pos[static_cast<size_t>(j * kAoSide + i)]; }
  RGBAF& N(int i, int j) { return nrm[static_cast<size_t>(j * kAoSide + i)]; }
};

// A floor (y = 0, rows below 16) meeting a wall (z = -100, rows 16 up), one
// unit per pixel; a few texels near the crease are special.
AoScene AoCornerScene() {
  AoScene s;
  for (int j = 0; j < kAoSide; ++j) {
    for (int i = 0; i < kAoSide; ++i) {
      // Centred x: column 0 is -15.5, column 31 is 15.5.
      const float x = static_cast<float>(i) - 15.5f;
      if (j >= 16) {
        // Wall rows: row 16 is at y = 0.5, normal +z toward the eye.
        s.P(i, j) = {x, static_cast<float>(j) - 15.5f, -100.0f, 1.0f};
        s.N(i, j) = {0, 0, 1, 1};
      } else {
        // Floor rows recede: row 0 is at z = -84.5, row 15 at z = -99.5, normal +y.
        s.P(i, j) = {x, 0.0f, -100.0f + (15.5f - static_cast<float>(j)), 1.0f};
        s.N(i, j) = {0, 1, 0, 1};
      }
    }
  }
  for (int i = 4; i < 8; ++i) {
    // Alpha 0.85 passes the oracle's 0.8 sample test but is below the 0.9 the corner test uses for
    // receivers.
    for (int j = 17; j < 19; ++j) s.P(i, j)[3] = 0.85f;  // a sample, never a receiver
  }
  for (int i = 24; i < 28; ++i) {
    // Alpha 0.5 fails both tests: never sampled, and white as a receiver.
    for (int j = 13; j < 15; ++j) s.P(i, j)[3] = 0.5f;  // neither
  }
  // A zero position with alpha 1 is the empty case.
  for (int i = 12; i < 14; ++i) s.P(i, 15) = {0, 0, 0, 1};  // empty
  return s;
}

// One plane through (0, 0, -100) tilted toward the eye; nothing occludes.
AoScene AoTiltedPlaneScene() {
  AoScene s;
  const double u[3] = {1, 0, 0};
  // u and v are unit and perpendicular, and the normal (0, 0.6, 0.8) is u x v, so every point and
  // normal lie on one plane.
  const double v[3] = {0, 0.8, -0.6};
  for (int j = 0; j < kAoSide; ++j) {
    for (int i = 0; i < kAoSide; ++i) {
      const double a = i - 15.5, b = j - 15.5;
      s.P(i, j) = {static_cast<float>(a * u[0] + b * v[0]), static_cast<float>(a * u[1] + b * v[1]),
                   static_cast<float>(-100.0 + a * u[2] + b * v[2]), 1.0f};
      s.N(i, j) = {0.0f, 0.6f, 0.8f, 1.0f};
    }
  }
  return s;
}

// The occlusion term of texel (i, j) for the random direction at angle
// `theta`, in double precision, fetched as the term pass fetches (nearest
// texel, clamped to the edge).
struct AoOracle {
  const AoScene& scene;
  const lumo::AmbientOcclusionSettings& settings;

  RGBAF Fetch(const std::vector<RGBAF>& texels, double u, double v) const {
    // Nearest texel with edge clamp: u = 1.02 gives floor(32.6) = 32, clamped to 31.
    const int x = std::clamp(static_cast<int>(std::floor(u * kAoSide)), 0, kAoSide - 1);
    const int y = std::clamp(static_cast<int>(std::floor(v * kAoSide)), 0, kAoSide - 1);
    return texels[static_cast<size_t>(y * kAoSide + x)];
  }
  double Sample(double u, double v, double ox, double oy, const double (&p)[3], const double (&n)[3]) const {
    const RGBAF s = Fetch(scene.pos, u + ox, v + oy);
    // Empty positions and alpha below 0.8 add nothing.
    if ((s[0] == 0 && s[1] == 0 && s[2] == 0) || s[3] < 0.8f) return 0.0;
    const double d[3] = {s[0] - p[0], s[1] - p[1], s[2] - p[2]};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A sample at the receiver itself adds nothing, which also avoids dividing by zero.
    if (len == 0.0) return 0.0;
    const double dot = (n[0] * d[0] + n[1] * d[1] + n[2] * d[2]) / len;
    // Beyond the sample radius the weight fades (smoothstep of radius / distance).
    const double r = std::clamp(std::abs(static_cast<double>(settings.sampleRadius)) / len, 0.0, 1.0);
    // Smoothstep of radius / distance: radius 15 at distance 30 gives r = 0.5 and weight 0.5 x 0.5
    // x 2 = 0.5; at distance 15 or less the weight is 1.
    const double inRange = r * r * (3.0 - 2.0 * r);
    // The cosine minus bias, floored at 0, falls off with distance through depthScale and is
    // scaled by intensity x 10 (5 with these settings).
    return std::max(0.0, dot - settings.bias) * (1.0 / (1.0 + len * settings.depthScale)) * inRange *
           settings.intensity * 10.0;
  }
  double Term(int i, int j, double theta) const {
    // The texel centre in texture coordinates.
    const double u = (i + 0.5) / kAoSide, v = (j + 0.5) / kAoSide;
    const RGBAF pp = Fetch(scene.pos, u, v);
    const RGBAF nn = Fetch(scene.nrm, u, v);
    const double p[3] = {pp[0], pp[1], pp[2]};
    // The normal is normalised in double before use.
    const double nl = std::sqrt(double(nn[0]) * nn[0] + double(nn[1]) * nn[1] + double(nn[2]) * nn[2]);
    const double n[3] = {nn[0] / nl, nn[1] / nl, nn[2] / nl};
    const double rx = std::cos(theta), ry = std::sin(theta);
    // Ten fixed kernel directions; the loop below never uses more than ten, whatever the count.
    static const double dirs[10][2] = {{1, 0},  {-1, 0}, {0, 1},  {0, -1},  {1, 1},
                                       {-1, 1}, {-1, -1}, {1, -1}, {0.7, 0.7}, {-0.7, -0.65}};
    // The radius in texture units shrinks with depth; eye z is negative here, so the sign of rad
    // flips the offsets.
    const double rad = settings.sampleRadius / p[2];
    double ao = 0;
    for (int k = 0; k < std::min(settings.samples, 10); ++k) {
      const double dd = dirs[k][0] * rx + dirs[k][1] * ry;
      // Each kernel direction is reflected about the noise direction (d - 2 (d . r) r) and scaled
      // by rad.
      const double c1x = (dirs[k][0] - 2 * dd * rx) * rad, c1y = (dirs[k][1] - 2 * dd * ry) * rad;
      // The second vector is the first turned by 45 degrees.
      const double c2x = c1x * 0.707 - c1y * 0.707, c2y = c1x * 0.707 + c1y * 0.707;
      // Four taps per direction, at a quarter, half, three quarters and the full length.
      ao += Sample(u, v, c1x * 0.25, c1y * 0.25, p, n) + Sample(u, v, c2x * 0.5, c2y * 0.5, p, n) +
            Sample(u, v, c1x * 0.75, c1y * 0.75, p, n) + Sample(u, v, c2x, c2y, p, n);
    }
    // Divides by the count squared: 20 samples still use ten directions but divide by 400 rather
    // than 100, a quarter of the term.
    return ao / (double(settings.samples) * settings.samples);
  }
  // The band of grey values over every direction the noise can give.
  void Band(int i, int j, double& lo, double& hi) const {
    double minAo = 1e9, maxAo = -1e9;
    constexpr int kSteps = 120;
    // 121 noise angles from 0 to a quarter turn, both ends included.
    for (int s = 0; s <= kSteps; ++s) {
      const double ao = Term(i, j, (M_PI / 2) * s / kSteps);
      minAo = std::min(minAo, ao);
      maxAo = std::max(maxAo, ao);
    }
    // Grey is 1 - term, so the largest term gives the low end of the band.
    lo = std::clamp(1.0 - maxAo, 0.0, 1.0);
    hi = std::clamp(1.0 - minAo, 0.0, 1.0);
  }
};

std::shared_ptr<zytl::gl::ZyTexture> AoFloatTexture(GLenum internalFormat, const std::vector<RGBAF>& texels) {
  auto texture = std::make_shared<zytl::gl::ZyTexture>(internalFormat, kAoSide, kAoSide, GL_RGBA, GL_FLOAT, 0,
                                                       texels.data(), GL_LINEAR);
  // Leaves no texture bound after upload.
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

std::shared_ptr<lumo::Canvas> AoCanvas(std::shared_ptr<zytl::gl::ZyTexture> texture) {
  auto canvas = std::make_shared<lumo::Canvas>(std::move(texture));
  canvas->SetSize(kAoSide, kAoSide, 2);
  return canvas;
}

lumo::AmbientOcclusionSettings AoSettings(int32_t samples, int32_t blur) {
  lumo::AmbientOcclusionSettings s;
  s.samples = samples;
  // A 15-unit radius reaches about 15 texels at these one-unit-per-texel scenes.
  s.sampleRadius = 15;
  s.intensity = 0.5f;
  s.depthScale = 0.1f;
  s.bias = 0.01f;
  s.blurRadius = blur;
  s.depthFallOff = 0.1f;
  return s;
}

class AmbientOcclusionRender : public ::testing::Test {
 protected:
  void SetUp() override {
    pendrel::test::ResetGLState();
    renderer_ = pendrel::test::MakeRendererWithGL(1000, kAoSide);
  }
  void TearDown() override { pendrel::test::ResetGLState(); }

  // The map the renderer writes, red channel, row 0 first.
  std::vector<int> Render(const AoScene& scene, const lumo::AmbientOcclusionSettings& settings) {
    auto positions = AoCanvas(AoFloatTexture(GL_RGBA32F, scene.pos));
    auto normals = AoCanvas(AoFloatTexture(GL_RGBA16F, scene.nrm));
    std::vector<RGBA8> black(kAoSide * kAoSide, RGBA8{0, 0, 0, 0});
    auto map = AoCanvas(pendrel::test::MakeTextureRGBA8(black, kAoSide, kAoSide));
    lumo::CanvasSurface& surface = *renderer_->Surface();
    surface.Bind();
    // Kept so the test can check that the render does not swap the back canvas.
    const auto backBefore = surface.BackCanvas()->Texture();
    surface.AttachCanvas(map);
    renderer_->GetAmbientOcclusionRenderer().Render(*renderer_, settings, positions, normals, 2);
    surface.AttachCanvas(map);
    EXPECT_EQ(surface.BackCanvas()->Texture(), backBefore);
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    // The renderer must leave no program, nothing on unit 1, unit 0 active and the surface's
    // framebuffer bound.
    EXPECT_EQ(program, 0);
    EXPECT_EQ(pendrel::test::BoundTexture(GL_TEXTURE1, GL_TEXTURE_2D), 0u);
    EXPECT_EQ(pendrel::test::ActiveTextureUnit(), static_cast<unsigned>(GL_TEXTURE0));
    EXPECT_EQ(pendrel::test::FramebufferBinding(), surface.FrameBuffer()->Name());
    // Unbind the surface before reading the map back.
    surface.Unbind(false);
    const std::vector<RGBA8> pixels = pendrel::test::ReadTextureRGBA8(map->TextureName(), kAoSide, kAoSide);
    std::vector<int> grey;
    for (const RGBA8& p : pixels) grey.push_back(p[0]);
    return grey;
  }

  std::shared_ptr<lumo::Renderer> renderer_;
};

int AoAt(const std::vector<int>& grey, int i, int j) { return grey[static_cast<size_t>(j * kAoSide + i)]; }

TEST_F(AmbientOcclusionRender, CornerTermMatchesTheBandOfEveryNoiseDirection) {
  const AoScene scene = AoCornerScene();
  const lumo::AmbientOcclusionSettings settings = AoSettings(10, 0);
  const std::vector<int> grey = Render(scene, settings);
  const AoOracle oracle{scene, settings};
  int occluded = 0;
  for (int j = 0; j < kAoSide; ++j) {
    for (int i = 0; i < kAoSide; ++i) {
      const RGBAF p = scene.pos[static_cast<size_t>(j * kAoSide + i)];
      // Empty texels and both alpha patches (0.5 and 0.85) must read pure white.
      const bool white = (p[0] == 0 && p[1] == 0 && p[2] == 0) || p[3] < 0.9f;
      const int got = AoAt(grey, i, j);
      if (white) {
        EXPECT_EQ(got, 255) << "texel " << i << "," << j;
        continue;
      }
      double lo = 0, hi = 0;
      oracle.Band(i, j, lo, hi);
      // The band is widened by 1.5 grey steps for rounding and single-precision differences.
      EXPECT_GE(got, std::floor(lo * 255.0 - 1.5)) << "texel " << i << "," << j;
      EXPECT_LE(got, std::ceil(hi * 255.0 + 1.5)) << "texel " << i << "," << j;
      if (got < 250) ++occluded;
    }
  }
  // At least 65 texels below 250: the crease occludes.
  EXPECT_GT(occluded, 2 * kAoSide);  // the crease is really there
  // Far from the crease nothing occludes; toward it, darker on both sides
  // (row means over the plain columns).
  auto rowMean = [&](int j) {
    double sum = 0;
    // Columns 8 to 23 skip both alpha patches.
    for (int i = 8; i < 24; ++i) sum += AoAt(grey, i, j);
    return sum / 16.0;
  };
  EXPECT_EQ(rowMean(2), 255.0);
  EXPECT_EQ(rowMean(29), 255.0);
  // Floor rows darken toward row 15; wall rows lighten away from row 16.
  for (int j = 9; j < 15; ++j) EXPECT_GE(rowMean(j), rowMean(j + 1)) << "floor row " << j;
  for (int j = 16; j < 22; ++j) EXPECT_LE(rowMean(j), rowMean(j + 1)) << "wall row " << j;
  EXPECT_LT(rowMean(15), 240.0);
  EXPECT_LT(rowMean(16), 240.0);
}

TEST_F(AmbientOcclusionRender, LonePlaneStaysWhite) {
  const std::vector<int> grey = Render(AoTiltedPlaneScene(), AoSettings(10, 0));
  // Every offset lies in the plane, so its cosine with the normal is about 0, below the bias, and
  // nothing occludes, with or without blur.
  for (size_t k = 0; k < grey.size(); ++k) ASSERT_EQ(grey[k], 255) << "texel " << k;
  const std::vector<int> blurred = Render(AoTiltedPlaneScene(), AoSettings(10, 3));
  for (size_t k = 0; k < blurred.size(); ++k) ASSERT_EQ(blurred[k], 255) << "texel " << k;
}

TEST_F(AmbientOcclusionRender, CountsBeyondTenWeakenBySquare) {
  const AoScene scene = AoCornerScene();
  const std::vector<int> ten = Render(scene, AoSettings(10, 0));
  const std::vector<int> twenty = Render(scene, AoSettings(20, 0));
  int compared = 0;
  for (size_t k = 0; k < ten.size(); ++k) {
    const double occlusion10 = 255 - ten[k];
    // Twenty samples give a quarter of the ten-sample occlusion, within 1.5 grey steps.
    EXPECT_NEAR(255 - twenty[k], occlusion10 / 4.0, 1.5) << "texel " << k;
    if (occlusion10 > 20) ++compared;
  }
  // Over ten texels must show real occlusion so the comparison means something.
  EXPECT_GT(compared, 10);
}

// No samples, or negative counts and radii from a project: a defined white
// (0 / 0 before), and a negative blur radius blurs like 0.
TEST_F(AmbientOcclusionRender, ZeroAndNegativeCountsGiveWhite) {
  const AoScene scene = AoCornerScene();
  struct Case {
    const char* what;
    int32_t samples, radius, blur;
  };
  // Zero and negative counts, and a negative radius, must all give pure white.
  for (const Case& c : {Case{"no samples", 0, 15, 0}, Case{"negative samples", -4, 15, 2},
                        Case{"negative radius", 10, -15, 0}}) {
    lumo::AmbientOcclusionSettings settings = AoSettings(c.samples, c.blur);
    settings.sampleRadius = c.radius;
    const std::vector<int> grey = Render(scene, settings);
    for (size_t k = 0; k < grey.size(); ++k) ASSERT_EQ(grey[k], 255) << c.what << ", texel " << k;
  }
  // A blur radius of -3 must render exactly as a radius of 0.
  EXPECT_EQ(Render(scene, AoSettings(10, -3)), Render(scene, AoSettings(10, 0)));
}

TEST_F(AmbientOcclusionRender, BlurKeepsEmptyTexelsWhiteAndTheCreaseDark) {
  const AoScene scene = AoCornerScene();
  const std::vector<int> grey = Render(scene, AoSettings(10, 2));
  EXPECT_EQ(AoAt(grey, 12, 15), 255);  // empty
  EXPECT_EQ(AoAt(grey, 25, 13), 255);  // alpha below 0.8
  EXPECT_EQ(AoAt(grey, 16, 2), 255);
  EXPECT_EQ(AoAt(grey, 16, 29), 255);
  double crease = 0, far = 0;
  for (int i = 8; i < 24; ++i) {
    crease += AoAt(grey, i, 16);
    far += AoAt(grey, i, 26);
  }
  // The crease row must be on average over 10 grey steps darker than row 26.
  EXPECT_LT(crease, far - 16 * 10);
}

}  // namespace
