// Clip preferences, property changes and progress of an OpenFX instance,
// through the wrappers' slots and the "recorder" bundle: what is applied of
// an answer, which changes the host keeps to itself, the reasons and order
// of the instance-changed actions, and the progress dialog a change may
// show.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/dialogs/ScriptedDialogs.h"
#include "foundation/xml/PropertyKey.h"
#include "ofx/host/ClipInstance.h"
#include "ofx/host/PluginContextInstance.h"
#include "siblings/project/plugins/PluginInstance.h"
#include "tests/ofx/support/RecorderHost.h"

namespace kavo::pendrel {
namespace {

using ofxtest::kRecorderFilter;
using ofxtest::kRecorderGeneral;
using ofxtest::kRecorderStabilizer;
using ofxtest::kRecorderTransition;

// Scripted dialogs that also count the progress dialogs still open.
class CountingChangeDialogs : public ScriptedDialogs {
 public:
  std::unique_ptr<ProgressDialog> OpenProgress(const ProgressDialogOptions& options) override {
    class Counted : public ProgressDialog {
     public:
      // Raises the shared count when a dialog is wrapped. The destructor lowers it again, so
      // `open` reads zero only once every dialog returned by OpenProgress has been destroyed.
      Counted(std::unique_ptr<ProgressDialog> inner, std::atomic<int>& open) : inner_(std::move(inner)), open_(open) {
        ++open_;
      }
      ~Counted() override { --open_; }
      // Each call passes straight to the base class's dialog, so scripted cancels and recorded
      // values behave as they would unwrapped.
      void SetValue(int value) override { inner_->SetValue(value); }
      int Value() const override { return inner_->Value(); }
      void SetMaximum(int maximum) override { inner_->SetMaximum(maximum); }
      int Maximum() const override { return inner_->Maximum(); }
      bool WasCancelled() const override { return inner_->WasCancelled(); }

     private:
      std::unique_ptr<ProgressDialog> inner_;
      std::atomic<int>& open_;
    };
    // Wraps the base class's own progress dialog, so everything ScriptedDialogs records about it
    // (shown titles, last value, cancel point) still happens, and only the lifetime is counted.
    return std::make_unique<Counted>(ScriptedDialogs::OpenProgress(options), open);
  }
  // Number of progress dialogs still alive. The tests expect it back at zero once the action that
  // opened a dialog has returned.
  std::atomic<int> open{0};
};

class InstanceChanges : public ::testing::Test {
 protected:
  // Installs the counting dialogs for the whole test and keeps the previous ones for the
  // destructor to put back; otherwise later tests would still see this fixture's dialogs.
  InstanceChanges() { previous_ = SetDialogs(dialogs); }
  ~InstanceChanges() override { SetDialogs(previous_); }

  // Places the plug-in, wires the general context's clips, sends set-parent so the instance is
  // complete, then clears the log. Each test therefore sees only the actions it triggers itself.
  std::shared_ptr<OFX::PluginContextInstance> Ready(const char* identifier) {
    host.Place(identifier, false);
    // The general context's main input feeds the effect; "Matte" is picked.
    if (std::string(identifier) == kRecorderGeneral) host.Pick("Matte", host.later->ID());
    host.wrapper->NotifySetParent(host.effect.get());
    host.log->Clear();
    return host.Instance();
  }

  std::shared_ptr<OFX::ClipInstance> Clip(const std::string& name) { return host.Instance()->FindClip(name); }

  ofxtest::RecorderHost host;
  std::shared_ptr<CountingChangeDialogs> dialogs = std::make_shared<CountingChangeDialogs>();

 private:
  std::shared_ptr<Dialogs> previous_;
};

// Set-parent runs the create action, then clip preferences, then the begin, changed and end triple
// announcing the main input. A missing action has position npos, the largest value, so the assert
// on `end` stops the test before the ordering checks compare against it.
TEST_F(InstanceChanges, SetParentAsksForClipPreferencesThenAnnouncesTheSource) {
  host.Place(kRecorderFilter, false);
  host.log->Clear();
  host.wrapper->NotifySetParent(host.effect.get());
  const std::size_t create = host.Position(kOfxActionCreateInstance);
  const std::size_t preferences = host.Position(kOfxImageEffectActionGetClipPreferences);
  const std::size_t begin = host.Position(kOfxActionBeginInstanceChanged);
  const std::size_t changed = host.Position(kOfxActionInstanceChanged);
  const std::size_t end = host.Position(kOfxActionEndInstanceChanged);
  ASSERT_NE(end, std::string::npos) << host.log->Text();
  EXPECT_LT(create, preferences);
  EXPECT_LT(preferences, begin);
  EXPECT_LT(begin, changed);
  EXPECT_LT(changed, end);
  // The recorder logs each in-argument of an action as "<action>.in.<property>", and each
  // out-argument with ".out." the same way.
  const std::string in = std::string(kOfxActionInstanceChanged) + ".in.";
  EXPECT_EQ(host.Value(in + "OfxPropName"), "Source");
  EXPECT_EQ(host.Value(in + "OfxPropType"), "OfxTypeClip");
  // The layer connects the source as a user does.
  EXPECT_EQ(host.Value(in + "OfxPropChangeReason"), "OfxChangeUserEdited");
  EXPECT_EQ(host.Value(std::string(kOfxActionBeginInstanceChanged) + ".in.OfxPropChangeReason"),
            "OfxChangeUserEdited");
  EXPECT_EQ(host.Value(std::string(kOfxActionEndInstanceChanged) + ".in.OfxPropChangeReason"),
            "OfxChangeUserEdited");
  EXPECT_EQ(host.Value(in + "OfxImageEffectPropRenderScale"), "1,1");
  // The clip preferences' out-arguments and their presets.
  const std::string out = std::string(kOfxImageEffectActionGetClipPreferences) + ".out.";
  // Nothing in this test's answer sets the out-arguments, so they read as the host preset them:
  // strings print as "(null)", numbers as "0".
  EXPECT_EQ(host.Value(out + "OfxImageClipPropDepth_Source"), "(null)");
  EXPECT_EQ(host.Value(out + "OfxImageClipPropComponents_Output"), "(null)");
  EXPECT_EQ(host.Value(out + "OfxImageClipPropPAR_Source"), "0");
  EXPECT_EQ(host.Value(out + "OfxImageEffectPropFrameRate"), "0");
  EXPECT_EQ(host.Value(out + "OfxImageClipPropFieldOrder"), "(null)");
  EXPECT_EQ(host.Value(out + "OfxImageEffectPropPreMultiplication"), "(null)");
  EXPECT_EQ(host.Value(out + "OfxImageClipPropContinuousSamples"), "0");
}

// Only a kOfxStatOK answer is applied. Default, failed and fatal answers each reach the plug-in
// (three requests counted) but leave every clip and output preference as it was.
TEST_F(InstanceChanges, ClipPreferencesApplyOnlyAnOkAnswer) {
  auto ofx = Ready(kRecorderGeneral);
  const char* action = kOfxImageEffectActionGetClipPreferences;
  // Chosen anew from the output depth (byte) before each request.
  ASSERT_EQ(Clip("Source")->DefaultDepth(), OFX::Properties::BitDepthByte);
  // The recorder's answer: semicolon-separated "name=type:value" entries, with s for a string, d
  // for a double and i for an int, written into the out-arguments.
  host.Set(action,
           "OfxImageClipPropDepth_Source=s:OfxBitDepthFloat;OfxImageClipPropDepth_Matte=s:OfxBitDepthFloat;"
           "OfxImageEffectPropFrameRate=d:30;OfxImageEffectPropPreMultiplication=s:OfxImageOpaque;"
           "OfxImageClipPropComponents_Matte=s:OfxImageComponentAlpha;OfxImageEffectFrameVarying=i:1");
  for (int status : {kOfxStatReplyDefault, kOfxStatFailed, kOfxStatErrFatal}) {
    host.Answer(action, status);
    ofx->GetClipPreferences(host.effect.get());
    EXPECT_EQ(Clip("Matte")->DefaultDepth(), OFX::Properties::BitDepthByte) << status;
    EXPECT_EQ(Clip("Matte")->DefaultComponents(), OFX::Properties::ImageComponentRGBA);
    // The output frame rate stays at its prior 25 while no answer is applied.
    EXPECT_EQ(ofx->GetOutputPreferences().frameRate, 25.0);
    EXPECT_EQ(ofx->GetOutputPreferences().premultiplication, OFX::Properties::ImageAlphaPremultiplied);
    EXPECT_FALSE(ofx->GetOutputPreferences().frameVarying);
  }
  EXPECT_EQ(host.Count(action), 3);
  host.Answer(action, kOfxStatOK);
  ofx->GetClipPreferences(host.effect.get());
  EXPECT_EQ(Clip("Source")->DefaultDepth(), OFX::Properties::BitDepthFloat);
  EXPECT_EQ(Clip("Output")->DefaultDepth(), OFX::Properties::BitDepthFloat) << "one depth for all clips";
  EXPECT_EQ(Clip("Matte")->DefaultComponents(), OFX::Properties::ImageComponentAlpha);
  EXPECT_EQ(Clip("Source")->DefaultComponents(), OFX::Properties::ImageComponentRGBA);
  const OFX::OutputPreferences preferences = ofx->GetOutputPreferences();
  EXPECT_EQ(preferences.frameRate, 30.0);
  EXPECT_EQ(preferences.premultiplication, OFX::Properties::ImageOpaque);
  // The answer has no field order, so the preset 0 stays.
  EXPECT_EQ(preferences.fieldOrder, 0) << "not answered: kept";
  EXPECT_TRUE(preferences.frameVarying);

  // Float for one input, byte for another, no multiple clip depths: byte.
  host.Set(action, "OfxImageClipPropDepth_Source=s:OfxBitDepthFloat;OfxImageClipPropDepth_Matte=s:OfxBitDepthByte");
  ofx->GetClipPreferences(host.effect.get());
  for (const char* clip : {"Source", "Matte", "Output"})
    EXPECT_EQ(Clip(clip)->DefaultDepth(), OFX::Properties::BitDepthByte) << clip;
}

// Keys owned by the host are filtered and never start an instance-changed action. These are the
// ignore-invisible suffix (matched in any letter case), the persistent message keys and the
// project size. FilterPropertyChange returning true means the change is kept from the plug-in.
TEST_F(InstanceChanges, HostOwnedKeysNeverReachThePlugin) {
  auto ofx = Ready(kRecorderGeneral);
  for (const char* key : {"Matte:IgnoreInvisible", "Matte:ignoreinvisible", "Source:IGNOREINVISIBLE",
                          "OFX_Persistant_Message_Warning", "OFX_Persistant_Message_Error",
                          "OFX_Persistant_Message_Info", "OFX_Properties_Current_ProjectSize"}) {
    EXPECT_TRUE(ofx->FilterPropertyChange(host.effect.get(), key, 0)) << key;
    host.wrapper->NotifyPropertyChanged(host.effect.get(), key, 0, false);
  }
  EXPECT_EQ(host.Count(kOfxActionBeginInstanceChanged), 0);
  EXPECT_EQ(host.Count(kOfxActionInstanceChanged), 0);
  EXPECT_FALSE(ofx->FilterPropertyChange(host.effect.get(), "gain", 0));
  // Straight to the action: a host-owned key ends it before the plug-in.
  ofx->InstanceChanged(host.effect.get(), 0, "gain:IgnoreInvisible", 0, false);
  EXPECT_EQ(host.Count(kOfxActionInstanceChanged), 0);
}

// Picking the grade layer sets the host's own "Matte:IgnoreInvisible" state to 1, and picking the
// later layer sets it back to 0. The clip change itself still reaches the plug-in as a clip, and a
// parameter change afterwards reports the parameter type.
TEST_F(InstanceChanges, PickingAGradeLayerMarksItsIgnoreInvisibleState) {
  auto ofx = Ready(kRecorderGeneral);
  auto* instance = static_cast<project::PluginInstance*>(host.effect.get());
  host.Pick("Matte", host.grade->ID());
  host.wrapper->NotifyPropertyChanged(host.effect.get(), "Matte", 0, false);
  EXPECT_EQ(instance->PropertyState("Matte:IgnoreInvisible"), 1);
  const std::string in = std::string(kOfxActionInstanceChanged) + ".in.";
  EXPECT_EQ(host.Value(in + "OfxPropName"), "Matte") << "the plug-in still hears of the clip";
  EXPECT_EQ(host.Value(in + "OfxPropType"), "OfxTypeClip");
  host.Pick("Matte", host.later->ID());
  host.wrapper->NotifyPropertyChanged(host.effect.get(), "Matte", 0, false);
  EXPECT_EQ(instance->PropertyState("Matte:IgnoreInvisible"), 0);
  host.wrapper->NotifyPropertyChanged(host.effect.get(), "gain", 0, false);
  EXPECT_EQ(host.Value(in + "OfxPropType"), "OfxTypeParameter");
  EXPECT_EQ(host.Value(in + "OfxPropName"), "gain");
}

// The begin action's answer decides whether changed and end follow. After a default answer both
// run once. After a failed one, begin is counted a second time while changed and end stay at 1.
TEST_F(InstanceChanges, BeginAnswerDecidesTheRestAndReasonsFollowTheChange) {
  auto ofx = Ready(kRecorderFilter);
  host.Answer(kOfxActionBeginInstanceChanged, kOfxStatReplyDefault);
  host.wrapper->NotifyPropertyChanged(host.effect.get(), "gain", 0, false);
  EXPECT_EQ(host.Count(kOfxActionInstanceChanged), 1);
  EXPECT_EQ(host.Count(kOfxActionEndInstanceChanged), 1);
  host.Answer(kOfxActionBeginInstanceChanged, kOfxStatFailed);
  host.wrapper->NotifyPropertyChanged(host.effect.get(), "gain", 0, false);
  EXPECT_EQ(host.Count(kOfxActionBeginInstanceChanged), 2);
  EXPECT_EQ(host.Count(kOfxActionInstanceChanged), 1);
  EXPECT_EQ(host.Count(kOfxActionEndInstanceChanged), 1);
  host.Answer(kOfxActionBeginInstanceChanged, kOfxStatOK);

  const std::string reason = std::string(kOfxActionInstanceChanged) + ".in.OfxPropChangeReason";
  // A change reason passed to the wrapper, whether a plug-in edit guard is live, the reason string
  // the plug-in should see, and whether a host-change guard is live. Reason 0 maps to user edit, 1
  // and 3 to undo/redo, and either guard turns any of them into a plug-in edit.
  struct Case {
    project::ChangeReason reason;
    bool pluginEditing;
    const char* expected;
    bool byHost = false;
  };
  const Case cases[] = {{0, false, "OfxChangeUserEdited"},
                        {1, false, "OfxChangeUndoRedo"},
                        {3, false, "OfxChangeUndoRedo"},
                        {0, true, "OfxChangePluginEdited"},
                        {3, true, "OfxChangePluginEdited"},
                        {0, false, "OfxChangePluginEdited", true},
                        {3, false, "OfxChangePluginEdited", true}};
  for (const Case& c : cases) {
    // Both guards live only until the end of this iteration, so each covers exactly one
    // notification; `editing` is null when the case needs no plug-in guard.
    auto editing = c.pluginEditing ? OFX::PluginContextInstance::MakePluginModifyParamGuard(ofx.get()) : nullptr;
    std::optional<OFX::PluginContextInstance::HostChange_Guard> byHost;
    if (c.byHost) byHost.emplace(*ofx);
    host.wrapper->NotifyPropertyChanged(host.effect.get(), "gain", c.reason, false);
    EXPECT_EQ(host.Value(reason), c.expected) << c.reason << " " << c.pluginEditing;
    // The begin action carries the same reason as the changed action.
    EXPECT_EQ(host.Value(std::string(kOfxActionBeginInstanceChanged) + ".in.OfxPropChangeReason"), c.expected);
  }
}

// The manager's change reason is pushed for each notification (3 here) and must be back to 0
// whichever way the notification ends: filtered, delivered, or by an exception caught inside the
// wrapper.
TEST_F(InstanceChanges, TheChangeReasonIsPoppedOnEveryWayOut) {
  Ready(kRecorderFilter);
  EXPECT_EQ(host.manager->PropertyChangeReason(), 0);
  // Filtered out, sent, and thrown half-way (a project size of another type).
  host.wrapper->NotifyPropertyChanged(host.effect.get(), "Source:IgnoreInvisible", 3, false);
  EXPECT_EQ(host.manager->PropertyChangeReason(), 0);
  host.wrapper->NotifyPropertyChanged(host.effect.get(), "gain", 3, false);
  EXPECT_EQ(host.manager->PropertyChangeReason(), 0);
  host.effect->SetInComposition(false);
  host.manager->SetCurrentUIProject(nullptr);  // no sequence: the stored project size is read
  host.effect->Properties()->Clear();
  host.effect->Properties()->CreateProperty("OFX_Properties_Current_ProjectSize", 5);
  testing::internal::CaptureStdout();
  host.wrapper->NotifyPropertyChanged(host.effect.get(), "gain", 3, false);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("OFX property changed error: "), std::string::npos) << printed;
  EXPECT_EQ(host.manager->PropertyChangeReason(), 0);
}

TEST_F(InstanceChanges, SyncDataSendsSyncPrivateData) {
  Ready(kRecorderFilter);
  host.wrapper->SyncData(host.effect.get());
  EXPECT_EQ(host.Count(kOfxActionSyncPrivateData), 1);
}

// A transition is built directly with the transition kind. Its creation asks for clip preferences
// once and sends no main-input announcement.
TEST_F(InstanceChanges, TransitionRunsClipPreferencesForItsSlaveParameters) {
  auto wrapper = host.Wrapper(kRecorderTransition, true);
  ASSERT_NE(wrapper, nullptr);
  auto transition = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindTransition,
                                                              project::NewObjectID(), wrapper, host.manager.get(),
                                                              zytl::ZyID(), host.sequence->ID());
  wrapper->SetupInstance(transition.get());
  auto ofx = std::dynamic_pointer_cast<OFX::PluginContextInstance>(transition->PluginData());
  ASSERT_TRUE(ofx && ofx->IsCreated()) << host.log->Text();
  EXPECT_EQ(host.Count(kOfxImageEffectActionGetClipPreferences), 1) << "after the create action";
  EXPECT_EQ(host.Count(kOfxActionInstanceChanged), 0) << "no main-input announcement";
  // NeedsClipPreferences matches property keys such as MakePropertyKey("low cut") and the clip
  // name "SourceTo". The plain name "low cut" and the ordinary parameter "gain" do not match.
  EXPECT_TRUE(ofx->NeedsClipPreferences(MakePropertyKey("low cut")));
  EXPECT_TRUE(ofx->NeedsClipPreferences("SourceTo"));
  EXPECT_FALSE(ofx->NeedsClipPreferences("gain"));
  EXPECT_FALSE(ofx->NeedsClipPreferences("low cut")) << "keys, not names";
  host.log->Clear();
  wrapper->NotifyPropertyChanged(transition.get(), MakePropertyKey("low cut").c_str(), 0, false);
  EXPECT_EQ(host.Count(kOfxImageEffectActionGetClipPreferences), 1);
  EXPECT_LT(host.Position(kOfxImageEffectActionGetClipPreferences), host.Position(kOfxActionBeginInstanceChanged));
  EXPECT_EQ(host.Value(std::string(kOfxActionInstanceChanged) + ".in.OfxPropName"), "low cut");
  EXPECT_EQ(host.Value(std::string(kOfxActionInstanceChanged) + ".in.OfxPropTime"), "0");
  wrapper->NotifyPropertyChanged(transition.get(), "gain", 0, false);
  EXPECT_EQ(host.Count(kOfxImageEffectActionGetClipPreferences), 1);
  // Both changes reached the plug-in, but "gain" added no clip-preference request.
  EXPECT_EQ(host.Count(kOfxActionInstanceChanged), 2);
  transition.reset();
}

// CancelProgressAt(5000) makes the scripted dialog report a cancel at 5000 of 10000. Progress(…,
// 2) has the plug-in start progress inside the changed action and never end it. One dialog is
// shown with the plug-in's title, its update answers kOfxStatReplyNo, and the dialog is closed
// when the action returns.
TEST_F(InstanceChanges, ProgressShowsOnlyInsideInstanceChanged) {
  auto ofx = Ready(kRecorderFilter);
  dialogs->CancelProgressAt(5000);
  host.Progress(kOfxActionInstanceChanged, 2);  // started, never ended
  host.wrapper->NotifyPropertyChanged(host.effect.get(), "gain", 0, false);
  ASSERT_EQ(dialogs->Shown().size(), 1u);
  EXPECT_EQ(dialogs->Shown()[0], "progress: Recorder / Working");
  EXPECT_EQ(dialogs->LastProgress(), std::make_pair(5000, 10000));
  EXPECT_EQ(host.Value("progress.update"), std::to_string(kOfxStatReplyNo)) << "cancelled";
  EXPECT_EQ(dialogs->open.load(), 0) << "closed with its action";

  // The same plug-in during a render, or a change run on the render side.
  host.log->Clear();
  // The progress behaviour is set again for both actions. A render, and a change sent with its
  // last argument true, each see update answer 0, and no further dialog appears.
  host.Progress(kOfxActionInstanceChanged, 0);
  host.Progress(kOfxImageEffectActionRender, 1);
  ofx->RenderAction(host.effect.get(), 0, 64, 64, 1.0f, 1.0f, {}, false);
  EXPECT_EQ(host.Value("progress.update"), "0");
  host.Progress(kOfxActionInstanceChanged, 1);
  host.wrapper->NotifyPropertyChanged(host.effect.get(), "gain", 0, true);
  EXPECT_EQ(host.Value("progress.update"), "0");
  EXPECT_EQ(dialogs->Shown().size(), 1u) << "nothing more shown";
}

// A stabilizer that starts progress during a change without ending it. The start is answered 0,
// the suspension of its actions ends when the change returns, and no dialog stays open. The
// region-of-definition action sent afterwards still reaches the plug-in.
TEST_F(InstanceChanges, StabilizerSuspensionEndsWithTheChange) {
  auto ofx = Ready(kRecorderStabilizer);
  ASSERT_TRUE(ofx && ofx->IsCreated());
  host.Progress(kOfxActionInstanceChanged, 2);  // no progress end
  host.wrapper->NotifyPropertyChanged(host.effect.get(), "gain", 0, false);
  EXPECT_EQ(host.Value("progress.start"), "0");
  EXPECT_FALSE(ofx->ActionsSuspended());
  EXPECT_EQ(dialogs->open.load(), 0);
  host.log->Clear();
  ofx->GetRegionOfDefinition(host.effect.get(), 0, 64, 64, 1.0f, 1.0f, {});
  EXPECT_EQ(host.Count(kOfxImageEffectActionGetRegionOfDefinition), 1) << "actions reach it again";
}

}  // namespace
}  // namespace kavo::pendrel
