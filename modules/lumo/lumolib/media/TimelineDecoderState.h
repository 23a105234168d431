#pragma once
// The timeline decoder's state the renderer reads: whether prefetched
// frames may be used, whether hardware decoding may be tried, and the
// prefetched frames. Made and filled by the application's prefetcher.
#include "modules/lumo/lumolib/media/PrefetchedFrameTable.h"

namespace kavo::lumo::lib {

class Renderer;

struct TimelineDecoderState {
  Renderer* renderer = nullptr;
  // Both must be set for the prefetched frames to be looked at.
  bool prefetchEnabled = false;
  bool prefetchRunning = false;
  bool allowHardwareDecoding = false;
  PrefetchedFrameTable prefetched;
};

}  // namespace kavo::lumo::lib
