/*
 * Copies what an image asset's GetPixels returns into an ImagePixels record. A successful read
 * supplies the size, rows, pixels, order, type and linear flag. Otherwise the record describes the
 * asset at full size with no pixels. The channel count and source size always come from the asset.
 */
#include "modules/lumo/lumolib/images/FillPixelData.h"

#include "siblings/project/assets/ImageAsset.h"

namespace kavo::lumo::lib {

void FillPixelData(ImagePixels& pixelData, const kavo::project::ImageAsset& asset, int32_t maxWidth,
                   int32_t maxHeight, int32_t dataType) {
  const kavo::project::ImageAsset::PixelBuffer buffer = asset.GetPixels(dataType, maxWidth, maxHeight, false);
  pixelData.channels = ChannelsForChannelOrder(asset.PixelChannelOrder());
  pixelData.sourceWidth = asset.Width();
  pixelData.sourceHeight = asset.Height();
  if (buffer.status == kavo::project::ImagePixels_Read) {
    pixelData.width = buffer.width;
    pixelData.height = buffer.height;
    pixelData.pixels = buffer.pixels;
    pixelData.byteSize = buffer.byteSize;
    pixelData.rowBytes = buffer.rowBytes;
    pixelData.isLinear = buffer.linear;
    pixelData.channelOrder = buffer.channelOrder;
    pixelData.dataType = buffer.dataType;
    return;
  }
  pixelData.width = asset.Width();
  pixelData.height = asset.Height();
  pixelData.pixels.reset();
  // The fallback sizes are multiplied in 64 bits so that large images do not overflow.
  pixelData.byteSize = static_cast<int64_t>(pixelData.width) * pixelData.height;
  pixelData.rowBytes = static_cast<int64_t>(pixelData.channels) * pixelData.width;
  pixelData.isLinear = false;
  pixelData.channelOrder = asset.PixelChannelOrder();
  pixelData.dataType = asset.PixelChannelDataType();
}

}  // namespace kavo::lumo::lib
