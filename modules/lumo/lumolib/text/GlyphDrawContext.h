#pragma once
// Drawing laid-out glyphs with GL: what one layout draw hands to every glyph
// draw, one pass over the glyphs, and one glyph in one layer (its fill, one
// of its stroke bands, its decorations). Programs, targets and blending are
// the caller's; vertex data comes from client memory or the stream buffer.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/zytl/matl/ZyMatrix.h"
#include "siblings/project/text/FontCache.h"
#include "siblings/project/text/TextTokenFormat.h"
#include "siblings/project/values/KavoColor.h"

namespace kavo::project {
class TextBox;
}

namespace zytl::gl {
class ZyVertexBufferObject;
}

namespace kavo::lumo::lib {

class FreeTypeFont;
struct LayoutGlyph;
class TextBoxLayout;

struct GlyphDrawContext {
  // The font of the glyph being drawn (its decoration metrics), resolved
  // for `fontFormat` when a decoration first needs it.
  project::FontCache::Font font;
  const project::TextTokenFormat* fontFormat = nullptr;
  bool fontResolved = false;
  // Its colour member caches the colour last uploaded.
  FreeTypeFont* owner = nullptr;
  float size = 0.0f;
  project::KavoColor colour{0.0f, 0.0f, 0.0f, 0.0f};
  // The glyph's stroke outlines, widths made cumulative, for `outlineFormat`.
  std::vector<project::TextTokenFormat::Outline> outlines;
  const project::TextTokenFormat* outlineFormat = nullptr;
  const zytl::matl::ZyMatrix<4, 4, float>* modelMatrix = nullptr;
  std::shared_ptr<void> keepAlive;
  int32_t modelLocation = -1;
  int32_t normalLocation = -1;
  const zytl::matl::ZyMatrix<4, 4, float>* viewMatrix = nullptr;
  int32_t clipFlagLocation = 0;
  int32_t clipBoxLocation = 0;
  bool linearColour = false;
  float opacity = 1.0f;
  int32_t colourLocation = -1;
  // May be null: bands are drawn from client memory then.
  std::shared_ptr<zytl::gl::ZyVertexBufferObject> streamBuffer;
};

// Uploads `colour` (alpha times the context's opacity, premultiplied) unless
// it is the colour last uploaded.
void UploadGlyphColour(GlyphDrawContext& context, const project::KavoColor& colour);

// One pass over the drawn lines of `layout`: `layer` 0 the fills, -k the
// k-th stroke outline of location 0, +k that of the other locations. Box
// text skips lines above the box's inner top and stops at the first line
// below its inner bottom.
void DrawGlyphPass(const TextBoxLayout& layout, const project::TextBox& box, GlyphDrawContext& context,
                   int32_t layer, bool drawGeometry, bool drawDecorations);

// One glyph in one layer; `continuesLeft`/`continuesRight`: its decoration
// joins the neighbour's there (no end pad).
void DrawLayoutGlyph(GlyphDrawContext& context, const LayoutGlyph& glyph, int32_t layer, bool drawGeometry,
                     bool drawDecorations, bool continuesLeft, bool continuesRight);

}  // namespace kavo::lumo::lib
