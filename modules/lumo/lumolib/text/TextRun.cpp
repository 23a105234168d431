#include "modules/lumo/lumolib/text/TextRun.h"

#include <hb.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/HarfBuzzShaper.h"
#include "modules/lumo/lumolib/text/UnicodeHelper.h"
#include "modules/lumo/lumolib/text/tessellation/CharacterOutline.h"

namespace kavo::lumo::lib {

using project::TextToken;
using project::TextTokenFormat;

namespace {

constexpr float kSmallCapitalFactor = 0.75f;
constexpr float kScriptFactor = 0.583f;
constexpr float kScriptShift = 0.33f;

bool EndsWith(const std::wstring& s, const std::wstring& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::wstring ReplaceAll(std::wstring s, const std::wstring& from, const std::wstring& to) {
  for (size_t at = s.find(from); at != std::wstring::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// Appends the code points `p` stands for under capitalisation `k`.
void AppendCased(UnicodeHelper& unicode, uint32_t p, int32_t k, bool startsWord, std::vector<uint32_t>& out) {
  const bool capital = k == 1 || k == 2 || (k == 3 && startsWord);
  if (capital) {
    if (unicode.HasSpecialCasing(p)) {
      const SpecialCasing& casing = unicode.GetSpecialCasing(p);
      const auto& seq = k == 3 ? casing.title : casing.upper;
      out.insert(out.end(), seq.begin(), seq.end());
    } else {
      out.push_back(k == 3 ? unicode.ToTitle(p) : unicode.ToUpper(p));
    }
  } else if (k == 3 || k == 4) {
    if (unicode.HasSpecialCasing(p)) {
      const auto& seq = unicode.GetSpecialCasing(p).lower;
      out.insert(out.end(), seq.begin(), seq.end());
    } else {
      out.push_back(unicode.ToLower(p));
    }
  } else {
    out.push_back(p);
  }
}

// Room for `extra` more, growing geometrically: runs may be shaped onto a
// run again and again.
template <typename T, typename A>
void ReserveMore(std::vector<T, A>& v, size_t extra) {
  if (v.capacity() - v.size() < extra) v.reserve(std::max(v.size() + extra, 2 * v.capacity()));
}

// The glyph cache key of `font`, made again only when the run's font changes.
const std::wstring& RunFontKey(const project::FontCache::Font& font) {
  thread_local struct {
    bool made = false;
    std::wstring postScriptName, alternativeName;
    int32_t faceIndex = 0, namedInstanceId = 0;
    std::wstring key;
  } memo;
  // The full name counts only in place of an empty PostScript name.
  if (!memo.made || memo.faceIndex != font.faceIndex || memo.namedInstanceId != font.namedInstanceId ||
      memo.postScriptName != font.postScriptName ||
      (font.postScriptName.empty() && memo.alternativeName != font.alternativeName)) {
    memo.key = GlyphCacheKey(font);
    memo.postScriptName = font.postScriptName;
    memo.alternativeName = font.alternativeName;
    memo.faceIndex = font.faceIndex;
    memo.namedInstanceId = font.namedInstanceId;
    memo.made = true;
  }
  return memo.key;
}

// A line's heights so far, raised by each glyph placed on it.
struct RunHeights {
  float lineHeight;
  float ascent;
  float descent;
};

// Sets a shaped glyph's outline, offsets and advances (HarfBuzz units times
// `unit`, `shift` raising or lowering it) and raises the run's heights by
// its outline's metrics.
[[gnu::always_inline]] inline void PlaceGlyph(LayoutGlyph& g, const hb_glyph_position_t& q, CharacterOutline* drawn,
                                              float unit, float shift, float size, float lineSpacing,
                                              RunHeights& heights) {
  g.outline = Unowned<CharacterOutline>(drawn);
  const float oy = static_cast<float>(q.y_offset) * unit;
  g.xOffset = static_cast<float>(q.x_offset) * unit;
  g.yOffset = shift != 0.0f ? oy + shift : oy;
  g.xAdvance = static_cast<float>(q.x_advance) * unit;
  g.yAdvance = static_cast<float>(q.y_advance) * unit;
  if (drawn) {
    const auto& m = drawn->Metrics();
    heights.lineHeight = std::max(heights.lineHeight, m[2] * size * lineSpacing);
    heights.ascent = std::max(heights.ascent, m[0] * size + oy);
    // Descent is a distance below the baseline, as line and text heights
    // add it; the face's descender is negative there.
    heights.descent = std::max(heights.descent, -(m[1] * size + oy));
  }
}

// HarfBuzz's glyphs and positions for `count` code points shaped in the
// shaper's buffer in `direction`, read where HarfBuzz keeps them (paired as
// HarfBuzzShaper::GetGlyphs would pair them).
struct HarfBuzzGlyphs {
  const hb_glyph_info_t* info;
  const hb_glyph_position_t* position;
  size_t count;
};
[[gnu::always_inline]] inline HarfBuzzGlyphs ShapeCodePoints(HarfBuzzShaper& shaper, const uint32_t* codePoints,
                                                             size_t count, int32_t direction) {
  hb_buffer_t* const buffer = shaper.buffer;
  if (!shaper.bufferCleared) hb_buffer_clear_contents(buffer);
  hb_buffer_add_utf32(buffer, codePoints, static_cast<int>(count), 0, static_cast<int>(count));
  hb_buffer_guess_segment_properties(buffer);
  shaper.bufferCleared = false;
  hb_buffer_set_direction(buffer, static_cast<hb_direction_t>(direction));
  hb_shape(shaper.font, buffer, nullptr, 0);
  unsigned int infoCount = 0, positionCount = 0;
  const hb_glyph_info_t* const info = hb_buffer_get_glyph_infos(buffer, &infoCount);
  const hb_glyph_position_t* const position = hb_buffer_get_glyph_positions(buffer, &positionCount);
  return {info, position, info && position ? std::min<size_t>(infoCount, positionCount) : 0};
}

// The subscript shift takes the reduced size, the superscript's the full one.
float ScriptShift(const TextTokenFormat& f, float reduction, float size) {
  if (f.Script() == TextTokenFormat::ScriptSubscript) return -(kScriptShift * reduction * size);
  if (f.Script() == TextTokenFormat::ScriptSuperscript) return kScriptShift * size;
  return 0.0f;
}

// HarfBuzz's glyphs, their positions and outlines, and its units in pixels.
struct ShapedRow {
  const hb_glyph_info_t* info;
  const hb_glyph_position_t* position;
  CharacterOutline* const* outline;
  size_t count;
  float unit;
};

// Places the glyphs of a run shaped from empty in one format, a token per
// code point: nearly every run. HarfBuzz emits a cluster's glyphs together,
// clusters ascending left to right and descending right to left, so each
// cluster is made once, in ascending order, with its glyphs and tokens, and
// no pass counts or sorts them. False, the run emptied again, for any other
// order.
bool PlaceInOrder(TextRun& run, const ShapedRow& row, TextTokenFormat* format, float shift, float size,
                  size_t tokenCount) {
  const size_t count = row.count;
  const hb_glyph_info_t* const info = row.info;
  const hb_glyph_position_t* const position = row.position;
  const float unit = row.unit;
  const float lineSpacing = format->LineSpacing();
  // Each glyph is made as the format's and given its own as it is appended.
  const LayoutGlyph made(0, nullptr, Unowned<TextTokenFormat>(format));
  RunHeights heights{run.lineHeight, run.ascent, run.descent};
  run.glyphs.reserve(count);
  for (size_t i = 0; i < count; ++i)
    PlaceGlyph(run.glyphs.emplace_back(made), position[i], row.outline[i], unit, shift, size, lineSpacing, heights);

  // Clusters in ascending order: from the front left to right, from the
  // back right to left. Each takes its tokens once the next one's first
  // code point is known; the i-th code point is the i-th token of the chain.
  const bool fromBack = count > 1 && info[0].cluster > info[count - 1].cluster;
  run.clusters.reserve(count);
  LayoutGlyph* const glyphAt = run.glyphs.data();
  TextToken* walker = run.firstToken.get();
  size_t walkerAt = 0;
  GlyphCluster* last = nullptr;
  int32_t lastValue = 0;
  // The last cluster's tokens: the code points from its own up to `to`.
  const auto takeTokens = [&](size_t to) {
    to = std::min(to, tokenCount);
    const auto from = static_cast<size_t>(std::max(0, lastValue));
    for (; walkerAt < from && walker; ++walkerAt) walker = walker->NextPointer();
    for (; walkerAt < to && walker; ++walkerAt, walker = walker->NextPointer())
      last->tokens.push_back(Unowned<TextToken>(walker));
  };
  // One walk in ascending cluster order. A glyph with its neighbour's
  // cluster is that cluster's: the neighbour before it in visual order is
  // then not the cluster's last glyph, and walking from the back the
  // cluster's glyphs arrive last first.
  const std::ptrdiff_t step = fromBack ? -1 : 1;
  auto i = static_cast<std::ptrdiff_t>(fromBack ? count - 1 : 0);
  int32_t index = -1;
  for (size_t n = 0; n < count; ++n, i += step) {
    const auto value = static_cast<int32_t>(info[i].cluster);
    if (!last || value != lastValue) {
      if (last) {
        if (value < lastValue) {
          run.glyphs.clear();
          run.clusters.clear();
          return false;
        }
        takeTokens(static_cast<size_t>(std::max(0, value)));
      }
      last = &run.clusters.emplace_back(value, static_cast<int32_t>(i));
      lastValue = value;
      ++index;
    } else if (fromBack) {
      glyphAt[i].letterSpacing = 0.0f;
      InlineList<int32_t, 3>& list = last->glyphs;
      list.push_back(0);
      for (size_t m = list.size() - 1; m > 0; --m) list[m] = list[m - 1];
      list[0] = static_cast<int32_t>(i);
    } else {
      glyphAt[i - 1].letterSpacing = 0.0f;
      last->glyphs.push_back(static_cast<int32_t>(i));
    }
    glyphAt[i].clusterIndex = index;
  }
  if (last) takeTokens(tokenCount);
  run.lineHeight = heights.lineHeight;
  run.ascent = heights.ascent;
  run.descent = heights.descent;
  return true;
}

// The font a format chose last, bold search included, and its glyph cache
// key: the choice reads only the format's names and script and the font
// cache's answers, which never change, so an unmoved stamp in the same cache
// chooses the same record.
struct FontChoice {
  uint64_t stamp = 0;
  uint64_t cacheId = 0;
  const project::FontCache::Font* chosen = nullptr;
  bool keyed = false;
  std::wstring key;
};
thread_local FontChoice lastChoice;

// The face opened last for the remembered record: while no face of the font
// was opened or closed since, it is still open for that record.
struct OpenedFace {
  const FreeTypeFont* font = nullptr;
  const project::FontCache::Font* chosen = nullptr;
  uint64_t stamp = 0;
};
thread_local OpenedFace lastOpened;

// Per code point: the code point, its token and that token's format. The
// thread's buffers, kept between runs for their capacity and emptied on the
// way out. Tokens and formats are read without taking references: the run
// holds its first token, which holds the rest, and the tokens' text holds
// the formats while the run is shaped.
struct Scratch {
  std::vector<uint32_t> codePoints;
  std::vector<TextToken*> tokens;
  std::vector<TextTokenFormat*> formats;
  std::vector<CharacterOutline*> outlines;
};
thread_local Scratch shapeScratch;

// Nearly every run, shaped from empty: the font its format chose is
// remembered and its face still open, every token is in the run's format
// without a case map and stands for one code point. Shaped as the general
// road would, without the lists and lookups the other runs need. False, the
// run's glyphs, clusters and holdings still empty, for any other run.
[[gnu::noinline]] bool ShapeCommonRun(TextRun& run, FreeTypeFont& font) {
  std::shared_ptr<TextTokenFormat> runFormat = run.firstToken->Format();
  TextTokenFormat* const format = runFormat.get();
  const project::FontCache* const cache = font.fontCache;
  const FontChoice& choice = lastChoice;
  if (!format || !cache || !choice.keyed || choice.stamp != format->Stamp() || choice.cacheId != cache->Id() ||
      format->Capitalization() != TextTokenFormat::CapitalizationNone)
    return false;
  const OpenedFace& opened = lastOpened;
  const HarfBuzzShaper* const synced = font.shaper;
  if (opened.font != &font || opened.chosen != choice.chosen || opened.stamp != font.FaceStamp() || !font.Face() ||
      !synced || !synced->font || synced->fontFace != font.Face())
    return false;
  const float size = static_cast<float>(format->Size());
  const float reduction = format->Script() != TextTokenFormat::ScriptNormal ? kScriptFactor : 1.0f;
  const float pixelSize = reduction * size;
  font.SetPixelSize(pixelSize);
  HarfBuzzShaper* const shaper = font.shaper;
  if (!shaper || !shaper->buffer || !shaper->font) return false;

  std::vector<uint32_t>& codePoints = shapeScratch.codePoints;
  const TextToken* const end = run.endToken.get();
  for (const TextToken* t = run.firstToken.get(); t && t != end; t = t->NextPointer()) {
    const auto p = static_cast<uint32_t>(t->Character());
    if (t->FormatPointer() != format || p == 0) {
      codePoints.clear();
      return false;
    }
    codePoints.push_back(p);
  }
  const size_t tokenCount = codePoints.size();
  run.direction = (run.level & 1) | 4;
  const HarfBuzzGlyphs out = ShapeCodePoints(*shaper, codePoints.data(), tokenCount, run.direction);
  codePoints.clear();
  const hb_glyph_info_t* const shaped = out.info;
  const hb_glyph_position_t* const placedAt = out.position;
  const size_t count = out.count;

  // Below 13 px the face stays at 13: HarfBuzz's units carry the font scale.
  const float unit = font.Scale() / 64.0f;
  run.held.push_back(std::move(runFormat));
  run.held.push_back(run.firstToken);
  std::vector<CharacterOutline*>& outlines = shapeScratch.outlines;
  font.GetCharacterOutlines(shaped, count, choice.key, pixelSize, 0.0f, outlines, run.held);
  if (PlaceInOrder(run, ShapedRow{shaped, placedAt, outlines.data(), count, unit}, format,
                   ScriptShift(*format, reduction, size), size, tokenCount))
    return true;
  // Clusters in any other order: shaped again the general way.
  run.held.clear();
  return false;
}

}  // namespace

std::vector<std::wstring> BoldFaceCandidates(const std::wstring& n) {
  if (EndsWith(n, L"MT")) return {ReplaceAll(n, L"MT", L"-BoldMT")};
  if (EndsWith(n, L"-Regular")) return {ReplaceAll(n, L"-Regular", L"-Bold")};
  if (EndsWith(n, L" Regular")) return {ReplaceAll(n, L" Regular", L" Bold")};
  if (EndsWith(n, L"SC")) return {ReplaceAll(n, L"SC", L"-Bold")};
  return {n + L"-Bold", n + L" Bold"};
}

void TextRun::Shape(FreeTypeFont& font) {
  lineHeight = 0.0f;
  const bool empty = glyphs.empty() && clusters.empty();
  // Nothing points into what an empty run held.
  if (empty && !held.empty()) held.clear();
  if (!firstToken || firstToken == endToken) return;
  if (!empty || !ShapeCommonRun(*this, font)) ShapeAnyRun(font);
}

[[gnu::noinline]] void TextRun::ShapeAnyRun(FreeTypeFont& font) {
  // A token without a format is shaped in the plain format at the current size.
  std::shared_ptr<TextTokenFormat> runFormat = firstToken->Format();
  TextTokenFormat* const f0 = runFormat.get();
  if (!f0) runFormat = std::make_shared<TextTokenFormat>(static_cast<int32_t>(font.PixelSize()));
  // Only case maps ask for it.
  UnicodeHelper* unicodeHelper = nullptr;
  const auto unicode = [&]() -> UnicodeHelper& {
    if (!unicodeHelper) unicodeHelper = font.GetUnicodeHelper().get();
    return *unicodeHelper;
  };

  // Points at a record of the font cache or the font's default: both outlive
  // the run.
  static const project::FontCache::Font kNoFont;
  const project::FontCache::Font* chosen = &kNoFont;
  float size = font.PixelSize();
  float c = 1.0f;
  FontChoice& choice = lastChoice;
  const bool choosing = f0 && font.fontCache;
  const bool remembered = choosing && choice.stamp == f0->Stamp() && choice.cacheId == font.fontCache->Id();
  if (remembered) {
    chosen = choice.chosen;
  } else if (choosing) {
    chosen = &font.fontCache->GetFont(f0->PostScriptName(), f0->FontFamily(), f0->FullName());
  } else {
    try {
      chosen = &font.DefaultFont();
    } catch (const std::runtime_error&) {
      // nothing to open: the run stays empty below
    }
  }
  if (f0) {
    size = static_cast<float>(f0->Size());
    const uint32_t p = static_cast<uint32_t>(firstToken->Character());
    if (f0->Capitalization() == TextTokenFormat::CapitalizationSmallCapitals &&
        unicode().GetGeneralCategory(p) == GeneralCategory::Ll &&
        (unicode().HasSpecialCasing(p) || unicode().ToUpper(p) != p))
      c = kSmallCapitalFactor;
    if (f0->Script() != TextTokenFormat::ScriptNormal) {
      c *= kScriptFactor;
      if (choosing && !remembered) {
        for (const std::wstring& candidate : BoldFaceCandidates(f0->PostScriptName())) {
          const project::FontCache::Font& bold = font.fontCache->GetFont(candidate, L"----", L"----");
          if (bold.postScriptName == candidate) {
            chosen = &bold;
            break;
          }
        }
      }
    }
  }
  if (choosing && !remembered) {
    choice.stamp = f0->Stamp();
    choice.cacheId = font.fontCache->Id();
    choice.chosen = chosen;
    choice.keyed = false;
  }
  OpenedFace& opened = lastOpened;
  const HarfBuzzShaper* const synced = font.shaper;
  const bool stillOpen = remembered && opened.font == &font && opened.chosen == chosen &&
                         opened.stamp == font.FaceStamp() && font.Face() && synced && synced->font &&
                         synced->fontFace == font.Face();
  if (!stillOpen) {
    if (!font.OpenFace(*chosen)) return;
    opened.font = &font;
    opened.chosen = chosen;
    opened.stamp = font.FaceStamp();
  }
  const float pixelSize = c * size;
  font.SetPixelSize(pixelSize);
  HarfBuzzShaper* shaper = font.shaper;
  if (!shaper || !shaper->buffer || !shaper->font) return;

  Scratch& scratch = shapeScratch;
  // The outline list keeps its length: only grown, it rarely has entries
  // to zero.
  struct Emptier {
    Scratch& s;
    ~Emptier() {
      s.codePoints.clear();
      s.tokens.clear();
      s.formats.clear();
    }
  } emptier{scratch};
  std::vector<uint32_t>& codePoints = scratch.codePoints;
  std::vector<TextToken*>& tokens = scratch.tokens;
  std::vector<TextTokenFormat*>& formats = scratch.formats;
  const TextToken* const end = endToken.get();
  // Nearly every run is one format, one code point per token: the format
  // list is made only once a token leaves the run's format, the token list
  // only then or once a token stands for other than one code point (until
  // then the i-th code point is the i-th token of the chain).
  bool uniform = true;
  bool listed = false;
  const auto listUpTo = [&](const TextToken* t) {
    if (listed) return;
    listed = true;
    for (TextToken* u = firstToken.get(); u != t; u = u->NextPointer()) tokens.push_back(u);
  };
  for (TextToken* t = firstToken.get(); t && t != end; t = t->NextPointer()) {
    TextTokenFormat* const own = t->FormatPointer();
    const int32_t k = own ? own->Capitalization() : 0;
    const size_t before = codePoints.size();
    const uint32_t p = static_cast<uint32_t>(t->Character());
    if (own != f0 && uniform) {
      uniform = false;
      formats.assign(before, f0);
      listUpTo(t);
    }
    if (k == 0 && p != 0) {
      codePoints.push_back(p);
      if (!uniform) formats.push_back(own);
      if (listed) tokens.push_back(t);
      continue;
    }
    listUpTo(t);
    if (k != 0) {
      // Only title case asks where words start.
      bool startsWord = true;
      if (k == TextTokenFormat::CapitalizationTitleCase)
        if (const auto previous = t->Previous())
          startsWord = previous->Kind() == project::TextTokenLineStart ||
                       unicode().IsWhitespace(static_cast<uint32_t>(previous->Character()));
      AppendCased(unicode(), p, k, startsWord, codePoints);
      // Code points that map to 0 are dropped.
      codePoints.erase(std::remove(codePoints.begin() + static_cast<std::ptrdiff_t>(before), codePoints.end(), 0u),
                       codePoints.end());
    }
    if (!uniform) formats.resize(codePoints.size(), own);
    if (codePoints.size() == before + 1)
      tokens.push_back(t);
    else
      tokens.resize(codePoints.size(), t);
  }

  direction = (level & 1) | 4;
  const HarfBuzzGlyphs out = ShapeCodePoints(*shaper, codePoints.data(), codePoints.size(), direction);
  const hb_glyph_info_t* const shaped = out.info;
  const hb_glyph_position_t* const placedAt = out.position;
  const size_t count = out.count;

  // Below 13 px the face stays at 13: HarfBuzz's units carry the font scale.
  const float unit = font.Scale() / 64.0f;
  if (choosing && !choice.keyed) {
    choice.key = RunFontKey(*chosen);
    choice.keyed = true;
  }
  const std::wstring& fontKey = choosing ? choice.key : RunFontKey(*chosen);
  // The run holds each format its glyphs point at, once per format met.
  TextTokenFormat* const plain = runFormat.get();
  held.push_back(std::move(runFormat));
  // The clusters' tokens: the first one owns the rest of the chain, and the
  // run's first token may be set to another before the next shaping.
  held.push_back(firstToken);
  std::vector<CharacterOutline*>& outlines = scratch.outlines;
  font.GetCharacterOutlines(shaped, count, fontKey, pixelSize, 0.0f, outlines, held);
  CharacterOutline* const* const drawnAt = outlines.data();
  TextTokenFormat* const* const formatAt = formats.data();
  const size_t formatCount = formats.size();

  // HarfBuzz emits clusters monotonically: ascending left to right,
  // descending right to left. A run shaped from empty then puts each cluster
  // straight into its place in ascending order; a run shaped onto, or any
  // other order, searches and sorts below.
  bool placed = glyphs.empty() && clusters.empty();
  size_t groups = 0;
  int32_t step = 0;
  for (size_t i = 0; placed && i < count; ++i) {
    const auto v = static_cast<int32_t>(shaped[i].cluster);
    const auto before = i > 0 ? static_cast<int32_t>(shaped[i - 1].cluster) : v;
    if (i > 0 && v == before) continue;
    if (i > 0) {
      const int32_t way = v > before ? 1 : -1;
      placed = step == 0 || step == way;
      step = way;
    }
    ++groups;
  }
  ReserveMore(glyphs, count);
  if (placed)
    clusters.resize(groups);
  else
    ReserveMore(clusters, count);

  // Otherwise the last cluster usually matches, and a value beyond every one
  // seen is new. The map (below) is built only for the rest.
  int32_t lowest = 0;
  int32_t highest = 0;
  if (!placed && !clusters.empty()) {
    lowest = highest = clusters.front().cluster;
    for (const GlyphCluster& g : clusters) {
      lowest = std::min(lowest, g.cluster);
      highest = std::max(highest, g.cluster);
    }
  }

  // What the glyph's format gives, taken again only when the format changes.
  const TextTokenFormat* sharedFor = plain;
  TextTokenFormat* shared = plain;
  float shift = 0.0f;
  float lineSpacing = plain->LineSpacing();
  const auto shiftOf = [&](const TextTokenFormat& f) { return ScriptShift(f, c, size); };
  shift = shiftOf(*plain);
  // Each glyph is made as the run format's and given its own as it is
  // appended: written once, where filling ahead wrote every glyph twice.
  const LayoutGlyph made(0, nullptr, Unowned<TextTokenFormat>(plain));
  float spacing = made.letterSpacing;
  auto glyphIndex = static_cast<int32_t>(glyphs.size());
  LayoutGlyph* const glyphAt = glyphs.data();
  RunHeights runHeights{lineHeight, ascent, descent};
  // The glyph's format: that of the token at its cluster `v`, else the run's.
  const auto takeFormat = [&](int32_t v) __attribute__((always_inline)) {
    const TextTokenFormat* own = v >= 0 && static_cast<size_t>(v) < formatCount ? formatAt[v] : nullptr;
    if (!own) own = plain;
    if (own == sharedFor) return;
    sharedFor = own;
    if (own == plain) {
      shared = plain;
    } else {
      std::shared_ptr<TextTokenFormat> other = tokens[static_cast<size_t>(v)]->Format();
      shared = other.get();
      held.push_back(std::move(other));
    }
    lineSpacing = shared->LineSpacing();
    spacing = LayoutGlyph(0, nullptr, Unowned<TextTokenFormat>(shared)).letterSpacing;
    shift = shiftOf(*shared);
  };
  // Appends shaped glyph `i` to cluster `at` and takes its metrics.
  const auto append = [&](size_t i, size_t at) __attribute__((always_inline)) {
    LayoutGlyph& g = glyphs.emplace_back(made);
    g.clusterIndex = static_cast<int32_t>(at);
    g.format = Unowned<TextTokenFormat>(shared);
    g.letterSpacing = spacing;
    PlaceGlyph(g, placedAt[i], drawnAt[i], unit, shift, size, lineSpacing, runHeights);
  };
  if (placed) {
    // Each new value takes the next place: from the front left to right,
    // from the back right to left.
    const std::ptrdiff_t way = step < 0 ? -1 : 1;
    std::ptrdiff_t at = step < 0 ? static_cast<std::ptrdiff_t>(groups) : -1;
    GlyphCluster* const places = clusters.data();
    for (size_t i = 0; i < count; ++i, ++glyphIndex) {
      const auto v = static_cast<int32_t>(shaped[i].cluster);
      if (i == 0 || shaped[i - 1].cluster != shaped[i].cluster) {
        at += way;
        places[at].cluster = v;
      } else {
        // The cluster had a glyph already.
        glyphAt[glyphIndex - 1].letterSpacing = 0.0f;
      }
      places[at].glyphs.push_back(glyphIndex);
      if (!uniform) takeFormat(v);
      append(i, static_cast<size_t>(at));
    }
  } else {
    std::unordered_map<int32_t, size_t> clusterAt;
    bool mapped = false;
    for (size_t i = 0; i < count; ++i, ++glyphIndex) {
      const auto v = static_cast<int32_t>(shaped[i].cluster);
      bool existed = true;
      size_t at = 0;
      if (!clusters.empty() && clusters.back().cluster == v) {
        at = clusters.size() - 1;
      } else {
        const bool inside = !clusters.empty() && v >= lowest && v <= highest;
        if (inside && !mapped) {
          for (size_t j = 0; j < clusters.size(); ++j) clusterAt.emplace(clusters[j].cluster, j);
          mapped = true;
        }
        const auto it = inside ? clusterAt.find(v) : clusterAt.end();
        if (it != clusterAt.end()) {
          at = it->second;
        } else {
          existed = false;
          at = clusters.size();
          clusters.emplace_back(v);
          if (mapped) clusterAt.emplace(v, at);
          if (at == 0) lowest = highest = v;
          lowest = std::min(lowest, v);
          highest = std::max(highest, v);
        }
      }
      clusters[at].glyphs.push_back(glyphIndex);
      if (existed && glyphIndex > 0) glyphAt[glyphIndex - 1].letterSpacing = 0.0f;
      if (!uniform) takeFormat(v);
      append(i, at);
    }
  }
  lineHeight = runHeights.lineHeight;
  ascent = runHeights.ascent;
  descent = runHeights.descent;

  // Stable ascending order. Left-to-right output is in it already and
  // right-to-left output strictly descends: only a mixed run needs the sort.
  const auto byCluster = [](const GlyphCluster& a, const GlyphCluster& b) { return a.cluster < b.cluster; };
  const auto notDescending = [](const GlyphCluster& a, const GlyphCluster& b) { return a.cluster <= b.cluster; };
  if (placed) {
    // in place already
  } else if (std::adjacent_find(clusters.begin(), clusters.end(), notDescending) == clusters.end()) {
    std::reverse(clusters.begin(), clusters.end());
  } else if (!std::is_sorted(clusters.begin(), clusters.end(), byCluster)) {
    std::stable_sort(clusters.begin(), clusters.end(), byCluster);
  }
  // Unlisted, the code points' tokens are the chain's in turn; the clusters
  // ask for them in ascending order.
  const size_t tokenCount = listed ? tokens.size() : codePoints.size();
  TextToken* const* const tokenAt = tokens.data();
  TextToken* walker = firstToken.get();
  size_t walkerAt = 0;
  GlyphCluster* const clusterList = clusters.data();
  const size_t clusterCount = clusters.size();
  for (size_t i = 0; i < clusterCount; ++i) {
    GlyphCluster& cluster = clusterList[i];
    const auto from = static_cast<size_t>(std::max(0, cluster.cluster));
    const size_t to = std::min(
        i + 1 < clusterCount ? static_cast<size_t>(std::max(0, clusterList[i + 1].cluster)) : tokenCount, tokenCount);
    if (listed) {
      for (size_t t = from; t < to; ++t) cluster.tokens.push_back(Unowned<TextToken>(tokenAt[t]));
    } else {
      for (; walkerAt < from && walker; ++walkerAt) walker = walker->NextPointer();
      for (; walkerAt < to && walker; ++walkerAt, walker = walker->NextPointer())
        cluster.tokens.push_back(Unowned<TextToken>(walker));
    }
    if (!placed)
      for (int32_t g : cluster.glyphs) glyphs[static_cast<size_t>(g)].clusterIndex = static_cast<int32_t>(i);
  }
}

float TextRun::Width() const {
  float width = 0.0f;
  for (const LayoutGlyph& g : glyphs)
    width += g.stretch * g.xAdvance * (g.format ? g.format->HorizontalScale() : 1.0f) + g.letterSpacing;
  return width;
}

}  // namespace kavo::lumo::lib
