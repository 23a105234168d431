/*
 * Shapes text with HarfBuzz on a FreeType face that each call opens and tears down before
 * returning, so calls share no state. ShapeWithHarfBuzz returns each glyph's id, cluster and 26.6
 * positions. HarfBuzzAdvance sums the advances in pixels, and FontHasCharacters checks the charmap
 * directly without shaping.
 */
#include "tests/lumolib/text/support/HarfBuzzOracle.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>

namespace pendrel::test {

std::vector<HarfBuzzOracleGlyph> ShapeWithHarfBuzz(const std::string& path, int faceIndex, unsigned ppem,
                                                   const std::u32string& text, bool rtl) {
  FT_Library library = nullptr;
  FT_Init_FreeType(&library);
  FT_Face face = nullptr;
  std::vector<HarfBuzzOracleGlyph> out;
  // A font that cannot be opened gives an empty glyph list, not an error.
  if (FT_New_Face(library, path.c_str(), faceIndex, &face) == 0) {
    FT_Set_Pixel_Sizes(face, ppem, ppem);
    // The referenced form takes its own hold on the face, so the face is released only after the
    // HarfBuzz font is destroyed below.
    hb_font_t* font = hb_ft_font_create_referenced(face);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.data()), static_cast<int>(text.size()), 0,
                        static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    // Script and language come from HarfBuzz's guess on the line above, but the direction is then
    // forced from rtl, overriding whatever was guessed.
    hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_shape(font, buffer, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
    for (unsigned i = 0; i < n; ++i)
      out.push_back({info[i].codepoint, info[i].cluster, pos[i].x_advance, pos[i].y_advance, pos[i].x_offset,
                     pos[i].y_offset});
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return out;
}

float HarfBuzzAdvance(const std::string& path, unsigned ppem, const std::u32string& text, bool rtl) {
  float sum = 0.0f;
  // Sizes under 13 ppem are shaped at 13. Asking for 10 therefore returns the advance at 13 ppem,
  // where an x_advance sum of 832 becomes 13.0 pixels.
  for (const HarfBuzzOracleGlyph& g : ShapeWithHarfBuzz(path, 0, ppem < 13 ? 13 : ppem, text, rtl))
    sum += static_cast<float>(g.xAdvance) / 64.0f;
  return sum;
}

bool FontHasCharacters(const std::string& path, const std::u32string& text) {
  FT_Library library = nullptr;
  FT_Init_FreeType(&library);
  FT_Face face = nullptr;
  // Starts false, so a font that cannot be opened reports false. Once the face is open it becomes
  // true, so empty text reports true. Glyph index 0 means the code point is unmapped.
  bool all = false;
  if (FT_New_Face(library, path.c_str(), 0, &face) == 0) {
    all = true;
    for (char32_t c : text) all = all && FT_Get_Char_Index(face, c) != 0;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return all;
}

}  // namespace pendrel::test
