#include "ofx/host/LightsInstance.h"

#include "ofx/host/LightsDescriptor.h"

namespace kavo::pendrel::OFX {
namespace {

// The descriptor's string property, empty when it has none.
std::string StringOf(const LightsDescriptor& descriptor, const char* name) {
  const char* value = nullptr;
  if (const_cast<LightsDescriptor&>(descriptor).GetString(name, 0, &value) != kOfxStatOK || value == nullptr)
    return {};
  return value;
}

}  // namespace

LightsInstance::LightsInstance(PluginContextInstance* owner, const LightsDescriptor& descriptor) : owner_(owner) {
  KelvroLightsHandle::AddKind(HandleKindLights);
  type_.SetDirect(Properties::ObjectTypeKelvroLights);
  name_.SetDirect(0, descriptor.Name());
  label_.SetDirect(0, StringOf(descriptor, kOfxPropLabel));
  shortLabel_.SetDirect(0, StringOf(descriptor, kOfxPropShortLabel));
  longLabel_.SetDirect(0, StringOf(descriptor, kOfxPropLongLabel));
  AddStringProperty(&type_, true);
  AddStringProperty(&name_, true);
  AddStringProperty(&label_, true);
  AddStringProperty(&shortLabel_, true);
  AddStringProperty(&longLabel_, true);
  AddIntProperty(&numberOfLights_, true);
}

LightsInstance::~LightsInstance() = default;

}  // namespace kavo::pendrel::OFX
