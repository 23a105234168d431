// The glyph cache's side of FreeTypeFont: the font key and the cached outline
// of a glyph, built from the face on a miss.
#include <ft2build.h>
#include <hb.h>
#include FT_GLYPH_H

#include <string>

#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/GlyphCache.h"
#include "modules/lumo/lumolib/text/HarfBuzzShaper.h"
#include "modules/lumo/lumolib/text/tessellation/CharacterOutline.h"

namespace kavo::lumo::lib {

namespace {

// std::to_wstring formats through the C library: far dearer than the key's
// other work, and shaping builds a key per run.
void AppendDecimal(std::wstring& to, int32_t value) {
  wchar_t digits[12];
  int n = 0;
  // Through int64: the magnitude of INT32_MIN does not fit an int32.
  int64_t v = value;
  const bool negative = v < 0;
  if (negative) v = -v;
  do {
    digits[n++] = static_cast<wchar_t>(L'0' + v % 10);
    v /= 10;
  } while (v > 0);
  if (negative) to += L'-';
  while (n > 0) to += digits[--n];
}

}  // namespace

std::wstring GlyphCacheKey(const project::FontCache::Font& font) {
  std::wstring key = font.postScriptName.empty() ? font.alternativeName : font.postScriptName;
  key.reserve(key.size() + 24);
  key += L'/';
  AppendDecimal(key, font.faceIndex);
  key += L'/';
  AppendDecimal(key, font.namedInstanceId);
  return key;
}

bool FreeTypeFont::GetCharacterOutline(int32_t glyphIndex, const project::FontCache::Font& font, float pixelSize,
                                       float outlineWidth, std::shared_ptr<CharacterOutline>& result) {
  return GetCharacterOutline(glyphIndex, GlyphCacheKey(font), pixelSize, outlineWidth, result);
}

bool FreeTypeFont::GetCharacterOutline(int32_t glyphIndex, const std::wstring& key, float pixelSize,
                                       float outlineWidth, std::shared_ptr<CharacterOutline>& result) {
  bool cached = false;
  LookUpOutline(glyphIndex, key, pixelSize, outlineWidth, result, cached);
  return true;
}

void FreeTypeFont::GetCharacterOutlines(const hb_glyph_info_t* glyphs, size_t count, const std::wstring& key,
                                        float pixelSize, float outlineWidth, std::vector<CharacterOutline*>& results,
                                        HeldObjects& holders) {
  // Only grown: entries past `count` are left as they are.
  if (results.size() < count) results.resize(count);
  CharacterOutline** const out = results.data();
  bool cached = false;
  // The key found last, of a run before in the same font: what a find of it
  // would do to the cache is done already; the recount and trim every lookup
  // ends with are done here, and its list is searched below.
  if (count > 0 && glyphCache && glyphCache->IsLastFound(key)) {
    glyphCache->Recount();
    glyphCache->Evict(0);
    cached = true;
  }
  // The list last appended to `holders`.
  const CharacterCacheItem* held = nullptr;
  for (size_t i = 0; i < count;) {
    // After a hit the cache stands as that call left it, its count taken and
    // trimmed: the next find, recount and trim would change nothing, so only
    // the list is searched, for as many glyphs in a row as it holds.
    if (cached && glyphCache) {
      const GlyphCache::ItemPtr* list = nullptr;
      const size_t found = glyphCache->FindOutlinesAgain(
          count - i, [glyphs, i](size_t k) { return static_cast<int32_t>(glyphs[i + k].codepoint); }, pixelSize,
          out + i, &list);
      if (found > 0) {
        if (list->get() != held) {
          held = list->get();
          holders.push_back(*list);
        }
        for (size_t k = i; k < i + found; ++k) out[k]->SetOutlineWidths(outlineWidth, outlineWidth);
        i += found;
        continue;
      }
    }
    std::shared_ptr<CharacterOutline> outline;
    std::shared_ptr<CharacterCacheItem> list;
    LookUpOutline(static_cast<int32_t>(glyphs[i].codepoint), key, pixelSize, outlineWidth, outline, cached, &list);
    out[i] = outline.get();
    if (cached && list) {
      if (list.get() != held) {
        held = list.get();
        holders.push_back(std::move(list));
      }
    } else {
      // Built here: whether or not a list took it, the caller holds it.
      holders.push_back(std::move(outline));
    }
    ++i;
  }
}

void FreeTypeFont::LookUpOutline(int32_t glyphIndex, const std::wstring& key, float pixelSize, float outlineWidth,
                                 std::shared_ptr<CharacterOutline>& result, bool& cached,
                                 std::shared_ptr<CharacterCacheItem>* list) {
  cached = false;
  std::ptrdiff_t at = -1;
  const GlyphCache::ItemPtr* mapped =
      glyphCache ? glyphCache->FindOutline(key, glyphIndex, pixelSize, at) : nullptr;
  const bool found = mapped != nullptr;
  // The list may leave the cache in the trim below; a miss still appends to it.
  std::shared_ptr<CharacterCacheItem> item;
  if (at >= 0) {
    result = (**mapped)[static_cast<size_t>(at)];
    result->SetOutlineWidths(outlineWidth, outlineWidth);
    if (list) *list = *mapped;
  } else if (found) {
    item = *mapped;
  }
  // Lists grow outside the cache: count them again before trimming.
  if (glyphCache) {
    glyphCache->Recount();
    glyphCache->Evict(0);
  }
  if (at >= 0) {
    cached = true;
    return;
  }

  SetPixelSize(pixelSize);
  glyphContours.clear();
  GlyphOutlineDescription glyph;
  glyph.glyphIndex = glyphIndex;
  glyph.fontPath = currentFont_.filePath;
  glyph.pixelSize = pixelSize;
  if (face_) {
    // A negative index would wrap to a huge unsigned one: FreeType refuses it.
    if (FT_Load_Glyph(face_, static_cast<FT_UInt>(glyphIndex), FT_LOAD_DEFAULT) == 0) {
      flatteningTolerances = {10.0f, 0.1f, 0.01f, 0.001f};
      FT_Glyph ftGlyph = nullptr;
      if (FT_Get_Glyph(face_->glyph, &ftGlyph) == 0 && ftGlyph) {
        if (ftGlyph->format == FT_GLYPH_FORMAT_OUTLINE) {
          contourOpen = false;
          currentContour.clear();
          FT_Outline& outline = reinterpret_cast<FT_OutlineGlyph>(ftGlyph)->outline;
          if (outline.n_points > 0 && outline.n_contours > 0) FT_Outline_Decompose(&outline, &outlineFuncs, this);
        }
        FT_Done_Glyph(ftGlyph);
        if (contourOpen && !currentContour.empty()) {
          glyphContours.push_back(std::move(currentContour));
          currentContour.clear();
        }
        contourOpen = false;
      }
    }
    // Plain fractions of the EM: the glyph points carry the font scale, and
    // users multiply these by the text size themselves.
    const float units = face_->units_per_EM > 0 ? static_cast<float>(face_->units_per_EM) : 0.0f;
    if (units > 0.0f)
      glyph.metrics = {face_->ascender / units, face_->descender / units, face_->height / units};
  }
  glyph.contours = glyphContours;
  GlyphOutlineSettings settings;
  settings.negativeWidth = outlineWidth;
  settings.positiveWidth = outlineWidth;
  settings.tolerances = flatteningTolerances;
  settings.sizeScale = 1.0f;  // the callbacks have already scaled the points
  auto built = std::make_shared<CharacterOutline>(glyph, settings);
  // The constructor's bands have width 0: set them to the width recorded.
  if (outlineWidth != 0.0f) built->SetOutlineWidths(outlineWidth, outlineWidth);
  result = built;
  if (glyphCache) {
    if (found && item) {
      item->push_back(std::move(built));
    } else {
      glyphCache->Insert(key, std::make_shared<CharacterCacheItem>(CharacterCacheItem{std::move(built)}));
    }
  }
}

}  // namespace kavo::lumo::lib
