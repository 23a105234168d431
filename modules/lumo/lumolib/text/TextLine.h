#pragma once
// One laid-out line of a paragraph: copies of its runs in visual order and
// where the line starts.
#include <vector>

#include "modules/lumo/lumolib/text/TextRun.h"

namespace kavo::lumo::lib {

struct TextLine {
  // The height of the line when it holds no text.
  float defaultHeight = 0.0f;
  // Visual order.
  std::vector<TextRun> runs;
  // Horizontal offset of the line's start.
  float x = 0.0f;
  // Baseline below the text's first baseline.
  float y = 0.0f;

  // Largest run ascent; the default height for a line without text.
  float Ascent() const;
  // Largest run descent; 0 for a line without text.
  float Descent() const;
  // Advance of the runs without trailing whitespace and without the last
  // glyph's letter spacing.
  float Width() const;
  // No runs, or a single empty one.
  bool HoldsNoText() const;
};

}  // namespace kavo::lumo::lib
