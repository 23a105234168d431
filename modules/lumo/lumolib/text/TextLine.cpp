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

float TextLine::Width() const {
  float sum = 0.0f, pending = 0.0f;
  const LayoutGlyph* last = nullptr;
  for (const TextRun& run : runs) {
    const float e = run.Width() + pending;
    if (run.whitespace) {
      pending = e;
    } else {
      sum += e;
      pending = 0.0f;
    }
    if (!run.glyphs.empty()) last = &run.glyphs.back();
  }
  return last ? sum - last->letterSpacing : sum;
}

}  // namespace kavo::lumo::lib
