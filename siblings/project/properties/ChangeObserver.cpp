/*
 * Keeps a mutex-guarded list of listener callbacks and a count of notifications; each
 * NotifyObservers call bumps the count and then calls a snapshot of the listeners, so the
 * callbacks run without the lock held.
 */
#include "siblings/project/properties/ChangeObserver.h"

namespace kavo::project {

void ChangeObserver::AddListener(Listener listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  listeners_.push_back(std::move(listener));
}

void ChangeObserver::NotifyObservers(bool changed) {
  std::vector<Listener> listeners;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    listeners = listeners_;
  }
  // Outside the lock: a listener may add another one.
  for (const auto& l : listeners) l(changed);
}

int ChangeObserver::NotificationCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

}  // namespace kavo::project
