#include "modules/lumo/lumolib/text/TextLine.h"

#include <algorithm>

namespace kavo::lumo::lib {

bool TextLine::HoldsNoText() const {
  return runs.empty() || (runs.size() == 1 && runs.front().firstToken == runs.front().endToken);
}

float TextLine::Ascent() const {
  if (HoldsNoText()) return defaultHeight;
  float ascent = 0.0f;
  for (const TextRun& run : runs) ascent = std::max(ascent, run.ascent);
  return ascent;
}

float TextLine::Descent() const {
  if (HoldsNoText()) return 0.0f;
  float descent = 0.0f;
  for (const TextRun& run : runs) descent = std::max(descent, run.descent);
  return descent;
}

std::vector<bool> TextLine::TrailingWhitespace() const {
  // The runs were put in visual order by reversing, from the highest level
  // down to 1, every stretch at or above the level; reversing from level 1
  // up undoes it and gives the logical order back.
  std::vector<size_t> logical(runs.size());
  int32_t highest = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    logical[i] = i;
    highest = std::max(highest, runs[i].level);
  }
  for (int32_t v = 1; v <= highest; ++v)
    for (size_t i = 0; i < logical.size();) {
      if (runs[logical[i]].level < v) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < logical.size() && runs[logical[j]].level >= v) ++j;
      std::reverse(logical.begin() + static_cast<std::ptrdiff_t>(i), logical.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  std::vector<bool> logicalEnd(runs.size(), false);
  for (size_t k = logical.size(); k-- > 0 && runs[logical[k]].whitespace;) logicalEnd[logical[k]] = true;
  // Only what stands at an edge hangs there; whitespace that mixed levels put
  // between other runs still parts them.
  std::vector<bool> trailing(runs.size(), false);
  for (size_t i = 0; i < runs.size() && logicalEnd[i]; ++i) trailing[i] = true;
  for (size_t i = runs.size(); i-- > 0 && logicalEnd[i];) trailing[i] = true;
  return trailing;
}

float TextLine::LeadingTrailingWidth() const {
  const std::vector<bool> trailing = TrailingWhitespace();
  float lead = 0.0f;
  for (size_t i = 0; i < runs.size() && trailing[i]; ++i) lead += runs[i].Width();
  // A line of nothing but whitespace has no ink to lead to.
  return std::all_of(trailing.begin(), trailing.end(), [](bool t) { return t; }) ? 0.0f : lead;
}

float TextLine::Width() const {
  const std::vector<bool> trailing = TrailingWhitespace();
  float sum = 0.0f;
  const LayoutGlyph* last = nullptr;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (!trailing[i]) sum += runs[i].Width();
    if (!runs[i].glyphs.empty()) last = &runs[i].glyphs.back();
  }
  return last ? sum - last->letterSpacing : sum;
}

}  // namespace kavo::lumo::lib
