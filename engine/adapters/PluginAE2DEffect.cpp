/*
 * Adapts a plug-in file to the application's 2D effect interface by forwarding each call to the
 * shared file_. Every call that can enter plug-in code goes through Guarded, which logs an
 * exception to standard output and answers a fixed failure value. Property, UI and options-button
 * queries first run the file's set-up. Property notifications get a render context through the
 * engine's PluginManager when the file's manager is one and the instance is an effect, and an
 * all-zero one otherwise. Custom-control calls first resolve the instance's parent ID and timeline
 * times, then reach the file under a GL context guard, and Render fills a zeroed record from its
 * arguments for the file.
 */
#include "engine/adapters/PluginAE2DEffect.h"

#include <GL/glew.h>

#include <QIcon>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <string>

#include "ae/host/AEManagerServices.h"
#include "ae/host/SourceCopy.h"
#include "ae/plugin/AEPluginFile.h"
#include "engine/adapters/CustomUITimes.h"
#include "engine/adapters/FrameClamp.h"
#include "engine/adapters/RescalePositions.h"
#include "engine/adapters/UINotification.h"
#include "engine/host/KavoErrors.h"
#include "engine/manager/PluginManager.h"
#include "foundation/context/OpenGLContext.h"
#include "foundation/context/OpenGLContextManager.h"
#include "foundation/context/ScopedContextSwitch.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/RendererReservations.h"
#include "platform/gl/EglContext.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/properties/PropertyReaders.h"

namespace kavo::pendrel {
namespace {

// What a render that threw answers.
constexpr int kRenderException = 2;

// Prints the file's reverse domain name and, when given, the exception's message; the flush puts
// the line out at once instead of leaving it in the stdout buffer.
void LogException(const AEPluginFile& file, const std::exception* e) {
  if (e != nullptr)
    std::fprintf(stdout, "Plugin exception: %s: %s\n", file.ReverseDomainName().c_str(), e->what());
  else
    std::fprintf(stdout, "Plugin exception: %s\n", file.ReverseDomainName().c_str());
  std::fflush(stdout);
}

// Calls into the plug-in file run plug-in code: nothing of it may reach the
// application. Answers `failed` after an exception.
template <class F, class R = decltype(std::declval<F>()())>
R Guarded(const AEPluginFile& file, F&& call, R failed = R()) {
  // R is deduced from the call's return type, and failed defaults to its value-initialised form
  // (false for bool, 0 for int); std::exception is caught first so its message can be logged, and
  // anything else is logged without one.
  try {
    return call();
  } catch (const std::exception& e) {
    LogException(file, &e);
  } catch (...) {
    LogException(file, nullptr);
  }
  return failed;
}

// Wraps a void call in one returning 0 so that Guarded can deduce int as its result; that result
// is dropped.
template <class F>
void GuardedCall(const AEPluginFile& file, F&& call) {
  Guarded(file, [&] {
    call();
    return 0;
  });
}

// A failed set-up leaves the empty objects of construction.
void SetUp(AEPluginFile& file) {
  // Runs on every property, UI and options-button query; an exception from it is only logged, so
  // those queries still return whatever the file holds.
  GuardedCall(file, [&] { file.EnsurePluginSetup(); });
}

// The camera trackers leave the picture as it is while they only track.
bool IsCameraTracker(const std::string& matchName) {
  // Compares the reverse domain name exactly with the two match names; any other name renders
  // normally.
  return matchName == "CameraTracker 806" || matchName == "com.TheFoundry.CameraTracker";
}

bool TracksOnly(project::EffectInstance* instance, int time) {
  if (instance == nullptr || !instance->Properties()) return false;
  try {
    // A value of 1 for property "114" at the given time means tracking only; any other value, a
    // null instance or a missing property manager lets the plug-in render.
    return project::ValueAtTimeAs<int>(*instance->Properties(), "114", time) == 1;
  } catch (...) {
    // No such property, or not a number: the plug-in renders.
    return false;
  }
}

// The caller's GL context again, whatever the plug-in made current.
void RestoreContext(const std::shared_ptr<OFX::OpenGLContext>& saved) noexcept {
  // Called on the exception path of Render, so it swallows everything. When the saved context has
  // a handle, it is made current only if another one is; with no saved context, whatever is
  // current is released so that no plug-in context stays bound.
  try {
    if (saved && saved->Context() != nullptr) {
      if (kavo::platform::CurrentGLContextHandle() != saved->Context()) saved->MakeCurrent();
    } else {
      kavo::platform::ReleaseGLContext();
    }
  } catch (...) {
  }
}

// The main GL context made current, failures ignored; the caller's is
// current again when the guard goes.
class InMainContext {
 public:
  // restore_ is built in the initializer list, so the caller's context is captured before the main
  // one is made current; with a null manager or no main context nothing switches, yet the guard
  // still restores on exit.
  explicit InMainContext(AEManagerServices* manager) : restore_(OFX::OpenGLContext::Current()) {
    try {
      if (manager == nullptr) return;
      if (const std::shared_ptr<OFX::OpenGLContext> main = manager->GetLumoContext()) main->MakeCurrent();
    } catch (...) {
    }
  }

 private:
  OFX::ScopedContextSwitch restore_;
};

// The engine's manager behind the file's, when the engine serves it.
PluginManager* EngineManager(const AEPluginFile& file) {
  // Null when the file's manager is not the engine's PluginManager; callers then take the path
  // without a renderer context.
  return dynamic_cast<PluginManager*>(file.GetPluginManager());
}

// Where a custom control's instance stands: false for instances the custom
// user interface does not serve.
bool ResolveCustomUI(const AEPluginFile& file, project::AbstractPluginInstance* instance, int t,
                     std::string& parentID, CustomUITimes& times) {
  // Both checks are needed: the cast must succeed and the instance's kind must be KindEffect. The
  // times come from EffectCustomUITimes with visual lookup even when the project manager is null.
  auto* effect = dynamic_cast<project::EffectInstance*>(instance);
  if (effect == nullptr || instance->Kind() != project::AbstractPluginInstance::KindEffect) return false;
  AEManagerServices* services = file.GetPluginManager();
  project::AbstractPluginManager* manager = services != nullptr ? services->ProjectPluginManager() : nullptr;
  times = EffectCustomUITimes(manager, *effect, SequenceLookup::Visual, t);
  parentID = effect->ParentID().ToString();
  return true;
}

// `size` / `divisor`, truncated and held within int; a zero or non-finite
// divisor leaves the size as it is.
int DividedSize(int size, double divisor) {
  // Example: 1920 with divisor 2.0 gives 960, with 0.5 gives 3840, and with 0.0 or infinity stays
  // 1920; quotients beyond int clamp to its limits.
  if (!std::isfinite(divisor) || divisor == 0.0) return size;
  const double value = static_cast<double>(size) / divisor;
  if (!(value < static_cast<double>(std::numeric_limits<int>::max()))) return std::numeric_limits<int>::max();
  if (!(value > static_cast<double>(std::numeric_limits<int>::min()))) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

}  // namespace

std::shared_ptr<PluginAE2DEffect> PluginAE2DEffect::Create(const std::shared_ptr<AEPluginFile>& file) {
  // The constructor is private, so make_shared cannot reach it and the object is built with new.
  return std::shared_ptr<PluginAE2DEffect>(new PluginAE2DEffect(file));
}

PluginAE2DEffect::PluginAE2DEffect(const std::shared_ptr<AEPluginFile>& file) : file_(file) {}

PluginAE2DEffect::~PluginAE2DEffect() = default;

// These accessors forward to file_ without a null check, so Create must get a non-null file.
const zytl::ZyID& PluginAE2DEffect::ID() const { return file_->ID(); }
const std::string& PluginAE2DEffect::ReverseDomainName() const { return file_->ReverseDomainName(); }
PluginAE2DEffect::PluginType PluginAE2DEffect::Type() const { return file_->Type(); }
const std::wstring& PluginAE2DEffect::Path() const { return file_->Path(); }
std::wstring PluginAE2DEffect::Name() const { return file_->Name(); }
std::wstring PluginAE2DEffect::Keywords() const { return file_->Keywords(); }
std::wstring PluginAE2DEffect::Author() const { return file_->Author(); }
std::wstring PluginAE2DEffect::Copyright() const { return file_->Copyright(); }
std::wstring PluginAE2DEffect::CategoryPath() const { return file_->CategoryPath(); }
const PluginAE2DEffect::VersionInfo& PluginAE2DEffect::Version() const { return file_->Version(); }
int PluginAE2DEffect::RequiredFeatures() const { return file_->RequiredFeatures(); }

const std::shared_ptr<project::PropertyManager>& PluginAE2DEffect::Properties(PluginLocation) const {
  // Set-up runs before reading; the returned references point into file_ and stay valid while it
  // lives.
  SetUp(*file_);
  return file_->Properties();
}

const std::shared_ptr<project::PropertyManager>& PluginAE2DEffect::GlobalProperties() const {
  SetUp(*file_);
  return file_->GlobalPluginProperties();
}

const std::shared_ptr<project::AbstractPluginUITreeNode>& PluginAE2DEffect::UI(PluginLocation) const {
  SetUp(*file_);
  return file_->UI();
}

project::AbstractPluginManager* PluginAE2DEffect::PluginManager() const {
  // The project-side manager is reached through the file's services; null when the file has none.
  AEManagerServices* manager = file_->GetPluginManager();
  return manager != nullptr ? manager->ProjectPluginManager() : nullptr;
}

std::string PluginAE2DEffect::OptionsButtonName() {
  // The plug-in names its button during its set-up.
  SetUp(*file_);
  return file_->OptionsButtonName();
}

PluginAE2DEffect::OverlayMode PluginAE2DEffect::ViewerOverlayMode(Instance*) {
  // The custom overlay is offered only when bit 0x40 of the file's required features is set.
  return (RequiredFeatures() & 0x40) != 0 ? OverlayCustom : OverlayNone;
}

const QIcon* PluginAE2DEffect::Icon() {
  const QIcon& icon = file_->Icon();
  // Null for an empty icon; otherwise a pointer into the file's icon, valid while file_ lives.
  return icon.isNull() ? nullptr : &icon;
}

std::shared_ptr<project::AbstractPluginUITreeNode> PluginAE2DEffect::CurrentUINode() const {
  return file_->CurrentUINode();
}

void PluginAE2DEffect::SetCurrentUINode(const std::shared_ptr<project::AbstractPluginUITreeNode>& node) {
  file_->SetCurrentUINode(node);
}

// --- instances -------------------------------------------------------------

void PluginAE2DEffect::SetupInstance(Instance* instance) {
  // Instance set-up, serialisation and restore all go straight to the file behind the exception
  // guard.
  GuardedCall(*file_, [&] { file_->SetupInstance(instance); });
}

void PluginAE2DEffect::ShutdownInstance(Instance* instance) {
  // Shutdown runs with the manager's main GL context current, and the caller's is current again on
  // return even if the file throws.
  InMainContext context(file_->GetPluginManager());
  GuardedCall(*file_, [&] { file_->ShutdownInstance(instance); });
}

void PluginAE2DEffect::SerializeInstanceData(Instance* instance, project::XmlDocument& document,
                                             project::XmlNode& node) const {
  GuardedCall(*file_, [&] { file_->SerializeInstanceData(instance, document, node); });
}

void PluginAE2DEffect::DeserializeInstanceData(Instance* instance, unsigned char* bytes, int size) {
  GuardedCall(*file_, [&] { file_->DeserializeInstanceData(instance, bytes, size); });
}

// --- property changes --------------------------------------------------------

namespace {

void NotifyInContext(AEPluginFile& file, project::AbstractPluginInstance* instance, const char* name,
                     project::ChangeReason reason, bool flag, UINotification call) {
  PluginManager* manager = EngineManager(file);
  // Every property notification is sent with this empty layer chain.
  const AEPluginFile::LayerChain noLayers;
  // The brackets send nothing; the file is told all the same.
  auto bracket = [&] {
    if (call == UINotification::Begin) file.NotifyBeginPropertyChanged(instance, static_cast<int>(reason));
    if (call == UINotification::End) file.NotifyEndPropertyChanged(instance, static_cast<int>(reason));
  };
  // Without an engine manager, or for a non-effect instance, Begin and End reach the file
  // directly, and a change is sent with an all-zero record, time and frame 0 and no renderer.
  if (manager == nullptr || dynamic_cast<project::EffectInstance*>(instance) == nullptr) {
    if (call != UINotification::Notify) return bracket();
    tagKavoRenderContext2D rc;
    std::memset(&rc, 0, sizeof rc);
    file.NotifyPropertyChanged(instance, name, static_cast<int>(reason), &rc, 0, 0, flag, nullptr, noLayers);
    return;
  }
  ContextRules rules;
  rules.keepWhenRendererFound = true;
  rules.keepWhenReasonNotZero = false;
  // The callback receives a record and renderer prepared by NotifyWithRendererContext; the change
  // is sent with that record's time and composition frame.
  NotifyWithRendererContext(manager, instance, call, reason, flag, rules, [&](Notification2D& n) {
    if (call != UINotification::Notify) return bracket();
    file.NotifyPropertyChanged(instance, name, static_cast<int>(reason), &n.rc, n.rc.time, n.rc.compositionFrame,
                               flag, n.renderer, noLayers);
  });
}

}  // namespace

void PluginAE2DEffect::BeginNotifyPropertyChanged(Instance* instance, project::ChangeReason reason, bool flag) {
  // Each of the three notifications runs NotifyInContext behind the guard, so an exception in the
  // engine path is logged like one in the plug-in.
  GuardedCall(*file_, [&] { NotifyInContext(*file_, instance, nullptr, reason, flag, UINotification::Begin); });
}

void PluginAE2DEffect::NotifyPropertyChanged(Instance* instance, const char* name, project::ChangeReason reason,
                                             bool flag) {
  GuardedCall(*file_, [&] { NotifyInContext(*file_, instance, name, reason, flag, UINotification::Notify); });
}

void PluginAE2DEffect::EndNotifyPropertyChanged(Instance* instance, project::ChangeReason reason, bool flag) {
  GuardedCall(*file_, [&] { NotifyInContext(*file_, instance, nullptr, reason, flag, UINotification::End); });
}

void PluginAE2DEffect::NotifySetParent(Instance* instance) {
  GuardedCall(*file_, [&] {
    tagKavoRenderContext2D rc;
    std::memset(&rc, 0, sizeof rc);
    // A parent change reaches the file as a change of the "Effect_Parent_Layer" property with
    // reason 0, an all-zero record and no renderer or layers.
    file_->NotifyPropertyChanged(instance, "Effect_Parent_Layer", 0, &rc, 0, 0, false, nullptr,
                                 AEPluginFile::LayerChain());
  });
}

bool PluginAE2DEffect::RescalePositionControls(Instance* instance, const zytl::matl::ZyPoint<2, float>& fromSize,
                                               const zytl::matl::ZyPoint<2, float>& toSize, bool defaultsOnly) {
  AEPluginFile& file = *file_;
  // The shared rescaling helper decides which controls to rescale by asking the file whether each
  // property is scale based; its errors carry the given prefix.
  return pendrel::RescalePositionControls(
      PluginManager(), [&file](const std::string& name) { return file.IsScaleBasedProperty(name); }, instance,
      fromSize, toSize, defaultsOnly, "After Effects property changed error: ");
}

// --- About and Options ---------------------------------------------------------

bool PluginAE2DEffect::About(bool flag) {
  // An exception answers false.
  return Guarded(*file_, [&] { return file_->About(flag); }, false);
}

void PluginAE2DEffect::Options(Instance* instance) {
  GuardedCall(*file_, [&] { file_->Options(instance); });
}

// --- custom user interface ------------------------------------------------------

void PluginAE2DEffect::CustomUISetup(Instance* instance, const char* controlName) {
  std::string parentID;
  CustomUITimes times;
  // Set-up resolves the instance at time 0; non-effect instances get nothing.
  if (!ResolveCustomUI(*file_, instance, 0, parentID, times)) return;
  GuardedCall(*file_, [&] { file_->CustomUISetup(instance, parentID, controlName); });
}

void PluginAE2DEffect::CustomUIShutdown(Instance*, const char*) {}

void PluginAE2DEffect::CustomUIRender(Instance* instance, const char* controlName, int time, int viewportWidth,
                                      int viewportHeight, double v1, double v2, double v3, double v4, double v5,
                                      double v6, bool) {
  std::string parentID;
  CustomUITimes c;
  if (!ResolveCustomUI(*file_, instance, time, parentID, c)) return;
  // All six doubles reach the file as one array.
  const double values[6] = {v1, v2, v3, v4, v5, v6};
  // The viewport sizes are divided by v3 first, so 1920×1080 with v3 2.0 reaches the file as
  // 960×540; the application's time is replaced by the resolved timeline times.
  GuardedCall(*file_, [&] {
    file_->CustomUIRender(instance, parentID, controlName, c.compositionTime, c.time, c.compositionFrame, c.frame,
                          c.length, DividedSize(viewportWidth, v3), DividedSize(viewportHeight, v3), values);
  });
}

bool PluginAE2DEffect::CustomUIMouseEvent(Instance* instance, const char* controlName, int time, MouseEventType type,
                                          int viewportWidth, int viewportHeight, double v1, double v2, double v3,
                                          int x, int y, double button, int, int, int, int, float*,
                                          CursorShape* cursor) {
  std::string parentID;
  CustomUITimes c;
  if (!ResolveCustomUI(*file_, instance, time, parentID, c)) return false;
  // Mouse and key events run with the main GL context current; the caller's returns when the guard
  // goes, and an exception answers false.
  InMainContext context(file_->GetPluginManager());
  return Guarded(*file_, [&] {
    return file_->CustomUIMouseEvent(instance, parentID, controlName, c.compositionTime, c.time, c.compositionFrame,
                                     c.frame, c.length, type, viewportWidth, viewportHeight, v1, v2, v3, x, y, button,
                                     cursor);
  }, false);
}

bool PluginAE2DEffect::CustomUIKeyEvent(Instance* instance, const char* controlName, int time, KeyEventType type,
                                        int key, std::string text) {
  std::string parentID;
  CustomUITimes c;
  if (!ResolveCustomUI(*file_, instance, time, parentID, c)) return false;
  InMainContext context(file_->GetPluginManager());
  return Guarded(*file_, [&] {
    return file_->CustomUIKeyEvent(instance, parentID, controlName, c.compositionTime, c.time, c.compositionFrame,
                                   c.frame, c.length, type, key, text);
  }, false);
}

bool PluginAE2DEffect::CustomUIGainFocus(Instance* instance, const char* controlName, int time) {
  std::string parentID;
  CustomUITimes c;
  if (!ResolveCustomUI(*file_, instance, time, parentID, c)) return false;
  // No switch happens here: the guard only captures the current context, so whatever the plug-in
  // makes current during focus handling is undone.
  OFX::ScopedContextSwitch restore(OFX::OpenGLContext::Current());
  return Guarded(*file_, [&] {
    return file_->CustomUIGainFocus(instance, parentID, controlName, c.compositionTime, c.time, c.compositionFrame,
                                    c.frame, c.length);
  }, false);
}

bool PluginAE2DEffect::CustomUILoseFocus(Instance* instance, const char*, int time) {
  std::string parentID;
  CustomUITimes c;
  if (!ResolveCustomUI(*file_, instance, time, parentID, c)) return false;
  OFX::ScopedContextSwitch restore(OFX::OpenGLContext::Current());
  return false;
}

// --- render ---------------------------------------------------------------------

int PluginAE2DEffect::GetRenderGrowth(project::EffectInstance*, LayerChain&, kavo::lumo::lib::Renderer*,
                                      tagKavoTexture&, int, int, float, float, bool, float*, int, int, int, int, int,
                                      int* growthLeft, int* growthRight, int* growthTop, int* growthBottom) {
  // Each non-null pointer is zeroed and null ones are skipped, so callers may pass only the sides
  // they want.
  for (int* growth : {growthLeft, growthRight, growthTop, growthBottom})
    if (growth != nullptr) *growth = 0;
  return KavoSuccess;
}

int PluginAE2DEffect::Render(project::EffectInstance* instance, LayerChain& layers, kavo::lumo::lib::Renderer* renderer,
                             unsigned int hostValue, tagKavoTexture& source, tagKavoTexture& output, int width,
                             int height, float renderScale, int resolutionMode, float pixelAspectRatio,
                             bool compositionSized, float* transform, float* clipMatrix, float* eyeMatrix,
                             float* cameraProjection, float* cameraView, int compositionTime, int time,
                             int compositionFrame, int frame, int length, int, int, int, int) {
  // An aborted render answers success at once and leaves output untouched.
  if (renderer != nullptr && renderer->IsRenderAborted()) return KavoSuccess;
  // The times and frames go through ClampFrame before any of them goes into the record.
  ClampFrame(compositionTime, time, compositionFrame, frame, length);

  // rc.renderer takes a pointer to a pointer, so the renderer is copied into a local whose address
  // stays valid for the whole call.
  kavo::lumo::lib::Renderer* rendererVariable = renderer;
  // parentID and instanceID live until return because rc holds their c_str pointers; a null
  // instance gives empty strings.
  const std::string parentID = instance != nullptr ? instance->ParentID().ToString() : std::string();
  const std::string instanceID = instance != nullptr ? instance->ID().ToString() : std::string();
  tagKavoRenderContext2D rc;
  // Zeroing first leaves every field not set below null or 0.
  std::memset(&rc, 0, sizeof rc);
  rc.renderer = &rendererVariable;
  rc.parentID = parentID.c_str();
  rc.source = &source;
  rc.output = &output;
  rc.hostValue = hostValue;
  rc.pixelAspectRatio = pixelAspectRatio;
  rc.compositionSized = compositionSized ? 1 : 0;
  // The single render scale is used for both axes.
  rc.renderScaleX = renderScale;
  rc.renderScaleY = renderScale;
  rc.transform = transform;
  rc.clipMatrix = clipMatrix;
  rc.eyeMatrix = eyeMatrix;
  rc.cameraProjection = cameraProjection;
  rc.cameraView = cameraView;
  rc.width = width;
  rc.height = height;
  rc.resolutionMode = resolutionMode;
  rc.compositionTime = compositionTime;
  rc.time = time;
  rc.compositionFrame = compositionFrame;
  rc.frame = frame;
  rc.length = length;
  // Linear colour follows the renderer's plugin-context flag; it is 0 without a renderer.
  rc.linearColor = renderer != nullptr && renderer->Settings().PluginContextFlag() ? 1 : 0;
  rc.instanceID = instanceID.c_str();

  // Only what this call reserved goes back, never what a concurrent render
  // on the same renderer reserved meanwhile.
  RendererReservations reservations;
  // Captured before any plug-in code runs, for RestoreContext after an exception.
  const std::shared_ptr<OFX::OpenGLContext> caller = OFX::OpenGLContext::Current();
  try {
    // A camera tracker in track-only mode at this time does not run; instead, the source texture
    // is drawn into output with the clip matrix.
    if (IsCameraTracker(file_->ReverseDomainName()) && TracksOnly(instance, time)) {
      // Pending GL work is flushed, and a bound framebuffer loses its colour attachment 0 before
      // the source is bound on unit 0 for the copy.
      glFlush();
      GLint bound = 0;
      glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
      if (bound != 0) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
      glActiveTexture(GL_TEXTURE0);
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, source.name);
      const auto helper = OFX::OpenGLContextManager::Instance()->RenderHelper();
      CopySourceToOutput(*helper, source, output, clipMatrix, width, height);
      return KavoSuccess;
    }
    // Otherwise the file renders with the composition frame, and its result is answered as is.
    return file_->Render(instance, &rc, compositionFrame, true, renderer, layers, &reservations);
  } catch (const std::exception& e) {
    LogException(*file_, &e);
  } catch (...) {
    LogException(*file_, nullptr);
  }
  // Reached only after an exception.
  RestoreContext(caller);
  return kRenderException;
}

}  // namespace kavo::pendrel
