/*
 * Encodes straight-colour RGBA8 pixels as TGA bytes under a TgaLayout, and predicts what a decoder
 * returns for each pixel. EncodeTga writes the 18-byte header, the ID, an optional colour map, and
 * the pixel items in file order, run-length packed or plain. After them it may add an extension
 * area and footer. TgaExpected applies the same losses that Colour makes: 5 bits per channel in
 * 15/16-bit colour, one alpha bit, grey taken from red, and alpha only where KeepsAlpha allows it.
 */
#include "tests/support/TgaFile.h"

#include <algorithm>

namespace pendrel::test {

namespace {

void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}

// Masking with 7 drops the run-length bit 8, so type 11 counts as grey like 3, and type 9 as
// mapped like 1.
bool Grey(const TgaLayout& l) { return (l.imageType & 7) == 3; }
bool Mapped(const TgaLayout& l) { return (l.imageType & 7) == 1; }
// The bits a colour is stored in: the map's entries or the pixels.
int ColourBits(const TgaLayout& l) { return Mapped(l) ? l.mapEntryBits : l.depth; }

// Attributes 0 to 2 discard alpha, and 3 or more keep it whenever the colour has room (16-bit
// grey, 16- or 32-bit colour); with no extension area (-1), alpha also needs non-zero descriptor
// alpha bits.
bool KeepsAlpha(const TgaLayout& l) {
  const int bits = ColourBits(l);
  const bool room = Grey(l) ? bits == 16 : bits == 16 || bits == 32;
  if (l.attributes >= 0 && l.attributes <= 2) return false;
  if (l.attributes >= 3) return room;
  return room && l.alphaBits > 0;
}

// One colour as the layout stores it.
std::string Colour(RGBA8 p, int bits, bool grey, const TgaLayout& l) {
  // Attributes 4 means premultiplied colour: 200 at alpha 128 becomes (25600 + 127) / 255 = 100.
  if (l.attributes == 4)
    for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>((p[k] * p[3] + 127) / 255);
  std::string out;
  if (grey) {
    out += static_cast<char>(p[0]);
    if (bits == 16) out += static_cast<char>(p[3]);
  } else if (bits == 15 || bits == 16) {
    // Packs 5 bits per channel with red highest: red 255, green 0, blue 8 gives 31<<10 | 1 =
    // 0x7C01; bit 15 carries alpha from 128 upward, in 16-bit only.
    unsigned v = (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3);
    if (bits == 16 && p[3] >= 128) v |= 0x8000;
    Put16(out, v);
  } else {
    // True colour is stored blue, green, red, then alpha.
    out += static_cast<char>(p[2]);
    out += static_cast<char>(p[1]);
    out += static_cast<char>(p[0]);
    if (bits == 32) out += static_cast<char>(p[3]);
  }
  return out;
}

// Packets over the pixels in file order: runs of two or more alike, raw
// stretches between them, 128 at most each, across row ends.
std::string RunLength(const std::vector<std::string>& items) {
  std::string out;
  size_t i = 0;
  while (i < items.size()) {
    size_t run = 1;
    while (i + run < items.size() && run < 128 && items[i + run] == items[i]) ++run;
    if (run >= 2) {
      // A run packet has the high bit set and count minus one in the low seven bits, so 128 alike
      // gives 0xFF; the repeated item follows once.
      out += static_cast<char>(0x80 | (run - 1));
      out += items[i];
      i += run;
      continue;
    }
    size_t raw = 1;
    // A raw stretch stops before any item that starts a pair, so items A B C C give raw A B and
    // then a run of two C.
    while (i + raw < items.size() && raw < 128 &&
           !(i + raw + 1 < items.size() && items[i + raw] == items[i + raw + 1]))
      ++raw;
    out += static_cast<char>(raw - 1);
    for (size_t k = 0; k < raw; ++k) out += items[i + k];
    i += raw;
  }
  return out;
}

// Widens a 5-bit channel back to 8 bits by repeating its top bits: 255 gives 248 | 7 = 255.
uint8_t FiveBits(uint8_t c) { return static_cast<uint8_t>((c >> 3) << 3 | (c >> 5)); }

}  // namespace

std::string EncodeTga(const std::vector<RGBA8>& pixels, int width, int height, const TgaLayout& l) {
  std::vector<RGBA8> map;
  // The map lists each distinct colour once, in the order it first appears in the pixels.
  if (Mapped(l))
    for (const RGBA8& p : pixels)
      if (std::find(map.begin(), map.end(), p) == map.end()) map.push_back(p);
  // For an unused map on a true-colour or grey picture, two fixed entries are written that the
  // pixels never index.
  if (l.unusedMap) map = {RGBA8{1, 2, 3, 4}, RGBA8{5, 6, 7, 8}};
  const bool hasMap = Mapped(l) || l.unusedMap;
  std::string out;
  out += static_cast<char>(l.id.size());
  out += static_cast<char>(hasMap ? 1 : 0);
  out += static_cast<char>(l.imageType);
  // The colour map spec holds first index, entry count and entry size; all three are zero when
  // there is no map.
  Put16(out, hasMap ? l.mapFirst : 0);
  Put16(out, hasMap ? static_cast<unsigned>(map.size()) : 0);
  out += static_cast<char>(hasMap ? l.mapEntryBits : 0);
  // The X and Y origins are both zero.
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<unsigned>(width));
  Put16(out, static_cast<unsigned>(height));
  out += static_cast<char>(l.depth);
  // In the descriptor, 0x10 marks right-to-left and 0x20 top-to-bottom, next to the alpha bits.
  out += static_cast<char>(l.alphaBits | (l.rightToLeft ? 0x10 : 0) | (l.topToBottom ? 0x20 : 0));
  out += l.id;
  for (const RGBA8& p : map) out += Colour(p, l.mapEntryBits, false, l);

  std::vector<std::string> items;
  for (int r = 0; r < height; ++r) {
    // Rows go out bottom-up unless topToBottom is set: with height 3, r = 0 reads pixel row y = 2.
    const int y = l.topToBottom ? r : height - 1 - r;
    for (int c = 0; c < width; ++c) {
      const int x = l.rightToLeft ? width - 1 - c : c;
      const RGBA8& p = pixels[static_cast<size_t>(y) * width + x];
      if (Mapped(l)) {
        // The index is the colour's map position plus mapFirst, written in one byte at depth 8 and
        // two little-endian bytes otherwise.
        const unsigned index = static_cast<unsigned>(std::find(map.begin(), map.end(), p) - map.begin()) + l.mapFirst;
        std::string item;
        if (l.depth == 8) item += static_cast<char>(index);
        else Put16(item, index);
        items.push_back(item);
      } else {
        items.push_back(Colour(p, l.depth, Grey(l), l));
      }
    }
  }
  if (l.imageType & 8) {
    out += RunLength(items);
  } else {
    for (const auto& item : items) out += item;
  }

  // The extension area is found through the footer, so attributes alone also produce a footer.
  if (l.footer || l.attributes >= 0) {
    size_t extension = 0;
    if (l.attributes >= 0) {
      extension = out.size();
      // The 495-byte area starts with its own size and keeps the attributes type in its last byte;
      // the other bytes stay zero.
      std::string area(495, '\0');
      area[0] = static_cast<char>(495 & 0xff);
      area[1] = static_cast<char>(495 >> 8);
      area[494] = static_cast<char>(l.attributes);
      out += area;
    }
    // The extension offset is written as 32-bit little-endian, zero when only the footer was asked
    // for; the four zero bytes after it are the developer offset.
    Put16(out, static_cast<unsigned>(extension & 0xffff));
    Put16(out, static_cast<unsigned>(extension >> 16));
    Put16(out, 0);
    Put16(out, 0);
    // The explicit length of 18 keeps the trailing NUL in the signature.
    out += std::string("TRUEVISION-XFILE.\0", 18);
  }
  return out;
}

RGBA8 TgaExpected(const RGBA8& p, const TgaLayout& l) {
  const int bits = ColourBits(l);
  const bool alpha = KeepsAlpha(l);
  // Grey returns the stored red in all three channels.
  if (Grey(l)) return {p[0], p[0], p[0], static_cast<uint8_t>(alpha ? p[3] : 255)};
  if (bits == 15 || bits == 16)
    return {FiveBits(p[0]), FiveBits(p[1]), FiveBits(p[2]), static_cast<uint8_t>(alpha ? (p[3] >= 128 ? 255 : 0) : 255)};
  return {p[0], p[1], p[2], static_cast<uint8_t>(alpha ? p[3] : 255)};
}

}  // namespace pendrel::test
