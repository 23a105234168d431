#pragma once
// What changed in a layer since its lists were built, as the scene builder
// finds it.
#include <cstdint>
#include <memory>

namespace kavo::project {
class AbstractLayer;
}

namespace kavo::lumo::lib {

struct LayerChangeState {
  std::weak_ptr<kavo::project::AbstractLayer> layer;
  bool contentChanged = false;  // asset layers: the pixel content itself
  bool rebuild = false;
  bool masksChanged = false;
  bool effectsChanged = false;
  int32_t firstChangedMask = -1;    // -1: none known
  int32_t firstChangedEffect = -1;

  // The state that makes the layer be built anew.
  static LayerChangeState MustRebuild() {
    LayerChangeState state;
    state.rebuild = true;
    return state;
  }
};

}  // namespace kavo::lumo::lib
