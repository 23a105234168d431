/*
 * Diagonalises a symmetric 3x3 matrix. One reflection makes it tridiagonal (diagonal d,
 * off-diagonal e), then QL rotations drive e to zero while being accumulated into the columns of
 * z. A selection sort orders the eigenvalues, and the first vector is negated when needed to keep
 * the set right-handed.
 */
#include "modules/lumo/lumolib/geometry/SymmetricEigen3.h"

#include <cmath>
#include <utility>

namespace kavo::lumo::lib {

namespace {

constexpr int kMaxIterations = 32;

float Hypot(float a, float b) {
  const float x = std::fabs(a), y = std::fabs(b);
  // Factoring out the larger magnitude keeps the squares from overflowing; e.g. (3, 4) gives 4 *
  // sqrt(1 + 0.5625) = 5.
  if (x > y) return x * std::sqrt(1.0f + (y / x) * (y / x));
  return y == 0.0f ? 0.0f : y * std::sqrt(1.0f + (x / y) * (x / y));
}

// Exact float test: the element vanishes beside its diagonal neighbours.
bool Negligible(float offDiagonal, float sum) {
  // volatile forces the sum to be stored as a float, so extra register precision cannot make a
  // vanishing element look significant.
  volatile float withIt = std::fabs(offDiagonal) + sum;
  return withIt == sum;
}

}  // namespace

SymmetricEigen3Result SymmetricEigen3(const SymmetricMatrix3& a) {
  // z[row][column]: the eigenvectors are the columns.
  float z[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  float d[3];
  float e[3] = {0.0f, 0.0f, 0.0f};  // e[i] couples d[i] and d[i + 1]
  int reflections = 0;

  const float a00 = a[0][0], a10 = a[1][0], a20 = a[2][0];
  const float a11 = a[1][1], a21 = a[2][1], a22 = a[2][2];
  d[0] = a00;
  if (std::fabs(a20) <= 0.0001f) {
    d[1] = a11;
    d[2] = a22;
    e[0] = a10;
    e[1] = a21;
  } else {
    // Reflection [c s; s -c] on the second and third coordinates takes
    // (a10, a20) to (alpha, 0).
    const float alpha = Hypot(a10, a20);
    const float c = a10 / alpha, s = a20 / alpha;
    d[1] = c * c * a11 + 2.0f * c * s * a21 + s * s * a22;
    d[2] = s * s * a11 - 2.0f * c * s * a21 + c * c * a22;
    e[0] = alpha;
    e[1] = c * s * (a11 - a22) + (s * s - c * c) * a21;
    z[1][1] = c;
    z[1][2] = s;
    z[2][1] = s;
    z[2][2] = -c;
    reflections = 1;
  }

  for (int l = 0; l < 3; ++l) {
    int iterations = 0;
    for (;;) {
      int m = l;
      for (; m < 2; ++m)
        if (Negligible(e[m], std::fabs(d[m]) + std::fabs(d[m + 1]))) break;
      // m == l means e[l] is negligible, so d[l] has converged and the outer loop moves on to the
      // next l.
      if (m == l || iterations++ == kMaxIterations) break;
      float g = (d[l + 1] - d[l]) / (2.0f * e[l]);
      float r = Hypot(g, 1.0f);
      g = d[m] - d[l] + e[l] / (g + std::copysign(r, g));
      float s = 1.0f, c = 1.0f, p = 0.0f;
      int i = m - 1;
      bool underflow = false;
      for (; i >= l; --i) {
        const float f = s * e[i];
        const float b = c * e[i];
        r = Hypot(f, g);
        e[i + 1] = r;
        // A zero r means an element has underflowed and the matrix splits there; the sweep is
        // abandoned and the same l is tried again.
        if (r == 0.0f) {
          d[i + 1] -= p;
          e[m] = 0.0f;
          underflow = true;
          break;
        }
        s = f / r;
        c = g / r;
        g = d[i + 1] - p;
        r = (d[i] - g) * s + 2.0f * c * b;
        p = s * r;
        d[i + 1] = g + p;
        g = c * r - b;
        // Each rotation applied to d and e is also applied to columns i and i + 1 of z, so z stays
        // the product of all transforms.
        for (int k = 0; k < 3; ++k) {
          const float t = z[k][i + 1];
          z[k][i + 1] = s * z[k][i] + c * t;
          z[k][i] = c * z[k][i] - s * t;
        }
      }
      if (underflow) continue;
      d[l] -= p;
      e[l] = g;
      e[m] = 0.0f;
    }
  }

  // Selection of the smallest remaining; each exchange flips handedness.
  int exchanges = 0;
  for (int i = 0; i < 2; ++i) {
    int smallest = i;
    for (int j = i + 1; j < 3; ++j)
      if (d[j] < d[smallest]) smallest = j;
    if (smallest != i) {
      std::swap(d[i], d[smallest]);
      for (int k = 0; k < 3; ++k) std::swap(z[k][i], z[k][smallest]);
      ++exchanges;
    }
  }
  // The reflection has determinant -1 and each column swap flips the sign again; an odd total
  // means a left-handed set, which negating the first vector turns right-handed.
  if ((reflections + exchanges) % 2 == 1)
    for (int k = 0; k < 3; ++k) z[k][0] = -z[k][0];

  SymmetricEigen3Result result;
  for (int k = 0; k < 3; ++k) {
    result.values[k] = d[k];
    result.vectors[k] = {z[0][k], z[1][k], z[2][k]};
  }
  return result;
}

}  // namespace kavo::lumo::lib
