#pragma once
// A text box laid out: paragraphs of shaped runs broken into lines, each line
// in visual order with its offset and baseline, and where the cursor is.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/zytl/matl/ZyMatrix.h"
#include "foundation/zytl/matl/ZyVector.h"
#include "modules/lumo/lumolib/text/TextParagraph.h"
#include "siblings/project/text/TextBox.h"
#include "siblings/project/text/TextToken.h"

namespace kavo::project {
class EffectInstance;
}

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

  // Gives every glyph its transform in the layer's frame (`base`: the box's
  // transform there), its opacity and its clip box, then lets the live,
  // enabled behaviour effects move, fade and clip characters; `layer` and
  // the two times are handed on to them unchanged. What a behaviour moves
  // is carried back to the character's glyphs in the layer's frame.
  void PlaceGlyphs(const std::shared_ptr<project::TextBox>& box,
                   const std::vector<std::weak_ptr<project::EffectInstance>>& behaviours,
                   const zytl::matl::ZyMatrix<4, 4, float>& base, const zytl::matl::ZyMatrix<4, 4, float>& layer,
                   int32_t layerTime, int32_t time);
  // The corners of the text handed to behaviours: the box in box mode, else
  // the lines' extent (x from the least line start to the greatest line
  // end; y from the first line's top to the last line's bottom).
  void TextCorners(const project::TextBox& box, zytl::matl::ZyPoint<2, float>& minimum,
                   zytl::matl::ZyPoint<2, float>& maximum) const;

 private:
  void InsertPreEdit(const project::TextBox& box, const std::shared_ptr<project::TextToken>& at, int32_t level,
                     UnicodeHelper& unicode);

  // Tokens that exist only in the layout: tokens link weakly, so the
  // composed text and the paragraph break put before a text that lacks
  // one live here.
  std::vector<std::shared_ptr<project::TextToken>> ownTokens_;
};

}  // namespace kavo::lumo::lib
