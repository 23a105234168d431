/*
 * Gives a plug-in its own descriptor, parameter set and defined clips, cameras and lights for one
 * context, and describes it there on demand. DescribeInContext sends the describe-in-context
 * action with this object as the effect handle, so ClipDefine, CameraDefine, LightsDefine,
 * GetPropertySet and GetParamSet called during that action fill this context's copies, not the
 * plug-in's. CallAction describes first when needed, then routes the action through
 * Plugin::CallPluginMainEntry. The usable and described flags only move one way, so a context once
 * found unusable is never sent another action through CallAction.
 */
#include "ofx/plugin/PluginContext.h"

#include <cstdio>
#include <exception>

#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/handles/AbstractHandle.h"
#include "ofx/host/CameraDescriptor.h"
#include "ofx/host/ClipDescriptor.h"
#include "ofx/host/LightsDescriptor.h"
#include "ofx/params/ParamSet.h"
#include "ofx/plugin/DefinedObjects.h"
#include "ofx/plugin/EffectDescriptor.h"
#include "ofx/plugin/HandleCasts.h"
#include "ofx/plugin/Plugin.h"
#include "ofx/propertysets/GeneralOFXPropertySet.h"
#include "ofxImageEffect.h"

namespace kavo::pendrel::OFX {

// owner is the context that holds this; usable starts true and, once cleared by a failed or
// rejected describe, stays cleared.
struct PluginContext_Impl {
  PluginContext* owner = nullptr;
  Plugin* plugin = nullptr;
  Properties::ContextType context = Properties::ContextTypeNone;
  bool usable = true;
  bool described = false;
  EffectDescriptor descriptor;
  ParamSet parameters;
  DefinedObjects defined;
};

PluginContext::PluginContext(Plugin* plugin, Properties::ContextType context)
    : d_(std::make_unique<PluginContext_Impl>()) {
  d_->owner = this;
  d_->plugin = plugin;
  d_->context = context;
  // With a null plug-in the context keeps a default descriptor and empty parameters.
  if (plugin != nullptr) {
    EffectDescriptor& source = plugin->Descriptor();
    // The plug-in's descriptor and parameter set are read only while they are still live handles;
    // otherwise this context's copy starts empty.
    if (IsLiveHandle(static_cast<AbstractHandle*>(static_cast<PropertySetHandle*>(&source))))
      d_->descriptor = source;
    ParamSet& parameters = plugin->GetParamSet();
    if (IsLiveHandle(static_cast<AbstractHandle*>(&parameters)))
      d_->parameters.CreateInstanceParameters(parameters, nullptr);
  }
}

PluginContext::~PluginContext() = default;

bool PluginContext::DescribeInContext() {
  if (d_->usable && !d_->described) {
    GeneralOFXPropertySet arguments;
    // The only argument is the context's OpenFX name, which tells the plug-in which context it is
    // describing.
    auto context = std::make_shared<Properties::ImageEffectContext>();
    context->SetDirect(d_->context);
    arguments.AddStringProperty(context);
    const OfxStatus status =
        Plugin::CallPluginMainEntry(d_->plugin, kOfxImageEffectActionDescribeInContext, EffectHandleOf(this),
                                    PropertySetHandleOf(&arguments), nullptr);
    // A failed answer is reported with the context's name and leaves described false and usable
    // false, so the action is not sent again.
    if (status != kOfxStatOK) {
      if (d_->plugin != nullptr)
        d_->plugin->ReportFailedAction(kOfxImageEffectActionDescribeInContext,
                                       Properties::ContextTypeToString(d_->context), status);
      d_->usable = false;
    } else {
      d_->described = true;
      if (d_->plugin != nullptr) d_->descriptor.Overlay().Describe(d_->plugin->Identifier());
      // The host renders frames in any order, and a transition sees only
      // the two frames of its moment.
      if (d_->descriptor.SequentialRender() == 1) d_->usable = false;
      // These checks only mark the context unusable: described stays true, and DescribeInContext
      // keeps returning false without calling the plug-in again.
      if (d_->context == Properties::ContextTransition && d_->descriptor.TemporalClipAccess()) d_->usable = false;
      try {
        // Host parameters are built from the clips and cameras the plug-in has just defined, so
        // this must follow the describe call; an exception here also ends the context's use.
        d_->parameters.AddHostParameters(d_->defined.clips, d_->defined.cameras, d_->context);
      } catch (const std::exception& e) {
        std::fprintf(stdout, "OFX host parameters error: %s\n", e.what());
        std::fflush(stdout);
        d_->usable = false;
      }
    }
  }
  return d_->usable && d_->described;
}

OfxStatus PluginContext::CallAction(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                                    OfxPropertySetHandle outArgs) {
  // Answers kOfxStatErrUnknown without calling the plug-in when the context is unusable or turns
  // out so; the first action triggers the describe.
  if (!d_->usable || !DescribeInContext()) return kOfxStatErrUnknown;
  return Plugin::CallPluginMainEntry(d_->plugin, action, handle, inArgs, outArgs);
}

Properties::ContextType PluginContext::Context() const { return d_->context; }
bool PluginContext::IsUsable() const { return d_->usable; }
bool PluginContext::IsDescribed() const { return d_->described; }
Plugin* PluginContext::GetPlugin() const { return d_->plugin; }
EffectDescriptor& PluginContext::Descriptor() { return d_->descriptor; }
const std::vector<std::shared_ptr<ClipDescriptor>>& PluginContext::Clips() const { return d_->defined.clips; }
const std::vector<std::shared_ptr<CameraDescriptor>>& PluginContext::Cameras() const { return d_->defined.cameras; }
const std::vector<std::shared_ptr<LightsDescriptor>>& PluginContext::Lights() const { return d_->defined.lights; }

bool PluginContext::HasOnlyOptionalCameras() const {
  for (const auto& camera : d_->defined.cameras) {
    if (!camera->IsOptional()) return false;
  }
  // An empty camera list also gives true.
  return true;
}

AbstractOFXPropertySet& PluginContext::GetPropertySet() { return d_->descriptor; }
ParamSet& PluginContext::GetParamSet() { return d_->parameters; }

OfxStatus PluginContext::ClipDefine(const char* name, OfxPropertySetHandle* propertySet) {
  return d_->defined.ClipDefine(name, propertySet);
}

OfxStatus PluginContext::CameraDefine(const char* name, OfxPropertySetHandle* propertySet) {
  return d_->defined.CameraDefine(name, propertySet);
}

OfxStatus PluginContext::LightsDefine(const char* name, OfxPropertySetHandle* propertySet) {
  return d_->defined.LightsDefine(name, propertySet);
}

std::wstring PluginContext::DisplayName() const {
  return d_->plugin != nullptr ? d_->plugin->DisplayName() : std::wstring();
}

const std::string& PluginContext::Identifier() const {
  // A static empty string keeps the returned reference valid when there is no plug-in.
  static const std::string kNone;
  return d_->plugin != nullptr ? d_->plugin->Identifier() : kNone;
}

}  // namespace kavo::pendrel::OFX
