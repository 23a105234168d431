#pragma once
// 4x4 double matrix with the layout of ZyMatrix (16 elements by columns,
// translation in 12 to 14, column vectors, operations post-multiply). For
// the rotation builders whose chained products lose too much in float
// (mirrored cameras).
#include <cmath>
#include <type_traits>

#include "foundation/zytl/matl/Fuzzy.h"
#include "foundation/zytl/matl/ZyMatrix.h"
#include "foundation/zytl/matl/ZyVector.h"

namespace zytl::matl {

class ZyMatrixDouble {
 public:
  ZyMatrixDouble() { SetIdentity(); }
  explicit ZyMatrixDouble(const ZyMatrix<4, 4, float>& m) {
    for (int k = 0; k < 16; ++k) m_[k] = m[k];
  }

  double& operator[](int k) { return m_[k]; }
  double operator[](int k) const { return m_[k]; }
  double& operator()(int row, int column) { return m_[column * 4 + row]; }
  double operator()(int row, int column) const { return m_[column * 4 + row]; }
  const double* Data() const { return m_; }

  void SetIdentity() {
    for (int k = 0; k < 16; ++k) m_[k] = (k % 5 == 0) ? 1.0 : 0.0;
  }

  // this = this x other.
  ZyMatrixDouble& operator*=(const ZyMatrixDouble& o) {
    double r[16];
    for (int c = 0; c < 4; ++c) {
      for (int row = 0; row < 4; ++row) {
        r[c * 4 + row] = m_[row] * o.m_[c * 4] + m_[4 + row] * o.m_[c * 4 + 1] + m_[8 + row] * o.m_[c * 4 + 2] +
                         m_[12 + row] * o.m_[c * 4 + 3];
      }
    }
    for (int k = 0; k < 16; ++k) m_[k] = r[k];
    return *this;
  }

  friend ZyMatrixDouble operator*(const ZyMatrixDouble& left, const ZyMatrixDouble& right) {
    ZyMatrixDouble r(left);
    r *= right;
    return r;
  }

  void Translate(double x, double y, double z) {
    ZyMatrixDouble t;
    t.m_[12] = x;
    t.m_[13] = y;
    t.m_[14] = z;
    *this *= t;
  }

  void Scale(double x, double y, double z) {
    ZyMatrixDouble s;
    s.m_[0] = x;
    s.m_[5] = y;
    s.m_[10] = z;
    *this *= s;
  }

  // Homogeneous divide unless w' is zero.
  ZyVector<3, double> TransformPoint(const ZyVector<3, double>& p) const {
    double x = m_[0] * p.x + m_[4] * p.y + m_[8] * p.z + m_[12];
    double y = m_[1] * p.x + m_[5] * p.y + m_[9] * p.z + m_[13];
    double z = m_[2] * p.x + m_[6] * p.y + m_[10] * p.z + m_[14];
    const double w = m_[3] * p.x + m_[7] * p.y + m_[11] * p.z + m_[15];
    if (w != 0.0) {
      x /= w;
      y /= w;
      z /= w;
    }
    return {x, y, z};
  }

  // The 3x3 product with the normalised axis columns, as ZyMatrix does;
  // columns within 1e-12 of zero are used as they are.
  ZyVector<3, double> TransformDirection(const ZyVector<3, double>& v) const {
    double col[3][3];
    for (int c = 0; c < 3; ++c) {
      double x = m_[c * 4], y = m_[c * 4 + 1], z = m_[c * 4 + 2];
      const bool nearZero = std::fabs(x) <= 1e-12 && std::fabs(y) <= 1e-12 && std::fabs(z) <= 1e-12;
      if (!nearZero) {
        const double len = std::sqrt(x * x + y * y + z * z);
        x /= len;
        y /= len;
        z /= len;
      }
      col[c][0] = x;
      col[c][1] = y;
      col[c][2] = z;
    }
    return {col[0][0] * v.x + col[1][0] * v.y + col[2][0] * v.z, col[0][1] * v.x + col[1][1] * v.y + col[2][1] * v.z,
            col[0][2] * v.x + col[1][2] * v.y + col[2][2] * v.z};
  }

  ZyMatrix<4, 4, float> ToFloat() const {
    ZyMatrix<4, 4, float> r;
    for (int k = 0; k < 16; ++k) r[k] = static_cast<float>(m_[k]);
    return r;
  }

  // FuzzyEqual (double) on all 16 elements.
  friend bool operator==(const ZyMatrixDouble& a, const ZyMatrixDouble& b) {
    for (int k = 0; k < 16; ++k)
      if (!FuzzyEqual(a.m_[k], b.m_[k])) return false;
    return true;
  }
  friend bool operator!=(const ZyMatrixDouble& a, const ZyMatrixDouble& b) { return !(a == b); }

 private:
  double m_[16];
};

static_assert(sizeof(ZyMatrixDouble) == 16 * sizeof(double), "16 doubles, nothing else");
static_assert(std::is_trivially_copyable_v<ZyMatrixDouble>, "copied by value");

}  // namespace zytl::matl
