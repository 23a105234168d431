#include "siblings/project/assets/GifCheck.h"

#include <cstring>

namespace kavo::project {

const char kGifCutShort[] = "the GIF ends before its trailer (cut short)";

bool GifCutShort(const uint8_t* data, size_t size) {
  if (!data || size < 13 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0)) return false;
  size_t at = 13;
  auto colourTable = [&](uint8_t flags) { return (flags & 0x80) ? size_t{3} << ((flags & 7) + 1) : 0; };
  at += colourTable(data[10]);
  // Sub-blocks, each a length byte and its bytes, ended by a zero length.
  auto subBlocks = [&]() {
    for (;;) {
      if (at >= size) return false;
      const uint8_t length = data[at++];
      if (length == 0) return true;
      if (length > size - at) return false;
      at += length;
    }
  };
  for (;;) {
    if (at >= size) return true;
    const uint8_t kind = data[at++];
    if (kind == 0x3B) return false;  // the trailer
    if (kind == 0x21) {
      if (at >= size) return true;
      ++at;  // the extension's label
      if (!subBlocks()) return true;
    } else if (kind == 0x2C) {
      if (size - at < 9) return true;
      const uint8_t flags = data[at + 8];
      at += 9;
      const size_t table = colourTable(flags);
      if (table > size - at) return true;
      at += table;
      if (at >= size) return true;
      ++at;  // the LZW code size
      if (!subBlocks()) return true;
    } else {
      return false;  // no block of ours: left to the reader
    }
  }
}

}  // namespace kavo::project
