// The message, timeline, progress and abort entries through the host's
// tables: message boxes through the recording dialog seam, persistent
// messages in the effect instance's properties with their states and the
// application's callbacks, the time and time bounds of an instance, and the
// progress and abort answers an effect gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/dialogs/ScriptedDialogs.h"
#include "ofx/host/OFXGlobalHost.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/params/ParamSet.h"
#include "ofx/plugin/HandleCasts.h"
#include "ofx/propertysets/PropertyMap.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/ofx/support/ParamWorld.h"

namespace kavo::pendrel::OFX {
namespace {

// Builds the host once, on the first call, in a function-local static, so every test in this file
// reads the same suite tables.
const HostSuiteTables& MessageTables() {
  static OFXGlobalHost host{"Host", false, nullptr};
  return host.Tables();
}

// An effect as a plug-in, context or instance is one: named, in a render
// action or not, with a progress display that may be cancelled.
class NamedEffect : public ImageEffect {
 public:
  AbstractOFXPropertySet& GetPropertySet() override { return properties; }
  ParamSet& GetParamSet() override { return params; }
  OfxStatus ClipDefine(const char*, OfxPropertySetHandle*) override { return kOfxStatErrUnsupported; }
  OfxStatus CameraDefine(const char*, OfxPropertySetHandle*) override { return kOfxStatErrUnsupported; }
  OfxStatus LightsDefine(const char*, OfxPropertySetHandle*) override { return kOfxStatErrUnsupported; }
  void ProgressStart(const char* label) override { progress.push_back(std::string("start ") + label); }
  // Records the call, then answers whether to go on: true while the fraction is below cancelAt.
  // With the default of 2.0, any fraction up to 1 continues. With cancelAt 0.5, an update of 0.25
  // continues and 0.5 stops.
  bool ProgressUpdate(double fraction) override {
    progress.push_back("update " + std::to_string(fraction));
    return fraction < cancelAt;
  }
  void ProgressEnd() override { progress.push_back("end"); }
  // The tests expect this wide name to come back as the UTF-8 title "Gl\xc3\xb6w" in boxes and log
  // lines.
  std::wstring DisplayName() const override { return L"Gl\u00f6w"; }
  const std::string& Identifier() const override { return identifier; }
  bool IsInRenderAction() const override { return inRender; }
  bool IsAbortRequested() const override { return abortRequested; }

  PropertyMap properties;
  ParamSet params;
  std::string identifier = "net.pendrel.test.named";
  std::vector<std::string> progress;
  // Compared with a strict less-than, so an update exactly equal to cancelAt already cancels.
  double cancelAt = 2.0;
  bool inRender = false;
  bool abortRequested = false;
};

// Turns an effect into the opaque handle that the suite entries take, so each call can find this
// effect again.
void* HandleOf(ImageEffect& effect) { return EffectHandleOf(&effect); }

// Installs recording dialogs for the test's length.
class RecordedDialogs {
 public:
  // Relies on member order: dialogs is declared before previous_, so it is already built when
  // SetDialogs receives it. SetDialogs returns the dialogs that were installed before, and the
  // destructor puts them back.
  RecordedDialogs() : previous_(SetDialogs(dialogs)) {}
  ~RecordedDialogs() { SetDialogs(previous_); }
  std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();

 private:
  std::shared_ptr<Dialogs> previous_;
};

// Each row gives a message type, the status it must return, and the boxes it must show, all with
// the same effect and the same formatted text.
TEST(MessageSuite, EachPublishedTypeShowsItsBoxOrAsksOrLogs) {
  const OfxMessageSuiteV2& messages = MessageTables().messageSuite;
  NamedEffect effect;
  const std::string title = "Gl\xc3\xb6w";
  struct Row {
    const char* type;
    OfxStatus status;
    std::vector<std::string> shown;
  };
  const std::vector<Row> rows = {
      {kOfxMessageMessage, kOfxStatOK, {"information: " + title + " / abc"}},
      {kOfxMessageWarning, kOfxStatOK, {"warning: " + title + " / abc"}},
      {kOfxMessageError, kOfxStatOK, {"error: " + title + " / abc"}},
      {kOfxMessageFatal, kOfxStatOK, {"error: " + title + " / abc"}},
      {kOfxMessageQuestion, kOfxStatReplyYes, {"ask: " + title + " / abc"}},
      {kOfxMessageQuestion, kOfxStatReplyNo, {"ask: " + title + " / abc"}},
      {kOfxMessageLog, kOfxStatOK, {}},
      {"OfxMessageOther", kOfxStatErrUnknown, {}},
      {nullptr, kOfxStatErrUnknown, {}},
  };
  for (const Row& row : rows) {
    // A fresh recorder per row, so Shown() holds only this row's boxes.
    RecordedDialogs recorded;
    // Queues the answer for a question box. Only the row that expects kOfxStatReplyYes queues yes,
    // so the two question rows check both replies.
    recorded.dialogs->AddYesNo(row.status == kOfxStatReplyYes);
    // The log type prints to stdout instead of showing a box, so stdout is captured for every row
    // to prove that the other types print nothing.
    testing::internal::CaptureStdout();
    // "%s%c" with "ab" and 'c' expands to "abc", which shows the entry formats printf-style
    // arguments before showing them.
    EXPECT_EQ(messages.message(HandleOf(effect), row.type, "id", "%s%c", "ab", 'c'), row.status)
        << (row.type ? row.type : "null");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(recorded.dialogs->Shown(), row.shown) << (row.type ? row.type : "null");
    // Only kOfxMessageLog prints, as "<title>: <text>" and a newline. The null type is checked
    // before it is turned into a string.
    EXPECT_EQ(printed, row.type != nullptr && std::string(row.type) == kOfxMessageLog ? title + ": abc\n" : "");
  }
  // Without an effect: the generic title; the whole of a long text.
  RecordedDialogs recorded;
  // Ten thousand characters, to show the expanded text reaches the box whole rather than cut at
  // some buffer size.
  const std::string longText(10000, 'x');
  // With a null handle the box takes the generic title "OFX Plugin Message" instead of an effect's
  // name.
  EXPECT_EQ(messages.message(nullptr, kOfxMessageWarning, nullptr, "%s!", longText.c_str()), kOfxStatOK);
  EXPECT_EQ(recorded.dialogs->Shown(),
            (std::vector<std::string>{"warning: OFX Plugin Message / " + longText + "!"}));
  EXPECT_EQ(recorded.dialogs->Errors(), std::vector<std::string>{});
}

TEST(MessageSuite, NoBoxDuringARenderWithoutWidgetsOrForAFormatThatCannotExpand) {
  const OfxMessageSuiteV2& messages = MessageTables().messageSuite;
  NamedEffect effect;
  {
    RecordedDialogs recorded;
    // While the effect reports a render action, every type fails, log included, and no box is
    // shown.
    effect.inRender = true;
    for (const char* type : {kOfxMessageMessage, kOfxMessageError, kOfxMessageQuestion, kOfxMessageLog})
      EXPECT_EQ(messages.message(HandleOf(effect), type, nullptr, "abc"), kOfxStatFailed) << type;
    effect.inRender = false;
    // When the dialogs refuse boxes, the box types fail. Log is left out of this loop because it
    // prints instead of showing a box.
    recorded.dialogs->RefuseBoxes(true);
    for (const char* type : {kOfxMessageMessage, kOfxMessageWarning, kOfxMessageError, kOfxMessageQuestion})
      EXPECT_EQ(messages.message(HandleOf(effect), type, nullptr, "abc"), kOfxStatFailed) << type;
    recorded.dialogs->RefuseBoxes(false);
    // An invalid wide character: the expansion fails.
    const wchar_t bad[] = {static_cast<wchar_t>(0xD800), 0};
    EXPECT_EQ(messages.message(HandleOf(effect), kOfxMessageMessage, nullptr, "%ls", bad), kOfxStatFailed);
    // A null format has nothing to expand and fails the same way.
    EXPECT_EQ(messages.message(HandleOf(effect), kOfxMessageMessage, nullptr, nullptr), kOfxStatFailed);
    EXPECT_TRUE(recorded.dialogs->Shown().empty());
  }
  // The process has no QApplication: the Qt boxes refuse, nothing blocks.
  for (const char* type : {kOfxMessageMessage, kOfxMessageWarning, kOfxMessageError, kOfxMessageQuestion})
    EXPECT_EQ(messages.message(nullptr, type, nullptr, "abc"), kOfxStatFailed) << type;
  QtDialogs qt;
  // Asked directly, the Qt dialogs report they cannot show boxes, and each call returns false or
  // an empty answer rather than waiting.
  EXPECT_FALSE(qt.CanShowBoxes());
  EXPECT_FALSE(qt.ShowInformation("T", "x"));
  EXPECT_FALSE(qt.ShowWarning("T", "x"));
  EXPECT_FALSE(qt.ShowError("T", "x"));
  EXPECT_FALSE(qt.AskQuestion("T", "x").has_value());
}

// The application's callbacks; the redraw may be made to throw.
class MessageCallbacks : public project::SimpleCallbacks {
 public:
  // The base records the call before the throw, so a throwing redraw still shows up in Calls().
  void RedrawCustomUI(project::AbstractPluginInstance* instance, const std::string& name) override {
    SimpleCallbacks::RedrawCustomUI(instance, name);
    if (throwing) throw std::runtime_error("no control");
  }
  bool throwing = false;
};

constexpr const char* kInfo = "OFX_Persistant_Message_Info";
constexpr const char* kWarning = "OFX_Persistant_Message_Warning";
constexpr const char* kError = "OFX_Persistant_Message_Error";

class PersistentMessages : public ::testing::Test {
 protected:
  // Adds the host parameters through ContextFilter, instantiates, then attaches the callbacks and
  // the edit link. The tests expect Calls() to hold only the calls made by their own actions.
  PersistentMessages() {
    world.context.AddHostParameters({}, {}, Properties::ContextFilter);
    world.Instantiate();
    world.manager.callbacks = &callbacks;
    world.effect->SetEditLink(&world.link);
  }

  void* Handle() { return EffectHandleOf(world.instance.get()); }
  // Value and Default read the static and default values. The tests check that setting and
  // clearing write both.
  std::wstring Value(const char* key) { return project::StaticValueAs<std::wstring>(world.Properties(), key); }
  std::wstring Default(const char* key) {
    return project::DefaultValueAs<std::wstring>(world.Properties(), key);
  }
  // Ordered Info, Warning, Error. A warning shown alone gives {0, 1, 0}.
  std::vector<int> States() {
    return {world.effect->PropertyState(kInfo), world.effect->PropertyState(kWarning),
            world.effect->PropertyState(kError)};
  }

  const OfxMessageSuiteV2& messages = MessageTables().messageSuite;
  ofxtest::ParamWorld world;
  MessageCallbacks callbacks;
};

// What clearing tells the application, then what showing `key` tells it.
std::vector<std::string> ClearCalls() {
  return {"RedrawCustomUI(" + std::string(kInfo) + ")",        "RedrawCustomUI(" + std::string(kWarning) + ")",
          "RedrawCustomUI(" + std::string(kError) + ")",       "SetPropertyState(" + std::string(kInfo) + ", 0)",
          "SetPropertyState(" + std::string(kWarning) + ", 0)", "SetPropertyState(" + std::string(kError) + ", 0)"};
}
// Setting always clears all three first, then redraws `key` and sets its state to 1. That is eight
// calls in all.
std::vector<std::string> SetCalls(const char* key) {
  std::vector<std::string> calls = ClearCalls();
  calls.push_back("RedrawCustomUI(" + std::string(key) + ")");
  calls.push_back("SetPropertyState(" + std::string(key) + ", 1)");
  return calls;
}

TEST_F(PersistentMessages, SetReplacedAndClearedWithStatesAndCallbacks) {
  // The UTF-8 bytes of "café" come back as the wide string L"2 clips, café", so the text is
  // decoded as UTF-8 after the format is expanded.
  ASSERT_EQ(messages.setPersistentMessage(Handle(), kOfxMessageWarning, "id", "%d clips, %s", 2, "caf\xc3\xa9"),
            kOfxStatOK);
  EXPECT_EQ(Value(kWarning), L"2 clips, caf\u00e9");
  EXPECT_EQ(Default(kWarning), L"2 clips, caf\u00e9");
  EXPECT_EQ(Value(kInfo), L"");
  EXPECT_EQ(States(), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(callbacks.Calls(), SetCalls(kWarning));

  // Another type replaces it; unknown and log types go to Info.
  ASSERT_EQ(messages.setPersistentMessage(Handle(), kOfxMessageError, nullptr, "bad"), kOfxStatOK);
  EXPECT_EQ(Value(kWarning), L"");
  EXPECT_EQ(Default(kWarning), L"");
  EXPECT_EQ(Value(kError), L"bad");
  EXPECT_EQ(States(), (std::vector<int>{0, 0, 1}));
  // Log, the unknown type and the plain message all land in Info. The first pass also clears the
  // Error text left by the step above.
  for (const char* type : {kOfxMessageLog, "OfxMessageOther", kOfxMessageMessage}) {
    ASSERT_EQ(messages.setPersistentMessage(Handle(), type, nullptr, "note"), kOfxStatOK) << type;
    EXPECT_EQ(Value(kInfo), L"note") << type;
    EXPECT_EQ(Value(kError), L"");
    EXPECT_EQ(States(), (std::vector<int>{1, 0, 0})) << type;
  }

  // A text that cannot be made changes nothing.
  const wchar_t bad[] = {static_cast<wchar_t>(0xD800), 0};
  // The failed expansion returns kOfxStatFailed before anything is written, so the previous Info
  // note and its state survive.
  EXPECT_EQ(messages.setPersistentMessage(Handle(), kOfxMessageError, nullptr, "%ls", bad), kOfxStatFailed);
  EXPECT_EQ(Value(kInfo), L"note");
  EXPECT_EQ(States(), (std::vector<int>{1, 0, 0}));

  callbacks.throwing = false;
  // Counts the calls made so far, so only the calls made by the clear are compared.
  const size_t before = callbacks.Calls().size();
  ASSERT_EQ(messages.clearPersistentMessage(Handle()), kOfxStatOK);
  EXPECT_EQ(Value(kInfo), L"");
  EXPECT_EQ(Default(kInfo), L"");
  EXPECT_EQ(States(), (std::vector<int>{0, 0, 0}));
  const std::vector<std::string> calls = callbacks.Calls();
  // The offset is cast to a signed type before it is added to the iterator.
  EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<long>(before), calls.end()), ClearCalls());
}

TEST_F(PersistentMessages, TheApplicationHearsOnlyThroughAnActiveLinkAndItsFailuresAreItsOwn) {
  // With the link inactive, the value and state still change but the application is not told.
  world.link.SetActive(false);
  ASSERT_EQ(messages.setPersistentMessage(Handle(), kOfxMessageWarning, nullptr, "quiet"), kOfxStatOK);
  EXPECT_EQ(Value(kWarning), L"quiet");
  EXPECT_EQ(States(), (std::vector<int>{0, 1, 0}));
  EXPECT_TRUE(callbacks.Calls().empty());

  world.link.SetActive(true);
  callbacks.throwing = true;
  // The status stays kOfxStatOK even though the redraws throw. The next check shows that all eight
  // calls were still made.
  ASSERT_EQ(messages.setPersistentMessage(Handle(), kOfxMessageError, nullptr, "loud"), kOfxStatOK);
  EXPECT_EQ(Value(kError), L"loud");
  EXPECT_EQ(States(), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(callbacks.Calls(), SetCalls(kError)) << "every callback still made";
}

TEST_F(PersistentMessages, AnInstanceServingNoEffectInstanceHasNowhereToShowThem) {
  ofxtest::FakePluginManager manager;
  // An instance built with a null third argument. Set answers kOfxStatErrUnknown and clear answers
  // kOfxStatErrBadHandle, so the two entries report this case with different codes.
  PluginContextInstance alone(&manager, &manager, nullptr);
  EXPECT_EQ(messages.setPersistentMessage(EffectHandleOf(&alone), kOfxMessageError, nullptr, "x"),
            kOfxStatErrUnknown);
  EXPECT_EQ(messages.clearPersistentMessage(EffectHandleOf(&alone)), kOfxStatErrBadHandle);
  // A plain effect that is not a plug-in instance is rejected as a bad handle.
  NamedEffect notAnInstance;
  EXPECT_EQ(messages.setPersistentMessage(HandleOf(notAnInstance), kOfxMessageError, nullptr, "x"),
            kOfxStatErrBadHandle);
  EXPECT_TRUE(callbacks.Calls().empty());
}

TEST(TimeLineSuite, TheTimeOfTheCurrentAction) {
  const OfxTimeLineSuiteV1& timeline = MessageTables().timeLineSuite;
  ofxtest::FakePluginManager manager;
  PluginContextInstance instance(&manager, &manager, nullptr);
  double time = -1;
  EXPECT_EQ(timeline.getTime(EffectHandleOf(&instance), &time), kOfxStatOK);
  // Outside any action the time is 0.
  EXPECT_EQ(time, 0.0) << "no action";
  {
    // The returned object keeps the render action at 12.5 open until the end of this block.
    auto action = instance.BeginPluginAction(nullptr, kOfxImageEffectActionRender, 12.5, true);
    EXPECT_EQ(timeline.getTime(EffectHandleOf(&instance), &time), kOfxStatOK);
    EXPECT_EQ(time, 12.5);
  }
  // A null output pointer fails instead of being written.
  EXPECT_EQ(timeline.getTime(EffectHandleOf(&instance), nullptr), kOfxStatFailed);
  NamedEffect notAnInstance;
  time = -1;
  EXPECT_EQ(timeline.getTime(HandleOf(notAnInstance), &time), kOfxStatErrBadHandle);
  // A rejected handle leaves the output untouched.
  EXPECT_EQ(time, -1);
  // Moving the timeline is not supported and always fails here.
  EXPECT_EQ(timeline.gotoTime(EffectHandleOf(&instance), 3.0), kOfxStatFailed);
}

TEST(TimeLineSuite, TimeBoundsRunFromTheEffectsStartToTheLastFrameOfItsTimeline) {
  const OfxTimeLineSuiteV1& timeline = MessageTables().timeLineSuite;
  struct Row {
    const char* what;
    int compositionFrames;  // 0: the effect is on no composition
    int sequenceFrames;     // 0: no editor sequence
    double start;
    double first, last;
  };
  // first is the negated start, and last is frames minus 1 minus start. A start of 10 with 100
  // frames gives -10 and 89. With no timeline both are -start, so 3 gives -3 and -3.
  const Row rows[] = {
      {"layer at frame 10 of a 100-frame composition", 100, 0, 10, -10, 89},
      {"composition wins over the sequence", 100, 250, 0, 0, 99},
      {"clip at frame 5 of the editor sequence", 0, 250, 5, -5, 244},
      {"neither: one frame", 0, 0, 3, -3, -3},
  };
  for (const Row& row : rows) {
    ofxtest::ParamWorld world;
    world.Instantiate();
    project::testing::ProjectBuilder builder;
    // The effect is tied to the composition only when the row asks for one. That is why the
    // composition is used over the sequence in the second row.
    if (row.compositionFrames > 0)
      world.effect->SetParentTimelineID(builder.Composition(L"Main", 1920, 1080, 25, row.compositionFrames)->ID());
    if (row.sequenceFrames > 0) builder.Sequence(1920, 1080, 25, row.sequenceFrames);
    world.manager.currentProject = builder.Get();
    world.instance->SetStartFrame(row.start);
    // 1e9 sentinels reveal whether the entry wrote to the outputs.
    double first = 1e9, last = 1e9;
    EXPECT_EQ(timeline.getTimeBounds(EffectHandleOf(world.instance.get()), &first, &last), kOfxStatOK) << row.what;
    EXPECT_EQ(first, row.first) << row.what;
    EXPECT_EQ(last, row.last) << row.what;
    // A null last pointer is reported as a bad handle, not as kOfxStatFailed.
    EXPECT_EQ(timeline.getTimeBounds(EffectHandleOf(world.instance.get()), &first, nullptr), kOfxStatErrBadHandle);
  }
  // No project: nothing written.
  ofxtest::ParamWorld world;
  world.Instantiate();
  double first = 1e9, last = 1e9;
  // With no current project the entry fails and the sentinels stay as they were.
  EXPECT_EQ(timeline.getTimeBounds(EffectHandleOf(world.instance.get()), &first, &last), kOfxStatFailed);
  EXPECT_EQ(first, 1e9);
  EXPECT_EQ(last, 1e9);
  NamedEffect notAnInstance;
  EXPECT_EQ(timeline.getTimeBounds(HandleOf(notAnInstance), &first, &last), kOfxStatErrBadHandle);
}

TEST(ProgressSuite, ForwardsToTheEffectAndReportsACancel) {
  const OfxProgressSuiteV1& progress = MessageTables().progressSuite;
  NamedEffect effect;
  effect.cancelAt = 0.5;
  EXPECT_EQ(progress.progressStart(HandleOf(effect), "Analysing"), kOfxStatOK);
  EXPECT_EQ(progress.progressUpdate(HandleOf(effect), 0.25), kOfxStatOK);
  // 0.5 is not below cancelAt, so the effect asks to stop and the suite reports kOfxStatReplyNo.
  EXPECT_EQ(progress.progressUpdate(HandleOf(effect), 0.5), kOfxStatReplyNo);
  EXPECT_EQ(progress.progressEnd(HandleOf(effect)), kOfxStatOK);
  // std::to_string prints six decimals, hence "0.250000".
  EXPECT_EQ(effect.progress,
            (std::vector<std::string>{"start Analysing", "update 0.250000", "update 0.500000", "end"}));
  int notAHandle = 0;
  // The address of an int is not an effect handle, so the entry rejects it.
  EXPECT_EQ(progress.progressUpdate(&notAHandle, 0.5), kOfxStatErrBadHandle);
}

TEST(ImageEffectSuite, AbortOnlyInsideAnAbortedRender) {
  const OfxImageEffectSuiteV1& effects = MessageTables().imageEffectSuite;
  NamedEffect effect;
  // Each case is {in render, abort requested, expected answer}. Only the case where both are true
  // answers 1.
  const bool cases[][3] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
  for (const auto& c : cases) {
    effect.inRender = c[0];
    effect.abortRequested = c[1];
    EXPECT_EQ(effects.abort(reinterpret_cast<OfxImageEffectHandle>(HandleOf(effect))), c[2] ? 1 : 0)
        << c[0] << c[1];
  }
  int notAHandle = 0;
  // A handle that is not an effect answers 0, not an error status.
  EXPECT_EQ(effects.abort(reinterpret_cast<OfxImageEffectHandle>(&notAHandle)), 0);
}

}  // namespace
}  // namespace kavo::pendrel::OFX
