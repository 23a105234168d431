// A plug-in talking to the application: persistent messages, progress,
// custom user-interface requests, the current time indicator, background
// processing, its place in the effect list, tracking data and OpenCL.
#include <CL/cl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/host/KavoHost.h"
#include "engine/host/PluginHostAPI.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "engine/profiler/EffectProfiler.h"
#include "examples/testplugin/KvTestPlugin.h"
#include "foundation/opencl/ZyOpenCLContext.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "platform/text/Utf.h"
#include "siblings/project/plugins/EditLink.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/plugins/Transition.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/engine/support/EngineFixtures.h"
#include "tests/engine/support/TestPluginProbe.h"

namespace kavo::pendrel {
namespace {

using project::AbstractPluginInstance;
using project::EffectInstance;

// The application's side: keeps what it was asked, plays the application by
// writing values into the instance, and can be made to throw.
class AppCallbacks : public enginetest::NullCallbacks {
 public:
  // Each override records one fixed-format string, and the tests compare whole lists of these
  // strings, so the format and order of recording are part of what the tests check.
  void SetPropertyState(AbstractPluginInstance*, const std::string& name, uint8_t shown) override {
    Record("state " + name + " " + std::to_string(shown));
  }
  void SetPropertyValue(AbstractPluginInstance* instance, const zytl::ZyID&, const std::string& name, int,
                        const project::PropertyValue& value, bool, bool) override {
    // Record runs before the value is written, so when fail is set the exception leaves the
    // instance's property unchanged.
    Record("value " + name);
    instance->Properties()->SetStaticValue(name, value);
  }
  void RedrawCustomUI(AbstractPluginInstance*, const std::string& name) override { Record("redraw " + name); }
  void RedrawAllCustomUI(AbstractPluginInstance*) override { Record("redraw all"); }
  // The answer 2 is returned unchanged to the plug-in; the menu case expects exactly this value,
  // which shows the host passes the application's choice through.
  int ContextMenu(const std::string& items) override {
    Record("menu " + items);
    return 2;
  }
  void SetCTI(AbstractPluginInstance*, int frame) override { Record("cti " + std::to_string(frame)); }
  // Not routed through Record, so these requests never appear in calls and are unaffected by fail;
  // the raw pointer is kept only to compare addresses with the instance asked for.
  void RequestBackgroundProcess(std::shared_ptr<EffectInstance> instance, int value) override {
    requests.emplace_back(instance.get(), value);
  }

  // Every recorded call in order; tests clear it before each step they check.
  std::vector<std::string> calls;
  std::vector<std::pair<EffectInstance*, int>> requests;
  // When set, every recorded call throws after it has been stored, to check that the host turns a
  // refusal into a return value.
  bool fail = false;

 private:
  // The call is pushed before the throw, so even a refused call shows up in calls.
  void Record(const std::string& call) {
    calls.push_back(call);
    if (fail) throw std::runtime_error("application refused");
  }
};

// An effect instance of the test plug-in on an asset layer of a composition
// (25 fps, layer from frame 100), with the host record of a call on it.
class HostCall {
 public:
  // With withCallbacks false the manager has no application side, which the "bare" cases use for
  // their failure values. The manager is made first because loading the plug-in file takes it, and
  // the project is made current before the instance exists because the host finds layers and clips
  // through the current project. The layer starts at frame 100 and the clip at frame 50, both at
  // 25 fps; the frame sums in the current-time test rest on these numbers.
  explicit HostCall(bool withCallbacks = true) {
    manager = enginetest::MakeManager(withCallbacks ? &callbacks : nullptr);
    file = probe.Load(manager.get());
    footage = builder.Media(L"footage", 640, 360, 25.0, 500);
    image = builder.Image(L"still", 64, 64);
    composition = builder.Composition(L"comp", 1920, 1080, 25.0, 500);
    layer = builder.Add(composition, project::AssetLayer::Create(L"layer", footage, 100, 300));
    stillLayer = builder.Add(composition, project::AssetLayer::Create(L"still", image, 0, 300));
    title = builder.Add(composition, project::TextLayer::Create(L"title", 0, 300, std::make_shared<project::TextBox>()));
    sequence = builder.Sequence(1280, 720, 25.0, 500);
    clip = project::AssetVisualObject::Create(L"clip", footage->ID(), 50, 90);
    sequence->AddVisualObject(clip);
    manager->SetCurrentUIProject(builder.Get());
    instance = Effect(layer->ID(), composition->ID());
    Use(instance.get());
  }
  // The new instance has a fresh ID and is tied to a parent object and a timeline by ID only; it
  // is not put into any effect list, so tests that need an index add it themselves.
  std::shared_ptr<EffectInstance> Effect(const zytl::ZyID& parent, const zytl::ZyID& timeline,
                                         AbstractPluginInstance::InstanceKind kind = AbstractPluginInstance::KindEffect) {
    return std::make_shared<EffectInstance>(kind, project::NewObjectID(), nullptr, manager.get(), parent, timeline,
                                            file->Properties()->Copy());
  }
  // Points the host record at the manager, the plug-in file and the instance that is making the
  // call; tests call it again to switch which instance the next host call speaks for.
  void Use(AbstractPluginInstance* which) {
    host.manager = manager.get();
    host.pluginFile = file.get();
    host.instance = which;
  }
  // The host record passed as the first argument of every PluginHostAPI call.
  KavoHost* H() { return &host; }

  enginetest::Probe probe{"testplugin"};
  // Declared before manager, so members are destroyed in reverse order and the manager, which
  // holds a pointer to these callbacks, goes first.
  AppCallbacks callbacks;
  project::testing::ProjectBuilder builder;
  std::shared_ptr<PluginManager> manager;
  std::shared_ptr<PluginFile> file;
  std::shared_ptr<project::MediaAsset> footage;
  std::shared_ptr<project::ImageAsset> image;
  std::shared_ptr<project::CompositionAsset> composition;
  std::shared_ptr<project::AssetLayer> layer;
  std::shared_ptr<project::AssetLayer> stillLayer;
  std::shared_ptr<project::TextLayer> title;
  std::shared_ptr<project::EditorSequence> sequence;
  std::shared_ptr<project::AssetVisualObject> clip;
  std::shared_ptr<EffectInstance> instance;
  KavoHost host;
};

// Types 0, 1 and 2 of SetPersistentMessage map to these three labels in this order, as the cases
// below show; the recorded call strings contain these exact names.
constexpr const char* kInfo = "KV_Persistant_Message_Info";
constexpr const char* kWarning = "KV_Persistant_Message_Warning";
constexpr const char* kError = "KV_Persistant_Message_Error";

// Reads the label's text at time 0, which is where the value written through SetPropertyValue
// lands.
std::wstring Text(EffectInstance& instance, const char* label) {
  return project::ValueAtTimeAs<std::wstring>(*instance.Properties(), label, 0);
}

TEST(HostMessages, APersistentMessageShowsOneLabelAndIsWrittenOnlyWhenItChanges) {
  HostCall call;
  // A fresh edit link counts as active; the message calls reach the application only while it is
  // active.
  project::EditLink link;
  call.instance->SetEditLink(&link);
  auto& seen = call.callbacks.calls;

  PluginHostAPI::SetPersistentMessage(call.H(), 1, u"Careful");
  // All three labels are hidden first, then the new text is written, then only the chosen label is
  // shown.
  EXPECT_EQ(seen, (std::vector<std::string>{"state KV_Persistant_Message_Info 0", "state KV_Persistant_Message_Warning 0",
                                            "state KV_Persistant_Message_Error 0", "value KV_Persistant_Message_Warning",
                                            "state KV_Persistant_Message_Warning 1"}));
  EXPECT_EQ(Text(*call.instance, kWarning), L"Careful");
  EXPECT_EQ(call.instance->PropertyState(kWarning), 1);
  EXPECT_EQ(call.instance->PropertyState(kInfo), 0);
  EXPECT_EQ(call.instance->PropertyState(kError), 0);

  struct Case {
    const char* name;
    int type;
    const kv_wchar* text;
    bool written;
    const char* shown;  // null: nothing happens
  };
  // The cases run in order and build on one another: the repeated "Careful" matches the stored
  // warning and is not rewritten, and a null text matches the empty info label, so both only
  // switch which label is visible. Types 3 and -1 cause no call at all, not even the hiding.
  const Case cases[] = {
      {"same text again", 1, u"Careful", false, kWarning},
      {"an error", 2, u"Broken", true, kError},
      {"a null text is empty", 0, nullptr, false, kInfo},  // the info label starts empty
      {"unknown type", 3, u"Ignored", false, nullptr},
      {"negative type", -1, u"Ignored", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    PluginHostAPI::SetPersistentMessage(call.H(), c.type, c.text);
    if (!c.shown) {
      EXPECT_TRUE(seen.empty());
      continue;
    }
    // Prefix test: rfind from position 0 matches only strings that start with "value".
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const std::string& s) { return s.rfind("value", 0) == 0; }),
              c.written ? 1 : 0);
    // Whatever else happened, the last call must be showing the chosen label.
    EXPECT_EQ(seen.back(), std::string("state ") + c.shown + " 1");
    for (const char* label : {kInfo, kWarning, kError})
      EXPECT_EQ(call.instance->PropertyState(label), label == c.shown ? 1 : 0) << label;
  }
  EXPECT_EQ(Text(*call.instance, kError), L"Broken");
  // Switching to the error label hid the warning without clearing its text.
  EXPECT_EQ(Text(*call.instance, kWarning), L"Careful");  // hidden, text kept

  seen.clear();
  PluginHostAPI::ClearPersistentMessage(call.H());
  // Clearing hides all three labels and writes no text.
  EXPECT_EQ(seen, (std::vector<std::string>{"state KV_Persistant_Message_Info 0", "state KV_Persistant_Message_Warning 0",
                                            "state KV_Persistant_Message_Error 0"}));

  // Without an active edit link, or without the application, nothing changes.
  link.SetActive(false);
  // With the link inactive, neither call reaches the application and the stored text stays as it
  // was.
  seen.clear();
  PluginHostAPI::SetPersistentMessage(call.H(), 2, u"Other");
  PluginHostAPI::ClearPersistentMessage(call.H());
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(Text(*call.instance, kError), L"Broken");

  // Without application callbacks nothing is written; the error state of 1 is the new instance's
  // own, since the host changed nothing.
  HostCall bare(false);
  project::EditLink active;
  bare.instance->SetEditLink(&active);
  PluginHostAPI::SetPersistentMessage(bare.H(), 2, u"Other");
  EXPECT_EQ(Text(*bare.instance, kError), L"");
  EXPECT_EQ(bare.instance->PropertyState(kError), 1);  // never touched
}

TEST(HostMessages, ProgressReachesTheProfilerAndAnAbortStopsThePlugin) {
  HostCall call;
  EffectProfiler& profiler = call.manager->GetEffectProfiler();
  // The profiler follows this instance with sub-frame timing on, so each progress report during
  // the render adds a segment labelled with the fraction done.
  profiler.SetEffect(call.instance);
  profiler.EnableGL(false);
  profiler.EnableSubFrame(true);
  profiler.BeginRender(call.instance.get());
  // A return of 0 tells the plug-in to carry on.
  EXPECT_EQ(PluginHostAPI::NotifyProgress(call.H(), 5, 0), 0);  // 5 / max(0, 1)
  EXPECT_EQ(PluginHostAPI::NotifyProgress(call.H(), 1, 4), 0);
  profiler.EndRender(call.instance.get());
  const auto frames = profiler.GetPerformanceData();
  ASSERT_EQ(frames.size(), 1u);
  std::vector<double> labels;
  for (const auto& segment : frames[0].segments) labels.push_back(segment.label);
  // Traced: 5 / max(0, 1) gives 5.0, then 1 / 4 gives 0.25, and the test expects a closing segment
  // of 1.0 after EndRender.
  EXPECT_EQ(labels, (std::vector<double>{5.0, 0.25, 1.0}));
  // The profiler stops following the instance so later calls are not profiled.
  profiler.ResetEffect();

  kavo::lumo::lib::Renderer renderer(nullptr, nullptr);
  call.host.renderer = &renderer;
  // With a renderer attached but not aborted, progress still answers 0.
  EXPECT_EQ(PluginHostAPI::NotifyProgress(call.H(), 1, 2), 0);
  renderer.SetRenderAborted(true);
  // Once the render is aborted the answer becomes 1, telling the plug-in to stop.
  EXPECT_EQ(PluginHostAPI::NotifyProgress(call.H(), 1, 2), 1);
  call.host.manager = nullptr;  // still answers, without a profiler
  // The abort answer comes from the renderer alone, so it holds even with no manager and thus no
  // profiler.
  EXPECT_EQ(PluginHostAPI::NotifyProgress(call.H(), 1, 2), 1);
}

// Creates an application object and installs a translator for as long as this object lives.
class MenuTranslation {
 public:
  // The application object is given references to argc_ and argv_, which are declared before app_
  // and so are built first and outlive it.
  MenuTranslation() : app_(argc_, argv_) { QCoreApplication::installTranslator(&words_); }
  ~MenuTranslation() { QCoreApplication::removeTranslator(&words_); }

 private:
  class Words : public QTranslator {
   public:
    // Only "Reset" in the context "Effect_TestPlugin" is translated; the null string returned for
    // everything else means no translation, so the source text is kept.
    QString translate(const char* context, const char* text, const char*, int) const override {
      if (std::string(context) == "Effect_TestPlugin" && std::string(text) == "Reset") return "Zurücksetzen";
      return QString();
    }
  };
  int argc_ = 1;
  char arg0_[8] = "test";
  char* argv_[2] = {arg0_, nullptr};
  QCoreApplication app_;
  Words words_;
};

TEST(HostMessages, RedrawsCursorAndContextMenuGoToTheApplication) {
  HostCall call;
  project::EditLink link;
  call.instance->SetEditLink(&link);
  auto& seen = call.callbacks.calls;
  MenuTranslation translation;

  struct Case {
    const char* name;
    std::function<int()> request;
    int answer;
    std::vector<std::string> calls;
  };
  // In the menu case the text is split at '|', "Reset" becomes "Zurücksetzen", "Copy" stays, and
  // both empty items and their separators survive, giving "Zurücksetzen||Copy|". A null menu
  // yields -1 without asking the application, and the cursor request is kept in the host record
  // with no application call.
  const std::vector<Case> cases = {
      {"redraw one", [&] { return PluginHostAPI::RedrawCustomUI(call.H(), "wheel"); }, 0, {"redraw wheel"}},
      {"redraw all", [&] { return PluginHostAPI::RedrawCustomUI(call.H(), nullptr); }, 0, {"redraw all"}},
      // Items are translated one by one; empty ones stay.
      {"menu", [&] { return PluginHostAPI::ContextMenu(call.H(), "Reset||Copy|"); }, 2,
       {"menu Zurücksetzen||Copy|"}},
      {"null menu", [&] { return PluginHostAPI::ContextMenu(call.H(), nullptr); }, -1, {}},
      {"cursor", [&] { return PluginHostAPI::SetCursor(call.H(), 6); }, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    EXPECT_EQ(c.request(), c.answer);
    EXPECT_EQ(seen, c.calls);
  }
  // The cursor value is stored on the host record, not sent to the application.
  EXPECT_EQ(call.host.cursor, 6);

  // Each refused call is still recorded, but the exception becomes -1 for both the redraw and the
  // menu.
  call.callbacks.fail = true;
  EXPECT_EQ(PluginHostAPI::RedrawCustomUI(call.H(), "wheel"), -1);
  EXPECT_EQ(PluginHostAPI::ContextMenu(call.H(), "Copy"), -1);
  call.callbacks.fail = false;
  link.SetActive(false);
  // A menu needs an active edit link; without one the answer is -1.
  EXPECT_EQ(PluginHostAPI::ContextMenu(call.H(), "Copy"), -1);
  EXPECT_EQ(PluginHostAPI::RedrawCustomUI(call.H(), "wheel"), 0);  // needs no edit link

  HostCall bare(false);
  // Without application callbacks a redraw, for one item or for all, answers -12 while a menu
  // still answers -1.
  EXPECT_EQ(PluginHostAPI::RedrawCustomUI(bare.H(), "wheel"), -12);
  EXPECT_EQ(PluginHostAPI::RedrawCustomUI(bare.H(), nullptr), -12);
  EXPECT_EQ(PluginHostAPI::ContextMenu(bare.H(), "Copy"), -1);
}

// Milliseconds become frames at the timeline's 25 fps and the start frame of the parent is added:
// 1000 ms is 25 frames, so 100 + 25 gives 125 on the layer and 50 + 25 gives 75 on the clip. 1020
// ms is 25.5 frames, rounded up to 26, giving 126. An unknown parent adds nothing, giving 25, and
// a transition asks for nothing.
TEST(HostMessages, SetCTIAsksForTheTimelineFrame) {
  HostCall call;
  auto onClip = call.Effect(call.clip->ID(), call.sequence->ID());
  auto nowhere = call.Effect(project::NewObjectID(), call.composition->ID());
  project::Transition transition(project::NewObjectID(), nullptr, call.manager.get(), call.clip->ID(), zytl::ZyID(),
                                 0, 10);
  struct Case {
    const char* name;
    AbstractPluginInstance* instance;
    int ms;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"layer at frame 100, 1000 ms", call.instance.get(), 1000, {"cti 125"}},
      {"25.5 rounds up", call.instance.get(), 1020, {"cti 126"}},
      {"clip at frame 50", onClip.get(), 1000, {"cti 75"}},
      {"no such layer", nowhere.get(), 1000, {"cti 25"}},
      {"a transition", &transition, 1000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    call.callbacks.calls.clear();
    call.Use(c.instance);
    PluginHostAPI::SetCTI(call.H(), c.ms);
    EXPECT_EQ(call.callbacks.calls, c.calls);
  }
  call.Use(call.instance.get());
  call.callbacks.fail = true;
  // A refusal by the application is caught inside SetCTI and does not reach the plug-in.
  EXPECT_NO_THROW(PluginHostAPI::SetCTI(call.H(), 1000));

  // No project: nothing asked, nothing dereferenced.
  call.callbacks.fail = false;
  call.callbacks.calls.clear();
  // With no current project the host neither asks the application nor looks up the layer.
  call.manager->SetCurrentUIProject(nullptr);
  PluginHostAPI::SetCTI(call.H(), 1000);
  EXPECT_TRUE(call.callbacks.calls.empty());
}

TEST(HostMessages, EffectIndexAndBackgroundRequestsFindTheInstanceInItsList) {
  HostCall call;
  std::vector<std::shared_ptr<EffectInstance>> effects;
  // Added in order, these three take indices 0, 1 and 2 in the layer's effect list.
  for (int i = 0; i < 3; ++i) {
    effects.push_back(call.Effect(call.layer->ID(), call.composition->ID()));
    call.layer->AddEffect(effects.back());
  }
  // Behaviour and geometry effects live in their own lists; the cases show they get index -1 yet
  // their background requests succeed.
  auto behaviour = call.Effect(call.layer->ID(), call.composition->ID(), AbstractPluginInstance::KindBehavior);
  call.layer->AddBehaviorEffect(behaviour);
  auto geometry = call.Effect(call.layer->ID(), call.composition->ID(), AbstractPluginInstance::KindGeometry);
  call.layer->AddGeometryEffect(geometry);
  auto onClip = call.Effect(call.clip->ID(), call.sequence->ID());
  auto clipBehaviour = call.Effect(call.clip->ID(), call.sequence->ID(), AbstractPluginInstance::KindBehavior);
  // An unnamed effect goes in first, so onClip is second on the clip, index 1.
  call.clip->AddEffect(call.Effect(call.clip->ID(), call.sequence->ID()));
  call.clip->AddEffect(onClip);
  call.clip->AddBehaviorEffect(clipBehaviour);
  auto unlisted = call.Effect(call.layer->ID(), call.composition->ID());
  auto noLayer = call.Effect(project::NewObjectID(), call.composition->ID());
  auto noClip = call.Effect(project::NewObjectID(), call.sequence->ID());
  project::Transition transition(project::NewObjectID(), nullptr, call.manager.get(), call.clip->ID(), zytl::ZyID(),
                                 0, 10);

  struct Case {
    const char* name;
    AbstractPluginInstance* instance;
    int index;
    int request;
  };
  // Request results traced from the cases: an instance missing from its parent's lists gives -4, a
  // composition effect whose layer is unknown gives -10, a sequence effect whose clip is unknown
  // gives -4, and a transition gives -10.
  const std::vector<Case> cases = {
      {"third 2D effect", effects[2].get(), 2, 0},
      {"first 2D effect", effects[0].get(), 0, 0},
      {"behaviour", behaviour.get(), -1, 0},
      {"geometry", geometry.get(), -1, 0},
      {"second on a clip", onClip.get(), 1, 0},
      {"behaviour on a clip", clipBehaviour.get(), -1, 0},
      {"not in the lists", unlisted.get(), -1, -4},
      {"no layer", noLayer.get(), -1, -10},
      {"no clip", noClip.get(), -1, -4},
      {"transition", &transition, -1, -10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    call.Use(c.instance);
    EXPECT_EQ(PluginHostAPI::GetEffectIndex(call.H()), c.index);
    call.callbacks.requests.clear();
    EXPECT_EQ(PluginHostAPI::RequestBackgroundProcessing(call.H(), 7), c.request);
    // The manager passes the project's own shared instance on; the turn of
    // the one asked for ends at once, so the next request is not queued.
    if (c.request == 0) {
      ASSERT_EQ(call.callbacks.requests.size(), 1u);
      // The address recorded by the application equals the instance asked for.
      EXPECT_EQ(call.callbacks.requests[0], std::make_pair(static_cast<EffectInstance*>(c.instance), 7));
      call.manager->EnterBackgroundProcessEvent();
      call.manager->ExitBackgroundProcessEvent();
    } else {
      EXPECT_TRUE(call.callbacks.requests.empty());
    }
  }

  // A second request while the first is being served waits in the queue.
  call.Use(effects[0].get());
  call.callbacks.requests.clear();
  EXPECT_EQ(PluginHostAPI::RequestBackgroundProcessing(call.H(), 1), 0);
  call.Use(effects[1].get());
  EXPECT_EQ(PluginHostAPI::RequestBackgroundProcessing(call.H(), 2), 0);
  // The second request waits while the first is still being served.
  EXPECT_EQ(call.callbacks.requests.size(), 1u);
  call.manager->EnterBackgroundProcessEvent();
  // Ending the first turn hands the waiting request to the application.
  call.manager->ExitBackgroundProcessEvent();
  ASSERT_EQ(call.callbacks.requests.size(), 2u);
  EXPECT_EQ(call.callbacks.requests[1], std::make_pair(effects[1].get(), 2));
  call.manager->EnterBackgroundProcessEvent();
  // Ending the second turn leaves nothing queued for later code.
  call.manager->ExitBackgroundProcessEvent();

  // Failure values without a project or the application.
  call.Use(effects[2].get());
  // With no current project, the index is -1 and a request answers -10.
  call.manager->SetCurrentUIProject(nullptr);
  EXPECT_EQ(PluginHostAPI::GetEffectIndex(call.H()), -1);
  EXPECT_EQ(PluginHostAPI::RequestBackgroundProcessing(call.H(), 1), -10);
  HostCall bare(false);
  // Without application callbacks a request answers -12.
  EXPECT_EQ(PluginHostAPI::RequestBackgroundProcessing(bare.H(), 1), -12);
}

TEST(HostMessages, TrackingDataIsStoredOncePerFrameAndReadBackWithinItsLists) {
  HostCall call;
  // The plug-in names a layer by the text form of its ID.
  const std::string layer = call.layer->ID().ToString();
  const float first[] = {1, 2, 3, 4};
  const float second[] = {5, 6, 7, 8};
  const float transform[] = {1, 2, 3, 4, 5, 6};

  // Two features take four floats in each point array, as x,y pairs; the six transform values
  // become the 3x3 matrix with rows {1,2,3}, {4,5,6} and {0,0,1}, stored column by column as
  // {1,4,0, 2,5,0, 3,6,1}.
  PluginHostAPI::SaveTrackingData(call.H(), layer.c_str(), 10, 2, first, second, transform);
  // The count is read from the layer's media asset.
  EXPECT_EQ(PluginHostAPI::GetNumberOfFeatures(call.H(), layer.c_str(), 10), 2);
  const project::TrackedFeatures stored = call.footage->GetTrackedFeatures(10);
  EXPECT_EQ(stored.Matrix, (std::array<float, 9>{1, 4, 0, 2, 5, 0, 3, 6, 1}));

  // Stored data of a frame are never replaced.
  const float other[] = {9, 9, 9, 9};
  // Frame 10 already has data, so these values are dropped; the read below still returns the first
  // ones.
  PluginHostAPI::SaveTrackingData(call.H(), layer.c_str(), 10, 2, other, other, nullptr);

  // Filled with -1 so that untouched slots show how many floats were written: two features write
  // four.
  float outFirst[6] = {-1, -1, -1, -1, -1, -1};
  float outSecond[6] = {-1, -1, -1, -1, -1, -1};
  float outTransform[6] = {};
  PluginHostAPI::GetTrackingData(call.H(), layer.c_str(), 10, outFirst, outSecond, outTransform);
  EXPECT_EQ(std::vector<float>(outFirst, outFirst + 6), (std::vector<float>{1, 2, 3, 4, -1, -1}));
  EXPECT_EQ(std::vector<float>(outSecond, outSecond + 6), (std::vector<float>{5, 6, 7, 8, -1, -1}));
  EXPECT_EQ(std::vector<float>(outTransform, outTransform + 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));

  // Without a transformation the identity is stored; null outputs are skipped.
  PluginHostAPI::SaveTrackingData(call.H(), layer.c_str(), 11, 1, first, second, nullptr);
  PluginHostAPI::GetTrackingData(call.H(), layer.c_str(), 11, nullptr, nullptr, outTransform);
  EXPECT_EQ(std::vector<float>(outTransform, outTransform + 6), (std::vector<float>{1, 0, 0, 0, 1, 0}));

  // Counts below 1 and null arrays store nothing.
  const size_t frames = call.footage->TrackedFrameCount();
  PluginHostAPI::SaveTrackingData(call.H(), layer.c_str(), 12, 0, first, second, transform);
  PluginHostAPI::SaveTrackingData(call.H(), layer.c_str(), 13, -2, first, second, transform);
  PluginHostAPI::SaveTrackingData(call.H(), layer.c_str(), 14, 2, nullptr, second, transform);
  PluginHostAPI::SaveTrackingData(call.H(), layer.c_str(), 15, 2, first, nullptr, transform);
  EXPECT_EQ(call.footage->TrackedFrameCount(), frames);

  // Lists of unequal length (stored by someone else): the shorter one bounds
  // what is written from it.
  project::TrackedFeatures uneven;
  uneven.FirstPoints = {{1, 1}, {2, 2}, {3, 3}};
  uneven.SecondPoints = {{4, 4}};
  call.footage->SetTrackedFeatures(20, uneven);
  std::fill(outFirst, outFirst + 6, -1.0f);
  std::fill(outSecond, outSecond + 6, -1.0f);
  // The first list writes all three of its points, six floats; the second writes its single point,
  // two floats, and leaves the rest.
  PluginHostAPI::GetTrackingData(call.H(), layer.c_str(), 20, outFirst, outSecond, nullptr);
  EXPECT_EQ(std::vector<float>(outFirst, outFirst + 6), (std::vector<float>{1, 1, 2, 2, 3, 3}));
  EXPECT_EQ(std::vector<float>(outSecond, outSecond + 6), (std::vector<float>{4, 4, -1, -1, -1, -1}));

  // A frame without data: no points, the identity.
  std::fill(outFirst, outFirst + 6, -1.0f);
  EXPECT_EQ(PluginHostAPI::GetNumberOfFeatures(call.H(), layer.c_str(), 99), 0);
  // With no data the point output is left untouched and the transform is set to the identity.
  PluginHostAPI::GetTrackingData(call.H(), layer.c_str(), 99, outFirst, nullptr, outTransform);
  EXPECT_EQ(outFirst[0], -1.0f);
  EXPECT_EQ(std::vector<float>(outTransform, outTransform + 6), (std::vector<float>{1, 0, 0, 0, 1, 0}));

  // A single picture reports one feature at the origin.
  const std::string still = call.stillLayer->ID().ToString();
  // An image layer reports one feature regardless of stored data, with both points at (0, 0).
  EXPECT_EQ(PluginHostAPI::GetNumberOfFeatures(call.H(), still.c_str(), 0), 1);
  PluginHostAPI::GetTrackingData(call.H(), still.c_str(), 0, outFirst, outSecond, nullptr);
  EXPECT_EQ(std::vector<float>(outFirst, outFirst + 2), (std::vector<float>{0, 0}));
  EXPECT_EQ(std::vector<float>(outSecond, outSecond + 2), (std::vector<float>{0, 0}));

  // References without an asset: another kind of layer, an unknown or
  // malformed reference; below, a text clip and no project at all.
  const std::string titleRef = call.title->ID().ToString();
  const std::string unknown = project::NewObjectID().ToString();
  // For each of these references nothing is counted, the transform output keeps its -1, and the
  // save at frame 30 is dropped.
  for (const char* ref : {titleRef.c_str(), unknown.c_str(), "not-a-layer", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(ref ? ref : "(null)");
    EXPECT_EQ(PluginHostAPI::GetNumberOfFeatures(call.H(), ref, 10), 0);
    std::fill(outTransform, outTransform + 6, -1.0f);
    PluginHostAPI::GetTrackingData(call.H(), ref, 10, outFirst, outSecond, outTransform);
    EXPECT_EQ(outTransform[0], -1.0f);
    PluginHostAPI::SaveTrackingData(call.H(), ref, 30, 2, first, second, transform);
  }
  // Since the baseline, only the frame 20 data set directly on the asset was added.
  EXPECT_EQ(call.footage->TrackedFrameCount(), frames + 1);  // frame 20 only

  // On the editor sequence: the clip's source asset.
  auto onClip = call.Effect(call.clip->ID(), call.sequence->ID());
  call.Use(onClip.get());
  const std::string clipRef = call.clip->ID().ToString();
  // The clip uses the same footage as the layer, so it sees the two features saved at frame 10
  // through the layer.
  EXPECT_EQ(PluginHostAPI::GetNumberOfFeatures(call.H(), clipRef.c_str(), 10), 2);
  auto textClip = project::TextVisualObject::Create(L"text", 0, 50, std::make_shared<project::TextBox>());
  call.sequence->AddVisualObject(textClip);
  const std::string textRef = textClip->ID().ToString();
  // A text clip has no media asset to read from, so the count is 0.
  EXPECT_EQ(PluginHostAPI::GetNumberOfFeatures(call.H(), textRef.c_str(), 10), 0);

  call.manager->SetCurrentUIProject(nullptr);
  // With no current project the clip cannot be found: the count is 0 and the save stores nothing.
  EXPECT_EQ(PluginHostAPI::GetNumberOfFeatures(call.H(), clipRef.c_str(), 10), 0);
  PluginHostAPI::SaveTrackingData(call.H(), clipRef.c_str(), 40, 2, first, second, transform);
  EXPECT_EQ(call.footage->TrackedFrameCount(), frames + 1);
}

TEST(HostMessages, OpenCLIsZerosWithoutAContext) {
  HostCall call;
  // Both a missing context and a default one with no device give a structure of four null members.
  for (const std::shared_ptr<zytl::opencl::ZyOpenCLContext>& context :
       {std::shared_ptr<zytl::opencl::ZyOpenCLContext>(),
        // What the manager makes here: no device shares with GL.
        std::make_shared<zytl::opencl::ZyOpenCLContext>()}) {
    call.manager->SetOpenCLContext(context);
    const tagKavoOpenCLInfo info = PluginHostAPI::GetOpenCL(call.H());
    EXPECT_EQ(info.context, nullptr);
    EXPECT_EQ(info.device, nullptr);
    EXPECT_EQ(info.queue, nullptr);
    EXPECT_EQ(info.profileEvent, nullptr);
    // Profiling a null event with no context returns without effect on the test.
    PluginHostAPI::ProfileCLEvent(call.H(), "nothing", nullptr);
  }
}

TEST(HostMessages, OpenCLGivesOneQueuePerThreadAndProfilesThePluginsEvents) {
  zytl::opencl::ZyOpenCLContext::Options options;
  // Accepting a device that does not share with GL lets the test run on machines without GL
  // sharing; with no device at all the test is skipped.
  options.acceptNonSharedDevice = true;
  auto context = std::make_shared<zytl::opencl::ZyOpenCLContext>(options);
  if (!context->Context()) GTEST_SKIP() << "no OpenCL device installed";
  HostCall call;
  call.manager->SetOpenCLContext(context);

  const tagKavoOpenCLInfo info = PluginHostAPI::GetOpenCL(call.H());
  EXPECT_EQ(info.context, context->Context());
  EXPECT_EQ(info.device, context->Device());
  ASSERT_NE(info.queue, nullptr);
  // The plug-in profiles its events through the function pointer handed out here.
  EXPECT_EQ(info.profileEvent, &PluginHostAPI::ProfileCLEvent);
  // The same thread gets the same queue on every call.
  EXPECT_EQ(PluginHostAPI::GetOpenCL(call.H()).queue, info.queue);
  void* otherQueue = nullptr;
  // The thread is joined before otherQueue is read, so the reference capture is used only while
  // both exist.
  std::thread([&] { otherQueue = PluginHostAPI::GetOpenCL(call.H()).queue; }).join();
  EXPECT_NE(otherQueue, nullptr);
  EXPECT_NE(otherQueue, info.queue);

  // While the instance is profiled its thread gets a profiling queue, and
  // the events it reports are timed.
  EffectProfiler& profiler = call.manager->GetEffectProfiler();
  profiler.SetEffect(call.instance);
  profiler.EnableGL(false);
  profiler.BeginRender(call.instance.get());
  const tagKavoOpenCLInfo profiled = PluginHostAPI::GetOpenCL(call.H());
  ASSERT_NE(profiled.queue, nullptr);
  cl_event event = nullptr;
  ASSERT_EQ(clEnqueueMarkerWithWaitList(static_cast<cl_command_queue>(profiled.queue), 0, nullptr, &event),
            CL_SUCCESS);
  // Finishing the queue first means the marker has completed, so its timing is available when it
  // is reported.
  ASSERT_EQ(clFinish(static_cast<cl_command_queue>(profiled.queue)), CL_SUCCESS);
  profiled.profileEvent(call.H(), "marker", event);
  // The plug-in's reference and the profiler's: the host kept none. The
  // OpenCL runtime may hold a reference of its own for a moment after the
  // queue finished, so give it time to drop it.
  cl_uint references = 0;
  for (int attempt = 0; attempt < 200; ++attempt) {
    clGetEventInfo(event, CL_EVENT_REFERENCE_COUNT, sizeof references, &references, nullptr);
    if (references <= 2u) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(references, 2u);
  // Drops the test's own reference to the event.
  clReleaseEvent(event);
  profiler.EndRender(call.instance.get());
  const auto frames = profiler.GetPerformanceData();
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_FALSE(frames[0].segments.empty());
  // The reported marker is attached as the single event of the last segment.
  ASSERT_EQ(frames[0].segments.back().events.size(), 1u);
  EXPECT_EQ(frames[0].segments.back().events[0].label, "marker");
  // A completed marker can take no time, so only a non-negative duration is required.
  EXPECT_GE(frames[0].segments.back().events[0].duration, 0.0);
  profiler.ResetEffect();
}

}  // namespace
}  // namespace kavo::pendrel
