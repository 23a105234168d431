#pragma once
// A text box laid out: paragraphs of shaped runs broken into lines, each line
// in visual order with its offset and baseline, and where the cursor is.
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/text/TextParagraph.h"
#include "siblings/project/text/TextBox.h"
#include "siblings/project/text/TextToken.h"

namespace kavo::lumo::lib {

class FreeTypeFont;
class UnicodeHelper;

class TextBoxLayout {
 public:
  // Lays out `box`, with the input method's text inserted after the box's
  // cursor while it edits. A misplaced surrogate in that text throws
  // std::out_of_range before anything is laid out.
  TextBoxLayout(FreeTypeFont& font, const std::shared_ptr<project::TextBox>& box,
                const std::shared_ptr<project::TextToken>& cursor);

  std::vector<TextParagraph> paragraphs;
  int32_t cursorParagraph = -1;
  int32_t cursorLine = 0;
  std::shared_ptr<project::TextToken> firstPreEditToken;
  std::shared_ptr<project::TextToken> lastPreEditToken;

  // From the first line's top to the last line's bottom.
  float TextHeight() const;
  // The first baseline in the box's y-up frame.
  float VerticalOffset(const project::TextBox& box) const;
  void LocateCursor(const std::shared_ptr<project::TextToken>& cursor);

 private:
  void InsertPreEdit(const project::TextBox& box, const std::shared_ptr<project::TextToken>& at, int32_t level,
                     UnicodeHelper& unicode);

  // Tokens that exist only in the layout: tokens link weakly, so the
  // composed text and the paragraph break put before a text that lacks
  // one live here.
  std::vector<std::shared_ptr<project::TextToken>> ownTokens_;
};

}  // namespace kavo::lumo::lib
