#include "platform/uuid/UuidText.h"

#include <cstring>

namespace kavo::platform {
namespace {

int HexValue(uint32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// Works on code points so that narrow and wide text share one parser; a wide
// character outside ASCII can never pass as a digit or a hyphen.
template <class CharT>
bool Parse(std::basic_string_view<CharT> text, Guid& out) {
  if (text.size() != 36) return false;
  uint8_t bytes[16];
  size_t n = 0;
  for (size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != CharT('-')) return false;
      ++i;
      continue;
    }
    const int hi = HexValue(static_cast<uint32_t>(text[i]));
    const int lo = HexValue(static_cast<uint32_t>(text[i + 1]));
    // A hyphen position can never fall between the two digits of a byte.
    if (hi < 0 || lo < 0) return false;
    bytes[n++] = static_cast<uint8_t>(hi * 16 + lo);
    i += 2;
  }
  Guid g;
  g.Data1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
  g.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  g.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  std::memcpy(g.Data4, bytes + 8, 8);
  out = g;
  return true;
}

template <class String>
String Format(const Guid& g) {
  static const char digits[] = "0123456789abcdef";
  String s;
  s.reserve(36);
  auto put = [&](uint64_t value, int hexDigits) {
    for (int shift = (hexDigits - 1) * 4; shift >= 0; shift -= 4)
      s.push_back(static_cast<typename String::value_type>(digits[(value >> shift) & 0xf]));
  };
  put(g.Data1, 8);
  s.push_back('-');
  put(g.Data2, 4);
  s.push_back('-');
  put(g.Data3, 4);
  s.push_back('-');
  put(g.Data4[0], 2);
  put(g.Data4[1], 2);
  s.push_back('-');
  for (int i = 2; i < 8; ++i) put(g.Data4[i], 2);
  return s;
}

}  // namespace

bool UuidFromString(std::string_view text, Guid& out) { return Parse(text, out); }
bool UuidFromString(std::wstring_view text, Guid& out) { return Parse(text, out); }

std::string UuidToString(const Guid& guid) { return Format<std::string>(guid); }
std::wstring UuidToWString(const Guid& guid) { return Format<std::wstring>(guid); }

}  // namespace kavo::platform
