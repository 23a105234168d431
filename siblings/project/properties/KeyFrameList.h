#pragma once
// The keyframes of one property, kept sorted by time with at most one
// keyframe per time.
#include <memory>
#include <vector>

#include "siblings/project/properties/KeyFrame.h"

namespace kavo::project {

class KeyFrameList {
 public:
  using List = std::vector<std::shared_ptr<KeyFrame>>;

  KeyFrameList() = default;
  // Deep copy: the copy's keyframes are its own and watched by nobody.
  KeyFrameList(const KeyFrameList& other);
  KeyFrameList& operator=(const KeyFrameList& other);

  int Count() const { return static_cast<int>(frames_.size()); }
  bool IsEmpty() const { return frames_.empty(); }
  // Times in ascending order.
  std::vector<int> Locations() const;

  // Adds a keyframe at `time`, or replaces the value of the one there.
  std::shared_ptr<KeyFrame> Set(int time, const PropertyValue& value);
  // The keyframe exactly at `time`; empty when none.
  std::shared_ptr<KeyFrame> Get(int time) const;
  bool Remove(int time);
  void Clear() { frames_.clear(); }

  // False: values hold from one keyframe to the next instead of blending.
  bool CanTemporallyInterpolate() const { return canInterpolate_; }
  void SetCanTemporallyInterpolate(bool can) { canInterpolate_ = can; }

  // Observer given to every keyframe of the list, present and future.
  void SetObserver(std::weak_ptr<ChangeObserver> observer);

  const List& KeyFrames() const { return frames_; }
  List::const_iterator begin() const { return frames_.begin(); }
  List::const_iterator end() const { return frames_.end(); }

 private:
  List frames_;
  bool canInterpolate_ = true;
  std::weak_ptr<ChangeObserver> observer_;
};

}  // namespace kavo::project
