#pragma once
// A camera a plug-in declares through the host's 3D extension while it
// describes itself, and the control with which the user picks its layer.
#include <memory>
#include <string>

#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/propertysets/PropertyMap.h"

namespace kavo::project {
class AbstractPluginUITreeNode;
class PropertyManager;
}  // namespace kavo::project

namespace kavo::pendrel::OFX {

// The camera that follows the composition's active camera; the user picks
// no layer for it.
extern const char* const kKelvroDefaultCameraName;

class CameraDescriptor : public PropertyMap {
 public:
  explicit CameraDescriptor(const std::string& name);
  ~CameraDescriptor() override;

  const std::string& Name() const { return name_.Value(); }
  // The first non-empty of label, long label and short label, else the name.
  std::string DisplayLabel() const;
  bool IsOptional() const { return optional_.Value(); }

  // A static layer property under the camera's key and its layer picker
  // under `parent`; nothing for the default camera.
  void AddCameraPicker(const std::shared_ptr<project::PropertyManager>& properties,
                       const std::shared_ptr<project::AbstractPluginUITreeNode>& parent);

 private:
  Properties::Type type_;
  Properties::PropName name_;
  Properties::Label label_;
  Properties::ShortLabel shortLabel_;
  Properties::LongLabel longLabel_;
  Properties::KelvroCameraOptional optional_;
};

// A shared descriptor, as the 3D suite's cameraDefine makes one.
std::shared_ptr<CameraDescriptor> MakeCameraDescriptor(const std::string& name);

}  // namespace kavo::pendrel::OFX
