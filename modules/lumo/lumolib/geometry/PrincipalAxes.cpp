/*
 * Computes the mean of a point set and the population covariance about it (divided by n, not n -
 * 1), then passes that symmetric matrix to SymmetricEigen3, whose ascending eigenvalues and
 * right-handed eigenvectors become the variances and axes.
 */
#include "modules/lumo/lumolib/geometry/PrincipalAxes.h"

#include "modules/lumo/lumolib/geometry/SymmetricEigen3.h"

namespace kavo::lumo::lib {

PrincipalAxesResult PrincipalAxes(const std::vector<zytl::matl::ZyPoint<3, float>>& points) {
  PrincipalAxesResult result;
  if (points.empty()) return result;
  const float scale = 1.0f / static_cast<float>(points.size());
  float sx = 0.0f, sy = 0.0f, sz = 0.0f;
  for (const auto& p : points) {
    sx += p.x;
    sy += p.y;
    sz += p.z;
  }
  const zytl::matl::ZyPoint<3, float> mean(sx * scale, sy * scale, sz * scale);
  SymmetricMatrix3 c{};
  for (const auto& p : points) {
    const float v[3] = {p.x - mean.x, p.y - mean.y, p.z - mean.z};
    // Only the lower triangle (s <= r) is summed here; the scaling loop below mirrors it into the
    // upper one.
    for (int r = 0; r < 3; ++r)
      for (int s = 0; s <= r; ++s) c[r][s] += v[r] * v[s];
  }
  for (int r = 0; r < 3; ++r)
    for (int s = 0; s <= r; ++s) {
      c[r][s] *= scale;
      c[s][r] = c[r][s];
    }
  const SymmetricEigen3Result eigen = SymmetricEigen3(c);
  result.mean = mean;
  result.axes = eigen.vectors;
  result.variances = eigen.values;
  return result;
}

}  // namespace kavo::lumo::lib
