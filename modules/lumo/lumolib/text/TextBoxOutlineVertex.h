#pragma once
// One vertex of a glyph contour handed to plug-ins as a closed cubic path:
// the point and the handles of the segments that end and start there.
namespace kavo::lumo {

struct TextBoxOutlineVertex {
  float x, y;
  // Of the segment ending here; the point itself for a straight one.
  float inX, inY;
  // Of the segment starting here.
  float outX, outY;
};

static_assert(sizeof(TextBoxOutlineVertex) == 24, "six floats");

}  // namespace kavo::lumo
