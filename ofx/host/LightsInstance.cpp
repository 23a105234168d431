/*
 * Instance side of a declared light set: it copies the descriptor's name and labels and registers
 * as a lights handle. Update refreshes the stored layer list and the light count before each
 * action. Layers hands out a copy of that list under the mutex, so readers on another thread never
 * see it half-replaced.
 */
#include "ofx/host/LightsInstance.h"

#include "ofx/host/LightsDescriptor.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::pendrel::OFX {

LightsInstance::LightsInstance(PluginContextInstance* owner, const LightsDescriptor& descriptor) : owner_(owner) {
  // Adding the kind lets handles given back by the plug-in be accepted as lights.
  KelvroLightsHandle::AddKind(HandleKindLights);
  type_.SetDirect(Properties::ObjectTypeKelvroLights);
  name_.SetDirect(0, descriptor.Name());
  // Labels are the descriptor's first string values, whatever the plug-in set during describe.
  label_.SetDirect(0, descriptor.FirstString(kOfxPropLabel));
  shortLabel_.SetDirect(0, descriptor.FirstString(kOfxPropShortLabel));
  longLabel_.SetDirect(0, descriptor.FirstString(kOfxPropLongLabel));
  AddStringProperty(&type_, true);
  AddStringProperty(&name_, true);
  AddStringProperty(&label_, true);
  AddStringProperty(&shortLabel_, true);
  AddStringProperty(&longLabel_, true);
  AddIntProperty(&numberOfLights_, true);
}

LightsInstance::~LightsInstance() = default;

bool LightsInstance::IsDefaultLights() const { return Name() == kOfxKelvroDefaultLights; }

void LightsInstance::Update(const project::AbstractPluginInstance* effect, const SceneLayerList& layers) {
  // Counted first and written once: a plug-in of another action may read it.
  int count = 0;
  EffectScene scene;
  // When the scene is not found or this is not the default set, the stored list is left as it was
  // and the count becomes 0.
  if (FindEffectScene(owner_, effect, scene) && IsDefaultLights()) {
    {
      std::lock_guard<std::mutex> lock(layersMutex_);
      layers_ = layers;
    }
    // Returning false visits every light, so `count` ends as the full number of scene lights.
    ForEachSceneLight(scene, layers, [&count](const std::shared_ptr<project::AbstractLayer>&, int64_t) {
      ++count;
      return false;
    });
  }
  numberOfLights_.SetDirect(count);
}

SceneLayerList LightsInstance::Layers() const {
  std::lock_guard<std::mutex> lock(layersMutex_);
  return layers_;
}

}  // namespace kavo::pendrel::OFX
