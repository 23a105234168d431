/*
 * Tests the 4x4 float matrix. It covers column-major storage and post-multiplied transform
 * operations, quaternion conversion both ways, and inversion. It also checks the inverse linear
 * parts, direction and point transforms, fuzzy equality and determinants. Seeded random generators
 * give repeatable inputs to the round-trip checks.
 */
#include "foundation/zytl/matl/ZyMatrix.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <random>

using namespace zytl::matl;
using Matrix = ZyMatrix<4, 4, float>;
using P3 = ZyPoint<3, float>;
using V3 = ZyVector<3, float>;

namespace {

const float kPi = 3.14159265358979f;

// Elements are given in storage (column-major) order, and any not given stay zero.
Matrix FromElements(std::initializer_list<float> e) {
  std::array<float, 16> a{};
  std::copy(e.begin(), e.end(), a.begin());
  return Matrix(a);
}

// Components are compared in w, x, y, z order, each within 1e-6.
void ExpectQuaternion(const ZyQuaternion& q, float w, float x, float y, float z) {
  EXPECT_NEAR(q[0], w, 1e-6f);
  EXPECT_NEAR(q[1], x, 1e-6f);
  EXPECT_NEAR(q[2], y, 1e-6f);
  EXPECT_NEAR(q[3], z, 1e-6f);
}

TEST(ZyMatrixTest, DefaultIsIdentityAndTranslateFillsTheLastColumn) {
  Matrix m;
  // Of 16 elements, indices 0, 5, 10 and 15 form the diagonal.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(m[k], (k % 5 == 0) ? 1.0f : 0.0f) << k;
  m.Translate(1, 2, 3);
  EXPECT_EQ(m[12], 1.0f);
  EXPECT_EQ(m[13], 2.0f);
  EXPECT_EQ(m[14], 3.0f);
  EXPECT_EQ(m(0, 3), 1.0f);  // column 3, row 0
  EXPECT_EQ(m[15], 1.0f);
  m.SetIdentity();
  EXPECT_EQ(m, Matrix());
}

TEST(ZyMatrixTest, OperationsPostMultiplySoTheLastActsFirst) {
  Matrix ts;
  ts.Translate(1, 2, 3);
  ts.Scale(2, 3, 4);
  EXPECT_EQ(ts.TransformPoint(P3(1, 1, 1)), P3(3, 5, 7));  // t + s*p

  Matrix tr;  // rotate 90 degrees about z, then translate
  tr.Translate(10, 0, 0);
  // cos and sin of pi/4 make a 90-degree turn about z, so (1,0,0) becomes (0,1,0) before the
  // translation adds 10 to x.
  tr.RotateByQuaternion(std::cos(kPi / 4), 0, 0, std::sin(kPi / 4));
  EXPECT_EQ(tr.TransformPoint(P3(1, 0, 0)), P3(10, 1, 0));

  Matrix a;
  a.Translate(1, 2, 3);
  Matrix b;
  b.Scale(2, 3, 4);
  // Translate then Scale puts the scale on the right; multiplying in the other order would also
  // scale the translation.
  EXPECT_EQ(a * b, ts);
  EXPECT_NE(b * a, ts);
  Matrix c(a);
  c *= b;
  EXPECT_EQ(c, a * b);
  Matrix self;  // multiplying by itself reads the operand before writing
  self.Translate(1, 2, 3);
  self.Scale(2, 2, 2);
  // M = T(1,2,3)S(2) squared has translation t + 2t, so the origin maps to (3, 6, 9).
  self *= self;
  EXPECT_EQ(self.TransformPoint(P3(0, 0, 0)), P3(3, 6, 9));
}

TEST(ZyMatrixTest, RotateByQuaternion) {
  Matrix m;
  m.Translate(4, 5, 6);
  Matrix unchanged(m);
  // The unit quaternion (1,0,0,0) is no rotation and must leave the translated matrix as it was.
  unchanged.RotateByQuaternion({1, 0, 0, 0});
  EXPECT_EQ(unchanged, m);

  Matrix rx;  // 90 degrees about x: y -> z
  rx.RotateByQuaternion({std::cos(kPi / 4), std::sin(kPi / 4), 0, 0});
  EXPECT_EQ(rx.TransformPoint(P3(0, 1, 0)), P3(0, 0, 1));
  // A pure rotation keeps the identity's last row and column: elements 3 and 12 stay zero, and 15
  // stays one.
  EXPECT_EQ(rx[3], 0.0f);
  EXPECT_EQ(rx[12], 0.0f);
  EXPECT_EQ(rx[15], 1.0f);
}

TEST(ZyMatrixTest, TransformPointDividesUnlessWIsZero) {
  Matrix persp;  // w' = -z
  persp[11] = -1.0f;
  persp[15] = 0.0f;
  // For (2,4,-2), w is 2, so each coordinate is halved.
  EXPECT_EQ(persp.TransformPoint(P3(2, 4, -2)), P3(1, 2, -1));
  // The static form gives the same result.
  EXPECT_EQ(Matrix::TransformPoint(persp, P3(2, 4, -2)), P3(1, 2, -1));

  Matrix flat;  // fourth row all zero: undivided
  flat.Translate(1, 1, 1);
  // With the fourth row all zero, w is 0, so the result comes back undivided; negative zero is
  // handled the same way below.
  flat[15] = 0.0f;
  const P3 p = flat.TransformPoint(P3(2, 3, 4));
  EXPECT_EQ(p, P3(3, 4, 5));
  EXPECT_FALSE(std::isnan(p.x) || std::isinf(p.x));
  flat[15] = -0.0f;
  EXPECT_EQ(flat.TransformPoint(P3(2, 3, 4)), P3(3, 4, 5));
}

TEST(ZyMatrixTest, OrthoProjection) {
  Matrix m;
  m.Translate(1, 2, 3);
  // Each degenerate case has equal near and far, left and right, or bottom and top, and
  // OrthoProjection must then leave the matrix untouched.
  const struct {
    float l, r, b, t, n, f;
  } degenerate[] = {{0, 100, 0, 50, 1, 1}, {5, 5, 0, 50, -1, 1}, {0, 100, 7, 7, -1, 1}};
  for (const auto& d : degenerate) {
    Matrix o(m);
    o.OrthoProjection(d.l, d.r, d.b, d.t, d.n, d.f);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(o[k], m[k]);  // bit for bit, not just fuzzy
  }
  Matrix o;
  o.OrthoProjection(0, 100, 0, 50, 1, 3);
  // Left, bottom and z = -near map to -1; right, top and z = -far map to +1.
  EXPECT_EQ(o.TransformPoint(P3(0, 0, -1)), P3(-1, -1, -1));
  EXPECT_EQ(o.TransformPoint(P3(100, 50, -3)), P3(1, 1, 1));
}

TEST(ZyMatrixTest, QuaternionFromMatrixBranches) {
  // The identity gives the unit quaternion.
  ExpectQuaternion(QuaternionFromMatrix(Matrix()), 1, 0, 0, 0);
  // 180 degrees about each axis: trace -1, so the diagonal branches.
  ExpectQuaternion(QuaternionFromMatrix(FromElements({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1})), 0, 1, 0, 0);
  ExpectQuaternion(QuaternionFromMatrix(FromElements({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1})), 0, 0, 1, 0);
  ExpectQuaternion(QuaternionFromMatrix(FromElements({-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})), 0, 0, 0, 1);
}

TEST(ZyMatrixTest, QuaternionRoundTripsThroughTheRotationMatrix) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1, 1);
  for (int i = 0; i < 200; ++i) {
    // Random components, normalised below to a unit quaternion.
    ZyQuaternion q{u(rng), u(rng), u(rng), u(rng)};
    const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (float& c : q) c /= len;
    Matrix m;
    m.RotateByQuaternion(q);
    const ZyQuaternion back = QuaternionFromMatrix(m);
    // q and -q are the same rotation.
    const float dot = q[0] * back[0] + q[1] * back[1] + q[2] * back[2] + q[3] * back[3];
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4f) << i;
  }
}

// Translation in [-5, 5], a random rotation and positive scales in [0.5, 2], applied translate,
// rotate, scale; the result is never singular.
Matrix RandomAffine(std::mt19937& rng) {
  std::uniform_real_distribution<float> u(-1, 1), s(0.5f, 2.0f), t(-5, 5);
  ZyQuaternion q{u(rng), u(rng), u(rng), u(rng)};
  const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (float& c : q) c /= len;
  Matrix m;
  m.Translate(t(rng), t(rng), t(rng));
  m.RotateByQuaternion(q);
  m.Scale(s(rng), s(rng), s(rng));
  return m;
}

TEST(ZyMatrixTest, InvertTimesOriginalIsIdentity) {
  std::mt19937 rng(42);
  for (int i = 0; i < 200; ++i) {
    const Matrix m = RandomAffine(rng);
    Matrix inv(m);
    inv.Invert();
    // Both products are checked, and fuzzy equality absorbs float rounding.
    EXPECT_EQ(inv * m, Matrix()) << i;
    EXPECT_EQ(m * inv, Matrix()) << i;
  }
  Matrix persp;  // a general (non-affine) matrix too
  persp[11] = -1.0f;
  // Element 14 feeds w into z' and element 11 makes w' = -z; the lower-right 2x2 block has
  // determinant -0.2, so the matrix is invertible.
  persp[14] = -0.2f;
  persp[15] = 0.0f;
  Matrix inv(persp);
  inv.Invert();
  EXPECT_EQ(inv * persp, Matrix());
}

TEST(ZyMatrixTest, InvertOfSingularMatrixIsNotFinite) {
  Matrix m;
  // A zero y scale makes the matrix singular, so Invert leaves at least one element non-finite.
  m.Scale(1, 0, 1);
  m.Invert();
  bool allFinite = true;
  for (int k = 0; k < 16; ++k) allFinite = allFinite && std::isfinite(m[k]);
  EXPECT_FALSE(allFinite);
}

TEST(ZyMatrixTest, InverseLinearPartIsTheTransposedInverse) {
  Matrix shear;  // x' = x + 3y
  shear[4] = 3.0f;
  shear.Translate(7, 8, 9);  // plays no part
  const ZyMatrix3Columns n = shear.InverseLinearPart();
  // inverse has (row 0, column 1) = -3; transposed, that is (row 1, column 0): element 1.
  const float expected[9] = {1, -3, 0, 0, 1, 0, 0, 0, 1};
  for (int k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(n[k], expected[k]) << k;

  std::mt19937 rng(3);
  for (int i = 0; i < 50; ++i) {
    const Matrix m = RandomAffine(rng);
    const ZyMatrix3Columns t = m.InverseLinearPart();
    // transpose(N) x A = I over the 3x3 parts.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        float sum = 0;
        // t[r*3+k] is column r, row k of N, so this sum multiplies N's transpose by A.
        for (int k = 0; k < 3; ++k) sum += t[r * 3 + k] * m(k, c);
        EXPECT_NEAR(sum, r == c ? 1.0f : 0.0f, 1e-5f);
      }
  }

  // The 4x4 form holds the same 3x3 block, with the identity's last row and column.
  const Matrix n4 = shear.InverseLinearPart4x4();
  const float expected4[16] = {1, -3, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(n4[k], expected4[k]) << k;
}

TEST(ZyMatrixTest, TransformDirectionIgnoresScaleAndTranslation) {
  Matrix m;
  m.Translate(100, 200, 300);
  m.RotateByQuaternion(std::cos(kPi / 4), 0, 0, std::sin(kPi / 4));
  m.Scale(2, 2, 2);
  m[3] = 5.0f;  // fourth row plays no part
  V3 v(3, 0, 4);
  // The turn about z takes (3,0,4) to (0,3,4); the scale of 2 is normalised away, so the length
  // stays 5.
  m.TransformDirection(v);
  EXPECT_EQ(v, V3(0, 3, 4));
  EXPECT_FLOAT_EQ(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 5.0f);

  Matrix zeroFirst;
  zeroFirst[0] = 0.0f;
  zeroFirst[1] = 0.000001f;  // within 1e-5 of zero: used as it is
  V3 w(5, 1, 2);
  zeroFirst.TransformDirection(w);
  // Column 0 has length 1e-6 and is used unnormalised: y becomes 1 + 5 * 1e-6.
  EXPECT_EQ(w, V3(0, 1.000005f, 2));
}

TEST(ZyMatrixTest, EqualityIsFuzzyPerElement) {
  Matrix a, b;
  // A difference of 1e-6 in element 7 is inside the tolerance, and 0.001 is outside it.
  b[7] = 0.000001f;
  EXPECT_EQ(a, b);
  b[7] = 0.001f;
  EXPECT_NE(a, b);
  Matrix nan;
  nan[5] = std::nanf("");
  // A NaN element makes a matrix unequal even to itself.
  EXPECT_NE(nan, nan);
}

}  // namespace

// Determinant and IsInvertible are checked side by side; a negative-zero scale still counts as
// singular.
TEST(ZyMatrixTest, IsInvertibleTestsTheDeterminant) {
  struct Case {
    const char* name;
    Matrix m;
    float determinant;
    bool invertible;
  };
  Matrix scaled;
  scaled.Scale(2, 3, 4);
  Matrix flat;
  flat.Scale(1, 0, 1);
  Matrix negativeZero;
  negativeZero.Scale(-0.0f, 1, 1);
  // Expected determinants: 2*3*4 = 24 for the scale, the diagonal product 2 for the triangular
  // lower shear, and 0 where the first two columns are equal.
  const Case cases[] = {
      {"identity", Matrix(), 1.0f, true},
      {"scaled", scaled, 24.0f, true},
      {"flattened", flat, 0.0f, false},
      {"negative zero scale", negativeZero, 0.0f, false},
      // Only the first column is non-trivial here: expansion must follow it.
      {"lower shear", FromElements({2, 5, 7, 9, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), 2.0f, true},
      {"repeated column", FromElements({1, 2, 3, 4, 1, 2, 3, 4, 0, 0, 1, 0, 0, 0, 0, 1}), 0.0f, false},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(c.m.Determinant(), c.determinant) << c.name;
    EXPECT_EQ(Matrix::IsInvertible(c.m), c.invertible) << c.name;
  }
  // Not a number or overflowing: no usable inverse either.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A NaN entry makes the determinant NaN.
  EXPECT_FALSE(Matrix::IsInvertible(FromElements({nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})));
  // 1e30 times 1e30 overflows float to infinity, which is rejected too.
  EXPECT_FALSE(Matrix::IsInvertible(FromElements({1e30f, 0, 0, 0, 0, 1e30f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})));
}
