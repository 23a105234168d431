#pragma once
// Applies a layer's masks to its rendered content (the surface's active
// canvas): the masks are composited one by one into the back canvas, the
// masks of several motion-blur samples averaged, and the content multiplied
// by the mask's alpha. The masked content ends as the current canvas.
#include <cstdint>
#include <memory>

namespace kavo::lumo::lib {

class Renderer;
struct LayerStageRecord;
class MaskDataList;

// 0 done (also when no mask takes part: the content is left as it is),
// 2 cancelled. With a stage record and at most one sample, the pass resumes
// from and stores the layer material cache's pictures. `masks` and `stage`
// may be null.
int32_t RenderLayerMasks(const std::shared_ptr<MaskDataList>& masks, Renderer& renderer, int32_t width,
                         int32_t height, int32_t quality, LayerStageRecord* stage);

}  // namespace kavo::lumo::lib
