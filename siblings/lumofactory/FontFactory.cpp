/*
 * Builds a FreeTypeFont whose FreeType library, HarfBuzz buffer, shaper, glyph cache and font
 * cache all live in one shared holder. It returns an aliasing shared_ptr to the font inside that
 * holder. Every copy of the font therefore keeps all these parts alive, and they are destroyed
 * together in reverse member order.
 */
#include "siblings/lumofactory/FontFactory.h"

#include <hb-ft.h>

#include <stdexcept>

#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/GlyphCache.h"
#include "modules/lumo/lumolib/text/HarfBuzzShaper.h"
#include "siblings/lumofactory/GlyphOutlineCallbacks.h"
#include "siblings/project/text/FontCache.h"

namespace kavo::lumo {

namespace {

// Members go in reverse order: the font (and its face) before the shaper's
// buffer and the FreeType library.
struct FontHolder {
  struct Library {
    FT_Library handle = nullptr;
    ~Library() {
      if (handle) FT_Done_FreeType(handle);
    }
  } library;
  struct Buffer {
    hb_buffer_t* handle = nullptr;
    ~Buffer() {
      if (handle) hb_buffer_destroy(handle);
    }
  } buffer;
  lib::HarfBuzzShaper shaper;
  lib::GlyphCache glyphCache;
  std::shared_ptr<project::FontCache> cache;
  lib::FreeTypeFont font;
};

}  // namespace

std::shared_ptr<lib::FreeTypeFont> CreateFreeTypeFont(std::shared_ptr<project::FontCache> fontCache,
                                                      int64_t glyphCacheBudget) {
  auto holder = std::make_shared<FontHolder>();
  // On failure the handle is reset so that the Library destructor does not release a library that
  // never started. The holder is freed as the exception leaves.
  if (FT_Init_FreeType(&holder->library.handle) != 0) {
    holder->library.handle = nullptr;
    throw std::runtime_error("FreeType did not start");
  }
  holder->buffer.handle = hb_buffer_create();
  holder->shaper.buffer = holder->buffer.handle;
  // A null fontCache gets a fresh cache, so font.fontCache and fontConfig are never taken from a
  // null pointer.
  holder->cache = fontCache ? std::move(fontCache) : std::make_shared<project::FontCache>();
  lib::FreeTypeFont& font = holder->font;
  font.library = holder->library.handle;
  font.outlineFuncs = GlyphOutlineCallbacks();
  font.fontCache = holder->cache.get();
  font.fontConfig = holder->cache->Config();
  font.shaper = &holder->shaper;
  holder->glyphCache.SetBudget(glyphCacheBudget);
  font.glyphCache = &holder->glyphCache;
  // Aliasing constructor: the pointer is the font, but the ownership is the whole holder's.
  return std::shared_ptr<lib::FreeTypeFont>(holder, &font);
}

}  // namespace kavo::lumo
