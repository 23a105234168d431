#include "siblings/project/assets/Model3DMaterial.h"

#include "siblings/project/project/ObjectID.h"

namespace kavo::project {

Model3DMaterial::Model3DMaterial() : id_(NewObjectID()) {}

const wchar_t* Model3DMaterial::TextureMapFilename(int map) const {
  if (map < 0 || map >= kTextureMapCount) return L"";
  return textureMaps_[map].c_str();
}

void Model3DMaterial::SetTextureMapFilename(int map, std::wstring path) {
  if (map < 0 || map >= kTextureMapCount) return;
  textureMaps_[map] = std::move(path);
}

}  // namespace kavo::project
