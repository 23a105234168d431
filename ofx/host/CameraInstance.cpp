#include "ofx/host/CameraInstance.h"

#include "ofx/host/CameraDescriptor.h"

namespace kavo::pendrel::OFX {

CameraInstance::CameraInstance(PluginContextInstance* owner, const CameraDescriptor& descriptor) : owner_(owner) {
  KelvroCameraHandle::AddKind(HandleKindCamera);
  type_.SetDirect(Properties::ObjectTypeKelvroCamera);
  name_.SetDirect(0, descriptor.Name());
  label_.SetDirect(0, descriptor.FirstString(kOfxPropLabel));
  shortLabel_.SetDirect(0, descriptor.FirstString(kOfxPropShortLabel));
  longLabel_.SetDirect(0, descriptor.FirstString(kOfxPropLongLabel));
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
