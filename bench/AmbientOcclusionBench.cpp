// Ambient occlusion at 640x360: the renderer's two passes
// (AmbientOcclusionRenderer::Render, sample count 10 and blur radius 5: 40
// position fetches, then 121 weighted taps per pixel) over analytic position
// and normal targets (a floor meeting a wall, a corner left empty), against
// the same two passes written by hand in GL (AmbientOcclusionByHand.h).
// Targets, framebuffers and programs are made before timing; both results
// are compared once first. glFinish per iteration, interleaved in one run.
// Goal: ratio <= 1.10; the program exits with 1 when it misses.
// Also, without a goal: the per-layer occlusion maps of one receiving floor
// and a casting wall (RenderLayerDepthMaps: position and normal pass, then
// the same two passes) against the by-hand occlusion passes alone.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/AlternatedPair.h"
#include "bench/AmbientOcclusionByHand.h"
#include "bench/HeadlessContext.h"
#include "bench/ShadowCasterByHand.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/depth/DepthMapCacheItem.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/AmbientOcclusionMapCache.h"
#include "modules/lumo/lumolib/materials/AmbientOcclusionSettings.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/occlusion/AmbientOcclusionRenderer.h"
#include "modules/lumo/lumolib/occlusion/LayerOcclusionMaps.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "siblings/lumofactory/LumoFactory.h"

namespace {

namespace lumo = kavo::lumo::lib;
using lumo::Matrix4;

// Every target, the occlusion map and the by-hand buffers are this size; ReadRGBA8 and
// CornerTargets assume it too.
constexpr int kWidth = 640;
constexpr int kHeight = 360;
// Only the first benchmark is judged against this; the layer-maps benchmark passes 0.0.
constexpr double kGoal = 1.10;

// Layer() copies these settings and then sets cast and receive per layer. A blur radius of 5 gives
// the (2·5+1)² = 121 taps.
lumo::AmbientOcclusionSettings BenchSettings() {
  lumo::AmbientOcclusionSettings s;
  s.cast = false;
  s.receive = true;
  s.samples = 10;
  s.sampleRadius = 15;
  s.intensity = 0.5f;
  s.depthScale = 0.1f;
  s.bias = 0.01f;
  s.blurRadius = 5;
  s.depthFallOff = 0.1f;
  return s;
}

// Hands the by-hand passes the same numbers as the renderer, so their results can be compared byte
// for byte. The integer sample radius becomes a float here.
pendrel::bench::AmbientOcclusionByHand::Kernel KernelOf(const lumo::AmbientOcclusionSettings& s) {
  return {s.samples, static_cast<float>(s.sampleRadius), s.intensity, s.depthScale, s.bias, s.blurRadius,
          s.depthFallOff};
}

// Eye-space positions (alpha in w) and normals, one unit per pixel: a floor
// below row 180 meeting a wall at z = -400, the top right corner empty.
struct CornerTargets {
  // Four floats per texel: 640·360·4 = 921,600. Texels left at zero have alpha 0, and that marks
  // them empty.
  std::vector<float> positions = std::vector<float>(static_cast<size_t>(kWidth) * kHeight * 4, 0.0f);
  std::vector<float> normals = std::vector<float>(static_cast<size_t>(kWidth) * kHeight * 4, 0.0f);
  CornerTargets() {
    for (int j = 0; j < kHeight; ++j) {
      for (int i = 0; i < kWidth; ++i) {
        // The 80×60 block at i ≥ 560, j ≥ 300 keeps its zeros.
        if (i >= 560 && j >= 300) continue;
        float* p = &positions[(static_cast<size_t>(j) * kWidth + i) * 4];
        float* n = &normals[(static_cast<size_t>(j) * kWidth + i) * 4];
        // Texel centres, so x runs from -319.5 to 319.5 and y from -179.5 to 179.5.
        const float x = static_cast<float>(i) - 319.5f;
        const float y = static_cast<float>(j) - 179.5f;
        // Rows 180 and up lie on the plane z = -400 and face +z. Rows below lie on y = 0 and face
        // +y, with z = -400 - y running from -220.5 at row 0 to -399.5 at row 179. The two planes
        // meet at row 180.
        if (j >= 180) {
          p[0] = x, p[1] = y, p[2] = -400.0f, p[3] = 1.0f;
          n[0] = 0, n[1] = 0, n[2] = 1, n[3] = 1.0f;
        } else {
          p[0] = x, p[1] = 0.0f, p[2] = -400.0f - y, p[3] = 1.0f;
          n[0] = 0, n[1] = 1, n[2] = 0, n[3] = 1.0f;
        }
      }
    }
  }
};

// Uploads float texels into a texture of the given internal format (positions get RGBA32F, normals
// RGBA16F), then unbinds it so later GL calls see no stray binding.
std::shared_ptr<lumo::Canvas> FloatCanvas(GLenum internalFormat, const std::vector<float>& texels) {
  auto texture = std::make_shared<zytl::gl::ZyTexture>(internalFormat, kWidth, kHeight, GL_RGBA, GL_FLOAT, 0,
                                                       texels.data(), GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  auto canvas = std::make_shared<lumo::Canvas>(std::move(texture));
  canvas->SetSize(kWidth, kHeight, 2);
  return canvas;
}

// Reads mip level 0 as bytes into a buffer sized for kWidth×kHeight. This is only right for
// textures of that size, which the map and the by-hand result are.
std::vector<uint8_t> ReadRGBA8(GLuint texture) {
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return pixels;
}

// The composition the layers belong to: only its size is read.
class BenchComposition : public lumo::AbstractMaterial {
 public:
  BenchComposition()
      : AbstractMaterial(lumo::MaterialKind_Composition, kWidth, kHeight, 1.0f, 0.0f, 0.0f, 0, 0, 0, 0, 1, 0, nullptr,
                         {}, nullptr, 0, false, {}) {}
  // Neither override draws anything; returning these constants is all they do.
  int32_t RenderContent(const std::shared_ptr<lumo::Canvas>&, const std::shared_ptr<lumo::TriangleList>&,
                        const std::shared_ptr<lumo::Camera>&, lumo::Renderer&, int32_t, float, const lumo::LightDataMap&,
                        lumo::RenderLookupTables&) override {
    return 1;
  }
  int32_t RenderDepth(const std::shared_ptr<lumo::RenderLookupTables>&, const std::shared_ptr<lumo::TriangleList>&,
                      const std::shared_ptr<lumo::TriangleList>&, const std::shared_ptr<lumo::Camera>&, lumo::Renderer&,
                      int32_t, float, std::shared_ptr<zytl::gl::ZyTexture>&, RenderBufferPtr&) override {
    return 0;
  }
};

// Builds one square 3D layer, size on each side, placed by placement, carrying the bench settings
// with its own cast and receive flags.
std::shared_ptr<lumo::TriangleList> Layer(const std::shared_ptr<lumo::AbstractMaterial>& material,
                                          const Matrix4& placement, int32_t size, bool casts, bool receives,
                                          const std::wstring& name) {
  auto properties = lumo::MaterialProperties::Create();
  properties->ambientOcclusion = BenchSettings();
  properties->ambientOcclusion.cast = casts;
  properties->ambientOcclusion.receive = receives;
  auto mode = std::make_shared<lumo::TextureEnvMode>();
  lumo::TextureEnvMode::Construct(*mode, 1, kavo::project::KavoColor(1.0f, 1.0f, 1.0f, 1.0f, false), 0.0f);
  lumo::TriangleListOptionBytes options;
  options.motionBlur = 0;
  return lumo::CreatePolygonTriangleList(nullptr, 1, 1, {0, 0}, {1, 1}, size, size, Matrix4(), placement, {}, 0.0f,
                                         mode, lumo::TriangleListCallerData{}, material, zytl::ZyID(), name, name,
                                         properties, lumo::TriangleListType_3D, options, zytl::ZyID(), 0, 0, 0, 0,
                                         nullptr);
}

// A 16×16 texture of all-255 bytes, so every texel has full alpha: an opaque layer. Its row stride
// is 16·4 = 64 bytes.
std::shared_ptr<pendrel::bench::KeptPictureMaterial> OpaqueLayerMaterial() {
  constexpr int kSide = 16;
  std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * 4, 255);
  auto texture = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA8, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, kSide * 4,
                                                       pixels.data(), GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  auto material = std::make_shared<pendrel::bench::KeptPictureMaterial>(kSide);
  material->SetKeptCanvas(std::make_shared<lumo::Canvas>(texture));
  material->KeptCanvas()->SetSize(kSide, kSide, 2);
  return material;
}

// Holds both sides of the comparison: the renderer with its input canvases and output map, the
// by-hand twin built from the same texels, and a two-layer scene for the per-layer maps.
struct OcclusionScene {
  std::shared_ptr<lumo::Renderer> renderer;
  lumo::AmbientOcclusionSettings settings = BenchSettings();
  std::shared_ptr<lumo::Canvas> positions, normals, map;
  std::unique_ptr<pendrel::bench::AmbientOcclusionByHand> byHand;
  // The per-layer maps: a floor (receiving) meeting a wall (casting).
  BenchComposition composition;
  std::shared_ptr<lumo::Camera> camera;
  std::vector<lumo::OcclusionLayerGroup> groups;
  lumo::AmbientOcclusionMapCache maps;

  // The context must exist before any GL object below is made. targets is local: it is uploaded to
  // the canvases and to byHand, then freed.
  OcclusionScene() {
    pendrel::bench::EnsureContext();
    kavo::lumo::LumoRendererOptions options;
    options.surfaceWidth = kWidth;
    options.surfaceHeight = kHeight;
    renderer = kavo::lumo::CreateLumoRenderer(options);
    kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
    const CornerTargets targets;
    positions = FloatCanvas(GL_RGBA32F, targets.positions);
    normals = FloatCanvas(GL_RGBA16F, targets.normals);
    // The map starts black, so pixels the passes never write read as 0.
    std::vector<uint8_t> black(static_cast<size_t>(kWidth) * kHeight * 4, 0);
    auto mapTexture = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA8, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                                                            kWidth * 4, black.data(), GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    map = std::make_shared<lumo::Canvas>(mapTexture);
    map->SetSize(kWidth, kHeight, 2);
    byHand = std::make_unique<pendrel::bench::AmbientOcclusionByHand>(kWidth, kHeight, targets.positions,
                                                                      targets.normals);

    // Eye at (0, 150, 350) looking at (0, -30, -60), 640x360.
    const lumo::Point3 eye{0, 150, 350}, target{0, -30, -60};
    // A look-at basis: z points from the target to the eye along (0, 180, 410), x = up × z, y = z
    // × x. The columns get the axes and the eye, giving camera-to-world; Invert turns it into the
    // view matrix.
    const lumo::Vector3 z = lumo::vec::Normalised(eye - target);
    const lumo::Vector3 x = lumo::vec::Normalised(lumo::vec::Cross({0, 1, 0}, z));
    const lumo::Vector3 y = lumo::vec::Cross(z, x);
    Matrix4 view;
    view(0, 0) = x.x, view(1, 0) = x.y, view(2, 0) = x.z;
    view(0, 1) = y.x, view(1, 1) = y.y, view(2, 1) = y.z;
    view(0, 2) = z.x, view(1, 2) = z.y, view(2, 2) = z.z;
    view(0, 3) = eye.x, view(1, 3) = eye.y, view(2, 3) = eye.z;
    view.Invert();
    // Near plane 1, far plane 10000, aspect 640/360 ≈ 1.78.
    camera = lumo::Camera::Construct(
        kWidth, kHeight, 1.0f,
        lumo::PerspectiveViewFrustum::Construct(view, 1.0f, 10000.0f, static_cast<float>(kWidth) / kHeight, 1.0f));
    // The floor is turned a quarter turn (-π/2) about x and the wall is not. Both are 400 on a
    // side; the floor only receives and the wall only casts.
    Matrix4 floorPlacement;
    floorPlacement.Translate(-200, -50, 200);
    floorPlacement.RotateX(-1.5707963f);
    Matrix4 wallPlacement;
    wallPlacement.Translate(-200, -50, -200);
    groups.push_back({Layer(OpaqueLayerMaterial(), floorPlacement, 400, false, true, L"floor"),
                      Layer(OpaqueLayerMaterial(), wallPlacement, 400, true, false, L"wall")});
  }

  // The result lands in map, which CheckSame reads back. glFinish makes the timed span include the
  // GPU work, not just its submission.
  void Ours() {
    lumo::CanvasSurface& surface = *renderer->Surface();
    surface.Bind();
    surface.AttachCanvas(map);
    renderer->GetAmbientOcclusionRenderer().Render(*renderer, settings, positions, normals, 2);
    surface.AttachCanvas(map);
    surface.Unbind(false);
    glFinish();
  }

  // The same kernel as Ours, so the times compare equal work.
  void Direct() {
    byHand->Render(KernelOf(settings));
    glFinish();
  }

  // Clearing first makes every call build the maps anew, and makes MapCount count one call's maps.
  void LayerMaps() {
    maps.Clear();
    renderer->Surface()->Bind();
    lumo::RenderLayerDepthMaps(*renderer->PositionNormalPasses(), *renderer, camera, composition, groups, 2, maps);
    renderer->Surface()->Unbind(false);
    glFinish();
  }

  // Both must give the same occlusion before their times mean anything; the
  // layer maps must make the floor's map, darker somewhere.
  void CheckSame() {
    // Each side runs once, so both outputs hold a fresh result.
    Ours();
    Direct();
    const std::vector<uint8_t> ours = ReadRGBA8(map->TextureName());
    const std::vector<uint8_t> direct = ReadRGBA8(byHand->Result());
    size_t differing = 0, occluded = 0, white = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
      // All four channels are compared, allowing 1 step of rounding.
      if (std::abs(static_cast<int>(ours[i]) - static_cast<int>(direct[i])) > 1) ++differing;
      // Only the red channel is counted. Requiring both occluded and pure-white pixels keeps two
      // blank or two uniformly dark results from passing as equal.
      if (i % 4 == 0 && direct[i] < 200) ++occluded;
      if (i % 4 == 0 && direct[i] == 255) ++white;
    }
    if (differing != 0 || occluded == 0 || white == 0) {
      std::fprintf(stderr, "occlusion passes differ at %zu of %zu values (%zu occluded, %zu white)\n", differing,
                   ours.size(), occluded, white);
      // Exit code 2, which sets a failed check apart from a missed goal.
      std::exit(2);
    }
    LayerMaps();
    const auto floorMap = maps.FindMap(lumo::DepthMapKey(*groups[0][0]));
    // Only the floor receives, so exactly one map is expected, and it must be the floor's.
    if (maps.MapCount() != 1 || !floorMap) {
      std::fprintf(stderr, "the layer maps made %zu maps, the floor's %s\n", maps.MapCount(),
                   floorMap ? "among them" : "not");
      std::exit(2);
    }
    const auto& texture = *floorMap->Texture();
    std::vector<uint8_t> floorPixels(static_cast<size_t>(texture.width) * texture.height * 4);
    glBindTexture(GL_TEXTURE_2D, texture.name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, floorPixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    size_t dark = 0, darkest = 255;
    for (size_t i = 0; i < floorPixels.size(); i += 4) {
      // Red below 240 counts as darkened; darkest is only reported.
      dark += floorPixels[i] < 240 ? 1 : 0;
      darkest = std::min<size_t>(darkest, floorPixels[i]);
    }
    if (dark == 0) {
      std::fprintf(stderr, "the floor's occlusion map shows no occlusion (darkest %zu, %dx%d)\n", darkest,
                   texture.width, texture.height);
      std::exit(2);
    }
  }
};

// Function-local statics: the scene is built and checked once, on the first call from whichever
// benchmark runs first. The comma expression runs CheckSame as checked's initializer.
OcclusionScene& Scene() {
  static OcclusionScene scene;
  static bool checked = (scene.CheckSame(), true);
  (void)checked;
  return scene;
}

// Times Ours against Direct, alternating which runs first, and records their ratio against kGoal.
void BM_AmbientOcclusion640x360_Ratio(benchmark::State& state) {
  OcclusionScene& scene = Scene();
  pendrel::bench::AlternatedRatio(state, [&] { scene.Ours(); }, [&] { scene.Direct(); },
                                  "AmbientOcclusionRenderer::Render 640x360 / by hand", kGoal);
}
// Real time counts the waits in glFinish, which CPU time may not. The minimum of 12 s gives many
// iterations at millisecond scale.
BENCHMARK(BM_AmbientOcclusion640x360_Ratio)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(12.0);

// The layer path runs its position and normal pass as well as the two occlusion passes, while
// Direct runs only the occlusion passes.
void BM_LayerOcclusionMaps640x360_Ratio(benchmark::State& state) {
  OcclusionScene& scene = Scene();
  pendrel::bench::AlternatedRatio(state, [&] { scene.LayerMaps(); }, [&] { scene.Direct(); },
                                  "RenderLayerDepthMaps, 1 receiver / by-hand AO", 0.0);
}
BENCHMARK(BM_LayerOcclusionMaps640x360_Ratio)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(8.0);

}  // namespace

// Runs the registered benchmarks and hands the recorded ratios, under this title, to RunAndJudge
// for the exit status.
int main(int argc, char** argv) {
  return pendrel::bench::RunAndJudge(
      argc, argv, "Ambient occlusion at 640x360 (10 samples, blur radius 5) against the same passes by hand");
}
