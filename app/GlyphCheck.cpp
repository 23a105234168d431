#include "app/GlyphCheck.h"

#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "platform/text/Utf.h"

namespace pendrel::host {

std::string UnloadableGlyphsMessage(kavo::lumo::lib::FreeTypeFont& engine, const kavo::project::FontCache::Font& font,
                                    const std::wstring& text) {
  // The engine falls back to another face when this one cannot be opened;
  // what it opens is what it draws with.
  engine.DefaultFont();
  if (!engine.OpenFace(font)) return std::string();
  FT_Face face = engine.Face();
  if (!face) return std::string();
  bool any = false;
  for (const wchar_t c : text) {
    if (c == L'\n' || c == L'\r') continue;
    any = true;
    const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
    // Unscaled: whether the glyph loads does not hang on a pixel size.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) == 0) return std::string();
  }
  if (!any) return std::string();
  return "no glyph of " + kavo::platform::WideToUtf8(font.familyName) + " (" +
         kavo::platform::WideToUtf8(font.filePath) + ") could be loaded";
}

}  // namespace pendrel::host
