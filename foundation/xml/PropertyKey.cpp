#include "foundation/xml/PropertyKey.h"

namespace kavo::pendrel {

namespace {

constexpr char kPropertyKeySet[] = {
    '\x5F', '\x20', '\x22', '\x27', '\x3C', '\x3E', '\x2D', '\x3A', '\x25', '\x3B', '\x60', '\xAC', '\x21',
    '\xA3', '\x24', '\x5E', '\x26', '\x2A', '\x28', '\x29', '\x2B', '\x3D', '\x7B', '\x7D', '\x5B', '\x5D',
    '\x40', '\x7E', '\x23', '\x2C', '\x2E', '\x3F', '\x2F', '\x7C', '\x5C', '\xC2', '\x1A'};
static_assert(sizeof(kPropertyKeySet) == 37);

constexpr char kMarker = '\x1A';
constexpr char kHexDigits[] = "0123456789abcdef";

bool InSet(char byte, const char* set, std::size_t setLength) {
  for (std::size_t i = 0; i < setLength; ++i)
    if (set[i] == byte) return true;
  return false;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendEscaped(std::string& out, char escape, char byte) {
  const auto value = static_cast<unsigned char>(byte);
  out += escape;
  out += kHexDigits[value >> 4];
  out += kHexDigits[value & 0x0F];
}

}  // namespace

std::string EscapeXmlName(std::string_view text, const char* set, std::size_t setLength, char escape,
                          bool markLeading) {
  if (set == nullptr) setLength = 0;
  // A name that itself starts with the marker byte is marked as well, or its
  // key would read back as the marker and the byte would be lost ("\x1A3D"
  // and "3D" would share one key).
  const bool marked = markLeading && !text.empty() &&
                      ((text[0] >= '0' && text[0] <= '9') || text.substr(0, 3) == "xml" || text[0] == kMarker);
  std::size_t escaped = 0;
  for (char byte : text)
    if (InSet(byte, set, setLength)) ++escaped;
  if (escaped == 0 && !marked) return std::string(text);

  std::string out;
  out.reserve(text.size() + 2 * escaped + (marked ? 3 : 0));
  if (marked) AppendEscaped(out, escape, kMarker);
  for (char byte : text) {
    if (InSet(byte, set, setLength)) {
      AppendEscaped(out, escape, byte);
    } else {
      out += byte;
    }
  }
  return out;
}

std::string_view PropertyKeyEscapeSet() { return std::string_view(kPropertyKeySet, sizeof(kPropertyKeySet)); }

std::string MakePropertyKey(std::string_view name) {
  return EscapeXmlName(name, kPropertyKeySet, sizeof(kPropertyKeySet), '_', true);
}

std::string UnescapePropertyKey(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (key[i] == '_' && i + 2 < key.size() && HexValue(key[i + 1]) >= 0 && HexValue(key[i + 2]) >= 0) {
      const char byte = static_cast<char>(HexValue(key[i + 1]) * 16 + HexValue(key[i + 2]));
      i += 2;
      // Only the leading marker is dropped; a marker byte further on is part
      // of the name.
      if (byte == kMarker && i == 2) continue;
      out += byte;
    } else {
      out += key[i];
    }
  }
  return out;
}

}  // namespace kavo::pendrel
