/*
 * Presents an OpenFX plug-in to the project as a video transition by forwarding almost every call
 * to the shared wrapperslots helpers with its own OFXWrapperRecord, whose link to the plug-in is
 * weak. Calls that need the plug-in go through wrapperslots::Lock, which throws once the plug-in
 * is gone; setup and property-change handlers catch that and print it instead. An instance's
 * OpenFX counterpart is created in SetupInstance, kept as the project instance's plug-in data, and
 * found again by later calls through InstanceOf. Type, required features and icon are fixed
 * answers.
 */
#include "ofx/wrappers/OFXPluginTransitionWrapper.h"

#include <cstdio>
#include <exception>
#include <string>

#include "ofx/host/PluginContextInstance.h"
#include "ofx/plugin/Plugin.h"
#include "ofx/wrappers/OFXWrapperSlots.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"

namespace kavo::pendrel::OFX {

namespace {
// Returned by ID when the plug-in has expired; at namespace scope it outlives every call, so a
// reference to it stays valid.
const zytl::ZyID kNoTransitionID;
}

OFXPluginTransitionWrapper::OFXPluginTransitionWrapper(std::shared_ptr<Plugin> plugin)
    : record_(std::make_unique<OFXWrapperRecord>(plugin)) {}

OFXPluginTransitionWrapper::~OFXPluginTransitionWrapper() = default;

// Gives the live plug-in's transition ID, or kNoTransitionID once the weak link has expired,
// without throwing as Lock would.
const zytl::ZyID& OFXPluginTransitionWrapper::ID() const {
  const std::shared_ptr<Plugin> plugin = record_->plugin.lock();
  return plugin ? plugin->TransitionID() : kNoTransitionID;
}
const std::string& OFXPluginTransitionWrapper::ReverseDomainName() const {
  return wrapperslots::ReverseDomainName(*record_);
}
project::AbstractPlugin::PluginType OFXPluginTransitionWrapper::Type() const { return TypeVideoTransition; }
const std::wstring& OFXPluginTransitionWrapper::Path() const { return wrapperslots::Path(*record_); }
std::wstring OFXPluginTransitionWrapper::Name() const { return wrapperslots::Name(*record_); }
std::wstring OFXPluginTransitionWrapper::Keywords() const { return wrapperslots::Keywords(*record_); }
std::wstring OFXPluginTransitionWrapper::CategoryPath() const { return wrapperslots::CategoryPath(*record_); }
const project::AbstractPlugin::VersionInfo& OFXPluginTransitionWrapper::Version() const {
  return wrapperslots::Version(*record_);
}
int OFXPluginTransitionWrapper::RequiredFeatures() const { return 0; }

const std::shared_ptr<project::PropertyManager>& OFXPluginTransitionWrapper::Properties(PluginLocation location) const {
  // The comma expression discards the location, so every location gets the plug-in's
  // transition-kind properties; Lock throws if the plug-in is gone.
  return wrapperslots::Lock(*record_)->PropertiesFor((static_cast<void>(location), KindTransition));
}

const std::shared_ptr<project::AbstractPluginUITreeNode>& OFXPluginTransitionWrapper::UI(
    PluginLocation location) const {
  return wrapperslots::Lock(*record_)->UIFor((static_cast<void>(location), KindTransition));
}

const std::shared_ptr<project::PropertyManager>& OFXPluginTransitionWrapper::GlobalProperties() const {
  return wrapperslots::GlobalProperties();
}

bool OFXPluginTransitionWrapper::RescalePositionControls(Instance* instance, const zytl::matl::ZyPoint<2, float>& oldSize,
                                                         const zytl::matl::ZyPoint<2, float>& newSize,
                                                         bool defaultsOnly) {
  return wrapperslots::RescalePositionControls(instance, oldSize, newSize, defaultsOnly);
}

// The flag is ignored; the result is whatever loading and describing the plug-in returns.
bool OFXPluginTransitionWrapper::InitializePlugin(bool) { return wrapperslots::InitializePlugin(*record_); }

project::AbstractPluginManager* OFXPluginTransitionWrapper::PluginManager() const {
  return wrapperslots::PluginManager(*record_);
}

void OFXPluginTransitionWrapper::SetupInstance(Instance* instance) {
  try {
    // Null when the instance is null, in which case nothing else runs.
    const std::shared_ptr<PluginContextInstance> ofx = wrapperslots::SetupInstance(*record_, instance);
    if (!ofx) return;
    const std::shared_ptr<Plugin> plugin = wrapperslots::Lock(*record_);
    // The plug-in is loaded and described before its transition context is read, and that context
    // is set before the OpenFX instance is created.
    plugin->LoadAndDescribe();
    ofx->SetContext(plugin->TransitionContext());
    ofx->PlaceInProject(instance);
    // Clip preferences are asked for only after creation succeeded; on failure a message goes to
    // stdout instead.
    if (ofx->CreateInstance(instance)) {
      ofx->GetClipPreferences(instance);
    } else {
      std::fputs("Failed to create transition instance\n", stdout);
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    // A plug-in gone during Lock also ends up here, so setup never lets a std::exception out.
    wrapperslots::PrintError("OFX setup instance error: ", e);
  }
}

void OFXPluginTransitionWrapper::SyncData(Instance* instance) const { wrapperslots::SyncData(instance); }

void OFXPluginTransitionWrapper::NotifyPropertyChanged(Instance* instance, const char* name,
                                                       project::ChangeReason reason, bool renderSide) {
  try {
    const std::shared_ptr<PluginContextInstance> ofx = wrapperslots::InstanceOf(instance);
    if (!ofx) return;
    // A null name becomes the empty key, so the clip-preference check and the change actions still
    // run.
    const std::string key = name != nullptr ? name : "";
    if (ofx->NeedsClipPreferences(key)) ofx->GetClipPreferences(instance);
    // Holds the reason on the instance's change-reason source for the instance-changed actions and
    // resets it when this scope ends, also on an exception; the actions run at time 0.
    wrapperslots::ChangeReasonScope pushed(*ofx, reason, true);
    wrapperslots::SendInstanceChange(*ofx, instance, key.c_str(), reason, renderSide, 0.0);
  } catch (const std::exception& e) {
    wrapperslots::PrintError("OFX property changed error: ", e);
  }
}

// Only clears the instance's plug-in data.
void OFXPluginTransitionWrapper::ShutdownInstance(Instance* instance) { wrapperslots::ShutdownInstance(instance); }

void OFXPluginTransitionWrapper::CustomUISetup(Instance* instance, const char* controlName) {
  wrapperslots::CustomUISetup(*record_, instance, controlName);
}
void OFXPluginTransitionWrapper::CustomUIShutdown(Instance* instance, const char* controlName) {
  wrapperslots::CustomUIShutdown(*record_, instance, controlName);
}
// v1 and v2 go on as the pixel scale and v4 to v6 as the red, green and blue values; v3 and the
// final flag are dropped.
void OFXPluginTransitionWrapper::CustomUIRender(Instance* instance, const char* controlName, int time, int viewportWidth,
                                    int viewportHeight, double v1, double v2, double, double v4, double v5, double v6, bool) {
  wrapperslots::CustomUIRender(*record_, instance, controlName, time, viewportWidth, viewportHeight, v1, v2, v4, v5, v6);
}
// The event type goes on as an int (0 motion, 1 down, 2 up in the helper); i1 and i2 are the pen
// position and d its pressure, and the remaining arguments are ignored.
bool OFXPluginTransitionWrapper::CustomUIMouseEvent(Instance* instance, const char* controlName, int time, MouseEventType type,
                                    int viewportWidth, int viewportHeight, double v1, double v2, double, int i1, int i2,
                                    double d, int, int, int, int, float*, CursorShape*) {
  return wrapperslots::CustomUIMouseEvent(*record_, instance, controlName, time, type, viewportWidth, viewportHeight,
                                          v1, v2, i1, i2, d);
}
bool OFXPluginTransitionWrapper::CustomUIKeyEvent(Instance* instance, const char* controlName, int time, KeyEventType type, int key,
                                    std::string text) {
  return wrapperslots::CustomUIKeyEvent(*record_, instance, controlName, time, type, key, text);
}
// The time argument is ignored here and in CustomUILoseFocus.
bool OFXPluginTransitionWrapper::CustomUIGainFocus(Instance* instance, const char* controlName, int) {
  return wrapperslots::CustomUIGainFocus(*record_, instance, controlName);
}
bool OFXPluginTransitionWrapper::CustomUILoseFocus(Instance* instance, const char* controlName, int) {
  return wrapperslots::CustomUILoseFocus(*record_, instance, controlName);
}
project::AbstractPlugin::OverlayMode OFXPluginTransitionWrapper::ViewerOverlayMode(Instance* instance) {
  return wrapperslots::ViewerOverlayMode(instance);
}
const QIcon* OFXPluginTransitionWrapper::Icon() { return nullptr; }

}  // namespace kavo::pendrel::OFX
