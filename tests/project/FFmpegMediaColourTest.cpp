/*
 * Encodes colour-bar clips across codecs, pixel formats, colour matrices and ranges, then decodes
 * each clip's first frame directly with FFmpeg. The BGRA that FFmpegMediaReader produces is
 * compared against RGB worked out by hand from those decoded samples. WriteEncodedClip draws each
 * clip from ColourBarPixel, DecodedFirstFrame supplies the reference samples and tags, and
 * ArithmeticRGB converts the sample at each bar's centre with the matrix and range the row
 * expects. Each row first checks that the decoded format and tags match what was asked for, so a
 * bad conversion can be told apart from an encoder that ignored the request.
 */
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include "siblings/project/assets/FFmpegMediaReader.h"
#include "siblings/project/assets/MediaVideoStream.h"
#include "siblings/project/testing/MediaClipWriter.h"
#include "tests/support/TempDir.h"

namespace {

using kavo::project::FFmpegMediaReader;

// Colour bars (BGRA): 75 % white, yellow, cyan, green, magenta, red and
// blue, then a full orange, each a column of an eighth of the picture.
constexpr std::array<std::array<uint8_t, 4>, 8> kColourBars = {{{191, 191, 191, 255},
                                                                 {0, 191, 191, 255},
                                                                 {191, 191, 0, 255},
                                                                 {0, 191, 0, 255},
                                                                 {191, 0, 191, 255},
                                                                 {0, 0, 191, 255},
                                                                 {191, 0, 0, 255},
                                                                 {0, 128, 255, 255}}};

// Maps column x to one of eight equal bars, ignoring the frame and y; for example, width 1920 and
// x 500 give 500·8/1920 = 2 by integer division. The min bounds the index at 7.
std::array<uint8_t, 4> ColourBarPixel(int32_t, int32_t x, int32_t, int32_t width) {
  return kColourBars[static_cast<size_t>(std::min(7, x * 8 / width))];
}

// The luma weights of a colour matrix.
struct LumaWeights {
  // The red and blue luma weights; green's weight is 1 minus both.
  double red, blue;
};
constexpr LumaWeights kBT601{0.299, 0.114};
constexpr LumaWeights kBT709{0.2126, 0.0722};
constexpr LumaWeights kBT2020{0.2627, 0.0593};
constexpr LumaWeights kSMPTE240M{0.212, 0.087};
constexpr LumaWeights kFCC{0.30, 0.11};

// One clip to write, together with the conversion expected for it.
struct ColourRow {
  const char* name;
  std::string file;
  kavo::project::testing::EncodedClip clip;
  // The matrix and range the rule takes for the clip's frames.
  LumaWeights weights;
  bool full;
};

// RGB (0-255) of the decoded sample at (x, y) of `frame`, by arithmetic:
// Y'CbCr of the frame's bit depth in the range and matrix given.
std::array<double, 3> ArithmeticRGB(const AVFrame* frame, int x, int y, LumaWeights weights, bool full) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  auto sample = [&](int component, int sx, int sy) -> double {
    const AVComponentDescriptor& c = d->comp[component];
    const uint8_t* row = frame->data[c.plane] + static_cast<ptrdiff_t>(sy) * frame->linesize[c.plane];
    // Samples above 8 bits are 16-bit words, so the step and offset, which are given in bytes, are
    // halved, and shift drops the padding bits.
    if (c.depth > 8) return reinterpret_cast<const uint16_t*>(row)[sx * c.step / 2 + c.offset / 2] >> c.shift;
    return row[sx * c.step + c.offset];
  };
  const int depth = d->comp[0].depth;
  // scale stretches the 8-bit range constants to any depth. At 10 bits it is 4, so limited luma
  // spans 64 to 940 and chroma centres on 512.
  const double scale = std::ldexp(1.0, depth - 8);
  const double luma = sample(0, x, y);
  // Chroma planes are subsampled by log2_chroma_w and log2_chroma_h, so 4:2:0 reads chroma at
  // (x/2, y/2) and 4:4:4 reads it at (x, y).
  const int cx = x >> d->log2_chroma_w, cy = y >> d->log2_chroma_h;
  const double cb = sample(1, cx, cy), cr = sample(2, cx, cy);
  const double middle = 128.0 * scale;
  const double top = std::ldexp(1.0, depth) - 1.0;
  // Full range divides by the largest code, 2^depth − 1. Limited range subtracts the scaled 16
  // from luma, then divides by the scaled 219 for luma and 224 for chroma.
  const double lumaN = full ? luma / top : (luma - 16.0 * scale) / (219.0 * scale);
  const double pb = full ? (cb - middle) / top : (cb - middle) / (224.0 * scale);
  const double pr = full ? (cr - middle) / top : (cr - middle) / (224.0 * scale);
  // Red and blue come straight from Pr and Pb. Green is then solved from Y = Kr·R + Kg·G + Kb·B,
  // with Kg = 1 − Kr − Kb.
  const double red = lumaN + 2.0 * (1.0 - weights.red) * pr;
  const double blue = lumaN + 2.0 * (1.0 - weights.blue) * pb;
  const double green = (lumaN - weights.red * red - weights.blue * blue) / (1.0 - weights.red - weights.blue);
  // Results outside 0 to 1 are clipped before being scaled to 0 to 255.
  auto level = [](double v) { return std::clamp(v, 0.0, 1.0) * 255.0; };
  return {level(red), level(green), level(blue)};
}

// The clip's first frame as FFmpeg decodes it, alone, with its tags.
struct DecodedFirstFrame {
  // Each member starts null or freshly allocated, and the destructor frees all four. The FFmpeg
  // free functions accept the null ones that an early return leaves behind.
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();

  // On any failure the constructor returns early with the frame unfilled, which the test sees as a
  // null data[0].
  explicit DecodedFirstFrame(const std::string& path) {
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return;
    if (avformat_find_stream_info(format, nullptr) < 0) return;
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder) return;
    codec = avcodec_alloc_context3(decoder);
    codec->thread_count = 1;
    if (avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(codec, decoder, nullptr) < 0)
      return;
    bool sent = false;
    // Feeds the decoder the chosen stream's packets until it yields a frame. At the end of input,
    // a null packet flushes the decoder and one more receive is tried after the loop.
    while (!sent) {
      if (avcodec_receive_frame(codec, frame) == 0) return;
      if (av_read_frame(format, packet) < 0) {
        avcodec_send_packet(codec, nullptr);
        sent = true;
      } else {
        if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
        av_packet_unref(packet);
      }
    }
    // If even the flush gives no frame, the frame is unreferenced, so data[0] is null.
    if (avcodec_receive_frame(codec, frame) != 0) av_frame_unref(frame);
  }
  ~DecodedFirstFrame() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
};

// Frames are converted by the colour matrix and range they carry, as
// FFmpeg converts them to RGB: each bar within 3 levels of the arithmetic
// of the standard matrices over the decoded samples, and near the colour
// the clip was made from.
TEST(FFmpegMediaColourTest, FramesAreConvertedByTheMatrixAndRangeTheyCarry) {
  namespace testing = kavo::project::testing;
  std::vector<ColourRow> rows;
  auto add = [&](const char* name, const char* file, const char* container, const char* encoder,
                 const char* pixelFormat, const char* matrix, const char* range, LumaWeights weights, bool full) {
    // Each row keeps the EncodedClip defaults for everything except the container, codec, pixel
    // format, tags and a length of two frames.
    ColourRow row{name, file, {}, weights, full};
    row.clip.container = container;
    row.clip.encoder = encoder;
    row.clip.pixelFormat = pixelFormat;
    row.clip.colourMatrix = matrix;
    row.clip.colourRange = range;
    row.clip.frameCount = 2;
    // Passes an x265 option that sets its log level to errors only.
    if (std::string(encoder) == "libx265") row.clip.options = {{"x265-params", "log-level=error"}};
    rows.push_back(row);
  };
  add("H.264 BT.709 limited", "h709.mp4", "mp4", "libx264", "yuv420p", "bt709", "tv", kBT709, false);
  add("VP9 BT.709 full", "vp9full.webm", "webm", "libvpx-vp9", "yuv420p", "bt709", "pc", kBT709, true);
  add("HEVC 10-bit BT.2020", "hevc2020.mp4", "mp4", "libx265", "yuv420p10le", "bt2020nc", "tv", kBT2020, false);
  // Untagged clips are expected to convert as BT.601 in limited range.
  add("H.264 untagged", "untagged.mp4", "mp4", "libx264", "yuv420p", "", "", kBT601, false);
  add("H.264 BT.601", "h601.mp4", "mp4", "libx264", "yuv420p", "smpte170m", "tv", kBT601, false);
  add("H.264 4:2:2 BT.709", "h422.mkv", "matroska", "libx264", "yuv422p", "bt709", "tv", kBT709, false);
  add("H.264 4:4:4 BT.709 full", "h444.mkv", "matroska", "libx264", "yuv444p", "bt709", "pc", kBT709, true);
  add("H.264 10-bit BT.709 full", "h10full.mkv", "matroska", "libx264", "yuv420p10le", "bt709", "pc", kBT709, true);
  add("H.264 SMPTE 240M", "h240.mkv", "matroska", "libx264", "yuv420p", "smpte240m", "tv", kSMPTE240M, false);
  add("H.264 FCC", "hfcc.mkv", "matroska", "libx264", "yuv420p", "fcc", "tv", kFCC, false);
  add("HEVC 12-bit 4:4:4 BT.709", "hevc12.mkv", "matroska", "libx265", "yuv444p12le", "bt709", "tv", kBT709, false);
  add("ProRes 4:2:2 10-bit BT.709", "prores.mov", "mov", "prores_ks", "yuv422p10le", "bt709", "tv", kBT709, false);
  // A "yuvj" format is full range without saying so.
  add("Motion JPEG, full range untagged", "mjpeg.avi", "avi", "mjpeg", "yuvj420p", "", "", kBT601, true);

  pendrel::test::TempDir dir;
  for (const ColourRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = dir.File(row.file);
    ASSERT_TRUE(testing::WriteEncodedClip(path, row.clip, [&](int32_t f, int32_t x, int32_t y) {
      return ColourBarPixel(f, x, y, row.clip.width);
    }));
    DecodedFirstFrame decoded(path);
    // A null data pointer means the direct decode above failed.
    ASSERT_TRUE(decoded.frame && decoded.frame->data[0]);
    {
      // As coded (a full-range decoder may say "yuvj" for the same).
      const AVPixFmtDescriptor* asked = av_pix_fmt_desc_get(av_get_pix_fmt(row.clip.pixelFormat.c_str()));
      const AVPixFmtDescriptor* got = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(decoded.frame->format));
      ASSERT_TRUE(asked && got);
      EXPECT_EQ(got->comp[0].depth, asked->comp[0].depth) << got->name;
      EXPECT_EQ(got->log2_chroma_w, asked->log2_chroma_w) << got->name;
      EXPECT_EQ(got->log2_chroma_h, asked->log2_chroma_h) << got->name;
    }
    // The tags travelled with the frames.
    if (!row.clip.colourMatrix.empty()) {
      EXPECT_STREQ(av_color_space_name(decoded.frame->colorspace), row.clip.colourMatrix.c_str());
    }
    if (!row.clip.colourRange.empty()) {
      EXPECT_STREQ(av_color_range_name(decoded.frame->color_range), row.clip.colourRange.c_str());
    }

    FFmpegMediaReader reader(path);
    ASSERT_EQ(reader.Status(), 0);
    const int32_t width = row.clip.width, height = row.clip.height;
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
    kavo::project::MediaByteArray scratch;
    int32_t scratchSize = 0, w = 0, h = 0, rowBytes = 0;
    // Reads frame 0 as 8-bit BGRA into the caller's buffer. The call fills in w, h and rowBytes,
    // and rowBytes serves below as the row stride.
    ASSERT_EQ(reader.GetVideoFrameUsingFrameRate(25.0, 0, width, height, kavo::project::ZyImageChannels_BGRA,
                                                 kavo::project::ZyChannelDataType_UInt8,
                                                 kavo::project::ZyFrameResolution_Full, scratch, scratchSize,
                                                 bgra.data(), static_cast<int64_t>(bgra.size()), w, h, nullptr,
                                                 rowBytes, 0),
              0);
    ASSERT_EQ(w, width);
    for (size_t bar = 0; bar < kColourBars.size(); ++bar) {
      SCOPED_TRACE(bar);
      // Samples the centre column of each bar, at (2·bar + 1)/16 of the width; for bar 0 at width
      // 1920 that is x = 120. Sampling there keeps away from the bar edges, where subsampled
      // chroma mixes neighbouring bars.
      const int x = static_cast<int>((2 * bar + 1) * width / 16), y = height / 2;
      const auto oracle = ArithmeticRGB(decoded.frame, x, y, row.weights, row.full);
      const uint8_t* ours = bgra.data() + static_cast<size_t>(y) * rowBytes + x * 4;
      // The buffer is BGRA, so bytes 2, 1 and 0 are red, green and blue.
      const std::array<int, 3> oursRGB = {ours[2], ours[1], ours[0]};
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(oursRGB[c], oracle[c], 3.0) << "channel " << c;
        // kColourBars is BGRA too, so RGB channel c is entry 2 − c. The looser 12-level bound
        // allows for coding loss relative to the source.
        EXPECT_NEAR(oursRGB[c], kColourBars[bar][2 - c], 12.0) << "channel " << c << " against the source";
      }
    }
  }
}

}  // namespace
