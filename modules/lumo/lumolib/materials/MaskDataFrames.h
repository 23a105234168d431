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

// One set of mask records per sample frame (MaskSampleFrames), sized width x
// height, appended to `target`'s frame lists; then the target's geometry is
// built. Without masks no set is appended, but the geometry step still runs.
// A null target with masks throws std::invalid_argument; property reads of
// another type throw boost::bad_get.
void BuildMaskDataForFrames(const std::vector<std::shared_ptr<kavo::project::Mask>>& masks, int32_t width,
                            int32_t height, const Renderer* renderer, int32_t first, int32_t last,
                            MaskDataList* target);

}  // namespace kavo::lumo::lib
