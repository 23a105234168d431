#include "ofx/host/CameraInstance.h"

#include "ofx/host/CameraDescriptor.h"

namespace kavo::pendrel::OFX {
namespace {

// A descriptor's string property, empty when it has none.
std::string StringOf(const PropertyMap& descriptor, const char* name) {
  const char* value = nullptr;
  if (const_cast<PropertyMap&>(descriptor).GetString(name, 0, &value) != kOfxStatOK || value == nullptr) return {};
  return value;
}

}  // namespace

CameraInstance::CameraInstance(PluginContextInstance* owner, const CameraDescriptor& descriptor) : owner_(owner) {
  KelvroCameraHandle::AddKind(HandleKindCamera);
  type_.SetDirect(Properties::ObjectTypeKelvroCamera);
  name_.SetDirect(0, descriptor.Name());
  label_.SetDirect(0, StringOf(descriptor, kOfxPropLabel));
  shortLabel_.SetDirect(0, StringOf(descriptor, kOfxPropShortLabel));
  longLabel_.SetDirect(0, StringOf(descriptor, kOfxPropLongLabel));
  optional_.SetDirect(descriptor.IsOptional());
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

}  // namespace kavo::pendrel::OFX
