// Matrix comparisons for the host's transformation tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/zytl/matl/ZyMatrix.h"

namespace kavo::pendrel::enginetest {

using Matrix4 = zytl::matl::ZyMatrix<4, 4, float>;

// Element by element, relative to the expected magnitude (positions reach
// thousands of pixels).
inline ::testing::AssertionResult MatrixNear(const Matrix4& expected, const float* actual) {
  for (int k = 0; k < 16; ++k) {
    const float tolerance = 1e-4f * (1.0f + std::fabs(expected[k]));
    if (!(std::fabs(expected[k] - actual[k]) <= tolerance))
      return ::testing::AssertionFailure() << "element " << k << ": expected " << expected[k] << ", got "
                                           << actual[k];
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult MatrixNear(const Matrix4& expected, const Matrix4& actual) {
  return MatrixNear(expected, actual.Data());
}

inline Matrix4 Translation(float x, float y, float z) {
  Matrix4 m;
  m.Translate(x, y, z);
  return m;
}

}  // namespace kavo::pendrel::enginetest
