#include "modules/lumo/lumolib/text/HarfBuzzShaper.h"

#include <hb-ft.h>

#include <algorithm>

namespace kavo::lumo::lib {

void HarfBuzzShaper::SyncFace(FT_FaceRec_* face) {
  if (font && fontFace == face && hb_ft_font_get_face(font) == face) return;
  ReleaseFont();
  fontFace = face;
  if (face) font = hb_ft_font_create_referenced(face);
}

void HarfBuzzShaper::ReleaseFont() {
  if (font) hb_font_destroy(font);
  font = nullptr;
  fontFace = nullptr;
}

std::vector<ShapedGlyph> HarfBuzzShaper::GetGlyphs() const {
  std::vector<ShapedGlyph> glyphs;
  GetGlyphs(glyphs);
  return glyphs;
}

void HarfBuzzShaper::GetGlyphs(std::vector<ShapedGlyph>& glyphs) const {
  glyphs.clear();
  if (!buffer) return;
  unsigned int count = 0, positions = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &positions);
  if (!info || !pos) return;
  count = std::min(count, positions);
  glyphs.resize(count);
  // Field by field into place: a whole record built aside and copied in
  // stalls on every glyph (its wide loads wait for the narrow stores).
  ShapedGlyph* out = glyphs.data();
  for (unsigned int i = 0; i < count; ++i) {
    out[i].glyphId = info[i].codepoint;
    out[i].mask = info[i].mask;
    out[i].cluster = info[i].cluster;
    out[i].xAdvance = pos[i].x_advance;
    out[i].yAdvance = pos[i].y_advance;
    out[i].xOffset = pos[i].x_offset;
    out[i].yOffset = pos[i].y_offset;
  }
}

}  // namespace kavo::lumo::lib
