#pragma once
// The step between motion-blur sample frames of a 3D layer's material: 1,
// or with a renderer whose motion blur takes n >= 2 samples,
// max(1, ceilf((last - first) / (n - 1))).
#include <cstdint>

namespace kavo::lumo::lib {

class Renderer;

int32_t SampleRangeStep(const Renderer* renderer, int32_t first, int32_t last);

}  // namespace kavo::lumo::lib
