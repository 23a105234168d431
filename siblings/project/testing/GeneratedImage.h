#pragma once
// Pictures made by a function of the pixel, for tests and benchmarks that
// need an image layer without a file.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "siblings/project/assets/ImageAsset.h"

namespace kavo::project {

using TexelFunction = std::function<std::array<uint8_t, 4>(int x, int y)>;

// 8-bit straight RGBA, top row first, each pixel `texel(x, y)` (y counted
// from the top).
ImageAsset::PixelBuffer MakeGeneratedPixels(int width, int height, const TexelFunction& texel);

// An image whose pixels are made by `texel` on every read; `available`
// switches it off-line. Its path defaults to "/memory/<name>.png".
class GeneratedImage : public ImageAsset {
 public:
  GeneratedImage(const std::wstring& name, int width, int height, TexelFunction texel,
                 const std::wstring& path = std::wstring());
  bool IsAvailable() const override { return available; }
  PixelBuffer GetPixels(int32_t dataType, int32_t maxWidth, int32_t maxHeight, bool unused) const override;

  bool available = true;

 private:
  TexelFunction texel_;
};

}  // namespace kavo::project
