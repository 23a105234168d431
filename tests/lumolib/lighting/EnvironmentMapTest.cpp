/*
 * Tests the environment-map pipeline in four layers. CubeTexelForDirection maps a (phi, theta)
 * direction to a cube face and texel. The ImageSampling helpers resample and bilinearly sample
 * images. EnvironmentMapRenderData builds a spherical canvas, a CPU pixel copy and three
 * irradiance matrices from a cube texture, a handed-in canvas, a rendered layer or the renderer's
 * own image. Local helpers build flat-coloured cubes and painted RGBA8 canvases, evaluate an
 * irradiance matrix as a quadratic form, and predict which GL face a direction should land on. The
 * GL tests use a fixture that resets GL state around each test, and each builds its own renderer
 * through MakeRendererWithGL.
 */
#include <GL/glew.h>

#include <Imath/half.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyCubeTexture.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/lighting/EnvironmentFrame.h"
#include "modules/lumo/lumolib/lighting/EnvironmentMapRenderData.h"
#include "modules/lumo/lumolib/lighting/ImageSampling.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"
#include "tests/support/Pixels.h"

namespace {

using kavo::lumo::lib::Canvas;
using kavo::lumo::lib::CubeTexelForDirection;
using kavo::lumo::lib::EnvironmentMapRenderData;
using kavo::lumo::lib::EnvironmentSettings;
using kavo::lumo::lib::IrradianceMatrix;
using kavo::lumo::lib::Renderer;
using zytl::gl::ZyCubeTexture;
using zytl::gl::ZyTexture;

// Kept in double so the angle grids and the expected irradiance values (pi for a fully white
// surrounding) are not rounded to float before the comparison.
constexpr double kEnvPi = 3.14159265358979323846;
using Rgba = std::array<float, 4>;

// Faces in GL order (+X, -X, +Y, -Y, +Z, -Z).
std::shared_ptr<ZyCubeTexture> FlatCube(int size, const std::array<Rgba, 6>& colours) {
  // One float vector per face, each holding size * size copies of that face's RGBA colour, so 4 *
  // size * size floats per face.
  std::vector<std::vector<float>> data(6);
  // These raw pointers stay valid only while `data` lives. `data` is never resized after the loop,
  // so the pointers are still good when Create reads them below.
  const void* faces[6];
  for (int f = 0; f < 6; ++f) {
    for (int i = 0; i < size * size; ++i) data[f].insert(data[f].end(), colours[f].begin(), colours[f].end());
    faces[f] = data[f].data();
  }
  // GL_RGBA32F with float data keeps colours outside 0..1, such as the 1.5 and -0.5 used by the
  // face test, intact in the cube.
  return std::make_shared<ZyCubeTexture>(
      ZyCubeTexture::Create(GL_RGBA32F, size, GL_RGBA, GL_FLOAT, faces, GL_NEAREST));
}

// An RGBA8 canvas of w x h painted by `colour(x, y)` (row 0 first).
template <typename F>
std::shared_ptr<Canvas> PaintedCanvas(int w, int h, F&& colour) {
  // Row-major RGBA bytes: texel (x, y) starts at 4 * (y * w + x), matching the w * 4 byte row
  // stride passed to the texture.
  std::vector<unsigned char> pixels;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::array<unsigned char, 4> c = colour(x, y);
      pixels.insert(pixels.end(), c.begin(), c.end());
    }
  auto texture = std::make_shared<ZyTexture>(GL_RGBA, w, h, GL_RGBA, GL_UNSIGNED_BYTE, w * 4, pixels.data(), GL_LINEAR);
  auto canvas = std::make_shared<Canvas>(texture);
  canvas->SetSize(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 2);
  return canvas;
}

// Evaluates v^T M v with v = (x, y, z, 1), summing all 16 products. For the normal (0, 0, 1) this
// reduces to M(2,2) + M(2,3) + M(3,2) + M(3,3).
double Irradiance(const IrradianceMatrix& m, double x, double y, double z) {
  const double v[4] = {x, y, z, 1.0};
  double e = 0.0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) e += v[r] * m(r, c) * v[c];
  return e;
}

// Exact comparison over the 16 flat entries. Negative zero compares equal to 0.0f, so it also
// counts as zero.
bool IsZero(const IrradianceMatrix& m) {
  for (int k = 0; k < 16; ++k)
    if (m[k] != 0.0f) return false;
  return true;
}

// GL face index a direction of the environment frame lands on, by region:
// caps beyond |cos theta| = 2/3, else the side facing the azimuth. -1 near a
// boundary.
int ExpectedGLFace(double phi, double theta) {
  // The direction's z is cos theta. Directions within 0.02 of the cap boundary |z| = 2/3 are
  // reported as -1, so rounding in the code under test cannot flip the face.
  const double z = std::cos(theta);
  if (std::fabs(std::fabs(z) - 2.0 / 3.0) < 0.02) return -1;
  if (z > 2.0 / 3.0) return 2;    // +Y
  if (z < -2.0 / 3.0) return 3;   // -Y
  // phi measured in quarter turns. Rounding gives the nearest side; a direction more than 0.48 of
  // a quarter from that side, i.e. near a diagonal between two sides, is reported as -1. phi must
  // lie in [0, 2 pi] so that `nearest` stays within 0..4.
  const double quarter = phi / (kEnvPi / 2.0);
  const double nearest = std::floor(quarter + 0.5);
  if (std::fabs(quarter - nearest) > 0.5 - 0.02) return -1;
  // Index 4 covers phi near 2 pi and wraps back to -Z like index 0. Example: phi = pi / 2 gives
  // quarter 1, nearest 1 and kSides[1] = 0, the +X face.
  static const int kSides[5] = {5, 0, 4, 1, 5};  // phi 0: -Z, pi/2: +X, pi: +Z, 3pi/2: -X
  return kSides[static_cast<int>(nearest)];
}

// GL state is reset before and after each test, so bindings left by one renderer cannot leak into
// the next test.
class EnvironmentMapTest : public ::testing::Test {
 protected:
  void SetUp() override { pendrel::test::ResetGLState(); }
  void TearDown() override { pendrel::test::ResetGLState(); }
};

// Face numbers returned by CubeTexelForDirection are its own. kCubeFaceBuffer translates them to
// GL face order, so the caps are 4 and 5 here but GL faces 2 and 3 in the sweep.
TEST(CubeTexelForDirectionTest, CapsSidesAndTexelsFollowTheEqualAreaSplit) {
  const int s = 64;
  EXPECT_EQ(CubeTexelForDirection(s, 1.0f, static_cast<float>(std::acos(0.9))).face, 4);
  EXPECT_EQ(CubeTexelForDirection(s, 1.0f, static_cast<float>(std::acos(-0.9))).face, 5);
  // phi 0 on the equator lands on face 0 at the centre texel of a 64-texel face, (32, 32).
  const auto centre = CubeTexelForDirection(s, 0.0f, static_cast<float>(kEnvPi / 2));
  EXPECT_EQ(centre.face, 0);
  EXPECT_EQ(centre.x, 32);
  EXPECT_EQ(centre.y, 32);
  // Sweeps theta in 2 degree steps from 2 to 178 degrees (poles excluded) and phi in 2 degree
  // steps over a full turn, 89 * 180 directions. Every texel must be in range; the face is checked
  // only where ExpectedGLFace is not near a boundary.
  for (int i = 1; i < 90; ++i) {
    for (int j = 0; j < 180; ++j) {
      const double theta = kEnvPi * i / 90.0, phi = 2.0 * kEnvPi * j / 180.0;
      const auto t = CubeTexelForDirection(s, static_cast<float>(phi), static_cast<float>(theta));
      ASSERT_GE(t.x, 0);
      ASSERT_LT(t.x, s);
      ASSERT_GE(t.y, 0);
      ASSERT_LT(t.y, s);
      const int expected = ExpectedGLFace(phi, theta);
      if (expected >= 0) {
        ASSERT_EQ(kavo::lumo::lib::kCubeFaceBuffer[t.face], expected) << theta << " " << phi;
      }
    }
  }
}

TEST(ImageSamplingTest, IdentityResamplingEdgesEmptyImagesAndHalfRounding) {
  const int w = 7, h = 5;
  std::vector<unsigned char> bytes(w * h * 4), bytesOut(w * h * 4);
  std::vector<float> floats(w * h * 4), floatsOut(w * h * 4);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Arbitrary but varied byte and float patterns, so that a shifted or transposed copy cannot
    // pass the equality checks.
    bytes[i] = static_cast<unsigned char>((i * 37 + 11) % 256);
    floats[i] = static_cast<float>(i) * 0.37f - 3.0f;
  }
  // Resampling to the same size must reproduce the input exactly, for bytes and for floats.
  kavo::lumo::lib::ResamplePixels(bytes.data(), w, h, bytesOut.data(), w, h, kavo::lumo::lib::PixelFormat_Byte);
  EXPECT_EQ(bytesOut, bytes);
  kavo::lumo::lib::ResamplePixels(floats.data(), w, h, floatsOut.data(), w, h, kavo::lumo::lib::PixelFormat_Float);
  EXPECT_EQ(floatsOut, floats);

  // Outside the image the nearest border texel (or corner) is returned.
  float out[4];
  // Coordinates far outside the image clamp: (-40, -3) returns texel (0, 0), and (1e9, 1e9)
  // returns the last texel.
  kavo::lumo::lib::SampleImageBilinearFloat(floats.data(), w, h, 4, -40.0f, -3.0f, out);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], floats[k]);
  kavo::lumo::lib::SampleImageBilinearFloat(floats.data(), w, h, 4, 1e9f, 1e9f, out);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], floats[(w * h - 1) * 4 + k]);
  // Along the top row beyond the right edge: the blend runs down only.
  kavo::lumo::lib::SampleImageBilinearFloat(floats.data(), w, h, 4, w + 3.0f, 1.0f, out);
  for (int k = 0; k < 4; ++k)
    EXPECT_FLOAT_EQ(out[k], 0.5f * floats[(w - 1) * 4 + k] + 0.5f * floats[(2 * w - 1) * 4 + k]);

  // An image without texels samples as zeros, whatever the format.
  unsigned char b4[4] = {9, 9, 9, 9};
  // Any zero dimension returns zeros: a null buffer of 0 x 0, and a real buffer given width 0 but
  // height 3.
  kavo::lumo::lib::SampleBilinear(nullptr, 0, 0, 4, kavo::lumo::lib::PixelFormat_Byte, 0.5f, 0.5f, b4);
  for (unsigned char v : b4) EXPECT_EQ(v, 0);
  float f4[4] = {9, 9, 9, 9};
  kavo::lumo::lib::SampleBilinear(floats.data(), 0, 3, 4, kavo::lumo::lib::PixelFormat_Float, 0.5f, 0.5f, f4);
  for (float v : f4) EXPECT_EQ(v, 0.0f);

  // Half data: blended in float, clamped at 0, rounded as the half type.
  const Imath::half halves[8] = {Imath::half(0.1f), Imath::half(-2.0f), Imath::half(1.0f), Imath::half(0.3f),
                                 Imath::half(0.2f), Imath::half(-1.0f), Imath::half(0.0f), Imath::half(0.7f)};
  Imath::half h4[4];
  // A 2 x 1 image: texel 0 is halves[0..3] and texel 1 is halves[4..7]. x = 1/3 + 0.5 lies 1/3
  // past texel 0's centre, giving weights 2/3 and 1/3. For channel 1 the blend is 2/3 * -2 + 1/3 *
  // -1 = -5/3, which clamps to 0.
  kavo::lumo::lib::SampleBilinear(halves, 2, 1, 4, kavo::lumo::lib::PixelFormat_Half, 1.0f / 3.0f + 0.5f, 0.5f, h4);
  for (int k = 0; k < 4; ++k) {
    const float blended = (2.0f / 3.0f) * float(halves[k]) + (1.0f / 3.0f) * float(halves[4 + k]);
    // Comparing bit patterns checks that the result is rounded exactly as Imath::half rounds the
    // clamped float.
    EXPECT_EQ(h4[k].bits(), Imath::half(std::max(0.0f, blended)).bits()) << k;
  }
}

TEST_F(EnvironmentMapTest, FlatCubeFacesLandAtTheirDirectionsTurnedByHalfATurn) {
  // One face holds values outside 0..1 (a float cube map): 8-bit images clamp.
  const std::array<Rgba, 6> colours = {Rgba{1.0f, 0.0f, 0.0f, 1.0f}, Rgba{0.0f, 1.0f, 0.0f, 1.0f},
                                       Rgba{0.0f, 0.0f, 1.0f, 1.0f}, Rgba{1.0f, 1.0f, 0.0f, 1.0f},
                                       Rgba{1.5f, -0.5f, 0.25f, 1.0f}, Rgba{0.2f, 0.4f, 0.6f, 0.8f}};
  // In this file code 1000 yields an 8-bit pixel copy (pixels8) and code 1002 a float copy
  // (pixelsFloat); both are run against the same cube.
  for (int32_t code : {1000, 1002}) {
    SCOPED_TRACE(code);
    auto renderer = pendrel::test::MakeRendererWithGL(code, 64);
    // A map size of 256 gives a 2:1 spherical canvas of 512 x 256.
    renderer->Settings().environmentMapSize = 256.0f;
    auto cube = FlatCube(8, colours);
    EnvironmentMapRenderData data(0, *renderer, nullptr, 2, EnvironmentSettings{1001, {}}, cube);
    ASSERT_TRUE(data.sphericalCanvas);
    EXPECT_EQ(data.sphericalCanvas->PixelWidth(), 512u);
    EXPECT_EQ(data.sphericalCanvas->PixelHeight(), 256u);
    const int W = 512, H = 256;
    std::vector<Rgba> image(W * H);
    if (code == 1000) {
      ASSERT_TRUE(data.pixels8);
      ASSERT_FALSE(data.pixelsFloat);
      ASSERT_EQ(data.pixels8->width, W);
      ASSERT_EQ(data.pixels8->height, H);
      // The GPU readback must match pixels8 byte for byte, so the CPU copy and the canvas texture
      // agree.
      const auto gpu = pendrel::test::ReadTextureRGBA8(data.sphericalCanvas->TextureName(), W, H);
      for (int i = 0; i < W * H; ++i)
        for (int k = 0; k < 4; ++k) {
          ASSERT_EQ(gpu[i][k], data.pixels8->Pixels()[4 * i + k]);
          image[i][k] = data.pixels8->Pixels()[4 * i + k];
        }
    } else {
      ASSERT_TRUE(data.pixelsFloat);
      ASSERT_EQ(data.pixelsFloat->width, W);
      for (int i = 0; i < W * H; ++i)
        for (int k = 0; k < 4; ++k) image[i][k] = data.pixelsFloat->Pixels()[4 * i + k];
    }
    int checked = 0;
    for (int r2 = 0; r2 < H; ++r2)
      for (int c2 = 0; c2 < W; ++c2) {
        // Pixel (c2, r2) shows the direction of column W - 1 - c2, row H - 1 - r2.
        const double phi = 2.0 * kEnvPi * (W - 1 - c2) / W, theta = kEnvPi * (H - 1 - r2) / H;
        const int face = ExpectedGLFace(phi, theta);
        if (face < 0) continue;
        ++checked;
        for (int k = 0; k < 4; ++k) {
          const float v = colours[face][k];
          // In 8-bit output each channel is clamped to 0..1 and floored after scaling by 255, with
          // a tolerance of 1. Example: 1.5 gives 255, -0.5 gives 0, and 0.25 gives 63.75, floored
          // to 63. Float output must match exactly.
          const float expected = code == 1000 ? std::floor(std::min(1.0f, std::max(0.0f, v)) * 255.0f) : v;
          ASSERT_NEAR(image[r2 * W + c2][k], expected, code == 1000 ? 1.0f : 0.0f) << c2 << " " << r2 << " " << k;
        }
      }
    // Boundary pixels that ExpectedGLFace skips must stay under a tenth of the image, so most of
    // the map is actually verified.
    EXPECT_GT(checked, W * H * 9 / 10);
    // Pixel (0, 0) shows the direction (2 pi (W - 1) / W, pi (H - 1) / H): the -Y cap.
    const auto corner = CubeTexelForDirection(8, static_cast<float>(2.0 * kEnvPi * (W - 1) / W),
                                              static_cast<float>(kEnvPi * (H - 1) / H));
    EXPECT_EQ(kavo::lumo::lib::kCubeFaceBuffer[corner.face], 3);
    const float one = code == 1000 ? 255.0f : 1.0f;
    EXPECT_EQ(image[0], (Rgba{one, one, 0.0f, one}));
  }
}

TEST_F(EnvironmentMapTest, TransparentCubeTexelsKeepTheResampledImage) {
  auto renderer = pendrel::test::MakeRendererWithGL(1000, 64);
  const int w = 64, h = 32;
  auto halves = [](int x, int) {
    return x < 32 ? std::array<unsigned char, 4>{200, 10, 10, 255} : std::array<unsigned char, 4>{10, 10, 200, 255};
  };
  // Every cube texel has alpha of 0.01 or less (0 on one face, 0.005 on another), and its green
  // shows nowhere in the expected output.
  auto cube = FlatCube(4, {Rgba{0, 1, 0, 0.01f}, Rgba{0, 1, 0, 0.01f}, Rgba{0, 1, 0, 0.0f}, Rgba{0, 1, 0, 0.01f},
                           Rgba{0, 1, 0, 0.005f}, Rgba{0, 1, 0, 0.01f}});
  for (float size : {32.0f, 64.0f}) {
    SCOPED_TRACE(size);
    renderer->Settings().environmentMapSize = size;
    EnvironmentMapRenderData data(0, *renderer, PaintedCanvas(w, h, halves), 2, EnvironmentSettings{1001, {}}, cube);
    ASSERT_TRUE(data.pixels8);
    const int W = data.pixels8->width, H = data.pixels8->height;
    // The map size sets the output to 2 * size by size, whatever the 64 x 32 source.
    ASSERT_EQ(W, static_cast<int>(2 * size));
    ASSERT_EQ(H, static_cast<int>(size));
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // Skips columns whose centres lie within 2 pixels of the middle, where red and blue blend.
        // For W = 64 these are x = 30..33.
        if (std::abs(2 * x + 1 - W) <= 4) continue;  // the blended seam
        // Nearest source column x * w / W. Outside the seam, every output byte must equal the
        // source colour of its half exactly.
        const auto expected = halves(x * w / W, 0);
        for (int k = 0; k < 4; ++k) ASSERT_EQ(data.pixels8->Pixels()[4 * (y * W + x) + k], expected[k]) << x << " " << y;
      }
  }
}

TEST_F(EnvironmentMapTest, WithoutAUsableSizeOrCubeTheAcquiredImageStays) {
  auto renderer = pendrel::test::MakeRendererWithGL(1000, 64);
  auto canvas = PaintedCanvas(16, 8, [](int, int) { return std::array<unsigned char, 4>{255, 255, 255, 255}; });
  auto cube = FlatCube(4, {Rgba{1, 0, 0, 1}, Rgba{1, 0, 0, 1}, Rgba{1, 0, 0, 1}, Rgba{1, 0, 0, 1}, Rgba{1, 0, 0, 1},
                           Rgba{1, 0, 0, 1}});
  // Each of these sizes (zero, below one, negative, NaN, infinite or huge) leaves the handed-in
  // canvas as the spherical canvas, the same shared pointer, with its 16-pixel width.
  for (float size : {0.0f, 0.5f, -3.0f, std::numeric_limits<float>::quiet_NaN(),
                     std::numeric_limits<float>::infinity(), 3e9f}) {
    SCOPED_TRACE(size);
    renderer->Settings().environmentMapSize = size;
    EnvironmentMapRenderData data(0, *renderer, canvas, 2, EnvironmentSettings{1001, {}}, cube);
    EXPECT_EQ(data.sphericalCanvas, canvas);
    ASSERT_TRUE(data.pixels8);
    EXPECT_EQ(data.pixels8->width, 16);
    // The white canvas still lights +z with pi, so the irradiance matrices come from the kept
    // image.
    EXPECT_NEAR(Irradiance(data.irradianceRed, 0, 0, 1), kEnvPi, 0.1);
  }
  // A cube without storage (faces of size 0) paints nothing.
  renderer->Settings().environmentMapSize = 32.0f;
  // A freshly generated name with no storage. Wrapped as a cube, its faces have size 0.
  GLuint name = 0;
  glGenTextures(1, &name);
  auto empty = std::make_shared<ZyCubeTexture>(name);
  EnvironmentMapRenderData data(0, *renderer, canvas, 2, EnvironmentSettings{1001, {}}, empty);
  EXPECT_EQ(data.sphericalCanvas, canvas);
  EXPECT_EQ(data.pixels8->width, 16);
}

TEST_F(EnvironmentMapTest, ProjectionOfAHandedInCanvasLightsTheRightDirections) {
  using Paint = std::array<unsigned char, 4> (*)(int, int);
  // Capture-free lambdas convert to the plain function pointer type Paint. The canvases are 64 x
  // 32, so x < 32 is the left half and y < 16 the top half.
  const Paint leftHalf = [](int x, int) {
    return x < 32 ? std::array<unsigned char, 4>{255, 255, 255, 255} : std::array<unsigned char, 4>{0, 0, 0, 255};
  };
  const Paint topHalf = [](int, int y) {
    return y < 16 ? std::array<unsigned char, 4>{255, 255, 255, 255} : std::array<unsigned char, 4>{0, 0, 0, 255};
  };
  const Paint constant = [](int, int) { return std::array<unsigned char, 4>{255, 255, 255, 255}; };
  for (int32_t code : {1000, 1002}) {
    SCOPED_TRACE(code);
    auto renderer = pendrel::test::MakeRendererWithGL(code, 64);
    const EnvironmentSettings settings{1001, {}};
    {
      EnvironmentMapRenderData data(0, *renderer, PaintedCanvas(64, 32, leftHalf), 2, settings);
      // The left half of the columns covers the +y hemisphere. The +z normal lies on the boundary
      // between white and black, so only half of its cosine lobe is lit, giving pi / 2.
      EXPECT_NEAR(Irradiance(data.irradianceGreen, 0, 1, 0), kEnvPi, 0.1);
      EXPECT_NEAR(Irradiance(data.irradianceGreen, 0, -1, 0), 0.0, 0.1);
      EXPECT_NEAR(Irradiance(data.irradianceGreen, 0, 0, 1), kEnvPi / 2, 0.1);
    }
    {
      EnvironmentMapRenderData data(0, *renderer, PaintedCanvas(64, 32, topHalf), 2, settings);
      // The top rows are the +z hemisphere, so +z sees pi and -z sees 0.
      EXPECT_NEAR(Irradiance(data.irradianceRed, 0, 0, 1), kEnvPi, 0.1);
      EXPECT_NEAR(Irradiance(data.irradianceRed, 0, 0, -1), 0.0, 0.1);
    }
    {
      EnvironmentMapRenderData data(0, *renderer, PaintedCanvas(64, 32, constant), 2, settings);
      for (const auto* m : {&data.irradianceRed, &data.irradianceGreen, &data.irradianceBlue}) {
        // Constant white gives pi for every channel in any direction, since the full cosine lobe
        // integrates to pi.
        EXPECT_NEAR(Irradiance(*m, 1, 0, 0), kEnvPi, 0.1);
        EXPECT_NEAR(Irradiance(*m, 0, -1, 0), kEnvPi, 0.1);
      }
    }
  }
}

TEST_F(EnvironmentMapTest, LayerAndRendererImageSourcesAndTheirFailures) {
  auto renderer = pendrel::test::MakeRendererWithGL(1000, 64);
  // A fixed identifier used only to compare against what the layer hook is asked for.
  const uint8_t tail[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const zytl::ZyID layer(0x12345678u, 0x9abc, 0xdef0, tail);
  // A null source, and a layer the composition cannot draw: no image, zero
  // matrices, and the frame's fog as it was.
  for (const EnvironmentSettings& settings :
       {EnvironmentSettings{1002, {}}, EnvironmentSettings{1003, {}}, EnvironmentSettings{1002, layer},
        EnvironmentSettings{77, layer}}) {
    EnvironmentMapRenderData data(0, *renderer, nullptr, 2, settings);
    EXPECT_FALSE(data.sphericalCanvas);
    EXPECT_FALSE(data.pixels8);
    // None of these settings with a null canvas yields a canvas, pixels or any non-zero matrix
    // entry.
    EXPECT_TRUE(IsZero(data.irradianceRed) && IsZero(data.irradianceGreen) && IsZero(data.irradianceBlue));
  }

  // The renderer's environment image (black without an image).
  {
    // With code 1003 and a layer, the renderer's own environment image is used: a 100-pixel-wide
    // canvas that is black, so irradiance is 0.
    EnvironmentMapRenderData data(0, *renderer, nullptr, 2, EnvironmentSettings{1003, layer});
    ASSERT_TRUE(data.sphericalCanvas);
    EXPECT_EQ(data.sphericalCanvas->PixelWidth(), 100u);
    EXPECT_NEAR(Irradiance(data.irradianceRed, 0, 0, 1), 0.0, 1e-6);
  }

  // A rendered layer: 40 x 20 of white in a larger texture, reserved for the
  // caller, drawn while the nested render changes the fog.
  auto white = std::vector<unsigned char>(64 * 64 * 4, 255);
  auto rendered = std::make_shared<ZyTexture>(GL_RGBA, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, 64 * 4, white.data(), GL_LINEAR);
  // The texture is reserved before the hook hands it over; the count check below shows the
  // reservation is released by the time construction ends.
  renderer->GetResourceManager()->ReserveTexture(rendered);
  zytl::ZyID asked;
  // The hook records the id it was asked for and turns fog on, to check that the fog set during
  // the nested render does not persist.
  renderer->SetLayerTextureHookForTesting([&](const zytl::ZyID& id, int32_t, int32_t, tagKavoTexture* record) {
    asked = id;
    kavo::lumo::lib::Fog fog;
    fog.enabled = true;
    renderer->SetFog(fog);
    *record = tagKavoTexture{};
    record->name = rendered->Name();
    record->target = GL_TEXTURE_2D;
    record->internalFormat = GL_RGBA;
    record->allocatedWidth = record->allocatedHeight = 64;
    // The content is 40 x 20 inside a 64 x 64 allocation, and the extents are the matching
    // fractions, 40/64 and 20/64.
    record->contentWidth = 40;
    record->contentHeight = 20;
    record->extentU = 40.0f / 64.0f;
    record->extentV = 20.0f / 64.0f;
    return 0;
  });
  EnvironmentMapRenderData data(5, *renderer, nullptr, 2, EnvironmentSettings{1002, layer});
  EXPECT_EQ(asked, layer);
  EXPECT_FALSE(renderer->FogRef()->enabled);
  ASSERT_TRUE(data.sphericalCanvas);
  // The spherical canvas takes the content size, 40 x 20, not the 64 x 64 allocation.
  EXPECT_EQ(data.sphericalCanvas->PixelWidth(), 40u);
  EXPECT_EQ(data.sphericalCanvas->PixelHeight(), 20u);
  const auto reserved = renderer->GetResourceManager()->ReservedTextureIDs();
  EXPECT_EQ(std::count(reserved.begin(), reserved.end(), rendered->Name()), 0);
  for (const auto* m : {&data.irradianceRed, &data.irradianceGreen, &data.irradianceBlue}) {
    // Only the white content is used, so every channel is lit with pi in any direction.
    EXPECT_NEAR(Irradiance(*m, 0, 0, 1), kEnvPi, 0.1);
    EXPECT_NEAR(Irradiance(*m, -1, 0, 0), kEnvPi, 0.1);
  }
  // The surface is as it was: back canvas attached, active texture bound.
  auto surface = renderer->Surface();
  // After the nested render the surface's framebuffer again has the back canvas attached, and unit
  // 0 again binds the active canvas.
  EXPECT_EQ(pendrel::test::AttachedName(surface->FrameBuffer()->Name(), GL_COLOR_ATTACHMENT0),
            surface->BackCanvas()->TextureName());
  EXPECT_EQ(pendrel::test::BoundTexture(GL_TEXTURE0, GL_TEXTURE_2D), surface->ActiveCanvas()->TextureName());
}

}  // namespace
