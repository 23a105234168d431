#pragma once
// Identifier of plug-ins, effects and project objects: 16 bytes in the GUID
// layout, text form "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (lower case).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace zytl {

struct ZyID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {0, 0, 0, 0, 0, 0, 0, 0};

  ZyID() = default;  // the null identifier
  ZyID(uint32_t d1, uint16_t d2, uint16_t d3, const uint8_t (&d4)[8]) : Data1(d1), Data2(d2), Data3(d3) {
    std::memcpy(Data4, d4, sizeof Data4);
  }
  ZyID(const ZyID& other) = default;
  ZyID& operator=(const ZyID& other) = default;

  // Throws std::runtime_error("Cannot construct ZyID from string") for text that
  // is not exactly a 36-character UUID.
  static ZyID FromString(const std::string& text);
  std::string ToString() const;
  std::wstring ToWString() const;

  bool IsNull() const {
    static const uint8_t zero[8] = {};
    return Data1 == 0 && Data2 == 0 && Data3 == 0 && std::memcmp(Data4, zero, sizeof Data4) == 0;
  }

  friend bool operator==(const ZyID& a, const ZyID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
  }
  friend bool operator!=(const ZyID& a, const ZyID& b) { return !(a == b); }
  // Field by field, i.e. the order of the text form; only for ordered containers.
  friend bool operator<(const ZyID& a, const ZyID& b) {
    if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
    return std::memcmp(a.Data4, b.Data4, sizeof a.Data4) < 0;
  }
};

static_assert(sizeof(ZyID) == 16, "GUID layout");
static_assert(std::is_trivially_copyable_v<ZyID>, "copied field by field, also across library boundaries");
static_assert(offsetof(ZyID, Data2) == 4 && offsetof(ZyID, Data3) == 6 && offsetof(ZyID, Data4) == 8, "GUID layout");

}  // namespace zytl

namespace std {
template <>
struct hash<zytl::ZyID> {
  size_t operator()(const zytl::ZyID& id) const noexcept {
    uint64_t lo, hi;
    std::memcpy(&lo, &id, 8);
    std::memcpy(&hi, reinterpret_cast<const unsigned char*>(&id) + 8, 8);
    // Mix both halves so ids differing only in Data4 spread too.
    uint64_t h = lo * 0x9e3779b97f4a7c15ull;
    h ^= hi + 0x7f4a7c159e3779b9ull + (h << 6) + (h >> 2);
    return static_cast<size_t>(h);
  }
};
}  // namespace std
