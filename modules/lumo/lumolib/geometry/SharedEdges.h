#pragma once
// Which edges of a 3D group's pictures lie on the outline of the whole
// group as a camera sees it. The lit programs cover a pixel that an edge
// crosses by the picture's area over it; where two pictures share an edge
// that share would be taken twice: blended over each other the pixels of a
// seam would let the frame through, and a fold (the outline of a box) would
// cover its pixels more than its area.
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/geometry/TextureCoordGenerator.h"

namespace kavo::lumo::lib {

class TriangleList;

// What the programs do at one edge of a picture.
enum PictureEdgeMode : uint8_t {
  PictureEdge_Area = 0,    // the outline: the pixel's area on the inner side
  PictureEdge_Seam = 1,    // another picture goes on beyond it: whole pixels by their centres
  PictureEdge_Folded = 2,  // a nearer picture shares it on the same side: nothing within a pixel or so of it
};

// Two bits a picture edge, in the order of the picture's texture axes: the
// edge at u = 0, at u = 1, at v = 0, at v = 1. 0 is every edge on the outline.
using PictureEdgeModes = uint8_t;
PictureEdgeModes WithEdgeMode(PictureEdgeModes modes, int edge, PictureEdgeMode mode);
PictureEdgeMode EdgeModeOf(PictureEdgeModes modes, int edge);

// The modes of every list of `lists` (in drawing order, back to front) seen
// through `clip` (world to clip space). Lists cut from one layer share its
// picture and never meet each other at a picture edge; an edge is shared
// when another picture has an edge with the same ends. Lists without a
// picture get 0.
std::vector<PictureEdgeModes> SharedPictureEdges(const std::vector<std::shared_ptr<TriangleList>>& lists,
                                                 const Matrix4& clip);

}  // namespace kavo::lumo::lib
