/*
 * Gives each camera of an effect instance its own property set, copied from the descriptor's name,
 * labels and optional flag, and keeps its connected flag up to date. Update runs before each
 * action. It clears the flag, looks up the effect's scene, and then takes one of two paths. For
 * the default camera it stores the scene's layer list. For any other camera it checks that the
 * layer id picked in the effect's properties names a camera layer of the composition.
 * CameraTransform later reads Layers and PickedLayerID to place the camera.
 */
#include "ofx/host/CameraInstance.h"

#include <stdexcept>

#include "foundation/xml/PropertyKey.h"
#include "ofx/host/CameraDescriptor.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::pendrel::OFX {

CameraInstance::CameraInstance(PluginContextInstance* owner, const CameraDescriptor& descriptor) : owner_(owner) {
  KelvroCameraHandle::AddKind(HandleKindCamera);
  type_.SetDirect(Properties::ObjectTypeKelvroCamera);
  name_.SetDirect(0, descriptor.Name());
  label_.SetDirect(0, descriptor.FirstString(kOfxPropLabel));
  shortLabel_.SetDirect(0, descriptor.FirstString(kOfxPropShortLabel));
  longLabel_.SetDirect(0, descriptor.FirstString(kOfxPropLongLabel));
  optional_.SetDirect(descriptor.IsOptional());
  // The default camera starts connected; any other camera stays unconnected until an Update finds
  // its picked layer.
  connected_.SetDirect(descriptor.Name() == kKelvroDefaultCameraName);
  AddStringProperty(&type_, true);
  AddStringProperty(&name_, true);
  AddStringProperty(&label_, true);
  AddStringProperty(&shortLabel_, true);
  AddStringProperty(&longLabel_, true);
  AddIntProperty(&optional_, true);
  AddIntProperty(&connected_, true);
}

CameraInstance::~CameraInstance() = default;

bool CameraInstance::IsDefaultCamera() const { return Name() == kKelvroDefaultCameraName; }

void CameraInstance::Update(const project::AbstractPluginInstance* effect, const SceneLayerList& layers) {
  // The flag is cleared first, so every early return below leaves the camera unconnected.
  connected_.SetDirect(false);
  EffectScene scene;
  if (!FindEffectScene(owner_, effect, scene)) return;
  if (IsDefaultCamera()) {
    {
      // Taken under the lock because Layers() copies the list on the plug-in's calling thread.
      std::lock_guard<std::mutex> lock(layersMutex_);
      layers_ = layers;
    }
    connected_.SetDirect(true);
    return;
  }
  // An empty or unknown id gives no layer. A layer that is not a camera layer also leaves the
  // camera unconnected.
  const auto layer = scene.composition->FindLayerByID(PickedLayerID(*effect));
  connected_.SetDirect(layer && layer->Kind() == project::LayerKindCamera);
}

SceneLayerList CameraInstance::Layers() const {
  std::lock_guard<std::mutex> lock(layersMutex_);
  return layers_;
}

zytl::ZyID CameraInstance::PickedLayerID(const project::AbstractPluginInstance& effect) const {
  const auto& properties = effect.Properties();
  if (!properties) return {};
  try {
    // The value is read at time 0 because the picker's property is created as not animatable.
    return project::ValueAtTimeAs<zytl::ZyID>(*properties, MakePropertyKey(Name()), 0);
  } catch (const std::exception&) {
    // A read that throws, for example when the stored value is not an identifier, yields the null
    // identifier.
    return {};
  }
}

}  // namespace kavo::pendrel::OFX
