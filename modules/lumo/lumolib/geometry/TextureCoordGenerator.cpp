/*
 * Builds a planar frame for a quad from its four corners: the centre is their mean, the normal
 * comes from corners 0, 1 and 2, and the plane matrix takes the centre to the origin and the
 * normal onto +Z. The affine generator interpolates from the barycentric weights of a plane point
 * against plane corners 0, 1 and 2.
 */
#include "modules/lumo/lumolib/geometry/TextureCoordGenerator.h"

namespace kavo::lumo::lib {

using zytl::matl::FuzzyEqualFloat;

TextureCoordGenerator::~TextureCoordGenerator() = default;

TextureCoordGenerator::TextureCoordGenerator(float width, float height, const Corners& corners,
                                             const TexCoords& texCoords)
    : sourceCorners_(corners), cornerTexCoords_(texCoords), width_(width), height_(height) {
  UpdateFrame(corners);
  // The source frame is the frame of the corners given at construction; later UpdateFrame calls
  // change only the transformed frame.
  sourceCentre_ = centre_;
  sourceNormal_ = normal_;
  sourceTangent_ = tangent_;
}

void TextureCoordGenerator::UpdateFrame(const Corners& c) {
  transformedCorners_ = c;
  centre_ = Point3((c[0].x + c[1].x + c[2].x + c[3].x) * 0.25f, (c[0].y + c[1].y + c[2].y + c[3].y) * 0.25f,
                   (c[0].z + c[1].z + c[2].z + c[3].z) * 0.25f);
  normal_ = vec::Normalised(vec::Cross(c[1] - c[0], c[2] - c[0]));
  tangent_ = vec::Normalised(c[2] - c[0]);

  // Only a normal exactly on +Z needs no turn: one that fuzzily equals it
  // may still lean 1e-5 rad, which takes a 1920-wide layer's edge 0.01 off
  // its plane when its pieces go through the frame and back.
  const Vector3 up(0.0f, 0.0f, 1.0f);
  Matrix4 rotation;
  // A near-zero normal (collinear corners) leaves the rotation default-constructed, so only the
  // move to the centre applies.
  if (!vec::NearZero(normal_) && !(normal_.x == 0.0f && normal_.y == 0.0f && normal_.z == 1.0f))
    rotation = MakeRotationBetweenVectors(Point3(), normal_, up, Vector3(1.0f, 0.0f, 0.0f));
  Matrix4 toCentre;
  toCentre(0, 3) = -centre_.x;
  toCentre(1, 3) = -centre_.y;
  toCentre(2, 3) = -centre_.z;
  planeMatrix_ = rotation * toCentre;
  for (int i = 0; i < 4; ++i) planeCorners_[i] = ToPlane(c[i]);
}

Point2 TextureCoordGenerator::ToPlane(const Point3& world) const {
  const Point3 p = planeMatrix_.TransformPoint(world);
  return {p.x, p.y};
}

Matrix4 TextureCoordGenerator::PlaneToWorldMatrix() const {
  if (!Matrix4::IsInvertible(planeMatrix_)) return Matrix4();
  Matrix4 inverse(planeMatrix_);
  inverse.Invert();
  return inverse;
}

BarycentricTriple AffineCoordGenerator::BarycentricWeights(const Point2& p) const {
  const Point2& q0 = planeCorners_[0];
  const Point2& q1 = planeCorners_[1];
  const Point2& q2 = planeCorners_[2];
  // Points fuzzily on corner 0 or 1 get exact weights; a point on corner 2, or a degenerate
  // triangle (d = 0), falls through to (0, 0, 1).
  if (FuzzyEqualFloat(p.x, q0.x) && FuzzyEqualFloat(p.y, q0.y)) return {1.0f, 0.0f, 0.0f};
  if (FuzzyEqualFloat(p.x, q1.x) && FuzzyEqualFloat(p.y, q1.y)) return {0.0f, 1.0f, 0.0f};
  if (!(FuzzyEqualFloat(p.x, q2.x) && FuzzyEqualFloat(p.y, q2.y))) {
    const float d = (q1.x - q0.x) * (q2.y - q0.y) - (q2.x - q0.x) * (q1.y - q0.y);
    if (d != 0.0f) {
      // w0 and w1 are signed-area ratios; e.g. with corners (0, 0), (1, 0), (0, 1) and p = (0.25,
      // 0.25), d = 1, w0 = 0.5, w1 = 0.25 and w2 = 0.25.
      const float w0 = ((p.y - q1.y) * (q2.x - q1.x) - (p.x - q1.x) * (q2.y - q1.y)) / d;
      const float w1 = ((p.y - q2.y) * (q0.x - q2.x) - (p.x - q2.x) * (q0.y - q2.y)) / d;
      return {w0, w1, 1.0f - w0 - w1};
    }
  }
  return {0.0f, 0.0f, 1.0f};
}

float AffineCoordGenerator::InterpolateValue(const Point2& p, float a0, float a1, float a2) const {
  const BarycentricTriple w = BarycentricWeights(p);
  return w.w0 * a0 + w.w1 * a1 + w.w2 * a2;
}

Point2 AffineCoordGenerator::TextureCoordAt(const Point2& p, const Point2& t0, const Point2& t1,
                                            const Point2& t2) const {
  const BarycentricTriple w = BarycentricWeights(p);
  return {w.w0 * t0.x + w.w1 * t1.x + w.w2 * t2.x, w.w0 * t0.y + w.w1 * t1.y + w.w2 * t2.y};
}

}  // namespace kavo::lumo::lib
