#pragma once
// An ordered list of path points, open or closed.
#include <memory>
#include <vector>

#include "siblings/project/masks/PathPoint.h"

namespace kavo::project {

class MotionPath {
 public:
  MotionPath() = default;
  MotionPath(std::vector<std::shared_ptr<PathPoint>> points, bool closed)
      : points_(std::move(points)), closed_(closed) {}
  // Points are copied.
  MotionPath(const MotionPath& other);
  MotionPath& operator=(const MotionPath&) = delete;

  const std::vector<std::shared_ptr<PathPoint>>& Points() const { return points_; }
  bool IsClosed() const { return closed_; }
  void SetClosed(bool closed) { closed_ = closed; }
  // Null points are refused.
  void AddPoint(std::shared_ptr<PathPoint> point) {
    if (point) points_.push_back(std::move(point));
  }

 private:
  std::vector<std::shared_ptr<PathPoint>> points_;
  bool closed_ = true;
};

}  // namespace kavo::project
