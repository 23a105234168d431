/*
 * Implements the native plug-in adapter template, which passes every interface call on to the
 * shared plug-in file and adds only what the call needs around it. Metadata, property, UI and
 * persistence calls go straight through. Shutdown catches and logs plug-in exceptions through
 * LogSwallowed. Property-change calls branch at compile time on the interface: the visual kinds go
 * through NotifyWithRendererContext with rules for each kind, the audio effect goes through
 * NotifyAudio, and transitions forward with no render record. Custom-UI calls first resolve the
 * instance to an object ID and, when given a time, to the derived times, and drop instances of
 * another kind.
 */
#include "engine/adapters/PluginAdapter.h"

#include <GL/glew.h>

#include <cstring>
#include <exception>
#include <string>
#include <type_traits>

#include "engine/adapters/CallerContext.h"
#include "engine/adapters/CustomUITimes.h"
#include "engine/adapters/UINotification.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/RenderContextType.h"
#include "engine/pluginfile/PluginFile.h"
#include "foundation/context/OpenGLContext.h"
#include "foundation/context/ScopedContextSwitch.h"
#include "platform/text/Utf.h"
#include "sdk/kavo/KavoAPI.h"
#include "siblings/project/plugins/AbstractPlugin2D.h"
#include "siblings/project/plugins/AbstractPluginAudio.h"
#include "siblings/project/plugins/AbstractPluginAudioTransition.h"
#include "siblings/project/plugins/AbstractPluginBehavior.h"
#include "siblings/project/plugins/AbstractPluginGeometry.h"
#include "siblings/project/plugins/AbstractPluginVideoTransition.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/plugins/Transition.h"

namespace kavo::pendrel {

// Shares ownership of the file, so the file lives at least as long as the adapter. The file must
// be non-null, because every method dereferences file_ without a check.
template <class I>
PluginAdapter<I>::PluginAdapter(const std::shared_ptr<PluginFile>& file) : file_(file) {}

template <class I>
PluginAdapter<I>::~PluginAdapter() = default;

// The getters below return the file's own values. The ones that return references hand out
// references owned by the file, which stay valid only while the file keeps them.
template <class I>
const zytl::ZyID& PluginAdapter<I>::ID() const {
  return file_->ID();
}
template <class I>
const std::string& PluginAdapter<I>::ReverseDomainName() const {
  return file_->ReverseDomainName();
}
template <class I>
typename PluginAdapter<I>::PluginType PluginAdapter<I>::Type() const {
  return file_->Type();
}
template <class I>
const std::wstring& PluginAdapter<I>::Path() const {
  return file_->Path();
}
template <class I>
std::wstring PluginAdapter<I>::Name() const {
  return file_->Name();
}
template <class I>
std::wstring PluginAdapter<I>::Keywords() const {
  return file_->Keywords();
}
template <class I>
std::wstring PluginAdapter<I>::Author() const {
  return file_->Author();
}
template <class I>
std::wstring PluginAdapter<I>::Copyright() const {
  return file_->Copyright();
}
template <class I>
std::wstring PluginAdapter<I>::CategoryPath() const {
  return file_->CategoryPath();
}
template <class I>
const typename PluginAdapter<I>::VersionInfo& PluginAdapter<I>::Version() const {
  return file_->Version();
}
template <class I>
int PluginAdapter<I>::RequiredFeatures() const {
  return file_->RequiredFeatures();
}

// The file builds its set and tree on first use; where the application shows
// the plug-in makes no difference to a native plug-in.
template <class I>
const std::shared_ptr<project::PropertyManager>& PluginAdapter<I>::Properties(PluginLocation) const {
  return file_->Properties();
}
template <class I>
const std::shared_ptr<project::PropertyManager>& PluginAdapter<I>::GlobalProperties() const {
  return file_->GlobalPluginProperties();
}
// As with Properties, the location is unnamed and ignored, so every location gets the file's one
// UI tree.
template <class I>
const typename PluginAdapter<I>::UINodePtr& PluginAdapter<I>::UI(PluginLocation) const {
  return file_->UI();
}

// Unlike shutdown, setup has no try block, so anything the plug-in file throws reaches the caller.
template <class I>
void PluginAdapter<I>::SetupInstance(Instance* instance) {
  file_->SetupInstance(instance);
}

template <class I>
void PluginAdapter<I>::ShutdownInstance(Instance* instance) {
  // A standard exception passes its message to the log, and any other thrown value is logged with
  // a generic text. Neither case reaches the caller.
  try {
    file_->ShutdownInstance(instance);
  } catch (const std::exception& e) {
    LogSwallowed("ShutdownInstance", &e);
  } catch (...) {
    LogSwallowed("ShutdownInstance", nullptr);
  }
}

template <class I>
void PluginAdapter<I>::ShutdownInstanceInBackupContext(Instance* instance) {
  // Restores the caller's context on every way out, swallowing failures.
  OFX::ScopedContextSwitch restore(OFX::OpenGLContext::Current());
  // Failing to find or switch to the backup context is not fatal: the catch drops the failure and
  // shutdown still goes ahead.
  try {
    kavo::pendrel::PluginManager* manager = file_->GetPluginManager();
    // Passing false asks for the first backup context, and the 2D focus call passes true for the
    // second. A missing manager or a null context leaves the current context as it is.
    if (std::shared_ptr<OFX::OpenGLContext> backup = manager ? manager->GetLumoBackupContext(false) : nullptr)
      backup->MakeCurrent();
  } catch (...) {
    // The plug-in is told in whatever context is current.
  }
  // The qualified call bypasses virtual dispatch, so a derived override that routes here is not
  // re-entered. Plug-in exceptions are still swallowed, and restore switches back to the caller's
  // context when this function returns.
  PluginAdapter<I>::ShutdownInstance(instance);
}

template <class I>
void PluginAdapter<I>::LogSwallowed(const char* call, const std::exception* e) const {
  // Logging needs the manager, so without one the failure is dropped silently.
  kavo::pendrel::PluginManager* manager = file_->GetPluginManager();
  if (!manager) return;
  try {
    // The exception text is taken to be UTF-8. A null e, which the catch (...) path passes,
    // produces the fixed wording instead.
    const std::wstring what = e ? platform::Utf8ToWide(e->what()) : std::wstring(L"unknown exception");
    // Writes two error lines: first the call name and the plug-in's path, then the reason.
    manager->LogErrorValue(platform::Utf8ToWide(call) + L" failed for plugin: ", file_->Path());
    manager->LogErrorValue(L"  due to exception: ", what);
  } catch (...) {
    // Logging must not become the failure it reports.
  }
}

// These persistence calls forward unchanged and have no try block, so plug-in exceptions
// propagate.
template <class I>
void PluginAdapter<I>::SyncData(Instance* instance) const {
  file_->SyncData(instance);
}
template <class I>
void PluginAdapter<I>::SerializeInstanceData(Instance* instance, project::XmlDocument& document,
                                             project::XmlNode& node) const {
  file_->SerializeInstanceData(instance, document, node);
}
template <class I>
void PluginAdapter<I>::DeserializeInstanceData(Instance* instance, unsigned char* bytes, int size) {
  file_->DeserializeInstanceData(instance, bytes, size);
}
template <class I>
void PluginAdapter<I>::NotifyInstanceRestored(Instance* instance, const VersionInfo& savedBy) const {
  file_->NotifyInstanceRestored(instance, savedBy);
}

namespace {

// Compile-time kind tests. Together the two lists cover five of the six instantiated interfaces,
// which leaves the audio effect to its own branches.
template <class I>
constexpr bool kIsVisualEffect = std::is_same_v<I, project::AbstractPlugin2D> ||
                                 std::is_same_v<I, project::AbstractPluginBehavior> ||
                                 std::is_same_v<I, project::AbstractPluginGeometry>;
template <class I>
constexpr bool kIsTransition = std::is_same_v<I, project::AbstractPluginVideoTransition> ||
                               std::is_same_v<I, project::AbstractPluginAudioTransition>;

// How the visual kinds pick their GL context for Begin, Notify and End.
template <class I>
ContextRules BracketRules(UINotification call) {
  ContextRules rules;
  // Anything not singled out here gets default-constructed rules, geometry included. For example,
  // a 2D effect sets keepWhenReasonNotZero only for Notify, so its Begin and End use defaults. A
  // behaviour sets keepWhenRendererFound for Begin and Notify but not for End.
  if constexpr (std::is_same_v<I, project::AbstractPlugin2D>) {
    rules.keepWhenReasonNotZero = call == UINotification::Notify;
  } else if constexpr (std::is_same_v<I, project::AbstractPluginBehavior>) {
    rules.keepWhenRendererFound = call != UINotification::End;
  }
  return rules;
}

// Behaviours and geometry never hand the plug-in file a renderer with these.
template <class I>
kavo::lumo::lib::Renderer* BracketRenderer(const Notification2D& record) {
  if constexpr (std::is_same_v<I, project::AbstractPlugin2D>) return record.renderer;
  // For the 2D effect this line is compiled but never reached, since the branch above returns
  // first.
  return nullptr;
}

}  // namespace

template <class I>
void PluginAdapter<I>::BeginNotifyPropertyChanged(Instance* instance, project::ChangeReason reason, bool inRender) {
  // This branching is repeated in NotifyPropertyChanged and EndNotifyPropertyChanged. Visual kinds
  // take time and composition frame from the 2D record. Audio passes its record's time with frame
  // -1. The lambdas capture by reference, so they must run before this function returns.
  if constexpr (kIsVisualEffect<I>) {
    NotifyWithRendererContext(*file_, instance, UINotification::Begin, reason, inRender,
                              BracketRules<I>(UINotification::Begin), [&](Notification2D& n) {
                                file_->NotifyBeginPropertyChanged(instance, reason, RenderContext2D, &n.rc,
                                                                  n.rc.time, n.rc.compositionFrame, inRender,
                                                                  BracketRenderer<I>(n), PluginFile::LayerChain());
                              });
  } else if constexpr (std::is_same_v<I, project::AbstractPluginAudio>) {
    NotifyAudio(*file_, instance, [&](tagKavoRenderContextAudio& rc) {
      file_->NotifyBeginPropertyChanged(instance, reason, RenderContextAudio, &rc, rc.time, -1, inRender, nullptr,
                                        PluginFile::LayerChain());
    });
  } else {
    // The remaining kinds, the two transitions, get type -1, a null record, time 0, frame -1 and
    // no renderer.
    file_->NotifyBeginPropertyChanged(instance, reason, RenderContextType(-1), nullptr, 0, -1, inRender, nullptr,
                                      PluginFile::LayerChain());
  }
}

// Same three branches as BeginNotifyPropertyChanged, using the Notify rules and adding the
// property name. The name pointer is passed through, so it must stay valid for the call.
template <class I>
void PluginAdapter<I>::NotifyPropertyChanged(Instance* instance, const char* name, project::ChangeReason reason,
                                             bool inRender) {
  if constexpr (kIsVisualEffect<I>) {
    NotifyWithRendererContext(*file_, instance, UINotification::Notify, reason, inRender,
                              BracketRules<I>(UINotification::Notify), [&](Notification2D& n) {
                                file_->NotifyPropertyChanged(instance, name, reason, RenderContext2D, &n.rc,
                                                             n.rc.time, n.rc.compositionFrame, inRender,
                                                             BracketRenderer<I>(n), PluginFile::LayerChain());
                              });
  } else if constexpr (std::is_same_v<I, project::AbstractPluginAudio>) {
    NotifyAudio(*file_, instance, [&](tagKavoRenderContextAudio& rc) {
      file_->NotifyPropertyChanged(instance, name, reason, RenderContextAudio, &rc, rc.time, -1, inRender, nullptr,
                                   PluginFile::LayerChain());
    });
  } else {
    file_->NotifyPropertyChanged(instance, name, reason, RenderContextType(-1), nullptr, 0, -1, inRender, nullptr,
                                 PluginFile::LayerChain());
  }
}

// Same again with the End rules. For a behaviour, End is the one call that does not set
// keepWhenRendererFound.
template <class I>
void PluginAdapter<I>::EndNotifyPropertyChanged(Instance* instance, project::ChangeReason reason, bool inRender) {
  if constexpr (kIsVisualEffect<I>) {
    NotifyWithRendererContext(*file_, instance, UINotification::End, reason, inRender,
                              BracketRules<I>(UINotification::End), [&](Notification2D& n) {
                                file_->NotifyEndPropertyChanged(instance, reason, RenderContext2D, &n.rc, n.rc.time,
                                                                n.rc.compositionFrame, inRender,
                                                                BracketRenderer<I>(n), PluginFile::LayerChain());
                              });
  } else if constexpr (std::is_same_v<I, project::AbstractPluginAudio>) {
    NotifyAudio(*file_, instance, [&](tagKavoRenderContextAudio& rc) {
      file_->NotifyEndPropertyChanged(instance, reason, RenderContextAudio, &rc, rc.time, -1, inRender, nullptr,
                                      PluginFile::LayerChain());
    });
  } else {
    file_->NotifyEndPropertyChanged(instance, reason, RenderContextType(-1), nullptr, 0, -1, inRender, nullptr,
                                    PluginFile::LayerChain());
  }
}

// The turn a 2D or behaviour plug-in asked for; the other kinds have none.
template <class I>
void PluginAdapter<I>::NotifyBackgroundProcess(Instance* instance) {
  // Geometry, the audio effect and both transitions compile to an empty body. Unlike the property
  // calls, this one passes the record's renderer for behaviours too, with default ContextRules,
  // change reason 0 and not in render.
  if constexpr (std::is_same_v<I, project::AbstractPlugin2D> || std::is_same_v<I, project::AbstractPluginBehavior>) {
    NotifyWithRendererContext(*file_, instance, UINotification::Background, project::ChangeReason(0), false,
                              ContextRules(), [&](Notification2D& n) {
                                file_->NotifyBackgroundProcess(instance, RenderContext2D, &n.rc, n.renderer,
                                                               PluginFile::LayerChain());
                              });
  }
}

// The plug-in hears of a new carrier as a change of "Effect_Parent_Layer".
// The visual kinds only; a 2D effect is told at frame 0, behaviours and
// geometry at frame -1. Exceptions reach the caller.
template <class I>
void PluginAdapter<I>::NotifySetParent(Instance* instance) {
  // Geometry passes the kind test below as well, so it is told at frame -1 like behaviours.
  constexpr bool is2D = std::is_same_v<I, project::AbstractPlugin2D>;
  if constexpr (is2D || std::is_same_v<I, project::AbstractPluginBehavior> ||
                std::is_same_v<I, project::AbstractPluginGeometry>) {
    kavo::lumo::lib::Renderer* renderer = nullptr;
    std::string parentID;
    tagKavoRenderContext2D rc;
    // Zeroing the record means every field not set below reads as zero or null.
    std::memset(&rc, 0, sizeof rc);
    // The renderer slot points at a local null pointer, so the plug-in finds a slot that holds
    // null rather than no slot at all.
    rc.renderer = &renderer;
    // An instance that is not an EffectInstance keeps the zeroed, null parentID.
    if (auto* effect = dynamic_cast<project::EffectInstance*>(instance)) {
      // parentID owns the text that rc.parentID points into. Both live only until this function
      // returns, which covers the synchronous call below.
      parentID = effect->ParentID().ToString();
      rc.parentID = parentID.c_str();
    }
    // The change reason is 0, the time 0, and the renderer argument null for every kind.
    file_->NotifyPropertyChanged(instance, "Effect_Parent_Layer", project::ChangeReason(0), RenderContext2D, &rc, 0,
                                 is2D ? 0 : -1, false, nullptr, PluginFile::LayerChain());
  }
}

template <class I>
bool PluginAdapter<I>::InitializePlugin(bool) {
  // Native plug-ins need no further initialisation here, so this always reports success and
  // ignores the flag.
  return true;
}
template <class I>
project::AbstractPluginManager* PluginAdapter<I>::PluginManager() const {
  return file_->GetPluginManager();
}
template <class I>
bool PluginAdapter<I>::IsOFX() const {
  // Both IsOFX and IsAE report false for every instantiation of this adapter.
  return false;
}
template <class I>
bool PluginAdapter<I>::IsAE() const {
  return false;
}

// Audio effects, audio transitions and behaviours have no position to scale.
template <class I>
bool PluginAdapter<I>::RescalePositionControls(Instance*, const zytl::matl::ZyPoint<2, float>&,
                                               const zytl::matl::ZyPoint<2, float>&, bool) {
  // All six instantiations share this body, so every kind, visual ones included, returns true
  // without touching the instance.
  return true;
}

// --- custom user interface ---
// Each kind serves only instances of its own kind; the others are ignored
// (false). No GL work except the 2D effect's focus call.

namespace {

// What ResolveCustomUI fills in: always the object ID, and times only when a time was supplied.
// Otherwise times stays default-constructed.
struct CustomUITarget {
  std::string objectID;
  CustomUITimes times;
};

template <class I>
constexpr project::AbstractPluginInstance::InstanceKind CustomUIKind() {
  // Both transitions map to KindTransition, while the 2D and audio effects both fall through to
  // KindEffect. The audio/visual split is made by CustomUILookup, not by the kind.
  if constexpr (kIsTransition<I>) return project::AbstractPluginInstance::KindTransition;
  if constexpr (std::is_same_v<I, project::AbstractPluginGeometry>) return project::AbstractPluginInstance::KindGeometry;
  if constexpr (std::is_same_v<I, project::AbstractPluginBehavior>) return project::AbstractPluginInstance::KindBehavior;
  return project::AbstractPluginInstance::KindEffect;
}

template <class I>
constexpr SequenceLookup CustomUILookup() {
  // Chooses which sequence the times are looked up in: audio for the audio effect and the audio
  // transition, visual for the other four.
  return std::is_same_v<I, project::AbstractPluginAudio> || std::is_same_v<I, project::AbstractPluginAudioTransition>
             ? SequenceLookup::Audio
             : SequenceLookup::Visual;
}

// False when the instance is not of the adapter's kind. Without `t` only the
// object is worked out.
template <class I>
bool ResolveCustomUI(project::AbstractPluginInstance* instance, project::AbstractPluginManager* manager,
                     const int* t, CustomUITarget& target) {
  // A null instance or a kind mismatch is rejected before any cast is attempted.
  if (!instance || instance->Kind() != CustomUIKind<I>()) return false;
  if constexpr (kIsTransition<I>) {
    auto* transition = dynamic_cast<project::Transition*>(instance);
    // This guards against an instance whose Kind matches but whose class is not a Transition; such
    // an instance is rejected too. The EffectInstance cast below plays the same role.
    if (!transition) return false;
    target.objectID = CustomUIObjectID(*transition);
    // *t is read only here, and only when the caller passed a time.
    if (t) target.times = TransitionCustomUITimes(manager, *transition, CustomUILookup<I>(), *t);
  } else {
    auto* effect = dynamic_cast<project::EffectInstance*>(instance);
    if (!effect) return false;
    target.objectID = CustomUIObjectID(*effect);
    if (t) target.times = EffectCustomUITimes(manager, *effect, CustomUILookup<I>(), *t);
  }
  return true;
}

}  // namespace

template <class I>
void PluginAdapter<I>::CustomUISetup(Instance* instance, const char* controlName) {
  CustomUITarget target;
  // With no time given, only the object ID is resolved. A rejected instance makes the call a
  // silent no-op.
  if (!ResolveCustomUI<I>(instance, file_->GetPluginManager(), nullptr, target)) return;
  file_->CustomUISetup(instance, target.objectID, controlName);
}

template <class I>
void PluginAdapter<I>::CustomUIShutdown(Instance* instance, const char* controlName) {
  CustomUITarget target;
  if (!ResolveCustomUI<I>(instance, file_->GetPluginManager(), nullptr, target)) return;
  file_->CustomUIShutdown(instance, target.objectID, controlName);
}

template <class I>
void PluginAdapter<I>::CustomUIRender(Instance* instance, const char* controlName, int time, int viewportWidth,
                                      int viewportHeight, double v1, double v2, double v3, double v4, double v5,
                                      double v6, bool flag) {
  CustomUITarget target;
  // &time points at the parameter, so the times are derived from the caller's time before
  // forwarding.
  if (!ResolveCustomUI<I>(instance, file_->GetPluginManager(), &time, target)) return;
  const CustomUITimes& c = target.times;
  // The caller's single time becomes five values: composition time, local time, composition frame,
  // frame and length.
  file_->CustomUIRender(instance, target.objectID, controlName, c.compositionTime, c.time, c.compositionFrame,
                        c.frame, c.length, viewportWidth, viewportHeight, v1, v2, v3, v4, v5, v6, flag);
}

template <class I>
bool PluginAdapter<I>::CustomUIMouseEvent(Instance* instance, const char* controlName, int time,
                                          MouseEventType type, int viewportWidth, int viewportHeight, double v1,
                                          double v2, double v3, int i1, int i2, double d, int i3, int i4, int i5,
                                          int i6, float* matrix, CursorShape* cursor) {
  CustomUITarget target;
  // A rejected instance returns false without the plug-in ever being called. The key, focus and
  // menu calls below do the same.
  if (!ResolveCustomUI<I>(instance, file_->GetPluginManager(), &time, target)) return false;
  const CustomUITimes& c = target.times;
  return file_->CustomUIMouseEvent(instance, target.objectID, controlName, c.compositionTime, c.time,
                                   c.compositionFrame, c.frame, c.length, type, viewportWidth, viewportHeight, v1, v2,
                                   v3, i1, i2, d, i3, i4, i5, i6, matrix, cursor);
}

template <class I>
bool PluginAdapter<I>::CustomUIKeyEvent(Instance* instance, const char* controlName, int time, KeyEventType type,
                                        int key, std::string text) {
  CustomUITarget target;
  if (!ResolveCustomUI<I>(instance, file_->GetPluginManager(), &time, target)) return false;
  const CustomUITimes& c = target.times;
  // text was copied into this function by value and is passed on to the file.
  return file_->CustomUIKeyEvent(instance, target.objectID, controlName, c.compositionTime, c.time,
                                 c.compositionFrame, c.frame, c.length, type, key, text);
}

template <class I>
bool PluginAdapter<I>::CustomUIGainFocus(Instance* instance, const char* controlName, int time) {
  CustomUITarget target;
  if (!ResolveCustomUI<I>(instance, file_->GetPluginManager(), &time, target)) return false;
  const CustomUITimes& c = target.times;
  // The lambda names no type of this file's unnamed namespace.
  const std::string& objectID = target.objectID;
  auto forward = [&] {
    return file_->CustomUIGainFocus(instance, objectID, controlName, c.compositionTime, c.time, c.compositionFrame,
                                    c.frame, c.length);
  };
  // Only the 2D instantiation compiles this block.
  if constexpr (std::is_same_v<I, project::AbstractPlugin2D>) {
    // In the second backup context the plug-in file finds the renderer and
    // can run the plug-in's shader set-up. Before the renderer is handed in
    // there is none: the call then runs where the caller is.
    kavo::pendrel::PluginManager* manager = file_->GetPluginManager();
    // Passing true asks for the second backup context. A missing manager or context falls through
    // to the plain call below.
    if (std::shared_ptr<OFX::OpenGLContext> backup = manager ? manager->GetLumoBackupContext(true) : nullptr) {
      // Declared before the switch and kept in scope until forward() has returned.
      CallerContext caller;
      backup->MakeCurrent();
      return forward();
    }
  }
  // Every other kind, and a 2D effect without a backup context, forwards in whatever context is
  // current.
  return forward();
}

template <class I>
bool PluginAdapter<I>::CustomUILoseFocus(Instance* instance, const char* controlName, int time) {
  CustomUITarget target;
  if (!ResolveCustomUI<I>(instance, file_->GetPluginManager(), &time, target)) return false;
  const CustomUITimes& c = target.times;
  // Unlike gaining focus, losing focus switches no context, even for the 2D effect.
  return file_->CustomUILoseFocus(instance, target.objectID, controlName, c.compositionTime, c.time,
                                  c.compositionFrame, c.frame, c.length);
}

template <class I>
bool PluginAdapter<I>::CustomUIHasContextMenu(Instance* instance, int time) {
  CustomUITarget target;
  if (!ResolveCustomUI<I>(instance, file_->GetPluginManager(), &time, target)) return false;
  const CustomUITimes& c = target.times;
  // Neither context-menu call takes or passes a control name. Only the instance and its derived
  // times go to the file.
  return file_->CustomUIHasContextMenu(instance, target.objectID, c.compositionTime, c.time, c.compositionFrame,
                                       c.frame, c.length);
}

template <class I>
bool PluginAdapter<I>::CustomUIContextMenu(Instance* instance, int time) {
  CustomUITarget target;
  if (!ResolveCustomUI<I>(instance, file_->GetPluginManager(), &time, target)) return false;
  const CustomUITimes& c = target.times;
  return file_->CustomUIContextMenu(instance, target.objectID, c.compositionTime, c.time, c.compositionFrame,
                                    c.frame, c.length);
}

template <class I>
typename PluginAdapter<I>::UINodePtr PluginAdapter<I>::CurrentUINode() const {
  // The current node is held by the file, so every adapter sharing that file sees the same node.
  return file_->CurrentUINode();
}
template <class I>
void PluginAdapter<I>::SetCurrentUINode(const UINodePtr& node) {
  file_->SetCurrentUINode(node);
}

// Because the member definitions live in this file, only these six interfaces can be used with
// PluginAdapter. Any other interface would fail to link.
template class PluginAdapter<project::AbstractPlugin2D>;
template class PluginAdapter<project::AbstractPluginAudio>;
template class PluginAdapter<project::AbstractPluginVideoTransition>;
template class PluginAdapter<project::AbstractPluginAudioTransition>;
template class PluginAdapter<project::AbstractPluginGeometry>;
template class PluginAdapter<project::AbstractPluginBehavior>;

}  // namespace kavo::pendrel
