#pragma once
// The media reader of video files: FFmpeg demuxes and decodes (with its
// frame threads), swscale converts to 8-bit BGRA at full, half or quarter
// size, by the colour matrix and range each frame carries. Frame N at a rate is the media at time N / rate from the first
// frame the decoder gives: the last frame whose own timestamp is at or
// before it (AVI: by index order), so variable-rate files show as they
// play. The length is the stream's duration. Frames asked for in order come
// from the running decoder; any other frame seeks first. A frame that is
// missing or built on damage (in decoding order) fails, unless the frame
// next to it can stand in. No
// hardware route and no half or float output.
#include <cstdint>
#include <memory>
#include <string>

#include "siblings/project/assets/MediaAssetReader.h"

namespace kavo::project {

enum MediaReaderStatus : int32_t {
  MediaReaderStatus_Ready = 0,
  MediaReaderStatus_CannotOpen = 1,
  MediaReaderStatus_NoVideo = 2,
  MediaReaderStatus_NoDecoder = 3,
};

// Results of GetVideoFrameUsingFrameRate other than 0.
enum MediaFrameResult : int32_t {
  MediaFrame_Decoded = 0,
  MediaFrame_NotReady = 1,      // the reader's status is not 0
  MediaFrame_OutOfRange = 2,    // before the first or past the last frame
  MediaFrame_Unsupported = 3,   // channels or data type the reader cannot give
  MediaFrame_DecodeFailed = 4,  // the frame is missing from a damaged file
  MediaFrame_TooSmall = 5,      // the frame does not fit the caller's buffer
};

class FFmpegMediaReader : public MediaAssetReader {
 public:
  // `path` is UTF-8.
  explicit FFmpegMediaReader(const std::string& path);
  ~FFmpegMediaReader() override;
  FFmpegMediaReader(const FFmpegMediaReader&) = delete;
  FFmpegMediaReader& operator=(const FFmpegMediaReader&) = delete;

  int32_t Status() const override;
  bool HasVideo() const override;
  bool VideoCanDecodeToDataType(ZyChannelDataType type) const override;
  std::shared_ptr<MediaVideoStream> VideoStreamInfo() const override;
  int32_t GetVideoFrameUsingFrameRate(double frameRate, int32_t frame, int32_t sizeWidth, int32_t sizeHeight,
                                      ZyImageChannels channels, ZyChannelDataType dataType,
                                      ZyFrameResolution resolution, MediaByteArray& scratch, int32_t& scratchSize,
                                      uint8_t* buffer, int64_t capacity, int32_t& width, int32_t& height,
                                      void* reserved, int32_t& rowBytes, int32_t request) override;

  // Seeks made so far.
  int32_t SeekCount() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kavo::project

// The media module's entry points, looked up by name when it is loaded.
// A new reader of the file at `path` (UTF-8), owned by the caller; never null.
extern "C" kavo::project::MediaAssetReader* KavoMediaOpenReader(const char* path);
// FFmpeg's messages: see kavo::project::SetMediaLogHandler.
extern "C" void KavoMediaSetLog(kavo::project::MediaLogHandler handler);
