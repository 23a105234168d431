#pragma once
// Whether a text would draw anything in its font: a face FreeType opens but
// loads no glyph of (a damaged file) draws an empty picture, which the text
// engine leaves quietly empty as it does for a layer.
#include <string>

#include "siblings/project/text/FontCache.h"

namespace kavo::lumo::lib {
class FreeTypeFont;
}

namespace pendrel::host {

// "no glyph of FAMILY (FILE) could be loaded" when `text` holds a character
// and not one of its glyphs loads in the face `engine` opens for `font`;
// empty otherwise. Leaves that face open in `engine`.
std::string UnloadableGlyphsMessage(kavo::lumo::lib::FreeTypeFont& engine, const kavo::project::FontCache::Font& font,
                                    const std::wstring& text);

}  // namespace pendrel::host
