#pragma once
// Bump maps drawn as normal maps: the first channel of an RGBA8 picture is
// read as height and replaced, in place, by the surface normal it implies.
#include <cstdint>

namespace kavo::lumo::lib {

// Central differences of the height (0..1), edges clamped; the normal
// (-dh/dx * strength, -dh/dy * strength, 1), normalised, is stored as
// (n * 0.5 + 0.5) * 255 in RGB with alpha 255. Rows are `rowBytes` apart.
void ConvertHeightToNormalMap(uint8_t* rgba, int32_t width, int32_t height, int64_t rowBytes, float strength);

}  // namespace kavo::lumo::lib
