#pragma once
// Placing a mask outline in a target's pixels.
#include <cstdint>

#include "foundation/zytl/matl/ZyMatrix.h"

namespace kavo::lumo::lib {

class BezierPath;

// workingCurves = curves offset by (offsetX, offsetY), projected by `matrix`
// and mapped to the pixels of a width x height target. A point behind the
// viewer (w < 0) is thrown a million times as far off the other side, so
// the outline through it leaves the target instead of folding back into
// it. Empties the fan and the segments, which makes the next draw rebuild.
void TransformQuadList(BezierPath& path, float offsetX, float offsetY, int32_t width, int32_t height,
                       const zytl::matl::ZyMatrix<4, 4, float>& matrix);

}  // namespace kavo::lumo::lib
