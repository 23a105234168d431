// Host overhead of one native 2D render: a 1920 x 1080 RGBA8 frame through a
// plug-in that copies its source with one GL draw, against the same draw
// made directly. Both run in one process on one headless GL context; the
// "ratio" counter of BM_HostRender_Ratio is host time / direct time (goal:
// at most 1.05).
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/manager/PluginManager.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "platform/gl/EglContext.h"
#include "sdk/kavo/KavoPlugin.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/plugins/AbstractPlugin2D.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/AudioVideoSettings.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"

extern "C" {
#include "common/KvGLDraw.h"
}

namespace {

namespace project = kavo::project;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 250;
const char* kCopyID = "5c0b7e11-2d4f-4b8a-910c-3e557a20610d";

tagKavoTexture Record(const zytl::gl::ZyTexture& texture) {
  tagKavoTexture record{};
  record.name = texture.Name();
  record.target = GL_TEXTURE_2D;
  record.internalFormat = static_cast<int32_t>(texture.InternalFormat());
  record.allocatedWidth = record.contentWidth = texture.Width();
  record.allocatedHeight = record.contentHeight = texture.Height();
  record.extentU = record.extentV = 1.0f;
  record.renderScaleX = record.renderScaleY = 1.0f;
  return record;
}

// What an application sets up once: context, manager, renderer, a project
// with one layer carrying the effect, and the frame's two textures.
struct Scene {
  project::SimpleCallbacks callbacks;
  std::shared_ptr<kavo::pendrel::PluginManager> manager;
  std::shared_ptr<project::AbstractPlugin2D> effect;
  std::shared_ptr<kavo::lumo::lib::Renderer> renderer;
  std::shared_ptr<project::Project> projectObject;
  std::shared_ptr<project::EffectInstance> instance;
  std::shared_ptr<zytl::gl::ZyTexture> source;
  std::shared_ptr<zytl::gl::ZyTexture> output;
  tagKavoTexture sourceRecord{};
  tagKavoTexture outputRecord{};
  project::Matrix4 clipMatrix;
  project::Matrix4 identity;

  Scene() {
    kavo::platform::CreateAndMakeCurrentHeadless();
    manager = kavo::pendrel::PluginManager::Create(nullptr, L"" PENDREL_BENCH_PLUGINS_WDIR, L"", L"Pendrel bench",
                                                   2000, &callbacks, kavo::pendrel::PluginManager::LoadNative,
                                                   kavo::pendrel::PluginManager::LogErrors, false, false, nullptr);
    effect = std::dynamic_pointer_cast<project::AbstractPlugin2D>(manager->PluginByID(zytl::ZyID::FromString(kCopyID)));
    if (!effect) throw std::runtime_error("the copy plug-in is not in " PENDREL_BENCH_PLUGINS_DIR);
    renderer = kavo::lumo::CreateLumoRenderer();
    manager->SetLumoRenderer(renderer);

    projectObject = std::make_shared<project::Project>(L"Bench");
    auto image = project::ImageAsset::Create(L"Frame", kWidth, kHeight);
    projectObject->Assets().Add(image);
    auto composition =
        project::CompositionAsset::Create(L"Main", project::AudioVideoSettings(kWidth, kHeight, 25.0, kFrames));
    projectObject->Assets().Add(composition);
    auto layer = project::AssetLayer::Create(L"Frame", image, 0, kFrames);
    composition->AddLayer(layer);
    instance = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect, zytl::ZyID(),
                                                         effect, manager.get(), layer->ID(), composition->ID());
    instance->SetRenderInstance(true);
    manager->SetCurrentRenderProject(projectObject, false);
    effect->SetupInstance(instance.get());

    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
    source = zytl::gl::ZyTexture::MakeShared(new zytl::gl::ZyTexture(GL_RGBA8, kWidth, kHeight, GL_RGBA,
                                                                     GL_UNSIGNED_BYTE, kWidth * 4, pixels.data(),
                                                                     GL_LINEAR));
    output = zytl::gl::ZyTexture::MakeShared(
        new zytl::gl::ZyTexture(GL_RGBA8, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr, GL_LINEAR));
    sourceRecord = Record(*source);
    outputRecord = Record(*output);
    clipMatrix.OrthoProjection(0.0f, kWidth, 0.0f, kHeight, -1.0f, 1.0f);
  }

  void HostRender() {
    project::AbstractPlugin2D::LayerChain layers;
    const int result = effect->Render(instance.get(), layers, renderer.get(), 0, sourceRecord, outputRecord, kWidth,
                                      kHeight, 1.0f, 0, 1.0f, true, nullptr, clipMatrix.Data(), identity.Data(),
                                      identity.Data(), identity.Data(), 0, 0, 0, 0, kFrames, 0, 0, 0, 0);
    if (result != 0) throw std::runtime_error("render failed");
    glFinish();
  }

  void DirectDraw() {
    KvGLTarget target;
    if (!KvGLBegin(&target, &outputRecord)) throw std::runtime_error("output not drawable");
    KvGLDrawTexture(&target, sourceRecord.name, 1.0f, 1.0f, KV_DRAW_REPLACE, 1.0f);
    KvGLEnd(&target);
    glFinish();
  }
};

Scene& TheScene() {
  static Scene* scene = new Scene();  // lives until the process ends
  return *scene;
}

void BM_DirectDraw(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) scene.DirectDraw();
}
BENCHMARK(BM_DirectDraw)->Unit(benchmark::kMicrosecond);

void BM_HostRender(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) scene.HostRender();
}
BENCHMARK(BM_HostRender)->Unit(benchmark::kMicrosecond);

// Both in each iteration, alternating which goes first, so that both see the
// same machine state.
void BM_HostRender_Ratio(benchmark::State& state) {
  Scene& scene = TheScene();
  using Clock = std::chrono::steady_clock;
  double host = 0.0;
  double direct = 0.0;
  bool hostFirst = false;
  for (auto _ : state) {
    hostFirst = !hostFirst;
    for (int k = 0; k < 2; ++k) {
      const bool doHost = (k == 0) == hostFirst;
      const auto start = Clock::now();
      if (doHost) scene.HostRender();
      else scene.DirectDraw();
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      (doHost ? host : direct) += seconds;
    }
  }
  if (direct > 0.0) state.counters["ratio"] = host / direct;
  const double n = static_cast<double>(state.iterations());
  state.counters["host_us"] = host / n * 1e6;
  state.counters["direct_us"] = direct / n * 1e6;
}
BENCHMARK(BM_HostRender_Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
