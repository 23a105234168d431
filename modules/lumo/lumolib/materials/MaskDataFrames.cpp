/*
 * Chooses the frames a render samples masks at and builds mask records for them. MaskSampleFrames
 * spreads frames over first..last by the motion blur sample count, and BuildMaskDataForFrames
 * appends one record set per frame before building the target's geometry.
 */
#include "modules/lumo/lumolib/materials/MaskDataFrames.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "modules/lumo/lumolib/camera/MotionBlurRenderer.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "siblings/project/masks/Mask.h"

namespace kavo::lumo::lib {

std::vector<int32_t> MaskSampleFrames(const Renderer* renderer, int32_t first, int32_t last) {
  int64_t step = 1;
  if (renderer && renderer->Settings().motionBlurAllowed && renderer->MotionBlur()->IsEnabled()) {
    const int32_t samples = renderer->MotionBlur()->maxSamples;
    if (samples >= 2) {
      const float span = static_cast<float>(last - first) / static_cast<float>(samples - 1);
      // For example, first 0, last 10 and 4 samples give span 3.33 and step 4, so the frames are
      // 0, 4 and 8, and the last frame is skipped.
      step = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(span)));
    }
  }
  std::vector<int32_t> frames;
  // A 64-bit counter keeps f += step from overflowing when last is near the int32 maximum.
  for (int64_t f = first; f <= last; f += step) frames.push_back(static_cast<int32_t>(f));
  return frames;
}

void BuildMaskDataForFrames(const std::vector<std::shared_ptr<kavo::project::Mask>>& masks, int32_t width,
                            int32_t height, const Renderer* renderer, int32_t first, int32_t last,
                            MaskDataList* target) {
  // A null target is accepted only when there is nothing to add.
  if (!target) {
    if (masks.empty()) return;
    throw std::invalid_argument("BuildMaskDataForFrames: no mask list to fill");
  }
  if (!masks.empty()) {
    for (const int32_t frame : MaskSampleFrames(renderer, first, last)) {
      std::vector<MaskDataPtr> set;
      set.reserve(masks.size());
      for (const auto& mask : masks) set.push_back(std::make_shared<MaskData>(*mask, width, height, frame));
      target->frames.push_back(std::move(set));
    }
  }
  // This runs even when no frame sets were appended.
  BuildMaskGeometry(*target);
}

}  // namespace kavo::lumo::lib
