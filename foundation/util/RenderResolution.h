#pragma once
// The renderer's resolution code for a render scale and quality mode, as the
// After Effects host and the texture callbacks ask for pictures.
#include <cstdint>

namespace kavo::pendrel {

// 0 quarter, 1 half (both scales, within the fuzzy tolerance), otherwise 2
// full, or 3 full in quality mode 1.
int32_t RenderResolutionFromScale(float scaleX, float scaleY, int32_t qualityMode);

}  // namespace kavo::pendrel
