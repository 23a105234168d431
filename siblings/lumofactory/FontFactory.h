#pragma once
// The renderer library's making of its FreeTypeFont: its own FreeType
// library, the outline callbacks, the HarfBuzz shaping buffer and the font
// cache, all released with the font (the face first).
#include <memory>

namespace kavo::project {
class FontCache;
}

namespace kavo::lumo {

namespace lib {
class FreeTypeFont;
}

// `fontCache` empty: a cache over the system's fonts. The font's system
// store uses the cache's fontconfig configuration. No face is open and the
// current and default fonts are empty. The glyph cache is not made yet
// (null). Throws std::runtime_error when FreeType does not start.
std::shared_ptr<lib::FreeTypeFont> CreateFreeTypeFont(std::shared_ptr<project::FontCache> fontCache = nullptr);

}  // namespace kavo::lumo
