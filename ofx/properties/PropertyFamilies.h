#pragma once
// The families the concrete OpenFX property classes derive from. A concrete
// class supplies Name, and Reset where its default is not the family's.
//
// Statuses follow the property suite: 3 for a null array or out pointer, 10
// for an index or count the family does not accept, 11 for an enumeration
// string it does not know, 8 when memory runs out. A refused call changes
// nothing and writes nothing, except that a numeric GetValue with a bad index
// still writes the nearest element.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "ofx/properties/AbstractOFXProperty.h"
#include "ofx/properties/Enumerations.h"

namespace kavo::pendrel::OFX::Properties {

// Variable-dimension properties never grow past this many elements, whatever
// index or count a plug-in passes.
constexpr int kMaxVariableDimension = 1 << 20;

// ---------------------------------------------------------------------------
// N elements of int, double or void*.
template <class T, int N>
class Simple_property : public AbstractOFXProperty<T> {
  static_assert(std::is_same_v<T, int> || std::is_same_v<T, double> || std::is_same_v<T, void*>,
                "numeric and pointer elements only; bool and const char* have their own forms");
  static_assert(N >= 1, "at least one element");

 public:
  Simple_property() { values_.fill(T{}); }

  OfxStatus SetValue(int index, T value) override {
    if (index < 0 || index >= N) return kOfxStatErrBadIndex;
    values_[index] = value;
    return kOfxStatOK;
  }

  OfxStatus SetValueN(int count, const T* values) override {
    if (values == nullptr) return kOfxStatErrUnknown;
    if (count < 0 || count > N) return kOfxStatErrBadIndex;
    std::copy(values, values + count, values_.begin());
    return kOfxStatOK;
  }

  OfxStatus GetValue(int index, T* value) override {
    if (value == nullptr) return kOfxStatErrUnknown;
    if (index < 0) {
      *value = values_[0];
      return kOfxStatErrBadIndex;
    }
    if (index >= N) {
      *value = values_[N - 1];
      return kOfxStatErrBadIndex;
    }
    *value = values_[index];
    return kOfxStatOK;
  }

  OfxStatus GetValueN(int count, T* values) override {
    if (values == nullptr) return kOfxStatErrUnknown;
    if (count < 0 || count > N) return kOfxStatErrBadIndex;
    std::copy(values_.begin(), values_.begin() + count, values);
    return kOfxStatOK;
  }

  OfxStatus Reset() override {
    values_.fill(T{});
    return kOfxStatOK;
  }

  OfxStatus GetDimension(int* count) override {
    if (count == nullptr) return kOfxStatErrUnknown;
    *count = N;
    return kOfxStatOK;
  }

  // The host's own access, bypassing the plug-in's rules.
  T& operator[](int index) { return values_.at(static_cast<std::size_t>(index)); }
  const T& operator[](int index) const { return values_.at(static_cast<std::size_t>(index)); }
  static constexpr int Dimension() { return N; }

 protected:
  OfxStatus ResetTo(std::initializer_list<T> defaults) {
    std::copy_n(defaults.begin(), std::min<std::size_t>(defaults.size(), N), values_.begin());
    return kOfxStatOK;
  }

 private:
  std::array<T, N> values_;
};

// ---------------------------------------------------------------------------
// A boolean, presented to plug-ins as an int holding 0 or 1.
template <>
class Simple_property<bool, 1> : public AbstractOFXProperty<int> {
 public:
  Simple_property() = default;

  OfxStatus SetValue(int index, int value) override {
    if (index != 0) return kOfxStatErrBadIndex;
    value_ = value != 0;
    return kOfxStatOK;
  }

  OfxStatus SetValueN(int count, const int* values) override {
    if (values == nullptr) return kOfxStatErrUnknown;
    if (count == 0) return kOfxStatOK;
    if (count != 1) return kOfxStatErrBadIndex;
    value_ = values[0] != 0;
    return kOfxStatOK;
  }

  OfxStatus GetValue(int index, int* value) override {
    if (value == nullptr) return kOfxStatErrUnknown;
    if (index != 0) return kOfxStatErrBadIndex;
    *value = value_ ? 1 : 0;
    return kOfxStatOK;
  }

  OfxStatus GetValueN(int count, int* values) override {
    if (values == nullptr) return kOfxStatErrUnknown;
    if (count == 0) return kOfxStatOK;
    if (count != 1) return kOfxStatErrBadIndex;
    values[0] = value_ ? 1 : 0;
    return kOfxStatOK;
  }

  OfxStatus Reset() override {
    value_ = false;
    return kOfxStatOK;
  }

  OfxStatus GetDimension(int* count) override {
    if (count == nullptr) return kOfxStatErrUnknown;
    *count = 1;
    return kOfxStatOK;
  }

  bool Value() const { return value_; }
  void SetDirect(bool value) { value_ = value; }

 protected:
  OfxStatus ResetTo(std::initializer_list<bool> value) {
    value_ = value.size() > 0 && *value.begin();
    return kOfxStatOK;
  }

 private:
  bool value_ = false;
};

using Bool_property = Simple_property<bool, 1>;

// ---------------------------------------------------------------------------
// One int, or one boolean presented as an int, that the host rewrites before
// every action while a plug-in in another thread's action may read it: the
// element is atomic. Answers as Simple_property<int, 1> and
// Simple_property<bool, 1> do.
template <class T>
class Shared_property : public AbstractOFXProperty<int> {
  static_assert(std::is_same_v<T, int> || std::is_same_v<T, bool>, "one int or boolean");

 public:
  Shared_property() = default;

  OfxStatus SetValue(int index, int value) override {
    if (index != 0) return kOfxStatErrBadIndex;
    Store(value);
    return kOfxStatOK;
  }

  OfxStatus SetValueN(int count, const int* values) override {
    if (values == nullptr) return kOfxStatErrUnknown;
    if (count < 0 || count > 1) return kOfxStatErrBadIndex;
    if (count == 1) Store(values[0]);
    return kOfxStatOK;
  }

  OfxStatus GetValue(int index, int* value) override {
    if (value == nullptr) return kOfxStatErrUnknown;
    if (index != 0) {
      // Numbers still hand out the nearest (only) element.
      if constexpr (std::is_same_v<T, int>) *value = Load();
      return kOfxStatErrBadIndex;
    }
    *value = Load();
    return kOfxStatOK;
  }

  OfxStatus GetValueN(int count, int* values) override {
    if (values == nullptr) return kOfxStatErrUnknown;
    if (count < 0 || count > 1) return kOfxStatErrBadIndex;
    if (count == 1) values[0] = Load();
    return kOfxStatOK;
  }

  OfxStatus Reset() override {
    value_.store(T{}, std::memory_order_relaxed);
    return kOfxStatOK;
  }

  OfxStatus GetDimension(int* count) override {
    if (count == nullptr) return kOfxStatErrUnknown;
    *count = 1;
    return kOfxStatOK;
  }

  // The host's own access. The value orders nothing else: relaxed.
  T Value() const { return value_.load(std::memory_order_relaxed); }
  void SetDirect(T value) { value_.store(value, std::memory_order_relaxed); }

 private:
  int Load() const { return static_cast<int>(Value()); }
  void Store(int value) {
    if constexpr (std::is_same_v<T, bool>)
      SetDirect(value != 0);
    else
      SetDirect(value);
  }

  std::atomic<T> value_{T{}};
};

// ---------------------------------------------------------------------------
// N doubles the host rewrites before every action while a plug-in in another
// thread's action may read them. A short lock per property, so that a pair
// read at once (GetValueN) comes from one refresh, never half of two.
// Answers as Simple_property<double, N> does.
template <int N>
class Shared_doubles_property : public AbstractOFXProperty<double> {
  static_assert(N >= 1, "at least one element");

 public:
  Shared_doubles_property() { values_.fill(0.0); }

  OfxStatus SetValue(int index, double value) override {
    if (index < 0 || index >= N) return kOfxStatErrBadIndex;
    std::lock_guard<std::mutex> lock(mutex_);
    values_[index] = value;
    return kOfxStatOK;
  }

  OfxStatus SetValueN(int count, const double* values) override {
    if (values == nullptr) return kOfxStatErrUnknown;
    if (count < 0 || count > N) return kOfxStatErrBadIndex;
    std::lock_guard<std::mutex> lock(mutex_);
    std::copy(values, values + count, values_.begin());
    return kOfxStatOK;
  }

  OfxStatus GetValue(int index, double* value) override {
    if (value == nullptr) return kOfxStatErrUnknown;
    const int nearest = std::clamp(index, 0, N - 1);
    *value = Value(nearest);
    return nearest == index ? kOfxStatOK : kOfxStatErrBadIndex;
  }

  OfxStatus GetValueN(int count, double* values) override {
    if (values == nullptr) return kOfxStatErrUnknown;
    if (count < 0 || count > N) return kOfxStatErrBadIndex;
    std::lock_guard<std::mutex> lock(mutex_);
    std::copy(values_.begin(), values_.begin() + count, values);
    return kOfxStatOK;
  }

  OfxStatus Reset() override {
    std::lock_guard<std::mutex> lock(mutex_);
    values_.fill(0.0);
    return kOfxStatOK;
  }

  OfxStatus GetDimension(int* count) override {
    if (count == nullptr) return kOfxStatErrUnknown;
    *count = N;
    return kOfxStatOK;
  }

  // The host's own access; an index outside 0 to N - 1 throws.
  double Value(int index = 0) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_.at(static_cast<std::size_t>(index));
  }
  std::array<double, N> Values() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
  }
  void SetDirect(int index, double value) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_.at(static_cast<std::size_t>(index)) = value;
  }
  // Every element in one write.
  void SetDirect(const std::array<double, N>& values) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_ = values;
  }
  static constexpr int Dimension() { return N; }

 protected:
  OfxStatus ResetTo(std::initializer_list<double> defaults) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::copy_n(defaults.begin(), std::min<std::size_t>(defaults.size(), N), values_.begin());
    return kOfxStatOK;
  }

 private:
  mutable std::mutex mutex_;
  std::array<double, N> values_;
};

// ---------------------------------------------------------------------------
// One enumerated value, exchanged with plug-ins as its OpenFX string, held as
// `Store` (E, or std::atomic<E> for a value the host rewrites while a plug-in
// in another thread may read it). The strings handed out are the enum table's
// own constants, which no rewrite frees.
template <class E, class Store>
class EnumValueProperty : public AbstractOFXProperty<const char*> {
 public:
  EnumValueProperty() = default;

  OfxStatus SetValue(int index, const char* value) override {
    if (index != 0) return kOfxStatErrBadIndex;
    const E converted = EnumFromString<E>(value);
    if (static_cast<int32_t>(converted) == -1) return kOfxStatErrValue;
    SetDirect(converted);
    return kOfxStatOK;
  }

  OfxStatus SetValueN(int count, const char* const* values) override {
    if (values == nullptr) return kOfxStatErrUnknown;
    if (count == 0) return kOfxStatOK;
    if (count != 1) return kOfxStatErrBadIndex;
    return SetValue(0, values[0]);
  }

  // A value of -1, or one outside the table, reads as a null string.
  OfxStatus GetValue(int index, const char** value) override {
    if (value == nullptr) return kOfxStatErrUnknown;
    if (index != 0) return kOfxStatErrBadIndex;
    *value = EnumToString<E>(Value());
    return kOfxStatOK;
  }

  OfxStatus GetValueN(int count, const char** values) override {
    if (values == nullptr) return kOfxStatErrUnknown;
    if (count == 0) return kOfxStatOK;
    if (count != 1) return kOfxStatErrBadIndex;
    return GetValue(0, values);
  }

  // No default: the value stays as it is.
  OfxStatus Reset() override { return kOfxStatErrBadHandle; }

  OfxStatus GetDimension(int* count) override {
    if (count == nullptr) return kOfxStatErrUnknown;
    *count = 1;
    return kOfxStatOK;
  }

  // An atomic value orders nothing else: relaxed.
  E Value() const {
    if constexpr (std::is_same_v<Store, E>)
      return value_;
    else
      return value_.load(std::memory_order_relaxed);
  }
  void SetDirect(E value) {
    if constexpr (std::is_same_v<Store, E>)
      value_ = value;
    else
      value_.store(value, std::memory_order_relaxed);
  }

 protected:
  OfxStatus ResetTo(std::initializer_list<E> value) {
    SetDirect(value.size() > 0 ? *value.begin() : static_cast<E>(-1));
    return kOfxStatOK;
  }

 private:
  Store value_{static_cast<E>(-1)};
};

// One enumerated value the host rewrites before every action while a plug-in
// in another thread's action may read it.
template <class E>
class Shared_enum_property : public EnumValueProperty<E, std::atomic<E>> {};

namespace detail {

// Copies a plug-in's string (null reads as empty) before anything is changed,
// so a value pointing into the property's own storage is read intact.
inline std::string CopyPluginString(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

}  // namespace detail

// ---------------------------------------------------------------------------
// N owned byte strings. A string handed out stays valid until its element
// changes, the property is reset or destroyed.
template <int N>
class Simple_property<const char*, N> : public AbstractOFXProperty<const char*> {
  static_assert(N >= 1, "at least one element");

 public:
  Simple_property() = default;
  explicit Simple_property(const char* initial) { values_[0] = detail::CopyPluginString(initial); }

  OfxStatus SetValue(int index, const char* value) override {
    if (index < 0 || index >= N) return kOfxStatErrBadIndex;
    try {
      std::string copy = detail::CopyPluginString(value);
      values_[index].swap(copy);
    } catch (const std::bad_alloc&) {
      return kOfxStatErrMemory;
    } catch (const std::length_error&) {
      return kOfxStatErrMemory;
    }
    return kOfxStatOK;
  }

  OfxStatus SetValueN(int count, const char* const* values) override {
    if (values == nullptr) return kOfxStatErrUnknown;
    if (count < 0 || count > N) return kOfxStatErrBadIndex;
    std::array<std::string, N> copies;
    try {
      for (int i = 0; i < count; ++i) copies[i] = detail::CopyPluginString(values[i]);
    } catch (const std::bad_alloc&) {
      return kOfxStatErrMemory;
    } catch (const std::length_error&) {
      return kOfxStatErrMemory;
    }
    for (int i = 0; i < count; ++i) values_[i].swap(copies[i]);
    return kOfxStatOK;
  }

  OfxStatus GetValue(int index, const char** value) override {
    if (value == nullptr) return kOfxStatErrUnknown;
    if (index < 0 || index >= N) return kOfxStatErrBadIndex;
    *value = values_[index].c_str();
    return kOfxStatOK;
  }

  OfxStatus GetValueN(int count, const char** values) override {
    if (values == nullptr) return kOfxStatErrUnknown;
    if (count < 0 || count > N) return kOfxStatErrBadIndex;
    for (int i = 0; i < count; ++i) values[i] = values_[i].c_str();
    return kOfxStatOK;
  }

  OfxStatus Reset() override {
    for (auto& value : values_) value.clear();
    return kOfxStatOK;
  }

  OfxStatus GetDimension(int* count) override {
    if (count == nullptr) return kOfxStatErrUnknown;
    *count = N;
    return kOfxStatOK;
  }

  const std::string& Value(int index = 0) const { return values_.at(static_cast<std::size_t>(index)); }
  void SetDirect(int index, std::string value) { values_.at(static_cast<std::size_t>(index)) = std::move(value); }
  static constexpr int Dimension() { return N; }

 protected:
  OfxStatus ResetTo(std::initializer_list<const char*> defaults) {
    int i = 0;
    for (const char* value : defaults) {
      if (i >= N) break;
      values_[i++] = detail::CopyPluginString(value);
    }
    for (; i < N; ++i) values_[i].clear();
    return kOfxStatOK;
  }

 private:
  std::array<std::string, N> values_;
};

// One string of plain bytes (names, paths, identifiers).
class Simple_c_string_property : public Simple_property<const char*, 1> {
 public:
  using Simple_property<const char*, 1>::Simple_property;
};

// One string of UTF-8 text meant for people (labels, hints, descriptions).
class Simple_utf8_property : public Simple_property<const char*, 1> {
 public:
  using Simple_property<const char*, 1>::Simple_property;
};

// ---------------------------------------------------------------------------
// A growable array of int or double; SetValue past the end grows it with
// zeros, up to kMaxVariableDimension.
template <class T>
class VariableDim_property : public AbstractOFXProperty<T> {
  static_assert(std::is_same_v<T, int> || std::is_same_v<T, double> || std::is_same_v<T, void*>,
                "numeric and pointer elements; const char* has its own form");

 public:
  VariableDim_property() = default;

  OfxStatus SetValue(int index, T value) override {
    if (index < 0 || index >= kMaxVariableDimension) return kOfxStatErrBadIndex;
    if (!GrowTo(index + 1)) return kOfxStatErrMemory;
    values_[static_cast<std::size_t>(index)] = value;
    return kOfxStatOK;
  }

  // Stores positions 0 to count - 1; later elements keep their values, the
  // array never shrinks here.
  OfxStatus SetValueN(int count, const T* values) override {
    if (values == nullptr) return kOfxStatErrUnknown;
    if (count <= 0) return kOfxStatOK;
    if (count > kMaxVariableDimension) return kOfxStatErrBadIndex;
    if (!GrowTo(count)) return kOfxStatErrMemory;
    std::copy(values, values + count, values_.begin());
    return kOfxStatOK;
  }

  OfxStatus GetValue(int index, T* value) override {
    if (value == nullptr) return kOfxStatErrUnknown;
    if (index < 0 || static_cast<std::size_t>(index) >= values_.size()) return kOfxStatErrBadIndex;
    *value = values_[static_cast<std::size_t>(index)];
    return kOfxStatOK;
  }

  OfxStatus GetValueN(int count, T* values) override {
    if (values == nullptr) return kOfxStatErrUnknown;
    if (count < 0 || static_cast<std::size_t>(count) > values_.size()) return kOfxStatErrBadIndex;
    std::copy(values_.begin(), values_.begin() + count, values);
    return kOfxStatOK;
  }

  OfxStatus Reset() override {
    values_.clear();
    return kOfxStatOK;
  }

  OfxStatus GetDimension(int* count) override {
    if (count == nullptr) return kOfxStatErrUnknown;
    *count = static_cast<int>(values_.size());
    return kOfxStatOK;
  }

  const std::vector<T>& Values() const { return values_; }
  std::vector<T>& Values() { return values_; }

 private:
  bool GrowTo(int size) {
    if (static_cast<std::size_t>(size) <= values_.size()) return true;
    try {
      values_.resize(static_cast<std::size_t>(size), T{});
    } catch (const std::bad_alloc&) {
      return false;
    } catch (const std::length_error&) {
      return false;
    }
    return true;
  }

  std::vector<T> values_;
};

// A growable array of owned strings. Elements live in a deque, so growing the
// array leaves the strings already handed out where they are.
template <>
class VariableDim_property<const char*> : public AbstractOFXProperty<const char*> {
 public:
  VariableDim_property() = default;

  OfxStatus SetValue(int index, const char* value) override {
    if (index < 0 || index >= kMaxVariableDimension) return kOfxStatErrBadIndex;
    try {
      std::string copy = detail::CopyPluginString(value);
      if (static_cast<std::size_t>(index) >= values_.size()) values_.resize(static_cast<std::size_t>(index) + 1);
      values_[static_cast<std::size_t>(index)].swap(copy);
    } catch (const std::bad_alloc&) {
      return kOfxStatErrMemory;
    } catch (const std::length_error&) {
      return kOfxStatErrMemory;
    }
    return kOfxStatOK;
  }

  OfxStatus SetValueN(int count, const char* const* values) override {
    if (values == nullptr) return kOfxStatErrUnknown;
    if (count <= 0) return kOfxStatOK;
    if (count > kMaxVariableDimension) return kOfxStatErrBadIndex;
    try {
      std::vector<std::string> copies(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) copies[static_cast<std::size_t>(i)] = detail::CopyPluginString(values[i]);
      if (static_cast<std::size_t>(count) > values_.size()) values_.resize(static_cast<std::size_t>(count));
      for (std::size_t i = 0; i < copies.size(); ++i) values_[i].swap(copies[i]);
    } catch (const std::bad_alloc&) {
      return kOfxStatErrMemory;
    } catch (const std::length_error&) {
      return kOfxStatErrMemory;
    }
    return kOfxStatOK;
  }

  OfxStatus GetValue(int index, const char** value) override {
    if (value == nullptr) return kOfxStatErrUnknown;
    if (index < 0 || static_cast<std::size_t>(index) >= values_.size()) return kOfxStatErrBadIndex;
    *value = values_[static_cast<std::size_t>(index)].c_str();
    return kOfxStatOK;
  }

  OfxStatus GetValueN(int count, const char** values) override {
    if (values == nullptr) return kOfxStatErrUnknown;
    if (count < 0 || static_cast<std::size_t>(count) > values_.size()) return kOfxStatErrBadIndex;
    for (int i = 0; i < count; ++i) values[i] = values_[static_cast<std::size_t>(i)].c_str();
    return kOfxStatOK;
  }

  OfxStatus Reset() override {
    values_.clear();
    return kOfxStatOK;
  }

  OfxStatus GetDimension(int* count) override {
    if (count == nullptr) return kOfxStatErrUnknown;
    *count = static_cast<int>(values_.size());
    return kOfxStatOK;
  }

  const std::deque<std::string>& Values() const { return values_; }
  std::deque<std::string>& Values() { return values_; }

 private:
  std::deque<std::string> values_;
};

// ---------------------------------------------------------------------------
// One enumerated value, exchanged with plug-ins as its OpenFX string.
template <class E>
class EnumBasedProperty : public EnumValueProperty<E, E> {};

// A growable list of enumerated values.
template <class E>
class EnumBasedVariableDimProperty : public AbstractOFXProperty<const char*> {
 public:
  EnumBasedVariableDimProperty() = default;

  OfxStatus SetValue(int index, const char* value) override {
    if (index < 0 || index >= kMaxVariableDimension) return kOfxStatErrBadIndex;
    const E converted = EnumFromString<E>(value);
    if (static_cast<int32_t>(converted) == -1) return kOfxStatErrValue;
    try {
      if (static_cast<std::size_t>(index) >= values_.size())
        values_.resize(static_cast<std::size_t>(index) + 1, static_cast<E>(-1));
    } catch (const std::bad_alloc&) {
      return kOfxStatErrMemory;
    } catch (const std::length_error&) {
      return kOfxStatErrMemory;
    }
    values_[static_cast<std::size_t>(index)] = converted;
    return kOfxStatOK;
  }

  // Stores every position, -1 where a string does not convert, and then
  // answers 11 if any did not.
  OfxStatus SetValueN(int count, const char* const* values) override {
    if (values == nullptr) return kOfxStatErrUnknown;
    if (count <= 0) return kOfxStatOK;
    if (count > kMaxVariableDimension) return kOfxStatErrBadIndex;
    try {
      if (static_cast<std::size_t>(count) > values_.size())
        values_.resize(static_cast<std::size_t>(count), static_cast<E>(-1));
    } catch (const std::bad_alloc&) {
      return kOfxStatErrMemory;
    } catch (const std::length_error&) {
      return kOfxStatErrMemory;
    }
    bool allConverted = true;
    for (int i = count - 1; i >= 0; --i) {
      const E converted = EnumFromString<E>(values[i]);
      if (static_cast<int32_t>(converted) == -1) allConverted = false;
      values_[static_cast<std::size_t>(i)] = converted;
    }
    return allConverted ? kOfxStatOK : kOfxStatErrValue;
  }

  OfxStatus GetValue(int index, const char** value) override {
    if (value == nullptr) return kOfxStatErrUnknown;
    if (index < 0 || static_cast<std::size_t>(index) >= values_.size()) return kOfxStatErrBadIndex;
    *value = EnumToString<E>(values_[static_cast<std::size_t>(index)]);
    return kOfxStatOK;
  }

  OfxStatus GetValueN(int count, const char** values) override {
    if (values == nullptr) return kOfxStatErrUnknown;
    if (count < 0 || static_cast<std::size_t>(count) > values_.size()) return kOfxStatErrBadIndex;
    for (int i = 0; i < count; ++i) values[i] = EnumToString<E>(values_[static_cast<std::size_t>(i)]);
    return kOfxStatOK;
  }

  OfxStatus Reset() override {
    values_.clear();
    return kOfxStatOK;
  }

  OfxStatus GetDimension(int* count) override {
    if (count == nullptr) return kOfxStatErrUnknown;
    *count = static_cast<int>(values_.size());
    return kOfxStatOK;
  }

  const std::vector<E>& Values() const { return values_; }
  std::vector<E>& Values() { return values_; }

 private:
  std::vector<E> values_;
};

// A list of enumerated strings the plug-in writes to say what it can take
// (components, pixel depths, contexts). Plug-ins put extension values
// beside the published ones, so every string is kept as given and reads back
// as set; the host acts only on the entries it knows.
template <class E>
class OpenEnumListProperty : public VariableDim_property<const char*> {
 public:
  OpenEnumListProperty() = default;

  // The entries the host knows, in list order.
  std::vector<E> KnownValues() const {
    std::vector<E> known;
    for (const std::string& entry : Values()) {
      const E value = EnumFromString<E>(entry.c_str());
      if (static_cast<int32_t>(value) != -1) known.push_back(value);
    }
    return known;
  }

  // The host's own list, as the strings of `values`.
  void SetKnownValues(std::initializer_list<E> values) {
    std::deque<std::string> strings;
    for (E value : values) {
      const char* text = EnumToString<E>(value);
      strings.emplace_back(text != nullptr ? text : "");
    }
    Values().swap(strings);
  }
};

}  // namespace kavo::pendrel::OFX::Properties
