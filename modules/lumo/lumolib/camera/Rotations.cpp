#include "modules/lumo/lumolib/camera/Rotations.h"

#include <algorithm>
#include <cmath>

namespace kavo::lumo::lib {

namespace {

// cos I + sin [axis]x + (1 - cos) axis axisT, turning about the line through
// `pivot`: translation pivot - R pivot.
template <class M, class P, class V, class T>
M RodriguesAboutPivot(const P& pivot, const V& axis, T angle) {
  const T c = std::cos(angle), s = std::sin(angle), t = T(1) - c;
  const T x = axis.x, y = axis.y, z = axis.z;
  M r;
  r(0, 0) = c + t * x * x;
  r(1, 0) = t * x * y + s * z;
  r(2, 0) = t * x * z - s * y;
  r(0, 1) = t * x * y - s * z;
  r(1, 1) = c + t * y * y;
  r(2, 1) = t * y * z + s * x;
  r(0, 2) = t * x * z + s * y;
  r(1, 2) = t * y * z - s * x;
  r(2, 2) = c + t * z * z;
  for (int row = 0; row < 3; ++row) {
    const T turned = r(row, 0) * pivot.x + r(row, 1) * pivot.y + r(row, 2) * pivot.z;
    const T p = row == 0 ? pivot.x : (row == 1 ? pivot.y : pivot.z);
    r(row, 3) = p - turned;
  }
  return r;
}

// The least turn about `pivot` that takes `from` to `to`: about from x to, by
// the angle between them. The angle comes from atan2 of its sine and cosine,
// as acos of a cosine that rounds to +-1 loses a tilt of up to 3e-4 rad, and
// the work is in double, where the cross product of two float directions is
// exact enough to give the axis of a turn of 1e-7 rad. Parallel directions
// (and zero ones) give the identity.
Matrix4 LeastTurn(const Point3& pivot, const Vector3& from, const Vector3& to) {
  const Vector3d a{from.x, from.y, from.z}, b{to.x, to.y, to.z};
  const Vector3d cross = vec::Cross(a, b);
  const double sine = std::sqrt(vec::Dot(cross, cross));
  if (sine == 0.0) return Matrix4();
  const Vector3d axis{cross.x / sine, cross.y / sine, cross.z / sine};
  return RodriguesAboutPivot<MatrixDouble>(Vector3d{pivot.x, pivot.y, pivot.z}, axis,
                                           std::atan2(sine, vec::Dot(a, b)))
      .ToFloat();
}

}  // namespace

Quaternion& Quaternion::operator*=(const Quaternion& o) {
  const float nw = w * o.w - (x * o.x + y * o.y + z * o.z);
  const float nx = w * o.x + x * o.w + y * o.z - z * o.y;
  const float ny = w * o.y + y * o.w + z * o.x - x * o.z;
  const float nz = w * o.z + z * o.w + x * o.y - y * o.x;
  w = nw;
  x = nx;
  y = ny;
  z = nz;
  return *this;
}

Quaternion QuaternionFromAxisAngle(const Vector3& axis, float angle) {
  const float len = std::sqrt(vec::Dot(axis, axis));
  if (!(len > 0.0f) || !std::isfinite(len)) return Quaternion{};
  const float s = std::sin(angle * 0.5f);
  Quaternion q{std::cos(angle * 0.5f), s * axis.x / len, s * axis.y / len, s * axis.z / len};
  const float qlen = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  q.w /= qlen;
  q.x /= qlen;
  q.y /= qlen;
  q.z /= qlen;
  return q;
}

Matrix4 MakeReflectionMatrix(const Point3& p, const Vector3& n) {
  Matrix4 m;
  const float nn[3] = {n.x, n.y, n.z};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m(i, j) = (i == j ? 1.0f : 0.0f) - 2.0f * nn[i] * nn[j];
  if (p.x != 0.0f || p.y != 0.0f || p.z != 0.0f) {
    const float pp[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) m(i, 3) = pp[i] - (m(i, 0) * p.x + m(i, 1) * p.y + m(i, 2) * p.z);
  }
  return m;
}

Matrix4 MakeRotationBetweenVectors(const Point3& pivot, const Vector3& from, const Vector3& to,
                                   const Vector3& fallback) {
  const bool opposite = vec::NearZero(vec::Cross(from, to)) && zytl::matl::FuzzyEqualFloat(from.x, -to.x) &&
                        zytl::matl::FuzzyEqualFloat(from.y, -to.y) && zytl::matl::FuzzyEqualFloat(from.z, -to.z);
  if (!opposite) return LeastTurn(pivot, from, to);
  // Nearly opposite directions have no steady least turn: they turn half-way
  // about from x fallback (two mirrors whose planes meet in that axis), and
  // then by what is left of the way, so that `from` still lands on `to`.
  const Matrix4 first = MakeReflectionMatrix(pivot, from);
  const Matrix4 second = MakeReflectionMatrix(first.TransformPoint(pivot), TransformDirection(first, fallback));
  const Matrix4 halfTurn = second * first;
  return LeastTurn(pivot, TransformDirection(halfTurn, from), to) * halfTurn;
}

MatrixDouble MakeRotationAboutAxisDouble(const Vector3d& pivot, const Vector3d& from, const Vector3d& to,
                                         const Vector3d& axis) {
  if (from == to) return MatrixDouble();
  double angle = std::acos(std::clamp(vec::Dot(from, to), -1.0, 1.0));
  if (angle == 0.0) return MatrixDouble();
  if (vec::Dot(vec::Cross(axis, from), to) < 0.0) angle = -angle;
  return RodriguesAboutPivot<MatrixDouble>(pivot, axis, angle);
}

Matrix4 MakeLookAtRotation(const Point3& pivot, const Vector3& direction, const Vector3& layerUp,
                           const Point3& target, const Vector3& up) {
  const Vector3 side = vec::Cross(direction, layerUp);
  const Vector3 toward = vec::Normalised(target - pivot);
  const Matrix4 first = MakeRotationBetweenVectors(pivot, direction, toward, side);
  const Vector3 turnedSide = TransformDirection(first, side);
  const Vector3 wantedSide = vec::Normalised(vec::Cross(toward, up));
  const Matrix4 second =
      MakeRotationBetweenVectors(pivot, turnedSide, wantedSide, TransformDirection(first, layerUp));
  return second * first;
}

Matrix4 MakeOrientationMatrix(const Point3& pivot, const Vector3& direction, const Vector3& layerUp,
                              const Point3& cameraPosition, const Vector3& cameraForward,
                              const Vector3& cameraRight, const Vector3& cameraUp, int upMode, int type) {
  if (vec::NearZero(direction)) return Matrix4();
  Vector3 wantedUp = cameraUp;
  if (upMode == 1) {
    const Vector3 right = vec::Normalised(cameraRight);
    const Vector3 up = vec::Normalised(cameraUp);
    const Vector3 projected = right * vec::Dot(layerUp, right) + up * vec::Dot(layerUp, up);
    if (!vec::NearZero(projected)) wantedUp = vec::Normalised(projected);
  }
  switch (type) {
    case 1: {
      const Vector3 axis = vec::Cross(direction, layerUp);
      const Matrix4 first = MakeRotationBetweenVectors(pivot, direction, -cameraForward, axis);
      const Vector3 turnedUp = TransformDirection(first, layerUp);
      const Vector3 turnedAxis = TransformDirection(first, axis);
      const Matrix4 second = MakeRotationBetweenVectors(pivot, turnedUp, wantedUp, turnedAxis);
      return second * first;
    }
    case 2:
      return MakeLookAtRotation(pivot, direction, layerUp, cameraPosition, wantedUp);
    default:
      return Matrix4();
  }
}

}  // namespace kavo::lumo::lib
