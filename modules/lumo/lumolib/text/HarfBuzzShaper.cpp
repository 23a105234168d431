#include "modules/lumo/lumolib/text/HarfBuzzShaper.h"

#include <hb-ft.h>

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

}  // namespace kavo::lumo::lib
