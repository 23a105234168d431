#pragma once
// Truevision TGA pictures, read by our own decoder: Qt's readers have no TGA
// reader on every system, and without the version 2 footer a TGA file is
// taken for an icon. Colour-mapped, true-colour and grey pictures (types
// 1, 2 and 3) and their run-length forms (9, 10, 11) of 8, 15, 16, 24 and
// 32 bits are read; anything else, and every count the bytes cannot back,
// is refused with a reason.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavo::project {

struct TgaInfo {
  int32_t width = 0;
  int32_t height = 0;
  bool alpha = false;  // the pixels carry alpha the picture uses
};

// Straight colour, top row first, b, g, r, a bytes per pixel (alpha 255
// where the picture has none).
struct TgaPicture {
  TgaInfo info;
  std::vector<uint8_t> bgra;
};

// True when the name ends in ".tga", in any case.
bool NamedTga(const std::wstring& path);
// True when the bytes end in the version 2 footer's signature.
bool HasTgaFooter(const uint8_t* data, size_t size);
// True when the header alone reads as a picture this decoder would try:
// how footerless files are told from other bytes.
bool LooksLikeTga(const uint8_t* data, size_t size);
// The same from a file's first bytes (18 suffice) and its size.
bool LooksLikeTgaHead(const uint8_t* head, size_t headSize, uint64_t fileSize);

// The size and alpha of the picture in `data` (the whole file), checked as
// far as the header and the file's size tell. False, with `reason` set,
// when the file is malformed or of a kind not read.
bool ReadTgaInfo(const uint8_t* data, size_t size, int64_t maxPixels, TgaInfo& info, std::string* reason);
// The picture itself. False, with `reason` set, as ReadTgaInfo, and when
// the pixel data runs short, a run passes the picture's end or a colour
// index lies outside the colour map.
bool DecodeTga(const uint8_t* data, size_t size, int64_t maxPixels, TgaPicture& picture, std::string* reason);

}  // namespace kavo::project
