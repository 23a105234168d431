#pragma once
// Maps points of a planar primitive back to its texture coordinates, so that
// split and re-oriented pieces keep the texture where it was. The plane
// frame has its origin at the primitive's centre and the normal on +Z.
#include <array>

#include "modules/lumo/lumolib/camera/Rotations.h"

namespace kavo::lumo::lib {

using Point2 = zytl::matl::ZyPoint<2, float>;
using Vector2 = zytl::matl::ZyVector<2, float>;

struct BarycentricTriple {
  float w0 = 0.0f;
  float w1 = 0.0f;
  float w2 = 1.0f;
};

class TextureCoordGenerator {
 public:
  using Corners = std::array<Point3, 4>;
  using TexCoords = std::array<Point2, 4>;

  virtual ~TextureCoordGenerator();
  // The value at plane point `p` interpolated from the values at corners 0, 1, 2.
  virtual float InterpolateValue(const Point2& p, float a0, float a1, float a2) const = 0;
  virtual Point2 TextureCoordAt(const Point2& p, const Point2& t0, const Point2& t1, const Point2& t2) const = 0;

  // Takes `corners` as the transformed corners and rebuilds the frame, the
  // plane matrix and the plane corners.
  void UpdateFrame(const Corners& corners);
  // The inverse of the plane matrix, or the identity when it has none.
  Matrix4 PlaneToWorldMatrix() const;
  // A world point in the plane frame (x, y).
  Point2 ToPlane(const Point3& world) const;

  const Corners& SourceCorners() const { return sourceCorners_; }
  const Point3& SourceCentre() const { return sourceCentre_; }
  const Vector3& SourceNormal() const { return sourceNormal_; }
  const Vector3& SourceTangent() const { return sourceTangent_; }
  const Corners& TransformedCorners() const { return transformedCorners_; }
  const TexCoords& CornerTexCoords() const { return cornerTexCoords_; }
  float Width() const { return width_; }
  float Height() const { return height_; }
  const std::array<Point2, 4>& PlaneCorners() const { return planeCorners_; }
  const Matrix4& PlaneMatrix() const { return planeMatrix_; }
  const Point3& Centre() const { return centre_; }
  const Vector3& Normal() const { return normal_; }
  const Vector3& Tangent() const { return tangent_; }

 protected:
  TextureCoordGenerator(float width, float height, const Corners& corners, const TexCoords& texCoords);
  TextureCoordGenerator(const TextureCoordGenerator&) = default;

  Corners sourceCorners_{};
  Point3 sourceCentre_;
  Vector3 sourceNormal_;
  Vector3 sourceTangent_;
  Corners transformedCorners_{};
  TexCoords cornerTexCoords_{};
  float width_ = 0.0f;
  float height_ = 0.0f;
  std::array<Point2, 4> planeCorners_{};
  Matrix4 planeMatrix_;
  Point3 centre_;
  Vector3 normal_;
  Vector3 tangent_;
};

// Affine in the plane: barycentric weights of plane corners 0, 1, 2.
class AffineCoordGenerator : public TextureCoordGenerator {
 public:
  AffineCoordGenerator(float width, float height, const Corners& corners, const TexCoords& texCoords)
      : TextureCoordGenerator(width, height, corners, texCoords) {}
  AffineCoordGenerator(const AffineCoordGenerator&) = default;

  float InterpolateValue(const Point2& p, float a0, float a1, float a2) const override;
  Point2 TextureCoordAt(const Point2& p, const Point2& t0, const Point2& t1, const Point2& t2) const override;
  // (0, 0, 1) for corner 2 and for a degenerate corner triangle.
  BarycentricTriple BarycentricWeights(const Point2& p) const;
};

}  // namespace kavo::lumo::lib
