#pragma once
// The uniform locations of the two ambient-occlusion programs. Each program
// reads only some of them; the others stay -1.
#include <cstdint>

namespace kavo::lumo::lib {

struct AmbientOcclusionUniforms {
  int32_t clipEyeMatrix = -1;
  int32_t posTexture = -1;
  int32_t posTopRight = -1;
  int32_t posDim = -1;
  int32_t normalTexture = -1;
  int32_t normalTopRight = -1;
  int32_t toBlurTexture = -1;
  int32_t toBlurTopRight = -1;
  int32_t toBlurDim = -1;
  int32_t sampleCount = -1;
  int32_t sampleRadius = -1;
  int32_t intensity = -1;
  int32_t depthScale = -1;
  int32_t bias = -1;
  int32_t blurRadius = -1;
  int32_t depthFallOff = -1;
};
static_assert(sizeof(AmbientOcclusionUniforms) == 16 * sizeof(int32_t), "sixteen locations");

}  // namespace kavo::lumo::lib
