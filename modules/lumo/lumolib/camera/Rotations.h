#pragma once
// Rotation builders of the cameras, the world grid and the camera-facing
// layers: the reflection about a plane, turns of one direction into another
// about a pivot (float and double), the look-at and camera-facing
// orientations, and quaternions. Angles are radians; matrices are column
// major and act on column vectors.
#include "foundation/zytl/matl/ZyMatrix.h"
#include "foundation/zytl/matl/ZyMatrixDouble.h"
#include "foundation/zytl/matl/ZyVector.h"

namespace kavo::lumo::lib {

using Matrix4 = zytl::matl::ZyMatrix<4, 4, float>;
using MatrixDouble = zytl::matl::ZyMatrixDouble;
using Vector3 = zytl::matl::ZyVector<3, float>;
using Point3 = zytl::matl::ZyPoint<3, float>;
using Vector3d = zytl::matl::ZyVector<3, double>;

// (w, x, y, z), w the scalar part.
struct Quaternion {
  float w = 1.0f;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  // Hamilton product: this = this x other.
  Quaternion& operator*=(const Quaternion& o);
  friend Quaternion operator*(Quaternion a, const Quaternion& b) { return a *= b; }
  zytl::matl::ZyQuaternion ToArray() const { return {w, x, y, z}; }
};

// The unit quaternion of a turn by `angle` about `axis`. A zero axis names
// no turn: the identity (a division by its length would give NaNs).
Quaternion QuaternionFromAxisAngle(const Vector3& axis, float angle);

// Reflection about the plane through `point` with normal `normal` (used as
// given: a unit normal makes a mirror).
Matrix4 MakeReflectionMatrix(const Point3& point, const Vector3& normal);

// The turn about `pivot` that takes the unit direction `from` to `to`, exact
// to float precision however small the angle. Directions within 1e-5 of
// opposite turn half-way about from x `fallback` through the pivot (and then
// by the small rest); directions that are exactly parallel give the identity.
Matrix4 MakeRotationBetweenVectors(const Point3& pivot, const Vector3& from, const Vector3& to,
                                   const Vector3& fallback);

// The turn about `axis` (a unit vector, through `pivot`) that takes `from`
// toward `to`, signed by the side of `to` relative to axis x from.
MatrixDouble MakeRotationAboutAxisDouble(const Vector3d& pivot, const Vector3d& from, const Vector3d& to,
                                         const Vector3d& axis);

// Turns a layer facing `direction` with up `layerUp` about `pivot` so that it
// faces `target`, its side axis perpendicular to `up`.
Matrix4 MakeLookAtRotation(const Point3& pivot, const Vector3& direction, const Vector3& layerUp,
                           const Point3& target, const Vector3& up);

// Turns a layer (facing `direction`, up `layerUp`, centred on `pivot`)
// toward a camera. `type` 1 faces the camera plane, 2 the camera position,
// others nothing; `upMode` 1 keeps the layer's up projected on the camera's
// right-up plane, else the camera's up.
Matrix4 MakeOrientationMatrix(const Point3& pivot, const Vector3& direction, const Vector3& layerUp,
                              const Point3& cameraPosition, const Vector3& cameraForward,
                              const Vector3& cameraRight, const Vector3& cameraUp, int upMode, int type);

// Small vector helpers shared by the camera code.
namespace vec {
inline float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline bool NearZero(const Vector3& v, float eps = 1e-5f) {
  return std::fabs(v.x) <= eps && std::fabs(v.y) <= eps && std::fabs(v.z) <= eps;
}
// Normalised unless within 1e-5 of zero, which is kept as it is.
inline Vector3 Normalised(const Vector3& v) {
  if (NearZero(v)) return v;
  const float len = std::sqrt(Dot(v, v));
  return {v.x / len, v.y / len, v.z / len};
}
inline Vector3 FromPoint(const Point3& p) { return {p.x, p.y, p.z}; }
inline Point3 ToPoint(const Vector3& v) { return {v.x, v.y, v.z}; }

inline double Dot(const Vector3d& a, const Vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3d Cross(const Vector3d& a, const Vector3d& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline bool NearZero(const Vector3d& v, double eps = 1e-12) {
  return std::fabs(v.x) <= eps && std::fabs(v.y) <= eps && std::fabs(v.z) <= eps;
}
inline Vector3d Normalised(const Vector3d& v) {
  if (NearZero(v)) return v;
  const double len = std::sqrt(Dot(v, v));
  return {v.x / len, v.y / len, v.z / len};
}
}  // namespace vec

// The direction rotated by the matrix's normalised axis columns.
inline Vector3 TransformDirection(const Matrix4& m, Vector3 v) {
  m.TransformDirection(v);
  return v;
}

}  // namespace kavo::lumo::lib
