/*
 * Keeps keyframes in a vector of shared pointers sorted by time, at most one per time, and finds
 * them by binary search. Every keyframe the list creates shares the list's mutex and observer. Set
 * inserts or replaces a key, Remove and Clear drop keys, and ValueAtTime holds the end values and
 * blends between neighbouring keys. Each change notifies the observer only after the lock is
 * released.
 */
#include "siblings/project/properties/KeyFrameList.h"

#include <algorithm>
#include <string>

#include "siblings/project/properties/Interpolation.h"

namespace kavo::project {

namespace {

using List = KeyFrameList::List;

// Relies on `frames_` being in ascending time order with unique times, which the sorted insert in
// Set maintains.
List::const_iterator LowerBound(const List& frames, int time) {
  return std::lower_bound(frames.begin(), frames.end(), time,
                          [](const std::shared_ptr<KeyFrame>& k, int t) { return k->Time() < t; });
}

std::string KeyName(int time) { return "Keyframe at " + std::to_string(time) + " ms"; }

}  // namespace

KeyFrameList::KeyFrameList(int valueKind) : kind_(valueKind) {}

// The copy's keyframes are rebuilt on this list's own lock and start with no observer; changed
// flags and temporal types are carried over.
KeyFrameList::KeyFrameList(const KeyFrameList& other) : kind_(other.kind_) {
  std::lock_guard<std::mutex> guard(*other.lock_);
  canInterpolate_ = other.canInterpolate_;
  frames_.reserve(other.frames_.size());
  for (const auto& k : other.frames_) {
    auto copy = std::shared_ptr<KeyFrame>(new KeyFrame(k->time_, k->value_, kind_, lock_, {}));
    copy->changed_ = k->changed_;
    copy->temporalType_ = k->temporalType_;
    frames_.push_back(std::move(copy));
  }
}

KeyFrameList& KeyFrameList::operator=(const KeyFrameList& other) {
  if (this == &other) return *this;
  // Copying first means only the other list's lock is held at this point. Every key is then
  // checked before anything changes, so a mismatched alternative throws and leaves this list
  // unchanged.
  const KeyFrameList copy(other);  // under the other list's lock only
  for (const auto& k : copy.frames_) RequireValueKind(KeyName(k->time_), kind_, k->value_);
  std::shared_ptr<ChangeObserver> observer;
  {
    std::lock_guard<std::mutex> guard(*lock_);
    frames_.clear();
    for (const auto& k : copy.frames_) {
      // Fresh keyframes are made rather than reusing the copy's, so that they share this list's
      // lock and observer.
      auto frame = std::shared_ptr<KeyFrame>(new KeyFrame(k->time_, k->value_, kind_, lock_, observer_));
      frame->changed_ = k->changed_;
      frame->temporalType_ = k->temporalType_;
      frames_.push_back(std::move(frame));
    }
    canInterpolate_ = copy.canInterpolate_;
    observer = observer_.lock();
  }
  Notify(observer);
  return *this;
}

int KeyFrameList::Count() const {
  std::lock_guard<std::mutex> guard(*lock_);
  return static_cast<int>(frames_.size());
}

bool KeyFrameList::IsEmpty() const {
  std::lock_guard<std::mutex> guard(*lock_);
  return frames_.empty();
}

std::vector<int> KeyFrameList::Locations() const {
  std::lock_guard<std::mutex> guard(*lock_);
  std::vector<int> times;
  times.reserve(frames_.size());
  for (const auto& k : frames_) times.push_back(k->time_);
  return times;
}

std::shared_ptr<KeyFrame> KeyFrameList::Set(int time, const PropertyValue& value) {
  // Checked before the lock is taken; a refused value throws and leaves the list unchanged.
  RequireValueKind(KeyName(time), kind_, value);
  std::shared_ptr<KeyFrame> frame;
  std::shared_ptr<ChangeObserver> observer;
  {
    std::lock_guard<std::mutex> guard(*lock_);
    const auto it = LowerBound(frames_, time);
    // An existing time keeps the same keyframe object, so anyone already holding it sees the new
    // value. That key's own observer is notified, which may differ from the list's if it was
    // changed through KeyFrame::SetObserver.
    if (it != frames_.end() && (*it)->time_ == time) {
      frame = *it;
      frame->value_ = value;  // the variant assigns in place for the same alternative
      frame->changed_ = true;
      observer = frame->observer_.lock();
    } else {
      frame = std::shared_ptr<KeyFrame>(new KeyFrame(time, value, kind_, lock_, observer_));
      // Inserting at the lower bound keeps the order. For example, with keys at {0, 100}, Set(50)
      // lands between them.
      frames_.insert(it, frame);
      observer = observer_.lock();
    }
  }
  Notify(observer);
  return frame;
}

std::shared_ptr<KeyFrame> KeyFrameList::Get(int time) const {
  std::lock_guard<std::mutex> guard(*lock_);
  const auto it = LowerBound(frames_, time);
  // Matches only an exact time; any other time returns nullptr.
  if (it != frames_.end() && (*it)->time_ == time) return *it;
  return nullptr;
}

bool KeyFrameList::Remove(int time) {
  std::shared_ptr<ChangeObserver> observer;
  {
    std::lock_guard<std::mutex> guard(*lock_);
    const auto it = LowerBound(frames_, time);
    // Returns false with no notification when no key sits at exactly that time.
    if (it == frames_.end() || (*it)->time_ != time) return false;
    frames_.erase(it);
    observer = observer_.lock();
  }
  Notify(observer);
  return true;
}

void KeyFrameList::Clear() {
  std::shared_ptr<ChangeObserver> observer;
  {
    std::lock_guard<std::mutex> guard(*lock_);
    // Clearing an empty list notifies no one.
    if (frames_.empty()) return;
    frames_.clear();
    observer = observer_.lock();
  }
  Notify(observer);
}

bool KeyFrameList::CanTemporallyInterpolate() const {
  std::lock_guard<std::mutex> guard(*lock_);
  return canInterpolate_;
}

void KeyFrameList::SetCanTemporallyInterpolate(bool can) {
  std::shared_ptr<ChangeObserver> observer;
  {
    std::lock_guard<std::mutex> guard(*lock_);
    // An unchanged setting returns without notifying.
    if (canInterpolate_ == can) return;
    canInterpolate_ = can;
    observer = observer_.lock();
  }
  Notify(observer);
}

std::optional<PropertyValue> KeyFrameList::ValueAtTime(int time, bool linear) const {
  std::lock_guard<std::mutex> guard(*lock_);
  if (frames_.empty()) return std::nullopt;
  // Times at or before the first key and at or after the last key hold the end values, so a single
  // key answers for every time.
  if (time <= frames_.front()->time_) return frames_.front()->value_;
  if (time >= frames_.back()->time_) return frames_.back()->value_;
  // The first key after `time`; one before it exists.
  const auto next = std::upper_bound(frames_.begin(), frames_.end(), time,
                                     [](int t, const std::shared_ptr<KeyFrame>& k) { return t < k->time_; });
  const KeyFrame& a = **(next - 1);
  const KeyFrame& b = **next;
  // A time exactly on a key, or a list with interpolation off, gives a stepped result: the earlier
  // key's value.
  if (a.time_ == time || !canInterpolate_) return a.value_;
  // In double: key times may lie further apart than an int spans.
  const double t = (double(time) - a.time_) / (double(b.time_) - a.time_);
  return Interpolate(a.value_, b.value_, t, linear);
}

void KeyFrameList::SetObserver(std::weak_ptr<ChangeObserver> observer) {
  std::lock_guard<std::mutex> guard(*lock_);
  observer_ = std::move(observer);
  // Also overwrites the observer of every current key, including any set on a key directly.
  for (auto& k : frames_) k->observer_ = observer_;
}

KeyFrameList::List KeyFrameList::KeyFrames() const {
  std::lock_guard<std::mutex> guard(*lock_);
  // Returns a copy of the vector, but its pointers still refer to the live keyframes.
  return frames_;
}

void KeyFrameList::Notify(const std::shared_ptr<ChangeObserver>& observer) const {
  // Every list change reports `changed` as true.
  if (observer) observer->NotifyObservers(true);
}

}  // namespace kavo::project
