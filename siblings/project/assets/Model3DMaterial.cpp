#include "siblings/project/assets/Model3DMaterial.h"

namespace kavo::project {

const wchar_t* Model3DMaterial::TextureMapFilename(int index) const {
  if (index < 0 || index >= kTextureMapCount) return L"";
  return textureMaps_[index].c_str();
}

void Model3DMaterial::SetTextureMapFilename(int index, std::wstring path) {
  if (index < 0 || index >= kTextureMapCount) return;
  textureMaps_[index] = std::move(path);
}

}  // namespace kavo::project
