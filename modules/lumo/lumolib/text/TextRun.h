#pragma once
// A stretch of tokens sharing a font, a bidi level and a whitespace class,
// and the positioned glyphs shaping makes of it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/text/GlyphCluster.h"
#include "modules/lumo/lumolib/text/LayoutGlyph.h"
#include "modules/lumo/lumolib/text/RecycledAllocator.h"
#include "siblings/project/text/FontCache.h"
#include "siblings/project/text/TextToken.h"

namespace kavo::lumo::lib {

class FreeTypeFont;

// The PostScript names tried, in order, for the bold face of `postScriptName`.
std::vector<std::wstring> BoldFaceCandidates(const std::wstring& postScriptName);

struct TextRun {
  std::shared_ptr<project::TextToken> firstToken;
  // Exclusive; empty at the end of the text.
  std::shared_ptr<project::TextToken> endToken;
  bool whitespace = false;
  // HarfBuzz direction: 4 left to right, 5 right to left.
  int32_t direction = 4;
  int32_t level = 0;
  int32_t index = 0;
  // HarfBuzz output (visual) order.
  std::vector<LayoutGlyph, RecycledAllocator<LayoutGlyph>> glyphs;
  // Ascending cluster values.
  std::vector<GlyphCluster, RecycledAllocator<GlyphCluster>> clusters;
  // What the glyphs' outlines, formats and the clusters' tokens live in,
  // held once each: the cache's outline lists (which only grow), lone
  // outlines, the formats, the first token of each shaping (which holds the
  // tokens after it).
  HeldObjects held;
  float lineHeight = 0.0f;
  // Above and below the baseline, in pixels; both positive for text.
  float ascent = 0.0f;
  float descent = 0.0f;

  // Shapes the tokens from the first up to the end token with `font`,
  // appending glyphs and clusters and taking the metrics' maxima. No face:
  // no glyphs.
  void Shape(FreeTypeFont& font);
  // Sum of stretch × advance × horizontal scale + letter spacing.
  float Width() const;

 private:
  // Shape for any run: font choice, formats changing within the run, case
  // maps, code points of their own, runs shaped onto.
  void ShapeAnyRun(FreeTypeFont& font);
};

}  // namespace kavo::lumo::lib
