#pragma once
// Matrix helpers of the layer transform tests.
#include <gtest/gtest.h>

#include "siblings/project/layers/TransformationHelper.h"

namespace kavo::project::testing {

inline void ExpectMatrixNear(const Matrix4& actual, const Matrix4& expected) {
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(actual[k], expected[k], 1e-3f) << "element " << k;
}

inline Matrix4 Translation(float x, float y, float z) {
  Matrix4 m;
  m.Translate(x, y, z);
  return m;
}

}  // namespace kavo::project::testing
