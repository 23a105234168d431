#pragma once
// GLU's tessellator (odd winding, triangles only) as a second area oracle.
// glew must come first wherever GL headers meet (test files are compiled in batches).
#include <GL/glew.h>
#include <GL/glu.h>

#include <array>
#include <vector>

#include "modules/lumo/lumolib/text/geometry/ZyPath.h"

namespace pendrel::test {

struct GluTriangles {
  std::vector<double> coords;  // x, y per emitted vertex
  std::vector<double> combined;
  double Area() const;
  size_t TriangleCount() const { return coords.size() / 6; }
};

// Tessellates the contours together under the odd winding rule.
GluTriangles GluTessellate(const std::vector<std::vector<zytl::geometry::Point2f>>& contours);

}  // namespace pendrel::test
