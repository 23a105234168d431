/*
 * Gives each keyframe accessor a lock on the keyframe's mutex, which a KeyFrameList shares among
 * all its keys. The setters that change something take the observer while holding the lock and
 * notify it only after releasing the lock. SetValue refuses values of another alternative than the
 * keyframe's kind.
 */
#include "siblings/project/properties/KeyFrame.h"

#include <stdexcept>
#include <string>

#include "siblings/project/properties/PropertyValueXml.h"

namespace kavo::project {

void RequireValueKind(const std::string& what, int kind, const PropertyValue& value) {
  // kAnyKind skips the check entirely. A mismatch produces a message such as "Keyframe at 40 ms:
  // <found> where <kept> is kept", using PropertyValueKindText for both kinds.
  if (kind != KeyFrame::kAnyKind && value.which() != kind)
    throw std::invalid_argument(what + ": " + PropertyValueKindText(value.which()) + " where " +
                                PropertyValueKindText(kind) + " is kept");
}

KeyFrame::KeyFrame(int time, PropertyValue value)
    : time_(time), value_(std::move(value)), lock_(std::make_shared<std::mutex>()) {}

KeyFrame::KeyFrame(int time, PropertyValue value, int kind, std::shared_ptr<std::mutex> lock,
                   std::weak_ptr<ChangeObserver> observer)
    : time_(time), value_(std::move(value)), kind_(kind), lock_(std::move(lock)), observer_(std::move(observer)) {}

// The fields are read under the other keyframe's lock and written into a fresh mutex. The copy
// keeps `kind_` and the observer, so it still refuses values of another alternative even though no
// list holds it.
KeyFrame::KeyFrame(const KeyFrame& other) : time_(other.time_), lock_(std::make_shared<std::mutex>()) {
  std::lock_guard<std::mutex> guard(*other.lock_);
  value_ = other.value_;
  changed_ = other.changed_;
  temporalType_ = other.temporalType_;
  kind_ = other.kind_;
  observer_ = other.observer_;
}

PropertyValue KeyFrame::Value() const {
  std::lock_guard<std::mutex> guard(*lock_);
  return value_;
}

void KeyFrame::SetValue(const PropertyValue& value) {
  std::shared_ptr<ChangeObserver> observer;
  {
    std::lock_guard<std::mutex> guard(*lock_);
    // The check throws before anything is assigned, so a refused value leaves the value and the
    // changed flag as they were; lock_guard releases the lock on the throw.
    RequireValueKind("Keyframe at " + std::to_string(time_) + " ms", kind_, value);
    value_ = value;  // the variant assigns in place for the same alternative
    changed_ = true;
    observer = observer_.lock();
  }
  // Outside the lock: the observer's listeners may read the list.
  if (observer) observer->NotifyObservers(true);
}

bool KeyFrame::IsChanged() const {
  std::lock_guard<std::mutex> guard(*lock_);
  return changed_;
}

void KeyFrame::SetChanged(bool changed) {
  // Unlike the other setters, this one never notifies the observer.
  std::lock_guard<std::mutex> guard(*lock_);
  changed_ = changed;
}

KavoKeyFrameTemporalType KeyFrame::TemporalType() const {
  std::lock_guard<std::mutex> guard(*lock_);
  return temporalType_;
}

void KeyFrame::SetTemporalType(KavoKeyFrameTemporalType type) {
  std::shared_ptr<ChangeObserver> observer;
  {
    std::lock_guard<std::mutex> guard(*lock_);
    // Setting the same type returns early without notifying.
    if (temporalType_ == type) return;
    temporalType_ = type;
    observer = observer_.lock();
  }
  if (observer) observer->NotifyObservers(true);
}

void KeyFrame::SetObserver(std::weak_ptr<ChangeObserver> observer) {
  std::lock_guard<std::mutex> guard(*lock_);
  observer_ = std::move(observer);
}

std::shared_ptr<ChangeObserver> KeyFrame::Observer() const {
  std::lock_guard<std::mutex> guard(*lock_);
  return observer_.lock();
}

}  // namespace kavo::project
