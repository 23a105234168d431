#pragma once
// The filled triangle mesh of a contour tree.
#include <cstdint>
#include <vector>

#include "modules/lumo/lumolib/text/geometry/ZyPath.h"

namespace kavo::lumo::lib {

struct OutlineMesh {
  // 1 once the mesh has been produced.
  uint8_t built = 0;
  // Three per triangle; counter-clockwise (y up) for a counter-clockwise
  // outline.
  std::vector<uint32_t> indices;
  std::vector<zytl::geometry::Point2f> vertices;
  // One per triangle: the material index of the outline it fills.
  std::vector<int32_t> tags;
};

}  // namespace kavo::lumo::lib
