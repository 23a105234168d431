/*
 * Tests the tolerance of the float and double fuzzy comparisons, their per-component use on
 * vectors and points, point-minus-point arithmetic, and the FloatPair packing of two floats. Table
 * cases are checked in both argument orders. NaN and infinite inputs are expected to compare
 * unequal.
 */
#include "foundation/zytl/matl/Fuzzy.h"

#include <gtest/gtest.h>

#include <limits>

#include "foundation/zytl/matl/ZyVector.h"

using namespace zytl::matl;
using V2 = ZyVector<2, float>;
using V3 = ZyVector<3, float>;
using P2 = ZyPoint<2, float>;
using P3 = ZyPoint<3, float>;

namespace {

constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(FuzzyTest, FloatTolerance) {
  // Cases sit either side of a bound that grows with magnitude: near 0, 5e-6 matches and 2e-5 does
  // not; near 1000, 0.005 matches and 0.02 does not.
  const struct {
    float a, b;
    bool equal;
  } cases[] = {
      {0.0f, 0.00002f, false},  {0.0f, 0.000005f, true},   {1000.0f, 1000.005f, true},
      {1000.0f, 1000.02f, false}, {-1000.0f, -1000.005f, true}, {1.0f, -1.0f, false},
      {0.0f, -0.0f, true},      {kNaNf, kNaNf, false},     {kNaNf, 0.0f, false},
      {0.0f, kNaNf, false},     {kInf, kInf, false},       {kInf, 1e30f, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FuzzyEqualFloat(c.a, c.b), c.equal) << c.a << " vs " << c.b;
    // Swapped arguments must give the same answer.
    EXPECT_EQ(FuzzyEqualFloat(c.b, c.a), c.equal) << "symmetric: " << c.a << " vs " << c.b;
  }
}

TEST(FuzzyTest, DoubleTolerance) {
  // Near 0, 5e-13 matches and 2e-12 does not; near 1e6, 1e-7 matches and 1e-5 does not.
  const struct {
    double a, b;
    bool equal;
  } cases[] = {
      {0.0, 5e-13, true},       {0.0, 2e-12, false},   {1e6, 1e6 + 1e-7, true},
      {1e6, 1e6 + 1e-5, false}, {1.0, 1.0 + 1e-13, true}, {kNaN, kNaN, false},
      {kNaN, 1.0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FuzzyEqual(c.a, c.b), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(FuzzyEqual(c.b, c.a), c.equal);
  }
}

TEST(FuzzyTest, VectorsComparePerComponent) {
  EXPECT_TRUE(FuzzyEqualVec2(V2(1, 2), V2(1.000001f, 2)));
  EXPECT_FALSE(FuzzyEqualVec2(V2(1, 2), V2(1, 2.001f)));
  EXPECT_TRUE(FuzzyEqualVec3(P3(1, 2, 3), P3(1, 2, 3.00001f)));
  EXPECT_FALSE(FuzzyEqualVec3(P3(1, 2, 3), P3(1, 2, 3.001f)));
  EXPECT_FALSE(FuzzyEqualVec3(V3(kNaNf, 0, 0), V3(kNaNf, 0, 0)));
  // operator== on vectors is fuzzy too, so a difference of 1e-6 still compares equal.
  EXPECT_EQ(V3(0, 0, 1), V3(0, 0, 1.000001f));
  EXPECT_NE(P2(0, 1), P2(1, 0));
}

TEST(FuzzyTest, PointDifferenceIsAVector) {
  const V2 d2 = P2(5, 7) - P2(2, 10);
  EXPECT_FLOAT_EQ(d2.x, 3);
  EXPECT_FLOAT_EQ(d2.y, -3);
  const V3 d3 = P3(1, 2, 3) - P3(3, 2, 1);
  EXPECT_EQ(d3, V3(-2, 0, 2));
  EXPECT_EQ(P2(2, 10) + d2, P2(5, 7));
}

TEST(FuzzyTest, FloatPairKeepsBothFloatsBitExact) {
  // The values include negative zero, a float near the maximum and the smallest denormal, which a
  // lossy packing would alter.
  const float values[][2] = {{1.5f, -2.25f}, {-0.0f, 0.0f}, {3e38f, 1e-45f}, {0.0f, 7.0f}};
  for (const auto& v : values) {
    const FloatPair p = MakeFloatPair(v[0], v[1]);
    EXPECT_EQ(FloatPairX(p), v[0]);
    EXPECT_EQ(FloatPairY(p), v[1]);
    // EXPECT_EQ counts -0.0 and 0.0 as equal, so the sign bit is checked on its own.
    EXPECT_EQ(std::signbit(FloatPairX(p)), std::signbit(v[0]));
  }
  // The pair keeps its order: swapped arguments make a different value.
  EXPECT_NE(MakeFloatPair(1.0f, 2.0f), MakeFloatPair(2.0f, 1.0f));
}

}  // namespace
