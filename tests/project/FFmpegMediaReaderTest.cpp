#include <array>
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
                double rate = 25.0, int64_t capacity = -1) {
    kavo::project::MediaByteArray scratch;
    int32_t scratchSize = 0;
    return reader_->GetVideoFrameUsingFrameRate(rate, frame, 1920, 1080, ZyImageChannels_BGRA, ZyChannelDataType_UInt8,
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
