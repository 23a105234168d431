#pragma once
// What changed in a layer since its lists were built, as the scene builder
// finds it.
#include <cstdint>
#include <memory>

namespace kavo::project {
class AbstractLayer;
class CompositionAsset;
}  // namespace kavo::project

namespace kavo::lumo::lib {

struct RendererSettings;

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

  // From the layer kind's recorded changes; `composition` (may be null)
  // gives the active camera at `frame` for flat layers that follow a camera.
  // Kinds without lists (cameras, lights) never change.
  static LayerChangeState Compute(const std::shared_ptr<kavo::project::AbstractLayer>& layer,
                                  const kavo::project::CompositionAsset* composition, int32_t frame,
                                  const RendererSettings& settings);
};

// The smallest position in `list` of an element whose ID the list recorded
// as changed; -1 when none is recorded or none is still in the list. `List`:
// a project ListChangeObserver.
template <class List>
int32_t FirstChangedIndex(const List& list) {
  const auto changed = list.ChangedIDs();
  if (changed.empty()) return -1;
  const auto items = list.Items();
  int32_t first = -1;
  for (const auto& id : changed) {
    for (size_t i = 0; i < items.size(); ++i) {
      if (!items[i] || !(items[i]->ID() == id)) continue;
      if (first < 0 || static_cast<int32_t>(i) < first) first = static_cast<int32_t>(i);
      break;
    }
  }
  return first;
}

}  // namespace kavo::lumo::lib
