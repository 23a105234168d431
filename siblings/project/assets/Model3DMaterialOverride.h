#pragma once
// An instance's replacement of a model material's maps: per map a source
// (switched off, the material's own file, or a layer of the project) and
// the layer it takes.
#include <memory>
#include <string>

#include "foundation/zytl/ZyID.h"
#include "siblings/project/assets/Model3DMaterial.h"
#include "siblings/project/properties/PropertyManager.h"

namespace kavo::project {

class Model3DMaterialOverride {
 public:
  enum Source : int { None = 0, File = 1, Layer = 2 };

  Model3DMaterialOverride();

  // The property name of a map's source ("diffuseMapSource", ...); empty for
  // an index that is no map.
  static const std::string& MapSourceKey(int map);
  // The map's source; a property that is not an integer reads as None.
  int MapSource(int map) const;
  void SetMapSource(int map, int source);
  // The null ID when the map takes no layer.
  zytl::ZyID LayerID(int map) const;
  void SetLayerID(int map, const zytl::ZyID& layer);
  const std::shared_ptr<PropertyManager>& Properties() const { return properties_; }

 private:
  std::shared_ptr<PropertyManager> properties_;
  zytl::ZyID layers_[Model3DMaterial::kTextureMapCount];
};

}  // namespace kavo::project
