// DecodeFrameToCanvas of a 1920x1080 software frame at quality 2 (the
// reader hands over rows already in the decode buffer, in the red-first order
// the renderer asks for: no decoding is measured) against glTexSubImage2D of
// the same bytes in that order into a texture allocated once plus one draw
// of it with canvas program 3 into a texture of the same size. Both run in
// each iteration, alternating which goes first, with glFinish after each.
// Goal: ratio <= 1.20.
//
// The media reader reaching the last frame of a long group of pictures:
// frame 249 of a 1080p H.264 file with a key frame every 250, from a reader
// opened for it (as `compose --frame 249` does), against FFmpeg's own seek
// and decode of the same frame through its libraries (its default threads,
// the frame converted to the same BGRA rows). Interleaved as above. Goal:
// ratio <= 1.5. The program exits with 1 when a goal is missed.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "bench/AlternatedPair.h"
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
#include "siblings/project/assets/FFmpegMediaReader.h"
#include "siblings/project/assets/MediaAssetReader.h"
#include "siblings/project/testing/MediaClipWriter.h"
#include "siblings/project/project/ObjectID.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// Used only by the first benchmark; the long-GOP case passes its own goal of 1.5.
constexpr double kGoal = 1.20;

using pendrel::bench::EnsureContext;

// Rows already sit in the decode buffer: the reader only reports them.
class ReadyRowsReader : public kavo::project::MediaAssetReader {
 public:
  // Reports success and video without holding any file; the pixels come from what Scene wrote into
  // the decode buffer.
  int32_t Status() const override { return 0; }
  bool HasVideo() const override { return true; }
  // Only 8-bit channels are accepted, so the decode path has to ask for UInt8.
  bool VideoCanDecodeToDataType(kavo::project::ZyChannelDataType type) const override {
    return type == kavo::project::ZyChannelDataType_UInt8;
  }
  // Ignores every request argument and writes no pixels; it only reports a 1920x1080 frame with
  // 7680-byte rows (4 bytes per pixel) and returns 0.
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

// Needs a current GL context, because its constructor makes textures and a framebuffer.
struct Scene {
  std::shared_ptr<kavo::lumo::lib::Renderer> renderer;
  std::shared_ptr<kavo::project::MediaAsset> asset;
  std::shared_ptr<zytl::gl::ZyTexture> upload;
  std::shared_ptr<zytl::gl::ZyTexture> target;
  GLuint frameBuffer = 0;
  // The frame number the next Decode asks for; it wraps at 1000, the count given to the stream.
  int32_t frame = 0;

  Scene() {
    kavo::lumo::LumoRendererOptions options;
    options.surfaceWidth = kWidth;
    options.surfaceHeight = kHeight;
    options.settings.qualityIndex = 2;
    renderer = kavo::lumo::CreateLumoRenderer(options);
    // Creates the renderer's GL side, which must follow CreateLumoRenderer and needs the context.
    kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
    uint8_t* rows = renderer->DecodeBuffer();
    // Fills all 8,294,400 bytes with a pattern that is not constant: at i = 4096, 28672 + 1 =
    // 28673 and its low byte is 1.
    for (int64_t i = 0; i < int64_t{kWidth} * kHeight * 4; ++i) rows[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
    auto stream = std::make_shared<kavo::project::MediaVideoStream>(kWidth, kHeight, 1000, 25.0);
    asset = std::make_shared<kavo::project::MediaAsset>(kavo::project::NewObjectID(), L"bench", stream, nullptr);
    asset->SetReader(std::make_shared<ReadyRowsReader>());

    // Both textures take the active canvas's internal format, so the direct path writes the same
    // kind of texture the decode path does.
    const uint32_t format = renderer->Surface()->ActiveCanvas()->texture->internalFormat;
    // A null data pointer makes GL allocate storage only; the direct path fills the texture on
    // each call.
    upload = std::make_shared<zytl::gl::ZyTexture>(format, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr,
                                                   GL_LINEAR);
    target = std::make_shared<zytl::gl::ZyTexture>(format, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr,
                                                   GL_LINEAR);
    glGenFramebuffers(1, &frameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->name, 0);
    // The exception leaves the benchmark and RunAndJudge turns it into exit status 1.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) throw std::runtime_error("incomplete");
    // Unbound so the decode path starts from the default framebuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  void Decode() {
    kavo::lumo::lib::CanvasPtr destination = renderer->Surface()->ActiveCanvas();
    int32_t width = 0;
    int32_t height = 0;
    const int32_t result = kavo::lumo::lib::DecodeFrameToCanvas(*renderer->DecoderState(), kWidth, kHeight, asset,
                                                                25.0, frame, destination, width, height);
    if (result != 0) throw std::runtime_error("no frame");
    // A new frame number on each call, so every decode is asked for a different frame.
    frame = (frame + 1) % 1000;
    // Waits for the GPU so the timed span includes the GPU work, not just the calls that queue it.
    glFinish();
  }

  void Direct() {
    glBindTexture(GL_TEXTURE_2D, upload->name);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, renderer->DecodeBuffer());
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    const auto matrix = zytl::gl::PixelOrthoMatrix(kWidth, kHeight, kWidth, kHeight, 1.0f);
    renderer->ShaderStateRef()->ProgramTable()->UseProgram(3, matrix, 0.0f, 0.0f);
    // Four corners of x, y, u, v drawn as a strip: (0, 0) takes v = 1 and (0, 1080) takes v = 0,
    // so the rows are flipped vertically.
    const float quad[16] = {0, 0, 0, 1, kWidth, 0, 1, 1, 0, kHeight, 0, 0, kWidth, kHeight, 1, 0};
    zytl::gl::DrawTexturedArrays(quad, 4, GL_TRIANGLE_STRIP);
    // Restores program 0, the default framebuffer and texture 0, so the next Decode inherits no
    // state from this path.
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
  // One untimed direct pass, so its first-use costs stay out of the sums as well.
  scene.Direct();
  using Clock = std::chrono::steady_clock;
  double ours = 0.0;
  double direct = 0.0;
  bool oursFirst = false;
  for (auto _ : state) {
    // Flips on each iteration: in the first, k = 0 runs Decode and k = 1 runs Direct; in the
    // second the order reverses, so neither path always runs on a GPU the other has just warmed.
    oursFirst = !oursFirst;
    for (int k = 0; k < 2; ++k) {
      const bool doOurs = (k == 0) == oursFirst;
      const auto start = Clock::now();
      if (doOurs) scene.Decode();
      else scene.Direct();
      (doOurs ? ours : direct) += std::chrono::duration<double>(Clock::now() - start).count();
    }
  }
  // Divides the sums into per-iteration milliseconds for the counters; the ratio uses the sums
  // themselves.
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["direct_ms"] = direct / n * 1e3;
  // With no measured direct time the ratio is 0, which Met counts as missed.
  const double ratio = direct > 0.0 ? ours / direct : 0.0;
  state.counters["ratio"] = ratio;
  state.counters["goal"] = kGoal;
  pendrel::bench::Record("DecodeFrameToCanvas 1920x1080 / upload + draw", ratio, kGoal);
}
// Runs for at least 3 seconds of timing.
BENCHMARK(BM_DecodeFrameToCanvas_Ratio)->Unit(benchmark::kMillisecond)->MinTime(3.0);

constexpr int kLongGop = 250;
// Frame 249, the last frame before the next key frame at 250, so reaching it from the key frame
// means decoding 250 frames.
constexpr int kLastOfGop = kLongGop - 1;

// Set before the write's result is checked, so main removes even a partly written file.
std::string g_madeFile;  // removed at exit

// A 1080p H.264 file (B-frames, a key frame every 250) whose frames show
// their numbers over moving texture; made once per run.
const std::string& LongGopFile() {
  // A function-local static: the file is built on the first call only, and if that call throws,
  // the static stays uninitialised and the next call tries again.
  static const std::string path = [] {
    // An empty or unset TMPDIR falls back to /tmp; the process id in the name keeps runs that
    // happen at the same time apart.
    const char* dir = std::getenv("TMPDIR");
    const std::string file = std::string(dir && *dir ? dir : "/tmp") + "/pendrel-bench-longgop-" +
                             std::to_string(getpid()) + ".mp4";
    kavo::project::testing::EncodedClip clip;
    clip.width = kWidth;
    clip.height = kHeight;
    // Ten frames past the group, so frame 249 has frames after it in the file.
    clip.frameCount = kLongGop + 10;
    clip.gop = kLongGop;
    clip.maxBFrames = 3;
    // sc_threshold 0 turns off x264's scene-cut key frames, so key frames come only at the fixed
    // interval of 250.
    clip.options = {{"preset", "veryfast"}, {"sc_threshold", "0"}};
    const bool written = kavo::project::testing::WriteEncodedClip(file, clip, [](int32_t f, int32_t x, int32_t y) {
      const auto number = kavo::project::testing::FrameNumberPixel(f, x, y, kWidth, kHeight);
      // (3x + 5y + 7f) & 31 stays in 0..31; pixels of the drawn number get 200 + texture, all
      // others plain texture. At x = y = 1, f = 0: texture 8, so the channels are 8, 8 ^ 16 = 24,
      // 8, 255.
      const auto texture = static_cast<uint8_t>((x * 3 + y * 5 + f * 7) & 31);
      const uint8_t level = number[0] ? static_cast<uint8_t>(200 + texture) : texture;
      return std::array<uint8_t, 4>{level, static_cast<uint8_t>(level ^ (texture << 1)), level, 255};
    });
    g_madeFile = file;
    if (!written) throw std::runtime_error("cannot write the long-GOP file");
    return file;
  }();
  return path;
}

// One 1920x1080x4 buffer shared by both paths, so each writes into the same memory, and CheckShows
// reads it.
std::vector<uint8_t>& Rows() {
  static std::vector<uint8_t> rows(static_cast<size_t>(kWidth) * kHeight * 4);
  return rows;
}

void CheckShows(int32_t frame) {
  // Reads the number drawn into the frame from 7680-byte rows; a mismatch throws with the shown
  // and the wanted numbers.
  const int32_t shown = kavo::project::testing::ReadFrameNumber(Rows().data(), kWidth * 4, kWidth, kHeight);
  if (shown != frame) throw std::runtime_error("frame " + std::to_string(shown) + " for " + std::to_string(frame));
}

void ReaderFrame(int32_t frame) {
  // A new reader on every call, so each timed run pays for opening the file.
  kavo::project::FFmpegMediaReader reader(LongGopFile());
  kavo::project::MediaByteArray scratch;
  int32_t scratchSize = 0, width = 0, height = 0, rowBytes = 0;
  const int32_t result = reader.GetVideoFrameUsingFrameRate(
      25.0, frame, kWidth, kHeight, kavo::project::ZyImageChannels_BGRA, kavo::project::ZyChannelDataType_UInt8,
      kavo::project::ZyFrameResolution_Full, scratch, scratchSize, Rows().data(),
      static_cast<int64_t>(Rows().size()), width, height, nullptr, rowBytes, 0);
  if (result != 0) throw std::runtime_error("the reader gave no frame");
}

// FFmpeg's own way to one frame: open, seek back to the key frame, decode
// until the frame's time, convert.
void FFmpegFrame(int32_t frame) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, LongGopFile().c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(format, nullptr) < 0)
    throw std::runtime_error("FFmpeg cannot open the file");
  const AVCodec* decoder = nullptr;
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  AVStream* stream = format->streams[index];
  AVCodecContext* codec = avcodec_alloc_context3(decoder);
  avcodec_parameters_to_context(codec, stream->codecpar);
  // A thread count of 0 lets FFmpeg choose how many threads to use.
  codec->thread_count = 0;
  if (avcodec_open2(codec, decoder, nullptr) < 0) throw std::runtime_error("FFmpeg cannot decode the file");
  const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  // Frame index over frame rate, in stream time units: at 25/1 fps and a 1/12800 time base, frame
  // 249 gives 249 × 512 = 127488 after the start time.
  const int64_t target = start + av_rescale_q(frame, av_inv_q(stream->avg_frame_rate), stream->time_base);
  // A backward seek lands on the key frame at or before the target, here the group's first frame,
  // so every frame up to 249 is decoded.
  av_seek_frame(format, index, target, AVSEEK_FLAG_BACKWARD);
  AVPacket* packet = av_packet_alloc();
  AVFrame* decoded = av_frame_alloc();
  bool found = false;
  bool flushed = false;
  while (!found) {
    const int got = avcodec_receive_frame(codec, decoded);
    if (got == 0) {
      // Takes the first decoded frame whose timestamp reaches the target; earlier frames are
      // released and decoding goes on.
      found = decoded->best_effort_timestamp >= target;
      if (!found) av_frame_unref(decoded);
      continue;
    }
    // Only EAGAIN asks for more input; any other code, including the end of stream after flushing,
    // ends the loop.
    if (got != AVERROR(EAGAIN)) break;
    if (av_read_frame(format, packet) < 0) {
      // At the end of the file, a null packet is sent once to drain frames still held back
      // (B-frames); a second end of file stops the loop.
      if (flushed) break;
      flushed = true;
      avcodec_send_packet(codec, nullptr);
      continue;
    }
    // Packets of other streams are dropped.
    if (packet->stream_index == index) avcodec_send_packet(codec, packet);
    av_packet_unref(packet);
  }
  if (found) {
    // Same size and point sampling, so the scaler only converts the pixel format to BGRA rows.
    SwsContext* scaler = sws_getContext(decoded->width, decoded->height, static_cast<AVPixelFormat>(decoded->format),
                                        kWidth, kHeight, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    uint8_t* planes[4] = {Rows().data(), nullptr, nullptr, nullptr};
    int strides[4] = {kWidth * 4, 0, 0, 0};
    sws_scale(scaler, decoded->data, decoded->linesize, 0, decoded->height, planes, strides);
    sws_freeContext(scaler);
  }
  // Freed before the throw, so the failure path releases the same objects.
  av_frame_free(&decoded);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
  if (!found) throw std::runtime_error("FFmpeg gave no frame");
}

void BM_LongGopLastFrame_Ratio(benchmark::State& state) {
  // Both are checked to show the same frame before any is timed.
  Rows().assign(Rows().size(), 0);
  ReaderFrame(kLastOfGop);
  CheckShows(kLastOfGop);
  Rows().assign(Rows().size(), 0);
  FFmpegFrame(kLastOfGop);
  CheckShows(kLastOfGop);
  pendrel::bench::AlternatedRatio(
      state, [] { ReaderFrame(kLastOfGop); }, [] { FFmpegFrame(kLastOfGop); },
      "frame 249 of a 1080p GOP-250 H.264 file / FFmpeg", 1.5);
}
// A fixed 8 iterations, since each one decodes a 250-frame group twice.
BENCHMARK(BM_LongGopLastFrame_Ratio)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
  const int status = pendrel::bench::RunAndJudge(
      argc, argv,
      "Software video frame into a canvas against a plain upload and draw, and a reader's frame late in a long "
      "group of pictures against FFmpeg's own seek (ratios of summed times)");
  // Runs after the verdicts and whether or not they passed, so the made file never outlives the
  // run.
  if (!g_madeFile.empty()) std::remove(g_madeFile.c_str());
  return status;
}
