#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "siblings/project/assets/FFmpegMediaReader.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/assets/MediaAssetReader.h"
#include "siblings/project/assets/MediaVideoStream.h"
#include "siblings/project/testing/MediaClipWriter.h"
#include "tests/support/TempDir.h"

namespace {

using kavo::project::FFmpegMediaReader;
using kavo::project::ZyChannelDataType_Float16;
using kavo::project::ZyChannelDataType_UInt8;
using kavo::project::ZyFrameResolution;
using kavo::project::ZyImageChannels_BGRA;

// Each pixel tells its frame and position.
std::array<uint8_t, 4> ReaderClipPixel(int32_t frame, int32_t x, int32_t y) {
  return {static_cast<uint8_t>(frame * 25), static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 9), 255};
}

class FFmpegMediaReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("reader.mkv");
    ASSERT_TRUE(kavo::project::testing::WriteLosslessClip(path_, 23, 15, 10, 25, false, ReaderClipPixel));
    reader_ = std::make_unique<FFmpegMediaReader>(path_);
    buffer_.assign(64 * 1024, 0);
  }

  int32_t Frame(int32_t frame, ZyFrameResolution resolution = kavo::project::ZyFrameResolution_Full,
                double rate = 25.0, int64_t capacity = -1,
                kavo::project::ZyImageChannels channels = ZyImageChannels_BGRA) {
    kavo::project::MediaByteArray scratch;
    int32_t scratchSize = 0;
    return reader_->GetVideoFrameUsingFrameRate(rate, frame, 1920, 1080, channels, ZyChannelDataType_UInt8,
                                                resolution, scratch, scratchSize, buffer_.data(),
                                                capacity < 0 ? static_cast<int64_t>(buffer_.size()) : capacity,
                                                width_, height_, nullptr, rowBytes_, 0);
  }

  // The pixel of the decoded rows at (x, y).
  std::array<uint8_t, 4> At(int32_t x, int32_t y) const {
    const uint8_t* p = buffer_.data() + static_cast<size_t>(y) * rowBytes_ + x * 4;
    return {p[0], p[1], p[2], p[3]};
  }

  pendrel::test::TempDir dir_;
  std::string path_;
  std::unique_ptr<FFmpegMediaReader> reader_;
  std::vector<uint8_t> buffer_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t rowBytes_ = 0;
};

// Red first when asked: the same pixels as the blue-first rows, red and
// blue changing places, at every resolution.
TEST_F(FFmpegMediaReaderTest, RedFirstRowsAreTheBlueFirstOnesReordered) {
  for (const auto resolution : {kavo::project::ZyFrameResolution_Full, kavo::project::ZyFrameResolution_Half}) {
    SCOPED_TRACE(resolution);
    ASSERT_EQ(Frame(4, resolution), 0);
    std::vector<std::array<uint8_t, 4>> blueFirst;
    for (int32_t y = 0; y < height_; ++y)
      for (int32_t x = 0; x < width_; ++x) blueFirst.push_back(At(x, y));
    ASSERT_EQ(Frame(4, resolution, 25.0, -1, kavo::project::ZyImageChannels_RGBA), 0);
    size_t i = 0;
    for (int32_t y = 0; y < height_; ++y)
      for (int32_t x = 0; x < width_; ++x, ++i) {
        const auto p = At(x, y);
        const auto& q = blueFirst[i];
        ASSERT_EQ((std::array<uint8_t, 4>{p[2], p[1], p[0], p[3]}), q) << x << "," << y;
      }
  }
  // The lossless clip's own pixel, blue first as written: red is the y ramp.
  ASSERT_EQ(Frame(2, kavo::project::ZyFrameResolution_Full, 25.0, -1, kavo::project::ZyImageChannels_RGBA), 0);
  EXPECT_EQ(At(3, 7), (std::array<uint8_t, 4>{63, 15, 50, 255}));
}

TEST_F(FFmpegMediaReaderTest, ReportsTheClipsSizeCountRateAndAlpha) {
  ASSERT_EQ(reader_->Status(), 0);
  EXPECT_TRUE(reader_->HasVideo());
  EXPECT_FALSE(reader_->HardwareDecodingAvailable());
  EXPECT_TRUE(reader_->VideoCanDecodeToDataType(ZyChannelDataType_UInt8));
  EXPECT_FALSE(reader_->VideoCanDecodeToDataType(ZyChannelDataType_Float16));
  auto stream = reader_->VideoStreamInfo();
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->Width(), 23);
  EXPECT_EQ(stream->Height(), 15);
  EXPECT_EQ(stream->FrameCount(), 10);
  EXPECT_DOUBLE_EQ(stream->FrameRate(), 25.0);
  EXPECT_EQ(stream->FrameCount(50.0), 20);
  EXPECT_EQ(stream->Alpha(), 0);

  const std::string alphaPath = dir_.File("alpha.mkv");
  ASSERT_TRUE(kavo::project::testing::WriteLosslessClip(alphaPath, 8, 6, 3, 30, true, ReaderClipPixel));
  FFmpegMediaReader alpha(alphaPath);
  ASSERT_EQ(alpha.Status(), 0);
  EXPECT_EQ(alpha.VideoStreamInfo()->Alpha(), kavo::project::MediaAlphaMode_Premultiplied);
  EXPECT_EQ(alpha.VideoStreamInfo()->FrameCount(), 3);
}

TEST_F(FFmpegMediaReaderTest, FramesInOrderReuseTheDecoderAndOthersSeek) {
  for (int32_t frame = 0; frame < 10; ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(Frame(frame), 0);
    EXPECT_EQ(At(3, 4), ReaderClipPixel(frame, 3, 4));
  }
  const int32_t seeks = reader_->SeekCount();
  EXPECT_LE(seeks, 1);
  for (int32_t frame : {7, 2, 9, 0}) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(Frame(frame), 0);
    EXPECT_EQ(At(22, 14), ReaderClipPixel(frame, 22, 14));
  }
  EXPECT_GT(reader_->SeekCount(), seeks);
  // At twice the clip's rate, frame 9 is the clip's frame 4.
  ASSERT_EQ(Frame(9, kavo::project::ZyFrameResolution_Full, 50.0), 0);
  EXPECT_EQ(At(0, 0), ReaderClipPixel(4, 0, 0));
}

TEST_F(FFmpegMediaReaderTest, ResolutionsDivideTheSizeRoundingUp) {
  const struct { ZyFrameResolution resolution; int32_t width, height; } cases[] = {
      {kavo::project::ZyFrameResolution_Full, 23, 15},
      {kavo::project::ZyFrameResolution_Half, 12, 8},
      {kavo::project::ZyFrameResolution_Quarter, 6, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resolution);
    ASSERT_EQ(Frame(5, c.resolution), 0);
    EXPECT_EQ(width_, c.width);
    EXPECT_EQ(height_, c.height);
    EXPECT_EQ(rowBytes_, c.width * 4);
    EXPECT_EQ(At(0, 0)[0], 125);  // the frame's blue survives scaling
    EXPECT_EQ(At(0, 0)[3], 255);
  }
}

TEST_F(FFmpegMediaReaderTest, RefusesWhatItCannotDo) {
  EXPECT_EQ(Frame(10), kavo::project::MediaFrame_OutOfRange);
  EXPECT_EQ(Frame(-1), kavo::project::MediaFrame_OutOfRange);
  EXPECT_EQ(Frame(0, kavo::project::ZyFrameResolution_Full, 25.0, 23 * 15 * 4 - 1), kavo::project::MediaFrame_TooSmall);
  EXPECT_EQ(Frame(0, kavo::project::ZyFrameResolution_Full, 25.0, 23 * 15 * 4), 0);
  kavo::project::MediaByteArray scratch;
  int32_t size = 0;
  EXPECT_EQ(reader_->GetVideoFrameUsingFrameRate(25.0, 0, 0, 0, ZyImageChannels_BGRA, ZyChannelDataType_Float16,
                                                 kavo::project::ZyFrameResolution_Full, scratch, size, buffer_.data(),
                                                 static_cast<int64_t>(buffer_.size()), width_, height_, nullptr,
                                                 rowBytes_, 0),
            kavo::project::MediaFrame_Unsupported);
  EXPECT_NE(reader_->GetVideoFrameOpenGLUsingFrameRate(25.0, 0, 1, 23, 15, 0x8058), 0);

  FFmpegMediaReader missing(dir_.File("missing.mkv"));
  EXPECT_EQ(missing.Status(), kavo::project::MediaReaderStatus_CannotOpen);
  EXPECT_FALSE(missing.HasVideo());
  EXPECT_FALSE(missing.VideoStreamInfo());
  const std::string junk = dir_.Write("junk.mkv", std::string(300, 'x'));
  EXPECT_NE(FFmpegMediaReader(junk).Status(), 0);
}

TEST_F(FFmpegMediaReaderTest, AnAssetOpensItsReaderFromItsPathOnFirstUse) {
  auto asset = kavo::project::MediaAsset::Create(L"clip", std::make_shared<kavo::project::MediaVideoStream>(23, 15, 10, 25.0));
  EXPECT_FALSE(asset->GetReader());
  asset->SetFilePath(std::wstring(path_.begin(), path_.end()));
  asset->DisableAssetHardwareDecoding();
  auto reader = asset->GetReader();
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->Status(), 0);
  EXPECT_EQ(asset->GetReader(), reader);
  EXPECT_TRUE(reader->HardwareDecodingDisabled());
  EXPECT_NE(asset->VideoFrameCacheKey(3), asset->VideoFrameCacheKey(4));
}

// Clips made by FFmpeg's encoders as users' files are, each frame showing
// its number: composition frame N at a rate shows the last frame whose
// time is at or before N / rate, counted from the clip's first frame.
struct EncodedRow {
  const char* name;
  std::string file;
  kavo::project::testing::EncodedClip clip;
  // Frames of the file at the composition rates, checked in order and
  // then out of order (seeks); frames that cannot be decoded show -2.
  int32_t length25;
  std::vector<int32_t> jumps;
  // Frames zeroed, first and last (none: -1), and the frames lost with
  // them: those up to the next key frame are built on them.
  int32_t zeroedFirst = -1;
  int32_t zeroedLast = -1;
  int32_t damagedFirst = -1;
  int32_t damagedLast = -1;
  // Bytes of each zeroed frame left as they were: the decoder finds the
  // frame and hides the damage behind it.
  int64_t zeroKept = 0;
  // The file ends after this frame (none: -1), less this many bytes.
  int32_t cutAfter = -1;
  int64_t cutShort = 0;
};

// The encoder's frame shown at composition frame N, by the clip's own
// times: the last frame starting at or before N / rate; with damage, the
// frame standing in (the next one to the frame asked for) or -2.
int32_t ExpectedFrame(const EncodedRow& row, double rate, int32_t n) {
  const auto& c = row.clip;
  auto startsBy = [&](int32_t f) {
    // times[f] / timeScale <= n / rate, or f / nominal <= n / rate.
    if (c.times.empty()) return static_cast<double>(f) * c.rateDenominator / c.rateNumerator <= n / rate + 1e-9;
    return static_cast<double>(c.times[static_cast<size_t>(f)]) / c.timeScale <= n / rate + 1e-9;
  };
  int32_t shown = 0;
  while (shown + 1 < c.frameCount && startsBy(shown + 1)) ++shown;
  if (shown < row.damagedFirst || shown > row.damagedLast) return shown;
  if (shown == row.damagedFirst) return shown - 1;
  if (shown == row.damagedLast) return shown + 1;
  return -2;
}

class FFmpegEncodedClipTest : public ::testing::Test {
 protected:
  // Frame `frame` at `rate` as BGRA rows in buffer_ (room for width x
  // height), asking for `asked` as the largest size; its size and row
  // length in w, h and rowBytes.
  int32_t Decode(FFmpegMediaReader& reader, double rate, int32_t frame, int32_t width, int32_t height,
                 int32_t asked[2], int32_t& w, int32_t& h, int32_t& rowBytes) {
    buffer_.assign(static_cast<size_t>(width) * height * 4, 0);
    kavo::project::MediaByteArray scratch;
    int32_t scratchSize = 0;
    w = h = rowBytes = 0;
    return reader.GetVideoFrameUsingFrameRate(rate, frame, asked[0], asked[1], ZyImageChannels_BGRA,
                                              ZyChannelDataType_UInt8, kavo::project::ZyFrameResolution_Full, scratch,
                                              scratchSize, buffer_.data(), static_cast<int64_t>(buffer_.size()), w, h,
                                              nullptr, rowBytes, 0);
  }

  // The frame number the reader shows, -2 when it cannot decode the frame.
  int32_t Shown(FFmpegMediaReader& reader, double rate, int32_t frame, int32_t width, int32_t height) {
    int32_t asked[2] = {width, height}, w = 0, h = 0, rowBytes = 0;
    const int32_t result = Decode(reader, rate, frame, width, height, asked, w, h, rowBytes);
    if (result == kavo::project::MediaFrame_DecodeFailed) return -2;
    if (result != 0) return -3 - result;
    return kavo::project::testing::ReadFrameNumber(buffer_.data(), rowBytes, w, h);
  }

  pendrel::test::TempDir dir_;
  std::vector<uint8_t> buffer_;
};

std::vector<int64_t> VariableTimes() {
  // Milliseconds: frames 0-19 every 40, 20-59 every 20, 60-69 every 40
  // (2 s in all).
  std::vector<int64_t> times;
  int64_t at = 0;
  for (int32_t f = 0; f < 70; ++f) {
    times.push_back(at);
    at += f >= 20 && f < 60 ? 20 : 40;
  }
  return times;
}

TEST_F(FFmpegEncodedClipTest, EveryCompositionFrameShowsTheFrameWhoseTimeHoldsIt) {
  namespace testing = kavo::project::testing;
  std::vector<EncodedRow> rows;
  {
    EncodedRow row{"MPEG-4 part 2 in AVI with B-frames", "bframes.avi", {}, 60, {23, 34, 47, 5, 59, 0, 58, 11, 12}};
    row.clip.container = "avi";
    row.clip.encoder = "mpeg4";
    row.clip.frameCount = 60;
    row.clip.maxBFrames = 2;
    row.clip.options = {{"qscale", "4"}};
    rows.push_back(row);
  }
  {
    EncodedRow row{"MPEG-4 part 2 in AVI at 29.97", "ntsc.avi", {}, 34, {39, 20, 38, 1}};
    row.clip.container = "avi";
    row.clip.encoder = "mpeg4";
    row.clip.frameCount = 40;
    row.clip.rateNumerator = 30000;
    row.clip.rateDenominator = 1001;
    row.clip.maxBFrames = 2;
    row.clip.options = {{"qscale", "4"}};
    rows.push_back(row);
  }
  {
    EncodedRow row{"H.264 in MP4 with B-frames", "bframes.mp4", {}, 60, {23, 34, 47, 5, 59, 0, 58}};
    row.clip.frameCount = 60;
    row.clip.maxBFrames = 3;
    rows.push_back(row);
  }
  {
    EncodedRow row{"variable-rate H.264 in MP4", "variable.mp4", {}, 50, {27, 22, 49, 0, 30, 10}};
    row.clip.frameCount = 70;
    row.clip.maxBFrames = 3;
    row.clip.times = VariableTimes();
    rows.push_back(row);
  }
  {
    // Frames 20-29 were never recorded: 19 lasts 440 ms. The file still
    // says its rate is 25 frames a second.
    EncodedRow row{"H.264 in Matroska with frames dropped as it was recorded", "dropped.mkv", {}, 60,
                   {25, 19, 31, 45, 20}};
    row.clip.container = "matroska";
    row.clip.frameCount = 50;
    for (int32_t f = 0; f < 50; ++f) row.clip.times.push_back(40 * (f < 20 ? f : f + 10));
    rows.push_back(row);
  }
  {
    // Frames 26-30 zeroed; 31-35 are built on them, 36 starts a group of
    // pictures.
    EncodedRow row{"H.264 in MP4 with frames zeroed", "damaged.mp4", {}, 60, {30, 26, 35, 40, 27, 50, 20},
                   26, 30, 26, 35};
    row.clip.frameCount = 60;
    row.clip.options = {{"sc_threshold", "0"}};
    rows.push_back(row);
  }
  {
    // Frame 30's picture data zeroed behind its headers: the decoder would
    // hide the damage (showing earlier pictures); 31-35 are built on it.
    EncodedRow row{"H.264 in MP4 with one frame's data zeroed", "concealed.mp4", {}, 60, {33, 20, 40, 31, 35, 29},
                   30, 30, 30, 35};
    row.zeroKept = 24;
    row.clip.frameCount = 60;
    row.clip.options = {{"sc_threshold", "0"}};
    rows.push_back(row);
  }
  {
    // Frame 26's data zeroed behind its headers; 27-35 are built on it.
    EncodedRow row{"MPEG-4 part 2 in AVI with one frame's data zeroed", "concealed.avi", {}, 60, {30, 20, 40, 27},
                   26, 26, 26, 35};
    row.zeroKept = 24;
    row.clip.container = "avi";
    row.clip.encoder = "mpeg4";
    row.clip.frameCount = 60;
    row.clip.options = {{"qscale", "4"}};
    rows.push_back(row);
  }
  {
    // The index at the front, the file cut inside frame 37.
    EncodedRow row{"H.264 in a faststart MP4 cut inside frame 37", "faststart.mp4", {}, 60, {50, 37, 10, 40}};
    row.clip.frameCount = 60;
    row.clip.muxerOptions = {{"movflags", "+faststart"}};
    row.cutAfter = 37;
    row.cutShort = 8;
    row.damagedFirst = 37;
    row.damagedLast = std::numeric_limits<int32_t>::max();
    rows.push_back(row);
  }
  {
    // The first half of a file whose header says how long it is.
    EncodedRow row{"H.264 in Matroska cut after frame 29", "cut.mkv", {}, 60, {45, 30, 10, 31}};
    row.clip.container = "matroska";
    row.clip.frameCount = 60;
    row.cutAfter = 29;
    row.damagedFirst = 30;
    row.damagedLast = std::numeric_limits<int32_t>::max();
    rows.push_back(row);
  }
  for (const EncodedRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = dir_.File(row.file);
    ASSERT_TRUE(testing::WriteEncodedClip(path, row.clip, [&](int32_t f, int32_t x, int32_t y) {
      return testing::FrameNumberPixel(f, x, y, row.clip.width, row.clip.height);
    }));
    if (row.zeroedFirst >= 0) {
      ASSERT_TRUE(testing::DamageClipFrames(path, row.zeroedFirst, row.zeroedLast, row.zeroKept));
    }
    if (row.cutAfter >= 0) {
      ASSERT_TRUE(testing::CutClipAfterFrame(path, row.cutAfter));
      std::filesystem::resize_file(path, std::filesystem::file_size(path) - row.cutShort);
    }
    FFmpegMediaReader reader(path);
    ASSERT_EQ(reader.Status(), 0);
    const auto info = reader.VideoStreamInfo();
    ASSERT_TRUE(info);
    // The length is the stream's duration.
    EXPECT_EQ(info->FrameCount(25.0), row.length25);
    EXPECT_EQ(reader.UndecodableFrame(), -1);
    for (const double rate : {25.0, 50.0, 30000.0 / 1001.0}) {
      SCOPED_TRACE(rate);
      const int32_t length = info->FrameCount(rate);
      std::vector<std::pair<int32_t, int32_t>> wrong;  // composition frame, shown
      for (int32_t n = 0; n < length; ++n) {
        const int32_t shown = Shown(reader, rate, n, row.clip.width, row.clip.height);
        if (shown != ExpectedFrame(row, rate, n)) wrong.emplace_back(n, shown);
      }
      for (const int32_t n : row.jumps) {
        const int32_t at = static_cast<int32_t>(n * rate / 25.0 + 1e-9);
        if (at >= length) continue;
        const int32_t shown = Shown(reader, rate, at, row.clip.width, row.clip.height);
        if (shown != ExpectedFrame(row, rate, at)) wrong.emplace_back(at, shown);
      }
      EXPECT_EQ(Shown(reader, rate, length, row.clip.width, row.clip.height),
                -3 - kavo::project::MediaFrame_OutOfRange);
      std::string said;
      for (const auto& [n, shown] : wrong)
        said += " " + std::to_string(n) + "->" + std::to_string(shown) + "(" +
                std::to_string(ExpectedFrame(row, rate, n)) + ")";
      EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong, composition frame->shown(expected):" << said;
    }
    // The first frame asked for that could not be decoded, counted at the
    // clip's own rate.
    if (row.damagedFirst >= 0) {
      EXPECT_EQ(reader.UndecodableFrame(), row.damagedFirst + 1);
    }
  }
}

// A cut file read as a fresh process reads it: one reader per frame, so
// that each frame is reached by a seek. A frame past the cut is never
// drawn as another one (the key frame the seek lands on, or the last frame
// before the cut), only the first one missing may show the frame before
// it; frames well before the cut are drawn. (FFmpeg takes a cut AVI file to
// last as long as what it holds: frames past that are outside it.)
TEST_F(FFmpegEncodedClipTest, FramesPastACutFailInAFreshReader) {
  namespace testing = kavo::project::testing;
  struct CutRow {
    const char* name;
    std::string file;
    testing::EncodedClip clip;
  };
  std::vector<CutRow> rows;
  {
    CutRow row{"MPEG-4 part 2 in AVI with B-frames", "cut.avi", {}};
    row.clip.container = "avi";
    row.clip.encoder = "mpeg4";
    row.clip.frameCount = 120;
    row.clip.maxBFrames = 2;
    row.clip.options = {{"qscale", "4"}};
    rows.push_back(row);
  }
  {
    CutRow row{"H.264 in a faststart MP4", "cut.mp4", {}};
    row.clip.frameCount = 120;
    row.clip.muxerOptions = {{"movflags", "+faststart"}};
    rows.push_back(row);
  }
  {
    CutRow row{"H.264 in Matroska", "cut.mkv", {}};
    row.clip.container = "matroska";
    row.clip.frameCount = 120;
    rows.push_back(row);
  }
  for (const CutRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = dir_.File(row.file);
    ASSERT_TRUE(testing::WriteEncodedClip(path, row.clip, [&](int32_t f, int32_t x, int32_t y) {
      return testing::FrameNumberPixel(f, x, y, row.clip.width, row.clip.height);
    }));
    // The first half of the bytes, as an interrupted copy leaves it.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    std::string wrong;
    int32_t standIns = 0;
    for (int32_t n = 0; n < 120; n += n < 30 ? 10 : 3) {
      FFmpegMediaReader reader(path);
      ASSERT_EQ(reader.Status(), 0);
      const int32_t length = reader.VideoStreamInfo()->FrameCount(25.0);
      const int32_t shown = Shown(reader, 25.0, n, row.clip.width, row.clip.height);
      const bool none = shown == -2 || (n >= length && shown == -3 - kavo::project::MediaFrame_OutOfRange);
      if (shown == n - 1 && n > 30) ++standIns;
      if (n <= 20 ? shown != n : !(none || shown == n || (shown == n - 1 && standIns == 1)))
        wrong += " " + std::to_string(n) + "->" + std::to_string(shown);
      if (shown == -2) {
        EXPECT_EQ(reader.UndecodableFrame(), n);
      }
    }
    EXPECT_TRUE(wrong.empty()) << "frame->shown:" << wrong;
  }
}

// An MXF file cut loses its index (at the file's end), and with it where a
// seek lands: read in order, frames past the cut are missing, and stay so
// when asked for again out of order (never a seek to a frame before the
// cut, drawn in their place).
TEST_F(FFmpegEncodedClipTest, FramesPastTheCutOfAFileReadToItsEndStayMissing) {
  namespace testing = kavo::project::testing;
  testing::EncodedClip clip;
  clip.container = "mxf";
  clip.encoder = "mpeg2video";
  clip.frameCount = 60;
  clip.options = {{"qscale", "4"}};
  const std::string path = dir_.File("cut.mxf");
  ASSERT_TRUE(testing::WriteEncodedClip(path, clip, [&](int32_t f, int32_t x, int32_t y) {
    return testing::FrameNumberPixel(f, x, y, clip.width, clip.height);
  }));
  ASSERT_TRUE(testing::CutClipAfterFrame(path, 29));
  FFmpegMediaReader reader(path);
  ASSERT_EQ(reader.Status(), 0);
  std::string wrong;
  auto check = [&](int32_t n) {
    // Frame 29 stands in for the first one missing.
    const int32_t expected = n < 30 ? n : n == 30 ? 29 : -2;
    const int32_t shown = Shown(reader, 25.0, n, clip.width, clip.height);
    if (shown != expected) wrong += " " + std::to_string(n) + "->" + std::to_string(shown);
  };
  for (int32_t n = 0; n < 60; ++n) check(n);
  for (const int32_t n : {48, 31, 59, 40, 37}) check(n);
  EXPECT_TRUE(wrong.empty()) << "frame->shown:" << wrong;
  EXPECT_EQ(reader.UndecodableFrame(), 31);
}

// Bytes zeroed in the middle of a file, as damage on a disk leaves them,
// cost the demuxer packets: the frames they held never reach the decoder.
// Those frames, and the ones built on them up to the next key frame, are
// missing (the frame next to the gap may stand in for one of them), never
// shown as the picture before the gap; the frames past it show again.
TEST_F(FFmpegEncodedClipTest, FramesLostWithBytesZeroedMidFileAreMissing) {
  namespace testing = kavo::project::testing;
  struct ZeroedRow {
    const char* name;
    std::string file;
    testing::EncodedClip clip;
    int64_t zeroed;  // bytes, from the middle of the file
  };
  std::vector<ZeroedRow> rows;
  {
    ZeroedRow row{"H.264 in Matroska, 2 KB zeroed", "zeroed.mkv", {}, 2048};
    row.clip.container = "matroska";
    // Clusters of a second: the demuxer finds its feet at the next one.
    row.clip.muxerOptions = {{"cluster_time_limit", "1000"}};
    rows.push_back(row);
  }
  {
    ZeroedRow row{"H.264 in MPEG-TS, 4 KB zeroed", "zeroed.ts", {}, 4096};
    row.clip.container = "mpegts";
    rows.push_back(row);
  }
  for (ZeroedRow& row : rows) {
    SCOPED_TRACE(row.name);
    row.clip.width = 320;
    row.clip.height = 180;
    row.clip.frameCount = 100;
    row.clip.options = {{"sc_threshold", "0"}};
    const std::string path = dir_.File(row.file);
    ASSERT_TRUE(testing::WriteEncodedClip(path, row.clip, [&](int32_t f, int32_t x, int32_t y) {
      return testing::FrameNumberPixel(f, x, y, row.clip.width, row.clip.height);
    }));
    {
      const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
      ASSERT_GT(size, 4 * row.zeroed) << size;
      std::FILE* file = std::fopen(path.c_str(), "r+b");
      ASSERT_TRUE(file);
      const std::vector<char> zeros(static_cast<size_t>(row.zeroed), 0);
      ASSERT_EQ(std::fseek(file, static_cast<long>(size / 2), SEEK_SET), 0);
      ASSERT_EQ(std::fwrite(zeros.data(), 1, zeros.size(), file), zeros.size());
      ASSERT_EQ(std::fclose(file), 0);
    }
    FFmpegMediaReader reader(path);
    ASSERT_EQ(reader.Status(), 0);
    std::string said;
    std::vector<int32_t> shown;
    for (int32_t n = 0; n < 100; ++n) {
      shown.push_back(Shown(reader, 25.0, n, row.clip.width, row.clip.height));
      said += " " + std::to_string(shown.back());
    }
    SCOPED_TRACE(said);
    // Each frame shows itself or is missing; the frame at either edge of a
    // run of missing ones may show its neighbour outside the run (a run of
    // one: its neighbours show themselves).
    int32_t missing = 0;
    for (int32_t n = 0; n < 100; ++n) {
      const int32_t s = shown[static_cast<size_t>(n)];
      const bool missingAfter = n + 1 < 100 && shown[static_cast<size_t>(n) + 1] == -2;
      const bool missingBefore = n > 0 && shown[static_cast<size_t>(n) - 1] == -2;
      const bool alone = n > 0 && n + 1 < 100 && shown[static_cast<size_t>(n) - 1] == n - 1 &&
                         shown[static_cast<size_t>(n) + 1] == n + 1;
      if (s == -2 || (alone && (s == n - 1 || s == n + 1))) ++missing;
      else if (!(s == n || (s == n - 1 && missingAfter) || (s == n + 1 && missingBefore))) ADD_FAILURE() << n << " -> " << s;
    }
    // The damage costs frames, not the whole rest of the file: the frames
    // from a key frame after it show.
    EXPECT_GT(missing, 0);
    for (int32_t n = 90; n < 100; ++n) EXPECT_EQ(shown[static_cast<size_t>(n)], n);
    // Reached again by a seek, a frame shows as it did in order.
    for (const int32_t n : {95, 60, 20, 70, 50, 99, 45}) {
      EXPECT_EQ(Shown(reader, 25.0, n, row.clip.width, row.clip.height), shown[static_cast<size_t>(n)]) << n;
    }
  }
}

// Damage that FFmpeg's decoders hide (a torn or an earlier picture), or
// tell of only with a later frame (frame threads, B-frames decoded after
// the reference they show before), or that costs the demuxer whole frames
// without a word (MPEG-TS, MXF), or a cut: every frame, read in order or
// asked for alone in a fresh reader, is the clean file's frame or is
// refused. Only a frame next to refused ones may stand in for the first
// or last of them, at most twice.
TEST_F(FFmpegEncodedClipTest, DamagedFramesAreTheCleanFileOrRefusedInOrderAndAlone) {
  namespace testing = kavo::project::testing;
  struct DamageRow {
    const char* name;
    std::string file;
    testing::EncodedClip clip;
    int32_t packet;        // the packet zeroed in, in decoding order (-1: none)
    int64_t bytes;         // zeroed from inside it on
    double kept;           // the share of the file kept (1: not cut)
    std::vector<int32_t> alone;  // frames asked for in fresh readers
    // Damage the decoder takes without a word, drawn as the README says.
    bool drawn = false;
    // The number under noise (packets of some size), or plain.
    bool noise = true;
  };
  std::vector<DamageRow> rows;
  auto add = [&](const char* name, const char* file, const char* container, const char* encoder, int32_t packet,
                 int64_t bytes, double kept, std::vector<int32_t> alone) {
    DamageRow row{name, file, {}, packet, bytes, kept, std::move(alone)};
    row.clip.container = container;
    row.clip.encoder = encoder;
    row.clip.frameCount = 60;
    row.clip.gop = 250;
    if (std::string(encoder) == "libx265") row.clip.options = {{"x265-params", "log-level=error"}};
    if (std::string(encoder) == "libaom-av1") row.clip.options = {{"cpu-used", "8"}};
    if (std::string(encoder) == "libvpx-vp9") row.clip.options = {{"lag-in-frames", "0"}, {"auto-alt-ref", "0"}};
    if (std::string(encoder) == "mpeg2video" || std::string(encoder) == "mpeg4") {
      row.clip.options = {{"qscale", "4"}};
      row.clip.gop = 12;
    }
    rows.push_back(row);
    return &rows.back();
  };
  add("H.264 in MP4 with B-frames, 18 bytes of packet 30", "h264b.mp4", "mp4", "libx264", 30, 18, 1.0,
      {27, 28, 29, 30, 31, 32, 40})
      ->clip.maxBFrames = 3;
  add("H.264 in Matroska, 18 bytes of packet 30", "h264.mkv", "matroska", "libx264", 30, 18, 1.0, {29, 30, 31, 45});
  // On into the blocks after it: the demuxer finds its feet at the next
  // cluster, a gap after a frame that failed.
  {
    DamageRow* row = add("H.264 in Matroska, packet 67 and the next block's header", "h264gap.mkv", "matroska",
                         "libx264", 67, 58, 1.0, {66, 67, 68, 70, 100});
    row->noise = false;
    row->clip.width = 320;
    row->clip.height = 180;
    row->clip.frameCount = 135;
  }
  add("HEVC in MP4, 20 bytes of packet 30", "hevc.mp4", "mp4", "libx265", 30, 20, 1.0, {28, 29, 30, 31, 50});
  add("VP8 in WebM, 20 bytes of packet 30", "vp8.webm", "webm", "libvpx", 30, 20, 1.0, {29, 30, 31, 40})->drawn = true;
  add("VP8 in WebM, 300 bytes of packet 30", "vp8b.webm", "webm", "libvpx", 30, 300, 1.0, {29, 30, 31, 40});
  add("VP9 in Matroska, 20 bytes of packet 30", "vp9s.mkv", "matroska", "libvpx-vp9", 30, 20, 1.0, {30, 40});
  add("AV1 in Matroska, 20 bytes of packet 30", "av1s.mkv", "matroska", "libaom-av1", 30, 20, 1.0, {30, 31, 32});
  add("VP9 in Matroska, 800 bytes from packet 30", "vp9.mkv", "matroska", "libvpx-vp9", 30, 800, 1.0,
      {29, 30, 31, 45});
  add("AV1 in Matroska, 600 bytes from packet 30", "av1.mkv", "matroska", "libaom-av1", 30, 600, 1.0,
      {29, 30, 31, 45});
  add("H.264 in MPEG-TS, 18 bytes of packet 30", "h264.ts", "mpegts", "libx264", 30, 18, 1.0, {29, 30, 31, 40});
  add("MPEG-2 in MPEG-TS, 95 bytes of packet 30", "mpeg2.ts", "mpegts", "mpeg2video", 30, 95, 1.0, {29, 30, 31, 33});
  add("MPEG-2 in MPEG-TS, 2 KB from packet 30 (a gap)", "gap.ts", "mpegts", "mpeg2video", 30, 2048, 1.0,
      {30, 31, 33, 35, 38});
  add("MPEG-2 in MXF, 2 KB from packet 30 (a gap)", "gap.mxf", "mxf", "mpeg2video", 30, 2048, 1.0, {30, 31, 33, 35});
  add("MPEG-4 part 2 in AVI, 2 KB from packet 30", "mpeg4.avi", "avi", "mpeg4", 30, 2048, 1.0, {29, 30, 31, 33, 40});
  add("MPEG-2 in MXF cut at 60 %", "cut.mxf", "mxf", "mpeg2video", -1, 0, 0.6, {20, 34, 35, 36, 50});
  add("MPEG-4 part 2 in AVI cut at half", "cut.avi", "avi", "mpeg4", -1, 0, 0.5, {20, 58, 59, 60, 61, 100})
      ->clip.frameCount = 120;

  for (const DamageRow& row : rows) {
    SCOPED_TRACE(row.name);
    const int32_t width = row.clip.width, height = row.clip.height;
    const size_t size = static_cast<size_t>(width) * height * 4;
    const std::string clean = dir_.File("clean-" + row.file);
    // The number under noise that changes every frame: packets of some
    // size, whose damage shows in every part of the picture.
    ASSERT_TRUE(testing::WriteEncodedClip(clean, row.clip, [&](int32_t f, int32_t x, int32_t y) {
      auto pixel = testing::FrameNumberPixel(f, x, y, width, height);
      uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                   static_cast<uint32_t>(f) * 83492791u;
      h ^= h >> 13;
      h *= 0x5bd1e995u;
      h ^= h >> 15;
      const int noise = row.noise ? static_cast<int>(h % 25) - 12 : 0;
      for (int c = 0; c < 3; ++c) pixel[static_cast<size_t>(c)] = static_cast<uint8_t>(std::clamp(pixel[static_cast<size_t>(c)] + noise, 0, 255));
      return pixel;
    }));
    // The clean file's frames, as the reader decodes them.
    std::vector<std::vector<uint8_t>> cleanFrames;
    {
      FFmpegMediaReader reader(clean);
      ASSERT_EQ(reader.Status(), 0);
      for (int32_t n = 0; n < row.clip.frameCount; ++n) {
        ASSERT_EQ(Shown(reader, 25.0, n, width, height), n);
        cleanFrames.push_back(buffer_);
      }
    }
    const std::string path = dir_.File(row.file);
    std::filesystem::copy_file(clean, path);
    if (row.packet >= 0) {
      ASSERT_TRUE(testing::ZeroPacketBytes(path, row.packet, row.bytes));
    }
    if (row.kept < 1.0) {
      std::filesystem::resize_file(path, static_cast<uintmax_t>(std::filesystem::file_size(path) * row.kept));
    }
    // What frame n shows: "n", "-" refused, "n+1"/"n-1" a neighbour standing
    // in, anything else is wrong.
    auto judge = [&](FFmpegMediaReader& reader, int32_t n) -> std::string {
      const int32_t shown = Shown(reader, 25.0, n, width, height);
      if (shown == -2) return "-";
      if (shown < -2) return "status " + std::to_string(-3 - shown);
      auto same = [&](int32_t f) {
        if (f < 0 || f >= row.clip.frameCount) return false;
        const auto& c = cleanFrames[static_cast<size_t>(f)];
        int64_t difference = 0;
        for (size_t i = 0; i < size; ++i) difference += std::abs(int(c[i]) - int(buffer_[i]));
        return difference <= static_cast<int64_t>(size) / 200;
      };
      if (same(n)) return "n";
      if (same(n - 1)) return "n-1";
      if (same(n + 1)) return "n+1";
      return "shows " + std::to_string(shown);
    };
    std::string wrong, order;
    int32_t refused = 0, standIns = 0;
    {
      FFmpegMediaReader reader(path);
      ASSERT_EQ(reader.Status(), 0);
      for (int32_t n = 0; n < row.clip.frameCount; ++n) {
        const std::string j = judge(reader, n);
        order += " " + (j == "n" ? std::to_string(n) : j);
        refused += j == "-";
        standIns += j == "n-1" || j == "n+1";
        if (j != "n" && j != "-" && j != "n-1" && j != "n+1") wrong += " " + std::to_string(n) + ": " + j;
      }
    }
    SCOPED_TRACE("in order:" + order);
    if (row.drawn) {
      EXPECT_FALSE(wrong.empty());
      continue;
    }
    EXPECT_GT(refused + standIns, 0);
    EXPECT_LE(standIns, 2);
    int32_t aloneStandIns = 0;
    for (const int32_t n : row.alone) {
      FFmpegMediaReader reader(path);
      ASSERT_EQ(reader.Status(), 0);
      const std::string j = judge(reader, n);
      aloneStandIns += j == "n-1" || j == "n+1";
      if (j != "n" && j != "-" && j != "n-1" && j != "n+1") wrong += " alone " + std::to_string(n) + ": " + j;
    }
    EXPECT_LE(aloneStandIns, 2);
    EXPECT_TRUE(wrong.empty()) << wrong;
  }
}

// VP8 and VP9 with alpha in WebM keep it (read through libvpx's decoders):
// a half-transparent red clip comes in half transparent, its colour
// premultiplied.
TEST_F(FFmpegEncodedClipTest, VP8AndVP9WithAlphaKeepIt) {
  namespace testing = kavo::project::testing;
  for (const char* encoder : {"libvpx-vp9", "libvpx"}) {
    SCOPED_TRACE(encoder);
    testing::EncodedClip clip;
    clip.container = "webm";
    clip.encoder = encoder;
    clip.pixelFormat = "yuva420p";
    clip.frameCount = 5;
    clip.options = {{"auto-alt-ref", "0"}};
    const std::string path = dir_.File(std::string(encoder) + ".webm");
    ASSERT_TRUE(testing::WriteEncodedClip(path, clip, [](int32_t, int32_t, int32_t) {
      return std::array<uint8_t, 4>{0, 0, 255, 128};
    }));
    FFmpegMediaReader reader(path);
    ASSERT_EQ(reader.Status(), 0);
    EXPECT_EQ(reader.VideoStreamInfo()->Alpha(), kavo::project::MediaAlphaMode_Premultiplied);
    for (const int32_t n : {0, 3}) {
      int32_t unlimited[2] = {0, 0}, w = 0, h = 0, rowBytes = 0;
      ASSERT_EQ(Decode(reader, 25.0, n, clip.width, clip.height, unlimited, w, h, rowBytes), 0);
      const uint8_t* p = buffer_.data() + static_cast<size_t>(h / 2) * rowBytes + (w / 2) * 4;
      EXPECT_NEAR(p[3], 128, 4);
      EXPECT_NEAR(p[2], 128, 8);  // 255 at half cover
      EXPECT_NEAR(p[1], 0, 8);
      EXPECT_NEAR(p[0], 0, 8);
    }
  }
}

// Where a file says how its picture is shown: the reader gives the picture
// as players show it, and the size it reports is the size shown; a video
// whose first frame lies later than the file's time 0 lasts from that frame.
TEST_F(FFmpegEncodedClipTest, PicturesAreShownAsTheFileSaysAndLastFromTheirFirstFrame) {
  namespace testing = kavo::project::testing;
  struct DisplayRow {
    const char* name;
    std::string file;
    testing::EncodedClip clip;
    int32_t width, height, length25;
  };
  std::vector<DisplayRow> rows;
  {
    DisplayRow row{"turned a quarter clockwise", "turned.mp4", {}, 96, 160, 10};
    row.clip.frameCount = 10;
    row.clip.quarterTurns = 1;
    rows.push_back(row);
  }
  {
    DisplayRow row{"turned a quarter counter-clockwise", "turned-back.mp4", {}, 96, 160, 10};
    row.clip.frameCount = 10;
    row.clip.quarterTurns = 3;
    rows.push_back(row);
  }
  {
    DisplayRow row{"turned half round", "upside-down.mp4", {}, 160, 96, 10};
    row.clip.frameCount = 10;
    row.clip.quarterTurns = 2;
    rows.push_back(row);
  }
  {
    DisplayRow row{"120 x 96 pixels 4:3 wide", "wide.mp4", {}, 160, 96, 10};
    row.clip.width = 120;
    row.clip.frameCount = 10;
    row.clip.aspectNumerator = 4;
    row.clip.aspectDenominator = 3;
    rows.push_back(row);
  }
  {
    // Frames stamped from 5 s: the file says it lasts 10 s, counted from 0.
    DisplayRow row{"Matroska starting at 5 s", "late.mkv", {}, 160, 96, 125};
    row.clip.container = "matroska";
    row.clip.frameCount = 125;
    for (int32_t f = 0; f < 125; ++f) row.clip.times.push_back(5000 + 40 * f);
    rows.push_back(row);
  }
  for (const DisplayRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = dir_.File(row.file);
    ASSERT_TRUE(testing::WriteEncodedClip(path, row.clip, [&](int32_t f, int32_t x, int32_t y) {
      return testing::FrameNumberPixel(f, x, y, row.clip.width, row.clip.height);
    }));
    FFmpegMediaReader reader(path);
    ASSERT_EQ(reader.Status(), 0);
    const auto info = reader.VideoStreamInfo();
    EXPECT_EQ(info->Width(), row.width);
    EXPECT_EQ(info->Height(), row.height);
    EXPECT_EQ(info->FrameCount(25.0), row.length25);
    for (const int32_t n : {0, 3, row.length25 - 1}) {
      SCOPED_TRACE(n);
      int32_t unlimited[2] = {0, 0}, w = 0, h = 0, rowBytes = 0;
      ASSERT_EQ(Decode(reader, 25.0, n, row.width, row.height, unlimited, w, h, rowBytes), 0);
      EXPECT_EQ(w, row.width);
      EXPECT_EQ(h, row.height);
      if (w != row.width || h != row.height) continue;
      // Turned back by hand, a quarter turn clockwise taking the stored
      // (x, y) to (storedHeight - 1 - y, x), the picture reads its number.
      const int32_t turns = row.clip.quarterTurns % 4;
      const int32_t storedWidth = turns % 2 ? h : w;
      const int32_t storedHeight = turns % 2 ? w : h;
      std::vector<uint8_t> stored(static_cast<size_t>(storedWidth) * storedHeight * 4);
      for (int32_t y = 0; y < storedHeight; ++y)
        for (int32_t x = 0; x < storedWidth; ++x) {
          int32_t sx = x, sy = y;
          for (int32_t t = 0; t < turns; ++t) {
            const int32_t height = t % 2 ? storedWidth : storedHeight;
            const int32_t nx = height - 1 - sy, ny = sx;
            sx = nx;
            sy = ny;
          }
          std::memcpy(&stored[(static_cast<size_t>(y) * storedWidth + x) * 4], &buffer_[static_cast<size_t>(sy) * rowBytes + sx * 4], 4);
        }
      EXPECT_EQ(testing::ReadFrameNumber(stored.data(), storedWidth * 4, storedWidth, storedHeight), n);
    }
    EXPECT_EQ(Shown(reader, 25.0, row.length25, row.width, row.height), -3 - kavo::project::MediaFrame_OutOfRange);
  }
}

std::mutex g_loggedMutex;
std::vector<std::string> g_logged;

void KeepLogged(const char* message) {
  std::lock_guard<std::mutex> lock(g_loggedMutex);
  g_logged.emplace_back(message);
}

// Files opened through the project library reach FFmpeg through the media
// module it loads from beside itself, and FFmpeg's errors reach the handler
// set before or after the module was loaded, its other chatter not.
TEST_F(FFmpegMediaReaderTest, FilesOpenThroughTheMediaModuleWhoseErrorsReachTheHandler) {
  kavo::project::SetMediaLogHandler(KeepLogged);
  auto opened = kavo::project::OpenMediaFileReader(path_);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(dynamic_cast<FFmpegMediaReader*>(opened.get()));
  EXPECT_EQ(opened->Status(), 0);
  {
    std::lock_guard<std::mutex> lock(g_loggedMutex);
    EXPECT_TRUE(g_logged.empty()) << g_logged.front();
  }
  // An MP4 cut after its first boxes: FFmpeg finds no index ("moov atom
  // not found") and says so as an error.
  const std::string cut = dir_.Write("cut.mp4", std::string("\0\0\0\x18" "ftypisom\0\0\x02\0" "isomiso2", 24) +
                                                    std::string("\0\0\x40\0" "mdat", 8) + std::string(256, '\x5a'));
  EXPECT_NE(kavo::project::OpenMediaFileReader(cut)->Status(), 0);
  kavo::project::SetMediaLogHandler(nullptr);
  std::lock_guard<std::mutex> lock(g_loggedMutex);
  ASSERT_FALSE(g_logged.empty());
  EXPECT_NE(g_logged.back().find("moov atom not found"), std::string::npos) << g_logged.back();
}

}  // namespace
