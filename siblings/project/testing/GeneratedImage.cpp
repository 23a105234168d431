/*
 * Builds pixel buffers by calling a texel function once per pixel, and an image asset that
 * rebuilds its whole buffer from that function on every read.
 */
#include "siblings/project/testing/GeneratedImage.h"

#include <utility>

#include "siblings/project/project/ObjectID.h"

namespace kavo::project {

ImageAsset::PixelBuffer MakeGeneratedPixels(int width, int height, const TexelFunction& texel) {
  ImageAsset::PixelBuffer buffer;
  buffer.status = ImagePixels_Read;
  buffer.width = width;
  buffer.height = height;
  buffer.rowBytes = width * 4;
  // The size is kept in 64 bits because rowBytes times height can pass the int range: 10000 x
  // 60000 gives 2.4 billion bytes.
  buffer.byteSize = int64_t{buffer.rowBytes} * height;
  buffer.pixels.reset(new uint8_t[static_cast<size_t>(buffer.byteSize)]);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::array<uint8_t, 4> rgba = texel(x, y);
      // Rows are packed with no padding, so pixel (x, y) starts at y * width * 4 + x * 4.
      uint8_t* out = buffer.pixels.get() + static_cast<size_t>(y) * buffer.rowBytes + static_cast<size_t>(x) * 4;
      for (int c = 0; c < 4; ++c) out[c] = rgba[c];
    }
  return buffer;
}

GeneratedImage::GeneratedImage(const std::wstring& name, int width, int height, TexelFunction texel,
                               const std::wstring& path)
    : ImageAsset(NewObjectID(), name, width, height, path.empty() ? L"/memory/" + name + L".png" : path),
      texel_(std::move(texel)) {}

ImageAsset::PixelBuffer GeneratedImage::GetPixels(int32_t, int32_t, int32_t, bool) const {
  // The requested type, size limits and flag are ignored; the full width x height buffer is built
  // again on every call.
  return MakeGeneratedPixels(Width(), Height(), texel_);
}

}  // namespace kavo::project
