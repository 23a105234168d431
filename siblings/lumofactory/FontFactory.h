#pragma once
// The renderer library's making of its FreeTypeFont: its own FreeType
// library, the outline callbacks, the HarfBuzz shaping buffer and the font
// cache, all released with the font (the face first).
#include <cstdint>
#include <memory>

namespace kavo::project {
class FontCache;
}

namespace kavo::lumo {

namespace lib {
class FreeTypeFont;
}

// Outlines the renderer's glyph cache keeps unless told otherwise.
inline constexpr int64_t kDefaultGlyphCacheBudget = 8192;

// `fontCache` empty: a cache over the system's fonts. The font's system
// store uses the cache's fontconfig configuration. No face is open and the
// current and default fonts are empty. The glyph cache holds at most
// `glyphCacheBudget` outlines over all fonts (0: none cached). Throws
// std::runtime_error when FreeType does not start.
std::shared_ptr<lib::FreeTypeFont> CreateFreeTypeFont(std::shared_ptr<project::FontCache> fontCache = nullptr,
                                                      int64_t glyphCacheBudget = kDefaultGlyphCacheBudget);

}  // namespace kavo::lumo
