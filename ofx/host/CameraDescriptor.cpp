/*
 * Builds the property set that describes a camera a plug-in declares, and gives the user a way to
 * pick the layer that camera follows. The constructor seeds the name and label from the given
 * name, marks the camera optional, and registers each property with the map. For any camera other
 * than the default one, AddCameraPicker creates a non-animatable layer property in the effect's
 * property manager, keyed by the camera name. It then appends a layer picker whose caption comes
 * from DisplayLabel.
 */
#include "ofx/host/CameraDescriptor.h"

#include <stdexcept>

#include "foundation/xml/PropertyKey.h"
#include "platform/text/Utf.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/ui/PluginUISimpleControls.h"

namespace kavo::pendrel::OFX {

const char* const kKelvroDefaultCameraName = "OfxKelvroDefaultCamera";

// The label starts as the name, and a camera counts as optional until the plug-in sets the flag
// otherwise.
CameraDescriptor::CameraDescriptor(const std::string& name) {
  type_.SetDirect(Properties::ObjectTypeKelvroCamera);
  name_.SetDirect(0, name);
  label_.SetDirect(0, name);
  optional_.SetDirect(true);
  AddStringProperty(&type_, true);
  AddStringProperty(&name_, true);
  AddStringProperty(&label_, false);
  AddStringProperty(&shortLabel_, false);
  AddStringProperty(&longLabel_, false);
  AddIntProperty(&optional_, false);
}

CameraDescriptor::~CameraDescriptor() = default;

std::shared_ptr<CameraDescriptor> MakeCameraDescriptor(const std::string& name) {
  return std::make_shared<CameraDescriptor>(name);
}

std::string CameraDescriptor::DisplayLabel() const {
  // The constructor seeds the label with the name, so the later fallbacks matter only once the
  // plug-in has set the label to an empty string.
  if (!label_.Value().empty()) return label_.Value();
  if (!longLabel_.Value().empty()) return longLabel_.Value();
  if (!shortLabel_.Value().empty()) return shortLabel_.Value();
  return Name();
}

void CameraDescriptor::AddCameraPicker(const std::shared_ptr<project::PropertyManager>& properties,
                                       const std::shared_ptr<project::AbstractPluginUITreeNode>& parent) {
  // The default camera is skipped because it takes the composition's active camera, so there is no
  // layer to pick.
  if (Name() == kKelvroDefaultCameraName || !properties || !parent) return;
  const std::string key = MakePropertyKey(Name());
  try {
    properties->CreateProperty(key, zytl::ZyID(), project::PropertyManager::NotAnimatable);
  } catch (const std::exception&) {
    // If the property cannot be created, no picker is added, so no control refers to a key that
    // does not exist.
    return;
  }
  try {
    std::wstring label = platform::Utf8ToWide(DisplayLabel());
    // A required camera gets a trailing marker in its caption: a non-optional camera labelled
    // "Key" shows as "Key *".
    if (!IsOptional()) label += L" *";
    parent->AppendChild(std::make_shared<project::PluginUILayerPicker>(parent, label, key, 0));
  } catch (const std::exception&) {
  }
}

}  // namespace kavo::pendrel::OFX
