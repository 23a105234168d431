/*
 * Builds the cache key by appending one suffix to the path for each option that changes the
 * texture. For example, "a.png" with bump conversion at strength 1, Float16 and linear colour
 * gives "a.png_1_Float16_LinearColor".
 */
#include "modules/lumo/lumolib/renderer/TextureCacheKey.h"

#include <sstream>

namespace kavo::lumo::lib {

std::wstring BuildTextureCacheKey(const std::wstring& path, const FileTextureOptions& options, int32_t channelType,
                                  bool linear) {
  std::wstring key = path;
  if (options.convertBumpToNormal) {
    std::wostringstream strength;
    strength << options.conversionStrength;  // shortest form: 1 reads "1"
    key += L"_" + strength.str();
  }
  if (options.modelTexture) key += L"_ModelTexture";
  switch (channelType) {
    case TextureChannel_UInt8:
      key += L"_UInt8";
      break;
    case TextureChannel_Float16:
      key += L"_Float16";
      break;
    case TextureChannel_Float32:
      key += L"_Float32";
      break;
    // Any other channel type adds nothing, so it shares the key of a load without a channel
    // suffix.
    default:
      break;
  }
  if (linear) key += L"_LinearColor";
  return key;
}

}  // namespace kavo::lumo::lib
