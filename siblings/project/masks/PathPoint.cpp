/*
 * Stores a point's position and both handles as animatable properties, and copies a point through
 * its property manager's Copy() instead of sharing the manager.
 */
#include "siblings/project/masks/PathPoint.h"

namespace kavo::project {

PathPoint::PathPoint(const Point2D& position, const Vector2D& leftHandle, const Vector2D& rightHandle, bool linear)
    : linear_(linear), properties_(std::make_shared<PropertyManager>()) {
  properties_->CreateProperty("position", position);
  properties_->CreateProperty("leftHandle", leftHandle);
  properties_->CreateProperty("rightHandle", rightHandle);
}

PathPoint::PathPoint(const PathPoint& other) : linear_(other.linear_), properties_(other.properties_->Copy()) {}

}  // namespace kavo::project
