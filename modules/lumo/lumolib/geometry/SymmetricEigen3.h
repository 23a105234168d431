#pragma once
// Eigen-decomposition of a symmetric 3x3 float matrix.
#include <array>

#include "foundation/zytl/matl/ZyVector.h"

namespace kavo::lumo::lib {

// Row-major: element [row][column].
using SymmetricMatrix3 = std::array<std::array<float, 3>, 3>;

struct SymmetricEigen3Result {
  // Ascending.
  std::array<float, 3> values{};
  // Unit vectors, vectors[k] belonging to values[k]; a right-handed set.
  std::array<zytl::matl::ZyVector<3, float>, 3> vectors;
};

// One Householder reflection to tridiagonal form, then QL with implicit
// shifts, at most 32 iterations per eigenvalue (so NaN input ends too: the
// values reached by then are used). Reads the lower triangle.
SymmetricEigen3Result SymmetricEigen3(const SymmetricMatrix3& matrix);

}  // namespace kavo::lumo::lib
