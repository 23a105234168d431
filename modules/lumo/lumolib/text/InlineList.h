#pragma once
// A vector that keeps its first N elements inside itself: a shaped cluster
// nearly always holds one glyph and one token, and a heap block for each
// would cost more than the shaping around it; a tessellation mesh vertex
// nearly always has a handful of neighbours.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace kavo::lumo::lib {

template <typename T, size_t N>
class InlineList {
 public:
  using value_type = T;
  using size_type = size_t;
  using iterator = T*;
  using const_iterator = const T*;
  using reference = T&;
  using const_reference = const T&;

  // Leaves the in-place storage as it is: lists are made by the thousand.
  InlineList() noexcept {}
  // One item, in place.
  explicit InlineList(const T& item) noexcept(std::is_nothrow_copy_constructible_v<T>) : size_(1) {
    static_assert(N > 0, "no room in place");
    new (data_) T(item);
  }
  InlineList(std::initializer_list<T> items) {
    reserve(items.size());
    for (const T& item : items) push_back(item);
  }
  InlineList(const InlineList& other) {
    reserve(other.size_);
    for (const T& item : other) push_back(item);
  }
  InlineList(InlineList&& other) noexcept { TakeFrom(other); }
  InlineList& operator=(const InlineList& other) {
    if (this != &other) {
      clear();
      reserve(other.size_);
      for (const T& item : other) push_back(item);
    }
    return *this;
  }
  InlineList& operator=(InlineList&& other) noexcept {
    if (this != &other) {
      Release();
      TakeFrom(other);
    }
    return *this;
  }
  ~InlineList() {
    // A run drops its clusters by the hundred: nothing to write for items
    // without a destructor.
    if constexpr (!std::is_trivially_destructible_v<T>) clear();
    if (data_ != Inline()) ::operator delete(data_);
  }

  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& at(size_t i) {
    if (i >= size_) throw std::out_of_range("InlineList::at");
    return data_[i];
  }
  const T& at(size_t i) const {
    if (i >= size_) throw std::out_of_range("InlineList::at");
    return data_[i];
  }
  T& front() { return data_[0]; }
  const T& front() const { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }

  void reserve(size_t n) {
    if (n <= capacity_) return;
    if (n > std::numeric_limits<uint32_t>::max()) throw std::length_error("InlineList::reserve");
    T* block = static_cast<T*>(::operator new(n * sizeof(T)));
    for (size_t i = 0; i < size_; ++i) {
      new (block + i) T(std::move(data_[i]));
      data_[i].~T();
    }
    if (data_ != Inline()) ::operator delete(data_);
    data_ = block;
    capacity_ = static_cast<uint32_t>(n);
  }
  template <typename... Args>
  T& emplace_back(Args&&... args) {
    if (__builtin_expect(size_ == capacity_, 0)) return GrowAndEmplace(std::forward<Args>(args)...);
    return *new (data_ + size_++) T(std::forward<Args>(args)...);
  }
  void push_back(const T& item) { emplace_back(item); }
  void push_back(T&& item) { emplace_back(std::move(item)); }
  void pop_back() { data_[--size_].~T(); }
  // By value: the item may be one of this list's, which growing moves.
  iterator insert(const_iterator at, T item) {
    const size_t k = static_cast<size_t>(at - data_);
    emplace_back(std::move(item));
    std::rotate(data_ + k, data_ + size_ - 1, data_ + size_);
    return data_ + k;
  }
  iterator erase(const_iterator first, const_iterator last) {
    const auto k = static_cast<size_t>(first - data_);
    const auto n = static_cast<size_t>(last - first);
    std::move(data_ + k + n, data_ + size_, data_ + k);
    for (size_t i = size_ - n; i < size_; ++i) data_[i].~T();
    size_ -= static_cast<uint32_t>(n);
    return data_ + k;
  }
  iterator erase(const_iterator at) { return erase(at, at + 1); }
  void clear() {
    for (size_t i = 0; i < size_; ++i) data_[i].~T();
    size_ = 0;
  }

  friend bool operator==(const InlineList& a, const InlineList& b) {
    return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator!=(const InlineList& a, const InlineList& b) { return !(a == b); }

 private:
  // Past the in-place room, out of the callers' way: their loops stay short.
  template <typename... Args>
  [[gnu::noinline, gnu::cold]] T& GrowAndEmplace(Args&&... args) {
    // The argument may live in this list: build it before moving house.
    T item(std::forward<Args>(args)...);
    reserve(2 * size_t{capacity_});
    return *new (data_ + size_++) T(std::move(item));
  }
  T* Inline() { return reinterpret_cast<T*>(inline_); }
  void Release() {
    clear();
    if (data_ != Inline()) ::operator delete(data_);
    data_ = Inline();
    capacity_ = N;
  }
  // Into an empty list.
  void TakeFrom(InlineList& other) {
    if (other.data_ != other.Inline()) {
      data_ = other.data_;
      capacity_ = other.capacity_;
      size_ = other.size_;
      other.data_ = other.Inline();
      other.capacity_ = N;
      other.size_ = 0;
      return;
    }
    for (size_t i = 0; i < other.size_; ++i) {
      new (data_ + i) T(std::move(other.data_[i]));
      other.data_[i].~T();
    }
    size_ = other.size_;
    other.size_ = 0;
  }

  alignas(T) unsigned char inline_[N * sizeof(T)];
  T* data_ = Inline();
  // 32 bits each: clusters are made by the hundred, and two such lists
  // with 64-bit counts took a fifth more room.
  uint32_t size_ = 0;
  uint32_t capacity_ = N;
};

}  // namespace kavo::lumo::lib
