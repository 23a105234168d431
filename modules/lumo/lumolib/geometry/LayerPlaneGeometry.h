#pragma once
// Projection helpers of a layer's plane: turning a clip edge so that a
// reference point lies on its negative side on screen, and mapping points
// given on a layer quad back into the quad's own coordinates after the quad
// was moved by a matrix.
#include <array>

#include "modules/lumo/lumolib/geometry/HalfPlane.h"
#include "modules/lumo/lumolib/geometry/TextureCoordGenerator.h"

namespace kavo::lumo::lib {

// Projects `reference` and the record's two ends by `matrix` and swaps the
// ends unless the reference lies clearly (beyond 1e-5) on the negative side
// of the projected edge. An edge whose ends project onto one point in x and y
// is left alone.
void OrientTriangleCounterClockwise(HalfPlane& record, const Matrix4& matrix, const Point3& reference);

// For each point p (relative to quad corner 0), the coordinates along the
// quad's edges q0-q1 and q0-q3 of the point moved by `matrix`, scaled to the
// untransformed edge lengths. A coordinate along an edge that the matrix
// collapses keeps the value already in `out`.
void TransformQuadCorners(const std::array<Point2, 4>& points, const Matrix4& matrix,
                          const std::array<Point3, 4>& quad, std::array<Point2, 4>& out);

}  // namespace kavo::lumo::lib
