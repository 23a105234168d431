/*
 * Holds up to kInPlace (6) pairs in inPlace_ and moves to a heap array when more are needed,
 * doubling from there (6, 12, 24…). data_ always points at the live buffer and capacity_ is its
 * length. Only Release goes back to the inline buffer; clear and erase keep a heap buffer.
 */
#pragma once
// The angle-sorted neighbour entries of a mesh vertex. A usual fan fits in
// the vertex itself: building a glyph's mesh then allocates nothing per
// vertex, and the entries of neighbouring vertices lie side by side in the
// vertex table instead of scattered over the heap (where their places, and
// so the cache misses of walking them, depend on what ran before).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>

namespace kavo::lumo::lib {

class NeighbourList {
 public:
  using value_type = std::pair<int32_t, int32_t>;
  using iterator = value_type*;
  using const_iterator = const value_type*;
  static constexpr uint32_t kInPlace = 6;

  NeighbourList() = default;
  NeighbourList(std::initializer_list<value_type> entries) { Assign(entries.begin(), entries.size()); }
  // data_ is never taken from another list, because an inline list's data_ points into its own
  // object and copying it would alias the source.
  NeighbourList(const NeighbourList& other) { Assign(other.begin(), other.size()); }
  NeighbourList(NeighbourList&& other) noexcept { Take(other); }
  NeighbourList& operator=(const NeighbourList& other) {
    if (this != &other) {
      // Emptying first means a Grow inside Assign copies no stale entries; a heap buffer that is
      // already large enough is kept.
      size_ = 0;
      Assign(other.begin(), other.size());
    }
    return *this;
  }
  NeighbourList& operator=(NeighbourList&& other) noexcept {
    if (this != &other) {
      Release();
      Take(other);
    }
    return *this;
  }
  NeighbourList& operator=(std::initializer_list<value_type> entries) {
    size_ = 0;
    Assign(entries.begin(), entries.size());
    return *this;
  }
  ~NeighbourList() { Release(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  iterator begin() { return data_; }
  iterator end() { return data_ + size_; }
  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }
  value_type& operator[](size_t i) { return data_[i]; }
  const value_type& operator[](size_t i) const { return data_[i]; }
  value_type& front() { return data_[0]; }
  const value_type& front() const { return data_[0]; }
  value_type& back() { return data_[size_ - 1]; }
  const value_type& back() const { return data_[size_ - 1]; }

  void reserve(size_t n) {
    if (n > capacity_) Grow(n);
  }
  void clear() { size_ = 0; }
  void emplace_back(int32_t vertex, int32_t mark) { push_back({vertex, mark}); }
  void push_back(value_type entry) {  // by value: it may be one of ours, moved by Grow
    if (size_ == capacity_) Grow(size_t{capacity_} * 2);
    data_[size_++] = entry;
  }
  iterator insert(const_iterator at, value_type entry) {
    // The offset is taken before Grow, because growing frees the old buffer and would leave `at`
    // dangling.
    const size_t k = static_cast<size_t>(at - data_);
    if (size_ == capacity_) Grow(size_t{capacity_} * 2);
    // Shifts the tail up one slot; `at` may be end(), which appends.
    std::move_backward(data_ + k, data_ + size_, data_ + size_ + 1);
    data_[k] = entry;
    ++size_;
    return data_ + k;
  }
  iterator erase(const_iterator first, const_iterator last) {
    const auto k = static_cast<size_t>(first - data_);
    const auto n = static_cast<size_t>(last - first);
    // Moves the tail down over the gap and keeps the capacity.
    std::move(data_ + k + n, data_ + size_, data_ + k);
    size_ -= static_cast<uint32_t>(n);
    return data_ + k;
  }
  iterator erase(const_iterator at) { return erase(at, at + 1); }

  // Compares entries only, not capacity or where they are stored.
  bool operator==(const NeighbourList& other) const {
    return size_ == other.size_ && std::equal(begin(), end(), other.begin());
  }
  bool operator!=(const NeighbourList& other) const { return !(*this == other); }

 private:
  bool InPlace() const { return data_ == inPlace_; }
  void Release() {
    if (!InPlace()) delete[] data_;
    data_ = inPlace_;
    capacity_ = kInPlace;
    size_ = 0;
  }
  void Take(NeighbourList& other) {
    // Inline entries live inside the source object and must be copied, so iterators into it don't
    // survive the move; a heap buffer is handed over whole.
    if (other.InPlace()) {
      std::copy(other.begin(), other.end(), inPlace_);
    } else {
      data_ = other.data_;
      capacity_ = other.capacity_;
      // The source is left empty on its own inline buffer, ready for reuse or destruction.
      other.data_ = other.inPlace_;
      other.capacity_ = kInPlace;
    }
    size_ = other.size_;
    other.size_ = 0;
  }
  void Grow(size_t n) {
    // Callers always pass n above capacity_, so the current entries fit.
    auto* grown = new value_type[n];
    std::copy(begin(), end(), grown);
    if (!InPlace()) delete[] data_;
    data_ = grown;
    capacity_ = static_cast<uint32_t>(n);
  }
  void Assign(const value_type* from, size_t n) {
    reserve(n);
    std::copy(from, from + n, data_);
    size_ = static_cast<uint32_t>(n);
  }

  value_type* data_ = inPlace_;
  uint32_t size_ = 0;
  uint32_t capacity_ = kInPlace;
  value_type inPlace_[kInPlace];
};

}  // namespace kavo::lumo::lib
