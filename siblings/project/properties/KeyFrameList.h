#pragma once
// The keyframes of one property, kept sorted by time with at most one
// keyframe per time.
//
// One lock, shared with the list's keyframes, guards the list and its keys:
// a render may read while the user-interface side edits. Every operation
// takes it for its own duration only and calls the observer after letting
// go, so listeners may read the list again. Readers get copies (values,
// snapshots of the keyframe pointers), never references into the list.
//
// A list that holds one alternative (a property's list holds its default's)
// refuses keys of another one with std::invalid_argument.
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "siblings/project/properties/KeyFrame.h"

namespace kavo::project {

class KeyFrameList {
 public:
  using List = std::vector<std::shared_ptr<KeyFrame>>;
  static constexpr int kAnyKind = KeyFrame::kAnyKind;

  // `valueKind`: the PropertyValue alternative every key must hold, or
  // kAnyKind.
  explicit KeyFrameList(int valueKind = kAnyKind);
  // Deep copy: the copy's keyframes are its own and watched by nobody.
  KeyFrameList(const KeyFrameList& other);
  // Deep copy of the keys and the interpolation flag; this list keeps its
  // alternative, its lock and its observer, and tells the observer. Keys of
  // another alternative throw std::invalid_argument and change nothing.
  KeyFrameList& operator=(const KeyFrameList& other);

  int ValueKind() const { return kind_; }
  int Count() const;
  bool IsEmpty() const;
  // Times in ascending order.
  std::vector<int> Locations() const;

  // Adds a keyframe at `time`, or replaces the value of the one there.
  std::shared_ptr<KeyFrame> Set(int time, const PropertyValue& value);
  // The keyframe exactly at `time`; empty when none.
  std::shared_ptr<KeyFrame> Get(int time) const;
  // False (and no notice) when there is no keyframe at `time`.
  bool Remove(int time);
  void Clear();

  // False: values hold from one keyframe to the next instead of blending.
  bool CanTemporallyInterpolate() const;
  void SetCanTemporallyInterpolate(bool can);

  // The keys' value at `time`: the first key's before it, the last key's
  // after it, and between two keys their blend (Interpolation.h) or, for a
  // list that may not interpolate, the earlier key's. Empty without keys.
  std::optional<PropertyValue> ValueAtTime(int time, bool linear) const;

  // Observer given to every keyframe of the list, present and future; told
  // of every change of the keys.
  void SetObserver(std::weak_ptr<ChangeObserver> observer);

  // A snapshot of the keyframes, in time order.
  List KeyFrames() const;

 private:
  void Notify(const std::shared_ptr<ChangeObserver>& observer) const;

  const int kind_;
  std::shared_ptr<std::mutex> lock_ = std::make_shared<std::mutex>();
  List frames_;
  bool canInterpolate_ = true;
  std::weak_ptr<ChangeObserver> observer_;
};

}  // namespace kavo::project
