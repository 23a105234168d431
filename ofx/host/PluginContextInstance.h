#pragma once
// The OpenFX effect instance the host keeps for one effect instance of the
// project. This part holds what the parameters need of it: the action each
// thread is running (its time and project instance), the instance's property
// set with the frame rate, the count of parameter edits the plug-in itself
// makes, and the plug-in manager.
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ofx/handles/HandleInterfaces.h"
#include "ofx/params/ParamSet.h"
#include "ofx/propertysets/PropertyMap.h"
#include "siblings/project/values/ChangeReason.h"

namespace kavo::project {
class AbstractPluginInstance;
class AbstractPluginManager;
}  // namespace kavo::project

namespace kavo::pendrel::OFX {

class PluginChangeReasonSource;
class PluginContextInstance;
struct PluginContextInstance_Impl;

// One action running on an instance; it counts as running while someone
// holds it.
class PluginActionHelper {
 public:
  PluginActionHelper(project::AbstractPluginInstance* effectInstance, const char* action,
                     PluginContextInstance* handle, double time, bool renderAction)
      : effectInstance(effectInstance),
        action(action),
        thread(std::this_thread::get_id()),
        handle(handle),
        time(time),
        renderAction(renderAction) {}

  project::AbstractPluginInstance* const effectInstance;  // may be null
  const char* const action;                               // a literal
  const std::thread::id thread;
  PluginContextInstance* const handle;
  const double time;  // in frames, 0 when the action has none
  const bool renderAction;
};

class PluginContextInstance : public ImageEffectHandle {
 public:
  class PluginModifyParam_Guard {
   public:
    explicit PluginModifyParam_Guard(PluginContextInstance* instance);
    ~PluginModifyParam_Guard();
    PluginModifyParam_Guard(const PluginModifyParam_Guard&) = delete;
    PluginModifyParam_Guard& operator=(const PluginModifyParam_Guard&) = delete;

   private:
    PluginContextInstance* instance_;
    bool renderSide_;
  };

  // `manager` gives the host callbacks and current projects; `reasons` the
  // change reason (the engine's plug-in manager is both). `projectInstance`
  // is the project's effect instance or transition this instance serves.
  PluginContextInstance(project::AbstractPluginManager* manager, PluginChangeReasonSource* reasons,
                        project::AbstractPluginInstance* projectInstance);
  ~PluginContextInstance() override;

  PluginContextInstance(const PluginContextInstance&) = delete;
  PluginContextInstance& operator=(const PluginContextInstance&) = delete;

  // --- running actions ---
  // The action counts as running on the calling thread while the result is
  // held.
  std::shared_ptr<PluginActionHelper> BeginPluginAction(project::AbstractPluginInstance* effectInstance,
                                                        const char* action, double time, bool renderAction);
  // The newest running action of the calling thread; else the newest of any
  // thread (a plug-in's own worker threads began none); else empty.
  std::shared_ptr<PluginActionHelper> CurrentPluginAction() const;
  // Time in frames of the current action, 0 when none.
  double CurrentActionTime() const;
  // Name of the current action, null when none.
  const char* CurrentActionName() const;
  // The project instance the current action runs for; with none, this
  // instance's own project instance off the render thread, null on it.
  project::AbstractPluginInstance* CurrentEffectInstance() const;

  // --- properties ---
  PropertyMap& GetPropertySet();
  ParamSet& GetParamSet();
  // "OfxImageEffectPropFrameRate", 25 until the host sets it.
  double FrameRate() const;
  void SetFrameRate(double framesPerSecond);
  // Project time in milliseconds of an OpenFX time in frames.
  int FrameToMs(double time) const;

  // --- parameter edits made by the plug-in ---
  static std::shared_ptr<PluginModifyParam_Guard> MakePluginModifyParamGuard(PluginContextInstance* instance);
  bool IsPluginModifyingParam() const;
  // The open guards of each side, for diagnostics and tests.
  int PluginParamEditCount(bool renderSide) const;

  // --- links ---
  project::AbstractPluginManager* GetPluginManager() const;
  PluginChangeReasonSource* GetChangeReasonSource() const;
  // The manager's change reason; 0 (a user edit) when no source is known.
  project::ChangeReason PropertyChangeReason() const;
  project::AbstractPluginInstance* ProjectInstance() const;

  // Renders of instance-safe plug-ins hold this.
  std::mutex& RenderMutex() { return renderMutex_; }

 private:
  // Whether the application's render manager says the calling thread renders;
  // without a render manager it does not.
  bool OnRenderThread() const;

  std::unique_ptr<PluginContextInstance_Impl> impl_;
  std::mutex renderMutex_;
};

}  // namespace kavo::pendrel::OFX
