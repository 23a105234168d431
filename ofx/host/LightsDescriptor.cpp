/*
 * Creates the descriptor of a light set that a plug-in declares. The object type and name are
 * fixed here, and the label starts out equal to the name. LightsInstance later copies the name and
 * labels from it.
 */
#include "ofx/host/LightsDescriptor.h"

namespace kavo::pendrel::OFX {

LightsDescriptor::LightsDescriptor(const std::string& name) {
  type_.SetDirect(Properties::ObjectTypeKelvroLights);
  name_.SetDirect(0, name);
  label_.SetDirect(0, name);
  AddStringProperty(&type_, true);
  AddStringProperty(&name_, true);
  AddStringProperty(&label_, false);
  AddStringProperty(&shortLabel_, false);
  AddStringProperty(&longLabel_, false);
}

LightsDescriptor::~LightsDescriptor() = default;

std::shared_ptr<LightsDescriptor> MakeLightsDescriptor(const std::string& name) {
  return std::make_shared<LightsDescriptor>(name);
}

}  // namespace kavo::pendrel::OFX
