/*
 * Turns the first channel of an RGBA8 height picture into a packed normal map in place. Heights
 * are first copied into a float buffer, because the second pass overwrites bytes that neighbouring
 * pixels still have to read.
 */
#include "modules/lumo/lumolib/renderer/BumpToNormal.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kavo::lumo::lib {

void ConvertHeightToNormalMap(uint8_t* rgba, int32_t width, int32_t height, int64_t rowBytes, float strength) {
  // A null or empty picture is left untouched.
  if (!rgba || width < 1 || height < 1) return;
  std::vector<float> h(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      h[static_cast<size_t>(y) * width + x] = static_cast<float>(rgba[y * rowBytes + x * 4]) / 255.0f;
  auto at = [&](int32_t x, int32_t y) {
    // Clamping repeats edge heights, so in column 0 dx is (h[1] - h[0]) * 0.5, half the only
    // available step.
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return h[static_cast<size_t>(y) * width + x];
  };
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const float dx = (at(x + 1, y) - at(x - 1, y)) * 0.5f;
      const float dy = (at(x, y + 1) - at(x, y - 1)) * 0.5f;
      // z is always 1, so len never reaches 0. Worked case: a flat area gives (0,0,1), stored as
      // (128,128,255), since 0.5 * 255 = 127.5 rounds to 128.
      float n[3] = {-dx * strength, -dy * strength, 1.0f};
      const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      uint8_t* p = rgba + y * rowBytes + x * 4;
      for (int k = 0; k < 3; ++k)
        p[k] = static_cast<uint8_t>(std::lround(std::clamp((n[k] / len) * 0.5f + 0.5f, 0.0f, 1.0f) * 255.0f));
      p[3] = 255;
    }
  }
}

}  // namespace kavo::lumo::lib
