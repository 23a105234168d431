#pragma once
// An RGBA8 texture in the current GL context holding a pattern (or zeros),
// with the texture record the application hands to a render, and its
// pixels read back.
#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kavo/KavoRenderRecords.h"

namespace kavo::pendrel::ofxtest {

// Varied colours, alpha falling with the row; `seed` makes another picture.
inline uint8_t TexturePattern(int x, int y, int c, int seed = 0) {
  return static_cast<uint8_t>(c == 3 ? 255 - 3 * y : (x * 37 + y * 11 + c * 70 + seed) & 0xff);
}

// The pattern's pixels, row 0 first.
inline std::vector<uint8_t> PatternPixels(int width, int height, int seed = 0) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c) out[(static_cast<size_t>(y) * width + x) * 4 + c] = TexturePattern(x, y, c, seed);
  return out;
}

// The largest difference of two pictures of one size; 256 for sizes that differ.
inline int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int{a[i]} - int{b[i]}));
  return worst;
}

struct RenderTexture {
  RenderTexture(int width, int height, bool pattern, int contentWidth = 0, int contentHeight = 0, int seed = 0) {
    const std::vector<uint8_t> pixels =
        pattern ? PatternPixels(width, height, seed) : std::vector<uint8_t>(static_cast<size_t>(width) * height * 4, 0);
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    const int cw = contentWidth > 0 ? contentWidth : width, ch = contentHeight > 0 ? contentHeight : height;
    record = {name, GL_TEXTURE_2D, GL_RGBA8, width, height, cw, ch, 0, 0, static_cast<float>(cw) / width,
              static_cast<float>(ch) / height, 1.0f, 1.0f};
  }
  ~RenderTexture() { glDeleteTextures(1, &name); }
  RenderTexture(const RenderTexture&) = delete;
  RenderTexture& operator=(const RenderTexture&) = delete;

  std::vector<uint8_t> Read() const {
    std::vector<uint8_t> out(static_cast<size_t>(record.allocatedWidth) * record.allocatedHeight * 4);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
  }

  GLuint name = 0;
  tagKavoTexture record{};
};

}  // namespace kavo::pendrel::ofxtest
