/*
 * Keeps each map's source as an integer property, stored in a PropertyManager under the name
 * MapSourceKey gives. Each map's layer ID is kept in a plain array. Both are indexed like
 * Model3DMaterial::TextureMap.
 */
#include "siblings/project/assets/Model3DMaterialOverride.h"

#include "siblings/project/properties/PropertyReaders.h"

namespace kavo::project {

// The keys follow the TextureMap order: index 0 is the diffuse map and index 3 the normal map.
const std::string& Model3DMaterialOverride::MapSourceKey(int map) {
  static const std::string keys[Model3DMaterial::kTextureMapCount] = {"diffuseMapSource", "specularMapSource",
                                                                      "bumpMapSource", "normalMapSource"};
  static const std::string none;
  return map >= 0 && map < Model3DMaterial::kTextureMapCount ? keys[map] : none;
}

Model3DMaterialOverride::Model3DMaterialOverride() : properties_(std::make_shared<PropertyManager>()) {
  // Every map starts with source File, and its property is not animatable.
  for (int map = 0; map < Model3DMaterial::kTextureMapCount; ++map)
    properties_->CreateProperty(MapSourceKey(map), PropertyValue(static_cast<int>(File)), PropertyManager::NotAnimatable);
}

int Model3DMaterialOverride::MapSource(int map) const {
  const std::string& key = MapSourceKey(map);
  if (key.empty() || !properties_->HasProperty(key)) return None;
  const PropertyValue value = properties_->StaticValue(key);
  // The pointer form of boost::get yields null for a value of another type instead of throwing.
  const int* source = boost::get<int>(&value);
  return source ? *source : None;
}

void Model3DMaterialOverride::SetMapSource(int map, int source) {
  const std::string& key = MapSourceKey(map);
  // The integer is stored as given. An invalid map index leaves the properties untouched.
  if (!key.empty()) properties_->SetStaticValue(key, PropertyValue(source));
}

// Out-of-range indexes read as the null ID.
zytl::ZyID Model3DMaterialOverride::LayerID(int map) const {
  return map >= 0 && map < Model3DMaterial::kTextureMapCount ? layers_[map] : zytl::ZyID();
}

void Model3DMaterialOverride::SetLayerID(int map, const zytl::ZyID& layer) {
  if (map >= 0 && map < Model3DMaterial::kTextureMapCount) layers_[map] = layer;
}

}  // namespace kavo::project
