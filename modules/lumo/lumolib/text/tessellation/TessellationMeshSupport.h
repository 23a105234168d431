#pragma once
// Small helpers the mesh's building and hole cutting share.
#include <cstdint>
#include <vector>

#include "modules/lumo/lumolib/text/tessellation/TessellationMesh.h"

namespace kavo::lumo::lib {

// Even-odd containment of (x, y) in the polygon through the listed vertices.
inline bool InsidePolygon(const std::vector<TessellationVertex>& table, const std::vector<int32_t>& poly, double x,
                          double y) {
  bool inside = false;
  for (size_t i = 0, n = poly.size(), j = n - 1; i < n; j = i++) {
    const Point2f& a = table[static_cast<size_t>(poly[i])].position;
    const Point2f& b = table[static_cast<size_t>(poly[j])].position;
    if ((a.y > y) != (b.y > y) && x < (static_cast<double>(b.x) - a.x) * (y - a.y) / (static_cast<double>(b.y) - a.y) + a.x)
      inside = !inside;
  }
  return inside;
}

// MinOf and MaxOf without short-circuits, which would keep the ear search
// from being vectorised.
inline float SelectMin(float a, float b) { return ((a < b) | (b != b)) ? a : b; }
inline float SelectMax(float a, float b) { return ((a > b) | (b != b)) ? a : b; }

}  // namespace kavo::lumo::lib
