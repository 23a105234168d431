#pragma once
// Shared set-up of the lens tests: a renderer with its surface bound, a
// camera at the origin looking down -Z with a chosen lens, fronto-parallel
// layer lists at a given eye distance, layer canvases of given pixels, and
// the CPU oracle of the blur (the thin-lens radius and the stated tent
// kernel with clamped edges).
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/geometry/HalfPlane.h"
#include "modules/lumo/lumolib/lens/DepthOfFieldRenderer.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "siblings/lumofactory/DepthOfFieldPrograms.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"
#include "tests/lumolib/materials/LayerDrawFixtures.h"
#include "tests/lumolib/support/GLState.h"

namespace pendrel::test::lens {

namespace lumo = kavo::lumo::lib;

constexpr int kLensWidth = 64;
constexpr int kLensHeight = 16;
constexpr double kLensFocal = 50.0;
constexpr double kLensFocus = 1000.0;
constexpr double kLensFStop = 2.0;

// The lens formula as the renderer documents it, in double.
inline double OracleBlurRadius(double f, double fStop, double s, double k, double w, double z) {
  const double a = fStop == 0.0 ? 0.0 : f / fStop;
  const double p = 1.0 / (1.0 / f - 1.0 / s) + s;
  const double d = std::fabs(z) / w + 50.25;
  const double q = (d - f) * p;
  return q == 0.0 ? 0.0 : std::fabs((p - d) * f * a / q) * w * k;
}

// Image distance plus focus distance: the depth (mm) whose radius is 0.
inline double ZeroRadiusDepth() { return 1.0 / (1.0 / kLensFocal - 1.0 / kLensFocus) + kLensFocus; }
// The eye distance of a depth in millimetres (1 unit per millimetre).
inline double EyeDistanceOf(double depthMM) { return depthMM - 50.25; }
// The blur amount that gives `radius` pixels at eye distance `distance`.
inline float BlurAmountFor(double radius, double distance) {
  return static_cast<float>(radius / OracleBlurRadius(kLensFocal, kLensFStop, kLensFocus, 1.0, 1.0, distance));
}

// The radius an 8-bit map holds: radius / R in 255ths, R = n x step.
inline double StoredRadius(double radius, int passes, double step) {
  const double top = passes * step;
  return std::round(std::min(radius, top) / top * 255.0) / 255.0 * top;
}

// One row blurred by the tent of radius r (taps outside read the edge).
inline std::vector<double> OracleTentRow(const std::vector<double>& row, double r) {
  const double c = r + 1.0;
  const int m = static_cast<int>(std::ceil(c)) - 1;
  std::vector<double> out(row.size(), 0.0);
  const int n = static_cast<int>(row.size());
  for (int x = 0; x < n; ++x) {
    double sum = 0.0;
    double total = 0.0;
    for (int k = -m; k <= m; ++k) {
      const double w = c - std::abs(k);
      const int at = std::min(std::max(x + k, 0), n - 1);
      sum += row[static_cast<size_t>(at)] * w;
      total += w;
    }
    out[static_cast<size_t>(x)] = sum / total;
  }
  return out;
}

inline std::shared_ptr<lumo::Camera> LensCamera(float blurAmount, float fStop = static_cast<float>(kLensFStop),
                                                float focal = static_cast<float>(kLensFocal),
                                                float focus = static_cast<float>(kLensFocus), float pixelsPerMM = 1.0f,
                                                int width = kLensWidth, int height = kLensHeight) {
  auto frustum = lumo::PerspectiveViewFrustum::Construct(
      lumo::Matrix4(), 1.0f, 10000.0f, static_cast<float>(width) / static_cast<float>(height), 1.0f);
  auto camera = lumo::Camera::Construct(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1.0f,
                                        std::move(frustum));
  camera->SetLens(true, focal, fStop, focus, blurAmount, pixelsPerMM);
  return camera;
}

// A plane facing the camera at eye distance `distance`, far wider than the
// view; with `left` only its half x < 0.
inline std::shared_ptr<lumo::TriangleList> FacingLayer(double distance, int32_t side = 100000) {
  PolygonArgs args;
  args.width = side;
  args.height = side;
  args.motionBlur = false;
  args.placement = Translation(-0.5f * static_cast<float>(side), -0.5f * static_cast<float>(side),
                               -static_cast<float>(distance));
  return MakePolygonList(args);
}

inline lumo::CanvasPtr CanvasOfTexture(std::shared_ptr<zytl::gl::ZyTexture> texture, int width, int height) {
  auto canvas = std::make_shared<lumo::Canvas>(std::move(texture));
  canvas->SetSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 2);
  return canvas;
}

// Float RGBA texels, row 0 first; linear filtering like the 8-bit helper.
inline std::shared_ptr<zytl::gl::ZyTexture> FloatTexture(const std::vector<float>& texels, int width, int height) {
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  auto texture = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA32F, width, height, GL_RGBA, GL_FLOAT, width * 16,
                                                       texels.data(), GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  return texture;
}

inline std::vector<float> ReadFloatTexture(unsigned name, int width, int height) {
  std::vector<float> out(static_cast<size_t>(width) * height * 4);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, out.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return out;
}

// `count` copies of the plane x = 0 keeping x > 0, its chord across the
// view at eye distance `distance`.
inline lumo::TriangleListHalfPlanes RightHalfPlanes(int count, double distance) {
  lumo::TriangleListHalfPlanes planes;
  const float z = -static_cast<float>(distance);
  for (int i = 0; i < count; ++i) {
    auto plane = std::make_shared<lumo::HalfPlane>();
    lumo::MakeEdgeRecord(*plane, lumo::Point3{0.0f, 0.0f, z}, lumo::Vector3{1.0f, 0.0f, 0.0f},
                         lumo::Point3{0.0f, -100000.0f, z}, lumo::Point3{0.0f, 100000.0f, z});
    planes.push_back(plane);
  }
  return planes;
}

// Window depth of eye distance `distance` for near 1, far 10000.
inline float LensWindowDepth(double distance) {
  const double n = 1.0;
  const double f = 10000.0;
  const double ndc = (f + n) / (f - n) - 2.0 * f * n / ((f - n) * distance);
  return static_cast<float>(0.5 * ndc + 0.5);
}

// A renderer whose surface is bound, with the texture names of its
// canvases noted so that a test can see them put back.
struct LensScene {
  std::shared_ptr<layerdraw::AbortingRenderer> renderer;
  lumo::CanvasSurface* surface = nullptr;
  lumo::DepthOfFieldRenderer* lens = nullptr;
  unsigned currentName = 0;
  unsigned backName = 0;

  explicit LensScene(int side = kLensWidth, int32_t bitsPerChannel = 1000) {
    ResetGLState();
    renderer = layerdraw::MakeAbortingRenderer(side, bitsPerChannel);
    surface = renderer->Surface().get();
    lens = renderer->DepthOfField().get();
    surface->Bind();
    Note();
  }
  ~LensScene() {
    if (renderer && renderer->ShaderStateRef()) renderer->ShaderStateRef()->Release();
    ResetGLState();
  }
  void Note() {
    currentName = surface->CurrentCanvas()->texture->name;
    backName = surface->BackCanvas()->texture->name;
  }
};

inline void ExpectLensResting(const LensScene& scene, const lumo::CanvasPtr& layer, unsigned layerName,
                       bool backKept = true) {
  EXPECT_EQ(layer->texture->name, layerName) << "the layer canvas keeps its texture";
  EXPECT_EQ(scene.surface->CurrentCanvas()->texture->name, scene.currentName);
  if (backKept) {
    EXPECT_EQ(scene.surface->BackCanvas()->texture->name, scene.backName);
  }
  EXPECT_FALSE(scene.surface->OverrideCanvas());
  EXPECT_EQ(pendrel::test::AttachedName(scene.surface->FrameBuffer()->Name(), GL_COLOR_ATTACHMENT0),
            scene.surface->BackCanvas()->texture->name);
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);
  EXPECT_FALSE(scene.renderer->ShaderStateRef()->CurrentProgram());
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLint equation = 0;
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation);
  EXPECT_EQ(equation, GL_FUNC_ADD);
  EXPECT_EQ(pendrel::test::ActiveTextureUnit(), static_cast<unsigned>(GL_TEXTURE0));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Black left of column 32, white from it on, opaque.
inline std::vector<pendrel::test::RGBA8> LensStepPixels() {
  std::vector<pendrel::test::RGBA8> pixels;
  for (int y = 0; y < kLensHeight; ++y)
    for (int x = 0; x < kLensWidth; ++x) {
      const uint8_t v = x < kLensWidth / 2 ? 0 : 255;
      pixels.push_back({v, v, v, 255});
    }
  return pixels;
}

inline std::vector<double> LensRedRow(const std::vector<pendrel::test::RGBA8>& pixels, int y) {
  std::vector<double> row;
  for (int x = 0; x < kLensWidth; ++x) row.push_back(pixels[static_cast<size_t>(y) * kLensWidth + x][0] / 255.0);
  return row;
}

}  // namespace pendrel::test::lens
