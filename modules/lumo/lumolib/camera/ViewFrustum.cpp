/*
 * Keeps a camera's view, eye (the inverse of view), projection and clip matrices, together with
 * the eight world-space corners and six face normals of its view volume, which are used to cull
 * points and triangles. A change to position, near, far, field of view or zoom flows through
 * UpdateView or UpdateProjection into UpdateClipMatrix, which rebuilds clip = projection x view
 * and then the subclass's UpdatePlanes. The perspective subclass places its corners from the eye
 * axes and the field of view, while the orthographic subclass unprojects the clip-space cube.
 * Corners 0 to 3 lie on the near face and 4 to 7 on the far face, each set ordered left-bottom,
 * right-bottom, right-top, left-top.
 */
#include "modules/lumo/lumolib/camera/ViewFrustum.h"

#include <algorithm>
#include <cmath>

namespace kavo::lumo::lib {

namespace {

using zytl::matl::FuzzyEqualFloat;

// Some component above 1e-5 in magnitude: a plane the tests use.
bool UsablePlane(const Vector3& n) { return !vec::NearZero(n); }

float DistanceOutside(const Point3& p, const Point3& onPlane, const Vector3& normal) {
  // Signed distance along the normal (exact only when the normal has unit length); the tests below
  // treat a positive value as lying outside that face.
  return vec::Dot(p - onPlane, normal);
}

Matrix4 Translation(const Point3& p) {
  Matrix4 m;
  m.Translate(p.x, p.y, p.z);
  return m;
}

// The eye matrix's axis columns, each normalised unless near zero.
Vector3 EyeAxis(const Matrix4& eye, int column) {
  // Column-major storage, so column c occupies elements 4c to 4c + 2.
  return vec::Normalised(Vector3{eye[column * 4], eye[column * 4 + 1], eye[column * 4 + 2]});
}

}  // namespace

// The namespace-scope definition of the static constexpr array, which is required when the array
// is ODR-used before C++17.
constexpr int ViewFrustum::kPlaneCorner[6];

ViewFrustum::ViewFrustum(int kind) : kind_(kind) {}

ViewFrustum::~ViewFrustum() = default;

void ViewFrustum::ConstructWithEye(const Point3& position, float angleX, float angleY, float angleZ,
                                   const Vector3& euler, float nearDistance, float farDistance) {
  kind_ = FrustumKind_Perspective;
  position_ = position;
  near_ = nearDistance;
  far_ = farDistance;
  euler_ = euler;
  // Turns about X, then Y, then Z, composed as a quaternion product; UpdateView then applies the
  // Euler angles on top of it.
  quaternion_ = QuaternionFromAxisAngle({1.0f, 0.0f, 0.0f}, angleX) *
                QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, angleY) *
                QuaternionFromAxisAngle({0.0f, 0.0f, 1.0f}, angleZ);
  UpdateView();
  // Reads the position back as the eye matrix's origin.
  position_ = eye_.TransformPoint(Point3{});
}

void ViewFrustum::SetViewMatrix(const Matrix4& m) {
  view_ = m;
  // A singular view leaves the eye at identity rather than attempting the inversion.
  if (Matrix4::IsInvertible(m)) {
    eye_ = m;
    eye_.Invert();
  } else {
    eye_ = Matrix4();
  }
}

void ViewFrustum::UpdateView() {
  orientation_ = Matrix4();
  orientation_.RotateByQuaternion(quaternion_.ToArray());
  orientation_.RotateX(euler_.x);
  orientation_.RotateY(euler_.y);
  orientation_.RotateZ(euler_.z);
  // The eye maps camera space to world space: first the rotation, then the translation to the
  // position.
  eye_ = Translation(position_) * orientation_;
  view_ = eye_;
  // A translation times a rotation: always invertible.
  view_.Invert();
}

void ViewFrustum::UpdateClipMatrix() {
  // Every projection or view change ends here, so the corners and normals always match the current
  // matrices.
  clip_ = projection_ * view_;
  UpdatePlanes();
}

void ViewFrustum::ComputePlanes() {
  const Corners& c = corners_;
  // Each normal is the cross product of two edges of that face.
  Vector3 n[6] = {
      vec::Cross(c[0] - c[4], c[7] - c[4]),  // left
      vec::Cross(c[5] - c[1], c[2] - c[1]),  // right
      vec::Cross(c[0] - c[1], c[4] - c[1]),  // bottom
      vec::Cross(c[2] - c[3], c[7] - c[3]),  // top
      vec::Cross(c[1] - c[0], c[3] - c[0]),  // near
      vec::Cross(c[4] - c[5], c[6] - c[5]),  // far
  };
  for (int i = 0; i < 6; ++i) {
    // A degenerate face keeps its near-zero normal, which UsablePlane then skips in both tests.
    if (!vec::NearZero(n[i])) {
      normals_[i] = vec::Normalised(n[i]);
    } else if (i == 4) {
      // A point-like near face: its plane faces back toward the viewer.
      normals_[i] = -TransformDirection(eye_, Vector3{0.0f, 0.0f, -1.0f});
    } else {
      normals_[i] = n[i];
    }
  }
}

void ViewFrustum::SetNear(float distance) {
  near_ = distance;
  UpdateProjection();
}

void ViewFrustum::SetFar(float distance) {
  far_ = distance;
  UpdateProjection();
}

bool ViewFrustum::TestPointsAgainstPlanes(const Point3& point, float margin) const {
  for (int i = 0; i < 6; ++i) {
    if (!UsablePlane(normals_[i])) continue;
    // A point passes only if it lies within `margin` of every usable face.
    if (DistanceOutside(point, corners_[kPlaneCorner[i]], normals_[i]) > margin) return false;
  }
  return true;
}

bool ViewFrustum::TestTriangleAgainstPlanes(const Point3& a, const Point3& b, const Point3& c) const {
  for (int i = 0; i < 6; ++i) {
    if (!UsablePlane(normals_[i])) continue;
    const Point3& on = corners_[kPlaneCorner[i]];
    // A triangle is rejected only when all three vertices lie beyond the same face, so a triangle
    // that straddles two faces while lying wholly outside still passes.
    if (DistanceOutside(a, on, normals_[i]) > 0.001f && DistanceOutside(b, on, normals_[i]) > 0.001f &&
        DistanceOutside(c, on, normals_[i]) > 0.001f)
      return false;
  }
  return true;
}

bool ViewFrustum::Equals(const ViewFrustum& o) const {
  // Near, far and the matrices are compared exactly; the positions, pan, zoom centre, quaternion
  // and Euler angles are compared fuzzily.
  return near_ == o.near_ && far_ == o.far_ && zytl::matl::FuzzyEqualVec3(position_, o.position_) &&
         FuzzyEqualFloat(zoomCentre_.x, o.zoomCentre_.x) && FuzzyEqualFloat(zoomCentre_.y, o.zoomCentre_.y) &&
         zytl::matl::FuzzyEqualVec2(panOffset_, o.panOffset_) && FuzzyEqualFloat(quaternion_.w, o.quaternion_.w) &&
         FuzzyEqualFloat(quaternion_.x, o.quaternion_.x) && FuzzyEqualFloat(quaternion_.y, o.quaternion_.y) &&
         FuzzyEqualFloat(quaternion_.z, o.quaternion_.z) && zytl::matl::FuzzyEqualVec3(euler_, o.euler_) &&
         orientation_ == o.orientation_ && kind_ == o.kind_ && projection_ == o.projection_ && view_ == o.view_ &&
         eye_ == o.eye_ && clip_ == o.clip_;
}

// --- perspective ------------------------------------------------------------------------

std::shared_ptr<PerspectiveViewFrustum> PerspectiveViewFrustum::Construct(const Matrix4& view, float nearDistance,
                                                                          float farDistance, float aspect,
                                                                          float fieldOfView) {
  auto f = MakeSharedPerspectiveFrustum();
  // The field of view and aspect are set first, because SetNear and SetFar already rebuild the
  // projection and the planes.
  f->fieldOfView_ = fieldOfView;
  f->aspect_ = aspect;
  f->SetViewMatrix(view);
  f->SetNear(nearDistance);
  f->SetFar(farDistance);
  // The planes built so far used the old position; this call sets the position from the eye's
  // origin, and the final UpdateProjection rebuilds the corners around it.
  f->position_ = f->eye_.TransformPoint(Point3{});
  f->UpdateProjection();
  return f;
}

std::shared_ptr<PerspectiveViewFrustum> PerspectiveViewFrustum::ConstructWithEye(
    const Point3& position, float angleX, float angleY, float angleZ, const Vector3& euler, float nearDistance,
    float farDistance, float fieldOfView, float aspect) {
  auto f = MakeSharedPerspectiveFrustum();
  // The base call sets the kind, the matrices and the position; UpdateProjection then adds the
  // projection, the clip matrix and the planes.
  f->ViewFrustum::ConstructWithEye(position, angleX, angleY, angleZ, euler, nearDistance, farDistance);
  f->fieldOfView_ = fieldOfView;
  f->aspect_ = aspect;
  f->UpdateProjection();
  return f;
}

void PerspectiveViewFrustum::SetPosition(const Point3& position) {
  position_ = position;
  UpdateView();
  position_ = eye_.TransformPoint(Point3{});
  // The projection is unchanged, so only the clip matrix and the planes are rebuilt.
  UpdateClipMatrix();
}

void PerspectiveViewFrustum::SetFieldOfView(float value) {
  // The field of view is kept between 0.01 and a cap below 3.1415927, so that tan(fov / 2) stays
  // finite and positive.
  float v = std::max(0.01f, value);
  if (v >= 3.1415927f) v = 3.1315928f;
  fieldOfView_ = v;
  UpdateProjection();
}

void PerspectiveViewFrustum::UpdateProjection() {
  projection_ = Matrix4();
  // Any degenerate input leaves the identity.
  if (near_ != far_ && aspect_ != 0.0f && fieldOfView_ != 0.0f) {
    // For example, fov = pi/2 gives t = 1; aspect 2 then gives (0,0) = 0.5 and (1,1) = 1; near 1
    // and far 3 give (2,2) = -2 and (2,3) = -3.
    const float t = std::tan(fieldOfView_ / 2.0f);
    projection_(0, 0) = 1.0f / (t * aspect_);
    projection_(1, 1) = 1.0f / t;
    projection_(2, 2) = (far_ + near_) / (near_ - far_);
    projection_(3, 2) = -1.0f;
    projection_(2, 3) = 2.0f * far_ * near_ / (near_ - far_);
    projection_(3, 3) = 0.0f;
  }
  UpdateClipMatrix();
}

MatrixDouble PerspectiveViewFrustum::ProjectionMatrixDouble() const {
  MatrixDouble p;
  if (near_ != far_ && aspect_ != 0.0f && fieldOfView_ != 0.0f) {
    // The same matrix computed in double, without touching any stored state.
    const double n = near_, f = far_;
    const double t = std::tan(static_cast<double>(fieldOfView_) / 2.0);
    p(0, 0) = 1.0 / (t * aspect_);
    p(1, 1) = 1.0 / t;
    p(2, 2) = (f + n) / (n - f);
    p(3, 2) = -1.0;
    p(2, 3) = 2.0 * f * n / (n - f);
    p(3, 3) = 0.0;
  }
  return p;
}

void PerspectiveViewFrustum::UpdatePlanes() {
  const Vector3 x = EyeAxis(eye_, 0);
  const Vector3 y = EyeAxis(eye_, 1);
  // The camera looks down the eye's -Z axis.
  const Vector3 forward = -EyeAxis(eye_, 2);
  const float t = std::tan(fieldOfView_ / 2.0f);
  const float distances[2] = {near_, far_};
  for (int k = 0; k < 2; ++k) {
    const float d = distances[k];
    const Point3 centre = position_ + forward * d;
    // For example, near 1, fov pi/2 and aspect 2 give a half-height of 1 and a half-width of 2 on
    // the near face.
    const float h = d * t;
    const float w = aspect_ * h;
    corners_[k * 4 + 0] = centre - x * w - y * h;
    corners_[k * 4 + 1] = centre + x * w - y * h;
    corners_[k * 4 + 2] = centre + x * w + y * h;
    corners_[k * 4 + 3] = centre - x * w + y * h;
  }
  ComputePlanes();
}

bool PerspectiveViewFrustum::Equals(const ViewFrustum& other) const {
  if (other.Kind() != FrustumKind_Perspective) return false;
  const auto* o = dynamic_cast<const PerspectiveViewFrustum*>(&other);
  return o && ViewFrustum::Equals(other) && FuzzyEqualFloat(fieldOfView_, o->fieldOfView_) &&
         FuzzyEqualFloat(aspect_, o->aspect_);
}

// --- orthographic -----------------------------------------------------------------------

std::shared_ptr<OrthographicViewFrustum> OrthographicViewFrustum::Construct(const Matrix4& view, float nearDistance,
                                                                            float farDistance, float left,
                                                                            float right, float bottom, float top) {
  auto f = std::make_shared<OrthographicViewFrustum>();
  f->left_ = left;
  f->right_ = right;
  f->bottom_ = bottom;
  f->top_ = top;
  // Zoom starts at 1, so the first projection has no scaling.
  f->zoom_ = 1.0f;
  f->SetViewMatrix(view);
  f->SetNear(nearDistance);
  f->SetFar(farDistance);
  f->position_ = f->eye_.TransformPoint(Point3{});
  f->UpdateProjection();
  return f;
}

void OrthographicViewFrustum::SetPosition(const Point3& position) {
  position_ = position;
  UpdateView();
  // The orthographic corners come from the clip matrix alone, so rebuilding the clip matrix is
  // enough.
  UpdateClipMatrix();
}

void OrthographicViewFrustum::SetFieldOfView(float zoom) {
  zoom_ = zoom;
  UpdateProjection();
}

void OrthographicViewFrustum::UpdateProjection() {
  projection_ = Matrix4();
  projection_.OrthoProjection(left_, right_, bottom_, top_, near_, far_);
  // Composes a pan by panOffset and a scale by zoom about zoomCentre (translate, scale, translate
  // back).
  projection_.Translate(panOffset_.x, panOffset_.y, 0.0f);
  projection_.Translate(zoomCentre_.x, zoomCentre_.y, 0.0f);
  projection_.Scale(zoom_, zoom_, 1.0f);
  projection_.Translate(-zoomCentre_.x, -zoomCentre_.y, 0.0f);
  UpdateClipMatrix();
}

MatrixDouble OrthographicViewFrustum::ProjectionMatrixDouble() const {
  MatrixDouble p;
  // Degenerate extents leave the identity before the same pan and zoom steps are applied.
  if (left_ != right_ && bottom_ != top_ && near_ != far_) {
    const double l = left_, r = right_, b = bottom_, t = top_, n = near_, f = far_;
    MatrixDouble o;
    o(0, 0) = 2.0 / (r - l);
    o(1, 1) = 2.0 / (t - b);
    o(2, 2) = -2.0 / (f - n);
    o(0, 3) = -(r + l) / (r - l);
    o(1, 3) = -(t + b) / (t - b);
    o(2, 3) = -(f + n) / (f - n);
    p *= o;
  }
  p.Translate(panOffset_.x, panOffset_.y, 0.0);
  p.Translate(zoomCentre_.x, zoomCentre_.y, 0.0);
  p.Scale(zoom_, zoom_, 1.0);
  p.Translate(-zoomCentre_.x, -zoomCentre_.y, 0.0);
  return p;
}

void OrthographicViewFrustum::UpdatePlanes() {
  // Viewport corners taken back through the clip matrix.
  const int viewportW = static_cast<int>(right_ - left_);
  // The extents are truncated to int, so an extent below one unit becomes 0.
  const int viewportH = static_cast<int>(top_ - bottom_);
  Matrix4 unproject;
  // If clip is singular, `unproject` stays at identity and the corners form the clip-space cube
  // itself.
  if (Matrix4::IsInvertible(clip_)) {
    unproject = clip_;
    unproject.Invert();
  }
  const float xs[2] = {0.0f, right_ - left_};
  const float ys[2] = {0.0f, top_ - bottom_};
  // Corner order: (left, bottom), (right, bottom), (right, top), (left, top).
  const int pick[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int depth = 0; depth < 2; ++depth) {
    for (int k = 0; k < 4; ++k) {
      const float x = xs[pick[k][0]], y = ys[pick[k][1]];
      // A viewport narrower than one unit has no inside: its corners meet.
      const float ndcX = viewportW != 0 ? 2.0f * x / static_cast<float>(viewportW) - 1.0f : -1.0f;
      // For example, left -100 and right 100 give a width of 200, so x = 0 maps to -1 and x = 200
      // maps to 1.
      const float ndcY = viewportH != 0 ? 2.0f * y / static_cast<float>(viewportH) - 1.0f : -1.0f;
      // Depth -1 gives the near face and +1 gives the far face.
      corners_[depth * 4 + k] = unproject.TransformPoint(Point3{ndcX, ndcY, 2.0f * depth - 1.0f});
    }
  }
  ComputePlanes();
}

bool OrthographicViewFrustum::Equals(const ViewFrustum& other) const {
  // The kind is checked before the cast, so frusta of different kinds compare unequal without a
  // cast.
  if (other.Kind() != FrustumKind_Orthographic) return false;
  const auto* o = dynamic_cast<const OrthographicViewFrustum*>(&other);
  return o && ViewFrustum::Equals(other) && FuzzyEqualFloat(zoom_, o->zoom_) && FuzzyEqualFloat(left_, o->left_) &&
         FuzzyEqualFloat(right_, o->right_) && FuzzyEqualFloat(bottom_, o->bottom_) &&
         FuzzyEqualFloat(top_, o->top_);
}

}  // namespace kavo::lumo::lib
