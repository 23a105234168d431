// The shadow caster pass, pass 0: four flat receivers sharing one RGBA8
// target and 200 seeded caster quads whose materials keep their pictures,
// cleared and drawn through the shadow-map renderer (ClearTargets, then
// RenderShadowLayers); against a hand-written GL pass that clears the same
// target and draws the same quads with the same GLSL, uniforms and vertex
// data (vertices, textures and targets made before timing). Both results are
// compared once before timing. 1024x1024 and 256x256 targets, glFinish per
// iteration, interleaved in one run. Goals: ratio <= 1.15 at 1024x1024,
// <= 1.4 at 256x256; the program exits with 1 when a ratio misses its goal.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/AlternatedPair.h"
#include "bench/ShadowCasterByHand.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapProgram.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapRenderer.h"
#include "modules/lumo/lumolib/shadows/ShadowDrawState.h"
#include "platform/gl/EglContext.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/lumofactory/ShadowCasterPrograms.h"

namespace {

namespace lumo = kavo::lumo::lib;
using lumo::Matrix4;

// Caster count; every caster gets its own texture, material and quad.
constexpr int kCasters = 200;
// Caster textures are 16x16 RGBA, so 16 * 16 * 4 = 1024 bytes each, with a row stride of 64 bytes.
constexpr int kCasterTexture = 16;
constexpr double kGoalLarge = 1.15;
constexpr double kGoalSmall = 1.4;

using pendrel::bench::KeptPictureMaterial;

// Builds the placement matrix that Quad passes when it creates a triangle list.
Matrix4 Translation(float x, float y, float z) {
  Matrix4 m;
  m.Translate(x, y, z);
  return m;
}

// Builds one size x size polygon list placed at (x, y, z), with the given material. Only casters
// have castShadows set, and the name is used for both name arguments.
std::shared_ptr<lumo::TriangleList> Quad(const std::shared_ptr<lumo::AbstractMaterial>& material, float x, float y,
                                         float z, int32_t size, bool casts, const std::wstring& name) {
  auto properties = lumo::MaterialProperties::Create();
  properties->castShadows = casts;
  auto mode = std::make_shared<lumo::TextureEnvMode>();
  lumo::TextureEnvMode::Construct(*mode, 1, kavo::project::KavoColor(1.0f, 1.0f, 1.0f, 1.0f, false), 0.0f);
  lumo::TriangleListOptionBytes options;
  options.motionBlur = 0;
  return lumo::CreatePolygonTriangleList(nullptr, 1, 7, {0, 0}, {1, 1}, size, size, Matrix4(),
                                         Translation(x, y, z), {}, 0.0f, mode, lumo::TriangleListCallerData{},
                                         material, zytl::ZyID(), name, name, properties, lumo::TriangleListType_3D,
                                         options, zytl::ZyID(), 0, 0, 0, 0, nullptr);
}

// Holds one target size's renderer, light camera, four maps and one group of 204 lists: the 4
// receivers first, then the 200 casters. The constructor also builds the baseline's own target,
// framebuffer, program and pre-emitted vertex data. Ours and Direct draw the same pass into
// different targets, and CheckSame compares them.
struct ShadowScene {
  int size;
  std::shared_ptr<lumo::Renderer> renderer;
  std::shared_ptr<lumo::Camera> light;
  std::vector<std::shared_ptr<lumo::AlphaShadowMap>> maps;
  std::vector<lumo::TriangleListVector> groups;
  std::vector<std::shared_ptr<KeptPictureMaterial>> materials;
  alignas(8) unsigned char lookupBytes[64] = {};
  // The baseline's own target, program and data.
  std::shared_ptr<zytl::gl::ZyTexture> directTarget;
  GLuint directFb = 0;
  std::shared_ptr<lumo::AlphaShadowMapProgram> directProgram;
  // Filled at the end of the constructor, from the caster lists and from the maps.
  pendrel::bench::ShadowCastersByHand byHand;

  // The order matters. The renderer and its GL members come first because the pool, maps and
  // programs all use them. The maps must exist before their channel masks and planes are copied
  // into byHand.
  explicit ShadowScene(int sizeValue) : size(sizeValue) {
    kavo::lumo::LumoRendererOptions options;
    options.surfaceWidth = size;
    options.surfaceHeight = size;
    renderer = kavo::lumo::CreateLumoRenderer(options);
    kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
    Matrix4 eye;
    eye.Translate(0.0f, 0.0f, 1000.0f);  // at (0, 0, 1000) looking down -z
    Matrix4 view = eye;
    view.Invert();
    // The light sits at (0, 0, 1000), so it is above every receiver (z 0 to -300) and every caster
    // (z 40 to 600).
    light = lumo::CreateLightFrustums(view, size, size, lumo::kLightAxisFrustum, 1.0f);

    auto pool = renderer->GetResourcePool();
    // alpha and spread are each taken from the pool once and passed to all four maps, so all four
    // maps draw into the same target pair.
    auto alpha = pool->GetTexture(size, size, GL_RGBA8, lumo::SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr);
    auto spread = pool->GetTexture(size, size, GL_RGBA8, lumo::SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr);
    auto receiverMaterial = std::make_shared<KeptPictureMaterial>(kCasterTexture);
    // Receiver depths, one for each map index k.
    const float depths[4] = {0.0f, -50.0f, -120.0f, -300.0f};
    lumo::TriangleListVector group;
    for (int k = 0; k < 4; ++k) {
      auto receiver = Quad(receiverMaterial, -600, -600, depths[k], 1200, false, L"receiver" + std::to_wstring(k));
      group.push_back(receiver);
      // The plane's origin is the receiver's centre depth. Its normal is (0, 0, 1), except for
      // receiver 1, which alone gets (0, 0, -1).
      const lumo::ShadowPlane plane{{0, 0, depths[k]}, {0, 0, k == 1 ? -1.0f : 1.0f}, {0, 1, 0}};
      maps.push_back(std::make_shared<lumo::AlphaShadowMap>(receiver->SecondName(), receiver, plane, light, alpha,
                                                            spread, k, lumo::kLightAxisFrustum, pool));
    }
    // The fixed seed gives the same casters on every run. The baseline is built from these same
    // lists, so both passes see identical geometry.
    std::mt19937 random(74);
    // Casters span x and y in [-380, 380], z in [40, 600] and sides of 30 to 140 units, with alpha
    // 24 to 200. A caster at the far corner with side 140 therefore still lies inside the
    // 1200-wide receivers, which run from -600 to 600.
    std::uniform_real_distribution<float> place(-380.0f, 380.0f);
    std::uniform_real_distribution<float> height(40.0f, 600.0f);
    std::uniform_int_distribution<int> side(30, 140);
    std::uniform_int_distribution<int> alphaValue(24, 200);
    for (int c = 0; c < kCasters; ++c) {
      // Every byte of pixels, in all four channels, is set to a, so each caster texture has one
      // uniform value.
      const uint8_t a = static_cast<uint8_t>(alphaValue(random));
      std::vector<uint8_t> pixels(static_cast<size_t>(kCasterTexture) * kCasterTexture * 4, a);
      auto texture = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA8, kCasterTexture, kCasterTexture, GL_RGBA,
                                                           GL_UNSIGNED_BYTE, kCasterTexture * 4, pixels.data(),
                                                           GL_LINEAR);
      auto material = std::make_shared<KeptPictureMaterial>(kCasterTexture);
      material->SetKeptCanvas(std::make_shared<lumo::Canvas>(texture));
      material->KeptCanvas()->SetSize(kCasterTexture, kCasterTexture, 2);
      materials.push_back(material);
      // The side is drawn before the place and height values in the call below.
      const int s = side(random);
      group.push_back(Quad(material, place(random), place(random), height(random), s, true,
                           L"caster" + std::to_wstring(c)));
    }
    // The renderer's pass receives one group that holds every list.
    groups.push_back(group);

    // The baseline: the same GLSL, compiled on its own; the vertices the
    // lists emit, made now.
    directTarget = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA8, size, size, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr,
                                                         GL_LINEAR);
    // A separate framebuffer over directTarget, so the baseline never writes into the maps'
    // targets. The constructor throws if the attachment is incomplete.
    glGenFramebuffers(1, &directFb);
    glBindFramebuffer(GL_FRAMEBUFFER, directFb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, directTarget->name, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) throw std::runtime_error("incomplete");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Built from the same factory as the renderer's caster program, so the baseline runs the same
    // GLSL.
    directProgram = kavo::lumo::MakeShadowCasterProgram(kavo::lumo::ShadowCasterKind_Flat, 4, 0);
    directProgram->Build();
    // Starts at 4 to skip the receivers. byHand's vertices, textures and extents hold one entry
    // per caster, in caster order.
    for (size_t i = 4; i < group.size(); ++i) {
      const auto& canvas = group[i]->Material()->KeptCanvas();
      const std::array<float, 2> extents = canvas->TextureExtent();
      std::vector<float> floats;
      // ShadowCastersByHand reads the emitted floats as 14 per vertex, so the vertex count is
      // floats.size() / 14.
      group[i]->EmitPolygon(false, false, true, false, true, extents[0], extents[1], floats, false, false);
      byHand.vertices.push_back(std::move(floats));
      byHand.textures.push_back(canvas->TextureName());
      byHand.extents.push_back(extents);
    }
    // Map k's mask fills channels[4k] to channels[4k + 3], so map 2 uses indices 8 to 11. Its
    // normal, origin and light position are appended 3 floats each, at [3k, 3k + 2] of each
    // vector, which matches the 4-element uniform arrays set in Draw.
    for (int k = 0; k < 4; ++k) {
      const auto mask = maps[static_cast<size_t>(k)]->ChannelMask();
      byHand.channels[k * 4 + 0] = mask.R();
      byHand.channels[k * 4 + 1] = mask.G();
      byHand.channels[k * 4 + 2] = mask.B();
      byHand.channels[k * 4 + 3] = mask.A();
      const auto& m = *maps[static_cast<size_t>(k)];
      byHand.planes.insert(byHand.planes.end(), {m.PlaneNormal().x, m.PlaneNormal().y, m.PlaneNormal().z});
      byHand.origins.insert(byHand.origins.end(), {m.PlaneOrigin().x, m.PlaneOrigin().y, m.PlaneOrigin().z});
      byHand.lights.insert(byHand.lights.end(), {m.LightPosition().x, m.LightPosition().y, m.LightPosition().z});
    }
  }

  // One timed pass of ours: clear the targets, draw the shadow layers, unbind the renderer's
  // surface, then wait for the GPU.
  void Ours() {
    lumo::AlphaShadowMapRenderer& shadows = *renderer->AlphaShadowMaps();
    shadows.MainState().ClearTargets(*renderer, 0, maps, 0, 3);
    shadows.RenderShadowLayers(nullptr, *renderer, size, size, 2, 1.0f, nullptr, light, groups, 0, maps,
                               *reinterpret_cast<lumo::RenderLookupTables*>(lookupBytes));
    renderer->Surface()->Unbind(false);
    // glFinish makes each iteration include the GPU's work, just as Direct does, so the ratio
    // compares finished frames.
    glFinish();
  }

  // Clears to zero, then draws with additive GL_ONE, GL_ONE blending, so overlapping casters sum
  // channel by channel. Afterwards it resets the program, the blending and the framebuffer binding
  // to their defaults.
  void Direct() {
    glBindFramebuffer(GL_FRAMEBUFFER, directFb);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glViewport(0, 0, size, size);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE);
    // Set on every call. Draw sends it as both components of the textureSize uniform, so here that
    // is (16, 16).
    byHand.textureSize = kCasterTexture;
    byHand.Draw(*directProgram, *light);
    glUseProgram(0);
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFinish();
  }

  // Reads mip level 0 as RGBA bytes. A 1024 target gives 1024 * 1024 * 4 = 4,194,304 bytes.
  static std::vector<uint8_t> Read(GLuint texture, int size) {
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
  }

  // Both passes must draw the same shadows before their times mean
  // anything.
  void CheckSame() {
    // Runs both passes once, then compares map 0's alpha target, which all four maps share,
    // against the baseline's target.
    Ours();
    Direct();
    const std::vector<uint8_t> ours = Read(maps[0]->AlphaTarget()->name, size);
    const std::vector<uint8_t> direct = Read(directTarget->name, size);
    size_t differing = 0, covered = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
      // A difference of 1 is allowed per byte: 120 against 121 passes, 120 against 122 counts as
      // differing.
      if (std::abs(static_cast<int>(ours[i]) - static_cast<int>(direct[i])) > 1) ++differing;
      // A baseline with no non-zero byte fails as well, so two empty targets cannot count as a
      // match.
      if (direct[i] != 0) ++covered;
    }
    if (differing != 0 || covered == 0) {
      std::fprintf(stderr, "shadow passes differ at %zu of %zu values (%zu covered)\n", differing, ours.size(),
                   covered);
      // Exit code 2 keeps a mismatch apart from a missed goal, which exits with 1.
      std::exit(2);
    }
  }
};

// The function-local statics run once, in order, on the first call: the context, then the 1024
// scene, then the 256 scene, then one CheckSame on each. Any size other than 1024 returns the 256
// scene.
ShadowScene& SceneOfSize(int size) {
  // The comma expression lets a static bool run the context creation exactly once, before any
  // scene builds GL objects.
  static bool context = (kavo::platform::CreateAndMakeCurrentHeadless(), true);
  (void)context;
  static ShadowScene large(1024);
  static ShadowScene small(256);
  static bool checked = (large.CheckSame(), small.CheckSame(), true);
  (void)checked;
  return size == 1024 ? large : small;
}

// Ours is passed first and the baseline second; the label and goal go to AlternatedRatio.
void BM_ShadowPass1024_Ratio(benchmark::State& state) {
  ShadowScene& scene = SceneOfSize(1024);
  pendrel::bench::AlternatedRatio(state, [&] { scene.Ours(); }, [&] { scene.Direct(); },
                                  "Shadow caster pass 0 at 1024x1024 / by hand", kGoalLarge);
}
// MinTime(2.0) asks for at least two seconds of iterations.
BENCHMARK(BM_ShadowPass1024_Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ShadowPass256_Ratio(benchmark::State& state) {
  ShadowScene& scene = SceneOfSize(256);
  pendrel::bench::AlternatedRatio(state, [&] { scene.Ours(); }, [&] { scene.Direct(); },
                                  "Shadow caster pass 0 at 256x256 / by hand", kGoalSmall);
}
BENCHMARK(BM_ShadowPass256_Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// RunAndJudge stands in for BENCHMARK_MAIN, and its result becomes the exit status.
int main(int argc, char** argv) {
  return pendrel::bench::RunAndJudge(
      argc, argv, "Shadow caster pass 0 (4 receivers, 200 kept-picture casters) against the same draws by hand");
}
