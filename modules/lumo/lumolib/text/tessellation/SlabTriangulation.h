#pragma once
// The area inside an outline ring and outside every hole ring (each ring by
// the even-odd rule), cut into horizontal slabs at every vertex height and
// every height where two edges cross. Within a slab no edges cross, so the
// filled parts are trapezoids: their sum is the area exactly, and they
// triangulate without any of the decisions ear cutting makes.
#include <array>
#include <cstdint>
#include <vector>

#include "modules/lumo/lumolib/text/geometry/ZyPath.h"

namespace kavo::lumo::lib {

class SlabTriangulation {
 public:
  // `positions` indexed by the vertex numbers the rings list.
  SlabTriangulation(const std::vector<zytl::geometry::Point2f>& positions, const std::vector<int32_t>& outline,
                    const std::vector<std::vector<int32_t>>& holes);

  double FilledArea() const { return area_; }

  // Triangles tiling the filled area, each listed clockwise (y up), as the
  // mesh builder lists its triangles. Points the trapezoids need besides
  // the rings' vertices (on edges at slab heights, at crossings) go to
  // `added`, numbered from `firstAdded` on.
  std::vector<std::array<int32_t, 3>> Triangulate(int32_t firstAdded,
                                                  std::vector<zytl::geometry::Point2f>& added) const;

 private:
  struct Edge {
    int32_t a, b;  // a is the lower end
    double ax, ay, bx, by;
    size_t ring;
    double XAt(double y) const;
  };
  // A filled trapezoid of slab `slab` between edges `left` and `right`.
  struct Piece {
    size_t slab;
    size_t left, right;
  };
  struct Crossing {
    size_t first, second;
    double x, y;
  };

  std::vector<Edge> edges_;
  std::vector<double> heights_;
  std::vector<Crossing> crossings_;
  std::vector<Piece> pieces_;
  double area_ = 0.0;
};

}  // namespace kavo::lumo::lib
