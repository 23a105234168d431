#pragma once
// A mask outline of cubic bezier curves in layer pixels. The curves always
// form a closed loop; `closed` is the project path's own flag, and only
// closed masks are drawn.
#include <memory>
#include <vector>

#include "foundation/zytl/matl/ZyVector.h"

namespace kavo::lumo::lib {

struct BezierCurve {
  using Point = zytl::matl::ZyPoint<2, float>;
  // Start point, start handle, end handle, end point.
  Point p0;
  Point p1;
  Point p2;
  Point p3;
};

struct BezierPath {
  std::vector<std::shared_ptr<BezierCurve>> curves;
  bool closed = false;
};

}  // namespace kavo::lumo::lib
