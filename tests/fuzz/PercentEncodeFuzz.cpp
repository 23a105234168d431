// PercentEncode (preset names into file names). The engine has no decoder
// yet; the target decodes with its own few lines and expects the input back.
#include <string>

#include "engine/util/PercentEncode.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzTarget.h"

using pendrel::fuzz::FuzzInput;

namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text without the continuation bytes that follow no lead byte, which
// the encoder drops.
std::string WithoutStrayContinuations(const std::string& s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    if ((lead & 0xC0) == 0x80) {
      ++i;
      continue;
    }
    const size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    size_t n = 1;
    while (n < want && i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
    out.append(s, i, n);
    i += n;
  }
  return out;
}

}  // namespace

PENDREL_FUZZ_TARGET(percent_encode) {
  FuzzInput in(data, size);
  const std::string set = in.Bytes(64);
  const std::string text = in.Rest();
  const std::string encoded = kavo::pendrel::PercentEncode(text, set);

  // Every "%" starts an escape of two upper-case hex digits.
  std::string decoded;
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      // Single-byte members of the set never stay bare.
      if (static_cast<unsigned char>(encoded[i]) < 0x80) FUZZ_CHECK(set.find(encoded[i]) == std::string::npos);
      decoded += encoded[i];
      continue;
    }
    FUZZ_CHECK(i + 2 < encoded.size());
    const int hi = Hex(encoded[i + 1]), lo = Hex(encoded[i + 2]);
    FUZZ_CHECK(hi >= 0 && lo >= 0);
    decoded += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  FUZZ_CHECK(decoded == WithoutStrayContinuations(text));
  return 0;
}
