#pragma once
// The key under which an image's texture and its CPU pixels are cached.
#include <cstdint>
#include <string>

#include "modules/lumo/lumolib/images/ImageTextureOptions.h"

namespace kavo::lumo::lib {

// path, "_<strength>" for a normal map (default stream formatting: "1",
// "0.5"), "_ModelTexture", "_UInt8" / "_Float16" / "_Float32" for data type
// 10 / 50 / 60, "_LinearColor" when linear.
std::wstring BuildTextureCacheKey(const std::wstring& path, const ImageTextureOptions& options, int32_t dataType,
                                  bool linear);

}  // namespace kavo::lumo::lib
