#pragma once
// Reads the frames of a media file. The renderer asks whether a reader is
// usable, which pixel types it can give, and for one frame at a time: into
// a GL texture (hardware route) or into a CPU buffer (software route).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "siblings/project/assets/MediaCodes.h"

namespace kavo::project {

// Working memory a reader may grow; owned by the caller.
using MediaByteArray = std::shared_ptr<uint8_t[]>;

class MediaVideoStream;

class MediaAssetReader {
 public:
  virtual ~MediaAssetReader() = default;

  // Size, frame count and rate, alpha mode of the file's picture track;
  // empty when it has none.
  virtual std::shared_ptr<MediaVideoStream> VideoStreamInfo() const { return nullptr; }

  // 0 when the reader can be used.
  virtual int32_t Status() const = 0;
  virtual bool HasVideo() const = 0;
  virtual bool VideoCanDecodeToDataType(ZyChannelDataType type) const = 0;
  // False once the asset switched its hardware decoding off.
  virtual bool HardwareDecodingAvailable() const { return false; }

  // Decodes `frame` (counted at `frameRate`) into the GL texture `texture`
  // of width x height; 0 on success.
  virtual int32_t GetVideoFrameOpenGLUsingFrameRate(double frameRate, int32_t frame, uint32_t texture, int32_t width,
                                                    int32_t height, uint32_t internalFormat);
  // Decodes `frame` into `buffer` (of `capacity` bytes) as rows of
  // `channels` in `dataType` at `resolution`, top row first; sets width,
  // height and row bytes. `sizeWidth` x `sizeHeight` and `request` (bits of
  // MediaDecodeRequest) are the renderer's hints. 0 on success; a frame that
  // does not fit the buffer fails.
  virtual int32_t GetVideoFrameUsingFrameRate(double frameRate, int32_t frame, int32_t sizeWidth, int32_t sizeHeight,
                                              ZyImageChannels channels, ZyChannelDataType dataType,
                                              ZyFrameResolution resolution, MediaByteArray& scratch,
                                              int32_t& scratchSize, uint8_t* buffer, int64_t capacity, int32_t& width,
                                              int32_t& height, void* reserved, int32_t& rowBytes,
                                              int32_t request) = 0;

  // Called by the asset when its hardware decoding is switched off.
  void DisableHardwareDecoding() { hardwareDisabled_.store(true); }
  bool HardwareDecodingDisabled() const { return hardwareDisabled_.load(); }

  // The first frame of the file (counted at its own rate) that was asked
  // for and could not be decoded, -1 while there is none: a renderer draws
  // nothing for it, and its caller may say so. Any thread.
  int64_t UndecodableFrame() const { return undecodable_.load(); }

 protected:
  void NoteUndecodableFrame(int64_t frame) {
    int64_t none = -1;
    undecodable_.compare_exchange_strong(none, frame < 0 ? 0 : frame);
  }

 private:
  std::atomic<bool> hardwareDisabled_{false};
  std::atomic<int64_t> undecodable_{-1};
};

// A reader of the file at `path` (UTF-8) through FFmpeg; never null: a file
// that cannot be read gives a reader whose status is not 0. FFmpeg and the
// hundred-odd libraries it brings live in a module of their own
// (libkavomedia.so, beside this library), loaded with the first media file:
// a program that reads none never maps them.
std::shared_ptr<MediaAssetReader> OpenMediaFileReader(const std::string& path);

// Where FFmpeg's messages go: `handler` gets each error message as FFmpeg
// formats it (other messages are dropped); null gives FFmpeg its own output
// on standard error back. Holds for the media module already loaded and for
// one loaded later. The handler may be called from FFmpeg's threads.
using MediaLogHandler = void (*)(const char* message);
void SetMediaLogHandler(MediaLogHandler handler);

}  // namespace kavo::project
