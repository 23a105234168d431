// Placing an instance in its project: the project size the plug-in is told
// and the size its positional parameters are kept against become one, before
// the plug-in hears of the instance.
#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "ofx/host/PluginContextInstance.h"
#include "ofx/host/PluginContextInstance_Impl.h"
#include "ofx/params/NumericSupport.h"
#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/sequence/VisualObject.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::pendrel::OFX {
namespace {

// The size of the picture that carries the effect, as the render-side
// actions find it: the sequence's for a transition, the layer's source or
// its composition's for an effect in a composition, the clip's source or the
// sequence's for one on a clip. (0, 0) when the project does not say.
project::Point2D CarrierSize(project::AbstractPluginManager* manager, project::AbstractPluginInstance& instance) {
  project::Point2D none(0.0f, 0.0f);
  const std::shared_ptr<project::Project> project =
      manager != nullptr ? manager->CurrentProjectForEffectInstance(&instance) : nullptr;
  if (!project) return none;
  const auto size = [](double w, double h) { return project::Point2D(static_cast<float>(w), static_cast<float>(h)); };
  const std::shared_ptr<project::EditorSequence> sequence = project->Sequence();
  if (instance.Kind() != project::AbstractPluginInstance::KindEffect)
    return sequence ? size(sequence->Settings().Width(), sequence->Settings().Height()) : none;
  const auto* effect = dynamic_cast<const project::EffectInstance*>(&instance);
  if (effect == nullptr) return none;
  if (instance.IsInComposition()) {
    const auto composition =
        project::GetAssetByIDAs<project::CompositionAsset>(project->Assets(), effect->ParentTimelineID());
    const auto layer = composition ? composition->FindLayerByID(effect->ParentID()) : nullptr;
    if (!layer || !layer->IsVisual()) return none;
    if (layer->Kind() != project::LayerKindAsset)
      return size(composition->Settings().Width(), composition->Settings().Height());
    const auto asset = layer->SourceAsset(project->Assets());
    return asset ? size(asset->Width(), asset->Height()) : none;
  }
  const auto object = sequence ? sequence->FindVisualObjectByID(effect->ParentID()) : nullptr;
  if (!object) return none;
  if (object->IsFullFrame()) return size(sequence->Settings().Width(), sequence->Settings().Height());
  const auto asset = object->SourceAsset(project->Assets());
  return asset ? size(asset->Width(), asset->Height()) : none;
}

}  // namespace

void PluginContextInstance::KeepStoredValues(std::vector<std::string> names) {
  impl_->storedNames = std::move(names);
}

namespace {

// The values a project left out are the plug-in's defaults, made against the
// instance's own size (the default of the project size property): brought to
// the size the project stored, as the application brings them when it first
// places the effect, while the stored values stay as stored.
void BringDefaultsToStoredSize(ParamSet& parameters, project::AbstractPluginInstance* effectInstance,
                               const std::vector<std::string>& storedNames) {
  project::PropertyManager& properties = *effectInstance->Properties();
  const project::PropertyValue ownValue = properties.DefaultValue(kProjectSizeKey);
  const project::Point2D* own = project::PropertyValueGetIfPoint2D(&ownValue);
  const project::Point2D stored = ProjectSizeOf(properties);
  if (own == nullptr || !(own->x > 0 && own->y > 0) || !(stored.x > 0 && stored.y > 0)) return;
  std::vector<std::pair<std::string, project::PropertyValue>> before;
  for (const std::string& name : properties.PropertyNames())
    if (name != kProjectSizeKey &&
        std::find(storedNames.begin(), storedNames.end(), name) == storedNames.end() && properties.IsStatic(name))
      before.emplace_back(name, properties.DefaultValue(name));
  parameters.RescalePositionControls(effectInstance, *own, stored, true);
  for (const auto& [name, value] : before) {
    const project::PropertyValue now = properties.DefaultValue(name);
    if (!(now == value)) properties.SetStaticValue(name, now);
  }
}

}  // namespace

void PluginContextInstance::PlaceInProject(project::AbstractPluginInstance* effectInstance) {
  if (effectInstance == nullptr || !effectInstance->Properties()) return;
  PluginContextInstance_Impl& d = *impl_;
  const std::optional<std::vector<std::string>> storedNames = std::move(d.storedNames);
  d.storedNames.reset();
  try {
    if (storedNames) BringDefaultsToStoredSize(d.parameters, effectInstance, *storedNames);
    const project::Point2D stored = ProjectSizeOf(*effectInstance->Properties());
    const project::Point2D carrier = CarrierSize(d.manager, *effectInstance);
    // As the application does when it applies an effect to a layer: the
    // positions follow from the size they were kept against to the carrier's.
    if (carrier.x > 0 && carrier.y > 0) d.parameters.RescalePositionControls(effectInstance, stored, carrier, false);
    const project::Point2D size = ProjectSizeOf(*effectInstance->Properties());
    if (size.x > 0 && size.y > 0) {
      d.projectSize.SetDirect({size.x, size.y});
      d.projectExtent.SetDirect({size.x, size.y});
      d.projectOffset.SetDirect({0.0, 0.0});
    }
  } catch (const std::exception&) {
    // A size property of another kind: positions stay as they were kept.
  }
  if (storedNames) {
    d.placedValues = effectInstance->Properties()->Copy();
    d.placedNames = *storedNames;
  }
}

void PluginContextInstance::RestoreStoredValues(project::AbstractPluginInstance* effectInstance) {
  PluginContextInstance_Impl& d = *impl_;
  const std::shared_ptr<project::PropertyManager> placed = std::move(d.placedValues);
  d.placedValues.reset();
  const std::vector<std::string> names = std::move(d.placedNames);
  d.placedNames.clear();
  if (!placed || effectInstance == nullptr || !effectInstance->Properties()) return;
  project::PropertyManager& properties = *effectInstance->Properties();
  for (const std::string& name : names) {
    if (name == kProjectSizeKey || !properties.HasProperty(name) || !placed->HasProperty(name)) continue;
    try {
      const project::PropertyValue value = placed->StaticValue(name);
      if (!(properties.StaticValue(name) == value)) properties.SetStaticValue(name, value);
      const auto keys = placed->KeyFrames(name);
      const auto own = properties.KeyFrames(name);
      if (keys && own && (!keys->IsEmpty() || !own->IsEmpty())) *own = *keys;
    } catch (const std::exception&) {
      // A value the plug-in's own answer made of another kind: left as it is.
    }
  }
}

}  // namespace kavo::pendrel::OFX
