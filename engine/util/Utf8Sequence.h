#pragma once

#include <cstddef>
#include <string>

namespace kavo::pendrel {

inline bool IsUtf8Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bytes of the sequence that starts at `i` (a lead byte): the lead and the
// continuation bytes that follow it, at most as many as the lead announces,
// so a cut or malformed sequence never runs into the next character.
inline size_t Utf8SequenceLength(const std::string& s, size_t i) {
  const unsigned char lead = static_cast<unsigned char>(s[i]);
  size_t want = 1;
  if (lead >= 0xF0) want = 4;
  else if (lead >= 0xE0) want = 3;
  else if (lead >= 0xC0) want = 2;
  size_t n = 1;
  while (n < want && i + n < s.size() && IsUtf8Continuation(static_cast<unsigned char>(s[i + n]))) ++n;
  return n;
}

}  // namespace kavo::pendrel
