#pragma once
// One vertex of a glyph contour handed to plug-ins: the point, the control
// of the segment that ends there and the control of the segment that
// starts there. A straight segment's control equals its point.

namespace kavo::lumo::lib {

struct TextBoxOutlineVertex {
  float x, y;
  float inX, inY;
  float outX, outY;
};
static_assert(sizeof(TextBoxOutlineVertex) == 24, "six floats, as plug-ins read them");

}  // namespace kavo::lumo::lib
