/*
 * Scans the file through the reader in pieces of 1 MiB for count="N" attributes preceded by
 * whitespace, and fails on the first whose value overflows or exceeds the file's size, naming its
 * byte offset; the root-element test looks only at the first 4096 bytes.
 */
#include "siblings/project/assets/ColladaCountsCheck.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace kavo::project {

bool LooksLikeCollada(const uint8_t* data, size_t size) {
  if (!data) return false;
  const size_t n = std::min<size_t>(size, 4096);
  static const char kRoot[] = "<COLLADA";
  return std::search(data, data + n, kRoot, kRoot + sizeof kRoot - 1) != data + n;
}

bool ColladaCountsPlausible(uint64_t fileSize, const ModelFileReader& read, std::string* error) {
  // Pieces overlapping by more than an attribute's text, so that none is
  // missed where two pieces meet.
  constexpr size_t kPiece = size_t{1} << 20, kOverlap = 64;
  std::vector<uint8_t> piece(kPiece + kOverlap);
  uint64_t offset = 0;
  while (offset < fileSize) {
    const size_t got = read(offset, piece.data(), static_cast<size_t>(std::min<uint64_t>(piece.size(), fileSize - offset)));
    if (got == 0) return true;
    const uint8_t* text = piece.data();
    // Starting at 1 keeps a byte before the match to test for whitespace; a match at a piece's
    // first byte was already tested in the previous piece.
    for (size_t i = 1; i + 5 <= got; ++i) {
      if (text[i] != 'c' || std::memcmp(text + i, "count", 5) != 0) continue;
      const uint8_t before = text[i - 1];
      if (before != ' ' && before != '\t' && before != '\n' && before != '\r') continue;
      size_t j = i + 5;
      while (j < got && (text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r')) ++j;
      if (j >= got || text[j] != '=') continue;
      ++j;
      while (j < got && (text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r')) ++j;
      if (j >= got || (text[j] != '"' && text[j] != '\'')) continue;
      ++j;
      const size_t digits = j;
      uint64_t value = 0;
      bool overflow = false;
      // At most 24 digits are read, and the overflow flag stays set once the value would pass
      // UINT64_MAX.
      while (j < got && text[j] >= '0' && text[j] <= '9' && j - digits < 24) {
        if (value > (UINT64_MAX - 9) / 10) overflow = true;
        value = value * 10 + static_cast<uint64_t>(text[j] - '0');
        ++j;
      }
      if (j == digits) continue;
      // A 1000-byte file with count="5000" fails here, since each counted item takes at least one
      // byte.
      if (overflow || value > fileSize) {
        if (error)
          *error = "Damaged COLLADA: count=\"" +
                   std::string(reinterpret_cast<const char*>(text + digits), std::min<size_t>(j - digits, 24)) +
                   "\" at byte " + std::to_string(offset + i) + " counts more items than the file's " +
                   std::to_string(fileSize) + " bytes hold";
        return false;
      }
    }
    if (offset + got >= fileSize) break;
    // The next piece starts 64 bytes before this one's end, so an attribute cut at the boundary is
    // read whole there.
    offset += got > kOverlap ? got - kOverlap : got;
  }
  return true;
}


}  // namespace kavo::project
