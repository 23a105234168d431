/*
 * Decodes TGA pictures in two stages. ParseHeader reads the 18-byte header into a Header, refuses
 * kinds and counts it does not accept, and checks that the bytes left could hold the pixels. With
 * the whole file at hand, it also lets the extension area decide what alpha means. DecodeTga then
 * feeds each stored pixel through a Resolver, which looks mapped indices up in a colour table
 * built once, into a Sink, which places pixels by the origin bits. Premultiplied pictures are
 * divided out last, and the other entry points run only the header stage.
 */
#include "siblings/project/assets/TgaImage.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

namespace kavo::project {

namespace {

constexpr size_t kHeaderSize = 18;
constexpr size_t kFooterSize = 26;
constexpr size_t kExtensionSize = 495;
constexpr size_t kAttributesAt = 494;  // in the extension area
// Example: type 10 is type 2 with this bit set, run-length true colour.
constexpr int kRunLength = 8;          // added to the type for run-length pictures
// The footer's last 18 bytes, its closing zero included.
constexpr char kSignature[] = "TRUEVISION-XFILE.";
// sizeof counts the closing zero, so the compare covers 18 bytes.
constexpr size_t kSignatureSize = sizeof kSignature;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool TgaRefuse(std::string* reason, std::string text) {
  if (reason) *reason = std::move(text);
  return false;
}

struct Header {
  int imageType = 0;
  bool mapped = false;
  bool grey = false;
  bool runLength = false;
  int mapFirst = 0;
  int mapLength = 0;
  int mapEntryBits = 0;
  int width = 0;
  int height = 0;
  int depth = 0;
  bool rightToLeft = false;
  bool topToBottom = false;
  size_t mapOffset = 0;
  size_t dataOffset = 0;
  int pixelBytes = 0;
  int entryBytes = 0;
  bool alpha = false;
  bool premultiplied = false;
};

// Whether a pixel (or colour map entry) of `bits` can carry alpha at all.
bool RoomForAlpha(int bits, bool grey) { return grey ? bits == 16 : bits == 16 || bits == 32; }

// `data` holds the file's first `available` bytes of `size`: the whole file
// but for the header check alone, which leaves the extension area unread.
bool ParseHeader(const uint8_t* data, size_t available, uint64_t size, int64_t maxPixels, Header& h,
                 std::string* reason) {
  if (!data || available < kHeaderSize || size < kHeaderSize)
    return TgaRefuse(reason, "too short for a TGA header (" + std::to_string(size) + " bytes)");
  const int idLength = data[0];
  const int mapType = data[1];
  h.imageType = data[2];
  h.mapFirst = U16(data + 3);
  h.mapLength = U16(data + 5);
  h.mapEntryBits = data[7];
  h.width = U16(data + 12);
  h.height = U16(data + 14);
  h.depth = data[16];
  const int descriptor = data[17];
  const int alphaBits = descriptor & 0x0f;
  h.rightToLeft = (descriptor & 0x10) != 0;
  h.topToBottom = (descriptor & 0x20) != 0;

  // Clearing the run-length bit leaves the base kind: 9 gives 1, 11 gives 3; 4 or 8 give bases
  // outside 1 to 3 and are refused.
  const int base = h.imageType & ~kRunLength;
  if (h.imageType == 0) return TgaRefuse(reason, "holds no picture (image type 0)");
  if (h.imageType > 11 || base < 1 || base > 3)
    return TgaRefuse(reason, "image type " + std::to_string(h.imageType) + " is not read");
  h.runLength = (h.imageType & kRunLength) != 0;
  h.mapped = base == 1;
  h.grey = base == 3;
  if (mapType > 1) return TgaRefuse(reason, "colour map type " + std::to_string(mapType) + " is not read");
  if (h.mapped && mapType != 1) return TgaRefuse(reason, "a colour-mapped picture without a colour map");
  if (mapType == 1) {
    if (h.mapEntryBits != 15 && h.mapEntryBits != 16 && h.mapEntryBits != 24 && h.mapEntryBits != 32)
      return TgaRefuse(reason, "colour map entries of " + std::to_string(h.mapEntryBits) + " bits are not read");
    if (h.mapped && h.mapLength == 0) return TgaRefuse(reason, "an empty colour map");
  }
  bool depthRead = false;
  if (h.mapped) depthRead = h.depth == 8 || h.depth == 16;
  else if (h.grey) depthRead = h.depth == 8 || h.depth == 16;
  else depthRead = h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32;
  if (!depthRead)
    return TgaRefuse(reason, std::to_string(h.depth) + "-bit pixels are not read in image type " +
                            std::to_string(h.imageType));
  if (h.width == 0 || h.height == 0)
    return TgaRefuse(reason, "no pixels (" + std::to_string(h.width) + " x " + std::to_string(h.height) + ")");
  // Width and height are 16-bit, so their product, at most about 4.3 billion, fits int64.
  const int64_t pixels = int64_t{h.width} * h.height;
  if (pixels > maxPixels)
    return TgaRefuse(reason, "too large (" + std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels)");
  if (descriptor & 0xc0) return TgaRefuse(reason, "interleaved rows are not read");

  // Bits rounded up to whole bytes: 15 bits take 2, 24 take 3.
  h.entryBytes = (h.mapEntryBits + 7) / 8;
  h.pixelBytes = (h.depth + 7) / 8;
  h.mapOffset = kHeaderSize + static_cast<size_t>(idLength);
  h.dataOffset = h.mapOffset + (mapType == 1 ? static_cast<size_t>(h.mapLength) * h.entryBytes : 0);
  // Compared with the whole size rather than the bytes at hand, so the header check can run on a
  // file's first bytes alone.
  if (h.dataOffset > size) return TgaRefuse(reason, "the colour map passes the end of the file");
  // Before anything is made of the counts: the bytes must be able to hold
  // the picture (a run-length packet gives at most 128 pixels).
  const uint64_t remaining = size - h.dataOffset;
  // Each packet holds a head byte and at least one pixel, so 1000 pixels of 3 bytes need at least
  // 8 × 4 = 32 bytes run-length, and exactly 3000 raw.
  const uint64_t needed = h.runLength ? static_cast<uint64_t>((pixels + 127) / 128) * (1u + h.pixelBytes)
                                      : static_cast<uint64_t>(pixels) * h.pixelBytes;
  if (needed > remaining)
    return TgaRefuse(reason, "the pixel data runs short: " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                            " pixels need " + (h.runLength ? "at least " : "") + std::to_string(needed) +
                            " bytes, " + std::to_string(remaining) + " remain");

  const int bits = h.mapped ? h.mapEntryBits : h.depth;
  const bool room = RoomForAlpha(bits, h.grey);
  // The descriptor's alpha bits count only where the pixel size has room for them.
  h.alpha = room && alphaBits > 0;
  // The extension area, where present, says what the alpha bits mean.
  if (available == size && HasTgaFooter(data, available)) {
    const uint64_t at = U32(data + size - kFooterSize);
    // The footer's first four bytes give the extension's offset; it must sit past the header and
    // end before the footer, and its first field must hold its own size, 495.
    if (at >= kHeaderSize && at + kExtensionSize <= size - kFooterSize && U16(data + at) == kExtensionSize) {
      const int attributes = data[at + kAttributesAt];
      // Attribute values above 4 leave the descriptor's verdict in place.
      if (attributes <= 2) h.alpha = false;  // none, or undefined data
      else if (attributes == 3) h.alpha = room;
      else if (attributes == 4) h.alpha = h.premultiplied = room;
    }
  }
  return true;
}

// Widens 5 bits to 8 by repeating the top bits in the low ones: 31 gives 255, 16 gives 132.
uint8_t Five(unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

// One stored colour as b, g, r, a.
void Texel(const uint8_t* p, int bits, bool grey, bool alpha, uint8_t out[4]) {
  if (grey) {
    out[0] = out[1] = out[2] = p[0];
    // The second byte is alpha only for 16-bit grey with alpha in use.
    out[3] = bits == 16 && alpha ? p[1] : 255;
  } else if (bits <= 16) {
    const unsigned v = U16(p);
    out[0] = Five(v & 31);
    out[1] = Five((v >> 5) & 31);
    out[2] = Five((v >> 10) & 31);
    // Five bits each for blue, green and red from the low bits up; the top bit is all-or-nothing
    // alpha.
    out[3] = bits == 16 && alpha ? ((v & 0x8000) ? 255 : 0) : 255;
  } else {
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
    out[3] = bits == 32 && alpha ? p[3] : 255;
  }
}

// Pixels in the file's order, put where the origin bits say they belong.
class Sink {
 public:
  Sink(uint8_t* out, const Header& h) : out_(out), h_(h) {}
  void Put(const uint8_t px[4]) {
    // x_ and row_ count pixels in file order and the origin bits flip them; without topToBottom
    // the file starts at the bottom, so with height 4, row 0 lands in output row 3.
    const int dx = h_.rightToLeft ? h_.width - 1 - x_ : x_;
    const int dy = h_.topToBottom ? row_ : h_.height - 1 - row_;
    std::memcpy(out_ + (static_cast<size_t>(dy) * h_.width + dx) * 4, px, 4);
    if (++x_ == h_.width) {
      x_ = 0;
      ++row_;
    }
  }

 private:
  uint8_t* out_;
  const Header& h_;
  int x_ = 0;
  int row_ = 0;
};

// The colour of the stored pixel at `p`: through the colour map for mapped
// pictures.
class Resolver {
 public:
  Resolver(const uint8_t* data, const Header& h) : h_(h) {
    // Only mapped pictures get a table, each entry decoded once to b, g, r, a and read as colour,
    // never grey.
    if (!h.mapped) return;
    map_.resize(static_cast<size_t>(h.mapLength) * 4);
    for (int i = 0; i < h.mapLength; ++i)
      Texel(data + h.mapOffset + static_cast<size_t>(i) * h.entryBytes, h.mapEntryBits, false, h.alpha,
            &map_[static_cast<size_t>(i) * 4]);
  }
  bool Resolve(const uint8_t* p, uint8_t out[4], std::string* reason) const {
    if (!h_.mapped) {
      Texel(p, h_.depth, h_.grey, h_.alpha, out);
      return true;
    }
    const int index = h_.depth == 8 ? p[0] : U16(p);
    // Indices are offset by mapFirst: with mapFirst 16 and 240 entries, 16 to 255 are valid, and
    // index 10 is refused.
    const int entry = index - h_.mapFirst;
    if (entry < 0 || entry >= h_.mapLength)
      return TgaRefuse(reason, "colour index " + std::to_string(index) + " lies outside the colour map (" +
                              std::to_string(h_.mapFirst) + " to " + std::to_string(h_.mapFirst + h_.mapLength - 1) +
                              ")");
    std::memcpy(out, &map_[static_cast<size_t>(entry) * 4], 4);
    return true;
  }

 private:
  const Header& h_;
  std::vector<uint8_t> map_;
};

void Unpremultiply(std::vector<uint8_t>& bgra) {
  for (size_t i = 0; i + 3 < bgra.size(); i += 4) {
    const unsigned a = bgra[i + 3];
    for (int k = 0; k < 3; ++k)
      bgra[i + k] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (bgra[i + k] * 255u + a / 2) / a));
  }
}

}  // namespace

bool NamedTga(const std::wstring& path) {
  if (path.size() < 4) return false;
  const std::wstring tail = path.substr(path.size() - 4);
  return tail[0] == L'.' && std::towlower(tail[1]) == L't' && std::towlower(tail[2]) == L'g' &&
         std::towlower(tail[3]) == L'a';
}

bool HasTgaFooter(const uint8_t* data, size_t size) {
  return data && size >= kHeaderSize + kFooterSize &&
         std::memcmp(data + size - kSignatureSize, kSignature, kSignatureSize) == 0;
}

bool LooksLikeTga(const uint8_t* data, size_t size) { return LooksLikeTgaHead(data, size, size); }

bool LooksLikeTgaHead(const uint8_t* head, size_t headSize, uint64_t fileSize) {
  Header h;
  // Plausible as far as the header goes, and the file can hold the picture.
  return ParseHeader(head, std::min<uint64_t>(headSize, fileSize), fileSize, INT64_MAX, h, nullptr);
}

bool ReadTgaInfo(const uint8_t* data, size_t size, int64_t maxPixels, TgaInfo& info, std::string* reason) {
  Header h;
  if (!ParseHeader(data, size, size, maxPixels, h, reason)) return false;
  info.width = h.width;
  info.height = h.height;
  info.alpha = h.alpha;
  return true;
}

bool DecodeTga(const uint8_t* data, size_t size, int64_t maxPixels, TgaPicture& picture, std::string* reason) {
  Header h;
  if (!ParseHeader(data, size, size, maxPixels, h, reason)) return false;
  const int64_t total = int64_t{h.width} * h.height;
  // total was capped by maxPixels in ParseHeader, so the caller bounds this buffer's size.
  std::vector<uint8_t> out(static_cast<size_t>(total) * 4);
  Sink sink(out.data(), h);
  const Resolver resolver(data, h);
  uint8_t px[4];
  size_t at = h.dataOffset;
  if (!h.runLength) {
    // ParseHeader checked that every pixel's bytes are there.
    for (int64_t i = 0; i < total; ++i, at += h.pixelBytes) {
      if (!resolver.Resolve(data + at, px, reason)) return false;
      sink.Put(px);
    }
  } else {
    int64_t done = 0;
    while (done < total) {
      // The number of packets is not known ahead, so each head byte first checks for the end of
      // the data.
      if (at >= size)
        return TgaRefuse(reason, "the run-length data ends after " + std::to_string(done) + " of " +
                                std::to_string(total) + " pixels");
      const uint8_t head = data[at++];
      // The low seven bits give 1 to 128 pixels; a set top bit marks one pixel repeated, otherwise
      // that many raw pixels follow.
      const int count = (head & 0x7f) + 1;
      if (count > total - done)
        return TgaRefuse(reason, "a packet of " + std::to_string(count) + " pixels passes the picture's end at pixel " +
                                std::to_string(done) + " of " + std::to_string(total));
      const size_t bytes = (head & 0x80) ? h.pixelBytes : static_cast<size_t>(count) * h.pixelBytes;
      // at is at most size here, so size - at cannot wrap.
      if (bytes > size - at)
        return TgaRefuse(reason, "the run-length data ends inside a packet at pixel " + std::to_string(done) + " of " +
                                std::to_string(total));
      if (head & 0x80) {
        if (!resolver.Resolve(data + at, px, reason)) return false;
        for (int k = 0; k < count; ++k) sink.Put(px);
      } else {
        for (int k = 0; k < count; ++k) {
          if (!resolver.Resolve(data + at + static_cast<size_t>(k) * h.pixelBytes, px, reason)) return false;
          sink.Put(px);
        }
      }
      at += bytes;
      done += count;
    }
  }
  // Premultiplied colour is undone only after every pixel is placed, so the picture holds straight
  // colour.
  if (h.premultiplied) Unpremultiply(out);
  picture.info.width = h.width;
  picture.info.height = h.height;
  picture.info.alpha = h.alpha;
  picture.bgra = std::move(out);
  return true;
}

}  // namespace kavo::project
