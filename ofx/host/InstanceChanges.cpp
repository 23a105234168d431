// What an instance sends outside rendering: clip preferences, the
// instance-changed actions with the host's own filter in front of them,
// sync private data, and the progress dialog a plug-in may show while it
// reacts to a change.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <thread>

#include "foundation/dialogs/Dialogs.h"
#include "foundation/util/ScopeExit.h"
#include "foundation/xml/PropertyKey.h"
#include "ofx/catalogue/PerClipProperties.h"
#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/host/ClipDescriptor.h"
#include "ofx/host/ClipInstance.h"
#include "ofx/host/OFXGlobalHost.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/host/PluginContextInstance_Impl.h"
#include "ofx/host/PluginManagerServices.h"
#include "ofx/packages/PluginPackage.h"
#include "ofx/plugin/EffectDescriptor.h"
#include "ofx/plugin/HandleCasts.h"
#include "ofx/plugin/Plugin.h"
#include "ofx/plugin/PluginContext.h"
#include "ofx/propertysets/GeneralOFXPropertySet.h"
#include "ofxMessage.h"
#include "platform/text/Utf.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::pendrel::OFX {
namespace {

// Matched without regard to case, so ":ignoreinvisible" also marks a key as the host's own.
constexpr const char* kIgnoreInvisible = ":IgnoreInvisible";
// The plug-in identifier whose progress suspends the instance's actions (see ProgressStart).
constexpr const char* kStabilizer = "com.NewBlue.ESStabilizer";

// Compares the last strlen(suffix) characters after tolower. Each char goes through unsigned char
// because tolower is undefined for negative values. A text shorter than the suffix is rejected
// first, so the start iterator never falls before begin. Example: "Src:IGNOREINVISIBLE" matches
// ":IgnoreInvisible".
bool EndsWithIgnoringCase(const std::string& text, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  if (text.size() < n) return false;
  return std::equal(text.end() - static_cast<std::ptrdiff_t>(n), text.end(), suffix, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

// Keys the host keeps for itself; the plug-in never hears of them.
bool IsHostOwnedKey(const std::string& key) {
  // Exact, case-sensitive matches; any other key counts as the host's own only through the suffix
  // test.
  static const char* const kOwn[] = {"OFX_Persistant_Message_Info", "OFX_Persistant_Message_Warning",
                                     "OFX_Persistant_Message_Error", "OFX_Properties_Current_ProjectSize"};
  for (const char* own : kOwn)
    if (key == own) return true;
  return EndsWithIgnoringCase(key, kIgnoreInvisible);
}

// Walks context, plug-in, package and manager; a null at any step gives null, so callers check the
// result.
PluginManagerServices* ServicesOfContext(const std::shared_ptr<PluginContext>& context) {
  if (!context || context->GetPlugin() == nullptr || context->GetPlugin()->Package() == nullptr) return nullptr;
  return context->GetPlugin()->Package()->Manager();
}

std::shared_ptr<Properties::ChangeReason> ChangeReasonArgument(int reason) {
  auto property = std::make_shared<Properties::ChangeReason>();
  property->SetDirect(static_cast<Properties::PropChangeReasonEnum>(reason));
  return property;
}

// True only while the current action is instance-changed; strcmp compares the text, not the
// pointer.
bool IsInstanceChanged(const std::shared_ptr<PluginActionHelper>& action) {
  return action && action->action != nullptr && std::strcmp(action->action, kOfxActionInstanceChanged) == 0;
}

}  // namespace

// --- clip preferences --------------------------------------------------------

void PluginContextInstance::GetClipPreferences(project::AbstractPluginInstance* effectInstance) {
  const std::shared_ptr<PluginContext> context = Context();
  // Nothing is asked while there is no context, the instance is not yet created, or actions are
  // suspended.
  if (!context || !impl_->created || impl_->actionsSuspended) return;
  auto action = BeginPluginAction(effectInstance, kOfxImageEffectActionGetClipPreferences, 0.0, false);
  // If the instance cannot be prepared, no question is asked and the preferences stay as they
  // were.
  if (!PrepareInstanceForAction(effectInstance, 0, 0, 1.0f, {}, false)) return;

  // Keeps each clip with its two per-clip out properties, so the answers are read back by clip
  // rather than looked up by name.
  struct ClipAnswer {
    std::shared_ptr<ClipInstance> clip;
    std::shared_ptr<Properties::ImageClipComponents> components;
    std::shared_ptr<Properties::ImageClipDepth> depth;
  };
  // The current continuous-samples and frame-varying values seed the answers, so a plug-in that
  // leaves them untouched keeps them.
  const OutputPreferences current = GetOutputPreferences();
  GeneralOFXPropertySet out;
  std::vector<ClipAnswer> answers;
  for (const auto& clip : impl_->clips) {
    const char* name = clip->Name().c_str();
    ClipAnswer answer{clip, std::make_shared<Properties::ImageClipComponents>(name),
                      std::make_shared<Properties::ImageClipDepth>(name)};
    out.AddStringProperty(answer.components);
    out.AddStringProperty(answer.depth);
    out.AddDoubleProperty(std::make_shared<Properties::ImageClipPAR>(name, 0.0));
    answers.push_back(answer);
  }
  // Frame rate 0, an invalid field order and no premultiplication stand for values left unsaid;
  // each is applied below only if the plug-in changed it.
  auto frameRate = std::make_shared<Properties::ImageEffectFrameRate>();
  frameRate->SetDirect(0, 0.0);
  auto fieldOrder = std::make_shared<Properties::ImageClipFieldOrder>();
  fieldOrder->SetDirect(Properties::FieldOrderInvalid);
  auto premultiplication = std::make_shared<Properties::ImageEffectPreMultiplication>();
  premultiplication->SetDirect(Properties::PreMultiplicationNone);
  auto continuous = std::make_shared<Properties::ImageClipContinuousSamples>();
  continuous->SetDirect(current.continuousSamples);
  auto frameVarying = std::make_shared<Properties::ImageEffectFrameVarying>();
  frameVarying->SetDirect(current.frameVarying);
  out.AddDoubleProperty(frameRate);
  out.AddStringProperty(fieldOrder);
  out.AddStringProperty(premultiplication);
  out.AddIntProperty(continuous);
  out.AddIntProperty(frameVarying);

  const OfxStatus status = context->CallAction(kOfxImageEffectActionGetClipPreferences, EffectHandleOf(this), nullptr,
                                               PropertySetHandleOf(&out));
  // Any status but OK, a reply-default included, leaves the clips and the output preferences
  // unchanged.
  if (status != kOfxStatOK) return;

  {
    // All five values are written in one hold of regionMutex, so they change together for code
    // that reads them under the same mutex.
    std::lock_guard<std::mutex> lock(impl_->regionMutex);
    OutputPreferences& preferences = impl_->outputPreferences;
    if (const double rate = frameRate->Value(); rate != 0.0) preferences.frameRate = rate;
    if (fieldOrder->Value() != Properties::FieldOrderInvalid) preferences.fieldOrder = fieldOrder->Value();
    // Unsaid is the standard's default: premultiplied, whatever an earlier
    // answer said.
    preferences.premultiplication = premultiplication->Value() != Properties::PreMultiplicationNone
                                        ? premultiplication->Value()
                                        : Properties::ImageAlphaPremultiplied;
    // Always taken, since they were seeded with the current values.
    preferences.continuousSamples = continuous->Value();
    preferences.frameVarying = frameVarying->Value();
  }
  // The clips' common depth. It is -1 until some clip answers, then the smallest depth answered,
  // except that a 0 is replaced by the next answer. Example: answers 0, 3, 2 give 0, then 3, then
  // 2.
  int common = -1;
  for (const ClipAnswer& answer : answers) {
    // Invalid components mean the plug-in did not answer for this clip, so its default stays.
    if (answer.components->Value() != Properties::ImageComponentInvalid)
      answer.clip->SetDefaultComponents(answer.components->Value());
    const int depth = answer.depth->Value();
    // A depth of -1 means no answer: the clip keeps its depth and takes no part in the common
    // depth.
    if (depth == -1) continue;
    answer.clip->SetDefaultDepth(answer.depth->Value());
    if (common == -1 || common == 0 || common > depth) common = depth;
  }
  // If the descriptor reports 0 (also the starting value here), every clip gets the common depth,
  // overriding the per-clip depths set above. With no depth answered, nothing changes.
  int multiple = 0;
  context->Descriptor().GetInt(kOfxImageEffectPropSupportsMultipleClipDepths, 0, &multiple);
  if (multiple == 0 && common != -1)
    for (const ClipAnswer& answer : answers) answer.clip->SetDefaultDepth(static_cast<Properties::PixelDepth>(common));
}

// --- property changes --------------------------------------------------------

bool PluginContextInstance::FilterPropertyChange(project::AbstractPluginInstance* effectInstance,
                                                 const std::string& key, double time) {
  // True keeps host-owned keys from the plug-in; every other key returns false below, after the
  // host's own handling.
  if (IsHostOwnedKey(key)) return true;
  std::shared_ptr<ClipInstance> clip;
  for (const auto& candidate : impl_->clips)
    if (candidate && MakePropertyKey(candidate->Name()) == key) {
      clip = candidate;
      break;
    }
  // Only a clip with a source picker records whether its picked layer is a grade layer.
  if (clip && clip->HasSourcePicker() && effectInstance != nullptr) {
    // Stays 0 unless the picked layer is found and is a grade layer. It is written even when
    // nothing is picked, so clearing the pick resets it to 0.
    uint8_t state = 0;
    project::AbstractPluginManager* manager = impl_->manager;
    // The project is null whenever the manager is, so the manager can be used inside the test
    // below.
    const std::shared_ptr<project::Project> project =
        manager != nullptr ? manager->CurrentProjectForEffectInstance(CurrentEffectInstance()) : nullptr;
    const auto* effect = dynamic_cast<const project::EffectInstance*>(effectInstance);
    if (project && effectInstance->Kind() == project::AbstractPluginInstance::KindEffect && effect != nullptr) {
      // The picked layer is read at the change's time, converted from frames to milliseconds.
      const zytl::ZyID picked =
          project::ValueAtTimeAs<zytl::ZyID>(*effectInstance->Properties(), key, FrameToMs(time));
      const auto composition =
          project::GetAssetByIDAs<project::CompositionAsset>(project->Assets(), effect->ParentTimelineID());
      if (composition) {
        if (!picked.IsNull()) {
          const auto layer = composition->FindLayerByID(picked);
          if (layer && layer->Kind() == project::LayerKindGrade) state = 1;
        }
        const std::string stateKey = IgnoreInvisibleKey(key);
        effectInstance->SetPropertyState(stateKey, state);
        // The state goes to the instance and, when the manager has them, to the host callbacks as
        // well.
        if (manager->HostCallbacks() != nullptr) manager->HostCallbacks()->SetPropertyState(effectInstance, stateKey, state);
      }
    }
  }
  // A key that affects clip preferences asks for them again before the change passes on.
  if (NeedsClipPreferences(key)) GetClipPreferences(effectInstance);
  return false;
}

namespace {

// The reason the plug-in is told: its own edit, an undo or redo, or the user.
// What the host changes by itself under a HostChange_Guard is no user's
// edit. A layer connecting an effect's source is sent as the user's
// connection: plug-ins set themselves up from it, and the values a project
// stores are taken back after it (RestoreStoredValues).
int ReasonFor(const PluginContextInstance& instance, project::ChangeReason reason) {
  // The first test wins. Example: a host change replayed by undo is still reported as plug-in
  // edited.
  if (instance.IsPluginModifyingParam() || instance.IsHostMakingChange()) return Properties::ChangePluginEdited;
  return reason != 0 ? Properties::ChangeUndoRedo : Properties::ChangeUserEdited;
}

}  // namespace

bool PluginContextInstance::BeginInstanceChanged(project::AbstractPluginInstance* effectInstance,
                                                 project::ChangeReason reason, bool renderSide) {
  const std::shared_ptr<PluginContext> context = Context();
  // Suspension by a stabiliser's progress also stops the begin action.
  if (!context || !impl_->created || impl_->actionsSuspended) return false;
  auto action = BeginPluginAction(effectInstance, kOfxActionBeginInstanceChanged, 0.0, renderSide);
  // Its result is not checked; the begin action is sent whether or not the clips are connected.
  PrepareInstanceForAction(effectInstance, 0, 0, 1.0f, {}, true);
  GeneralOFXPropertySet in;
  in.AddStringProperty(ChangeReasonArgument(ReasonFor(*this, reason)));
  const OfxStatus status =
      context->CallAction(kOfxActionBeginInstanceChanged, EffectHandleOf(this), PropertySetHandleOf(&in), nullptr);
  // A reply-default counts as success alongside OK; any other status returns false.
  return status == kOfxStatOK || status == kOfxStatReplyDefault;
}

void PluginContextInstance::InstanceChanged(project::AbstractPluginInstance* effectInstance,
                                            project::ChangeReason reason, const std::string& key, double time,
                                            bool renderSide) {
  const std::shared_ptr<PluginContext> context = Context();
  // A change arriving while actions are suspended returns before the guard below is made, so the
  // suspension stays in place.
  if (!context || !impl_->created || impl_->actionsSuspended) return;
  // Whatever way the change ends, a stabiliser's progress no longer holds
  // the instance's actions back.
  zytl::ScopeExit resume([this] { impl_->actionsSuspended = false; });
  // Made after the guard, so the action ends before the suspension is lifted. The guard also runs
  // on the host-owned-key return below.
  auto action = BeginPluginAction(effectInstance, kOfxActionInstanceChanged, time, renderSide);
  // For a host-owned key the action is begun, but the plug-in is never called.
  if (IsHostOwnedKey(key)) return;
  // Its result decides which clip-connection message is given below.
  const bool connected = PrepareInstanceForAction(effectInstance, 0, 0, 1.0f, {}, true);
  bool isClip = false;
  for (const auto& clip : impl_->clips)
    if (clip && MakePropertyKey(clip->Name()) == key) isClip = true;
  if (isClip) {
    // A connection after an earlier warning clears the persistent message through the message
    // suite, version 2, when the host offers it and its clear entry. The flag is reset either way.
    if (connected && impl_->unconnectedWarningGiven) {
      PluginManagerServices* services = ServicesOfContext(context);
      OfxHost* host = services != nullptr ? services->GetOFXHost().Host() : nullptr;
      const auto* messages =
          host != nullptr && host->fetchSuite != nullptr
              ? static_cast<const OfxMessageSuiteV2*>(host->fetchSuite(host->host, kOfxMessageSuite, 2))
              : nullptr;
      if (messages != nullptr && messages->clearPersistentMessage != nullptr)
        messages->clearPersistentMessage(EffectHandleOf(this));
      impl_->unconnectedWarningGiven = false;
    } else if (!connected) {
      WarnUnconnectedClips();
    }
  }
  // The arguments are the object type, the name, the reason, the time and a render scale of 1 by
  // 1.
  GeneralOFXPropertySet in;
  auto type = std::make_shared<Properties::Type>();
  type->SetDirect(isClip ? Properties::ObjectTypeClip : Properties::ObjectTypeParameter);
  in.AddStringProperty(type);
  auto name = std::make_shared<Properties::PropName>();
  // The plug-in gets the clip or parameter name, not its escaped property key.
  name->SetValue(0, UnescapePropertyKey(key).c_str());
  in.AddStringProperty(name);
  in.AddStringProperty(ChangeReasonArgument(ReasonFor(*this, reason)));
  auto timeArgument = std::make_shared<Properties::Time>();
  (*timeArgument)[0] = time;
  in.AddDoubleProperty(timeArgument);
  auto scale = std::make_shared<Properties::ImageEffectRenderScale>();
  (*scale)[0] = (*scale)[1] = 1.0;
  in.AddDoubleProperty(scale);
  // The status is ignored; the change has already happened on the host side.
  context->CallAction(kOfxActionInstanceChanged, EffectHandleOf(this), PropertySetHandleOf(&in), nullptr);
}

void PluginContextInstance::EndInstanceChanged(project::AbstractPluginInstance* effectInstance,
                                               project::ChangeReason reason, bool renderSide) {
  const std::shared_ptr<PluginContext> context = Context();
  if (!context || !impl_->created || impl_->actionsSuspended) return;
  auto action = BeginPluginAction(effectInstance, kOfxActionEndInstanceChanged, 0.0, renderSide);
  // Mirrors BeginInstanceChanged: preparation and status both go unchecked.
  PrepareInstanceForAction(effectInstance, 0, 0, 1.0f, {}, true);
  GeneralOFXPropertySet in;
  in.AddStringProperty(ChangeReasonArgument(ReasonFor(*this, reason)));
  context->CallAction(kOfxActionEndInstanceChanged, EffectHandleOf(this), PropertySetHandleOf(&in), nullptr);
}

void PluginContextInstance::SyncPrivateData(project::AbstractPluginInstance* effectInstance) {
  const std::shared_ptr<PluginContext> context = Context();
  // Unlike the instance-changed actions, this one is not stopped by a suspension.
  if (!context || !impl_->created) return;
  auto action = BeginPluginAction(effectInstance, kOfxActionSyncPrivateData, 0.0, false);
  context->CallAction(kOfxActionSyncPrivateData, EffectHandleOf(this), nullptr, nullptr);
}

// --- progress ----------------------------------------------------------------

void PluginContextInstance::ProgressStart(const char* label) {
  const std::shared_ptr<PluginActionHelper> action = CurrentPluginAction();
  // Progress is shown only during instance-changed; in any other action these calls do nothing.
  if (!IsInstanceChanged(action)) return;
  // The stabiliser's suspension is set before the thread test, so it holds even when no dialog is
  // shown. It lasts until ProgressEnd or the end of InstanceChanged.
  if (Identifier() == kStabilizer) impl_->actionsSuspended = true;
  // A widget made off the interface thread brings Qt down: a change the
  // render side runs, or a worker of the plug-in's own, shows nothing.
  if (action->renderAction || action->thread != std::this_thread::get_id()) return;
  ProgressDialogOptions options;
  options.label = label != nullptr ? label : "";
  options.title = platform::WideToUtf8(DisplayName());
  // Matches the scale in ProgressUpdate, where a fraction is multiplied by 10000.
  options.maximum = 10000;
  options.cancelText = "Cancel";
  // The dialog is opened before the action lock is taken.
  std::shared_ptr<ProgressDialog> dialog = CurrentDialogs()->OpenProgress(options);
  std::shared_ptr<ProgressDialog> replaced;  // closed outside the lock
  // The replaced dialog is declared before the lock, so the lock is released first and the old
  // dialog is destroyed after it.
  std::lock_guard<std::recursive_mutex> lock(action->lock);
  replaced = std::move(action->progressDialog);
  action->progressDialog = std::move(dialog);
}

bool PluginContextInstance::ProgressUpdate(double progress) {
  const std::shared_ptr<PluginActionHelper> action = CurrentPluginAction();
  // True tells the plug-in to go on; false comes only from a cancelled dialog.
  if (!IsInstanceChanged(action)) return true;
  // The dialog is a widget of the thread that opened it; a worker of the
  // plug-in's own goes on without it.
  if (action->thread != std::this_thread::get_id()) return true;
  std::lock_guard<std::recursive_mutex> lock(action->lock);
  if (!action->progressDialog) return true;
  // A fraction outside 0..1 (or none at all) must not become an undefined int.
  const double fraction = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
  action->progressDialog->SetValue(static_cast<int>(fraction * 10000));
  return !action->progressDialog->WasCancelled();
}

void PluginContextInstance::ProgressEnd() {
  const std::shared_ptr<PluginActionHelper> action = CurrentPluginAction();
  if (!IsInstanceChanged(action)) return;
  // Lifts the suspension on any thread, before the thread test.
  impl_->actionsSuspended = false;
  if (action->thread != std::this_thread::get_id()) return;  // closed with the action
  // The dialog is moved out under the lock and destroyed at return, after the lock is released.
  // The action's slot is left empty, so later ProgressUpdate calls return true.
  std::shared_ptr<ProgressDialog> dialog;
  {
    std::lock_guard<std::recursive_mutex> lock(action->lock);
    dialog = std::move(action->progressDialog);
  }
}

}  // namespace kavo::pendrel::OFX
