#pragma once
// The surface properties the application gives its drawable layers (Phong
// terms, lighting, shadow, reflection and ambient-occlusion switches), with
// the application's defaults. Properties the manager has already are kept.
#include "siblings/project/properties/PropertyManager.h"

namespace kavo::project {

void CreateLayerMaterialProperties(PropertyManager& properties);

}  // namespace kavo::project
