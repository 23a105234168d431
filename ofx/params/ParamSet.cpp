/*
 * Implements the OpenFX parameter set. ParamDefine builds descriptor parameters from a type table
 * and appends them in order, and Find and ParamGetHandle look them up by name. AddHostParameters
 * rebuilds the project property manager and control tree from the host's own entries, the clips,
 * the cameras and each parameter. CreateInstanceParameters copies a source set's parameters into
 * this one for an owner. RescalePositionControls pushes a new project size into the effect and
 * then into each parameter. Lookups cast each entry to Parameter and skip entries that are not
 * one.
 */
#include "ofx/params/ParamSet.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "foundation/zytl/matl/Fuzzy.h"
#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/host/CameraDescriptor.h"
#include "ofx/host/ClipDescriptor.h"
#include "ofx/params/BooleanParameter.h"
#include "ofx/params/ChoiceParameter.h"
#include "ofx/params/ColourRGBAParameter.h"
#include "ofx/params/ColourRGBParameter.h"
#include "ofx/params/CustomParameter.h"
#include "ofx/params/Double2DParameter.h"
#include "ofx/params/Double3DParameter.h"
#include "ofx/params/DoubleParameter.h"
#include "ofx/params/GroupParameter.h"
#include "ofx/params/Integer2DParameter.h"
#include "ofx/params/Integer3DParameter.h"
#include "ofx/params/IntegerParameter.h"
#include "ofx/params/NumericSupport.h"
#include "ofx/params/PageParameter.h"
#include "ofx/params/PushButtonParameter.h"
#include "ofx/params/StringParameter.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/ui/PluginUINode.h"
#include "siblings/project/ui/PluginUISimpleControls.h"

namespace kavo::pendrel::OFX {

// AddHostParameters creates each of the three message keys as an empty, non-animatable string
// shown by a label.
const char* const kPersistentMessageInfoKey = "OFX_Persistant_Message_Info";
const char* const kPersistentMessageWarningKey = "OFX_Persistant_Message_Warning";
const char* const kPersistentMessageErrorKey = "OFX_Persistant_Message_Error";
// AddHostParameters defines a double parameter under this name in the transition context when the
// plug-in has not defined one.
const char* const kTransitionParamName = "Transition";

namespace {

// Shown but never edited by the user, whatever the plug-in writes.
constexpr int kMessageLabelFlags = 0x62;

using Maker = std::shared_ptr<Parameter> (*)(ParamSet*, const std::string&);

// Every table entry builds a descriptor, since the third argument is true; instance copies come
// later through CreateInstance.
template <class P>
std::shared_ptr<Parameter> MakeDescriptor(ParamSet* set, const std::string& name) {
  return std::make_shared<P>(set, name, true);
}

struct TypeEntry {
  const char* type;
  Maker make;
};

// The parameter types the host serves; parametric parameters are not among
// them.
const TypeEntry kParameterTypes[] = {
    {kOfxParamTypeInteger, MakeDescriptor<IntegerParameter>},
    {kOfxParamTypeDouble, MakeDescriptor<DoubleParameter>},
    {kOfxParamTypeBoolean, MakeDescriptor<BooleanParameter>},
    {kOfxParamTypeChoice, MakeDescriptor<ChoiceParameter>},
    {kOfxParamTypeRGBA, MakeDescriptor<ColourRGBAParameter>},
    {kOfxParamTypeRGB, MakeDescriptor<ColourRGBParameter>},
    {kOfxParamTypeDouble2D, MakeDescriptor<Double2DParameter>},
    {kOfxParamTypeInteger2D, MakeDescriptor<Integer2DParameter>},
    {kOfxParamTypeDouble3D, MakeDescriptor<Double3DParameter>},
    {kOfxParamTypeInteger3D, MakeDescriptor<Integer3DParameter>},
    {kOfxParamTypeString, MakeDescriptor<StringParameter>},
    {kOfxParamTypeCustom, MakeDescriptor<CustomParameter>},
    {kOfxParamTypeGroup, MakeDescriptor<GroupParameter>},
    {kOfxParamTypePage, MakeDescriptor<PageParameter>},
    {kOfxParamTypePushButton, MakeDescriptor<PushButtonParameter>},
};

// Failures are only written to standard output and never throw.
void Report(const char* message, const char* subject) { std::cout << message << subject << std::endl; }

// The upcast to AbstractHandle comes before the reinterpret_cast, because under multiple
// inheritance the base pointer can differ from the derived address.
OfxPropertySetHandle PropertySetHandleOf(AbstractParameter* parameter) {
  return reinterpret_cast<OfxPropertySetHandle>(static_cast<AbstractHandle*>(parameter));
}

// Zero and non-finite sides are refused; for example, (1920, 0) or (NaN, 1080) stops a rescale.
bool IsUsableSize(const project::Point2D& size) {
  return std::isfinite(size.x) && std::isfinite(size.y) && size.x != 0 && size.y != 0;
}

}  // namespace

ParamSet_Impl::ParamSet_Impl()
    : propertyManager(std::make_shared<project::PropertyManager>()), root(project::PluginUINode::CreateRoot()) {
  // Every set starts with the needs-syncing and page-order properties that the plug-in may query.
  properties.AddIntProperty(std::make_shared<Properties::ParamSetNeedsSyncing>());
  properties.AddStringProperty(std::make_shared<Properties::PluginPropParamPageOrder>());
}

ParamSet_Impl::~ParamSet_Impl() = default;

ParamSet::ParamSet() : impl_(std::make_unique<ParamSet_Impl>()) { AddKind(HandleKindParamSet); }

ParamSet::~ParamSet() = default;

// Scans in definition order, so among pages with the same name the first one wins; entries that
// are not a Parameter are skipped.
AbstractParameter* ParamSet::Find(const std::string& name) const {
  for (const auto& parameter : impl_->parameters) {
    const auto* typed = dynamic_cast<const Parameter*>(parameter.get());
    if (typed != nullptr && typed->Name() == name) return parameter.get();
  }
  return nullptr;
}

OfxStatus ParamSet::ParamDefine(const char* type, const char* name, OfxPropertySetHandle* propertySet) {
  if (type == nullptr || name == nullptr) return kOfxStatErrUnknown;
  // Pages may share a name: a plug-in lists the same page in several
  // layouts.
  if (std::strcmp(type, kOfxParamTypePage) != 0 && Find(name) != nullptr) {
    Report("OFX parameter already exists: ", name);
    return kOfxStatErrExists;
  }
  const TypeEntry* entry = nullptr;
  // Each type string occurs once in the table, so the full scan finds at most one entry.
  for (const TypeEntry& candidate : kParameterTypes)
    if (std::strcmp(candidate.type, type) == 0) entry = &candidate;
  if (entry == nullptr) {
    Report("OFX Invalid parameter type: ", type);
    return kOfxStatErrUnknown;
  }
  // The set's vector owns the new descriptor; the handle given out points at it only while it
  // remains in the set.
  std::shared_ptr<Parameter> parameter = entry->make(this, name);
  impl_->parameters.push_back(parameter);
  if (propertySet != nullptr) *propertySet = PropertySetHandleOf(parameter.get());
  return kOfxStatOK;
}

OfxStatus ParamSet::ParamGetHandle(const char* name, OfxParamHandle* param, OfxPropertySetHandle* propertySet) {
  if (name == nullptr) return kOfxStatErrUnknown;
  AbstractParameter* parameter = Find(name);
  if (parameter == nullptr) {
    Report("OFX parameter not found: ", name);
    return kOfxStatErrUnknown;
  }
  // Both out handles come from the same AbstractHandle pointer, so they hold the same address.
  if (param != nullptr) *param = reinterpret_cast<OfxParamHandle>(static_cast<AbstractHandle*>(parameter));
  if (propertySet != nullptr) *propertySet = PropertySetHandleOf(parameter);
  return kOfxStatOK;
}

void ParamSet::AddHostParameters(const std::vector<std::shared_ptr<ClipDescriptor>>& clips,
                                 const std::vector<std::shared_ptr<CameraDescriptor>>& cameras,
                                 Properties::ContextType context) {
  const auto& properties = impl_->propertyManager;
  // Clearing the manager and recreating the root discards anything an earlier call built, so a
  // repeat call rebuilds the controls rather than duplicating them.
  properties->Clear();
  impl_->root = project::PluginUINode::CreateRoot();
  const auto& root = impl_->root;

  // A throw from CreateProperty is swallowed here and for each message key, so one failing key
  // does not stop the rest.
  try {
    // Positions are kept against this size until the application reports one.
    properties->CreateProperty(kProjectSizeKey, project::Point2D(1.0f, 1.0f), project::PropertyManager::NotAnimatable);
  } catch (const std::exception&) {
  }
  const std::pair<const char*, const wchar_t*> messages[] = {
      {kPersistentMessageInfoKey, L"Info:"},
      {kPersistentMessageWarningKey, L"Warning:"},
      {kPersistentMessageErrorKey, L"Error:"},
  };
  for (const auto& [key, label] : messages) {
    try {
      properties->CreateProperty(key, std::wstring(), project::PropertyManager::NotAnimatable);
      properties->DisablePropertyNotifications(key);
      // The message labels are appended first, so they sit at the root ahead of the clip, camera
      // and parameter controls.
      root->AppendChild(std::make_shared<project::PluginUILabel>(root, label, key, kMessageLabelFlags));
    } catch (const std::exception&) {
    }
  }

  // The main input is the simple source clip if present, else the transition source-from clip,
  // else the first clip not named as output; every other clip gets source controls.
  if (context == Properties::ContextGeneral) {
    // The main input feeds the effect itself; the user picks the others.
    const ClipDescriptor* main = nullptr;
    for (const char* name : {kOfxImageEffectSimpleSourceClipName, kOfxImageEffectTransitionSourceFromClipName}) {
      for (const auto& clip : clips)
        if (main == nullptr && clip && clip->Name() == name) main = clip.get();
    }
    for (const auto& clip : clips)
      if (main == nullptr && clip && clip->Name() != kOfxImageEffectOutputClipName) main = clip.get();
    for (const auto& clip : clips)
      if (clip && clip.get() != main) clip->AddClipSourceControls(context, properties, root);
  } else {
    for (const auto& clip : clips)
      if (clip) clip->AddClipSourceControls(context, properties, root);
  }
  for (const auto& camera : cameras)
    if (camera) camera->AddCameraPicker(properties, root);

  if (context == Properties::ContextTransition) {
    // Going through ParamDefine puts this parameter at the end of the list like any plug-in
    // parameter, so the loop below builds its control.
    if (Find(kTransitionParamName) == nullptr) ParamDefine(kOfxParamTypeDouble, kTransitionParamName, nullptr);
    // The host drives the transition's progress; the plug-in only reads it.
    for (const auto& candidate : impl_->parameters) {
      auto* parameter = dynamic_cast<Parameter*>(candidate.get());
      if (parameter == nullptr || parameter->Name() != kTransitionParamName) continue;
      // Disabled, secret and host-controlled, so the user neither sees nor edits it.
      parameter->SetInt(kOfxParamPropEnabled, 0, 0);
      parameter->SetInt(kOfxParamPropSecret, 0, 1);
      parameter->SetHostControlled();
    }
  }

  // Parameter controls are built last, in definition order, after the host's labels and pickers.
  for (const auto& candidate : impl_->parameters)
    if (auto* parameter = dynamic_cast<Parameter*>(candidate.get())) parameter->BuildUI(properties, root);
}

void ParamSet::CreateInstanceParameters(ParamSet& source, PluginContextInstance* owner) {
  // Copied first: the source may be this set.
  const std::vector<std::shared_ptr<AbstractParameter>> originals = source.Parameters();
  impl_->owner = owner;
  impl_->parameters.clear();
  for (const auto& original : originals)
    if (auto* parameter = dynamic_cast<Parameter*>(original.get()))
      impl_->parameters.push_back(parameter->CreateInstance(this, owner == nullptr));
}

void ParamSet::RescalePositionControls(project::AbstractPluginInstance* effectInstance,
                                       const project::Point2D& oldSize, const project::Point2D& newSize,
                                       bool defaultsOnly) {
  // A zero side would collapse every position on its axis for good.
  if (!IsUsableSize(oldSize) || !IsUsableSize(newSize)) return;
  // The fuzzy float comparison treats a rounding-level change as no change, so a repeated report
  // of the same size does nothing.
  if (zytl::matl::FuzzyEqualFloat(oldSize.x, newSize.x) && zytl::matl::FuzzyEqualFloat(oldSize.y, newSize.y)) return;
  if (effectInstance == nullptr || !effectInstance->Properties()) return;
  // The new size is stored before any parameter rescales, so any size read during RescalePosition
  // is already the new one.
  effectInstance->Properties()->SetStaticValue(kProjectSizeKey, newSize);
  for (const auto& candidate : impl_->parameters)
    if (auto* parameter = dynamic_cast<Parameter*>(candidate.get()))
      parameter->RescalePosition(effectInstance, oldSize.x, oldSize.y, newSize.x, newSize.y, defaultsOnly);
}

}  // namespace kavo::pendrel::OFX
