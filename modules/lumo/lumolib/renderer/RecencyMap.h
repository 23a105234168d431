#pragma once
// A map that remembers which keys were used least recently, so a cache can
// drop those first.
#include <cstddef>
#include <list>
#include <unordered_map>
#include <utility>

namespace kavo::lumo::lib {

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class RecencyMap {
 public:
  // Null when absent; a hit becomes the most recent entry.
  Value* Find(const Key& key) {
    auto found = map_.find(key);
    if (found == map_.end()) return nullptr;
    order_.splice(order_.end(), order_, found->second.second);
    return &found->second.first;
  }
  // Null when absent; leaves the order alone.
  const Value* Peek(const Key& key) const {
    auto found = map_.find(key);
    return found == map_.end() ? nullptr : &found->second.first;
  }
  // Inserts or replaces; the entry becomes the most recent.
  Value& Put(const Key& key, Value value) {
    auto found = map_.find(key);
    if (found != map_.end()) {
      found->second.first = std::move(value);
      order_.splice(order_.end(), order_, found->second.second);
      return found->second.first;
    }
    order_.push_back(key);
    auto made = map_.emplace(key, std::make_pair(std::move(value), std::prev(order_.end())));
    return made.first->second.first;
  }
  bool Erase(const Key& key) {
    auto found = map_.find(key);
    if (found == map_.end()) return false;
    order_.erase(found->second.second);
    map_.erase(found);
    return true;
  }
  // Removes the least recent entry into `out`; false when empty.
  bool PopOldest(std::pair<Key, Value>& out) {
    if (order_.empty()) return false;
    auto found = map_.find(order_.front());
    out = {found->first, std::move(found->second.first)};
    map_.erase(found);
    order_.pop_front();
    return true;
  }
  // Removes the least recent entry whose value `evictable` accepts into
  // `out`; false when there is none.
  template <typename Predicate>
  bool PopOldestWhere(Predicate evictable, std::pair<Key, Value>& out) {
    for (auto it = order_.begin(); it != order_.end(); ++it) {
      auto found = map_.find(*it);
      if (!evictable(static_cast<const Value&>(found->second.first))) continue;
      out = {found->first, std::move(found->second.first)};
      map_.erase(found);
      order_.erase(it);
      return true;
    }
    return false;
  }
  void Clear() {
    map_.clear();
    order_.clear();
  }
  size_t Size() const { return map_.size(); }

 private:
  std::list<Key> order_;
  std::unordered_map<Key, std::pair<Value, typename std::list<Key>::iterator>, Hash> map_;
};

}  // namespace kavo::lumo::lib
