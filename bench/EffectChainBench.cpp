// The effect chain of a layer: RenderEffectChain over a 1920x1080 RGBA8
// picture through two effects of the bench copy plug-in (plugins/copy),
// loaded by the manager and driven through the native 2D adapter, against
// the same two draws with the same ping-pong between two textures made by
// hand (the plug-in's GL written out, no engine code), each preceded by the
// transparent clear of its target that the chain owes every effect (an
// effect that draws only part of its output must not show what that texture
// held two effects before), and each followed by the flush the chain owes
// every effect (a plug-in in another context may read its output next).
// glFinish ends every iteration; the roads alternate in one process on one
// headless context, and a ratio is the median over the iterations. Goal:
// ratio <= 1.05. Beside it, without a goal: the chain against the bare
// draws, without the clears or flushes; on a software rasteriser the clears
// alone cost most of the gap. Each road's GL round trips per iteration
// (flushes, finishes, fences, read-backs, copies, texture clears) are
// printed under the ratios, and one iteration's calls in order.
// The program exits with 1 when the ratio misses its goal.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/GLRoundTrips.h"
#include "bench/Verdict.h"
#include "engine/manager/PluginManager.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "platform/gl/EglContext.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/plugins/AbstractPlugin2D.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/PropertyManager.h"

namespace {

namespace project = kavo::project;
namespace lib = kavo::lumo::lib;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kGoal = 1.05;  // against the draws with their clears
const char* kCopyID = "3a9e4d27-61b0-4f3c-8d12-7e405b932c6a";

// A layer whose picture is whatever the surface holds.
class HeldPicture : public lib::AbstractMaterial {
 public:
  explicit HeldPicture(const lib::MaterialEffectList& effects)
      : AbstractMaterial(lib::MaterialKind_Video, kWidth, kHeight, 1.0f, 0.0f, 0.0f, 0, 0, 0, 0, 1, 3, nullptr,
                         effects, nullptr, 0, false, {}) {}
  int32_t RenderContent(const std::shared_ptr<lib::Canvas>&, const std::shared_ptr<lib::TriangleList>&,
                        const std::shared_ptr<lib::Camera>&, lib::Renderer&, int32_t, float, const lib::LightDataMap&,
                        lib::RenderLookupTables&) override {
    return 0;
  }
  int32_t RenderDepth(const std::shared_ptr<lib::RenderLookupTables>&, const std::shared_ptr<lib::TriangleList>&,
                      const std::shared_ptr<lib::TriangleList>&, const std::shared_ptr<lib::Camera>&, lib::Renderer&,
                      int32_t, float, std::shared_ptr<zytl::gl::ZyTexture>&, RenderBufferPtr&) override {
    return 0;
  }
};

std::vector<uint8_t> Picture() {
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 7) ^ (i >> 11));
  return pixels;
}

std::vector<uint8_t> ReadTexture(GLuint texture, int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return pixels;
}

// The lower left width x height texels of a texture of textureWidth columns.
std::vector<uint8_t> Crop(const std::vector<uint8_t>& all, int textureWidth, int width, int height) {
  std::vector<uint8_t> part;
  part.reserve(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const auto row = all.begin() + static_cast<std::ptrdiff_t>(y) * textureWidth * 4;
    part.insert(part.end(), row, row + width * 4);
  }
  return part;
}

struct Bench {
  project::SimpleCallbacks callbacks;
  std::shared_ptr<kavo::pendrel::PluginManager> manager;
  std::shared_ptr<lib::Renderer> renderer;
  std::vector<std::shared_ptr<project::EffectInstance>> instances;
  std::unique_ptr<HeldPicture> material;
  std::shared_ptr<zytl::gl::ZyTexture> a, b;
  std::vector<uint8_t> picture = Picture();

  Bench() {
    kavo::platform::CreateAndMakeCurrentHeadless();
    pendrel::bench::InstallRoundTripCounters();
    manager = kavo::pendrel::PluginManager::Create(nullptr, L"" PENDREL_BENCH_PLUGINS_WDIR, L"", L"Pendrel bench",
                                                   2000, &callbacks, kavo::pendrel::PluginManager::LoadNative,
                                                   kavo::pendrel::PluginManager::LogErrors, false, false, nullptr);
    auto plugin = manager->PluginByID(zytl::ZyID::FromString(kCopyID));
    if (!std::dynamic_pointer_cast<project::AbstractPlugin2D>(plugin))
      throw std::runtime_error("the copy plug-in is not in " PENDREL_BENCH_PLUGINS_DIR);
    kavo::lumo::LumoRendererOptions options;
    options.surfaceWidth = kWidth;
    options.surfaceHeight = kHeight;
    renderer = kavo::lumo::CreateLumoRenderer(options);
    kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
    manager->SetLumoRenderer(renderer);

    lib::MaterialEffectList effects;
    for (int i = 0; i < 2; ++i) {
      auto instance = std::make_shared<project::EffectInstance>(
          project::AbstractPluginInstance::KindEffect, project::NewObjectID(), plugin, manager.get(),
          project::NewObjectID(), project::NewObjectID(), std::make_shared<project::PropertyManager>());
      instance->SetRenderInstance(true);
      plugin->SetupInstance(instance.get());
      instances.push_back(instance);
      effects.push_back(instance);
    }
    material = std::make_unique<HeldPicture>(effects);
    material->UpdateEffectChainSizes(*renderer, lib::Matrix4());

    lib::CanvasSurface& surface = *renderer->Surface();
    surface.CurrentCanvas()->SetSize(kWidth, kHeight, 2);
    surface.BackCanvas()->SetSize(kWidth, kHeight, 2);
    const lib::Canvas& current = *surface.CurrentCanvas();
    glBindTexture(GL_TEXTURE_2D, current.TextureName());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
    surface.Bind();

    a = zytl::gl::ZyTexture::MakeShared(new zytl::gl::ZyTexture(GL_RGBA8, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                                                                kWidth * 4, picture.data(), GL_LINEAR));
    b = zytl::gl::ZyTexture::MakeShared(
        new zytl::gl::ZyTexture(GL_RGBA8, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr, GL_LINEAR));
  }

  void Chain() {
    if (material->RenderEffectChain(nullptr, lib::Matrix4(), nullptr, *renderer, 2, kWidth, kHeight, zytl::ZyID()) !=
        0)
      throw std::runtime_error("the chain did not finish");
    glFinish();
  }

  // The plug-in's draw, written out.
  static void Draw(GLuint target, GLuint source) {
    GLint framebuffer = 0, texture = 0, program = 0, viewport[4];
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glUseProgram(0);
    glViewport(0, 0, kWidth, kHeight);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, source);
    glColor4f(1.f, 1.f, 1.f, 1.f);
    glBegin(GL_QUADS);
    glTexCoord2f(0.f, 0.f);
    glVertex2f(-1.f, -1.f);
    glTexCoord2f(1.f, 0.f);
    glVertex2f(1.f, -1.f);
    glTexCoord2f(1.f, 1.f);
    glVertex2f(1.f, 1.f);
    glTexCoord2f(0.f, 1.f);
    glVertex2f(-1.f, 1.f);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    glDeleteFramebuffers(1, &fbo);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glUseProgram(static_cast<GLuint>(program));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  }

  void Direct() {
    Draw(b->name, a->name);
    Draw(a->name, b->name);
    glFinish();
  }

  static void Clear(GLuint target) { glClearTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); }

  void ClearedDirect() {
    Clear(b->name);
    Draw(b->name, a->name);
    glFlush();
    Clear(a->name);
    Draw(a->name, b->name);
    glFlush();
    glFinish();
  }

  // A chain that quietly drew nothing would look free: both roads must end
  // with the picture they started from, copied twice.
  void CheckBothCopy() {
    Chain();
    const lib::Canvas& active = *renderer->Surface()->ActiveCanvas();
    if (active.PixelWidth() != static_cast<uint32_t>(kWidth))
      throw std::runtime_error("the chain's picture has another size");
    const auto chained =
        Crop(ReadTexture(active.TextureName(), active.texture->width, active.texture->height), active.texture->width,
             kWidth, kHeight);
    Direct();
    const auto direct = ReadTexture(a->name, kWidth, kHeight);
    if (chained != picture || direct != picture) throw std::runtime_error("a road did not copy the picture");
  }
};

Bench& TheBench() {
  static Bench* bench = [] {
    auto* made = new Bench();  // lives until the process ends
    made->CheckBothCopy();
    return made;
  }();
  return *bench;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
  return values[middle];
}

struct Result {
  double chainUs = 0, clearedUs = 0, clearedRatio = 0;
  double directUs = 0, ratio = 0;
  std::string chainCalls, clearedCalls;  // one iteration's draws and round trips, in order
} g_result;

void BM_EffectChain(benchmark::State& state) {
  Bench& bench = TheBench();
  // The GL round trips of each road per iteration, counted untimed.
  using pendrel::bench::RoundTripsPerFrame;
  const auto chainTrips = RoundTripsPerFrame([&] { bench.Chain(); });
  const auto clearedTrips = RoundTripsPerFrame([&] { bench.ClearedDirect(); });
  const auto bareTrips = RoundTripsPerFrame([&] { bench.Direct(); });
  state.counters["chain_round_trips"] = chainTrips.Total();
  state.counters["cleared_round_trips"] = clearedTrips.Total();
  using Clock = std::chrono::steady_clock;
  std::vector<double> chain, direct, cleared;
  int turn = 0;
  for (auto _ : state) {
    // Each road goes first, second and third in turn.
    turn = (turn + 1) % 3;
    for (int k = 0; k < 3; ++k) {
      const int road = (turn + k) % 3;
      const auto start = Clock::now();
      if (road == 0) bench.Chain();
      else if (road == 1) bench.Direct();
      else bench.ClearedDirect();
      (road == 0 ? chain : road == 1 ? direct : cleared)
          .push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
  }
  std::vector<double> ratios(chain.size()), clearedRatios(chain.size());
  for (size_t i = 0; i < chain.size(); ++i) {
    ratios[i] = direct[i] > 0.0 ? chain[i] / direct[i] : 0.0;
    clearedRatios[i] = cleared[i] > 0.0 ? chain[i] / cleared[i] : 0.0;
  }
  g_result = Result{Median(chain), Median(cleared), Median(clearedRatios), Median(direct), Median(ratios),
                    pendrel::bench::GLCallSequence([&] { bench.Chain(); }),
                    pendrel::bench::GLCallSequence([&] { bench.ClearedDirect(); })};
  state.counters["chain_us"] = g_result.chainUs;
  state.counters["cleared_us"] = g_result.clearedUs;
  state.counters["ratio"] = g_result.clearedRatio;
  state.counters["goal"] = kGoal;
  state.counters["bare_us"] = g_result.directUs;
  state.counters["bare_ratio"] = g_result.ratio;
  pendrel::bench::Record("chain / draws each after its clear", g_result.clearedRatio, kGoal,
                         "round trips per iteration, chain: " + chainTrips.Describe() +
                             "\nround trips per iteration, draws each after its clear: " + clearedTrips.Describe());
  pendrel::bench::Record("chain / bare draws", g_result.ratio, 0.0,
                         "round trips per iteration, bare draws: " + bareTrips.Describe());
}
BENCHMARK(BM_EffectChain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// The plug-in's and the baseline's draws, noted in the sequence of calls.
extern "C" void GLAPIENTRY glEnd() {
  static const auto real = pendrel::bench::RealGL<void(GLAPIENTRY*)()>("glEnd");
  pendrel::bench::NoteGLCall("draw");
  real();
}

int main(int argc, char** argv) {
  return pendrel::bench::RunAndJudge(argc, argv, "Effect chain (ratios: medians of the iterations' own ratios)", [] {
    std::printf("\nEffect chain of two copy effects, %dx%d RGBA8: chain %.1f us, draws each after its clear %.1f us, "
                "bare draws %.1f us (medians of interleaved runs)\n",
                kWidth, kHeight, g_result.chainUs, g_result.clearedUs, g_result.directUs);
    std::printf("GL calls of one iteration in order:\n  chain: %s\n  draws each after its clear: %s\n",
                g_result.chainCalls.c_str(), g_result.clearedCalls.c_str());
  });
}
