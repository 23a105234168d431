#include "siblings/project/properties/KeyFrameList.h"

#include <algorithm>

namespace kavo::project {

KeyFrameList::KeyFrameList(const KeyFrameList& other) : canInterpolate_(other.canInterpolate_) {
  frames_.reserve(other.frames_.size());
  for (const auto& k : other.frames_) {
    auto copy = std::make_shared<KeyFrame>(*k);
    copy->observer_.reset();
    frames_.push_back(std::move(copy));
  }
}

KeyFrameList& KeyFrameList::operator=(const KeyFrameList& other) {
  if (this != &other) {
    KeyFrameList copy(other);
    frames_ = std::move(copy.frames_);
    canInterpolate_ = copy.canInterpolate_;
    for (auto& k : frames_) k->SetObserver(observer_);
  }
  return *this;
}

std::vector<int> KeyFrameList::Locations() const {
  std::vector<int> times;
  times.reserve(frames_.size());
  for (const auto& k : frames_) times.push_back(k->Time());
  return times;
}

std::shared_ptr<KeyFrame> KeyFrameList::Set(int time, const PropertyValue& value) {
  auto it = std::lower_bound(frames_.begin(), frames_.end(), time,
                             [](const std::shared_ptr<KeyFrame>& k, int t) { return k->Time() < t; });
  if (it != frames_.end() && (*it)->Time() == time) {
    (*it)->SetValue(value);
    return *it;
  }
  auto frame = std::make_shared<KeyFrame>(time, value);
  frame->SetObserver(observer_);
  frames_.insert(it, frame);
  if (auto observer = observer_.lock()) observer->NotifyObservers(true);
  return frame;
}

std::shared_ptr<KeyFrame> KeyFrameList::Get(int time) const {
  auto it = std::lower_bound(frames_.begin(), frames_.end(), time,
                             [](const std::shared_ptr<KeyFrame>& k, int t) { return k->Time() < t; });
  if (it != frames_.end() && (*it)->Time() == time) return *it;
  return nullptr;
}

bool KeyFrameList::Remove(int time) {
  auto it = std::find_if(frames_.begin(), frames_.end(), [time](const auto& k) { return k->Time() == time; });
  if (it == frames_.end()) return false;
  frames_.erase(it);
  return true;
}

void KeyFrameList::SetObserver(std::weak_ptr<ChangeObserver> observer) {
  observer_ = std::move(observer);
  for (auto& k : frames_) k->SetObserver(observer_);
}

}  // namespace kavo::project
