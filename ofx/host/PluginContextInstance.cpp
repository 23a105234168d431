/*
 * Implements the host-side OpenFX effect instance. SetContext builds the parameters, clips,
 * cameras, lights and overlay from a described context, once. CreateInstance and DestroyInstance
 * send the life actions, and the destructor runs DestroyInstance and then detaches the cameras and
 * lights. Every action the host sends is wrapped in a PluginActionHelper from BeginPluginAction,
 * recorded weakly both in the instance's mutex-guarded list and in the calling thread's own
 * thread-local list. CurrentPluginAction searches both lists, so callbacks that carry no context
 * still learn the action's time, scale, size and held objects; transforms and held images live on
 * that helper and end with it. Edit counters under one mutex tell the plug-in's own parameter
 * edits, per render or interface side, and the host's changes apart from the user's.
 */
#include "ofx/host/PluginContextInstance.h"
#include "ofx/host/PluginContextInstance_Impl.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/host/CameraDescriptor.h"
#include "ofx/host/CameraInstance.h"
#include "ofx/host/CameraTransform.h"
#include "ofx/host/LightsInstance.h"
#include "ofx/host/ClipDescriptor.h"
#include "ofx/host/ClipInstance.h"
#include "ofx/host/ClipTransform.h"
#include "ofx/host/LightTransform.h"
#include "ofx/host/LightsDescriptor.h"
#include "ofx/host/OFXGlobalHost.h"
#include "ofx/host/PluginChangeReasonSource.h"
#include "ofx/host/PluginManagerServices.h"
#include "ofx/packages/PluginPackage.h"
#include "ofx/params/ParamTime.h"
#include "ofx/plugin/EffectDescriptor.h"
#include "ofx/plugin/HandleCasts.h"
#include "ofx/plugin/Plugin.h"
#include "ofx/plugin/PluginContext.h"
#include "ofx/suites/ThreadOFX.h"
#include "ofxMessage.h"
#include "ofxOpenGLRender.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/AbstractRenderManager.h"

namespace kavo::pendrel::OFX {

namespace {

// The plug-in manager behind the instance's plug-in, when there is one.
PluginManagerServices* ServicesOf(const std::shared_ptr<PluginContext>& context) {
  // Any missing link of context, plug-in or package gives null instead of a dereference; the
  // package's manager itself may still be null.
  if (!context || context->GetPlugin() == nullptr || context->GetPlugin()->Package() == nullptr) return nullptr;
  return context->GetPlugin()->Package()->Manager();
}

// Linear search by exact name: null entries are skipped, the first match wins when names repeat,
// and a miss gives an empty pointer.
template <class Object>
std::shared_ptr<Object> FindNamed(const std::vector<std::shared_ptr<Object>>& list, const std::string& name) {
  for (const auto& object : list)
    if (object && object->Name() == name) return object;
  return {};
}

// Writes the prefix and name to standard output and flushes at once; a null name prints the prefix
// alone.
void PrintNotFound(const char* what, const char* name) {
  std::fprintf(stdout, "%s%s\n", what, name != nullptr ? name : "");
  std::fflush(stdout);
}

// A camera or light set found by name: its handle part and its property set.
template <class HandlePart, class Object, class OfxHandle>
OfxStatus GetNamedHandle(const std::vector<std::shared_ptr<Object>>& list, const char* name, const char* notFound,
                         OfxHandle* handle, OfxPropertySetHandle* propertySet) {
  // A null name counts as not found, so FindNamed is never handed a string built from null.
  std::shared_ptr<Object> found = name != nullptr ? FindNamed(list, name) : nullptr;
  if (!found) {
    PrintNotFound(notFound, name);
    return kOfxStatErrUnknown;
  }
  // Cast through HandlePart down to AbstractHandle first, so the pointer is adjusted to that base
  // subobject before being reinterpreted; a direct reinterpret_cast of the Object pointer would
  // skip the base adjustment under multiple inheritance.
  if (handle != nullptr)
    *handle = reinterpret_cast<OfxHandle>(static_cast<AbstractHandle*>(static_cast<HandlePart*>(found.get())));
  // Either output may be null; only those given are written.
  if (propertySet != nullptr) *propertySet = PropertySetHandleOf(found.get());
  return kOfxStatOK;
}

// The actions the calling thread has begun, oldest first, with the
// instance each runs on: a thread's own current action is found here
// without the registry's lock. An entry whose action has ended is skipped
// and dropped once it is the newest.
struct BegunAction {
  // Only compared by address, never dereferenced, so an entry for a destroyed instance is harmless
  // until dropped.
  const PluginContextInstance* instance;
  // Weak, so this list never keeps an action running; expiry is what marks the action ended.
  std::weak_ptr<PluginActionHelper> action;
};
// thread_local: each thread reads and writes only its own list, which is why no lock guards it.
thread_local std::vector<BegunAction> tBegunActions;

// Usually only expired entries at the back are popped, keeping the live ones oldest first.
// Example: with 33 entries, the newest live and 20 older ones expired, the sweep below leaves 13.
void DropEndedActions(std::vector<BegunAction>& begun) {
  while (!begun.empty() && begun.back().action.expired()) begun.pop_back();
  // Actions held past a newer one's end (kept by a plug-in's image, say)
  // must not let the list grow without bound.
  if (begun.size() > 32)
    begun.erase(std::remove_if(begun.begin(), begun.end(), [](const BegunAction& b) { return b.action.expired(); }),
                begun.end());
}

}  // namespace

// The three links are stored unchecked; the manager and reason source may be null, and the methods
// that use them test for that.
PluginContextInstance::PluginContextInstance(project::AbstractPluginManager* manager,
                                             PluginChangeReasonSource* reasons,
                                             project::AbstractPluginInstance* projectInstance)
    : impl_(std::make_unique<PluginContextInstance_Impl>()) {
  impl_->manager = manager;
  impl_->reasons = reasons;
  impl_->projectInstance = projectInstance;
}

// DestroyInstance calls into the plug-in; any exception is swallowed because a destructor must not
// throw.
PluginContextInstance::~PluginContextInstance() {
  try {
    DestroyInstance();
  } catch (...) {
  }
  // A camera or light set a plug-in still names must not reach back here.
  for (const auto& camera : impl_->cameras)
    if (camera) camera->ClearOwner();
  for (const auto& lights : impl_->lights)
    if (lights) lights->ClearOwner();
}

// --- life ------------------------------------------------------------------

void PluginContextInstance::SetContext(const std::shared_ptr<PluginContext>& context) {
  // Stored before the early return, so a later call can replace the context even after setup,
  // while the parameters, clips and cameras are built only by the first call that brings a
  // context.
  impl_->contextObject = context;
  if (!context || impl_->setUp) return;
  // Its parameters, clips and cameras exist once it is described there.
  context->DescribeInContext();
  // The context kind chosen here decides which clip MainInputClip picks.
  impl_->context.SetDirect(context->Context());
  // Slot 0 of the plug-in handle gets the effect handle, or null without a plug-in.
  impl_->pluginHandle[0] = context->GetPlugin() != nullptr ? EffectHandleOf(context->GetPlugin()) : nullptr;
  impl_->parameters.CreateInstanceParameters(context->GetParamSet(), this);
  // From here on every later SetContext returns at the check above.
  impl_->setUp = true;
  // Each clip instance receives the pixel depths the descriptor supports.
  const std::vector<Properties::PixelDepth> depths = context->Descriptor().SupportedPixelDepths();
  // Built into locals and swapped in, so each list changes in one step; null descriptors are
  // skipped.
  std::vector<std::shared_ptr<ClipInstance>> clips;
  for (const auto& clip : context->Clips())
    if (clip) clips.push_back(std::make_shared<ClipInstance>(this, *clip, depths));
  std::vector<std::shared_ptr<CameraInstance>> cameras;
  for (const auto& camera : context->Cameras())
    if (camera) cameras.push_back(std::make_shared<CameraInstance>(this, *camera));
  std::vector<std::shared_ptr<LightsInstance>> lights;
  for (const auto& light : context->Lights())
    if (light) lights.push_back(std::make_shared<LightsInstance>(this, *light));
  impl_->clips.swap(clips);
  impl_->cameras.swap(cameras);
  impl_->lights.swap(lights);
  // The overlay is made last, once the clips, cameras and lights exist.
  impl_->MakeOverlay(this, *context);
}

std::shared_ptr<PluginContext> PluginContextInstance::Context() const { return impl_->contextObject.lock(); }

bool PluginContextInstance::IsSetUp() const { return impl_->setUp; }

// A created instance, or a context that cannot be described, returns the current flag without
// calling the plug-in.
bool PluginContextInstance::CreateInstance(project::AbstractPluginInstance* effectInstance) {
  const std::shared_ptr<PluginContext> context = Context();
  if (context && !impl_->created && context->DescribeInContext()) {
    // The helper is held across the call, so the plug-in's callbacks during create find this
    // action.
    auto action = BeginPluginAction(effectInstance, kOfxActionCreateInstance, 0.0, false);
    // Set before the call: the plug-in's calls back during its create action
    // find a created instance.
    impl_->created = true;
    const OfxStatus status = context->CallAction(kOfxActionCreateInstance, EffectHandleOf(this), nullptr, nullptr);
    // kOfxStatReplyDefault also counts as success; any other status clears the flag, so a later
    // call sends create again.
    if (status != kOfxStatOK && status != kOfxStatReplyDefault) impl_->created = false;
  }
  return impl_->created;
}

void PluginContextInstance::DestroyInstance() {
  // The overlay goes first: it belongs to the instance (focus lost, then
  // its own destroy action).
  impl_->overlay.reset();
  if (impl_->created) {
    // The plug-in lets go of its GL objects while it still may.
    ContextDetached(impl_->projectInstance);
    // Begun with no project instance, so CurrentEffectInstance falls back to the stored project
    // instance off the render thread.
    auto action = BeginPluginAction(nullptr, kOfxActionDestroyInstance, 0.0, false);
    const std::shared_ptr<PluginContext> context = Context();
    // The destroy action goes out only when the context is still usable and describes; either way
    // the flag is cleared below, so a second call sends nothing.
    if (context && context->IsUsable() && context->DescribeInContext())
      Plugin::CallPluginMainEntry(context->GetPlugin(), kOfxActionDestroyInstance, EffectHandleOf(this), nullptr,
                                  nullptr);
  }
  impl_->created = false;
}

bool PluginContextInstance::IsCreated() const { return impl_->created; }

// --- running actions -------------------------------------------------------

std::shared_ptr<PluginActionHelper> PluginContextInstance::BeginPluginAction(
    project::AbstractPluginInstance* effectInstance, const char* action, double time, bool renderAction, int width,
    int height, float renderScale, float pixelAspectRatio) {
  // The helper records the calling thread's id, which CurrentPluginAction ranks by.
  auto helper = std::make_shared<PluginActionHelper>(effectInstance, action, this, time, renderAction, width, height,
                                                     renderScale, pixelAspectRatio);
  {
    std::lock_guard<std::mutex> lock(impl_->actionsMutex);
    auto& actions = impl_->actions;
    // Expired entries are swept on each begin under the lock, so the list keeps running actions in
    // begin order with the newest last.
    actions.erase(std::remove_if(actions.begin(), actions.end(), [](const auto& a) { return a.expired(); }),
                  actions.end());
    actions.push_back(helper);
  }
  // Also recorded in the calling thread's own list, so that thread finds its action without the
  // lock.
  std::vector<BegunAction>& begun = tBegunActions;
  DropEndedActions(begun);
  begun.push_back({this, helper});
  return helper;
}

std::shared_ptr<PluginActionHelper> PluginContextInstance::CurrentPluginAction() const {
  // The calling thread's own newest running action on this instance wins
  // over every other thread's.
  std::vector<BegunAction>& begun = tBegunActions;
  DropEndedActions(begun);
  // Searched newest first; entries for other instances on this thread are skipped, and an expired
  // entry falls through to an older one.
  for (auto entry = begun.rbegin(); entry != begun.rend(); ++entry) {
    if (entry->instance != this) continue;
    if (std::shared_ptr<PluginActionHelper> action = entry->action.lock()) return action;
  }
  // A multithread worker acts for the thread that spawned it (and that one
  // for its own spawner): the nearest of them with an action wins.
  const std::thread::id self = std::this_thread::get_id();
  // Rank 0 is the calling thread itself, rank i+1 is spawners[i], and threads outside the chain
  // get `none`.
  const std::vector<std::thread::id>& spawners = WorkerSpawners();
  // One past the largest real rank.
  const size_t none = spawners.size() + 1;
  auto rank = [&](std::thread::id thread) {
    if (thread == self) return size_t{0};
    for (size_t i = 0; i < spawners.size(); ++i)
      if (spawners[i] == thread) return i + 1;
    return none;
  };
  std::shared_ptr<PluginActionHelper> nearest, newestAny;
  size_t nearestRank = none;
  // The lock is held through the whole scan; since the list is in begin order, newestAny ends as
  // the last live action.
  std::lock_guard<std::mutex> lock(impl_->actionsMutex);
  for (const auto& weak : impl_->actions) {
    auto action = weak.lock();
    if (!action) continue;
    newestAny = action;
    const size_t r = rank(action->thread);
    // The <= lets a newer action of equal rank replace an older one. Example: spawners {A, B};
    // actions begun by B, then A, then B rank 2, 1, 2, and A's wins with rank 1.
    if (r <= nearestRank && r != none) {
      nearest = action;
      nearestRank = r;
    }
  }
  // With no action in the chain, the newest of any thread answers.
  return nearest ? nearest : newestAny;
}

double PluginContextInstance::CurrentActionTime() const {
  auto action = CurrentPluginAction();
  // Each Current getter asks CurrentPluginAction afresh, so two calls may see different actions if
  // one ends in between.
  return action ? action->time : 0.0;
}

const char* PluginContextInstance::CurrentActionName() const {
  auto action = CurrentPluginAction();
  return action ? action->action : nullptr;
}

float PluginContextInstance::CurrentRenderScale() const {
  auto action = CurrentPluginAction();
  return action ? action->renderScale : 1.0f;
}

float PluginContextInstance::CurrentPixelAspectRatio() const {
  auto action = CurrentPluginAction();
  return action ? action->pixelAspectRatio : 1.0f;
}

int PluginContextInstance::CurrentFrameWidth() const {
  auto action = CurrentPluginAction();
  return action ? action->width : 0;
}

int PluginContextInstance::CurrentFrameHeight() const {
  auto action = CurrentPluginAction();
  return action ? action->height : 0;
}

project::AbstractPluginInstance* PluginContextInstance::CurrentEffectInstance() const {
  auto action = CurrentPluginAction();
  if (action && action->effectInstance != nullptr) {
    // Only a project instance this instance serves.
    const std::shared_ptr<project::EffectInstanceData> data = action->effectInstance->PluginData();
    // Accepted only when that project instance's plug-in data is this very object, compared by
    // address through the EffectInstanceData base.
    if (data.get() == static_cast<const project::EffectInstanceData*>(this)) return action->effectInstance;
  }
  return OnRenderThread() ? nullptr : impl_->projectInstance;
}

bool PluginContextInstance::IsRenderCall() const {
  auto action = CurrentPluginAction();
  if (action) return action->renderAction;
  // Without a manager, a call counts as a render call.
  if (impl_->manager == nullptr) return true;
  auto renderManager = impl_->manager->RenderManager();
  // True when there is no render manager or the calling thread is its render thread.
  return !(renderManager && !renderManager->IsRenderThread());
}

bool PluginContextInstance::HoldForCurrentAction(const std::shared_ptr<void>& object) {
  auto action = CurrentPluginAction();
  if (!action) return false;
  // The action's lock is recursive, so re-entry on the same thread does not deadlock.
  std::lock_guard<std::recursive_mutex> lock(action->lock);
  // Duplicates are kept: each hold is its own entry, and one release removes one entry.
  action->heldImages.push_back(object);
  return true;
}

bool PluginContextInstance::ReleaseFromCurrentAction(const std::shared_ptr<void>& object) {
  auto action = CurrentPluginAction();
  if (!action) return false;
  // Moved out of the list so that, if this was the last reference, the destructor runs after the
  // lock is released.
  std::shared_ptr<void> released;  // let go of outside the lock
  {
    std::lock_guard<std::recursive_mutex> lock(action->lock);
    auto& held = action->heldImages;
    auto found = std::find(held.begin(), held.end(), object);
    if (found != held.end()) {
      // Swap-and-pop removes one matching entry in constant time, without keeping the order of the
      // rest.
      std::swap(*found, held.back());
      released = std::move(held.back());
      held.pop_back();
    }
  }
  // True whenever an action runs, whether or not the object was held.
  return true;
}

std::shared_ptr<CameraTransform> PluginContextInstance::CameraTransformAt(CameraInstance* camera, double time) {
  auto action = CurrentPluginAction();
  if (!action || camera == nullptr) return {};
  std::lock_guard<std::recursive_mutex> lock(action->lock);
  // Cached per action by camera pointer and exact time; only equal doubles match, so 1.0 and
  // 1.0000001 make two transforms.
  for (const auto& made : action->cameraTransforms)
    if (made && made->Camera() == camera && made->Time() == time) return made;
  auto transform = std::make_shared<CameraTransform>(camera, time);
  // An invalid transform is neither cached nor returned, so every ask builds it again.
  if (!transform->IsValid()) return {};
  action->cameraTransforms.push_back(transform);
  return transform;
}

std::shared_ptr<LightTransform> PluginContextInstance::LightTransformAt(LightsInstance* lights, int index,
                                                                       double time) {
  auto action = CurrentPluginAction();
  if (!action || lights == nullptr) return {};
  std::lock_guard<std::recursive_mutex> lock(action->lock);
  for (const auto& made : action->lightTransforms)
    if (made && made->Lights() == lights && made->Index() == index && made->Time() == time) return made;
  auto transform = std::make_shared<LightTransform>(lights, index, time);
  if (!transform->IsValid()) return {};
  action->lightTransforms.push_back(transform);
  return transform;
}

std::shared_ptr<ClipTransform> PluginContextInstance::ClipTransformAt(ClipInstance* clip, double time) {
  auto action = CurrentPluginAction();
  if (!action || clip == nullptr) return {};
  std::lock_guard<std::recursive_mutex> lock(action->lock);
  for (const auto& made : action->clipTransforms)
    if (made && made->Clip() == clip && made->Time() == time) return made;
  auto transform = std::make_shared<ClipTransform>(clip, time);
  // As with cameras, an invalid clip transform is not cached.
  if (!transform->IsValid()) return {};
  action->clipTransforms.push_back(transform);
  return transform;
}

// --- properties --------------------------------------------------------------

PropertyMap& PluginContextInstance::GetPropertySet() { return *impl_; }

ParamSet& PluginContextInstance::GetParamSet() { return impl_->parameters; }

double PluginContextInstance::FrameRate() const { return impl_->frameRate.Value(); }

void PluginContextInstance::SetFrameRate(double framesPerSecond) { impl_->frameRate.SetDirect(0, framesPerSecond); }

// Converted with the instance's current frame rate at the moment of the call.
int PluginContextInstance::FrameToMs(double time) const { return FramesToMs(time, FrameRate()); }

// Atomic, so render and interface threads read and write it without a lock.
double PluginContextInstance::StartFrame() const { return impl_->startFrame.load(); }

void PluginContextInstance::SetStartFrame(double frame) { impl_->startFrame.store(frame); }

// --- clips, cameras, lights ------------------------------------------------

const std::vector<std::shared_ptr<ClipInstance>>& PluginContextInstance::Clips() const { return impl_->clips; }

const std::vector<std::shared_ptr<CameraInstance>>& PluginContextInstance::Cameras() const {
  return impl_->cameras;
}

const std::vector<std::shared_ptr<LightsInstance>>& PluginContextInstance::Lights() const { return impl_->lights; }

std::shared_ptr<ClipInstance> PluginContextInstance::MainInputClip() const {
  const auto& clips = impl_->clips;
  switch (impl_->context.Value()) {
    case Properties::ContextFilter:
      // Filter context: only the simple source clip, with no fallback.
      return FindNamed(clips, kOfxImageEffectSimpleSourceClipName);
    case Properties::ContextTransition:
      return FindNamed(clips, kOfxImageEffectTransitionSourceFromClipName);
    case Properties::ContextGeneral: {
      if (auto clip = FindNamed(clips, kOfxImageEffectSimpleSourceClipName)) return clip;
      if (auto clip = FindNamed(clips, kOfxImageEffectTransitionSourceFromClipName)) return clip;
      // General-context fallback: the first clip in declaration order that is not the output clip.
      for (const auto& clip : clips)
        if (clip && clip->Name() != kOfxImageEffectOutputClipName) return clip;
      return {};
    }
    default:
      return {};
  }
}

std::string PluginContextInstance::MainSourceClipName() const {
  const std::shared_ptr<ClipInstance> clip = MainInputClip();
  return clip ? clip->Name() : std::string();
}

bool PluginContextInstance::UnconnectedClipsWarningShown() const { return impl_->unconnectedWarningGiven; }

std::shared_ptr<ClipInstance> PluginContextInstance::FindClip(const std::string& name) const {
  if (auto clip = FindNamed(impl_->clips, name)) return clip;
  // Unlike ClipGetHandle, the message says "clip instance".
  PrintNotFound("OFX clip instance not found: ", name.c_str());
  return {};
}

void PluginContextInstance::WarnUnconnectedClips() {
  // Once the flag is set, nothing more is sent for this instance.
  if (impl_->unconnectedWarningGiven) return;
  PluginManagerServices* services = ServicesOf(Context());
  // Without services the method returns before setting the flag, so a later call tries again.
  if (services == nullptr) return;
  OfxHost* host = services->GetOFXHost().Host();
  // Version 2 of the message suite is fetched through the host struct; both the fetch function and
  // setPersistentMessage are checked before use.
  const auto* messages =
      host != nullptr && host->fetchSuite != nullptr
          ? static_cast<const OfxMessageSuiteV2*>(host->fetchSuite(host->host, kOfxMessageSuite, 2))
          : nullptr;
  if (messages != nullptr && messages->setPersistentMessage != nullptr)
    messages->setPersistentMessage(EffectHandleOf(this), kOfxMessageWarning, nullptr, "Unconnected clips");
  // Set even when no suite could be fetched, so the warning is attempted only once after services
  // exist.
  impl_->unconnectedWarningGiven = true;
}

// --- parameter edits ---------------------------------------------------------

bool PluginContextInstance::OnRenderThread() const {
  // Without a manager this is never the render thread, whereas IsRenderCall treats the same case
  // as a render call.
  if (impl_->manager == nullptr) return false;
  auto renderManager = impl_->manager->RenderManager();
  return renderManager && renderManager->IsRenderThread();
}

PluginContextInstance::PluginModifyParam_Guard::PluginModifyParam_Guard(PluginContextInstance* instance)
    : instance_(instance), renderSide_(instance != nullptr && instance->OnRenderThread()) {
  // A null instance makes the guard do nothing on either end.
  if (instance_ == nullptr) return;
  std::lock_guard<std::mutex> lock(instance_->impl_->editCountMutex);
  // Counts up whichever side was decided in the initializer.
  ++(renderSide_ ? instance_->impl_->renderEdits : instance_->impl_->interfaceEdits);
}

PluginContextInstance::PluginModifyParam_Guard::~PluginModifyParam_Guard() {
  if (instance_ == nullptr) return;
  // The side taken at the start: asking again could give back the other
  // side's count when the render thread changes meanwhile.
  std::lock_guard<std::mutex> lock(instance_->impl_->editCountMutex);
  int& count = renderSide_ ? instance_->impl_->renderEdits : instance_->impl_->interfaceEdits;
  // Clamped at zero.
  if (count > 0) --count;
}

std::shared_ptr<PluginContextInstance::PluginModifyParam_Guard> PluginContextInstance::MakePluginModifyParamGuard(
    PluginContextInstance* instance) {
  // Shared, so several owners may hold one guard; the count drops when the last one lets go.
  return std::make_shared<PluginModifyParam_Guard>(instance);
}

bool PluginContextInstance::IsPluginModifyingParam() const {
  const bool renderSide = OnRenderThread();
  std::lock_guard<std::mutex> lock(impl_->editCountMutex);
  // Only the calling side's counter is read, so an interface-side plug-in edit is not seen from
  // the render thread, nor the reverse.
  return (renderSide ? impl_->renderEdits : impl_->interfaceEdits) != 0;
}

PluginContextInstance::HostChange_Guard::HostChange_Guard(PluginContextInstance& instance) : instance_(instance) {
  std::lock_guard<std::mutex> lock(instance_.impl_->editCountMutex);
  // Guards nest: each one adds one, and IsHostMakingChange stays true while any is open.
  ++instance_.impl_->hostChanges;
}

PluginContextInstance::HostChange_Guard::~HostChange_Guard() {
  std::lock_guard<std::mutex> lock(instance_.impl_->editCountMutex);
  if (instance_.impl_->hostChanges > 0) --instance_.impl_->hostChanges;
}

bool PluginContextInstance::IsHostMakingChange() const {
  std::lock_guard<std::mutex> lock(impl_->editCountMutex);
  return impl_->hostChanges != 0;
}

int PluginContextInstance::PluginParamEditCount(bool renderSide) const {
  std::lock_guard<std::mutex> lock(impl_->editCountMutex);
  return renderSide ? impl_->renderEdits : impl_->interfaceEdits;
}

// --- links -------------------------------------------------------------------

PluginManagerServices* PluginContextInstance::Manager() const { return ServicesOf(Context()); }

project::AbstractPluginManager* PluginContextInstance::GetPluginManager() const { return impl_->manager; }

PluginChangeReasonSource* PluginContextInstance::GetChangeReasonSource() const { return impl_->reasons; }

project::ChangeReason PluginContextInstance::PropertyChangeReason() const {
  // A result of 0 means a user edit when no reason source was given.
  return impl_->reasons != nullptr ? impl_->reasons->PropertyChangeReason() : 0;
}

project::AbstractPluginInstance* PluginContextInstance::ProjectInstance() const { return impl_->projectInstance; }

// --- as the image-effect handle --------------------------------------------

OfxStatus PluginContextInstance::ClipDefine(const char*, OfxPropertySetHandle*) { return kOfxStatErrUnsupported; }

OfxStatus PluginContextInstance::CameraDefine(const char*, OfxPropertySetHandle*) { return kOfxStatErrUnsupported; }

OfxStatus PluginContextInstance::LightsDefine(const char*, OfxPropertySetHandle*) { return kOfxStatErrUnsupported; }

OfxStatus PluginContextInstance::ClipGetHandle(const char* name, OfxImageClipHandle* clip,
                                               OfxPropertySetHandle* propertySet) {
  // A null name counts as not found.
  std::shared_ptr<ClipInstance> found = name != nullptr ? FindNamed(impl_->clips, name) : nullptr;
  if (!found) {
    PrintNotFound("OFX clip not found: ", name);
    return kOfxStatErrUnknown;
  }
  // A clip is its own property set.
  OfxPropertySetHandle handle = PropertySetHandleOf(found.get());
  if (clip != nullptr) *clip = reinterpret_cast<OfxImageClipHandle>(handle);
  if (propertySet != nullptr) *propertySet = handle;
  return kOfxStatOK;
}

OfxStatus PluginContextInstance::CameraGetHandle(const char* name, OfxKelvroCameraHandle* camera,
                                                 OfxPropertySetHandle* propertySet) {
  // The camera is cast through KelvroCameraHandle, the lights below through KelvroLightsHandle.
  return GetNamedHandle<KelvroCameraHandle>(impl_->cameras, name, "OFX camera not found: ", camera, propertySet);
}

OfxStatus PluginContextInstance::LightsGetHandle(const char* name, OfxKelvroLightsHandle* lights,
                                                 OfxPropertySetHandle* propertySet) {
  return GetNamedHandle<KelvroLightsHandle>(impl_->lights, name, "OFX Lights not found: ", lights, propertySet);
}

std::wstring PluginContextInstance::DisplayName() const {
  const std::shared_ptr<PluginContext> context = Context();
  return context && context->GetPlugin() != nullptr ? context->GetPlugin()->DisplayName() : std::wstring();
}

const std::string& PluginContextInstance::Identifier() const {
  // Returned by reference, so the no-plug-in case needs a function-local static rather than a
  // temporary.
  static const std::string kNone;
  const std::shared_ptr<PluginContext> context = Context();
  return context && context->GetPlugin() != nullptr ? context->GetPlugin()->Identifier() : kNone;
}

bool PluginContextInstance::IsInRenderAction() const {
  // Matched by content with strcmp, so the current action's name need not be the same pointer as
  // these constants.
  static const char* const kRenderActions[] = {
      kOfxImageEffectActionBeginSequenceRender, kOfxImageEffectActionRender,
      kOfxImageEffectActionEndSequenceRender,   kOfxActionOpenGLContextDetached,
      kOfxActionOpenGLContextAttached,          kOfxImageEffectActionIsIdentity,
      kOfxImageEffectActionGetFramesNeeded,     kOfxImageEffectActionGetRegionsOfInterest,
      kOfxImageEffectActionGetRegionOfDefinition};
  auto action = CurrentPluginAction();
  // An action begun without the render flag never counts, even when its name is listed.
  if (!action || !action->renderAction || action->action == nullptr) return false;
  for (const char* name : kRenderActions)
    if (std::strcmp(action->action, name) == 0) return true;
  return false;
}

void PluginContextInstance::NoteRenderError(const std::string& text) {
  std::lock_guard<std::mutex> lock(renderErrorMutex_);
  // The last note wins; earlier text is replaced.
  renderError_ = text;
}

std::string PluginContextInstance::LastRenderError() const {
  std::lock_guard<std::mutex> lock(renderErrorMutex_);
  return renderError_;
}

void PluginContextInstance::ClearRenderError() {
  std::lock_guard<std::mutex> lock(renderErrorMutex_);
  renderError_.clear();
}

bool PluginContextInstance::IsAbortRequested() const {
  PluginManagerServices* services = ServicesOf(Context());
  lumo::lib::Renderer* renderer = services != nullptr ? services->GetLumoRenderer(false) : nullptr;
  // Without services or a renderer, no abort is reported.
  return renderer != nullptr && renderer->IsRenderAborted();
}

}  // namespace kavo::pendrel::OFX
