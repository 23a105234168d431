#pragma once
// The outline callbacks the renderer library gives every FreeTypeFont:
// FT_Outline_Decompose calls them with the font as its user pointer. A
// move-to ends the open contour (moved into the glyph contours unless empty)
// and opens a new one; line-to, conic-to and cubic-to append one LineCurve,
// QuadraticCurve or CubicCurve. Points are in pixels, y up, already
// multiplied by the font's scale.
#include <ft2build.h>
#include FT_OUTLINE_H

namespace kavo::lumo {

FT_Outline_Funcs GlyphOutlineCallbacks();

}  // namespace kavo::lumo
