#pragma once
// HarfBuzz over a FreeType face of the test's own: the independent answer
// the text shaping and layout tests compare against.
#include <cstdint>
#include <string>
#include <vector>

namespace pendrel::test {

struct HarfBuzzOracleGlyph {
  uint32_t id, cluster;
  // 26.6 units at the pixel size asked for.
  int32_t xAdvance, yAdvance, xOffset, yOffset;
};

// Shapes `text` in face `faceIndex` of the font file at `ppem` pixels, left
// to right or right to left, with HarfBuzz's own script guess.
std::vector<HarfBuzzOracleGlyph> ShapeWithHarfBuzz(const std::string& path, int faceIndex, unsigned ppem,
                                                   const std::u32string& text, bool rtl);

// The summed advance of `text` in pixels (at least 13 ppem).
float HarfBuzzAdvance(const std::string& path, unsigned ppem, const std::u32string& text, bool rtl = false);

// Whether the font maps every code point of `text`.
bool FontHasCharacters(const std::string& path, const std::u32string& text);

}  // namespace pendrel::test
