/*
 * Holds the properties every OpenFX parameter shares and the helpers its concrete classes build
 * on. The constructor registers each property field with the property set, and Assign copies them
 * from a descriptor to the instances made from it. Value reads and writes take the owner's current
 * action time and pass it to the subclass's at-time methods. Whatever needs the project goes from
 * the set to its owner instance, then to the current effect instance, plug-in manager and host
 * callbacks; any link may be null, so each is checked before use.
 */
#include "ofx/params/Parameter.h"

#include <cstring>
#include <stdexcept>

#include "foundation/xml/PropertyKey.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/params/ParamSet.h"
#include "ofx/params/ParamTime.h"
#include "platform/text/Utf.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/ui/AbstractPluginUITreeNode.h"

namespace kavo::pendrel::OFX {

Parameter::Parameter(ParamSet* set, const char* typeString, const std::string& name, bool descriptor)
    : paramSet_(set), descriptor_(descriptor) {
  // The object type follows the descriptor flag alone and is never changed by Assign.
  type_.SetDirect(descriptor ? Properties::ObjectTypeParameter : Properties::ObjectTypeParameterInstance);
  // String properties are written per dimension; index 0 is the only one used except for the icon,
  // which has two.
  propName_.SetDirect(0, name);
  paramType_.SetDirect(Properties::ParamTypeFromString(typeString));
  // Undoable and enabled start true; the remaining fields keep their own defaults until the
  // plug-in sets them.
  canUndo_.SetDirect(true);
  enabled_.SetDirect(true);

  // A true second argument marks a property the plug-in may not set, as SetHostControlled shows by
  // re-adding secret and enabled with true.
  AddStringProperty(&type_, true);
  AddStringProperty(&propName_, true);
  AddStringProperty(&label_, false);
  AddStringProperty(&shortLabel_, false);
  AddStringProperty(&longLabel_, false);
  AddStringProperty(&paramType_, true);
  AddIntProperty(&secret_, false);
  AddIntProperty(&canUndo_, false);
  AddStringProperty(&hint_, false);
  AddStringProperty(&scriptName_, false);
  AddStringProperty(&parent_, false);
  AddIntProperty(&enabled_, false);
  // Only instances carry the data pointer property, though Assign copies its value in either case.
  if (!descriptor) AddPointerProperty(&dataPtr_, false);
  AddStringProperty(&icon_, false);
}

Parameter::~Parameter() = default;

Properties::ParamTypeEnum Parameter::GetType() const { return paramType_.Value(); }

PluginContextInstance* Parameter::GetOwnerInstance() const {
  return paramSet_ != nullptr ? paramSet_->GetOwnerInstance() : nullptr;
}

project::AbstractPluginInstance* Parameter::GetEffectInstance() const {
  PluginContextInstance* owner = GetOwnerInstance();
  return owner != nullptr ? owner->CurrentEffectInstance() : nullptr;
}

std::string Parameter::PropertyKey() const { return MakePropertyKey(Name()); }

// Fails with kOfxStatErrUnknown when the set has no owner; otherwise reads at the owner's current
// action time.
OfxStatus Parameter::GetValue(va_list args) {
  PluginContextInstance* owner = GetOwnerInstance();
  if (owner == nullptr) return kOfxStatErrUnknown;
  return GetValueAtTime(args, owner->CurrentActionTime());
}

OfxStatus Parameter::SetValue(va_list args) {
  PluginContextInstance* owner = GetOwnerInstance();
  if (owner == nullptr) return kOfxStatErrUnknown;
  // A plain set passes atTime as false, so a static property stays static.
  return SetValueAtTime(args, owner->CurrentActionTime(), false);
}

// Derivatives and integrals are refused with kOfxStatErrBadHandle unless a subclass overrides
// them.
OfxStatus Parameter::GetDerivative(va_list, double) { return ReturnBadHandle(); }

OfxStatus Parameter::GetIntegral(va_list, double, double) { return ReturnBadHandle(); }

// With no position to follow, the base reports success.
bool Parameter::RescalePosition(project::AbstractPluginInstance*, double, double, double, double, bool) {
  return true;
}

// Acts only for a non-custom parameter with an owner, and only when the property set was secret or
// enabled. It then sends the combined shown state, which is true only when not secret and enabled.
void Parameter::OnPropertySet(const char* name) {
  if (GetOwnerInstance() == nullptr || GetType() == Properties::ParamTypeCustom) return;
  if (name == nullptr) return;
  if (std::strcmp(name, kOfxParamPropSecret) != 0 && std::strcmp(name, kOfxParamPropEnabled) != 0) return;
  UpdatePropertyState(PropertyKey(), IsShown());
}

// The effect instance is told first. The application is told only when callbacks exist and the
// effect's edit link is active. A standard exception from either is swallowed.
void Parameter::UpdatePropertyState(const std::string& key, bool enabled) {
  if (GetOwnerInstance() == nullptr) return;
  project::AbstractPluginInstance* effect = GetEffectInstance();
  if (effect == nullptr) return;
  try {
    effect->SetPropertyState(key, enabled ? 1 : 0);
    project::AbstractPluginManager::Callbacks* callbacks = HostCallbacks();
    if (callbacks != nullptr && HasActiveEditLink(effect)) callbacks->SetPropertyState(effect, key, enabled ? 1 : 0);
  } catch (const std::exception&) {
    // The state is cosmetic; the plug-in's set has succeeded.
  }
}

// Assigning a parameter to itself does nothing. The object type, descriptor flag and owning set
// are left as they are.
Parameter& Parameter::Assign(const Parameter& source) {
  if (&source == this) return *this;
  propName_.SetDirect(0, source.propName_.Value());
  label_.SetDirect(0, source.label_.Value());
  shortLabel_.SetDirect(0, source.shortLabel_.Value());
  longLabel_.SetDirect(0, source.longLabel_.Value());
  paramType_.SetDirect(source.paramType_.Value());
  secret_.SetDirect(source.secret_.Value());
  canUndo_.SetDirect(source.canUndo_.Value());
  hint_.SetDirect(0, source.hint_.Value());
  scriptName_.SetDirect(0, source.scriptName_.Value());
  parent_.SetDirect(0, source.parent_.Value());
  enabled_.SetDirect(source.enabled_.Value());
  dataPtr_[0] = source.dataPtr_[0];
  // Both icon dimensions are copied.
  icon_.SetDirect(0, source.icon_.Value(0));
  icon_.SetDirect(1, source.icon_.Value(1));
  hostControlled_ = source.hostControlled_;
  // The host-controlled state is re-applied through SetHostControlled so that the secret and
  // enabled registrations change too.
  if (source.hostControlled_) SetHostControlled();
  return *this;
}

// Re-adding secret and enabled with true takes their setting away from the plug-in.
void Parameter::SetHostControlled() {
  hostControlled_ = true;
  AddIntProperty(&secret_, true);
  AddIntProperty(&enabled_, true);
}

// For example, an empty label with a non-empty long label answers the long label, even when a
// short label exists.
std::string Parameter::DisplayLabel() const {
  if (!label_.Value().empty()) return label_.Value();
  if (!longLabel_.Value().empty()) return longLabel_.Value();
  if (!shortLabel_.Value().empty()) return shortLabel_.Value();
  return Name();
}

std::wstring Parameter::DisplayLabelWide() const { return platform::Utf8ToWide(DisplayLabel()); }

// Scans the set in order and answers the first Parameter whose name matches. Entries that are not
// Parameters are skipped.
std::shared_ptr<Parameter> Parameter::ParentParameter(const char* parentName) const {
  if (parentName == nullptr || parentName[0] == '\0' || paramSet_ == nullptr) return {};
  for (const auto& candidate : paramSet_->Parameters()) {
    auto parameter = std::dynamic_pointer_cast<Parameter>(candidate);
    if (parameter && parameter->Name() == parentName) return parameter;
  }
  return {};
}

// The parent's node is held weakly. A missing parent name, no matching parameter, or an expired
// node all fall back to `given`.
Parameter::NodePtr Parameter::ParentNodeFor(const NodePtr& given) const {
  if (auto parent = ParentParameter(parent_.Value().c_str()))
    if (auto node = parent->UINode()) return node;
  return given;
}

Parameter::NodePtr Parameter::AppendControl(const NodePtr& parent, const std::function<NodePtr()>& make) {
  // Without a parent, `make` is never called.
  if (!parent) return {};
  try {
    NodePtr node = make();
    // A null result from `make` is not appended and is returned as null.
    if (node) parent->AppendChild(node);
    return node;
  } catch (const std::exception&) {
    return {};
  }
}

double Parameter::FrameRate() const {
  PluginContextInstance* owner = GetOwnerInstance();
  // Without an owner, times are converted at 25 frames per second.
  return owner != nullptr ? owner->FrameRate() : 25.0;
}

// At 25 fps, frame 10 gives 10 / 25 * 1000 + 0.5 = 400.5, which truncates to 400 ms. ToFrames(400)
// gives 400 * 0.001 * 25 = 10 frames.
int Parameter::ToMs(double time) const { return FramesToMs(time, FrameRate()); }

double Parameter::ToFrames(int ms) const { return MsToFrames(ms, FrameRate()); }

project::AbstractPluginManager* Parameter::PluginManager() const {
  PluginContextInstance* owner = GetOwnerInstance();
  return owner != nullptr ? owner->GetPluginManager() : nullptr;
}

project::AbstractPluginManager::Callbacks* Parameter::HostCallbacks() const {
  project::AbstractPluginManager* manager = PluginManager();
  return manager != nullptr ? manager->HostCallbacks() : nullptr;
}

// Null for a null effect, a missing link or an inactive one.
bool Parameter::HasActiveEditLink(project::AbstractPluginInstance* effectInstance) {
  if (effectInstance == nullptr) return false;
  project::EditLink* link = effectInstance->EditLink();
  return link != nullptr && link->IsActive();
}

}  // namespace kavo::pendrel::OFX
