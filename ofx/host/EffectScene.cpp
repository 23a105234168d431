/*
 * Finds the project, the effect and the composition its layer lies in for an effect instance, then
 * walks the lights that effect sees. FindEffectScene fills an EffectScene one field at a time, and
 * each later step needs the one before it. EffectLayer and ForEachSceneLight only read a filled
 * scene. ForEachSceneLight climbs from the effect's composition outward through the render's layer
 * chain and adds up start times as offsets. SaturatedTime narrows such 64-bit sums to int.
 */
#include "ofx/host/EffectScene.h"

#include <limits>

#include "ofx/host/PluginContextInstance.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::pendrel::OFX {

std::shared_ptr<project::AbstractLayer> EffectScene::EffectLayer() const {
  // Either part missing gives an empty pointer without any lookup.
  return composition && effect != nullptr ? composition->FindLayerByID(effect->ParentID()) : nullptr;
}

bool FindEffectScene(const PluginContextInstance* owner, const project::AbstractPluginInstance* effect,
                     EffectScene& scene) {
  // Reset first, so every early return leaves an empty scene rather than fields from an earlier
  // call.
  scene = EffectScene();
  if (owner == nullptr) return false;
  project::AbstractPluginManager* manager = owner->GetPluginManager();
  if (manager == nullptr) return false;
  // The project is looked up for the owner's current effect instance, not for `effect`.
  scene.project = manager->CurrentProjectForEffectInstance(owner->CurrentEffectInstance());
  if (!scene.project || effect == nullptr || effect->Kind() != project::AbstractPluginInstance::KindEffect)
    return false;
  scene.effect = dynamic_cast<const project::EffectInstance*>(effect);
  if (scene.effect == nullptr) return false;
  scene.composition =
      project::GetAssetByIDAs<project::CompositionAsset>(scene.project->Assets(), scene.effect->ParentTimelineID());
  return scene.composition != nullptr;
}

std::shared_ptr<project::CompositionAsset> ParentCompositionOf(const project::AbstractLayer& layer,
                                                               const project::Project& project) {
  // The layer's own link wins; only when it is empty is the composition looked up by ID among the
  // project's assets.
  if (auto composition = layer.ParentComposition()) return composition;
  return project::GetAssetByIDAs<project::CompositionAsset>(project.Assets(), layer.ParentCompositionID());
}

void ForEachSceneLight(const EffectScene& scene, const SceneLayerList& chain, const SceneLightVisitor& visit) {
  if (!scene.composition || !scene.project) return;
  // Answers true as soon as `visit` does, so both callers below stop the whole walk.
  const auto walk = [&visit](const project::CompositionAsset& composition, int64_t offset) {
    for (const auto& layer : composition.Layers())
      if (layer && layer->Kind() == project::LayerKindLight && visit(layer, offset)) return true;
    return false;
  };
  if (walk(*scene.composition, 0)) return;
  int64_t offset = 0;
  // Example: a chain [A, B] with B starting at 100 and A at 40 reaches B's composition with offset
  // 100, then A's with 140.
  for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
    const auto layer = link->lock();
    // A layer that is gone is skipped and adds nothing to the offset.
    if (!layer) continue;
    offset += layer->StartTime(scene.project->Assets());
    const auto composition = ParentCompositionOf(*layer, *scene.project);
    if (composition && walk(*composition, offset)) return;
  }
}

// Example: 3000000000 gives INT_MAX and -3000000000 gives INT_MIN; anything in range passes
// unchanged.
int SaturatedTime(int64_t time) {
  if (time > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (time < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(time);
}

}  // namespace kavo::pendrel::OFX
