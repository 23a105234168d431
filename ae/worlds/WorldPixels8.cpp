#include "ae/worlds/WorldPixels8.h"

#include <array>
#include <cstring>
#include <vector>

#include "foundation/parallel/ParallelFor.h"

namespace kavo::pendrel {
namespace {

using Table = std::array<std::array<uint8_t, 256>, 256>;

// [alpha][premultiplied channel]: the straight value; colour without alpha
// stays as it is, as the shader leaves it.
const Table& Unpremultiply() {
  static const Table table = [] {
    Table t{};
    for (int a = 0; a < 256; ++a) {
      for (int c = 0; c < 256; ++c) {
        const int v = a == 0 ? c : (2 * 255 * c + a) / (2 * a);
        t[a][c] = static_cast<uint8_t>(v > 255 ? 255 : v);
      }
    }
    return t;
  }();
  return table;
}

// [alpha][straight channel]: the premultiplied value.
const Table& Premultiply() {
  static const Table table = [] {
    Table t{};
    for (int a = 0; a < 256; ++a)
      for (int c = 0; c < 256; ++c) t[a][c] = static_cast<uint8_t>((2 * c * a + 255) / 510);
    return t;
  }();
  return table;
}

void TextureRowToWorld(const uint8_t* in, uint8_t* out, int width, const Table& u) {
  for (int x = 0; x < width; ++x, in += 4, out += 4) {
    const uint8_t r = in[0], g = in[1], b = in[2], a = in[3];
    const auto& row = u[a];
    out[0] = a;
    out[1] = row[r];
    out[2] = row[g];
    out[3] = row[b];
  }
}

}  // namespace

void TextureRowsToWorld8(uint8_t* data, int64_t rowbytes, int width, int height) {
  if (width <= 0 || height <= 0) return;
  const Table& u = Unpremultiply();
  // Rows j and height-1-j trade places; a middle row converts on its own.
  const uint64_t pairs = static_cast<uint64_t>(height + 1) / 2;
  zytl::ParallelFor(pairs, [&](uint64_t begin, uint64_t end) {
    std::vector<uint8_t> low(static_cast<size_t>(width) * 4), high(low.size());
    for (uint64_t j = begin; j < end; ++j) {
      uint8_t* top = data + static_cast<int64_t>(j) * rowbytes;
      uint8_t* bottom = data + static_cast<int64_t>(height - 1 - static_cast<int64_t>(j)) * rowbytes;
      TextureRowToWorld(top, low.data(), width, u);
      if (bottom == top) {
        std::memcpy(top, low.data(), low.size());
        continue;
      }
      TextureRowToWorld(bottom, high.data(), width, u);
      std::memcpy(top, high.data(), high.size());
      std::memcpy(bottom, low.data(), low.size());
    }
  });
}

void WorldRowsToTexture8(const uint8_t* world, int64_t rowbytes, int width, int height, uint8_t* out) {
  if (width <= 0 || height <= 0) return;
  const Table& p = Premultiply();
  zytl::ParallelFor(static_cast<uint64_t>(height), [&](uint64_t begin, uint64_t end) {
    for (uint64_t y = begin; y < end; ++y) {
      const uint8_t* in = world + (height - 1 - static_cast<int64_t>(y)) * rowbytes;
      uint8_t* o = out + static_cast<int64_t>(y) * width * 4;
      for (int x = 0; x < width; ++x, in += 4, o += 4) {
        const uint8_t a = in[0];
        const auto& row = p[a];
        o[0] = row[in[1]];
        o[1] = row[in[2]];
        o[2] = row[in[3]];
        o[3] = a;
      }
    }
  });
}

}  // namespace kavo::pendrel
