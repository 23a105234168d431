#include "app/GlyphCheck.h"

#include <hb.h>

#include <QChar>

#include <cstdio>
#include <vector>

#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/HarfBuzzShaper.h"
#include "platform/text/Utf.h"

namespace pendrel::host {
namespace {

std::string FontNamed(const kavo::project::FontCache::Font& font) {
  return kavo::platform::WideToUtf8(font.familyName) + " (" + kavo::platform::WideToUtf8(font.filePath) + ")";
}

// Characters no font draws: controls, spaces and line breaks, and the
// invisible marks that join, separate or select (ZWJ, ZWNJ, variation
// selectors, direction marks).
bool DrawsNothing(char32_t c) {
  if (c >= 0xFE00 && c <= 0xFE0F) return true;
  if (c >= 0xE0100 && c <= 0xE01EF) return true;
  if (c == 0x034F || c == 0x180B || c == 0x180C || c == 0x180D || c == 0x180F) return true;
  switch (QChar::category(static_cast<uint>(c))) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string UnloadableGlyphsMessage(kavo::lumo::lib::FreeTypeFont& engine, const kavo::project::FontCache::Font& font,
                                    const std::wstring& text) {
  // The engine falls back to another face when this one cannot be opened;
  // what it opens is what it draws with.
  engine.DefaultFont();
  if (!engine.OpenFace(font)) return std::string();
  FT_Face face = engine.Face();
  if (!face) return std::string();
  bool any = false;
  // A face of bitmap strikes only (colour emoji fonts) has no outline at
  // any size, and outlines are all the engine draws.
  const bool outlines = FT_IS_SCALABLE(face);
  for (const wchar_t c : text) {
    if (c == L'\n' || c == L'\r') continue;
    any = true;
    if (!outlines) break;
    const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
    // Unscaled: whether the glyph loads does not hang on a pixel size.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) == 0) return std::string();
  }
  if (!any) return std::string();
  return "no glyph of " + FontNamed(font) + " could be loaded";
}

std::string MissingGlyphsMessage(kavo::lumo::lib::FreeTypeFont& engine, const kavo::project::FontCache::Font& font,
                                 const std::wstring& text) {
  engine.DefaultFont();
  if (!engine.OpenFace(font) || !engine.Face()) return std::string();
  FT_Face face = engine.Face();
  // Asked as the shaper asks (HarfBuzz also finds a symbol font's
  // characters in its private-use map); FreeType's map without it.
  hb_font_t* shaping = engine.shaper ? engine.shaper->font : nullptr;
  std::vector<char32_t> missing;
  for (const wchar_t w : text) {
    const auto c = static_cast<char32_t>(w);
    if (DrawsNothing(c)) continue;
    hb_codepoint_t glyph = 0;
    const bool found = shaping ? hb_font_get_nominal_glyph(shaping, c, &glyph) && glyph != 0
                               : FT_Get_Char_Index(face, static_cast<FT_ULong>(c)) != 0;
    if (found) continue;
    bool seen = false;
    for (const char32_t m : missing) seen = seen || m == c;
    if (!seen) missing.push_back(c);
  }
  if (missing.empty()) return std::string();
  // One line, however long the text: the first few are enough to know them.
  constexpr size_t kNamed = 12;
  std::string codes;
  for (size_t i = 0; i < missing.size() && i < kNamed; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, " U+%04X", static_cast<unsigned>(missing[i]));
    codes += code;
  }
  if (missing.size() > kNamed) codes += " and " + std::to_string(missing.size() - kNamed) + " more";
  const bool one = missing.size() == 1;
  return std::to_string(missing.size()) + (one ? " character has" : " characters have") + " no glyph in " +
         FontNamed(font) + (one ? " and is drawn as a box:" : " and are drawn as boxes:") + codes;
}

}  // namespace pendrel::host
