// Host overhead of a native 2D render. The bench plug-in (plugins/tint) does
// what real effects do each frame: its source through GetSourceTexture (the
// renderer draws the layer's picture for it), a scratch texture from the
// host, a parameter read, two draws. The baseline
// makes the same GL calls by hand, with its own scratch texture and the
// parameter's value, and no engine code. Both alternate in one process on
// one headless context; the ratio is the median over the pairs of host
// render time / baseline draw time, at 1920x1080 and at 256x256 (where host
// time shows).
// The source the plug-in asks for is the layer's picture drawn by the
// renderer (pool canvases cleared, the layer's content drawn into them): a
// pass the hand-made baseline has no need of. A third arm makes that same
// request of the renderer alone, interleaved with the other two; the host
// may add its goal's share over baseline plus that render, and the figure
// printed as the floor is (baseline + source render) / baseline.
// The program exits with 1 when a ratio misses its goal.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/manager/PluginManager.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "platform/gl/EglContext.h"
#include "sdk/kavo/KavoPlugin.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/testing/GeneratedImage.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/plugins/AbstractPlugin2D.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/AudioVideoSettings.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace {

namespace project = kavo::project;

constexpr int kFrames = 250;
constexpr float kGain = 0.8f;  // the plug-in's "gain" default, 80 %
const char* kTintID = "5c0b7e11-2d4f-4b8a-910c-3e557a20610d";

// The source pattern as the layer's image: channel value i x 7 at byte i of
// the picture as GL stores it (bottom row first), opaque.
uint8_t PatternByte(size_t i) { return i % 4 == 3 ? 255 : static_cast<uint8_t>(i * 7); }

// Pixel (x, y) counted from the top is byte PatternByte at row h - 1 - y.
class PatternImage : public project::GeneratedImage {
 public:
  PatternImage(const std::wstring& name, int w, int h)
      : GeneratedImage(name, w, h, [w, h](int x, int y) {
          const size_t at = (static_cast<size_t>(h - 1 - y) * w + x) * 4;
          return std::array<uint8_t, 4>{PatternByte(at), PatternByte(at + 1), PatternByte(at + 2), PatternByte(at + 3)};
        }) {}
};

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

std::shared_ptr<zytl::gl::ZyTexture> MakeTexture(int width, int height, const void* pixels) {
  return zytl::gl::ZyTexture::MakeShared(new zytl::gl::ZyTexture(
      GL_RGBA8, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels ? width * 4 : 0, pixels, GL_LINEAR));
}

// What an application sets up once: context, manager, renderer and a project.
struct Host {
  project::SimpleCallbacks callbacks;
  std::shared_ptr<kavo::pendrel::PluginManager> manager;
  std::shared_ptr<project::AbstractPlugin2D> effect;
  std::shared_ptr<kavo::lumo::lib::Renderer> renderer;
  std::shared_ptr<project::Project> projectObject = std::make_shared<project::Project>(L"Bench");

  Host() {
    kavo::platform::CreateAndMakeCurrentHeadless();
    manager = kavo::pendrel::PluginManager::Create(nullptr, L"" PENDREL_BENCH_PLUGINS_WDIR, L"", L"Pendrel bench",
                                                   2000, &callbacks, kavo::pendrel::PluginManager::LoadNative,
                                                   kavo::pendrel::PluginManager::LogErrors, false, false, nullptr);
    effect = std::dynamic_pointer_cast<project::AbstractPlugin2D>(manager->PluginByID(zytl::ZyID::FromString(kTintID)));
    if (!effect) throw std::runtime_error("the tint plug-in is not in " PENDREL_BENCH_PLUGINS_DIR);
    renderer = kavo::lumo::CreateLumoRenderer();
    kavo::lumo::CreateLumoRendererGLMembers(*renderer);
    renderer->SetProject(projectObject);
    manager->SetLumoRenderer(renderer);
    manager->SetCurrentRenderProject(projectObject, false);
  }
};

Host& TheHost() {
  static Host* host = new Host();  // lives until the process ends
  return *host;
}

// One frame size: a layer with the effect, its source and output textures,
// and the baseline's own scratch texture.
struct Frame {
  int width;
  int height;
  std::shared_ptr<project::EffectInstance> instance;
  zytl::ZyID layerID;
  std::shared_ptr<zytl::gl::ZyTexture> source, output, scratch;
  tagKavoTexture sourceRecord{};
  tagKavoTexture outputRecord{};
  project::Matrix4 clipMatrix;
  project::Matrix4 identity;

  Frame(int w, int h) : width(w), height(h) {
    Host& host = TheHost();
    const std::wstring name = std::to_wstring(w) + L"x" + std::to_wstring(h);
    auto image = std::make_shared<PatternImage>(name, w, h);
    host.projectObject->Assets().Add(image);
    auto composition = project::CompositionAsset::Create(name, project::AudioVideoSettings(w, h, 25.0, kFrames));
    host.projectObject->Assets().Add(composition);
    auto layer = project::AssetLayer::Create(name, image, 0, kFrames);
    project::CreateLayerMaterialProperties(*layer->Properties());
    composition->AddLayer(layer);
    layerID = layer->ID();
    instance = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect, zytl::ZyID(),
                                                         host.effect, host.manager.get(), layer->ID(),
                                                         composition->ID());
    instance->SetRenderInstance(true);
    host.effect->SetupInstance(instance.get());

    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = PatternByte(i);
    source = MakeTexture(w, h, pixels.data());
    output = MakeTexture(w, h, nullptr);
    scratch = MakeTexture(w, h, nullptr);
    sourceRecord = Record(*source);
    outputRecord = Record(*output);
    clipMatrix.OrthoProjection(0.0f, static_cast<float>(w), 0.0f, static_cast<float>(h), -1.0f, 1.0f);
  }

  void HostRender() {
    Host& host = TheHost();
    project::AbstractPlugin2D::LayerChain layers;
    const int result = host.effect->Render(instance.get(), layers, host.renderer.get(), 0, sourceRecord, outputRecord,
                                           width, height, 1.0f, 0, 1.0f, true, nullptr, clipMatrix.Data(),
                                           identity.Data(), identity.Data(), identity.Data(), 0, 0, 0, 0, kFrames, 0,
                                           0, 0, 0);
    if (result != 0) throw std::runtime_error("render failed");
    glFinish();
  }

  // What the plug-in's GetSourceTexture asks of the renderer: the layer's
  // content, masks and effects up to this one, then the lent texture given
  // back as the host does when the call ends.
  std::vector<uint8_t> SourceRender(bool read = false) {
    Host& host = TheHost();
    tagKavoTexture record{};
    std::vector<uint32_t> lent;
    int32_t status;
    {
      kavo::lumo::lib::Renderer::ReservationLog log(*host.renderer);
      status = host.renderer->GetLayerTexture(layerID, false, 0, 0, 15, instance->ID(), &record, false);
      lent = log.TakeNames();
    }
    if (status != 0 || !record.name) throw std::runtime_error("the source render failed");
    std::vector<uint8_t> pixels;
    if (read) {
      pixels.resize(static_cast<size_t>(record.allocatedWidth) * record.allocatedHeight * 4);
      GLint previous = 0;
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
      glBindTexture(GL_TEXTURE_2D, record.name);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
      // Only the content (bottom-left) counts.
      std::vector<uint8_t> content;
      for (int y = 0; y < height; ++y)
        content.insert(content.end(), pixels.begin() + static_cast<std::ptrdiff_t>(y) * record.allocatedWidth * 4,
                       pixels.begin() + static_cast<std::ptrdiff_t>(y) * record.allocatedWidth * 4 + width * 4);
      pixels.swap(content);
    }
    for (uint32_t name : lent) host.renderer->GetResourceManager()->ClearReservedTexture(name);
    glFinish();
    return pixels;
  }

  // The plug-in's two passes, written out by hand.
  static void Pass(GLuint target, GLuint texture, int w, int h, float gain) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, w, h);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glColor4f(gain, gain, gain, 1.f);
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
  }

  void DirectDraw() {
    GLint framebuffer = 0, texture = 0, viewport[4];
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glEnable(GL_TEXTURE_2D);
    Pass(scratch->Name(), source->Name(), width, height, kGain);
    Pass(output->Name(), scratch->Name(), width, height, 1.f);
    glDisable(GL_TEXTURE_2D);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    glDeleteFramebuffers(1, &fbo);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glFinish();
  }

  std::vector<uint8_t> ReadOutput() {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, output->Name());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return pixels;
  }

  void ClearOutput() {
    const uint8_t zero[4] = {0, 0, 0, 0};
    glClearTexImage(output->Name(), 0, GL_RGBA, GL_UNSIGNED_BYTE, zero);
  }

  // A plug-in that quietly drew nothing would make the host look free: both
  // roads must leave the same, tinted pixels.
  void CheckBothDraw() {
    ClearOutput();
    HostRender();
    const std::vector<uint8_t> host = ReadOutput();
    ClearOutput();
    DirectDraw();
    const std::vector<uint8_t> direct = ReadOutput();
    size_t tinted = 0;
    for (size_t i = 0; i < direct.size(); ++i) {
      const uint8_t in = PatternByte(i);
      const double expected = (i % 4 == 3) ? in : std::round(in * kGain);
      if (std::abs(direct[i] - expected) <= 1.0 && host[i] == direct[i]) ++tinted;
    }
    if (tinted != direct.size())
      throw std::runtime_error("host and baseline disagree on " + std::to_string(direct.size() - tinted) + " of " +
                               std::to_string(direct.size()) + " channel values at " + std::to_string(width) + "x" +
                               std::to_string(height));
    // The third arm must draw the layer's picture, or it would measure nothing.
    const std::vector<uint8_t> source = SourceRender(true);
    size_t same = 0;
    for (size_t i = 0; i < source.size(); ++i) same += source[i] == PatternByte(i);
    if (source.size() != direct.size() || same != source.size())
      throw std::runtime_error("the source render differs from the layer's picture at " + std::to_string(width) +
                               "x" + std::to_string(height));
  }
};

Frame& FrameOf(int width, int height) {
  static std::map<std::pair<int, int>, Frame*> frames;  // live until the process ends
  Frame*& frame = frames[{width, height}];
  if (!frame) {
    frame = new Frame(width, height);
    frame->CheckBothDraw();
  }
  return *frame;
}

// The calling thread's CPU time: less disturbed by other processes than the
// wall clock, and blind to llvmpipe's worker threads.
double ThreadCpuUs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
  return values[middle];
}

struct Result {
  int width, height;
  double hostUs, directUs, sourceUs, ratio, floor, beyondFloor, goal;
  double cpuOverheadUs;  // the calling thread's CPU time, host minus baseline
};
// By frame size: the benchmark library calls a benchmark several times while
// it settles the iteration count, and the last call is the one it reports.
std::map<std::pair<int, int>, Result> g_results;

// Host render and baseline in each iteration, alternating which goes first,
// so that both see the same machine state.
void BM_HostOverhead(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const double goal = static_cast<double>(state.range(2)) / 100.0;
  Frame& frame = FrameOf(width, height);
  using Clock = std::chrono::steady_clock;
  std::vector<double> host, direct, source, hostCpu, directCpu;
  int first = 0;
  for (auto _ : state) {
    first = (first + 1) % 3;
    for (int k = 0; k < 3; ++k) {
      const int arm = (first + k) % 3;  // 0 host, 1 baseline, 2 source render
      const double cpuStart = ThreadCpuUs();
      const auto start = Clock::now();
      if (arm == 0) frame.HostRender();
      else if (arm == 1) frame.DirectDraw();
      else frame.SourceRender();
      const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
      const double cpu = ThreadCpuUs() - cpuStart;
      if (arm == 0) {
        host.push_back(us);
        hostCpu.push_back(cpu);
      } else if (arm == 1) {
        direct.push_back(us);
        directCpu.push_back(cpu);
      } else {
        source.push_back(us);
      }
    }
  }
  const double hostUs = Median(host);
  const double directUs = Median(direct);
  const double sourceUs = Median(source);
  // Each triple ran back to back: the median of the triples' ratios follows
  // a changing machine load better than the ratio of the medians.
  std::vector<double> ratios(host.size()), floors(host.size()), beyond(host.size());
  for (size_t i = 0; i < host.size(); ++i) {
    ratios[i] = direct[i] > 0.0 ? host[i] / direct[i] : 0.0;
    floors[i] = direct[i] > 0.0 ? (direct[i] + source[i]) / direct[i] : 0.0;
    beyond[i] = direct[i] + source[i] > 0.0 ? host[i] / (direct[i] + source[i]) : 0.0;
  }
  const double ratio = Median(ratios);
  const double floor = Median(floors);
  const double beyondFloor = Median(beyond);
  state.counters["host_us"] = hostUs;
  state.counters["direct_us"] = directUs;
  state.counters["ratio"] = ratio;
  state.counters["goal"] = goal;
  const double cpuOverheadUs = Median(hostCpu) - Median(directCpu);
  state.counters["host_cpu_us"] = cpuOverheadUs;
  state.counters["source_us"] = sourceUs;
  state.counters["floor"] = floor;
  g_results[{-width, -height}] =
      Result{width, height, hostUs, directUs, sourceUs, ratio, floor, beyondFloor, goal, cpuOverheadUs};
}
// Arguments: width, height, goal in hundredths.
BENCHMARK(BM_HostOverhead)->Args({1920, 1080, 105})->Args({256, 256, 110})->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "host overhead: %s\n", e.what());
    return 1;
  }
  benchmark::Shutdown();
  bool met = true;
  if (!g_results.empty()) {
    std::printf("\nHost overhead of a native 2D render (medians of interleaved runs; ratio: median of triples)\n");
    std::printf("  source: the layer picture the plug-in asks for, drawn by the renderer alone (a pass the\n"
                "  baseline does not make); floor: (baseline + source) / baseline; the goal is met when\n"
                "  host / (baseline + source) stays within the goal's share\n");
    std::printf("  %-10s %11s %11s %11s %11s %7s %6s %7s %8s %11s\n", "frame", "host", "baseline", "source", "overhead",
                "ratio", "floor", "beyond", "goal", "host CPU");
    for (const auto& [size, r] : g_results) {
      const bool ok = r.beyondFloor <= r.goal;
      met = met && ok;
      std::printf("  %4dx%-5d %8.1f us %8.1f us %8.1f us %8.1f us %7.3f %6.3f %7.3f  <= %.2f %8.1f us  %s\n", r.width,
                  r.height, r.hostUs, r.directUs, r.sourceUs, r.hostUs - r.directUs, r.ratio, r.floor, r.beyondFloor,
                  r.goal, r.cpuOverheadUs, ok ? "met" : "MISSED");
      std::printf("  %4dx%-5d ratio %.3f against goal %.3f (floor %.3f x %.2f); source render %.0f %% of the host "
                  "render\n",
                  r.width, r.height, r.ratio, r.floor * r.goal, r.floor, r.goal,
                  r.hostUs > 0.0 ? 100.0 * r.sourceUs / r.hostUs : 0.0);
    }
  }
  return met ? 0 : 1;
}
