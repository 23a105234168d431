#pragma once
// Takes values off the front of a fuzzer's input; past the end every value
// is zero or empty, so a target never reads beyond what it was given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace pendrel::fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Remaining() const { return size_ - pos_; }
  bool Empty() const { return pos_ >= size_; }

  template <class T>
  T Take() {
    static_assert(std::is_trivially_copyable<T>::value, "plain values only");
    T value{};
    const size_t n = sizeof(T) < Remaining() ? sizeof(T) : Remaining();
    std::memcpy(&value, data_ + pos_, n);
    pos_ += n;
    return value;
  }
  uint8_t Byte() { return Take<uint8_t>(); }
  bool Bool() { return Byte() & 1; }
  // In [0, count); 0 when count is 0.
  uint32_t Below(uint32_t count) { return count ? Take<uint16_t>() % count : 0; }

  // Up to `max` bytes: a length byte (or two) first, then the bytes.
  std::string Bytes(size_t max) {
    size_t n = max > 255 ? Take<uint16_t>() : Byte();
    if (n > max) n = max;
    if (n > Remaining()) n = Remaining();
    std::string out(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return out;
  }
  // UTF-16 units, any values, none of them zero.
  std::u16string Units(size_t max) {
    const std::string bytes = Bytes(max * 2);
    std::u16string out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      char16_t unit;
      std::memcpy(&unit, bytes.data() + i, 2);
      out.push_back(unit ? unit : u'0');
    }
    return out;
  }
  std::string Rest() {
    std::string out(reinterpret_cast<const char*>(data_ + pos_), Remaining());
    pos_ = size_;
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace pendrel::fuzz
