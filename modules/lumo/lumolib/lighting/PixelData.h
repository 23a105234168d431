#pragma once
// The cube-face lookup the environment conversion paints from, beside the
// CPU copy of the image it paints.
#include <cstdint>

#include "modules/lumo/lumolib/images/PixelData.h"

namespace kavo::lumo::lib {

struct CubeTexel {
  int32_t face = 0;  // 0 -Z, 1 +X, 2 +Z, 3 -X, 4 +Y, 5 -Y
  int32_t x = 0;
  int32_t y = 0;
};

// Face numbers of CubeTexelForDirection -> index of the face in GL order
// (+X, -X, +Y, -Y, +Z, -Z).
inline constexpr int32_t kCubeFaceBuffer[6] = {5, 0, 4, 1, 2, 3};

// The face and texel of a cube of faceSize that the spherical-image direction
// (phi, theta) shows: an equal-area split into four side faces around the
// equator (|cos theta| <= 2/3) and two caps.
CubeTexel CubeTexelForDirection(int32_t faceSize, float phi, float theta);

}  // namespace kavo::lumo::lib
