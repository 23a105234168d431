// Canvas::CopyFromCanvas of a 1920x1080 canvas at quality 2 (RGBA8 and
// RGBA16F) against a direct glBlitFramebuffer of the same pixels between two
// framebuffers set up once. Both run in each iteration, alternating which
// goes first, with glFinish after each. Goal: ratio <= 1.10 for each
// format; the program exits with 1 when a ratio misses it.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Verdict.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "bench/HeadlessContext.h"

namespace {

// The frame size of every texture and of the blit rectangle; pixels holds kWidth x kHeight x 4
// bytes, 8,294,400 in all.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// The largest accepted canvas/direct ratio, shown as the goal counter and passed to Record beside
// the measured ratio.
constexpr double kGoal = 1.10;

using kavo::lumo::lib::Canvas;

struct Scene {
  std::shared_ptr<zytl::gl::ZyTexture> sourceTexture;
  std::shared_ptr<zytl::gl::ZyTexture> targetTexture;
  std::unique_ptr<Canvas> source;
  std::unique_ptr<Canvas> target;
  // Default member initialisers run before the constructor body, so a GL context must already be
  // current when Scene is built; BM_CanvasCopy_Ratio calls EnsureContext before making it.
  std::shared_ptr<zytl::gl::ZyFrameBuffer> drawFb = kavo::lumo::lib::MakeFrameBuffer();
  std::shared_ptr<zytl::gl::ZyFrameBuffer> readFb = kavo::lumo::lib::MakeFrameBuffer();
  GLuint directRead = 0;
  GLuint directDraw = 0;

  // internalFormat is the value registered with Arg, GL_RGBA8 or GL_RGBA16F; every texture here
  // uses it, while the uploaded data stays unsigned bytes.
  explicit Scene(GLenum internalFormat) {
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    // A repeating byte pattern: the product wraps modulo 256, so index 37 gives 259 and stores 3.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
    sourceTexture = std::make_shared<zytl::gl::ZyTexture>(internalFormat, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                                                          kWidth * 4, pixels.data(), GL_LINEAR);
    targetTexture = std::make_shared<zytl::gl::ZyTexture>(internalFormat, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                                                          0, nullptr, GL_LINEAR);
    source = std::make_unique<Canvas>(sourceTexture);
    // Quality 2 matches the quality CanvasCopy passes to CopyFromCanvas.
    source->SetSize(kWidth, kHeight, 2);
    target = std::make_unique<Canvas>(targetTexture);

    // The baseline's framebuffers, attached once (to their own textures of
    // the same format, so both sides move the same bytes).
    directSource = std::make_shared<zytl::gl::ZyTexture>(internalFormat, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                                                         kWidth * 4, pixels.data(), GL_LINEAR);
    directTarget = std::make_shared<zytl::gl::ZyTexture>(internalFormat, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                                                         0, nullptr, GL_LINEAR);
    glGenFramebuffers(1, &directRead);
    glGenFramebuffers(1, &directDraw);
    glBindFramebuffer(GL_FRAMEBUFFER, directRead);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, directSource->name, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, directDraw);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, directTarget->name, 0);
    // The exception leaves the constructor, so the run stops before any timing.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) throw std::runtime_error("incomplete");
    // Rebinding the default framebuffer leaves no baseline framebuffer bound when the canvas path
    // first runs.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  void CanvasCopy() {
    target->CopyFromCanvas(*source, *drawFb, *readFb, 2);
    // glFinish makes the timed span include the GPU's work, not just the submission of commands;
    // DirectBlit finishes the same way so both sides are measured alike.
    glFinish();
  }

  void DirectBlit() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, directRead);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, directDraw);
    // Source and destination rectangles have the same size, so the GL_LINEAR filter never
    // resamples.
    glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glFinish();
  }

  // Declared after the constructor but visible in its body; both are null until it assigns them.
  std::shared_ptr<zytl::gl::ZyTexture> directSource;
  std::shared_ptr<zytl::gl::ZyTexture> directTarget;
};

using pendrel::bench::EnsureContext;

void BM_CanvasCopy_Ratio(benchmark::State& state) {
  EnsureContext();
  Scene scene(static_cast<GLenum>(state.range(0)));
  scene.CanvasCopy();  // first use of each path outside the timing
  scene.DirectBlit();
  using Clock = std::chrono::steady_clock;
  double canvas = 0.0;
  double direct = 0.0;
  bool canvasFirst = false;
  for (auto _ : state) {
    canvasFirst = !canvasFirst;
    for (int k = 0; k < 2; ++k) {
      // canvasFirst flips before each pair: in iteration 1 it is true, so k 0 runs the canvas copy
      // and k 1 the blit; in iteration 2 it is false, so k 0 runs the blit.
      const bool doCanvas = (k == 0) == canvasFirst;
      const auto start = Clock::now();
      if (doCanvas) scene.CanvasCopy();
      else scene.DirectBlit();
      (doCanvas ? canvas : direct) += std::chrono::duration<double>(Clock::now() - start).count();
    }
  }
  // The sums are in seconds; dividing by the iteration count and scaling by 1e6 gives each side's
  // mean microseconds per iteration.
  const double n = static_cast<double>(state.iterations());
  state.counters["canvas_us"] = canvas / n * 1e6;
  state.counters["direct_us"] = direct / n * 1e6;
  // The ratio of summed times, 0 when no blit time was gathered.
  const double ratio = direct > 0.0 ? canvas / direct : 0.0;
  state.counters["ratio"] = ratio;
  state.counters["goal"] = kGoal;
  // Any registered value other than GL_RGBA16F is labelled RGBA8.
  const char* format = state.range(0) == GL_RGBA16F ? "RGBA16F" : "RGBA8";
  state.SetLabel(format);
  pendrel::bench::Record(std::string("CopyFromCanvas ") + format + " / blit", ratio, kGoal);
}
// Two runs, one per internal format, each for at least 2 seconds, with times shown in
// milliseconds.
BENCHMARK(BM_CanvasCopy_Ratio)->Arg(GL_RGBA8)->Arg(GL_RGBA16F)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  return pendrel::bench::RunAndJudge(argc, argv,
                                     "Canvas copies of 1920x1080 against a direct blit (ratio of summed times of alternated runs)");
}
