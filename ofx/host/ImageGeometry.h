#pragma once
// Where an image's pixels lie in the plug-in's pixel coordinates: the scales
// from the clip's region of definition to the content, and the origin from
// the clip's offset (and, for a picked source layer, how far it sits from
// the effect's own layer). Both image handles start from it.
#include "ofxCore.h"

namespace kavo::pendrel::OFX {

class ImageInstance;

struct ImageGeometry {
  double scaleX = 1.0;
  double scaleY = 1.0;
  // Never 0 nor non-finite.
  double pixelAspectRatio = 1.0;
  // x1, y1, x2, y2 of the content from the origin.
  OfxRectI full{0, 0, 0, 0};
};

ImageGeometry ComputeImageGeometry(const ImageInstance& image);

// The pixels of `full` that `region` (the plug-in's rectangle, uncapped)
// covers, widened to whole pixels; empty at the image's corner for a region
// that misses it or has a NaN side.
OfxRectI BoundsWithin(const OfxRectI& full, const OfxRectD& region);

}  // namespace kavo::pendrel::OFX
