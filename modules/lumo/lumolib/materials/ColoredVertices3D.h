#pragma once
// Coloured triangles in 3D: (x, y, z, r, g, b, a), 28 bytes a vertex, at
// attributes 0 and 3.
#include <cstdint>

namespace kavo::lumo::lib {

void DrawColoredVertices3D(const float* vertices, int32_t count, uint32_t mode);

}  // namespace kavo::lumo::lib
