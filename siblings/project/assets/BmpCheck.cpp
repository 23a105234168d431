/*
 * Reads the little-endian header fields of a BMP, works out how many bytes of pixel rows the
 * header promises from the pixel offset on, and reports the file cut short when it holds fewer;
 * any header it cannot measure yields false.
 */
#include "siblings/project/assets/BmpCheck.h"

#include <cstdlib>
#include <cstring>

namespace kavo::project {

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

bool BmpCutShort(const uint8_t* header, size_t headerSize, uint64_t fileSize, std::string* reason) {
  if (!header || headerSize < 34 || header[0] != 'B' || header[1] != 'M') return false;
  const uint32_t offset = Le32(header + 10);
  const uint32_t infoSize = Le32(header + 14);
  if (infoSize < 40) return false;  // the old OS/2 header: left to the reader
  const int64_t width = static_cast<int32_t>(Le32(header + 18));
  // A negative height marks rows stored top-down; its magnitude is the row count.
  const int64_t height = std::llabs(static_cast<int32_t>(Le32(header + 22)));
  const uint16_t bits = Le16(header + 28);
  const uint32_t compression = Le32(header + 30);
  if (compression != 0 && compression != 3) return false;  // run-length and others: the reader's
  if (width <= 0 || height <= 0 || bits == 0 || bits > 32) return false;
  // Rows are padded to whole 4-byte words: 10 pixels at 24 bits give (240 + 31) / 32 * 4 = 32
  // bytes.
  const uint64_t row = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  const uint64_t need = uint64_t{offset} + row * static_cast<uint64_t>(height);
  if (need <= fileSize) return false;
  if (reason) {
    const uint64_t rows = fileSize > offset ? (fileSize - offset) / row : 0;
    *reason = "the BMP holds " + std::to_string(rows) + " of its " + std::to_string(height) +
              " rows of pixels (cut short)";
  }
  return true;
}

}  // namespace kavo::project
