/*
 * Builds the cache key by appending suffixes to the path in a fixed order; the classic locale
 * keeps the normal strength's digits and decimal point the same whatever the global locale is.
 */
#include "modules/lumo/lumolib/images/TextureCacheKey.h"

#include <locale>
#include <sstream>

#include "modules/lumo/lumolib/images/PixelData.h"

namespace kavo::lumo::lib {

std::wstring BuildTextureCacheKey(const std::wstring& path, const ImageTextureOptions& options, int32_t dataType,
                                  bool linear) {
  std::wostringstream key;
  key.imbue(std::locale::classic());
  key << path;
  if (options.normalMap) key << L'_' << options.normalStrength;
  if (options.modelTexture) key << L"_ModelTexture";
  switch (dataType) {
    case PixelFormat_Byte: key << L"_UInt8"; break;
    case PixelFormat_Half: key << L"_Float16"; break;
    case PixelFormat_Float: key << L"_Float32"; break;
    // Any other data type adds nothing, so its key equals the one built without a type.
    default: break;
  }
  if (linear) key << L"_LinearColor";
  return key.str();
}

}  // namespace kavo::lumo::lib
