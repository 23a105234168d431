/*
 * Stores a material's per-map file names, their UTF-16 copies and embedded images, each indexed by
 * TextureMap. Every accessor ignores indexes outside the map range.
 */
#include "siblings/project/assets/Model3DMaterial.h"

#include <cstdint>

#include "platform/text/Utf.h"
#include "siblings/project/project/ObjectID.h"

namespace kavo::project {

namespace {

// Heap-allocated and never destroyed, so the reference stays valid during exit. It is the shared
// empty name TextureMapFilenameUtf16 returns for unset or invalid maps.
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

// The pointer is into textureMaps_ and is invalidated by the next SetTextureMapFilename for that
// map.
const wchar_t* Model3DMaterial::TextureMapFilename(int map) const {
  if (map < 0 || map >= kTextureMapCount) return L"";
  return textureMaps_[map].c_str();
}

void Model3DMaterial::SetTextureMapFilename(int map, std::wstring path) {
  if (map < 0 || map >= kTextureMapCount) return;
  textureMaps_[map] = std::move(path);
  // A new UTF-16 string is made rather than the old one changed, so pointers handed out earlier
  // keep the previous name.
  textureMapsUtf16_[map] = std::make_shared<const std::u16string>(platform::WideToUtf16(textureMaps_[map]));
}

const std::shared_ptr<ImageAsset>& Model3DMaterial::EmbeddedMap(int map) const {
  static const std::shared_ptr<ImageAsset> none;
  if (map < 0 || map >= kTextureMapCount) return none;
  return embeddedMaps_[map];
}

void Model3DMaterial::SetEmbeddedMap(int map, std::shared_ptr<ImageAsset> image) {
  if (map < 0 || map >= kTextureMapCount) return;
  embeddedMaps_[map] = std::move(image);
}

}  // namespace kavo::project
