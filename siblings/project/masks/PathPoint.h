#pragma once
// One vertex of a mask path: its position and bezier handles are animatable
// properties ("position" a 2D point, "leftHandle" and "rightHandle" 2D
// vectors relative to the position).
#include <memory>

#include "siblings/project/properties/PropertyManager.h"

namespace kavo::project {

class PathPoint {
 public:
  PathPoint(const Point2D& position, const Vector2D& leftHandle, const Vector2D& rightHandle, bool linear);
  // A corner point: no handles.
  explicit PathPoint(const Point2D& position) : PathPoint(position, Vector2D(), Vector2D(), true) {}
  PathPoint(const PathPoint& other);
  PathPoint& operator=(const PathPoint&) = delete;

  // A linear point joins its neighbours with straight segments.
  bool IsLinear() const { return linear_; }
  void SetLinear(bool linear) { linear_ = linear; }

  // Never empty.
  const std::shared_ptr<PropertyManager>& Properties() const { return properties_; }

 private:
  bool linear_;
  std::shared_ptr<PropertyManager> properties_;
};

}  // namespace kavo::project
