#pragma once
// One frame of a video asset drawn into a canvas. The frame comes from the
// first of: the named resource cache (hardware frames decoded before), the
// prefetched frames, the reader's hardware route, its software route.
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/canvas/Canvas.h"

namespace kavo::project {
class MediaAsset;
}

namespace kavo::lumo::lib {

struct TimelineDecoderState;

enum VideoFrameResult : int32_t {
  VideoFrame_Drawn = 0,
  VideoFrame_NoFrame = 1,  // outside the media, no usable reader, decode failed
};

// Draws frame `frame` (counted at `frameRate`) of `asset` into
// `destination` and sets the decoded size. A destination too small for the
// frame (or, at quality 0 and 1, any destination of a software frame) is
// replaced by a larger pooled canvas, handed back through `destination`;
// when it was the surface's active canvas, the new one becomes the active
// canvas too. With VideoFrame_NoFrame nothing is drawn or replaced. The
// state's renderer needs its GL members, current in this thread.
int32_t DecodeFrameToCanvas(TimelineDecoderState& decoderState, int32_t materialWidth, int32_t materialHeight,
                            const std::shared_ptr<kavo::project::MediaAsset>& asset, double frameRate, int32_t frame,
                            CanvasPtr& destination, int32_t& decodedWidth, int32_t& decodedHeight);

}  // namespace kavo::lumo::lib
