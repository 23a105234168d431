#include "foundation/zytl/matl/ZyMatrixDouble.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zytl::matl;
using Matrix = ZyMatrix<4, 4, float>;
using V3d = ZyVector<3, double>;

namespace {

TEST(ZyMatrixDoubleTest, ProductsFollowTheFloatMatrixInDoublePrecision) {
  Matrix a;
  a.Translate(1, 2, 3);
  a.RotateZ(0.3f);
  a.Scale(2, 2, 2);
  Matrix b;
  b.RotateX(-1.1f);
  b.Translate(-4, 0.5f, 7);
  ZyMatrixDouble ad(a), bd(b);
  ZyMatrixDouble product = ad;
  product *= bd;
  const Matrix expected = a * b;
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(product[k], expected[k], 1e-5) << k;
  EXPECT_EQ(ad * bd, product);
  EXPECT_EQ(product.ToFloat(), expected);
  EXPECT_NE(ad, bd);
  // The identity is neutral on both sides.
  EXPECT_EQ(ZyMatrixDouble() * ad, ad);
  EXPECT_EQ(ad * ZyMatrixDouble(), ad);
}

TEST(ZyMatrixDoubleTest, TransformDirectionUsesNormalisedAxesOnly) {
  ZyMatrixDouble m;
  m.Translate(100, 200, 300);  // plays no part
  m.Scale(5, 5, 5);            // normalised away
  const V3d v = m.TransformDirection({0.0, 1.0, 2.0});
  EXPECT_EQ(v, V3d(0.0, 1.0, 2.0));

  // A quarter turn about Z, scaled differently per axis.
  ZyMatrixDouble turn;
  turn(0, 0) = 0.0;
  turn(1, 0) = 3.0;
  turn(0, 1) = -0.5;
  turn(1, 1) = 0.0;
  const V3d r = turn.TransformDirection({1.0, 0.0, 0.0});
  EXPECT_NEAR(r.x, 0.0, 1e-15);
  EXPECT_NEAR(r.y, 1.0, 1e-15);
  // A zero column is used as it is (no division by its length).
  ZyMatrixDouble flat;
  flat(2, 2) = 0.0;
  const V3d f = flat.TransformDirection({1.0, 1.0, 1.0});
  EXPECT_EQ(f, V3d(1.0, 1.0, 0.0));
  EXPECT_FALSE(std::isnan(f.z));
}

TEST(ZyMatrixDoubleTest, TransformPointDividesByWUnlessZero) {
  ZyMatrixDouble m;
  m.Translate(1, 2, 3);
  EXPECT_EQ(m.TransformPoint({1, 1, 1}), V3d(2, 3, 4));
  m[15] = 2.0;
  EXPECT_EQ(m.TransformPoint({1, 1, 1}), V3d(1, 1.5, 2));
  m[15] = 0.0;
  EXPECT_EQ(m.TransformPoint({0, 0, 0}), V3d(1, 2, 3));
}

}  // namespace
