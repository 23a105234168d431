#pragma once
// The renderer's fog: follows the last composition whose render settings
// were applied.
#include "siblings/project/timeline/CompositionRenderSettings.h"
#include "siblings/project/values/KavoColor.h"

namespace kavo::lumo::lib {

struct Fog {
  bool enabled = false;
  float nearDistance = 0.0f;
  float farDistance = 0.0f;
  float density = 0.0f;
  kavo::project::KavoColor color;
  kavo::project::CompositionRenderSettings::FogFalloffType falloff =
      kavo::project::CompositionRenderSettings::FogFalloff_Linear;
};

}  // namespace kavo::lumo::lib
