#pragma once
// The size of a layer picture after one effect of its chain, with how far
// that effect and all before it extended the picture past the edges of the
// picture that entered the chain (left and bottom are the sides at the
// picture's origin).
#include <cstdint>

namespace kavo::lumo::lib {

struct PostFilteredDimension {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t GrowLeft = 0;
  int32_t GrowRight = 0;
  int32_t GrowBottom = 0;
  int32_t GrowTop = 0;

  friend bool operator==(const PostFilteredDimension& a, const PostFilteredDimension& b) {
    return a.Width == b.Width && a.Height == b.Height && a.GrowLeft == b.GrowLeft && a.GrowRight == b.GrowRight &&
           a.GrowBottom == b.GrowBottom && a.GrowTop == b.GrowTop;
  }
  friend bool operator!=(const PostFilteredDimension& a, const PostFilteredDimension& b) { return !(a == b); }
};

}  // namespace kavo::lumo::lib
