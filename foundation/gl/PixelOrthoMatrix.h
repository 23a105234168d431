#pragma once
#include <cstdint>

#include "foundation/zytl/matl/ZyMatrix.h"

namespace zytl::gl {

// Sets the viewport to (0, 0, viewportWidth, viewportHeight) and returns the
// orthographic projection of a width x height pixel image; with a pixel
// aspect other than 1 the image fills 1 / aspect of the width, centred.
zytl::matl::ZyMatrix<4, 4, float> PixelOrthoMatrix(int32_t width, int32_t height, int32_t viewportWidth,
                                                   int32_t viewportHeight, float pixelAspect);

}  // namespace zytl::gl
