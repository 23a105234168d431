#include "siblings/project/assets/Model3DMaterial.h"

#include <cstdint>

#include "siblings/project/project/ObjectID.h"

namespace kavo::project {

namespace {

// UTF-32 to UTF-16; what is no Unicode scalar value becomes U+FFFD.
std::u16string MaterialNameToUtf16(const std::wstring& text) {
  std::u16string out;
  out.reserve(text.size());
  for (const wchar_t w : text) {
    auto c = static_cast<uint32_t>(w);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
  }
  return out;
}

const std::shared_ptr<const std::u16string>& EmptyMaterialName() {
  static const auto* empty = new std::shared_ptr<const std::u16string>(std::make_shared<const std::u16string>());
  return *empty;
}

}  // namespace

Model3DMaterial::Model3DMaterial() : id_(NewObjectID()) {}

std::shared_ptr<const std::u16string> Model3DMaterial::TextureMapFilenameUtf16(int map) const {
  if (map < 0 || map >= kTextureMapCount || !textureMapsUtf16_[map]) return EmptyMaterialName();
  return textureMapsUtf16_[map];
}

const wchar_t* Model3DMaterial::TextureMapFilename(int map) const {
  if (map < 0 || map >= kTextureMapCount) return L"";
  return textureMaps_[map].c_str();
}

void Model3DMaterial::SetTextureMapFilename(int map, std::wstring path) {
  if (map < 0 || map >= kTextureMapCount) return;
  textureMaps_[map] = std::move(path);
  textureMapsUtf16_[map] = std::make_shared<const std::u16string>(MaterialNameToUtf16(textureMaps_[map]));
}

}  // namespace kavo::project
