// Polygons from outside (plug-in text geometry, font outlines) reach the
// contour tree, the tessellator and the offset. Bytes become contours of raw
// floats (NaN and infinities included); every call must end, and every
// triangle must index the mesh's own vertices.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "modules/lumo/lumolib/text/tessellation/OutlineTessellator.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace kavo::lumo::lib;
using namespace zytl::geometry;

PENDREL_FUZZ_TARGET(outline_tessellator) {
  size_t at = 0;
  auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  auto number = [&]() -> float {
    float f = 0.0f;
    if (at + 4 <= size) std::memcpy(&f, data + at, 4);
    at += 4;
    return f;
  };
  const int contours = 1 + byte() % 6;
  const float distance = number();
  ZyShape2f root;
  for (int c = 0; c < contours && at < size; ++c) {
    const int count = byte() % 48;
    ZyPath2f path;
    for (int i = 0; i < count && at < size; ++i) {
      const float x = number();
      const float y = number();
      path.points.push_back({x, y});
    }
    path.materialIndex = byte() % 3;
    path.orientation = PolygonOrientation(path);
    UpdatePolygonBounds(path);
    OutlineTessellator::AddContour(root, path);
  }
  const OutlineMesh mesh = OutlineTessellator::Tessellate(root);
  if (mesh.tags.size() * 3 != mesh.indices.size()) std::abort();
  for (uint32_t i : mesh.indices)
    if (i >= mesh.vertices.size()) std::abort();
  ZyShape2f grown = root;
  grown.OffsetChildren(distance);
  return 0;
}
