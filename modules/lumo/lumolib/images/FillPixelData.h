#pragma once
// An image asset's pixels into a PixelData.
#include <cstdint>

#include "modules/lumo/lumolib/images/PixelData.h"

namespace kavo::project {
class ImageAsset;
}

namespace kavo::lumo::lib {

// The asset's GetPixels(dataType, maxWidth, maxHeight) with its size, rows,
// order, type and linear flag; the channels follow the asset's channel
// order and the source size is the asset's. Pixels that could not be read
// leave a record of the asset's size without pixels.
void FillPixelData(ImagePixels& pixelData, const kavo::project::ImageAsset& asset, int32_t maxWidth,
                   int32_t maxHeight, int32_t dataType);

}  // namespace kavo::lumo::lib
