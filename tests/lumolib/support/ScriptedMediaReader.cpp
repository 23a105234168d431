/*
 * Serves test frames computed from the frame index and pixel position instead of decoding media.
 * Pixel picks the optional pixel callback or ScriptedFramePixel, and both decode routes read
 * through it, so setting pixel changes what the hardware and software routes return alike. The
 * public switches steer each answer, and the counters and last* fields record how often and with
 * what arguments each route was called. The hardware route uploads BGRA bytes into a GL texture,
 * so it needs a current GL context; the software route fills a caller's buffer at 8, 16 or 32 bits
 * per channel.
 */
#include <GL/glew.h>

#include "tests/lumolib/support/ScriptedMediaReader.h"

#include <Imath/half.h>

#include <cstring>
#include <utility>
#include <vector>

namespace pendrel::test {

using kavo::project::ZyChannelDataType;

// Each channel is a linear function of one coordinate, so a test can tell the column, row and
// frame a pixel came from; frame 2 at (1, 0) gives {10, 5, 50, 255}. Values wrap modulo 256, for
// example for x past 36.
std::array<uint8_t, 4> ScriptedFramePixel(int32_t frame, int32_t x, int32_t y) {
  return {static_cast<uint8_t>(7 * x + 3), static_cast<uint8_t>(11 * y + 5), static_cast<uint8_t>(20 * frame + 10),
          255};
}

std::array<uint8_t, 4> ScriptedMediaReader::Pixel(int32_t frame, int32_t x, int32_t y) const {
  return pixel ? pixel(frame, x, y) : ScriptedFramePixel(frame, x, y);
}

// Counts even const calls; statusCalls is mutable for this.
int32_t ScriptedMediaReader::Status() const {
  ++statusCalls;
  return status;
}

bool ScriptedMediaReader::HasVideo() const { return hasVideo; }

// UInt8 is always accepted, half and float only when their switches are on, and any other type is
// refused.
bool ScriptedMediaReader::VideoCanDecodeToDataType(ZyChannelDataType type) const {
  if (type == kavo::project::ZyChannelDataType_Float16) return canHalf;
  if (type == kavo::project::ZyChannelDataType_Float32) return canFloat;
  return type == kavo::project::ZyChannelDataType_UInt8;
}

// True only when the switch is on and HardwareDecodingDisabled() returns false.
bool ScriptedMediaReader::HardwareDecodingAvailable() const { return hardware && !HardwareDecodingDisabled(); }

int32_t ScriptedMediaReader::GetVideoFrameOpenGLUsingFrameRate(double, int32_t frame, uint32_t texture,
                                                               int32_t width, int32_t height, uint32_t) {
  ++hardwareCalls;
  // Returns 7 before any GL work, so the texture keeps its previous contents.
  if (hardwareFails) return 7;
  // Decoded on the CPU here, uploaded as a decoder's own GL route would.
  std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 4);
  // Tightly packed 4-byte pixels, top row first, at the full width and height passed in; this
  // route applies no resolution divisor.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const auto p = Pixel(frame, x, y);
      std::memcpy(&rows[(static_cast<size_t>(y) * width + x) * 4], p.data(), 4);
    }
  // Saves the current 2D binding and rebinds it after the upload, leaving the caller's binding as
  // it was.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Writes into level 0 of an existing texture, which must be at least width by height, or GL
  // records an error and the call returns 8.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  return glGetError() == GL_NO_ERROR ? 0 : 8;
}

int32_t ScriptedMediaReader::GetVideoFrameUsingFrameRate(double, int32_t frame, int32_t sizeWidth, int32_t sizeHeight,
                                                         kavo::project::ZyImageChannels channels, ZyChannelDataType dataType,
                                                         kavo::project::ZyFrameResolution resolution,
                                                         kavo::project::MediaByteArray&, int32_t&, uint8_t* buffer,
                                                         int64_t capacity, int32_t& width, int32_t& height, void*,
                                                         int32_t& rowBytes, int32_t request) {
  // Recorded before any check, so a test can read what was asked even when the call fails.
  ++softwareCalls;
  lastDataType = dataType;
  lastResolution = resolution;
  lastRequest = request;
  lastSizeWidth = sizeWidth;
  lastSizeHeight = sizeHeight;
  if (frame < 0) return 2;  // the renderer must never ask for one
  // With bgraOnly set, an RGBA request fails with 3 before anything is written.
  if (bgraOnly && channels == kavo::project::ZyImageChannels_RGBA) return 3;
  // Resolution 1 halves and 2 quarters each side, rounding up: a 10 by 7 reader at resolution 2
  // gives 3 by 2, sampling the full frame at (0, 0), (4, 0), (8, 0) and (0, 4) onward.
  const int32_t divisor = resolution == 2 ? 4 : resolution == 1 ? 2 : 1;
  const int32_t w = (width_ + divisor - 1) / divisor;
  const int32_t h = (height_ + divisor - 1) / divisor;
  int32_t channelBytes = 1;
  if (dataType == kavo::project::ZyChannelDataType_Float16) channelBytes = 2;
  if (dataType == kavo::project::ZyChannelDataType_Float32) channelBytes = 4;
  // Stride includes the padding; w = 3 in Float16 with rowPadding 4 gives 3 * 4 * 2 + 4 = 28
  // bytes.
  const int32_t stride = w * 4 * channelBytes + rowPadding;
  // Fails with 5, writing nothing, when the padded rows would not fit; the 64-bit product avoids
  // overflow.
  if (static_cast<int64_t>(stride) * h > capacity) return 5;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = buffer + static_cast<int64_t>(y) * stride;
    for (int32_t x = 0; x < w; ++x) {
      auto p = Pixel(frame, x * divisor, y * divisor);
      // The pixel is BGRA, so swapping its first and third bytes gives the requested RGBA order.
      if (channels == kavo::project::ZyImageChannels_RGBA) std::swap(p[0], p[2]);
      for (int c = 0; c < 4; ++c) {
        // Float channels hold the byte scaled to [0, 1], so 255 becomes 1.0; the 16-bit case
        // rounds that value to a half.
        const float value = p[static_cast<size_t>(c)] / 255.0f;
        uint8_t* at = row + (x * 4 + c) * channelBytes;
        if (channelBytes == 1) {
          *at = p[static_cast<size_t>(c)];
        } else if (channelBytes == 2) {
          // memcpy stores the bits without relying on the row pointer being aligned.
          const uint16_t bits = Imath::half(value).bits();
          std::memcpy(at, &bits, 2);
        } else {
          std::memcpy(at, &value, 4);
        }
      }
    }
    // Every row's padding bytes are set to 0xEE instead of keeping what the buffer held.
    std::memset(row + w * 4 * channelBytes, 0xEE, static_cast<size_t>(rowPadding));
  }
  width = w;
  height = h;
  // With lieAboutRows, the reported stride is 64 times the stride the rows were actually written
  // at.
  rowBytes = lieAboutRows ? stride * 64 : stride;
  return 0;
}

}  // namespace pendrel::test
