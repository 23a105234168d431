#pragma once
// The frames whose masks a render needs, and the mask records built for
// them.
#include <cstdint>
#include <memory>
#include <vector>

namespace kavo::project {
class Mask;
}

namespace kavo::lumo::lib {

class MaskDataList;
class Renderer;

// first, first + step, ... up to last: step 1, or with motion blur on (the
// settings allow it and the renderer's motion blur is enabled with n >= 2
// samples) ceil((last - first) / (n - 1)), at least 1. Empty when last <
// first.
std::vector<int32_t> MaskSampleFrames(const Renderer* renderer, int32_t first, int32_t last);

// One set of mask records per sample frame, sized width x height, appended
// to `target`. A layer with masks throws std::logic_error: the mask records
// are not part of this build, and an unmasked picture must never stand in
// for a masked layer. Without masks there is nothing to append or build.
void BuildMaskDataForFrames(const std::vector<std::shared_ptr<kavo::project::Mask>>& masks, int32_t width,
                            int32_t height, const Renderer* renderer, int32_t first, int32_t last,
                            MaskDataList* target);

}  // namespace kavo::lumo::lib
