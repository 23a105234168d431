/*
 * Adapts one OpenFX plug-in to the host's 2D effect interface, with render and growth defined in
 * OFX2DRender.cpp. The wrapper owns an OFXWrapperRecord holding the plug-in, and almost every
 * member forwards to a wrapperslots function with that record or the instance. An instance becomes
 * usable once NotifySetParent has picked its context, placed it, created it and replayed the main
 * source connection; later edits reach the plug-in through NotifyPropertyChanged. Exceptions from
 * the plug-in side are printed and swallowed in the notification members rather than passed to the
 * host.
 */
#include "ofx/wrappers/OFXPlugin2DEffectWrapper.h"

#include <cstdio>
#include <exception>
#include <string>

#include "ofx/host/PluginContextInstance.h"
#include "ofx/plugin/Plugin.h"
#include "ofx/wrappers/OFXWrapperSlots.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/EffectInstance.h"

namespace kavo::pendrel::OFX {

namespace {
// Returned by ID once the plug-in is gone, so the reference returned outlives the call.
const zytl::ZyID kNoID;
}

OFXPlugin2DEffectWrapper::OFXPlugin2DEffectWrapper(std::shared_ptr<Plugin> plugin)
    : record_(std::make_unique<OFXWrapperRecord>(plugin)) {}

OFXPlugin2DEffectWrapper::~OFXPlugin2DEffectWrapper() = default;

// Locks the plug-in each call instead of going through wrapperslots::Lock, so a released plug-in
// yields kNoID rather than the Lock path.
const zytl::ZyID& OFXPlugin2DEffectWrapper::ID() const {
  const std::shared_ptr<Plugin> plugin = record_->plugin.lock();
  return plugin ? plugin->EffectID() : kNoID;
}
const std::string& OFXPlugin2DEffectWrapper::ReverseDomainName() const {
  return wrapperslots::ReverseDomainName(*record_);
}
project::AbstractPlugin::PluginType OFXPlugin2DEffectWrapper::Type() const { return Type2D; }
const std::wstring& OFXPlugin2DEffectWrapper::Path() const { return wrapperslots::Path(*record_); }
std::wstring OFXPlugin2DEffectWrapper::Name() const { return wrapperslots::Name(*record_); }
std::wstring OFXPlugin2DEffectWrapper::Keywords() const { return wrapperslots::Keywords(*record_); }
std::wstring OFXPlugin2DEffectWrapper::CategoryPath() const { return wrapperslots::CategoryPath(*record_); }
const project::AbstractPlugin::VersionInfo& OFXPlugin2DEffectWrapper::Version() const {
  return wrapperslots::Version(*record_);
}
// A plug-in described from the cache answers from its stored flag, otherwise from whether it has a
// composition context: for example no timeline support with composition support gives 0x1, while
// any timeline support gives 0 whatever the composition side says.
int OFXPlugin2DEffectWrapper::RequiredFeatures() const {
  // Bit 0x1: usable only inside compositions.
  const std::shared_ptr<Plugin> plugin = wrapperslots::Lock(*record_);
  const bool timeline = plugin->SupportsTimelineEffects();
  const bool composition =
      plugin->IsDescribedFromCache() ? plugin->SupportsCompositionEffects() : plugin->CompositionContext() != nullptr;
  return !timeline && composition ? 0x1 : 0;
}

const std::shared_ptr<project::PropertyManager>& OFXPlugin2DEffectWrapper::Properties(PluginLocation location) const {
  return wrapperslots::Lock(*record_)->PropertiesFor(location == LocationTimeline ? KindComposition : KindTimeline);
}

const std::shared_ptr<project::AbstractPluginUITreeNode>& OFXPlugin2DEffectWrapper::UI(PluginLocation location) const {
  return wrapperslots::Lock(*record_)->UIFor(location == LocationTimeline ? KindComposition : KindTimeline);
}

const std::shared_ptr<project::PropertyManager>& OFXPlugin2DEffectWrapper::GlobalProperties() const {
  return wrapperslots::GlobalProperties();
}

bool OFXPlugin2DEffectWrapper::RescalePositionControls(Instance* instance, const zytl::matl::ZyPoint<2, float>& oldSize,
                                                       const zytl::matl::ZyPoint<2, float>& newSize,
                                                       bool defaultsOnly) {
  return wrapperslots::RescalePositionControls(instance, oldSize, newSize, defaultsOnly);
}

bool OFXPlugin2DEffectWrapper::InitializePlugin(bool) { return wrapperslots::InitializePlugin(*record_); }

project::AbstractPluginManager* OFXPlugin2DEffectWrapper::PluginManager() const {
  return wrapperslots::PluginManager(*record_);
}

void OFXPlugin2DEffectWrapper::SetupInstance(Instance* instance) { wrapperslots::SetupInstance(*record_, instance); }

void OFXPlugin2DEffectWrapper::ShutdownInstance(Instance* instance) { wrapperslots::ShutdownInstance(instance); }

void OFXPlugin2DEffectWrapper::SyncData(Instance* instance) const { wrapperslots::SyncData(instance); }

// The context kind follows where the instance sits: composition when IsInComposition, else
// timeline. PlaceInProject runs before CreateInstance, and clip preferences are asked only after a
// successful creation.
void OFXPlugin2DEffectWrapper::NotifySetParent(Instance* instance) {
  try {
    const std::shared_ptr<PluginContextInstance> ofx = wrapperslots::InstanceOf(instance);
    if (!ofx) return;
    const std::shared_ptr<Plugin> plugin = wrapperslots::Lock(*record_);
    ofx->SetContext(plugin->ContextFor(instance->IsInComposition() ? KindComposition : KindTimeline));
    ofx->PlaceInProject(instance);
    if (ofx->CreateInstance(instance)) {
      ofx->GetClipPreferences(instance);
    } else {
      std::fputs("Failed to create instance\n", stdout);
      std::fflush(stdout);
    }
    // Runs even when creation failed; an empty main clip name skips the synthetic connection, but
    // stored values are still restored.
    const std::string main = ofx->MainSourceClipName();
    // The layer connects the effect's source as a user does (plug-ins set
    // themselves up from it then: premultiplication, a corner pin's
    // corners); the values a project stored are taken back after it.
    if (!main.empty()) NotifyPropertyChanged(instance, main.c_str(), 0, false);
    // Restoring after the connection notification makes the project's saved values win over
    // whatever the plug-in set up from its source.
    ofx->RestoreStoredValues(instance);
  } catch (const std::exception& e) {
    wrapperslots::PrintError("OFX set parent error: ", e);
  }
}

// Exceptions are printed and not rethrown, so a failing plug-in never aborts the host's change
// notification.
void OFXPlugin2DEffectWrapper::NotifyPropertyChanged(Instance* instance, const char* name,
                                                     project::ChangeReason reason, bool renderSide) {
  try {
    const std::shared_ptr<PluginContextInstance> ofx = wrapperslots::InstanceOf(instance);
    if (!ofx) return;
    // Only effect instances get a change time; anything else reports time 0.
    const bool onEffect = dynamic_cast<project::EffectInstance*>(instance) != nullptr;
    // The reason scope stays pushed until return, covering both the filter and the send, including
    // the early return when the filter consumes the change.
    wrapperslots::ChangeReasonScope pushed(*ofx, reason, onEffect);
    const double time = onEffect ? wrapperslots::ChangeTime(instance) : 0.0;
    // A null name becomes an empty key rather than being passed on.
    const std::string key = name != nullptr ? name : "";
    if (ofx->FilterPropertyChange(instance, key, time)) return;
    // The focus juggling around the change is a Windows matter: nothing here.
    wrapperslots::SendInstanceChange(*ofx, instance, key.c_str(), reason, renderSide, time);
  } catch (const std::exception& e) {
    wrapperslots::PrintError("OFX property changed error: ", e);
  }
}

void OFXPlugin2DEffectWrapper::CustomUISetup(Instance* instance, const char* controlName) {
  wrapperslots::CustomUISetup(*record_, instance, controlName);
}
void OFXPlugin2DEffectWrapper::CustomUIShutdown(Instance* instance, const char* controlName) {
  wrapperslots::CustomUIShutdown(*record_, instance, controlName);
}
// The third double and the trailing bool from the host are dropped; the remaining five doubles are
// forwarded in order.
void OFXPlugin2DEffectWrapper::CustomUIRender(Instance* instance, const char* controlName, int time, int viewportWidth,
                                  int viewportHeight, double v1, double v2, double, double v4, double v5, double v6, bool) {
  wrapperslots::CustomUIRender(*record_, instance, controlName, time, viewportWidth, viewportHeight, v1, v2, v4, v5, v6);
}
// Of the host's extra arguments only i1, i2 and d reach the slot; the third double, the four
// trailing ints and the output pointers are left untouched.
bool OFXPlugin2DEffectWrapper::CustomUIMouseEvent(Instance* instance, const char* controlName, int time, MouseEventType type,
                                  int viewportWidth, int viewportHeight, double v1, double v2, double, int i1, int i2,
                                  double d, int, int, int, int, float*, CursorShape*) {
  return wrapperslots::CustomUIMouseEvent(*record_, instance, controlName, time, type, viewportWidth, viewportHeight,
                                          v1, v2, i1, i2, d);
}
bool OFXPlugin2DEffectWrapper::CustomUIKeyEvent(Instance* instance, const char* controlName, int time, KeyEventType type, int key,
                                  std::string text) {
  return wrapperslots::CustomUIKeyEvent(*record_, instance, controlName, time, type, key, text);
}
// The trailing int is ignored for both focus calls.
bool OFXPlugin2DEffectWrapper::CustomUIGainFocus(Instance* instance, const char* controlName, int) {
  return wrapperslots::CustomUIGainFocus(*record_, instance, controlName);
}
bool OFXPlugin2DEffectWrapper::CustomUILoseFocus(Instance* instance, const char* controlName, int) {
  return wrapperslots::CustomUILoseFocus(*record_, instance, controlName);
}
project::AbstractPlugin::OverlayMode OFXPlugin2DEffectWrapper::ViewerOverlayMode(Instance* instance) {
  return wrapperslots::ViewerOverlayMode(instance);
}
// Null once the plug-in has been released, like ID's fallback.
const QIcon* OFXPlugin2DEffectWrapper::Icon() {
  const std::shared_ptr<Plugin> plugin = record_->plugin.lock();
  return plugin ? plugin->Icon() : nullptr;
}

}  // namespace kavo::pendrel::OFX
