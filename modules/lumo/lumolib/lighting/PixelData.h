#pragma once
// A CPU copy of a 4-channel image (8-bit, half or float) with the cube-face
// lookup the environment conversion paints from.
#include <cstdint>
#include <cstring>
#include <memory>

namespace kavo::lumo::lib {

enum PixelFormat : int32_t {
  PixelFormat_Byte = 10,
  PixelFormat_Half = 50,
  PixelFormat_Float = 60,
};

struct CubeTexel {
  int32_t face = 0;  // 0 -Z, 1 +X, 2 +Z, 3 -X, 4 +Y, 5 -Y
  int32_t x = 0;
  int32_t y = 0;
};

// Face numbers of CubeTexelForDirection -> index of the face in GL order
// (+X, -X, +Y, -Y, +Z, -Z).
inline constexpr int32_t kCubeFaceBuffer[6] = {5, 0, 4, 1, 2, 3};

// The face and texel of a cube of faceSize that the spherical-image direction
// (phi, theta) shows: an equal-area split into four side faces around the
// equator (|cos theta| <= 2/3) and two caps.
CubeTexel CubeTexelForDirection(int32_t faceSize, float phi, float theta);

template <typename T>
struct PixelData {
  // `pixels` (width x height x 4 values) is copied; null leaves zeros.
  PixelData(int32_t w, int32_t h, const T* pixels, int32_t pixelFormat)
      : byteCount(static_cast<int64_t>(w < 0 ? 0 : w) * (h < 0 ? 0 : h) * 4 * static_cast<int64_t>(sizeof(T))),
        data(new T[static_cast<size_t>(byteCount / static_cast<int64_t>(sizeof(T)))](), std::default_delete<T[]>()),
        width(w < 0 ? 0 : w),
        height(h < 0 ? 0 : h),
        rowBytes(static_cast<int64_t>(width) * 4 * static_cast<int64_t>(sizeof(T))),
        extentWidth(width),
        extentHeight(height),
        format(pixelFormat) {
    if (pixels && byteCount > 0) std::memcpy(data.get(), pixels, static_cast<size_t>(byteCount));
  }

  static CubeTexel CubeTexelForDirection(int32_t faceSize, float phi, float theta) {
    return ::kavo::lumo::lib::CubeTexelForDirection(faceSize, phi, theta);
  }

  T* Pixels() { return data.get(); }
  const T* Pixels() const { return data.get(); }

  float pi = 3.1415927f;
  float twoPi = 6.2831855f;
  // 64-bit: a 16384 x 8192 float image holds 2 GiB.
  int64_t byteCount = 0;
  std::shared_ptr<T> data;
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 4;
  int64_t rowBytes = 0;
  int32_t extentWidth = 0;
  int32_t extentHeight = 0;
  int32_t extra = 0;
  int32_t format = PixelFormat_Byte;
};

}  // namespace kavo::lumo::lib
