#pragma once
// The slots the OpenFX effect and transition wrappers share: one body over
// a weak link to the plug-in, which its package keeps alive.
#include <memory>
#include <string>

#include "ofx/plugin/Plugin.h"
#include "siblings/project/plugins/AbstractPlugin.h"

namespace kavo::project {
class EffectInstance;
class Project;
}  // namespace kavo::project

namespace kavo::pendrel::OFX {

class PluginContextInstance;

struct OFXWrapperRecord {
  explicit OFXWrapperRecord(const std::shared_ptr<Plugin>& pluginIn) : plugin(pluginIn) {}
  std::weak_ptr<Plugin> plugin;
  // What Version hands out by reference.
  mutable project::AbstractPlugin::VersionInfo version;
};

namespace wrapperslots {

// The plug-in; throws std::runtime_error when it is gone.
std::shared_ptr<Plugin> Lock(const OFXWrapperRecord& record);
const std::string& ReverseDomainName(const OFXWrapperRecord& record);
const std::wstring& Path(const OFXWrapperRecord& record);
std::wstring Name(const OFXWrapperRecord& record);
std::wstring Keywords(const OFXWrapperRecord& record);
std::wstring CategoryPath(const OFXWrapperRecord& record);
const project::AbstractPlugin::VersionInfo& Version(const OFXWrapperRecord& record);
// OpenFX has no global properties: one empty manager, never thrown at the
// application.
const std::shared_ptr<project::PropertyManager>& GlobalProperties();
// The instance's parameters moved from the old project size to the new
// one; true when it has an OpenFX instance. Failures are printed ("OFX
// property changed error: ") and answer false.
bool RescalePositionControls(project::AbstractPluginInstance* instance, const zytl::matl::ZyPoint<2, float>& oldSize,
                             const zytl::matl::ZyPoint<2, float>& newSize, bool defaultsOnly);
bool InitializePlugin(const OFXWrapperRecord& record);
// The custom user-interface calls of both wrappers: the viewer overlay's
// interact actions (only for a null `controlName`). Each first makes the
// plug-in ready; render, mouse and key calls need a project effect
// instance and its project, and take their time in milliseconds of its
// timeline. A failure is printed (see each) and answers false.
void CustomUISetup(const OFXWrapperRecord& record, project::AbstractPluginInstance* instance,
                   const char* controlName);
void CustomUIShutdown(const OFXWrapperRecord& record, project::AbstractPluginInstance* instance,
                      const char* controlName);
// The overlay draws in the caller's context: what it changes there is put
// back afterwards.
void CustomUIRender(const OFXWrapperRecord& record, project::AbstractPluginInstance* instance,
                    const char* controlName, int timeMs, int viewportWidth, int viewportHeight, double pixelScaleX,
                    double pixelScaleY, double red, double green, double blue);
// `type`: 0 motion, 1 down, 2 up; others send nothing.
bool CustomUIMouseEvent(const OFXWrapperRecord& record, project::AbstractPluginInstance* instance,
                        const char* controlName, int timeMs, int type, int viewportWidth, int viewportHeight,
                        double pixelScaleX, double pixelScaleY, int penX, int penY, double pressure);
// `type`: 0 down, 1 up, 2 repeat; others send nothing.
bool CustomUIKeyEvent(const OFXWrapperRecord& record, project::AbstractPluginInstance* instance,
                      const char* controlName, int timeMs, int type, int key, const std::string& text);
bool CustomUIGainFocus(const OFXWrapperRecord& record, project::AbstractPluginInstance* instance,
                       const char* controlName);
bool CustomUILoseFocus(const OFXWrapperRecord& record, project::AbstractPluginInstance* instance,
                       const char* controlName);
// 1 when the instance's context declares an overlay interact, else 0.
project::AbstractPlugin::OverlayMode ViewerOverlayMode(project::AbstractPluginInstance* instance);
// The rate of the effect's timeline: its composition's when the effect's
// layer is a visual layer of it, the editor sequence's when the effect is
// on one of its clips, else 25.
double EffectFrameRate(const project::Project& project, const project::EffectInstance& effect);
project::AbstractPluginManager* PluginManager(const OFXWrapperRecord& record);

// The OpenFX instance a project instance keeps; empty when it has none.
std::shared_ptr<PluginContextInstance> InstanceOf(const project::AbstractPluginInstance* instance);
// A new OpenFX instance kept by `instance`; no action is sent.
std::shared_ptr<PluginContextInstance> SetupInstance(const OFXWrapperRecord& record,
                                                     project::AbstractPluginInstance* instance);
// Lets go of the OpenFX instance, which sends its destroy action when it
// was created and nothing else holds it.
void ShutdownInstance(project::AbstractPluginInstance* instance);
// The sync-private-data action of the instance's OpenFX instance, if any.
void SyncData(project::AbstractPluginInstance* instance);

// Pushes the change reason on the instance's reason stack for the scope;
// popped however the scope ends.
class ChangeReasonScope {
 public:
  ChangeReasonScope(PluginContextInstance& ofx, project::ChangeReason reason, bool push);
  ~ChangeReasonScope();
  ChangeReasonScope(const ChangeReasonScope&) = delete;
  ChangeReasonScope& operator=(const ChangeReasonScope&) = delete;

 private:
  PluginContextInstance& ofx_;
  bool pushed_;
};

// Begin instance changed and, when the plug-in takes it, instance changed
// and end.
void SendInstanceChange(PluginContextInstance& ofx, project::AbstractPluginInstance* instance, const char* name,
                        project::ChangeReason reason, bool renderSide, double time);
// The frame of a change to an effect: the current time of its sequence or
// composition minus the start of its clip or layer; 0 when not found.
double ChangeTime(project::AbstractPluginInstance* instance);
// Prints `prefix` and the text of an exception on standard output.
void PrintError(const char* prefix, const std::exception& error);

}  // namespace wrapperslots
}  // namespace kavo::pendrel::OFX
