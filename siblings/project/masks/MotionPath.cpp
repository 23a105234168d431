/*
 * Copies a path point by point, so the copy's PathPoint objects are separate from the original's.
 */
#include "siblings/project/masks/MotionPath.h"

namespace kavo::project {

MotionPath::MotionPath(const MotionPath& other) : closed_(other.closed_) {
  points_.reserve(other.points_.size());
  for (const auto& p : other.points_) points_.push_back(std::make_shared<PathPoint>(*p));
}

}  // namespace kavo::project
