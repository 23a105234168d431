#pragma once
// One keyframe of a property: a time (ms relative to the owner) and a value.
//
// A keyframe made by a KeyFrameList shares the list's lock, so a render
// reading the list and the user-interface side editing one of its keys never
// race. A keyframe of a list that holds one alternative keeps that
// alternative: another one is refused with std::invalid_argument, as the
// property manager refuses it for static values.
#include <memory>
#include <mutex>
#include <string>

#include "siblings/project/properties/ChangeObserver.h"
#include "siblings/project/values/ChangeReason.h"
#include "siblings/project/values/PropertyValue.h"

namespace kavo::project {

class KeyFrame {
 public:
  // Any alternative: no list holds the keyframe.
  static constexpr int kAnyKind = -1;

  // A keyframe of its own (any alternative, its own lock).
  KeyFrame(int time, PropertyValue value);
  // Copies time, value, flags and observer; the copy has its own lock.
  KeyFrame(const KeyFrame& other);
  KeyFrame& operator=(const KeyFrame&) = delete;

  int Time() const { return time_; }
  // A copy: the stored value may change on another thread.
  PropertyValue Value() const;

  // Replaces the value, marks the keyframe changed and, when its observer
  // still exists, tells it. A value of another alternative than the one the
  // keyframe's list holds throws std::invalid_argument and changes nothing.
  void SetValue(const PropertyValue& value);

  bool IsChanged() const;
  void SetChanged(bool changed);

  KavoKeyFrameTemporalType TemporalType() const;
  // Tells the observer when the type changes.
  void SetTemporalType(KavoKeyFrameTemporalType type);

  void SetObserver(std::weak_ptr<ChangeObserver> observer);
  std::shared_ptr<ChangeObserver> Observer() const;

 private:
  friend class KeyFrameList;
  KeyFrame(int time, PropertyValue value, int kind, std::shared_ptr<std::mutex> lock,
           std::weak_ptr<ChangeObserver> observer);

  const int time_;
  PropertyValue value_;
  bool changed_ = false;
  KavoKeyFrameTemporalType temporalType_ = 0;
  int kind_ = kAnyKind;
  // Shared with the list the keyframe belongs to; guards every field above
  // except the time, which never changes.
  std::shared_ptr<std::mutex> lock_;
  std::weak_ptr<ChangeObserver> observer_;
};

// Throws std::invalid_argument when `kind` is an alternative (not
// KeyFrame::kAnyKind) and `value` holds another one; `what` starts the message.
void RequireValueKind(const std::string& what, int kind, const PropertyValue& value);

}  // namespace kavo::project
