#pragma once
// A media reader whose frames are computed, not decoded: pixel (x, y) of
// frame f is FramePixel(f, x, y), at the reader's size divided by the
// resolution's divisor (the pixel of the full-size frame at the scaled
// position). Each behaviour the renderer meets is a switch, and each call
// is counted.
#include <array>
#include <cstdint>
#include <functional>

#include "siblings/project/assets/MediaAssetReader.h"

namespace pendrel::test {

// BGRA of the full-size frame; y = 0 is the top row.
std::array<uint8_t, 4> ScriptedFramePixel(int32_t frame, int32_t x, int32_t y);

class ScriptedMediaReader : public kavo::project::MediaAssetReader {
 public:
  ScriptedMediaReader(int32_t width, int32_t height) : width_(width), height_(height) {}

  int32_t Status() const override;
  bool HasVideo() const override;
  bool VideoCanDecodeToDataType(kavo::project::ZyChannelDataType type) const override;
  bool HardwareDecodingAvailable() const override;
  int32_t GetVideoFrameOpenGLUsingFrameRate(double frameRate, int32_t frame, uint32_t texture, int32_t width,
                                            int32_t height, uint32_t internalFormat) override;
  int32_t GetVideoFrameUsingFrameRate(double frameRate, int32_t frame, int32_t sizeWidth, int32_t sizeHeight,
                                      kavo::project::ZyImageChannels channels,
                                      kavo::project::ZyChannelDataType dataType,
                                      kavo::project::ZyFrameResolution resolution,
                                      kavo::project::MediaByteArray& scratch, int32_t& scratchSize, uint8_t* buffer,
                                      int64_t capacity, int32_t& width, int32_t& height, void* reserved,
                                      int32_t& rowBytes, int32_t request) override;

  // Switches.
  int32_t status = 0;
  bool hasVideo = true;
  bool canHalf = false;
  bool canFloat = false;
  bool hardware = false;
  bool hardwareFails = false;
  int32_t rowPadding = 0;  // bytes after each row
  bool bgraOnly = false;   // refuses red-first rows, as a reader of blue-first ones
  // Replaces ScriptedFramePixel when set.
  std::function<std::array<uint8_t, 4>(int32_t frame, int32_t x, int32_t y)> pixel;
  // Hands back rows claiming more bytes than the buffer holds.
  bool lieAboutRows = false;

  // Counters and what the last software call asked for.
  mutable int32_t statusCalls = 0;
  int32_t hardwareCalls = 0;
  int32_t softwareCalls = 0;
  int32_t lastDataType = 0;
  int32_t lastResolution = -1;
  int32_t lastRequest = -1;
  int32_t lastSizeWidth = 0;
  int32_t lastSizeHeight = 0;

 private:
  std::array<uint8_t, 4> Pixel(int32_t frame, int32_t x, int32_t y) const;
  int32_t width_;
  int32_t height_;
};

}  // namespace pendrel::test
