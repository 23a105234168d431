#pragma once
// A material of the text's meshes: a kind and colour entries. Glyph shapes
// and geometry parts refer to materials by their index in a list.
#include <cstdint>
#include <vector>

namespace zytl::geometry {

struct ZyMaterialColor {
  int32_t kind = 0;
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

class ZyMaterial {
 public:
  // 1: a plain colour.
  int32_t kind = 0;
  std::vector<ZyMaterialColor> colors;
};

}  // namespace zytl::geometry
