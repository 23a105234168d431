/*
 * Finds the size of an effect's parent layer by walking from the plug-in manager to the project
 * for this instance, then to the composition named by ParentTimelineID and the layer named by
 * ParentID. Any missing step returns the zero size it started with.
 */
#include "siblings/project/plugins/EffectInstance.h"

#include "siblings/project/assets/AssetList.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::project {

zytl::matl::ZyVector<2, float> EffectInstance::GetParentLayerSize() const {
  zytl::matl::ZyVector<2, float> size(0.0f, 0.0f);
  AbstractPluginManager* manager = PluginManager();
  if (manager == nullptr) return size;
  const std::shared_ptr<Project> project =
      manager->CurrentProjectForEffectInstance(const_cast<EffectInstance*>(this));
  if (!project) return size;
  const auto composition = GetAssetByIDAs<CompositionAsset>(project->Assets(), ParentTimelineID());
  if (!composition) return size;
  const auto layer = composition->FindLayerByID(ParentID());
  if (!layer) return size;
  // A layer that takes the composition size reports the composition's width and height instead of
  // its own picture size.
  if (layer->TakesCompositionSize()) {
    size.x = static_cast<float>(composition->Settings().Width());
    size.y = static_cast<float>(composition->Settings().Height());
  } else {
    size.x = static_cast<float>(layer->PictureWidth(*project));
    size.y = static_cast<float>(layer->PictureHeight(*project));
  }
  return size;
}

}  // namespace kavo::project
