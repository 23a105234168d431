#pragma once
// 4x4 float matrix, 16 floats stored by columns: element k is at column k / 4,
// row k % 4; translation in 12, 13, 14. Points are column vectors (p -> M x p),
// and every transform operation post-multiplies (M = M x X), so the operation
// applied last acts on the point first. All inline and allocation-free: these
// run for every primitive of a frame.
#include <array>
#include <cmath>
#include <type_traits>

#include "foundation/zytl/matl/Fuzzy.h"
#include "foundation/zytl/matl/ZyVector.h"

namespace zytl::matl {

// Quaternion as four floats (w, x, y, z), w the scalar part.
using ZyQuaternion = std::array<float, 4>;
// 3x3 float matrix stored by columns (element k at column k / 3, row k % 3).
using ZyMatrix3Columns = std::array<float, 9>;

template <int Rows, int Columns, typename T>
class ZyMatrix;

template <>
class ZyMatrix<4, 4, float> {
 public:
  ZyMatrix() { SetIdentity(); }
  // Sixteen elements in storage (column) order.
  explicit ZyMatrix(const float (&elements)[16]) {
    for (int k = 0; k < 16; ++k) m_[k] = elements[k];
  }
  explicit ZyMatrix(const std::array<float, 16>& elements) {
    for (int k = 0; k < 16; ++k) m_[k] = elements[k];
  }

  float& operator[](int k) { return m_[k]; }
  float operator[](int k) const { return m_[k]; }
  float& operator()(int row, int column) { return m_[column * 4 + row]; }
  float operator()(int row, int column) const { return m_[column * 4 + row]; }
  float* Data() { return m_; }
  const float* Data() const { return m_; }

  void SetIdentity() {
    for (int k = 0; k < 16; ++k) m_[k] = (k % 5 == 0) ? 1.0f : 0.0f;
  }

  ZyMatrix& operator*=(const ZyMatrix& o) {
    float r[16];
    for (int c = 0; c < 4; ++c) {
      for (int row = 0; row < 4; ++row) {
        r[c * 4 + row] = m_[row] * o.m_[c * 4] + m_[4 + row] * o.m_[c * 4 + 1] +
                         m_[8 + row] * o.m_[c * 4 + 2] + m_[12 + row] * o.m_[c * 4 + 3];
      }
    }
    for (int k = 0; k < 16; ++k) m_[k] = r[k];
    return *this;
  }

  friend ZyMatrix operator*(const ZyMatrix& left, const ZyMatrix& right) {
    ZyMatrix r(left);
    r *= right;
    return r;
  }

  void Translate(float x, float y, float z) {
    ZyMatrix t;
    t.m_[12] = x;
    t.m_[13] = y;
    t.m_[14] = z;
    *this *= t;
  }

  void Scale(float x, float y, float z) {
    ZyMatrix s;
    s.m_[0] = x;
    s.m_[5] = y;
    s.m_[10] = z;
    *this *= s;
  }

  // Rotations about the coordinate axes by `angle` radians (right-handed,
  // counter-clockwise looking down the axis toward the origin).
  void RotateX(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    ZyMatrix r;
    r.m_[5] = c;
    r.m_[6] = s;
    r.m_[9] = -s;
    r.m_[10] = c;
    *this *= r;
  }
  void RotateY(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    ZyMatrix r;
    r.m_[0] = c;
    r.m_[2] = -s;
    r.m_[8] = s;
    r.m_[10] = c;
    *this *= r;
  }
  void RotateZ(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    ZyMatrix r;
    r.m_[0] = c;
    r.m_[1] = s;
    r.m_[4] = -s;
    r.m_[5] = c;
    *this *= r;
  }

  // The quaternion is used as given (not normalised).
  void RotateByQuaternion(const ZyQuaternion& q) { RotateByQuaternion(q[0], q[1], q[2], q[3]); }
  void RotateByQuaternion(float w, float x, float y, float z) {
    ZyMatrix r;
    r.m_[0] = 1.0f - 2.0f * (y * y + z * z);
    r.m_[1] = 2.0f * (x * y + w * z);
    r.m_[2] = 2.0f * (x * z - w * y);
    r.m_[4] = 2.0f * (x * y - w * z);
    r.m_[5] = 1.0f - 2.0f * (x * x + z * z);
    r.m_[6] = 2.0f * (y * z + w * x);
    r.m_[8] = 2.0f * (x * z + w * y);
    r.m_[9] = 2.0f * (y * z - w * x);
    r.m_[10] = 1.0f - 2.0f * (x * x + y * y);
    *this *= r;
  }

  // Degenerate volumes (exactly equal bounds) leave the matrix as it is.
  void OrthoProjection(float left, float right, float bottom, float top, float nearZ, float farZ) {
    if (left == right || bottom == top || nearZ == farZ) return;
    ZyMatrix o;
    o.m_[0] = 2.0f / (right - left);
    o.m_[5] = 2.0f / (top - bottom);
    o.m_[10] = -2.0f / (farZ - nearZ);
    o.m_[12] = -(right + left) / (right - left);
    o.m_[13] = -(top + bottom) / (top - bottom);
    o.m_[14] = -(farZ + nearZ) / (farZ - nearZ);
    *this *= o;
  }

  // No determinant test: a singular matrix yields infinities or NaNs. Callers
  // that may hold one test invertibility first.
  void Invert() {
    const float* a = m_;
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Elements 0, 4, 8, 12 of the original with the first four cofactors.
    const float det = a[0] * inv[0] + a[4] * inv[1] + a[8] * inv[2] + a[12] * inv[3];
    const float invDet = 1.0f / det;
    for (int k = 0; k < 16; ++k) m_[k] = inv[k] * invDet;
  }

  // Cofactor expansion along the first column (elements 0 to 3).
  float Determinant() const {
    const float* a = m_;
    const float c0 = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
                     a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    const float c1 = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
                     a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    const float c2 = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
                     a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    const float c3 = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
                     a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    return a[0] * c0 + a[1] * c1 + a[2] * c2 + a[3] * c3;
  }

  // Callers test this before Invert; -0.0 compares equal to zero. A NaN or
  // infinite determinant would make an inverse of NaNs, so it counts as not
  // invertible too.
  static bool IsInvertible(const ZyMatrix& matrix) {
    const float determinant = matrix.Determinant();
    return std::isfinite(determinant) && determinant != 0.0f;
  }

  // Transposed inverse of the upper-left 3x3 (the normal matrix), by columns.
  // No determinant test, as for Invert.
  ZyMatrix3Columns InverseLinearPart() const {
    // a(r, c) of the 3x3 part.
    const float a00 = m_[0], a10 = m_[1], a20 = m_[2];
    const float a01 = m_[4], a11 = m_[5], a21 = m_[6];
    const float a02 = m_[8], a12 = m_[9], a22 = m_[10];
    // Cofactors C(r, c).
    const float c00 = a11 * a22 - a12 * a21;
    const float c01 = -(a10 * a22 - a12 * a20);
    const float c02 = a10 * a21 - a11 * a20;
    const float c10 = -(a01 * a22 - a02 * a21);
    const float c11 = a00 * a22 - a02 * a20;
    const float c12 = -(a00 * a21 - a01 * a20);
    const float c20 = a01 * a12 - a02 * a11;
    const float c21 = -(a00 * a12 - a02 * a10);
    const float c22 = a00 * a11 - a01 * a10;
    // Expanded along the first column.
    const float det = a00 * c00 + a10 * c10 + a20 * c20;
    const float s = 1.0f / det;
    // inverse(r, c) = C(c, r) / det; its transpose (r, c) = C(r, c) / det.
    return {c00 * s, c10 * s, c20 * s, c01 * s, c11 * s, c21 * s, c02 * s, c12 * s, c22 * s};
  }

  ZyMatrix InverseLinearPart4x4() const {
    const ZyMatrix3Columns n = InverseLinearPart();
    ZyMatrix r;
    for (int c = 0; c < 3; ++c)
      for (int row = 0; row < 3; ++row) r.m_[c * 4 + row] = n[c * 3 + row];
    return r;
  }

  // Homogeneous divide unless w' is (either) zero.
  ZyPoint<3, float> TransformPoint(const ZyPoint<3, float>& p) const {
    float x = m_[0] * p.x + m_[4] * p.y + m_[8] * p.z + m_[12];
    float y = m_[1] * p.x + m_[5] * p.y + m_[9] * p.z + m_[13];
    float z = m_[2] * p.x + m_[6] * p.y + m_[10] * p.z + m_[14];
    const float w = m_[3] * p.x + m_[7] * p.y + m_[11] * p.z + m_[15];
    if (w != 0.0f) {
      x /= w;
      y /= w;
      z /= w;
    }
    return {x, y, z};
  }
  static ZyPoint<3, float> TransformPoint(const ZyMatrix& matrix, const ZyPoint<3, float>& p) {
    return matrix.TransformPoint(p);
  }

  // Rotates a direction by the normalised axis columns: scale, translation and
  // the fourth row play no part. Near-zero columns are used as they are.
  void TransformDirection(ZyVector<3, float>& v) const {
    float col[3][3];
    for (int c = 0; c < 3; ++c) {
      float x = m_[c * 4], y = m_[c * 4 + 1], z = m_[c * 4 + 2];
      const bool nearZero = std::fabs(x) <= 1e-5f && std::fabs(y) <= 1e-5f && std::fabs(z) <= 1e-5f;
      if (!nearZero) {
        const float len = std::sqrt(x * x + y * y + z * z);
        x /= len;
        y /= len;
        z /= len;
      }
      col[c][0] = x;
      col[c][1] = y;
      col[c][2] = z;
    }
    const float ix = v.x, iy = v.y, iz = v.z;
    v.x = col[0][0] * ix + col[1][0] * iy + col[2][0] * iz;
    v.y = col[0][1] * ix + col[1][1] * iy + col[2][1] * iz;
    v.z = col[0][2] * ix + col[1][2] * iy + col[2][2] * iz;
  }

  friend bool operator==(const ZyMatrix& a, const ZyMatrix& b) {
    for (int k = 0; k < 16; ++k)
      if (!FuzzyEqualFloat(a.m_[k], b.m_[k])) return false;
    return true;
  }
  friend bool operator!=(const ZyMatrix& a, const ZyMatrix& b) { return !(a == b); }

 private:
  float m_[16];
};

static_assert(sizeof(ZyMatrix<4, 4, float>) == 16 * sizeof(float), "16 floats, nothing else");
static_assert(std::is_trivially_copyable_v<ZyMatrix<4, 4, float>>, "crosses library boundaries by value");

// Unit quaternion (w, x, y, z) of the rotation in the upper-left 3x3.
inline ZyQuaternion QuaternionFromMatrix(const ZyMatrix<4, 4, float>& matrix) {
  const float* m = matrix.Data();
  const float t = m[0] + m[5] + m[10];
  ZyQuaternion q;
  if (t > 0.0f) {
    q = {t + 1.0f, m[6] - m[9], m[8] - m[2], m[1] - m[4]};
  } else if (m[0] > m[5] && m[0] > m[10]) {
    q = {m[6] - m[9], m[0] + 1.0f - m[5] - m[10], m[4] + m[1], m[8] + m[2]};
  } else if (m[5] > m[10]) {
    q = {m[8] - m[2], m[4] + m[1], m[5] + 1.0f - m[0] - m[10], m[9] + m[6]};
  } else {
    q = {m[1] - m[4], m[8] + m[2], m[9] + m[6], m[10] + 1.0f - m[0] - m[5]};
  }
  const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (float& c : q) c /= len;
  return q;
}

}  // namespace zytl::matl
