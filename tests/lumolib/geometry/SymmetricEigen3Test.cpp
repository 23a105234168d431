/*
 * Checks the 3x3 symmetric eigen-solver against the properties an eigen-decomposition must have,
 * not against stored answers. Random matrices, diagonal ones and matrices built as R diag(l) R^T
 * from chosen spectra all go through one helper. That helper requires, for each eigenpair, A v = λ
 * v in every row within 1e-4. It also requires ascending eigenvalues, orthonormal vectors within
 * 1e-5 and a vector frame with determinant +1. The spectrum helper fills the lower triangle and
 * mirrors it, so each float matrix is exactly symmetric. Non-finite input only has to return.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "modules/lumo/lumolib/geometry/SymmetricEigen3.h"

using kavo::lumo::lib::SymmetricEigen3;
using kavo::lumo::lib::SymmetricEigen3Result;
using kavo::lumo::lib::SymmetricMatrix3;

namespace {

// Rotation from three angles, in double so the test matrices are exact to float.
void RandomRotation(std::mt19937& rng, double r[3][3]) {
  std::uniform_real_distribution<double> angle(-3.14159, 3.14159);
  const double a = angle(rng), b = angle(rng), c = angle(rng);
  const double rx[3][3] = {{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}};
  const double ry[3][3] = {{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}};
  const double rz[3][3] = {{std::cos(c), -std::sin(c), 0}, {std::sin(c), std::cos(c), 0}, {0, 0, 1}};
  double t[3][3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) t[i][j] += rx[i][k] * ry[k][j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // t holds Rx Ry, and r is then t Rz. Each entry of r is zeroed before its sum, so the
      // caller's array need not be initialised.
      r[i][j] = 0;
      for (int k = 0; k < 3; ++k) r[i][j] += t[i][k] * rz[k][j];
    }
}

// R diag(l) R^T, symmetric by construction.
SymmetricMatrix3 WithEigenvalues(std::mt19937& rng, const double (&l)[3]) {
  double r[3][3];
  RandomRotation(rng, r);
  SymmetricMatrix3 m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j <= i; ++j) {
      double s = 0;
      // Entry (i, j) of R diag(l) R^T is the sum over k of r[i][k] l[k] r[j][k]. Computing only j
      // ≤ i and writing both halves from one float cast keeps the matrix bit-exactly symmetric.
      for (int k = 0; k < 3; ++k) s += r[i][k] * l[k] * r[j][k];
      m[i][j] = m[j][i] = static_cast<float>(s);
    }
  return m;
}

void ExpectEigenDecomposition(const SymmetricMatrix3& a, const SymmetricEigen3Result& e, const std::string& what) {
  SCOPED_TRACE(what);
  for (int k = 0; k < 3; ++k) {
    const float v[3] = {e.vectors[k].x, e.vectors[k].y, e.vectors[k].z};
    for (int r = 0; r < 3; ++r) {
      // This is row r of A v, compared with λ v[r]. The 1e-4 bound is absolute, not scaled by the
      // eigenvalue.
      const float av = a[r][0] * v[0] + a[r][1] * v[1] + a[r][2] * v[2];
      EXPECT_LT(std::fabs(av - e.values[k] * v[r]), 1e-4f) << "vector " << k << " row " << r;
    }
  }
  EXPECT_LE(e.values[0], e.values[1]);
  EXPECT_LE(e.values[1], e.values[2]);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const auto& p = e.vectors[i];
      const auto& q = e.vectors[j];
      EXPECT_NEAR(p.x * q.x + p.y * q.y + p.z * q.z, i == j ? 1.0f : 0.0f, 1e-5f) << i << "," << j;
    }
  const auto& u = e.vectors[0];
  const auto& v = e.vectors[1];
  const auto& w = e.vectors[2];
  // This is the scalar triple product u · (v × w). A value of +1 means the vectors form a
  // right-handed frame, so a reflected frame fails here even when every eigenpair is correct.
  const float det = u.x * (v.y * w.z - v.z * w.y) - u.y * (v.x * w.z - v.z * w.x) + u.z * (v.x * w.y - v.y * w.x);
  EXPECT_NEAR(det, 1.0f, 1e-5f);
}

}  // namespace

TEST(SymmetricEigen3, RandomSymmetricMatricesDecompose) {
  std::mt19937 rng(20261213);
  std::uniform_real_distribution<float> element(-2.0f, 2.0f);
  for (int n = 0; n < 500; ++n) {
    SymmetricMatrix3 a{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j <= i; ++j) a[i][j] = a[j][i] = element(rng);
    ExpectEigenDecomposition(a, SymmetricEigen3(a), "random " + std::to_string(n));
  }
}

TEST(SymmetricEigen3, DiagonalAndRepeatedEigenvalues) {
  const SymmetricMatrix3 diagonals[] = {
      {{{3, 0, 0}, {0, 1, 0}, {0, 0, 2}}},  {{{-1, 0, 0}, {0, -5, 0}, {0, 0, 4}}},
      {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},  {{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}},
      {{{7, 0, 0}, {0, 7, 0}, {0, 0, 1}}},
  };
  for (const auto& a : diagonals) {
    const SymmetricEigen3Result e = SymmetricEigen3(a);
    ExpectEigenDecomposition(a, e, "diagonal");
  }
  // diagonals[0] has diagonal 3, 1, 2, so ascending order must yield exactly 1, 2, 3.
  const SymmetricEigen3Result sorted = SymmetricEigen3(diagonals[0]);
  EXPECT_FLOAT_EQ(sorted.values[0], 1.0f);
  EXPECT_FLOAT_EQ(sorted.values[1], 2.0f);
  EXPECT_FLOAT_EQ(sorted.values[2], 3.0f);

  std::mt19937 rng(7);
  // Each spectrum is listed smallest first, matching the solver's order. The list includes double
  // and triple eigenvalues, a near-triple one that differs only past float precision, and a zero
  // pair, where the individual eigenvectors are not unique.
  const double spectra[][3] = {{1, 1, 4}, {-2, 3, 3}, {5, 5, 5}, {0, 0, 1}, {0.5, 0.5, 0.5000001}, {1e-3, 1, 1}};
  for (int round = 0; round < 40; ++round)
    for (const auto& l : spectra) {
      const SymmetricMatrix3 a = WithEigenvalues(rng, l);
      const SymmetricEigen3Result e = SymmetricEigen3(a);
      ExpectEigenDecomposition(a, e, "repeated");
      // Only the smallest and largest values are compared with the spectrum; the middle one is
      // covered by the eigenpair check.
      EXPECT_NEAR(e.values[0], l[0], 1e-5);
      EXPECT_NEAR(e.values[2], l[2], 1e-5);
    }
}

TEST(SymmetricEigen3, NonFiniteInputEnds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const SymmetricMatrix3 inputs[] = {
      {{{nan, 1, 2}, {1, 3, 4}, {2, 4, 5}}},
      {{{1, nan, 2}, {nan, 3, 4}, {2, 4, 5}}},
      {{{1, 1, nan}, {1, 3, 4}, {nan, 4, 5}}},
      {{{inf, 1, 2}, {1, -inf, 4}, {2, 4, 5}}},
  };
  for (const auto& a : inputs) (void)SymmetricEigen3(a);  // returns after the iteration cap
}
