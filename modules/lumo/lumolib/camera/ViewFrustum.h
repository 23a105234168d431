#pragma once
// The volume a camera sees: clip distances, eye position and orientation,
// the four matrices every draw reads (projection, view = world to eye, eye =
// eye to world, clip = projection x view), and the eight corners and six
// outward plane normals used for culling and clipping. Every setter rebuilds
// the derived data down the chain projection -> clip -> corners -> planes.
//
// Corners: 0 near bottom-left, 1 near bottom-right, 2 near top-right, 3 near
// top-left, 4 to 7 the same on the far plane. Planes: 0 left, 1 right, 2
// bottom, 3 top, 4 near, 5 far, through corners 0, 1, 0, 2, 0 and 4.
#include <array>
#include <memory>

#include "modules/lumo/lumolib/camera/Rotations.h"

namespace kavo::lumo::lib {

enum FrustumKind : int {
  FrustumKind_Perspective = 0,
  FrustumKind_Orthographic = 2,
};

class ViewFrustum {
 public:
  using Corners = std::array<Point3, 8>;
  using Planes = std::array<Vector3, 6>;

  virtual ~ViewFrustum();
  ViewFrustum(const ViewFrustum&) = default;
  ViewFrustum& operator=(const ViewFrustum&) = delete;

  // The virtual operations keep this order (slot 1 to 7 after the destructor).
  virtual void SetPosition(const Point3& position) = 0;
  // The field of view (perspective) or the zoom (orthographic).
  virtual float FieldOfView() const = 0;
  virtual void SetFieldOfView(float value) = 0;
  virtual MatrixDouble ProjectionMatrixDouble() const = 0;
  virtual bool Equals(const ViewFrustum& other) const;
  virtual void UpdateProjection() = 0;
  virtual void UpdatePlanes() = 0;

  // Kind 0 at `position`, turned by the axis angles (quaternions about X,
  // then Y, then Z) and the Euler angles, with the given clip distances.
  // Derived data other than the view wait for UpdateProjection.
  void ConstructWithEye(const Point3& position, float angleX, float angleY, float angleZ, const Vector3& euler,
                        float nearDistance, float farDistance);

  // view = m; eye = its inverse, or the identity when m has none.
  void SetViewMatrix(const Matrix4& m);
  // orientation = quaternion x RotateX x RotateY x RotateZ (Euler angles);
  // eye = translation(position) x orientation; view = its inverse.
  void UpdateView();
  void UpdateClipMatrix();
  void ComputePlanes();
  // Each sets the distance and rebuilds the projection.
  void SetNear(float distance);
  void SetFar(float distance);

  // False as soon as the point lies more than `margin` outside a plane;
  // planes with a degenerate normal are skipped.
  bool TestPointsAgainstPlanes(const Point3& point, float margin) const;
  // False only when all three corners lie more than 0.001 outside one
  // plane: a triangle that straddles planes counts as inside.
  bool TestTriangleAgainstPlanes(const Point3& a, const Point3& b, const Point3& c) const;

  int Kind() const { return kind_; }
  float Near() const { return near_; }
  float Far() const { return far_; }
  const Point3& Position() const { return position_; }
  const Quaternion& Orientation() const { return quaternion_; }
  const Vector3& EulerAngles() const { return euler_; }
  const Matrix4& OrientationMatrix() const { return orientation_; }
  const Matrix4& ProjectionMatrix() const { return projection_; }
  const Matrix4& ViewMatrix() const { return view_; }
  const Matrix4& EyeMatrix() const { return eye_; }
  const Matrix4& ClipMatrix() const { return clip_; }
  const Corners& CornerPoints() const { return corners_; }
  const Planes& PlaneNormals() const { return normals_; }
  // Read by the orthographic projection only.
  const zytl::matl::ZyVector<2, float>& ZoomCentre() const { return zoomCentre_; }
  void SetZoomCentre(const zytl::matl::ZyVector<2, float>& c) { zoomCentre_ = c; }
  const zytl::matl::ZyVector<2, float>& PanOffset() const { return panOffset_; }
  void SetPanOffset(const zytl::matl::ZyVector<2, float>& p) { panOffset_ = p; }

  static constexpr int kPlaneCorner[6] = {0, 1, 0, 2, 0, 4};

 protected:
  explicit ViewFrustum(int kind);

  float near_ = 1.0f;
  float far_ = 100000.0f;
  Point3 position_{0.0f, 0.0f, 1000.0f};
  zytl::matl::ZyVector<2, float> zoomCentre_;
  zytl::matl::ZyVector<2, float> panOffset_;
  Quaternion quaternion_;
  Vector3 euler_;
  Matrix4 orientation_;
  int kind_;
  Matrix4 projection_;
  Matrix4 view_;
  Matrix4 eye_;
  Matrix4 clip_;
  Corners corners_{};
  Planes normals_{};
};

class PerspectiveViewFrustum : public ViewFrustum {
 public:
  PerspectiveViewFrustum() : ViewFrustum(FrustumKind_Perspective) {}

  // Through `view` (world to eye); field of view (vertical, radians) and
  // aspect (width / height) are kept as given.
  static std::shared_ptr<PerspectiveViewFrustum> Construct(const Matrix4& view, float nearDistance,
                                                           float farDistance, float aspect, float fieldOfView);
  // At `position` looking down -Z turned by the angles (see
  // ConstructWithEye), projection built.
  static std::shared_ptr<PerspectiveViewFrustum> ConstructWithEye(const Point3& position, float angleX,
                                                                  float angleY, float angleZ, const Vector3& euler,
                                                                  float nearDistance, float farDistance,
                                                                  float fieldOfView, float aspect);

  void SetPosition(const Point3& position) override;
  float FieldOfView() const override { return fieldOfView_; }
  // At least 0.01; 3.1415927 and above become 3.1315928.
  void SetFieldOfView(float value) override;
  MatrixDouble ProjectionMatrixDouble() const override;
  bool Equals(const ViewFrustum& other) const override;
  // The identity unless near differs from far and aspect and field of view
  // are non-zero.
  void UpdateProjection() override;
  void UpdatePlanes() override;

  float Aspect() const { return aspect_; }
  void SetAspect(float aspect) {
    aspect_ = aspect;
    UpdateProjection();
  }

 private:
  float fieldOfView_ = 0.0f;
  float aspect_ = 0.0f;
};

class OrthographicViewFrustum : public ViewFrustum {
 public:
  OrthographicViewFrustum() : ViewFrustum(FrustumKind_Orthographic) {}

  // Eye-space extents left, right, bottom, top; zoom 1.
  static std::shared_ptr<OrthographicViewFrustum> Construct(const Matrix4& view, float nearDistance,
                                                            float farDistance, float left, float right,
                                                            float bottom, float top);

  void SetPosition(const Point3& position) override;
  float FieldOfView() const override { return zoom_; }
  void SetFieldOfView(float zoom) override;
  MatrixDouble ProjectionMatrixDouble() const override;
  bool Equals(const ViewFrustum& other) const override;
  // glOrtho of the extents (the identity for equal bounds), then the pan
  // offset and the zoom about the zoom centre.
  void UpdateProjection() override;
  void UpdatePlanes() override;

  float Left() const { return left_; }
  float Right() const { return right_; }
  float Bottom() const { return bottom_; }
  float Top() const { return top_; }
  float Zoom() const { return zoom_; }

 private:
  float left_ = 0.0f;
  float right_ = 0.0f;
  float bottom_ = 0.0f;
  float top_ = 0.0f;
  float zoom_ = 1.0f;
};

inline std::shared_ptr<PerspectiveViewFrustum> MakeSharedPerspectiveFrustum() {
  return std::make_shared<PerspectiveViewFrustum>();
}

}  // namespace kavo::lumo::lib
