// The alpha shadow map cache for one spot light (one frustum): four flat
// receivers on one target pair, 100 seeded caster quads whose materials
// keep their pictures, diffusion 0.5, 512x512 maps, the cache cleared per
// iteration (UpdateShadowMaps: scene collection, light camera, maps,
// clears, caster passes 0 and 1, spread and alpha blurs); against a
// hand-written GL sequence drawing the same pixels: the same clears, the
// same caster draws with the same GLSL and uniforms, and the same blur
// passes with the same GLSL and pass counts (geometry, programs and targets
// made before timing). Both alpha targets are compared once before timing.
// glFinish per iteration, interleaved in one run. Goal: ratio <= 1.25; the
// program exits with 1 when the ratio misses it.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/AlternatedPair.h"
#include "bench/ShadowCasterByHand.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lighting/LightData.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/ShadowCasterSources.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapCache.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapProgram.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapRenderer.h"
#include "modules/lumo/lumolib/shadows/ShadowLightRules.h"
#include "platform/gl/EglContext.h"
#include "siblings/lumofactory/DepthOfFieldPrograms.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/lumofactory/ShadowBlurPrograms.h"
#include "siblings/lumofactory/ShadowCasterPrograms.h"

namespace {

namespace lumo = kavo::lumo::lib;
using lumo::Matrix4;

// Both the cache's maps and the baseline's alpha, spread and scratch textures are 512x512.
constexpr int kMapSize = 512;
constexpr int kCasters = 100;
constexpr int kCasterTexture = 16;
// Set as the light's shadow diffusion, and also sent to the baseline's blur uniforms and to
// BlurPassCount, so both sides blur with the same value.
constexpr float kDiffusion = 0.5f;
constexpr double kGoal = 1.25;

using pendrel::bench::KeptPictureMaterial;

// A kept-picture material of the Composition kind that also acts as the shadow scene source.
// UpdateShadowMaps receives it as a pointer and reads the scene tree, filled in by CacheScene's
// constructor, through ShadowScene.
class CacheBenchComposition : public KeptPictureMaterial, public lumo::ShadowSceneSource {
 public:
  CacheBenchComposition() : KeptPictureMaterial(kCasterTexture, lumo::MaterialKind_Composition) {}
  std::shared_ptr<lumo::PrimitiveTree> ShadowScene() override { return tree; }
  lumo::RenderLookupTables& ShadowLookupTables() override {
    return *reinterpret_cast<lumo::RenderLookupTables*>(lookupBytes);
  }
  std::shared_ptr<lumo::PrimitiveTree> tree = std::make_shared<lumo::PrimitiveTree>();
  alignas(8) unsigned char lookupBytes[64] = {};
};

// Builds one size x size polygon list at (x, y, z). A caster has castShadows set and
// receiveShadows cleared; a receiver has the opposite. The options are left default-constructed.
std::shared_ptr<lumo::TriangleList> CacheQuad(const std::shared_ptr<lumo::AbstractMaterial>& material, float x, float y,
                                              float z, int32_t size, bool casts, const std::wstring& name) {
  auto properties = lumo::MaterialProperties::Create();
  properties->castShadows = casts;
  properties->receiveShadows = !casts;
  auto mode = std::make_shared<lumo::TextureEnvMode>();
  lumo::TextureEnvMode::Construct(*mode, 1, kavo::project::KavoColor(1.0f, 1.0f, 1.0f, 1.0f, false), 0.0f);
  lumo::TriangleListOptionBytes options;
  Matrix4 placement;
  placement.Translate(x, y, z);
  return lumo::CreatePolygonTriangleList(nullptr, 1, 7, {0, 0}, {1, 1}, size, size, Matrix4(), placement, {}, 0.0f,
                                         mode, lumo::TriangleListCallerData{}, material, zytl::ZyID(), name, name,
                                         properties, lumo::TriangleListType_3D, options, zytl::ZyID(), 0, 0, 0, 0,
                                         nullptr);
}

// Reads mip level 0 as RGBA bytes; a 512 map gives 1,048,576 bytes.
std::vector<uint8_t> ReadTexture(GLuint texture, int size) {
  std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return pixels;
}

// Holds the scene and cache that UpdateShadowMaps works on, plus the baseline's textures, single
// framebuffer, caster and blur programs, and blur parameters. The constructor runs Ours once so
// that the baseline can copy its light camera, planes, channel masks, blur radii and pass count
// from the maps the cache built.
struct CacheScene {
  std::shared_ptr<lumo::Renderer> renderer;
  CacheBenchComposition composition;
  std::shared_ptr<lumo::LightData> light = std::make_shared<lumo::LightData>();
  std::shared_ptr<lumo::Camera> compositionCamera;
  // Sized to kMapSize, which is what the baseline's textures and viewports assume.
  lumo::AlphaShadowMapCache cache{kMapSize, kMapSize};
  std::vector<std::shared_ptr<KeptPictureMaterial>> materials;

  // The baseline's targets, programs and data.
  std::shared_ptr<zytl::gl::ZyTexture> alpha, spread, scratch, surfaceCanvas;
  GLuint fb = 0;
  std::shared_ptr<lumo::AlphaShadowMapProgram> additive, maximum;
  lumo::AlphaShadowMapRenderer::BlurProgram spreadBlur, alphaBlur;
  std::shared_ptr<lumo::Camera> lightCamera;
  pendrel::bench::ShadowCastersByHand byHand;
  // r0 holds the channel distances. r starts as a copy of r0 before it is passed to BlurPassCount.
  // Blur sends r as radii and sends r0 as unclampedRadii, the latter only for the alpha blur.
  std::array<float, 4> r0{}, r{};
  // Both are replaced in the constructor with the renderer's values, so the baseline draws the
  // same number of passes with the same step.
  int passes = 1;
  float blurStep = 1.0f;

  // The renderer's surface is 256x256, which is also the size of surfaceCanvas. The light and the
  // composition camera both sit at (0, 0, 1000); the camera is a perspective frustum from 1 to
  // 10000.
  CacheScene() {
    kavo::lumo::LumoRendererOptions options;
    options.surfaceWidth = 256;
    options.surfaceHeight = 256;
    renderer = kavo::lumo::CreateLumoRenderer(options);
    kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
    Matrix4 eye;
    eye.Translate(0.0f, 0.0f, 1000.0f);
    // A fixed id, because the maps are later looked up by light->id.ToWString().
    light->id = zytl::ZyID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    light->visible = true;
    light->kind = 3;
    light->matrix = eye;
    light->castShadows = true;
    light->spotHalfAngle = 0.45f;
    light->shadowDiffusion = kDiffusion;
    Matrix4 view = eye;
    view.Invert();
    compositionCamera = lumo::Camera::Construct(
        256, 256, 1.0f, lumo::PerspectiveViewFrustum::Construct(view, 1.0f, 10000.0f, 1.0f, 1.0f));

    auto receiverMaterial = std::make_shared<KeptPictureMaterial>(kCasterTexture);
    const float depths[4] = {0.0f, -50.0f, -120.0f, -300.0f};
    lumo::TriangleListVector lists;
    for (int k = 0; k < 4; ++k)
      lists.push_back(
          CacheQuad(receiverMaterial, -600, -600, depths[k], 1200, false, L"receiver" + std::to_wstring(k)));
    // Fixed seed, so the same 100 casters appear on every run.
    std::mt19937 random(75);
    std::uniform_real_distribution<float> place(-380.0f, 380.0f);
    std::uniform_real_distribution<float> height(40.0f, 600.0f);
    std::uniform_int_distribution<int> side(30, 140);
    std::uniform_int_distribution<int> alphaValue(24, 200);
    for (int c = 0; c < kCasters; ++c) {
      const uint8_t a = static_cast<uint8_t>(alphaValue(random));
      std::vector<uint8_t> pixels(static_cast<size_t>(kCasterTexture) * kCasterTexture * 4, a);
      auto texture =
          std::make_shared<zytl::gl::ZyTexture>(GL_RGBA8, kCasterTexture, kCasterTexture, GL_RGBA, GL_UNSIGNED_BYTE,
                                                kCasterTexture * 4, pixels.data(), GL_LINEAR);
      auto material = std::make_shared<KeptPictureMaterial>(kCasterTexture);
      material->SetKeptCanvas(std::make_shared<lumo::Canvas>(texture));
      material->KeptCanvas()->SetSize(kCasterTexture, kCasterTexture, 2);
      materials.push_back(material);
      lists.push_back(CacheQuad(material, place(random), place(random), height(random), side(random), true,
                                L"caster" + std::to_wstring(c)));
    }
    // The tree must hold all 104 lists and be built before Ours runs, because ShadowScene hands
    // this tree to the cache.
    for (const auto& list : lists) composition.tree->AddTriangleList(list, 0);
    composition.tree->InsertAll();
    composition.tree->FinishBuild();

    // One run of ours gives the light camera and planes the baseline uses.
    Ours();
    // Looked up with the same scene name and light that Ours passed to UpdateShadowMaps. The
    // constructor throws unless there are exactly four maps, because byHand's uniform arrays hold
    // four.
    const auto maps = cache.Maps(L"scene", light->id.ToWString());
    if (maps.size() != 4) throw std::runtime_error("expected four maps");
    // Every caster draw in the baseline uses map 0's light camera.
    lightCamera = maps[0]->LightCamera();
    for (int k = 0; k < 4; ++k) {
      const auto& m = *maps[static_cast<size_t>(k)];
      const auto mask = m.ChannelMask();
      byHand.channels[k * 4 + 0] = mask.R();
      byHand.channels[k * 4 + 1] = mask.G();
      byHand.channels[k * 4 + 2] = mask.B();
      byHand.channels[k * 4 + 3] = mask.A();
      byHand.planes.insert(byHand.planes.end(), {m.PlaneNormal().x, m.PlaneNormal().y, m.PlaneNormal().z});
      byHand.origins.insert(byHand.origins.end(), {m.PlaneOrigin().x, m.PlaneOrigin().y, m.PlaneOrigin().z});
      byHand.lights.insert(byHand.lights.end(), {m.LightPosition().x, m.LightPosition().y, m.LightPosition().z});
    }
    lumo::ShadowChannelDistances(maps, *maps[0], r0);
    r = r0;
    // The pass count and the blur step come from the renderer's shadow map renderer, so the
    // baseline blurs exactly as many times as ours.
    passes = renderer->AlphaShadowMaps()->BlurPassCount(kDiffusion, r);
    blurStep = renderer->AlphaShadowMaps()->BlurStep();

    // Three same-size RGBA targets. alpha and spread hold the results, and scratch is the middle
    // stop when each blur goes from source to scratch and back.
    auto texture = [] {
      return std::make_shared<zytl::gl::ZyTexture>(GL_RGBA, kMapSize, kMapSize, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr,
                                                   GL_LINEAR);
    };
    alpha = texture();
    spread = texture();
    scratch = texture();
    surfaceCanvas =
        std::make_shared<zytl::gl::ZyTexture>(GL_RGBA, 256, 256, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr, GL_LINEAR);
    // One framebuffer for every baseline draw; Attach switches its colour attachment before each
    // use.
    glGenFramebuffers(1, &fb);
    // Both caster programs come from the same factory and differ only in the last argument. Direct
    // draws additive under GL_FUNC_ADD into alpha and maximum under GL_MAX into spread.
    additive = kavo::lumo::MakeShadowCasterProgram(kavo::lumo::ShadowCasterKind_Flat, 4, 0);
    additive->Build();
    byHand.textureSize = kCasterTexture;
    maximum = kavo::lumo::MakeShadowCasterProgram(kavo::lumo::ShadowCasterKind_Flat, 4, 1);
    maximum->Build();
    spreadBlur = kavo::lumo::MakeShadowSpreadBlurProgram();
    alphaBlur = kavo::lumo::MakeShadowAlphaBlurProgram();
    // Starts at 4 to skip the receivers. There is one entry per caster, in list order.
    for (size_t i = 4; i < lists.size(); ++i) {
      const auto& canvas = lists[i]->Material()->KeptCanvas();
      const std::array<float, 2> extents = canvas->TextureExtent();
      std::vector<float> floats;
      lists[i]->EmitPolygon(false, false, true, false, true, extents[0], extents[1], floats, false, false);
      byHand.vertices.push_back(std::move(floats));
      byHand.textures.push_back(canvas->TextureName());
      byHand.extents.push_back(extents);
    }
  }

  void Ours() {
    // Clearing the cache first makes every call rebuild its maps instead of finding them cached.
    cache.Clear();
    cache.UpdateShadowMaps(0, *renderer, 2, compositionCamera, 1.0, L"scene", {light}, &composition);
    glFinish();
  }

  // Binds fb and attaches level 0 of the texture. The completeness of the attachment is not
  // checked here.
  void Attach(GLuint texture) {
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
  }

  // Sets the viewport to the cleared texture's size, so Clear on the 256 canvas leaves a 256
  // viewport behind.
  void Clear(GLuint texture, int size) {
    Attach(texture);
    glViewport(0, 0, size, size);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  // The blend state comes from the caller. The viewport is set to the full map before drawing.
  void Casters(const lumo::AlphaShadowMapProgram& program, GLuint target) {
    Attach(target);
    glViewport(0, 0, kMapSize, kMapSize);
    byHand.Draw(program, *lightCamera);
  }

  // Clears target, then draws a quad covering the whole map `passes` times, with passIndex set
  // each time. Positions run from 0 to 512 in pixels through the pixel ortho matrix, and coords
  // from 0 to 1. source goes on unit 0, and the spread sampler is set to unit 1 only when the
  // program has that uniform. No viewport is set here, so this relies on the 512 viewport that
  // Casters leaves behind, and on the blend equation the caller chose.
  void Blur(const lumo::AlphaShadowMapRenderer::BlurProgram& blur, int direction, GLuint source, GLuint target,
            bool unclamped) {
    Attach(target);
    glClear(GL_COLOR_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source);
    glUseProgram(blur.program->Name());
    const Matrix4 projection = zytl::gl::PixelOrthoMatrix(kMapSize, kMapSize, kMapSize, kMapSize, 1.0f);
    glUniformMatrix4fv(blur.matrix, 1, GL_FALSE, projection.Data());
    glUniform1i(blur.source, 0);
    if (blur.spread >= 0) glUniform1i(blur.spread, 1);
    glUniform1f(blur.direction, static_cast<float>(direction));
    // The size of one texel in texture coordinates: 1 / 512, about 0.00195.
    glUniform2f(blur.texelSize, 1.0f / kMapSize, 1.0f / kMapSize);
    if (unclamped) glUniform4fv(blur.unclampedRadii, 1, r0.data());
    glUniform1f(blur.diffusion, kDiffusion);
    glUniform4fv(blur.radii, 1, r.data());
    glUniform1f(blur.blurStep, blurStep);
    const float w = kMapSize;
    const float positions[] = {0.0f, 0.0f, w, 0.0f, 0.0f, w, w, w};
    const float coords[] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(8);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(8, 2, GL_FLOAT, GL_FALSE, 0, coords);
    for (int i = 0; i < passes; ++i) {
      glUniform1f(blur.passIndex, static_cast<float>(i));
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(8);
  }

  // Order: clear both targets; draw casters additively into alpha and by maximum into spread; blur
  // spread in direction 0 into scratch and direction 1 back; then blur alpha the same way while
  // spread sits on unit 1. Each blur ends in the texture it started from.
  void Direct() {
    Clear(alpha->name, kMapSize);
    Clear(spread->name, kMapSize);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glBlendEquation(GL_FUNC_ADD);
    Casters(*additive, alpha->name);
    // The spread blurs below still run under GL_MAX, because this equation is only reset after
    // them.
    glBlendEquation(GL_MAX);
    Casters(*maximum, spread->name);
    Blur(spreadBlur, 0, spread->name, scratch->name, false);
    Blur(spreadBlur, 1, scratch->name, spread->name, false);
    glBlendEquation(GL_FUNC_ADD);
    // spread is bound to unit 1 for the alpha blur's spread sampler. Blur only switches to unit 0,
    // so this binding stays for both alpha blur calls.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, spread->name);
    Blur(alphaBlur, 0, alpha->name, scratch->name, true);
    Blur(alphaBlur, 1, scratch->name, alpha->name, true);
    // Units 1 and 0 are unbound afterwards, so later draws do not sample leftover textures.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    glUseProgram(0);
    // The surface's two canvases are cleared at the end of ours.
    Clear(surfaceCanvas->name, 256);
    Clear(surfaceCanvas->name, 256);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFinish();
  }

  void CheckSame() {
    Ours();
    Direct();
    const auto maps = cache.Maps(L"scene", light->id.ToWString());
    // Map 0's alpha target is compared with the baseline's alpha, with the same ±1 tolerance and
    // the same rule against an empty result as in the caster bench. A failure exits with 2.
    const std::vector<uint8_t> ours = ReadTexture(maps[0]->AlphaTarget()->name, kMapSize);
    const std::vector<uint8_t> direct = ReadTexture(alpha->name, kMapSize);
    size_t differing = 0, covered = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
      if (std::abs(static_cast<int>(ours[i]) - static_cast<int>(direct[i])) > 1) ++differing;
      if (direct[i] != 0) ++covered;
    }
    if (differing != 0 || covered == 0) {
      std::fprintf(stderr, "soft shadow maps differ at %zu of %zu values (%zu covered)\n", differing, ours.size(),
                   covered);
      std::exit(2);
    }
  }
};

// The context is made first, then the scene, whose constructor already runs Ours once, and then
// one CheckSame. All of this happens only on the first call.
CacheScene& Scene() {
  static bool context = (kavo::platform::CreateAndMakeCurrentHeadless(), true);
  (void)context;
  static CacheScene scene;
  static bool checked = (scene.CheckSame(), true);
  (void)checked;
  return scene;
}

void BM_ShadowMapCache512_Ratio(benchmark::State& state) {
  CacheScene& scene = Scene();
  // Ours is passed first and the baseline second, with the label and kGoal.
  pendrel::bench::AlternatedRatio(
      state, [&] { scene.Ours(); }, [&] { scene.Direct(); },
      "UpdateShadowMaps, one spot light at 512x512, diffusion 0.5 / by hand", kGoal);
}
// MinTime(2.0) asks for at least two seconds of alternated iterations.
BENCHMARK(BM_ShadowMapCache512_Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// RunAndJudge's result becomes the program's exit status.
int main(int argc, char** argv) {
  return pendrel::bench::RunAndJudge(
      argc, argv,
      "Alpha shadow map cache update (4 receivers, 100 casters, soft shadows) against the same draws by hand");
}
