#pragma once
// A camera of an effect instance: its own property set, with the camera
// handle as a second handle part. Each preparation for an action connects
// it: the default camera to the composition's active camera, any other to
// the camera layer the user picked for it.
#include <mutex>
#include <string>

#include "foundation/zytl/ZyID.h"
#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/handles/HandleInterfaces.h"
#include "ofx/host/EffectScene.h"
#include "ofx/propertysets/PropertyMap.h"

namespace kavo::project {
class AbstractPluginInstance;
}

namespace kavo::pendrel::OFX {

class CameraDescriptor;
class PluginContextInstance;

class CameraInstance : public PropertyMap, public KelvroCameraHandle {
 public:
  CameraInstance(PluginContextInstance* owner, const CameraDescriptor& descriptor);
  ~CameraInstance() override;
  CameraInstance(const CameraInstance&) = delete;
  CameraInstance& operator=(const CameraInstance&) = delete;

  const std::string& Name() const { return name_.Value(); }
  PluginContextInstance* Owner() const { return owner_; }
  // The instance going away; later requests find no owner.
  void ClearOwner() { owner_ = nullptr; }
  bool IsConnected() const { return connected_.Value(); }
  bool IsOptional() const { return optional_.Value(); }
  bool IsDefaultCamera() const;

  // Before each action of `effect`: unconnected unless the default camera's
  // composition is found, or the picked layer is a camera layer of it.
  void Update(const project::AbstractPluginInstance* effect, const SceneLayerList& layers);
  // The layer list of the last refresh that connected the default camera.
  SceneLayerList Layers() const;
  // The layer the user picked, stored in `effect`'s properties under the
  // camera's key; null when none is stored or it is not an identifier.
  zytl::ZyID PickedLayerID(const project::AbstractPluginInstance& effect) const;

 private:
  Properties::Type type_;
  Properties::PropName name_;
  Properties::Label label_;
  Properties::ShortLabel shortLabel_;
  Properties::LongLabel longLabel_;
  Properties::KelvroCameraOptional optional_;
  Properties::KelvroCameraConnected connected_;
  // Refreshed on the preparing thread, read by the plug-in's calling thread.
  mutable std::mutex layersMutex_;
  SceneLayerList layers_;
  PluginContextInstance* owner_;
};

}  // namespace kavo::pendrel::OFX
