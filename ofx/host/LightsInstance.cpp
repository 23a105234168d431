#include "ofx/host/LightsInstance.h"

#include "ofx/host/LightsDescriptor.h"

namespace kavo::pendrel::OFX {

LightsInstance::LightsInstance(PluginContextInstance* owner, const LightsDescriptor& descriptor) : owner_(owner) {
  KelvroLightsHandle::AddKind(HandleKindLights);
  type_.SetDirect(Properties::ObjectTypeKelvroLights);
  name_.SetDirect(0, descriptor.Name());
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

}  // namespace kavo::pendrel::OFX
