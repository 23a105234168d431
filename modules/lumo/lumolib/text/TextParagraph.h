#pragma once
// One paragraph of a laid-out text box: its runs in text order and the
// lines they are broken into.
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/text/TextLine.h"
#include "modules/lumo/lumolib/text/TextRun.h"
#include "siblings/project/text/TextToken.h"

namespace kavo::lumo::lib {

class FreeTypeFont;

// The height of a line without any format to take it from.
constexpr float kDefaultLineHeight = 12.0f;

struct TextParagraph {
  // The paragraph break that opens the paragraph.
  std::shared_ptr<project::TextToken> paragraphToken;
  int32_t alignment = 0;
  // Text order.
  std::vector<TextRun> runs;
  std::vector<TextLine> lines;
  // 4 for an even, 5 for an odd paragraph level.
  int32_t direction = 4;

  // Shapes the runs, splits those wider than `width` (less the paragraph's
  // indentation) at line-break opportunities, fills the lines and puts each
  // line's runs in visual order. `box`: the indentation on both sides counts.
  void BreakLines(FreeTypeFont& font, float width, bool box);
};

}  // namespace kavo::lumo::lib
