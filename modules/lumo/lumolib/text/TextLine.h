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
  // Per run (visual order): whether it is whitespace at the line's logical
  // end, standing at an edge of the line: right-to-left lines show it first,
  // left-to-right ones last.
  std::vector<bool> TrailingWhitespace() const;
  // Advance of the trailing whitespace shown before the line's first other
  // run: the pen starts that much before `x`, which is where the ink starts.
  float LeadingTrailingWidth() const;
  // No runs, or a single empty one.
  bool HoldsNoText() const;
};

}  // namespace kavo::lumo::lib
