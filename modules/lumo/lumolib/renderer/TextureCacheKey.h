#pragma once
// The cache key of an image file loaded as a texture: the path, then what
// changes the texture made from it.
#include <cstdint>
#include <string>

#include "modules/lumo/lumolib/renderer/FileTextureOptions.h"

namespace kavo::lumo::lib {

enum TextureChannelType : int32_t {
  TextureChannel_UInt8 = 10,
  TextureChannel_Float16 = 50,
  TextureChannel_Float32 = 60,
};

// path, "_" and the strength when converting a bump map, "_ModelTexture",
// the channel type ("_UInt8", "_Float16", "_Float32") and "_LinearColor".
std::wstring BuildTextureCacheKey(const std::wstring& path, const FileTextureOptions& options, int32_t channelType,
                                  bool linear);

}  // namespace kavo::lumo::lib
