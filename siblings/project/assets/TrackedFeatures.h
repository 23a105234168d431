#pragma once
// Tracking data of one frame of an asset: two matching point lists and the
// frame's 3x3 transformation (nine floats, by columns).
#include <array>
#include <vector>

#include "foundation/zytl/matl/ZyVector.h"

namespace kavo::project {

struct TrackedFeatures {
  std::vector<zytl::matl::ZyPoint<2, float>> FirstPoints;
  std::vector<zytl::matl::ZyPoint<2, float>> SecondPoints;
  std::array<float, 9> Matrix{{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}};

  bool IsEmpty() const { return FirstPoints.empty(); }
};

}  // namespace kavo::project
