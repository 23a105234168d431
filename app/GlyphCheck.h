#pragma once
// Whether a text would draw anything in its font: a face FreeType opens but
// loads no glyph of (a damaged file), or one without outlines, draws an
// empty picture, and characters the font lacks draw as boxes, which the
// text engine does quietly as it does for a layer.
#include <string>

#include "siblings/project/text/FontCache.h"

namespace kavo::lumo::lib {
class FreeTypeFont;
}

namespace pendrel::host {

// "no glyph of FAMILY (FILE) could be loaded" when `text` holds a character
// and not one of its glyphs loads in the face `engine` opens for `font`, or
// that face has no outlines (bitmap strikes only); empty otherwise. Leaves
// that face open in `engine`.
std::string UnloadableGlyphsMessage(kavo::lumo::lib::FreeTypeFont& engine, const kavo::project::FontCache::Font& font,
                                    const std::wstring& text);

// "N characters have no glyph in FAMILY (FILE) and are drawn as boxes:
// U+XXXX ..." naming, in order and once each, the characters of `text` the
// face `engine` opens for `font` maps to no glyph (controls, spaces and
// invisible joiners and selectors aside); empty when it has them all.
std::string MissingGlyphsMessage(kavo::lumo::lib::FreeTypeFont& engine, const kavo::project::FontCache::Font& font,
                                 const std::wstring& text);

}  // namespace pendrel::host
