#pragma once
// Closed 2D contours to a filled triangle mesh: paths are split into simple
// pieces and nested by containment, then every outline is triangulated with
// its holes.
#include <vector>

#include "modules/lumo/lumolib/text/geometry/ZyShape.h"
#include "modules/lumo/lumolib/text/tessellation/OutlineMesh.h"
#include "modules/lumo/lumolib/text/tessellation/TessellationMesh.h"

namespace kavo::lumo::lib {

using zytl::geometry::ZyPath2f;
using zytl::geometry::ZyShape2f;

class OutlineTessellator {
 public:
  // Adds one path to the tree below `root`; its orientation must already be
  // computed (0, 1 or 2). An undetermined path is split both ways round and
  // the decomposition with the larger main piece is kept.
  static void AddContour(ZyShape2f& root, ZyPath2f path);
  // Cuts the loops of a simple path that touches itself at a vertex, then
  // inserts what is left.
  static void AddSimpleContour(ZyShape2f& root, ZyPath2f path);
  // Triangulates every outline of the tree with its holes.
  static OutlineMesh Tessellate(const ZyShape2f& root);
  static TessellationMesh Triangulate(const std::vector<Point2f>& outline,
                                      const std::vector<std::vector<Point2f>>& holes);
  // Post-order: children before the shape; outlines only (at least three
  // points, not clockwise); never the root.
  static void CollectOutlines(const ZyShape2f& shape, std::vector<const ZyShape2f*>& outlines);
};

}  // namespace kavo::lumo::lib
