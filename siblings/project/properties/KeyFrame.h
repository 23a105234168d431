#pragma once
// One keyframe of a property: a time (ms relative to the owner) and a value.
#include <memory>

#include "siblings/project/properties/ChangeObserver.h"
#include "siblings/project/values/ChangeReason.h"
#include "siblings/project/values/PropertyValue.h"

namespace kavo::project {

class KeyFrame {
 public:
  KeyFrame(int time, PropertyValue value) : time_(time), value_(std::move(value)) {}
  KeyFrame(const KeyFrame&) = default;
  KeyFrame& operator=(const KeyFrame&) = default;

  int Time() const { return time_; }
  const PropertyValue& Value() const { return value_; }

  // Replaces the value, marks the keyframe changed and, when its observer
  // still exists, tells it.
  void SetValue(const PropertyValue& value);

  bool IsChanged() const { return changed_; }
  void SetChanged(bool changed) { changed_ = changed; }

  KavoKeyFrameTemporalType TemporalType() const { return temporalType_; }
  void SetTemporalType(KavoKeyFrameTemporalType type) { temporalType_ = type; }

  void SetObserver(std::weak_ptr<ChangeObserver> observer) { observer_ = std::move(observer); }
  std::shared_ptr<ChangeObserver> Observer() const { return observer_.lock(); }

 private:
  friend class KeyFrameList;
  int time_;
  PropertyValue value_;
  bool changed_ = false;
  KavoKeyFrameTemporalType temporalType_ = 0;
  std::weak_ptr<ChangeObserver> observer_;
};

}  // namespace kavo::project
