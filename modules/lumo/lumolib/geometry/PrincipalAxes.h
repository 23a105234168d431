#pragma once
// Mean and principal axes of a 3D point set.
#include <array>
#include <vector>

#include "foundation/zytl/matl/ZyVector.h"

namespace kavo::lumo::lib {

struct PrincipalAxesResult {
  zytl::matl::ZyPoint<3, float> mean;
  // Unit vectors by ascending variance, right-handed.
  std::array<zytl::matl::ZyVector<3, float>, 3> axes;
  std::array<float, 3> variances{};
};

// The eigen-decomposition of the points' covariance about their mean. No
// points: everything 0.
PrincipalAxesResult PrincipalAxes(const std::vector<zytl::matl::ZyPoint<3, float>>& points);

}  // namespace kavo::lumo::lib
