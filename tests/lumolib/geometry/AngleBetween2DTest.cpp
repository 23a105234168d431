/*
 * Checks AngleBetween2D on a table of vector pairs: it gives the unsigned angle in radians
 * whatever the lengths, 0 when either vector is zero, and never NaN for nearly parallel large
 * vectors.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "modules/lumo/lumolib/geometry/AngleBetween2D.h"

using kavo::lumo::lib::AngleBetween2D;
using V = zytl::matl::ZyVector<2, float>;

TEST(AngleBetween2D, AnglesAndZeroLengths) {
  struct Case {
    V a, b;
    float angle;
  } cases[] = {
      {{1, 0}, {0, 1}, 1.5707964f},   {{1, 0}, {0, -3}, 1.5707964f}, {{2, 0}, {-5, 0}, 3.1415927f},
      {{1, 1}, {3, 3}, 0.0f},         {{0, 0}, {1, 0}, 0.0f},        {{1, 0}, {0, 0}, 0.0f},
      {{1, 0}, {1, 1.7320508f}, 1.0471976f},
  };
  for (const auto& c : cases) EXPECT_NEAR(AngleBetween2D(c.a, c.b), c.angle, 1e-6f);
  // Nearly parallel large vectors: the quotient is clamped, never NaN.
  EXPECT_FALSE(std::isnan(AngleBetween2D(V{1e6f, 1.0f}, V{1e6f, 1.0f})));
  EXPECT_FALSE(std::isnan(AngleBetween2D(V{-3e5f, 7.0f}, V{3e5f, -7.0f})));
}
