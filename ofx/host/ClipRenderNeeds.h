#pragma once
// What one input clip needs for a render: the region the plug-in reads and
// the frames it reads, filled by the regions-of-interest and frames-needed
// actions.
#include <memory>
#include <vector>

#include "ofxCore.h"

namespace kavo::pendrel::OFX {

class ClipInstance;

struct ClipRenderNeeds {
  std::weak_ptr<ClipInstance> clip;
  OfxRectD regionOfInterest{0, 0, 0, 0};
  // Minimum and maximum, both included.
  std::vector<OfxRangeD> frameRanges;
};

}  // namespace kavo::pendrel::OFX
