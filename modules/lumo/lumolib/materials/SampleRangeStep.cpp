/*
 * Uses a step of 1 without a renderer or its motion-blur renderer; otherwise the motion-blur
 * renderer computes the step for first..last.
 */
#include "modules/lumo/lumolib/materials/SampleRangeStep.h"

#include "modules/lumo/lumolib/camera/MotionBlurRenderer.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"

namespace kavo::lumo::lib {

int32_t SampleRangeStep(const Renderer* renderer, int32_t first, int32_t last) {
  if (!renderer || !renderer->MotionBlur()) return 1;
  return renderer->MotionBlur()->SampleStep(first, last);
}

}  // namespace kavo::lumo::lib
