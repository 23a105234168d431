#pragma once
// A pointer to an object someone else keeps alive, read like a shared_ptr
// (get, ->, *, tests against null, compares with shared_ptrs of the same
// object). Shaped glyphs point at outlines and formats their run holds once:
// a reference count per glyph cost more than the shaping around it.
#include <cstddef>
#include <memory>

#include "modules/lumo/lumolib/text/InlineList.h"

namespace kavo::lumo::lib {

// What keeps the objects of a few Unowned pointers alive, each held once: a
// shaped run holds its format and the outline list its glyphs came from.
using HeldObjects = InlineList<std::shared_ptr<const void>, 3>;

template <typename T>
class Unowned {
 public:
  Unowned() noexcept = default;
  Unowned(std::nullptr_t) noexcept {}
  // Deliberately not from a shared_ptr: whoever makes one says who holds it.
  explicit Unowned(T* object) noexcept : object_(object) {}

  T* get() const noexcept { return object_; }
  T& operator*() const noexcept { return *object_; }
  T* operator->() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }

  friend bool operator==(Unowned a, Unowned b) noexcept { return a.object_ == b.object_; }
  friend bool operator!=(Unowned a, Unowned b) noexcept { return a.object_ != b.object_; }
  friend bool operator==(Unowned a, std::nullptr_t) noexcept { return !a.object_; }
  friend bool operator==(std::nullptr_t, Unowned a) noexcept { return !a.object_; }
  friend bool operator!=(Unowned a, std::nullptr_t) noexcept { return a.object_ != nullptr; }
  friend bool operator!=(std::nullptr_t, Unowned a) noexcept { return a.object_ != nullptr; }
  template <typename U>
  friend bool operator==(Unowned a, const std::shared_ptr<U>& b) noexcept {
    return a.object_ == b.get();
  }
  template <typename U>
  friend bool operator==(const std::shared_ptr<U>& b, Unowned a) noexcept {
    return a.object_ == b.get();
  }
  template <typename U>
  friend bool operator!=(Unowned a, const std::shared_ptr<U>& b) noexcept {
    return a.object_ != b.get();
  }
  template <typename U>
  friend bool operator!=(const std::shared_ptr<U>& b, Unowned a) noexcept {
    return a.object_ != b.get();
  }

 private:
  T* object_ = nullptr;
};

}  // namespace kavo::lumo::lib
