// DecodeFrameToCanvas of a 1920x1080 software frame at quality 2 (the
// reader hands over BGRA rows already in the decode buffer: no decoding is
// measured) against glTexSubImage2D of the same bytes into a texture
// allocated once plus one draw of it with canvas program 3 into a texture of
// the same size. Both run in each iteration, alternating which goes first,
// with glFinish after each. Goal: ratio <= 1.20; the program exits with 1
// when it is missed.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "bench/Verdict.h"
#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/ShaderProgramTable.h"
#include "modules/lumo/lumolib/media/DecodeFrameToCanvas.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "bench/HeadlessContext.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/assets/MediaAssetReader.h"
#include "siblings/project/project/ObjectID.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kGoal = 1.20;

using pendrel::bench::EnsureContext;

// Rows already sit in the decode buffer: the reader only reports them.
class ReadyRowsReader : public kavo::project::MediaAssetReader {
 public:
  int32_t Status() const override { return 0; }
  bool HasVideo() const override { return true; }
  bool VideoCanDecodeToDataType(kavo::project::ZyChannelDataType type) const override {
    return type == kavo::project::ZyChannelDataType_UInt8;
  }
  int32_t GetVideoFrameUsingFrameRate(double, int32_t, int32_t, int32_t, kavo::project::ZyImageChannels,
                                      kavo::project::ZyChannelDataType, kavo::project::ZyFrameResolution,
                                      kavo::project::MediaByteArray&, int32_t&, uint8_t*, int64_t, int32_t& width,
                                      int32_t& height, void*, int32_t& rowBytes, int32_t) override {
    width = kWidth;
    height = kHeight;
    rowBytes = kWidth * 4;
    return 0;
  }
};

struct Scene {
  std::shared_ptr<kavo::lumo::lib::Renderer> renderer;
  std::shared_ptr<kavo::project::MediaAsset> asset;
  std::shared_ptr<zytl::gl::ZyTexture> upload;
  std::shared_ptr<zytl::gl::ZyTexture> target;
  GLuint frameBuffer = 0;
  int32_t frame = 0;

  Scene() {
    kavo::lumo::LumoRendererOptions options;
    options.surfaceWidth = kWidth;
    options.surfaceHeight = kHeight;
    options.settings.qualityIndex = 2;
    renderer = kavo::lumo::CreateLumoRenderer(options);
    kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
    uint8_t* rows = renderer->DecodeBuffer();
    for (int64_t i = 0; i < int64_t{kWidth} * kHeight * 4; ++i) rows[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
    auto stream = std::make_shared<kavo::project::MediaVideoStream>(kWidth, kHeight, 1000, 25.0);
    asset = std::make_shared<kavo::project::MediaAsset>(kavo::project::NewObjectID(), L"bench", stream, nullptr);
    asset->SetReader(std::make_shared<ReadyRowsReader>());

    const uint32_t format = renderer->Surface()->ActiveCanvas()->texture->internalFormat;
    upload = std::make_shared<zytl::gl::ZyTexture>(format, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, 0, nullptr,
                                                   GL_LINEAR);
    target = std::make_shared<zytl::gl::ZyTexture>(format, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr,
                                                   GL_LINEAR);
    glGenFramebuffers(1, &frameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->name, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) throw std::runtime_error("incomplete");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  void Decode() {
    kavo::lumo::lib::CanvasPtr destination = renderer->Surface()->ActiveCanvas();
    int32_t width = 0;
    int32_t height = 0;
    const int32_t result = kavo::lumo::lib::DecodeFrameToCanvas(*renderer->DecoderState(), kWidth, kHeight, asset,
                                                                25.0, frame, destination, width, height);
    if (result != 0) throw std::runtime_error("no frame");
    frame = (frame + 1) % 1000;
    glFinish();
  }

  void Direct() {
    glBindTexture(GL_TEXTURE_2D, upload->name);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, renderer->DecodeBuffer());
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    const auto matrix = zytl::gl::PixelOrthoMatrix(kWidth, kHeight, kWidth, kHeight, 1.0f);
    renderer->ShaderStateRef()->ProgramTable()->UseProgram(3, matrix, 0.0f, 0.0f);
    const float quad[16] = {0, 0, 0, 1, kWidth, 0, 1, 1, 0, kHeight, 0, 0, kWidth, kHeight, 1, 0};
    zytl::gl::DrawTexturedArrays(quad, 4, GL_TRIANGLE_STRIP);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFinish();
  }
};

void BM_DecodeFrameToCanvas_Ratio(benchmark::State& state) {
  EnsureContext();
  Scene scene;
  scene.Decode();  // warms the pool, the upload buffer and the program
  scene.Decode();
  scene.Direct();
  using Clock = std::chrono::steady_clock;
  double ours = 0.0;
  double direct = 0.0;
  bool oursFirst = false;
  for (auto _ : state) {
    oursFirst = !oursFirst;
    for (int k = 0; k < 2; ++k) {
      const bool doOurs = (k == 0) == oursFirst;
      const auto start = Clock::now();
      if (doOurs) scene.Decode();
      else scene.Direct();
      (doOurs ? ours : direct) += std::chrono::duration<double>(Clock::now() - start).count();
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["direct_ms"] = direct / n * 1e3;
  const double ratio = direct > 0.0 ? ours / direct : 0.0;
  state.counters["ratio"] = ratio;
  state.counters["goal"] = kGoal;
  pendrel::bench::Record("DecodeFrameToCanvas 1920x1080 / upload + draw", ratio, kGoal);
}
BENCHMARK(BM_DecodeFrameToCanvas_Ratio)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  return pendrel::bench::RunAndJudge(
      argc, argv, "Software video frame into a canvas against a plain upload and draw (ratio of summed times)");
}
