#pragma once
// A CPU copy of an image's pixels: what the image loader reads, converts and
// caches, and what the environment-map conversion paints from.
#include <cstdint>
#include <cstring>
#include <memory>

namespace kavo::lumo::lib {

// Channel data types of images (the project library's ZyChannelDataType).
enum PixelFormat : int32_t {
  PixelFormat_Byte = 10,
  PixelFormat_Half = 50,
  PixelFormat_Float = 60,
};

// Bytes of one channel value: 1, 2 or 4 (1 for unknown types).
int32_t PixelElementBytes(int32_t dataType);
// Channels from a channel order: 3 for orders 0 and 1, 4 for 2 to 5, else 0.
int32_t ChannelsForChannelOrder(int32_t channelOrder);
// GL pixel format of a channel order: 0 GL_BGR, 1 GL_RGB, 4 GL_RGBA, any
// other GL_BGRA.
uint32_t GLFormatForChannelOrder(int32_t channelOrder);
// GL type of a data type: GL_HALF_FLOAT for 50, GL_FLOAT for 60, else
// GL_UNSIGNED_BYTE.
uint32_t GLTypeForDataType(int32_t dataType);

// Rows top row first, `rowBytes` apart; pixel (x, y) starts at byte
// y x rowBytes + x x channels x element size. The array holds bytes of any
// data type; T is the type the holder reads them as.
template <typename T>
struct PixelData {
  // No pixels, not linear, RGBA, 8-bit.
  PixelData() = default;
  // Four channels of w x h values in tight rows; `pixels` is copied (null
  // leaves zeros).
  PixelData(int32_t w, int32_t h, const T* source, int32_t format)
      : byteSize(static_cast<int64_t>(w < 0 ? 0 : w) * (h < 0 ? 0 : h) * 4 * static_cast<int64_t>(sizeof(T))),
        pixels(new T[static_cast<size_t>(byteSize / static_cast<int64_t>(sizeof(T)))]()),
        width(w < 0 ? 0 : w),
        height(h < 0 ? 0 : h),
        rowBytes(static_cast<int64_t>(width) * 4 * static_cast<int64_t>(sizeof(T))),
        sourceWidth(width),
        sourceHeight(height),
        dataType(format) {
    if (source && byteSize > 0) std::memcpy(pixels.get(), source, static_cast<size_t>(byteSize));
  }

  T* Pixels() { return pixels.get(); }
  const T* Pixels() const { return pixels.get(); }
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(pixels.get()); }
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(pixels.get()); }
  // Holds height rows of rowBytes, each wide enough for its pixels.
  bool RowsFit() const {
    if (!pixels || width <= 0 || height <= 0 || channels <= 0) return false;
    const int64_t tight = static_cast<int64_t>(width) * channels * PixelElementBytes(dataType);
    return rowBytes >= tight && rowBytes <= byteSize / height;
  }

  // Reported size of the pixels; caches budget with it. 64-bit: a
  // 16384 x 8192 float image holds 2 GiB.
  int64_t byteSize = 0;
  std::shared_ptr<T[]> pixels;
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 4;
  int64_t rowBytes = 0;
  // Size of the image the pixels were read from.
  int32_t sourceWidth = 0;
  int32_t sourceHeight = 0;
  bool isLinear = false;
  int32_t channelOrder = 4;
  int32_t dataType = PixelFormat_Byte;
};

using ImagePixels = PixelData<unsigned char>;

}  // namespace kavo::lumo::lib
