#pragma once
// Receiver of "something changed" notices from keyframes and properties.
// Listeners are plain callbacks; the observer is held weakly by what it watches.
#include <functional>
#include <mutex>
#include <vector>

namespace kavo::project {

class ChangeObserver {
 public:
  using Listener = std::function<void(bool changed)>;

  virtual ~ChangeObserver() = default;

  void AddListener(Listener listener);
  // Calls every listener in the order they were added.
  virtual void NotifyObservers(bool changed);
  int NotificationCount() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Listener> listeners_;
  int count_ = 0;
};

}  // namespace kavo::project
