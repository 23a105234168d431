/*
 * Percent-escapes chosen characters of a UTF-8 text and reads such text back. Both directions
 * split the text into whole UTF-8 sequences with Utf8SequenceLength and drop continuation bytes
 * that follow no lead byte. The set is split the same way, so a multi-byte character in it is
 * matched whole.
 */
#include "engine/util/PercentEncode.h"
#include "engine/util/Utf8Sequence.h"

#include <cstdint>
#include <vector>

namespace kavo::pendrel {
namespace {

// Cuts a text into whole characters, each a lead byte and its continuation bytes.
std::vector<std::string> Characters(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    if (IsUtf8Continuation(static_cast<unsigned char>(s[i]))) {
      ++i;  // stray
      continue;
    }
    const size_t n = Utf8SequenceLength(s, i);
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

std::string PercentEncode(const std::string& text, const std::string& set) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::vector<std::string> special = Characters(set);
  std::string out;
  for (const std::string& c : Characters(text)) {
    // "%" is always escaped, so a decoded text cannot mistake a literal "%" for an escape.
    bool escape = c == "%";
    for (size_t k = 0; !escape && k < special.size(); ++k) escape = special[k] == c;
    if (!escape) {
      out += c;
      continue;
    }
    // Each byte of the character is escaped. Example: with "/" in the set, "a/b%" becomes
    // "a%2Fb%25".
    for (unsigned char b : c) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

std::string PercentDecode(const std::string& text) {
  // Only what PercentEncode writes: upper-case digits.
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (IsUtf8Continuation(static_cast<unsigned char>(text[i]))) {
      ++i;  // stray
      continue;
    }
    if (text[i] != '%') {
      const size_t n = Utf8SequenceLength(text, i);
      out.append(text, i, n);
      i += n;
      continue;
    }
    // Example: "%2F" gives "/", but in "%2f" the "%" is dropped and "2f" is copied. Decoded bytes
    // are not checked again, so "%C3%A9" rebuilds one two-byte character.
    if (i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 3;
    } else {
      ++i;  // a "%" that escapes nothing
    }
  }
  return out;
}

}  // namespace kavo::pendrel
