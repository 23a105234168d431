#pragma once
// One segment of a glyph contour as the outline decomposition hands it over.
// The quadratic and cubic segments come with the font faces; the line segment
// lives here.
#include <memory>
#include <vector>

#include "foundation/zytl/matl/ZyVector.h"

namespace kavo::lumo::lib {

using CurvePoint = zytl::matl::ZyPoint<2, float>;

// What a segment is, for readers that need its bezier form.
enum class CurveKind { Line, Quadratic, Cubic };

class AbstractCurve {
 public:
  virtual ~AbstractCurve();
  virtual CurveKind Kind() const { return CurveKind::Line; }
  // Appends the segment's points in order along it. The four tolerances are
  // the flattening limits of curved segments; whether the start point is
  // emitted is the segment's choice (repeats are cleaned up by the caller).
  virtual void AppendPoints(float tolerance1, float tolerance2, float tolerance3, float tolerance4,
                            std::vector<CurvePoint>& points) const = 0;
  // The bezier form of the segment; a straight segment's control points are
  // its ends, a quadratic one's are both its single control point.
  virtual CurvePoint Start() const = 0;
  virtual CurvePoint End() const = 0;
  virtual CurvePoint Control1() const = 0;
  virtual CurvePoint Control2() const = 0;
};

// One contour of a glyph, segment by segment.
using GlyphContour = std::vector<std::shared_ptr<AbstractCurve>>;

class LineCurve : public AbstractCurve {
 public:
  LineCurve(const CurvePoint& start, const CurvePoint& end) : start_(start), end_(end) {}
  void AppendPoints(float, float, float, float, std::vector<CurvePoint>& points) const override;

  CurvePoint Start() const override { return start_; }
  CurvePoint End() const override { return end_; }
  CurvePoint Control1() const override { return start_; }
  CurvePoint Control2() const override { return end_; }

 private:
  CurvePoint start_;
  CurvePoint end_;
};

}  // namespace kavo::lumo::lib
