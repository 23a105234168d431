#pragma once
// The stroke band of one glyph contour: triangles covering the region between
// the contour and two offset lines, at independent widths on either side.
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/text/geometry/ZyPath.h"
#include "modules/lumo/lumolib/text/outline/AbstractCurve.h"

namespace kavo::lumo::lib {

using zytl::geometry::Point2f;
using zytl::geometry::ZyPath2f;

// Join points of vertex Q between P and R at the signed half width w: for a
// bevel (returns 1) `first` lies on the incoming edge's side and `second` on
// the outgoing edge's; for a miter (returns 0) both are the miter point.
int32_t ComputeOffsetJoin(const Point2f& previous, const Point2f& current, const Point2f& next,
                          float halfWidth, Point2f& first, Point2f& second);

class OutlineOffsetter {
 public:
  // Floats of the strip per contour vertex at most: four band triangles and
  // a bevel triangle on each side.
  static constexpr int32_t kFloatsPerVertex = 36;

  OutlineOffsetter(float width, float tolerance1, float tolerance2, float tolerance3, float tolerance4,
                   const std::vector<std::shared_ptr<AbstractCurve>>& segments, float scale);

  // Recomputes the band only when a width really changed; both widths 0
  // keep the last band.
  void SetOffsets(float negativeWidth, float positiveWidth);

  const ZyPath2f& Contour() const { return contour_; }
  const std::vector<float>& Strip() const { return strip_; }
  // Floats of the strip in use: two per band vertex.
  int32_t StripLength() const { return stripLength_; }
  float NegativeWidth() const { return negativeWidth_; }
  float PositiveWidth() const { return positiveWidth_; }
  const std::vector<Point2f>& PositiveJoins() const { return positiveJoins_; }
  const std::vector<Point2f>& NegativeJoins() const { return negativeJoins_; }
  const std::vector<int32_t>& PositiveBevels() const { return positiveBevels_; }
  const std::vector<int32_t>& NegativeBevels() const { return negativeBevels_; }
  float Scale() const { return scale_; }
  const Point2f& Centroid() const { return centroid_; }
  // How often the strip was rebuilt: lets callers see that re-targeting to
  // the same widths cost nothing.
  uint64_t StripBuildCount() const { return stripBuilds_; }

 private:
  void AllocateBuffers();
  void BuildStrip();

  ZyPath2f contour_;
  std::vector<Point2f> positiveJoins_;
  std::vector<Point2f> negativeJoins_;
  std::vector<int32_t> positiveBevels_;
  std::vector<int32_t> negativeBevels_;
  float negativeWidth_ = 0.0f;
  float positiveWidth_ = 0.0f;
  std::vector<float> strip_;
  int32_t stripLength_ = 0;
  float scale_ = 1.0f;
  Point2f centroid_;
  uint64_t stripBuilds_ = 0;
};

}  // namespace kavo::lumo::lib
