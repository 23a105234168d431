#pragma once
// A list of project elements (effect instances, masks) that records what
// changed since the application last cleared it: the IDs of the elements
// whose properties changed, and whether the list itself changed (an element
// added). The renderer reads the records to refresh only what changed.
//
// Elements are watched through their property managers; an element is
// connected once, whatever ConnectItems is called with. Safe to read and
// change from two threads.
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "siblings/project/properties/ChangeObserver.h"
#include "siblings/project/properties/PropertyManager.h"

namespace kavo::project {

// T: a shared pointer to an element with ID() and Properties().
template <class T>
class ListChangeObserver {
 public:
  using Filter = std::function<bool(const T&)>;

  ListChangeObserver() : state_(std::make_shared<State>()) { Respond(state_); }
  // The same elements, watched anew; no changes recorded.
  ListChangeObserver(const ListChangeObserver& other) : ListChangeObserver() {
    for (const T& item : other.Items()) {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->ids.emplace(item->ID(), state_->items.size());
      state_->items.push_back(item);
    }
    ConnectItems(0);
  }
  ListChangeObserver& operator=(const ListChangeObserver&) = delete;

  // Appends the element, connects it and tells the list's observer.
  void Add(T item) {
    if (!item) return;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->ids.emplace(item->ID(), state_->items.size());
      state_->items.push_back(item);
    }
    Connect(state_, item);
    state_->observer->NotifyObservers(true);
  }

  // A snapshot in list order.
  std::vector<T> Items() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->items;
  }
  size_t Size() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->items.size();
  }
  // The list's own observer (named "ListChangeObserver").
  const std::shared_ptr<ChangeObserver>& Observer() const { return state_->observer; }
  const std::string& ObserverName() const { return state_->name; }

  // Connects every element the filter accepts (all without one).
  void ConnectItems(int /*connectionType*/, const Filter& filter = Filter()) {
    for (const T& item : Items())
      if (item && (!filter || filter(item))) Connect(state_, item);
  }

  // The IDs of the elements that changed, in the order they first changed;
  // an ID may name an element no longer in the list.
  std::vector<zytl::ZyID> ChangedIDs() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->changedOrder;
  }
  // An element was added since the last clear.
  bool ListChanged() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->listChanged;
  }
  bool HasChanges() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->listChanged || !state_->changedOrder.empty();
  }
  void ClearChanges() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->listChanged = false;
    state_->changed.clear();
    state_->changedOrder.clear();
  }
  // Records a change of the element `id` as its notification would.
  void RecordChange(const zytl::ZyID& id) { Record(*state_, id); }

 private:
  struct State {
    mutable std::mutex mutex;
    std::vector<T> items;
    std::unordered_map<zytl::ZyID, size_t> ids;
    std::unordered_set<zytl::ZyID> changed;
    std::vector<zytl::ZyID> changedOrder;
    std::unordered_set<const void*> connected;
    bool listChanged = false;
    std::string name = "ListChangeObserver";
    std::shared_ptr<ChangeObserver> observer = std::make_shared<ChangeObserver>();
  };

  static void Record(State& state, const zytl::ZyID& id) {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.changed.insert(id).second) state.changedOrder.push_back(id);
  }
  // The list's own notifications mark the list as changed.
  static void Respond(const std::shared_ptr<State>& state) {
    std::weak_ptr<State> weak = state;
    state->observer->AddListener([weak](bool changed) {
      if (!changed) return;
      if (auto s = weak.lock()) {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->listChanged = true;
      }
    });
  }
  static void Connect(const std::shared_ptr<State>& state, const T& item) {
    const auto& properties = item->Properties();
    if (!properties) return;
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      if (!state->connected.insert(properties.get()).second) return;
    }
    std::weak_ptr<State> weak = state;
    const zytl::ZyID id = item->ID();
    properties->AddChangeListener([weak, id](const std::string&) {
      if (auto s = weak.lock()) Record(*s, id);
    });
  }

  std::shared_ptr<State> state_;
};

}  // namespace kavo::project
