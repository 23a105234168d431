#pragma once
// What the cameras and lights of an effect instance read the project
// through: the project, the effect on its layer and the composition that
// layer lies in, found the same way by every refresh and transform.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/zytl/matl/ZyMatrix.h"

namespace kavo::project {
class AbstractLayer;
class AbstractPluginInstance;
class CompositionAsset;
class EffectInstance;
class Project;
}  // namespace kavo::project

namespace kavo::pendrel::OFX {

class PluginContextInstance;

// The layers through which a render reaches the effect's composition.
using SceneLayerList = std::vector<std::weak_ptr<project::AbstractLayer>>;

struct EffectScene {
  std::shared_ptr<project::Project> project;
  const project::EffectInstance* effect = nullptr;
  std::shared_ptr<project::CompositionAsset> composition;

  // The layer the effect sits on, in `composition`; empty when gone.
  std::shared_ptr<project::AbstractLayer> EffectLayer() const;
};

// Fails (false) without an owner, a project for the owner's current effect
// instance, an effect on a composition layer in `effect`, or its
// composition.
bool FindEffectScene(const PluginContextInstance* owner, const project::AbstractPluginInstance* effect,
                     EffectScene& scene);

// The composition a layer lies in; empty when it is gone.
std::shared_ptr<project::CompositionAsset> ParentCompositionOf(const project::AbstractLayer& layer,
                                                               const project::Project& project);

// Calls `visit` for every light layer the effect sees, in order, with the
// milliseconds its composition's time runs ahead of the effect's: those of
// the effect's composition (0), then those of the composition of each layer
// of `chain` that still exists, from the last to the first, each adding
// its layer's start. Stops when `visit` answers true.
using SceneLightVisitor = std::function<bool(const std::shared_ptr<project::AbstractLayer>& light, int64_t offset)>;
void ForEachSceneLight(const EffectScene& scene, const SceneLayerList& chain, const SceneLightVisitor& visit);

// Element 4r+c of `rows` is row r, column c of `m` (stored by columns).
template <class Rows>
void WriteRowMajor(const zytl::matl::ZyMatrix<4, 4, float>& m, Rows& rows) {
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) rows[row * 4 + column] = m(row, column);
}

// An int time from a sum that may leave the int range.
int SaturatedTime(int64_t time);

}  // namespace kavo::pendrel::OFX
