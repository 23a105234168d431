#pragma once
// The renderer library's text object: what the text engine draws and lays
// out with. The renderer holds it; the application hands it to the plug-in
// manager with the renderer.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/zytl/matl/ZyMatrix.h"
#include "modules/lumo/lumolib/text/TextBoxOutlineVertex.h"

namespace kavo::project {
class TextBox;
}

namespace kavo::lumo {

namespace lib {
class FreeTypeFont;
}

class LumoTextData {
 public:
  explicit LumoTextData(std::shared_ptr<lib::FreeTypeFont> font) : font_(std::move(font)) {}

  using TextOutlines = std::vector<std::vector<std::vector<TextBoxOutlineVertex>>>;

  // The outlines of `box`'s drawn glyphs (glyph, contour, vertex) through
  // `matrix`; glyphs without contours (spaces) or fully transparent give no
  // entry. Box text is placed at its box's corner.
  TextOutlines GetTextOutlines(const zytl::matl::ZyMatrix<4, 4, float>& matrix,
                               const std::shared_ptr<project::TextBox>& box, int32_t layerTime, int32_t time) const;

  // The text font; never empty for text data the renderer library made.
  const std::shared_ptr<lib::FreeTypeFont>& Font() const { return font_; }

 private:
  std::shared_ptr<lib::FreeTypeFont> font_;
};

}  // namespace kavo::lumo
