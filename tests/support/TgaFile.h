#pragma once
// TGA files for tests, written from straight-colour pixels in any of the
// layouts a reader meets: an encoder of its own, kept apart from the
// decoder it checks.
#include <string>
#include <vector>

#include "tests/support/Pixels.h"

namespace pendrel::test {

struct TgaLayout {
  int imageType = 2;      // 1, 2, 3 or their run-length forms 9, 10, 11
  int depth = 32;         // bits a pixel; index bits for colour-mapped pictures
  int mapEntryBits = 24;  // colour map entries (colour-mapped pictures)
  int mapFirst = 0;       // the first entry's index
  int alphaBits = 8;      // the descriptor's alpha bits
  bool rightToLeft = false;
  bool topToBottom = false;
  std::string id;          // the image ID field
  bool unusedMap = false;  // a colour map on a true-colour or grey picture
  bool footer = false;     // the version 2 footer
  int attributes = -1;     // the extension area's alpha kind (0 to 4); -1: none
};

// `pixels` rows top row first, straight colour (grey pictures store red).
// Colour-mapped pictures get the picture's distinct colours as their map.
std::string EncodeTga(const std::vector<RGBA8>& pixels, int width, int height, const TgaLayout& layout);

// The pixel a reader gets back from `layout`: the precision the layout
// keeps, opaque where it keeps no alpha. Premultiplied files (attributes 4)
// round-trip only within 255 / alpha levels.
RGBA8 TgaExpected(const RGBA8& pixel, const TgaLayout& layout);

}  // namespace pendrel::test
