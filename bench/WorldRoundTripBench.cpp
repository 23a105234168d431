// Texture -> After Effects-style world -> texture of a 1920x1080 frame at 8
// and 16 bits per channel (scratch textures from a warm resource pool, as in
// a render call) against the same read-back and upload done directly:
// glGetTexImage into a buffer, glTexSubImage2D back. Both run in each
// iteration, alternating which goes first, with glFinish after each. Goal:
// ratio <= 2.5 (the conversions are the only extra work); the
// program exits with 1 when a ratio misses it.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ae/worlds/TextureWorlds.h"
#include "bench/AlternatedPair.h"
#include "foundation/context/PluginRenderHelper.h"
#include "foundation/gl/ZyTexture.h"
#include "kavo/KavoRenderRecords.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "platform/gl/EglContext.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kGoal = 2.5;

namespace ae = kavo::pendrel;
using zytl::gl::ZyTexture;

tagKavoTexture RecordOf(const ZyTexture& texture) {
  tagKavoTexture r{};
  r.name = texture.Name();
  r.target = GL_TEXTURE_2D;
  r.internalFormat = static_cast<int32_t>(texture.InternalFormat());
  r.allocatedWidth = r.contentWidth = texture.Width();
  r.allocatedHeight = r.contentHeight = texture.Height();
  r.extentU = r.extentV = 1.0f;
  r.renderScaleX = r.renderScaleY = 1.0f;
  return r;
}

void EnsureWorldBenchContext() {
  static const bool made = [] {
    kavo::platform::CreateAndMakeCurrentHeadless();
    return true;
  }();
  (void)made;
}

void BM_WorldRoundTrip_Ratio(benchmark::State& state) {
  EnsureWorldBenchContext();
  const int depth = static_cast<int>(state.range(0));
  const GLenum format = depth == 8 ? GL_RGBA8 : GL_RGBA16F;
  const GLenum type = depth == 8 ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT;
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  auto source = std::make_shared<ZyTexture>(format, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, 0, pixels.data(),
                                            GL_LINEAR);
  auto destination = std::make_shared<ZyTexture>(format, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr,
                                                 GL_LINEAR);
  ae::OFX::PluginRenderHelper helper;
  ae::WorldConversion conversion;
  conversion.helper = &helper;
  conversion.pool = std::make_shared<kavo::lumo::lib::ResourcePool>(int64_t{1} << 30, int64_t{1} << 28, 0);
  conversion.bitsPerChannel = depth;
  const tagKavoTexture sourceRecord = RecordOf(*source), destinationRecord = RecordOf(*destination);
  std::vector<uint8_t> buffer(static_cast<size_t>(kWidth) * kHeight * depth / 2);

  const auto ours = [&] {
    auto world = ae::TextureToWorld(conversion, sourceRecord);
    ae::WorldToTexture(conversion, *world, destinationRecord);
    glFinish();
  };
  const auto direct = [&] {
    glBindTexture(GL_TEXTURE_2D, source->Name());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, type, buffer.data());
    glBindTexture(GL_TEXTURE_2D, destination->Name());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, type, buffer.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glFinish();
  };
  const std::string name = "texture -> world -> texture " + std::to_string(depth) + "-bit / read-back + upload";
  state.SetLabel(std::to_string(depth) + "-bit");
  pendrel::bench::AlternatedRatio(state, ours, direct, name, kGoal);
}
BENCHMARK(BM_WorldRoundTrip_Ratio)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  return pendrel::bench::RunAndJudge(
      argc, argv, "After Effects-style world round trips of 1920x1080 against a direct read-back and upload");
}
