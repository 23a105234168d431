#pragma once
// A geometry effect: reshapes the layer's mesh.
#include "siblings/project/plugins/AbstractPlugin.h"

namespace kavo::project {

class AbstractPluginGeometry : public AbstractPlugin {
 public:
  AbstractPluginGeometry() = default;
  ~AbstractPluginGeometry() override;

  virtual int ProcessGeometry(EffectInstance* instance, tagKavoGeometryMC* context) = 0;  // 46
};

}  // namespace kavo::project
