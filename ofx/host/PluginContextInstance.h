#pragma once
// The OpenFX effect instance the host keeps for one effect instance of the
// project: the handle a plug-in gets in every instance action. It owns the
// instance's property set, parameters, clips, cameras and lights, sends the
// create and destroy actions, and keeps the registry of the actions running
// on it, from which callbacks without a time or instance argument learn
// the action they belong to. It also counts the parameter edits the
// plug-in makes itself, so that they can be told from the user's.
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ofx/host/ClipRenderNeeds.h"
#include "ofx/host/OutputPreferences.h"
#include "ofx/params/ParamSet.h"
#include "ofx/plugin/ImageEffect.h"
#include "ofx/propertysets/PropertyMap.h"
#include "siblings/project/plugins/EffectInstanceData.h"
#include "siblings/project/values/ChangeReason.h"

namespace kavo::project {
class AbstractLayer;
class AbstractPluginInstance;
class AbstractPluginManager;
}  // namespace kavo::project

struct tagKavoTexture;

namespace kavo::pendrel {
class ProgressDialog;
}

namespace kavo::pendrel::OFX {

class AbstractContextPair;
class CameraInstance;
class CameraTransform;
class ClipInstance;
class ClipTransform;
class LightTransform;
class LightsInstance;
class PluginChangeReasonSource;
class PluginContext;
class PluginContextInstance;
class PluginManagerServices;
class ViewerInteractInstance;
struct PluginContextInstance_Impl;

// One action running on an instance; it counts as running while someone
// holds it. What is handed to the plug-in during the action is held here
// until the action ends.
class PluginActionHelper {
 public:
  PluginActionHelper(project::AbstractPluginInstance* effectInstance, const char* action,
                     PluginContextInstance* handle, double time, bool renderAction, int width = 0, int height = 0,
                     float renderScale = 1.0f, float pixelAspectRatio = 1.0f)
      : effectInstance(effectInstance),
        action(action),
        thread(std::this_thread::get_id()),
        handle(handle),
        time(time),
        renderScale(renderScale),
        pixelAspectRatio(pixelAspectRatio),
        width(width),
        height(height),
        renderAction(renderAction) {}

  project::AbstractPluginInstance* const effectInstance;  // may be null
  const char* const action;                               // a literal
  const std::thread::id thread;
  PluginContextInstance* const handle;
  const double time;  // in frames, 0 when the action has none
  const float renderScale;
  const float pixelAspectRatio;
  const int width;
  const int height;
  const bool renderAction;

  // Guarded by `lock`; a plug-in may call back into the host from inside.
  std::vector<std::shared_ptr<void>> heldImages;
  std::vector<std::shared_ptr<CameraTransform>> cameraTransforms;
  std::vector<std::shared_ptr<LightTransform>> lightTransforms;
  std::vector<std::shared_ptr<ClipTransform>> clipTransforms;
  // The progress dialog a plug-in opened during the action; it closes with
  // the action at the latest.
  std::shared_ptr<ProgressDialog> progressDialog;
  std::recursive_mutex lock;
};

class PluginContextInstance : public ImageEffect, public project::EffectInstanceData {
 public:
  class PluginModifyParam_Guard {
   public:
    explicit PluginModifyParam_Guard(PluginContextInstance* instance);
    ~PluginModifyParam_Guard();
    PluginModifyParam_Guard(const PluginModifyParam_Guard&) = delete;
    PluginModifyParam_Guard& operator=(const PluginModifyParam_Guard&) = delete;

   private:
    PluginContextInstance* instance_;
    // Decided once, so that the count taken is the count given back.
    bool renderSide_;
  };

  // `manager` gives the host callbacks and the render manager; `reasons`
  // the change reason (the engine's plug-in manager is both).
  // `projectInstance` is the project's effect instance or transition this
  // instance serves.
  PluginContextInstance(project::AbstractPluginManager* manager, PluginChangeReasonSource* reasons,
                        project::AbstractPluginInstance* projectInstance);
  // Sends the destroy action when the instance was created.
  ~PluginContextInstance() override;

  PluginContextInstance(const PluginContextInstance&) = delete;
  PluginContextInstance& operator=(const PluginContextInstance&) = delete;

  // The OpenFX host's plug-in data.
  int DataKind() const override { return 1; }

  // --- life ---
  // Stores the context (owned by the plug-in) and, the first time, makes
  // the instance's parameters, clips, cameras and lights from it.
  void SetContext(const std::shared_ptr<PluginContext>& context);
  std::shared_ptr<PluginContext> Context() const;
  bool IsSetUp() const;
  // Once set up, before the first action: the project size the plug-in is
  // told becomes the size of the picture that carries `effectInstance`, and
  // its positional parameters follow there from the size they were kept
  // against. Without such a picture the kept size is told.
  void PlaceInProject(project::AbstractPluginInstance* effectInstance);
  // Before placing: the instance's values are those a project stored under
  // `names`, against the project size it stored with them, and the plug-in's
  // defaults for the rest, still against the size the instance was made
  // with. Placing first brings those defaults to the stored size.
  void KeepStoredValues(std::vector<std::string> names);
  // After the plug-in has been created and has heard of its source: the
  // stored values as placed, taken back over whatever the plug-in set up
  // from its source, so that what a project stores wins. Nothing without
  // KeepStoredValues before placing; once.
  void RestoreStoredValues(project::AbstractPluginInstance* effectInstance);
  // Sends "OfxActionCreateInstance"; true when the plug-in answered 0 or 14.
  // Nothing is sent without a context that can be described.
  bool CreateInstance(project::AbstractPluginInstance* effectInstance);
  // Sends "OfxActionDestroyInstance" when created; nothing otherwise.
  void DestroyInstance();
  bool IsCreated() const;

  // --- running actions ---
  // The action counts as running on the calling thread while the result is
  // held.
  std::shared_ptr<PluginActionHelper> BeginPluginAction(project::AbstractPluginInstance* effectInstance,
                                                        const char* action, double time, bool renderAction,
                                                        int width = 0, int height = 0, float renderScale = 1.0f,
                                                        float pixelAspectRatio = 1.0f);
  // The newest running action of the calling thread; on a multithread
  // worker with none of its own, that of the nearest thread it was spawned
  // for; else the newest of any thread (threads of the plug-in's own begin
  // none); else empty.
  std::shared_ptr<PluginActionHelper> CurrentPluginAction() const;
  // Time in frames of the current action, 0 when none.
  double CurrentActionTime() const;
  // Name of the current action, null when none.
  const char* CurrentActionName() const;
  float CurrentRenderScale() const;
  float CurrentPixelAspectRatio() const;
  int CurrentFrameWidth() const;
  int CurrentFrameHeight() const;
  // The project instance the current action runs for, when this instance is
  // its plug-in data; else this instance's own project instance off the
  // render thread, null on it.
  project::AbstractPluginInstance* CurrentEffectInstance() const;
  // The current action's render flag; with none, true unless a render
  // manager says the calling thread is not the render thread.
  bool IsRenderCall() const;
  // Keeps `object` alive until the current action ends; false with none.
  bool HoldForCurrentAction(const std::shared_ptr<void>& object);
  bool ReleaseFromCurrentAction(const std::shared_ptr<void>& object);
  // The transform of the object at `time` (and light index) for the calling
  // thread's current action, made once per action; empty without an action
  // or when there is nothing to describe.
  std::shared_ptr<CameraTransform> CameraTransformAt(CameraInstance* camera, double time);
  std::shared_ptr<LightTransform> LightTransformAt(LightsInstance* lights, int index, double time);
  std::shared_ptr<ClipTransform> ClipTransformAt(ClipInstance* clip, double time);

  // --- properties ---
  PropertyMap& GetPropertySet() override;
  ParamSet& GetParamSet() override;
  // "OfxImageEffectPropFrameRate", 25 until the host sets it.
  double FrameRate() const;
  void SetFrameRate(double framesPerSecond);
  // Project time in milliseconds of an OpenFX time in frames, rounded as
  // the parameters round theirs; 0 at a frame rate of 0.
  int FrameToMs(double time) const;
  // The first frame of the effect's layer or sequence clip in its timeline,
  // as the last preparation for an action found it (0 until then). OpenFX
  // times count from it.
  double StartFrame() const;
  void SetStartFrame(double frame);

  // --- clips, cameras, lights ---
  const std::vector<std::shared_ptr<ClipInstance>>& Clips() const;
  const std::vector<std::shared_ptr<CameraInstance>>& Cameras() const;
  const std::vector<std::shared_ptr<LightsInstance>>& Lights() const;
  // By the context: "Source" (filter), "SourceFrom" (transition); in the
  // general context "Source", else "SourceFrom", else the first clip that
  // is not "Output". Empty otherwise.
  std::shared_ptr<ClipInstance> MainInputClip() const;
  // Exact name; prints a line and answers empty when there is none.
  std::shared_ptr<ClipInstance> FindClip(const std::string& name) const;
  // The main input's name (see MainInputClip); empty without one.
  std::string MainSourceClipName() const;
  // Once per instance: a persistent warning through the host's message suite.
  void WarnUnconnectedClips();
  bool UnconnectedClipsWarningShown() const;

  // --- render-side actions ---
  // Every action below first refreshes the project values, clips, cameras
  // and lights for the size rendered; false when the instance is not created
  // or a mandatory clip or camera is unconnected. Exceptions of the project
  // library pass out, to the wrapper's handler.
  using LayerList = std::vector<std::weak_ptr<project::AbstractLayer>>;
  bool PrepareInstanceForAction(project::AbstractPluginInstance* effectInstance, int width, int height,
                                float pixelAspectRatio, const LayerList& layers, bool keepDefaultDepth);
  // One entry per clip not named "Output", in clip order.
  std::vector<ClipRenderNeeds> CollectInputClips() const;
  OfxRectD GetRegionOfDefinition(project::AbstractPluginInstance* effectInstance, double time, int width, int height,
                                 float renderScale, float pixelAspectRatio, const LayerList& layers);
  void GetRegionsOfInterest(project::AbstractPluginInstance* effectInstance, double time, int width, int height,
                            float renderScale, float pixelAspectRatio, const LayerList& layers,
                            std::vector<ClipRenderNeeds>& clips);
  void GetFramesNeeded(project::AbstractPluginInstance* effectInstance, double time, int width, int height,
                       float renderScale, float pixelAspectRatio, const LayerList& layers,
                       std::vector<ClipRenderNeeds>& clips);
  // `identityTime` comes in as the time asked about.
  bool IsIdentity(project::AbstractPluginInstance* effectInstance, double time, int width, int height,
                  float renderScale, float pixelAspectRatio, const LayerList& layers, std::string& clipName,
                  double& identityTime);
  // The caller has made the pair's own context current.
  void ContextAttached(project::AbstractPluginInstance* effectInstance, const std::shared_ptr<AbstractContextPair>& pair);
  // Sent in the attached pair's own context; the context current before is
  // current again afterwards, however the action ends.
  void ContextDetached(project::AbstractPluginInstance* effectInstance);
  bool BeginSequenceRender(project::AbstractPluginInstance* effectInstance, double time, int width, int height,
                           float renderScale, float pixelAspectRatio, const LayerList& layers);
  bool RenderAction(project::AbstractPluginInstance* effectInstance, double time, int width, int height,
                    float renderScale, float pixelAspectRatio, const LayerList& layers, bool useOpenGL);
  void EndSequenceRender(project::AbstractPluginInstance* effectInstance, double time, int width, int height,
                         float renderScale, float pixelAspectRatio, const LayerList& layers);
  // Whether a change of the property `key` asks for clip preferences again.
  bool NeedsClipPreferences(const std::string& key) const;
  // The output depth the target's GL format asks for; a new depth runs clip
  // preferences again.
  void UpdateOutputDepth(project::AbstractPluginInstance* effectInstance, const tagKavoTexture& target);
  // The depth of a GL internal format (1 byte, 2 short, 3 float), -1 for
  // formats without one.
  static int PixelDepthOfGLFormat(unsigned int internalFormat);
  OfxRectD StoredRegionOfDefinition() const;
  OutputPreferences GetOutputPreferences() const;
  // Where a render's output lies beside the effect's layer: a target of
  // `width` x `height` pixels that grew by these whole pixels on each side
  // (negative: shrank), as the renderer placed it. The actions of that size
  // tell the plug-in the output there, in the layer's own canonical
  // coordinates, and the layer's size as the project's; zero growth, as
  // without a placement, puts the output on the layer.
  struct OutputPlacement {
    int width = 0, height = 0;
    int left = 0, right = 0, top = 0, bottom = 0;
  };
  void SetOutputPlacement(const OutputPlacement& placement);
  OutputPlacement OutputPlacementFor(int width, int height) const;
  std::shared_ptr<AbstractContextPair> AttachedContextPair() const;

  // --- clip preferences and instance changes ---
  void GetClipPreferences(project::AbstractPluginInstance* effectInstance);
  // True when the change is the host's own and must not reach the plug-in.
  bool FilterPropertyChange(project::AbstractPluginInstance* effectInstance, const std::string& key, double time);
  bool BeginInstanceChanged(project::AbstractPluginInstance* effectInstance, project::ChangeReason reason,
                            bool renderSide);
  void InstanceChanged(project::AbstractPluginInstance* effectInstance, project::ChangeReason reason,
                       const std::string& key, double time, bool renderSide);
  void EndInstanceChanged(project::AbstractPluginInstance* effectInstance, project::ChangeReason reason,
                          bool renderSide);
  void SyncPrivateData(project::AbstractPluginInstance* effectInstance);
  // Only inside "OfxActionInstanceChanged", on the interface side.
  void ProgressStart(const char* label) override;
  bool ProgressUpdate(double progress) override;
  void ProgressEnd() override;
  bool ActionsSuspended() const;

  // --- parameter edits made by the plug-in ---
  static std::shared_ptr<PluginModifyParam_Guard> MakePluginModifyParamGuard(PluginContextInstance* instance);
  bool IsPluginModifyingParam() const;
  // The open guards of each side, for diagnostics and tests.
  int PluginParamEditCount(bool renderSide) const;
  // While open, the changes sent are the host's own, not the user's: the
  // plug-in hears them as "OfxChangePluginEdited".
  class HostChange_Guard {
   public:
    explicit HostChange_Guard(PluginContextInstance& instance);
    ~HostChange_Guard();
    HostChange_Guard(const HostChange_Guard&) = delete;
    HostChange_Guard& operator=(const HostChange_Guard&) = delete;

   private:
    PluginContextInstance& instance_;
  };
  bool IsHostMakingChange() const;

  // --- links ---
  project::AbstractPluginManager* GetPluginManager() const;
  // The engine's manager behind the instance's context, plug-in and
  // package; null as soon as one link is missing.
  PluginManagerServices* Manager() const;
  PluginChangeReasonSource* GetChangeReasonSource() const;
  // The manager's change reason; 0 (a user edit) when no source is known.
  project::ChangeReason PropertyChangeReason() const;
  project::AbstractPluginInstance* ProjectInstance() const;

  // --- the viewer overlay ---
  // The plug-in's overlay interact, made with the context when the plug-in
  // declares one and dropped by DestroyInstance; empty otherwise.
  std::shared_ptr<ViewerInteractInstance> Overlay() const;
  // Each acts only on the viewer overlay (a null `controlName`) of a created
  // instance that has one, as an action in flight for `effectInstance`;
  // otherwise nothing happens and the answer is false. The answers are true
  // when the interact answered kOfxStatOK.
  void OverlayCreateInstance(project::AbstractPluginInstance* effectInstance, const char* controlName);
  void OverlayDestroyInstance(project::AbstractPluginInstance* effectInstance, const char* controlName);
  bool OverlayGainFocus(project::AbstractPluginInstance* effectInstance, const char* controlName);
  bool OverlayLoseFocus(project::AbstractPluginInstance* effectInstance, const char* controlName);
  void OverlayDraw(project::AbstractPluginInstance* effectInstance, const char* controlName, double time,
                   int viewportWidth, int viewportHeight, double pixelScaleX, double pixelScaleY, double red,
                   double green, double blue);
  bool OverlayPenMotion(project::AbstractPluginInstance* effectInstance, const char* controlName, double time,
                        int viewportWidth, int viewportHeight, double pixelScaleX, double pixelScaleY, int penX,
                        int penY, double pressure);
  bool OverlayPenDown(project::AbstractPluginInstance* effectInstance, const char* controlName, double time,
                      int viewportWidth, int viewportHeight, double pixelScaleX, double pixelScaleY, int penX,
                      int penY, double pressure);
  bool OverlayPenUp(project::AbstractPluginInstance* effectInstance, const char* controlName, double time,
                    int viewportWidth, int viewportHeight, double pixelScaleX, double pixelScaleY, int penX, int penY,
                    double pressure);
  bool OverlayKeyDown(project::AbstractPluginInstance* effectInstance, const char* controlName, double time,
                      int keySymbol, const char* keyText);
  bool OverlayKeyUp(project::AbstractPluginInstance* effectInstance, const char* controlName, double time,
                    int keySymbol, const char* keyText);
  bool OverlayKeyRepeat(project::AbstractPluginInstance* effectInstance, const char* controlName, double time,
                        int keySymbol, const char* keyText);

  // --- as the image-effect handle ---
  // An instance defines nothing: 5.
  OfxStatus ClipDefine(const char* name, OfxPropertySetHandle* propertySet) override;
  OfxStatus CameraDefine(const char* name, OfxPropertySetHandle* propertySet) override;
  OfxStatus LightsDefine(const char* name, OfxPropertySetHandle* propertySet) override;
  OfxStatus ClipGetHandle(const char* name, OfxImageClipHandle* clip, OfxPropertySetHandle* propertySet) override;
  OfxStatus CameraGetHandle(const char* name, OfxKelvroCameraHandle* camera,
                            OfxPropertySetHandle* propertySet) override;
  OfxStatus LightsGetHandle(const char* name, OfxKelvroLightsHandle* lights,
                            OfxPropertySetHandle* propertySet) override;
  std::wstring DisplayName() const override;
  const std::string& Identifier() const override;
  bool IsInRenderAction() const override;
  bool IsAbortRequested() const override;
  void NoteRenderError(const std::string& text) override;
  // The last error message the plug-in posted since ClearRenderError (each
  // frame's render clears it first); empty when none.
  std::string LastRenderError() const;
  void ClearRenderError();

  // Renders of instance-safe plug-ins hold this.
  std::mutex& RenderMutex() { return renderMutex_; }

 private:
  bool OverlayPen(const char* action, project::AbstractPluginInstance* effectInstance, const char* controlName,
                  double time, int viewportWidth, int viewportHeight, double pixelScaleX, double pixelScaleY,
                  int penX, int penY, double pressure);
  bool OverlayKey(const char* action, project::AbstractPluginInstance* effectInstance, const char* controlName,
                  double time, int keySymbol, const char* keyText);
  // Whether the application's render manager says the calling thread renders;
  // without a render manager it does not.
  bool OnRenderThread() const;

  std::unique_ptr<PluginContextInstance_Impl> impl_;
  std::mutex renderMutex_;
  mutable std::mutex renderErrorMutex_;
  std::string renderError_;
};

}  // namespace kavo::pendrel::OFX
