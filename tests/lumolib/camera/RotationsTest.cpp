// Rotation builders: axis rotations, the plane reflection, turns between
// directions (float and double), the camera-facing orientations and
// quaternions, as one table of cases.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "modules/lumo/lumolib/camera/Rotations.h"

namespace kavo::lumo::lib {
namespace {

// Float pi is inexact, which is why the quaternion case compares against cos(kPi / 2) rather than
// 0.
constexpr float kPi = 3.14159265358979f;

::testing::AssertionResult RotationNear(const Point3& a, const Point3& b, float eps = 1e-5f) {
  // Each component must lie within eps separately; the failure text prints both points.
  if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

::testing::AssertionResult RotationNear(const Vector3& a, const Vector3& b, float eps = 1e-5f) {
  // Directions reuse the point check through vec::ToPoint, with the same tolerance.
  return RotationNear(vec::ToPoint(a), vec::ToPoint(b), eps);
}

::testing::AssertionResult IsIdentity(const Matrix4& m) {
  // Indices 0, 5, 10 and 15 (k % 5 == 0) form the diagonal of a flat 4x4, so the check holds
  // whichever way rows and columns are stored.
  for (int k = 0; k < 16; ++k)
    if (std::fabs(m[k] - ((k % 5 == 0) ? 1.0f : 0.0f)) > 1e-6f)
      return ::testing::AssertionFailure() << "element " << k << " is " << m[k];
  return ::testing::AssertionSuccess();
}

// TransformPoint applies the translation too, so the pivot checks show whether a matrix keeps its
// fixed point.
Point3 Apply(const Matrix4& m, const Point3& p) { return m.TransformPoint(p); }

// Takes a member such as &Matrix4::RotateX and applies it to a fresh Matrix4, so the three axis
// cases share one builder.
Matrix4 Rotated(void (Matrix4::*rotate)(float), float angle) {
  Matrix4 m;
  (m.*rotate)(angle);
  return m;
}

// A proper rotation keeps handedness: the 3x3 determinant is +1.
float LinearDeterminant(const Matrix4& m) {
  // Cofactor expansion along row 0 of the upper-left 3x3, ignoring translation; -1 would mean a
  // mirror slipped in.
  return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
         m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

struct RotationCase {
  const char* name;
  std::function<::testing::AssertionResult()> check;
};

// Each entry runs as its own parameterised test; failures print the name, and tests are named by
// index.
const RotationCase kRotationCases[] = {
    {"RotateX quarter turn takes +Y to +Z",
     [] { return RotationNear(Apply(Rotated(&Matrix4::RotateX, kPi / 2), {0, 1, 0}), {0, 0, 1}); }},
    {"RotateY quarter turn takes +X to -Z",
     [] { return RotationNear(Apply(Rotated(&Matrix4::RotateY, kPi / 2), {1, 0, 0}), {0, 0, -1}); }},
    {"RotateZ quarter turn takes +X to +Y",
     [] { return RotationNear(Apply(Rotated(&Matrix4::RotateZ, kPi / 2), {1, 0, 0}), {0, 1, 0}); }},
    {"axis rotations multiply on the right",
     [] {
       // Right multiplication turns (1, 0, 0) first to (0, 1, 0) and then moves it to (10, 1, 0);
       // left multiplication would give (0, 11, 0).
       Matrix4 m;
       m.Translate(10, 0, 0);
       m.RotateZ(kPi / 2);
       return RotationNear(Apply(m, {1, 0, 0}), {10, 1, 0});
     }},
    {"reflection about y = 2 maps (1, 5, 3) to (1, -1, 3)",
     [] { return RotationNear(Apply(MakeReflectionMatrix({0, 2, 0}, {0, 1, 0}), {1, 5, 3}), {1, -1, 3}); }},
    {"reflection through the origin has no translation",
     [] {
       // The normal (0.6, 0.8, 0) has unit length, so the point on it maps to its negative.
       // Elements 12 to 14, read here as the translation, must be 0 for a plane through the
       // origin.
       const Matrix4 m = MakeReflectionMatrix({0, 0, 0}, {0.6f, 0.8f, 0});
       if (m[12] != 0.0f || m[13] != 0.0f || m[14] != 0.0f) return ::testing::AssertionFailure() << "translated";
       return RotationNear(Apply(m, {0.6f, 0.8f, 0}), {-0.6f, -0.8f, 0});
     }},
    {"turn between equal directions is the identity",
     [] { return IsIdentity(MakeRotationBetweenVectors({3, 4, 5}, {0, 0.6f, 0.8f}, {0, 0.6f, 0.8f}, {1, 0, 0})); }},
    {"turn between opposite directions is a half-turn keeping the pivot",
     [] {
       // The checks pin the pivot, the turned direction, the determinant, and a point one unit
       // above the pivot: (3, 4, 6) goes to (3, 4, 4).
       const Point3 pivot{3, 4, 5};
       const Matrix4 m = MakeRotationBetweenVectors(pivot, {0, 0, 1}, {0, 0, -1}, {1, 0, 0});
       if (auto r = RotationNear(Apply(m, pivot), pivot); !r) return r;
       if (auto r = RotationNear(TransformDirection(m, {0, 0, 1}), {0, 0, -1}); !r) return r;
       // A mirror in the plane z = 5 would also send +Z to -Z and keep the pivot; the determinant
       // of +1 tells the half-turn apart.
       if (std::fabs(LinearDeterminant(m) - 1.0f) > 1e-5f) return ::testing::AssertionFailure() << "a mirror";
       return RotationNear(Apply(m, {3, 4, 6}), {3, 4, 4});
     }},
    {"parallel but not opposite (non-unit) directions give the identity",
     [] { return IsIdentity(MakeRotationBetweenVectors({0, 0, 0}, {0, 0, 0.5f}, {0, 0, 1}, {1, 0, 0})); }},
    {"turns between nearly equal and nearly opposite directions land on the target",
     [] {
       // acos of a float cosine near +-1 leaves up to 3e-4 rad of such a tilt.
       const Point3 pivot{300, -200, 50};
       // Tilts from 1e-7 to 1e-2 rad, near +Z and near -Z, leaning two ways, test both the
       // nearly-equal and the nearly-opposite paths on either side of 3e-4.
       for (const float tilt : {1e-7f, 1e-6f, 1e-5f, 3e-5f, 1e-4f, 3e-4f, 1e-3f, 1e-2f})
         for (const float z : {1.0f, -1.0f})
           for (const Vector3& lean : {Vector3{0, 1, 0}, Vector3{0.6f, -0.8f, 0}}) {
             // Normalised, so from has unit length despite rounding in the float sin and cos.
             const Vector3 from = vec::Normalised(Vector3{lean.x * std::sin(tilt), lean.y * std::sin(tilt),
                                                          z * std::cos(tilt)});
             const Matrix4 m = MakeRotationBetweenVectors(pivot, from, {0, 0, 1}, {1, 0, 0});
             // 2e-7 is about two float steps near 1, so the target must be hit exactly, not
             // nearly.
             auto r = RotationNear(TransformDirection(m, from), {0, 0, 1}, 2e-7f);
             if (!r) return r << " (tilt " << tilt << ", from " << (z > 0 ? "+Z" : "-Z") << ")";
             // Pivot coordinates up to 300 carry larger float error, hence the looser 1e-4.
             if (auto fixed = RotationNear(Apply(m, pivot), pivot, 1e-4f); !fixed) return fixed;
             if (std::fabs(LinearDeterminant(m) - 1.0f) > 1e-5f) return ::testing::AssertionFailure() << "a mirror";
           }
       return ::testing::AssertionSuccess();
     }},
    {"the turn between directions is the least one, as a turn of frames gives it",
     [] {
       // Where the cosine is far from +-1 the turn is the same one as ever:
       // about from x to, mapping the frame (from, axis, from x axis) onto
       // (to, axis, to x axis).
       uint32_t seed = 12345;
       // A fixed linear congruential step keeps the 500 rounds reproducible. The top 24 bits of
       // the seed over 2^24 give [0, 1), which is mapped to [-1, 1).
       const auto next = [&seed] {
         seed = seed * 1664525u + 1013904223u;
         return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
       };
       for (int round = 0; round < 500; ++round) {
         const Vector3 from = vec::Normalised(Vector3{next(), next(), next()});
         const Vector3 to = vec::Normalised(Vector3{next(), next(), next()});
         const float cosine = vec::Dot(from, to);
         // Near-parallel pairs are left to the tilt case, and vectors that did not normalise to
         // unit length are skipped.
         if (std::fabs(cosine) > 0.998f || vec::Dot(from, from) < 0.5f || vec::Dot(to, to) < 0.5f) continue;
         // axis is unit length and perpendicular to from and to, so both frames below are
         // orthonormal.
         const Vector3 axis = vec::Normalised(vec::Cross(from, to));
         const Vector3 a[3] = {from, axis, vec::Cross(from, axis)};
         const Vector3 b[3] = {to, axis, vec::Cross(to, axis)};
         const Matrix4 m = MakeRotationBetweenVectors({0, 0, 0}, from, to, {1, 0, 0});
         for (int row = 0; row < 3; ++row)
           for (int column = 0; column < 3; ++column) {
             const auto at = [](const Vector3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); };
             float expected = 0.0f;
             // The sum of b[k] times a[k] transposed maps each a[k] to b[k]. Because a is
             // orthonormal, this is the single turn about axis that takes from to to.
             for (int k = 0; k < 3; ++k) expected += at(b[k], row) * at(a[k], column);
             // 2e-6 allows for float error across the three products of each element.
             if (std::fabs(m(row, column) - expected) > 2e-6f)
               return ::testing::AssertionFailure() << "round " << round << " element (" << row << ", " << column
                                                    << ") " << m(row, column) << " vs " << expected;
           }
       }
       return ::testing::AssertionSuccess();
     }},
    {"turn between perpendicular directions about a pivot",
     [] {
       // Pivot + X, (2, 1, 0), must land on pivot + Y, (1, 2, 0), while the pivot stays put.
       const Point3 pivot{1, 1, 0};
       const Matrix4 m = MakeRotationBetweenVectors(pivot, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
       if (auto r = RotationNear(Apply(m, pivot), pivot); !r) return r;
       return RotationNear(Apply(m, {2, 1, 0}), {1, 2, 0});
     }},
    {"double turn about an axis takes from to to whichever way the axis points",
     [] {
       for (double sign : {1.0, -1.0}) {
         // (2, 2, 3) is pivot + X and must reach pivot + Y, (1, 3, 3), whether the axis is given
         // as +Z or -Z.
         const MatrixDouble m = MakeRotationAboutAxisDouble({1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, sign});
         const Vector3d p = m.TransformPoint({2, 2, 3});
         if (std::fabs(p.x - 1) > 1e-12 || std::fabs(p.y - 3) > 1e-12 || std::fabs(p.z - 3) > 1e-12)
           return ::testing::AssertionFailure() << "sign " << sign << ": " << p.x << ", " << p.y << ", " << p.z;
       }
       return ::testing::AssertionSuccess();
     }},
    {"double turn between equal directions is the identity",
     [] {
       // Converted with ToFloat so that the float identity check applies.
       return IsIdentity(MakeRotationAboutAxisDouble({1, 2, 3}, {0, 1, 0}, {0, 1, 0}, {0, 0, 1}).ToFloat());
     }},
    {"orientation of a zero layer direction is the identity",
     [] {
       // A zero layer direction has nothing to turn, so the result is the identity rather than
       // NaN.
       return IsIdentity(
           MakeOrientationMatrix({5, 5, 5}, {0, 0, 0}, {0, 1, 0}, {0, 0, 100}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, 0, 1));
     }},
    {"orientation types 0 and 3 are the identity",
     [] {
       for (int type : {0, 3}) {
         auto r = IsIdentity(MakeOrientationMatrix({5, 5, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 100}, {0, 0, -1},
                                                   {1, 0, 0}, {0, 1, 0}, 0, type));
         if (!r) return r << " (type " << type << ")";
       }
       return ::testing::AssertionSuccess();
     }},
    {"type 1 turns the layer against the camera's forward, up to the camera's up",
     [] {
       // A camera looking along -X with up +Z; the layer faces +Z, up +Y.
       const Point3 pivot{10, 20, 30};
       // The layer's facing turns onto the reverse of forward, +Z to +X, and its up onto the
       // camera's up, +Y to +Z, about the pivot.
       const Matrix4 m = MakeOrientationMatrix(pivot, {0, 0, 1}, {0, 1, 0}, {500, 0, 0}, {-1, 0, 0}, {0, -1, 0},
                                               {0, 0, 1}, 0, 1);
       if (auto r = RotationNear(Apply(m, pivot), pivot); !r) return r;
       if (auto r = RotationNear(TransformDirection(m, {0, 0, 1}), {1, 0, 0}); !r) return r;
       return RotationNear(TransformDirection(m, {0, 1, 0}), {0, 0, 1});
     }},
    {"type 1 turns a layer facing nearly away from the camera onto it exactly",
     [] {
       // The layer faces +Z; the camera looks along +Z, tilted a hair about X.
       const Point3 pivot{10, 20, 30};
       // Forward and up are tilted by the same angle, so they stay perpendicular; the layer,
       // facing +Z, must turn almost a half-turn.
       for (const float tilt : {1e-6f, 1e-5f, 1e-4f, 3e-4f}) {
         const Vector3 forward{0, std::sin(tilt), std::cos(tilt)};
         const Vector3 up{0, std::cos(tilt), -std::sin(tilt)};
         const Matrix4 m =
             MakeOrientationMatrix(pivot, {0, 0, 1}, {0, 1, 0}, {0, 0, -500}, forward, {-1, 0, 0}, up, 0, 1);
         // The facing must land exactly against forward and the up exactly on the camera's up,
         // within 2e-7.
         auto r = RotationNear(TransformDirection(m, {0, 0, 1}), -forward, 2e-7f);
         if (!r) return r << " (tilt " << tilt << ")";
         if (auto u = RotationNear(TransformDirection(m, {0, 1, 0}), up, 2e-7f); !u) return u << " up, tilt " << tilt;
         if (auto fixed = RotationNear(Apply(m, pivot), pivot); !fixed) return fixed;
       }
       return ::testing::AssertionSuccess();
     }},
    {"type 1 with a layer already facing the camera is the identity",
     [] {
       // Camera forward -Z and a layer facing +Z already match, so nothing turns.
       return IsIdentity(
           MakeOrientationMatrix({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 100}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, 0, 1));
     }},
    {"type 2 points the layer at the camera position",
     [] {
       const Point3 pivot{0, 0, 0};
       // With the camera at (100, 0, 0) and the pivot at the origin, the facing must point along
       // +X toward the camera position.
       const Matrix4 m =
           MakeOrientationMatrix(pivot, {0, 0, 1}, {0, 1, 0}, {100, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0, 2);
       if (auto r = RotationNear(TransformDirection(m, {0, 0, 1}), {1, 0, 0}); !r) return r;
       // Its side axis lies perpendicular to the up direction.
       const Vector3 side = TransformDirection(m, {1, 0, 0});
       // The camera up here is +Y, so a side axis perpendicular to it has y = 0.
       if (std::fabs(side.y) > 1e-5f) return ::testing::AssertionFailure() << "side " << side.y;
       return ::testing::AssertionSuccess();
     }},
    {"up mode 1 keeps the layer's up projected on the camera plane",
     [] {
       // The layer's up leans toward the camera's right: it stays leaning.
       const Vector3 up = vec::Normalised(Vector3{1, 1, 0});
       // The lean (1, 1, 0) already lies in the plane facing the camera, so keeping it turns
       // nothing and the matrix is the identity.
       const Matrix4 m = MakeOrientationMatrix({0, 0, 0}, {0, 0, 1}, up, {0, 0, 100}, {0, 0, -1}, {1, 0, 0},
                                               {0, 1, 0}, 1, 1);
       return IsIdentity(m);
     }},
    {"quaternion of axis (0, 0, 2) and pi is (cos(pi/2), 0, 0, 1)",
     [] {
       // The axis normalises to (0, 0, 1). The half-angle pi/2 gives w = cos(pi/2) and z =
       // sin(pi/2) = 1, and the quaternion has length 1.
       const Quaternion q = QuaternionFromAxisAngle({0, 0, 2}, kPi);
       const float len = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
       if (std::fabs(q.w - std::cos(kPi / 2)) > 1e-6f || q.x != 0 || q.y != 0 || std::fabs(q.z - 1) > 1e-6f ||
           std::fabs(len - 1) > 1e-6f)
         return ::testing::AssertionFailure() << q.w << " " << q.x << " " << q.y << " " << q.z;
       return ::testing::AssertionSuccess();
     }},
    {"quaternion of a zero axis is the identity, not NaN",
     [] {
       // A zero axis cannot be normalised; the result must be the exact identity, not NaN.
       const Quaternion q = QuaternionFromAxisAngle({0, 0, 0}, 1.0f);
       if (q.w != 1 || q.x != 0 || q.y != 0 || q.z != 0)
         return ::testing::AssertionFailure() << q.w << " " << q.x << " " << q.y << " " << q.z;
       return ::testing::AssertionSuccess();
     }},
    {"quaternion product is Hamilton's: i j = k, j i = -k",
     [] {
       // Components are written {w, x, y, z}, so i and j are the unit x and y parts.
       const Quaternion i{0, 1, 0, 0}, j{0, 0, 1, 0};
       const Quaternion ij = i * j, ji = j * i;
       if (ij.w != 0 || ij.x != 0 || ij.y != 0 || ij.z != 1) return ::testing::AssertionFailure() << "i j";
       // Only the sign of the reversed product is checked: j i = -k.
       if (ji.z != -1) return ::testing::AssertionFailure() << "j i";
       return ::testing::AssertionSuccess();
     }},
    {"quaternion products compose rotations as matrices do",
     [] {
       // The product of the X turn and then the Y turn must move a point as RotateX followed by
       // RotateY do on one matrix, so quaternion order matches the order of matrix calls.
       const Quaternion q = QuaternionFromAxisAngle({1, 0, 0}, 0.4f) * QuaternionFromAxisAngle({0, 1, 0}, -0.9f);
       Matrix4 fromQ;
       fromQ.RotateByQuaternion(q.ToArray());
       Matrix4 fromAxes;
       fromAxes.RotateX(0.4f);
       fromAxes.RotateY(-0.9f);
       return RotationNear(Apply(fromQ, {1, 2, 3}), Apply(fromAxes, {1, 2, 3}));
     }},
};

class Rotations : public ::testing::TestWithParam<RotationCase> {};

TEST_P(Rotations, RotationCase) { EXPECT_TRUE(GetParam().check()) << GetParam().name; }

// Tests are named by their table index.
INSTANTIATE_TEST_SUITE_P(Table, Rotations, ::testing::ValuesIn(kRotationCases),
                         [](const ::testing::TestParamInfo<RotationCase>& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace kavo::lumo::lib
