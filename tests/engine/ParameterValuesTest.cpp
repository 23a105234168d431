// Values, keyframes, property states, transactions and strings of an effect
// instance, reached through the host table the way a plug-in reaches them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/host/KavoHost.h"
#include "engine/host/PluginHostAPI.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "examples/testplugin/KvTestPlugin.h"
#include "tests/project/PropertyValuePrinting.h"
#include "platform/text/Utf.h"
#include "siblings/project/plugins/EditLink.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/KeyFrameList.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/testing/ProjectBuilder.h"

namespace kavo::pendrel {
namespace {

using project::AbstractPluginInstance;
using project::PropertyManager;
using project::PropertyValue;

// Tests drive an effect instance through the host's function table, the same way a plug-in would,
// and check the answer codes and what the instance stores. InstanceCall opens the test plug-in
// library and hooks its messages. When the property query arrives, it creates one control of each
// value type. It then builds a manager, a PluginFile, an EffectInstance and a host record, with
// the table filled in. RecordingCallbacks stands in for the application: it logs every forwarded
// call, and it can be made to throw. ValuesTranslationScope installs a small translator for the
// tests of translated strings. The answers the tests expect are: 0 for success, -10 for bad input,
// -12 when no application is reachable, -9 for a short buffer, and 2 when the write is refused.
std::string ValuesVariantPath(const std::string& variant) {
  return std::string(PENDREL_TESTPLUGINS_DIR) + "/" + variant + "/" + variant + ".kvpl";
}

// What the application saw, and whether its callbacks throw.
class RecordingCallbacks : public project::AbstractPluginManager::Callbacks {
 public:
  // Answers 1 for every name. GetPropertyState passes this back to the caller, which is why the
  // state tests read shown == 1.
  uint8_t PropertyState(AbstractPluginInstance*, const std::string& name) override {
    Record("PropertyState " + name);
    return 1;
  }
  void SetPropertyState(AbstractPluginInstance*, const std::string& name, uint8_t shown) override {
    Record("SetPropertyState " + name + " " + std::to_string(shown));
  }
  void SetHistogramViewMode(AbstractPluginInstance*, const std::string& name, int mode) override {
    Record("SetHistogramViewMode " + name + " " + std::to_string(mode));
  }
  void RedrawCustomUI(AbstractPluginInstance*, const std::string&) override {}
  void BeginTransaction(AbstractPluginInstance*, const std::string& name) override {
    Record("BeginTransaction " + name);
  }
  void EndTransaction(AbstractPluginInstance*) override { Record("EndTransaction"); }
  // Keeps the target ID and the value as well as the log line, so the edit-link test can compare
  // them with the instance ID and the written 9. The test flags show that 0x10 arrives as makeKey
  // and 0x8 as bit3.
  void SetPropertyValue(AbstractPluginInstance*, const zytl::ZyID& id, const std::string& name, int time,
                        const PropertyValue& value, bool makeKey, bool bit3) override {
    Record("SetPropertyValue " + name + " " + std::to_string(time) + " makeKey=" + std::to_string(makeKey) +
           " bit3=" + std::to_string(bit3));
    lastID = id;
    lastValue = value;
  }
  void SetKeyFrameTemporalInterpolationType(AbstractPluginInstance*, const std::string& name, int time,
                                            project::KavoKeyFrameTemporalType type) override {
    Record("SetKeyFrameTemporalInterpolationType " + name + " " + std::to_string(time) + " " + std::to_string(type));
  }
  void DeleteKeyFrame(AbstractPluginInstance*, const std::string& name, int time) override {
    Record("DeleteKeyFrame " + name + " " + std::to_string(time));
  }
  void DeleteAllKeyFrames(AbstractPluginInstance*, const std::string& name) override {
    Record("DeleteAllKeyFrames " + name);
  }
  void CopyKeyFrame(AbstractPluginInstance*, const std::string& source, int sourceTime, const std::string& target,
                    int targetTime) override {
    Record("CopyKeyFrame " + source + " " + std::to_string(sourceTime) + " " + target + " " +
           std::to_string(targetTime));
  }
  void RedrawAllCustomUI(AbstractPluginInstance*) override {}
  // Always -1: no menu entry is ever chosen.
  int ContextMenu(const std::string&) override { return -1; }
  void AddAssetToProject(AbstractPluginInstance*, const std::shared_ptr<project::CompositionAsset>&,
                         const std::shared_ptr<project::AbstractAsset>&) override {}
  void AddLayerToComposition(AbstractPluginInstance*, const std::shared_ptr<project::CompositionAsset>&,
                             const std::shared_ptr<project::AbstractLayer>&) override {}
  void DeleteLayer(AbstractPluginInstance*, const std::shared_ptr<project::CompositionAsset>&,
                   const std::shared_ptr<project::AbstractLayer>&) override {}
  void SetLayerStartFrame(AbstractPluginInstance*, const std::shared_ptr<project::AbstractLayer>&, int) override {}
  void SetLayerEndFrame(AbstractPluginInstance*, const std::shared_ptr<project::AbstractLayer>&, int) override {}
  void SetLayer3D(AbstractPluginInstance*, const std::shared_ptr<project::AbstractLayer>&, bool) override {}
  void SetLayerParent(AbstractPluginInstance*, const std::shared_ptr<project::AbstractLayer>&,
                      const std::shared_ptr<project::AbstractLayer>&) override {}
  void SetLayerVisible(AbstractPluginInstance*, const std::shared_ptr<project::AbstractLayer>&, bool) override {}
  void RenameLayer(AbstractPluginInstance*, const std::shared_ptr<project::AbstractLayer>&, const std::wstring&) override {}
  void MoveLayerToIndex(AbstractPluginInstance*, const std::shared_ptr<project::CompositionAsset>&,
                        const std::shared_ptr<project::AbstractLayer>&, int) override {}
  void SetCTI(AbstractPluginInstance*, int) override {}
  void RequestBackgroundProcess(std::shared_ptr<project::EffectInstance>, int) override {}
  void PluginsLoaded() override {}

  // Every forwarded call in order, as "Name args" strings, so tests can compare the whole sequence
  // at once.
  std::vector<std::string> calls;
  // When true, every recording callback throws after it has logged its call. Tests set it to see
  // how each host entry turns an application failure into an answer code.
  bool fail = false;
  zytl::ZyID lastID;
  PropertyValue lastValue;

 private:
  // Logs before it throws, so a refused call still shows up in calls.
  void Record(const std::string& call) {
    calls.push_back(call);
    if (fail) throw std::runtime_error("application refused");
  }
};

// Gives the tests a QCoreApplication with a translator installed for its whole lifetime.
// Translated strings only change inside this scope; outside it, text comes back unchanged.
class ValuesTranslationScope {
 public:
  // Qt resolves installed translators through the application object, so app_ must already exist
  // when installTranslator runs. The destructor removes translator_ before the members are torn
  // down.
  ValuesTranslationScope() : app_(argc_, argv_) { QCoreApplication::installTranslator(&translator_); }
  ~ValuesTranslationScope() { QCoreApplication::removeTranslator(&translator_); }

 private:
  class Words : public QTranslator {
   public:
    // Only the context "Effect_TestPlugin" is handled. Any other context, or any unknown text,
    // gets an empty QString, which QTranslator treats as no translation, so the source text stays.
    QString translate(const char* context, const char* text, const char*, int n) const override {
      if (std::string(context) != "Effect_TestPlugin") return QString();
      if (std::string(text) == "Go") return "Bildfolgen";  // ten characters
      // A plural count (n >= 0) is appended after '#'. For example, "Move" with n 3 becomes
      // "Bewegen#3". A plain call passes a negative n and gets "Bewegen".
      if (std::string(text) == "Move") return n >= 0 ? "Bewegen#" + QString::number(n) : "Bewegen";
      if (std::string(text) == "Hello") return "Hallo";
      return QString();
    }
  };
  // These are declared before app_ so they are built before it. QCoreApplication takes argc by
  // reference and keeps argv, so both must outlive app_.
  int argc_ = 1;
  char arg0_[8] = "test";
  char* argv_[2] = {arg0_, nullptr};
  QCoreApplication app_;
  // Declared after app_, so it is destroyed first. It is also removed in the destructor body,
  // before either member goes.
  Words translator_;
};

// A plug-in file whose message 2 creates one control of every value type, an
// instance of it, and the host record and table of a call on that instance.
class InstanceCall {
 public:
  // Order matters here. The library is opened and reset, and the hooks point at Notify with this
  // object as user data, before the manager and the PluginFile exist. That way, the property query
  // the file triggers already creates the twelve controls. The instance gets a copy of the file's
  // properties. Passing withCallbacks false leaves the manager without an application, which is
  // the -12 case.
  explicit InstanceCall(bool withCallbacks = true)
      : handle_(dlopen(ValuesVariantPath("testplugin").c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) throw std::runtime_error(dlerror());
    reinterpret_cast<KvTestResetProc>(dlsym(handle_, KVTEST_RESET_SYMBOL))();
    setHooks_ = reinterpret_cast<KvTestSetHooksProc>(dlsym(handle_, KVTEST_SET_HOOKS_SYMBOL));
    setHooks_(nullptr, &InstanceCall::Notify, this);
    // When withCallbacks is false the manager receives a null callback object. Every entry that
    // must reach the application then answers -12.
    manager = PluginManager::Create(nullptr, L"/nonexistent", L"", L"Test Host", 2000,
                                    withCallbacks ? &callbacks : nullptr, 0, PluginManager::LogNothing, false, false,
                                    nullptr);
    // Waits for the manager's load to finish before the PluginFile is created.
    manager->WaitOnPluginLoad();
    file = std::make_unique<PluginFile>(platform::Utf8ToWide(ValuesVariantPath("testplugin")), manager.get());
    instance = std::make_shared<project::EffectInstance>(AbstractPluginInstance::KindEffect, project::NewObjectID(),
                                                         nullptr, manager.get(), zytl::ZyID(), zytl::ZyID(),
                                                         file->Properties()->Copy());
    host.manager = manager.get();
    host.pluginFile = file.get();
    host.instance = instance.get();
    // Calls start out as a property-changed message. Tests switch this to
    // KAVO_MSG_INSTANCE_RESTORED to check the silent restore path.
    host.message = KAVO_MSG_PROPERTY_CHANGED;
    // Zeroing first means any entry that FillCallbacks does not set is a null pointer rather than
    // garbage. The extended table is then linked through extensionAPI.
    std::memset(&api, 0, sizeof api);
    PluginHostAPI::FillCallbacks(api);
    PluginHostAPI::FillExtendedCallbacks(extended);
    api.extensionAPI = &extended;
  }
  // The PluginFile is released before the hooks are cleared and the library is closed. Nothing the
  // file holds into the plug-in is used after dlclose.
  ~InstanceCall() {
    file.reset();
    setHooks_(nullptr, nullptr, nullptr);
    dlclose(handle_);
  }
  // The instance's live property manager. Tests read static values and keyframe lists from it
  // directly to confirm what the table wrote.
  PropertyManager& Properties() { return *instance->Properties(); }
  KavoHost* H() { return &host; }

  // Declared first, so it is destroyed after the manager that holds a pointer to it.
  RecordingCallbacks callbacks;
  std::shared_ptr<PluginManager> manager;
  std::unique_ptr<PluginFile> file;
  std::shared_ptr<project::EffectInstance> instance;
  KavoHost host;
  tagKavoAPI api;
  tagKavoExtendedAPI extended;
  // The plug-in's own code for the instance messages.
  std::function<void(KavoHost* h, tagKavoAPI* api, int message)> onMessage;

 private:
  // The hook the plug-in calls for each message, with its own result. For the property query it
  // creates the controls and returns that result unchanged. For every other message it runs
  // onMessage, if one is set, and likewise passes result through.
  static int Notify(void* user, KavoHost* h, tagKavoAPI* api, int message, int result) {
    auto* self = static_cast<InstanceCall*>(user);
    if (message != KAVO_MSG_QUERY_PROPERTIES) {
      if (self->onMessage) self->onMessage(h, api, message);
      return result;
    }
    // Static so that the item values handed to CreateComboBox stay valid after this call. The
    // combo offers the values 5 and 6, and the round-trip test writes 6.
    static const int kItems[] = {5, 6};
    // "count" is created with 1 as its last argument. Refused writes later read back 1.
    api->CreateIntSlider(h, u"Count", nullptr, "count", 0x1, 0, 100, 1);
    api->CreateFloatSlider(h, u"Amount", nullptr, "amount", 0x1, 0, 1, 0.25f, 2);
    api->CreateAngle(h, u"Turn", "turn", 0x1, true, 0);
    api->CreateCheckBox(h, u"On", "on", 0x1, false);
    api->CreateComboBox(h, u"Mode", "mode", 0x1, u"A|B", kItems, 0);
    api->CreatePoint(h, u"Centre", "centre", 0x1, 0, 0);
    api->CreatePoint3D(h, u"Target", "target", 0x1, 0, 0, 0);
    api->CreateOrientation(h, u"Tilt", "tilt", 0x1, 0, 0, 0);
    api->CreateColorPicker(h, u"Tint", "tint", 0x1, 0, 0, 0);
    // "source" is created with no flag bits and "plain" with 0x10. The layer tests show that only
    // "source" has the ":IgnoreInvisible" companion.
    api->CreateLayerPicker(h, u"Source", "source", 0);
    api->CreateLayerPicker(h, u"Plain", "plain", 0x10);
    api->CreateSingleLineEditor(h, u"Title", "title", 0, u"");
    return result;
  }

  void* handle_;
  KvTestSetHooksProc setHooks_;
};

// A 36-character layer reference. Appending ":I" makes it 38, which the layer test checks.
const char kLayer[] = "0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8f9";

// Each value is written at time 0 without a key, so it becomes the static value. Reading at time
// 500 then returns the same value.
TEST(ParameterValues, ValuesOfEveryTypeRoundTripThroughTheTable) {
  InstanceCall call;
  tagKavoAPI& api = call.api;
  KavoHost* h = call.H();
  float x = 0.5f, y = -1.5f;
  float a = 10, b = 20, c = 30;
  float r = 0.25f, g = 0.5f, bl = 0.75f;
  const std::vector<int> results = {
      api.SetIntValue(h, "count", 0, 42, 0),
      api.SetFloatValue(h, "amount", 0, 0.75f, 0),
      api.SetAngleValue(h, "turn", 0, 720.0f, 0),
      api.SetBoolValue(h, "on", 0, true, 0),
      api.SetComboBoxValue(h, "mode", 0, 6, 0),
      api.SetPointValue(h, "centre", 0, &x, &y, 0),
      api.SetPointValue3D(h, "target", 0, 1, 2, 3, 0),
      api.SetOrientationValue(h, "tilt", 0, &a, &b, &c, 0),
      api.SetColorValue(h, "tint", 0, &r, &g, &bl, 0),
      api.SetLayerID(h, "source", 0, kLayer, 0),
      api.SetStringValue(h, "title", 0, u"Caf\u00e9 \U0001F600", 0),
  };
  EXPECT_EQ(results, std::vector<int>(results.size(), 0));

  EXPECT_EQ(api.IntValue(h, "count", 500), 42);
  EXPECT_EQ(api.FloatValue(h, "amount", 500), 0.75f);
  EXPECT_EQ(api.AngleValue(h, "turn", 500), 720.0f);
  EXPECT_TRUE(api.BoolValue(h, "on", 500));
  EXPECT_EQ(api.ComboBoxValue(h, "mode", 500), 6);
  float px = 0, py = 0;
  api.PointValue(h, "centre", 500, &px, &py);
  EXPECT_EQ(px, 0.5f);
  EXPECT_EQ(py, -1.5f);
  float p3[3] = {};
  api.PointValue3D(h, "target", 500, &p3[0], &p3[1], &p3[2]);
  // The three components are folded into one number: 1 + 2*10 + 3*100 = 321. This catches any
  // swapped axis.
  EXPECT_EQ(p3[0] + p3[1] * 10 + p3[2] * 100, 321.0f);
  float o[3] = {};
  api.OrientationValue(h, "tilt", 500, &o[0], &o[1], &o[2]);
  // Folded the same way: 10 + 20*10 + 30*100 = 3210.
  EXPECT_EQ(o[0] + o[1] * 10 + o[2] * 100, 3210.0f);
  float col[3] = {};
  api.ColorValue(h, "tint", 500, &col[0], &col[1], &col[2]);
  EXPECT_FLOAT_EQ(col[0], 0.25f);
  EXPECT_FLOAT_EQ(col[2], 0.75f);
  char reference[40];
  api.LayerID(h, "source", 500, reference);
  EXPECT_STREQ(reference, kLayer);
  int length = 0;
  ASSERT_EQ(api.StringValueLength(h, "title", 500, &length), 0);
  EXPECT_EQ(length, 7);  // UTF-16 units: the emoji takes two
  // The buffer is sized to exactly the length StringValueLength reported. That proves the reported
  // length is enough to hold the string.
  std::u16string buffer(length, u'.');
  ASSERT_EQ(api.StringValue(h, "title", 500, buffer.data()), 0);
  EXPECT_EQ(buffer, u"Caf\u00e9 \U0001F600");

  // Every write told the instance, with the reason of the moment.
  const auto changes = call.instance->ReportedChanges();
  // One reported change per successful write. The first carries reason 0, the reason in force when
  // no change reason is set.
  ASSERT_EQ(changes.size(), results.size());
  EXPECT_EQ(changes[0], std::make_pair(std::string("count"), 0));
  // No edit link is set, so the engine stores the values itself and the application hears nothing.
  EXPECT_TRUE(call.callbacks.calls.empty());
}

// SyncData sends KAVO_MSG_SYNC_DATA, and the plug-in writes two keys from inside its own message.
// Both writes count as reported changes.
TEST(ParameterValues, APluginWritesThroughItsOwnCallsAndARestoreIsSilent) {
  InstanceCall call;
  std::vector<int> results;
  call.onMessage = [&](KavoHost* h, tagKavoAPI* api, int message) {
    if (message == KAVO_MSG_SYNC_DATA) {
      results.push_back(api->SetFloatValue(h, "amount", 0, 0.5f, 0x10));
      // Flag 0x10 makes a key. Keys at 0 (0.5) and 1000 (1.0) give 0.5 + 0.5 * 500/1000 = 0.75 at
      // time 500, read back as 75 after scaling by 100.
      results.push_back(api->SetFloatValue(h, "amount", 1000, 1.0f, 0x10));
      results.push_back(api->GetNumberOfKeyframes(h, "amount"));
      results.push_back(api->GetKeyframeTime(h, "amount", 1));
      results.push_back(static_cast<int>(api->FloatValue(h, "amount", 500) * 100));
    } else if (message == KAVO_MSG_INSTANCE_RESTORED) {
      results.push_back(api->SetIntValue(h, "count", 0, 12, 0));
      results.push_back(api->IntValue(h, "count", 0));
    } else if (message == KAVO_MSG_SERIALIZE_INSTANCE_DATA) {
      static const unsigned char kBytes[] = {9, 8, 7};
      results.push_back(api->SerializeInstanceBytes(h, kBytes, 3));
    }
  };
  call.file->SyncData(call.instance.get());
  EXPECT_EQ(results, (std::vector<int>{0, 0, 2, 1000, 75}));
  EXPECT_EQ(call.instance->ReportedChanges().size(), 2u);

  results.clear();
  // During KAVO_MSG_INSTANCE_RESTORED the write takes effect and reads back as 12. The reported
  // count stays at 2.
  call.file->NotifyInstanceRestored(call.instance.get(), project::AbstractPlugin::VersionInfo{});
  EXPECT_EQ(results, (std::vector<int>{0, 12}));
  EXPECT_EQ(call.instance->ReportedChanges().size(), 2u);  // the restore told nobody

  results.clear();
  project::XmlDocument document;
  project::XmlNode node = document.CreateRoot("Effect");
  // The bytes the plug-in serializes during KAVO_MSG_SERIALIZE_INSTANCE_DATA land in the node
  // passed to SerializeInstanceData.
  call.file->SerializeInstanceData(call.instance.get(), document, node);
  EXPECT_EQ(results, std::vector<int>{0});
  EXPECT_EQ(project::PluginInstance::ReadInstanceBytes(node), (std::vector<unsigned char>{9, 8, 7}));
}

// A write without flag 0x10 on a property with no keys replaces the static value, whatever the
// time. With 0x10 it adds a key and leaves the static value as it was.
TEST(ParameterValues, StaticWritesAndKeyframeWrites) {
  InstanceCall call;
  tagKavoAPI& api = call.api;
  KavoHost* h = call.H();
  PropertyManager& props = call.Properties();

  ASSERT_EQ(api.SetFloatValue(h, "amount", 1000, 0.5f, 0), 0);
  EXPECT_TRUE(props.IsStatic("amount"));
  EXPECT_EQ(props.StaticValue("amount"), PropertyValue(0.5f));
  EXPECT_EQ(api.GetNumberOfKeyframes(h, "amount"), 0);

  ASSERT_EQ(api.SetFloatValue(h, "amount", 1000, 0.6f, 0x10), 0);
  EXPECT_EQ(props.StaticValue("amount"), PropertyValue(0.5f));
  ASSERT_EQ(api.GetNumberOfKeyframes(h, "amount"), 1);
  EXPECT_EQ(api.GetKeyframeTime(h, "amount", 0), 1000);

  // Keyed now: a plain write at a key's time replaces it, elsewhere adds one.
  ASSERT_EQ(api.SetFloatValue(h, "amount", 1000, 0.9f, 0), 0);
  EXPECT_EQ(api.GetNumberOfKeyframes(h, "amount"), 1);
  EXPECT_EQ(api.FloatValue(h, "amount", 1000), 0.9f);
  // Overwriting a key through a plain write marks that key as changed.
  EXPECT_TRUE(props.KeyFrames("amount")->Get(1000)->IsChanged());
  ASSERT_EQ(api.SetFloatValue(h, "amount", 3000, 0.1f, 0), 0);
  // Written after 3000, yet listed at index 1. The key list is kept sorted by time, not by order
  // of writing.
  ASSERT_EQ(api.SetFloatValue(h, "amount", 2000, 0.2f, 0), 0);
  ASSERT_EQ(api.GetNumberOfKeyframes(h, "amount"), 3);
  EXPECT_EQ(api.GetKeyframeTime(h, "amount", 1), 2000);
  EXPECT_EQ(api.GetKeyframeTime(h, "amount", 2), 3000);

  // Indices outside the list and unknown names answer -10 and 0.
  for (int index : {-1, 3, 1000}) EXPECT_EQ(api.GetKeyframeTime(h, "amount", index), -10) << index;
  EXPECT_EQ(api.GetKeyframeTime(h, "nothing", 0), -10);
  EXPECT_EQ(api.GetKeyframeTime(h, nullptr, 0), -10);
  EXPECT_EQ(api.GetNumberOfKeyframes(h, "nothing"), 0);
  EXPECT_EQ(api.GetNumberOfKeyframes(h, nullptr), 0);
}

// NaN or an infinity in any component is refused with -10. Nothing is stored, and even with flag
// 0x10 no key is created.
TEST(ParameterValues, NonFiniteWritesAreRefusedAndTheValueStays) {
  InstanceCall call;
  tagKavoAPI& api = call.api;
  KavoHost* h = call.H();
  PropertyManager& props = call.Properties();
  ASSERT_EQ(api.SetFloatValue(h, "amount", 0, 0.5f, 0), 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  float x = 1, y = nan;
  float r = 0, g = inf, b = 0;
  const std::vector<int> results = {
      api.SetFloatValue(h, "amount", 0, nan, 0),
      api.SetFloatValue(h, "amount", 1000, -inf, 0x10),
      api.SetPointValue(h, "centre", 0, &x, &y, 0),
      api.SetPointValue3D(h, "target", 0, 0, inf, 0, 0),
      api.SetColorValue(h, "tint", 0, &r, &g, &b, 0),
  };
  EXPECT_EQ(results, std::vector<int>(results.size(), -10));
  EXPECT_EQ(props.StaticValue("amount"), PropertyValue(0.5f));
  EXPECT_EQ(api.GetNumberOfKeyframes(h, "amount"), 0);
  EXPECT_EQ(props.StaticValue("centre"), PropertyValue(project::Point2D(0, 0)));
}

// Reasons 1, 2 and 4 refuse the write with 2 and leave "count" at its default 1. Reasons 0 and 3
// accept it, and the reported change carries that reason.
TEST(ParameterValues, WritesDuringAnotherChangeReasonAreRefused) {
  const struct {
    int reason;
    int result;
  } cases[] = {{0, 0}, {1, 2}, {2, 2}, {3, 0}, {4, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    InstanceCall call;
    if (c.reason != 0) call.manager->SetPropertyChangeReason(c.reason);
    EXPECT_EQ(call.api.SetIntValue(call.H(), "count", 0, 77, 0), c.result);
    EXPECT_EQ(call.api.IntValue(call.H(), "count", 0), c.result == 0 ? 77 : 1);
    const auto changes = call.instance->ReportedChanges();
    if (c.result == 0) {
      ASSERT_EQ(changes.size(), 1u);
      EXPECT_EQ(changes[0].second, c.reason);
    } else {
      EXPECT_TRUE(changes.empty());
    }
    // The reason is reset so it does not leak into later code that shares the manager.
    if (c.reason != 0) call.manager->ResetPropertyChangeReason();
  }
}

// With an active link, the write is handed to SetPropertyValue with the ID, the time, the value,
// and flags 0x10 and 0x8 mapped to makeKey and bit3. The engine keeps the old value and creates no
// key. It reports the change with reason 3.
TEST(ParameterValues, AnActiveEditLinkHandsTheWriteToTheApplication) {
  const struct {
    int flags;
    const char* seen;
  } cases[] = {{0x0, "SetPropertyValue count 250 makeKey=0 bit3=0"},
               {0x10, "SetPropertyValue count 250 makeKey=1 bit3=0"},
               {0x8, "SetPropertyValue count 250 makeKey=0 bit3=1"},
               {0x18, "SetPropertyValue count 250 makeKey=1 bit3=1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    InstanceCall call;
    project::EditLink link(true);
    call.instance->SetEditLink(&link);
    EXPECT_EQ(call.api.SetIntValue(call.H(), "count", 250, 9, c.flags), 0);
    EXPECT_EQ(call.callbacks.calls, std::vector<std::string>{c.seen});
    EXPECT_EQ(call.callbacks.lastID, call.instance->ID());
    EXPECT_EQ(call.callbacks.lastValue, PropertyValue(9));
    // The engine wrote nothing itself.
    EXPECT_EQ(call.Properties().StaticValue("count"), PropertyValue(1));
    EXPECT_EQ(call.api.GetNumberOfKeyframes(call.H(), "count"), 0);
    EXPECT_EQ(call.instance->ReportedChanges(), (std::vector<std::pair<std::string, int>>{{"count", 3}}));
  }

  // An inactive link behaves like no link: the engine stores 9 itself and the application sees
  // nothing.
  InstanceCall inactive;
  project::EditLink off(false);
  inactive.instance->SetEditLink(&off);
  EXPECT_EQ(inactive.api.SetIntValue(inactive.H(), "count", 0, 9, 0), 0);
  EXPECT_TRUE(inactive.callbacks.calls.empty());
  EXPECT_EQ(inactive.api.IntValue(inactive.H(), "count", 0), 9);

  // When the application throws, the write answers 2 and no change is reported.
  InstanceCall refusing;
  project::EditLink on(true);
  refusing.instance->SetEditLink(&on);
  refusing.callbacks.fail = true;
  EXPECT_EQ(refusing.api.SetIntValue(refusing.H(), "count", 0, 9, 0), 2);
  EXPECT_TRUE(refusing.instance->ReportedChanges().empty());
}

// Values set while host.message is KAVO_MSG_INSTANCE_RESTORED report no change. With an active
// link both writes still go to the application. Without one, the engine stores them.
TEST(ParameterValues, ARestoreChangesValuesWithoutNotifications) {
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked);
    InstanceCall call;
    project::EditLink link(true);
    if (linked) call.instance->SetEditLink(&link);
    call.host.message = KAVO_MSG_INSTANCE_RESTORED;
    EXPECT_EQ(call.api.SetFloatValue(call.H(), "amount", 0, 0.5f, 0), 0);
    EXPECT_EQ(call.api.SetBoolValue(call.H(), "on", 0, true, 0x10), 0);
    EXPECT_TRUE(call.instance->ReportedChanges().empty());
    if (linked) {
      EXPECT_EQ(call.callbacks.calls.size(), 2u);
    } else {
      EXPECT_EQ(call.api.FloatValue(call.H(), "amount", 0), 0.5f);
    }
  }
}

// With no application object, every write and every forwarded call answers -12. Writes also leave
// the value at its default of 1, because nothing stores it.
TEST(ParameterValues, WithoutApplicationCallbacksWritesAndForwardsAnswerMinus12) {
  InstanceCall call(false);
  tagKavoAPI& api = call.api;
  KavoHost* h = call.H();
  float x = 1, y = 2;
  tagPropertyState state{1};
  const std::vector<int> results = {
      api.SetIntValue(h, "count", 0, 5, 0),
      api.SetPointValue(h, "centre", 0, &x, &y, 0),
      api.SetLayerID(h, "source", 0, kLayer, 0),
      api.SetStringValue(h, "title", 0, u"x", 0),
      api.BeginTransaction(h, "Move"),
      api.EndTransaction(h),
      api.SetKeyFrameTemporalInterpolationType(h, "count", 0, 1),
      api.DeleteKeyFrame(h, "count", 0),
      api.DeleteAllKeyFrames(h, "count"),
      api.CopyKeyFrame(h, "count", 0, "count", 10),
      api.GetPropertyState(h, "count", &state),
      api.extensionAPI->SetHistogramViewMode(h, "count", 1),
  };
  EXPECT_EQ(results, std::vector<int>(results.size(), -12));
  // GetPropertyState still writes the state, setting shown to 0 when no application can answer.
  EXPECT_EQ(state.shown, 0);
  EXPECT_EQ(api.IntValue(h, "count", 0), 1);
  // The instance keeps the state it was given.
  state.shown = 0;
  EXPECT_EQ(api.SetPropertyState(h, "count", &state), -12);
  // SetPropertyState records the state on the instance even though it answers -12.
  EXPECT_EQ(call.instance->PropertyState("count"), 0);
}

TEST(ParameterValues, UnknownNamesWrongTypesAndBadInputGetNeutralAnswers) {
  InstanceCall call;
  tagKavoAPI& api = call.api;
  KavoHost* h = call.H();
  ASSERT_EQ(api.SetIntValue(h, "count", 0, 42, 0), 0);

  // Getters of an unknown name or another type: neutral results, outputs untouched.
  EXPECT_EQ(api.IntValue(h, "nothing", 0), 0);
  EXPECT_EQ(api.IntValue(h, "amount", 0), 0);
  EXPECT_EQ(api.IntValue(h, nullptr, 0), 0);
  EXPECT_EQ(api.FloatValue(h, "count", 0), 0.0f);
  EXPECT_FALSE(api.BoolValue(h, "count", 0));
  float x = -7, y = -7, z = -7;
  api.PointValue(h, "count", 0, &x, &y);
  api.PointValue3D(h, "nothing", 0, &x, &y, &z);
  api.OrientationValue(h, "centre", 0, &x, &y, &z);
  api.ColorValue(h, "tilt", 0, &x, &y, &z);
  // Each output started at -7, so a sum of -21 means none of the four wrong-type or unknown reads
  // touched them.
  EXPECT_EQ(x + y + z, -21.0f);
  char reference[40];
  std::memset(reference, 'q', sizeof reference);
  api.LayerID(h, "count", 0, reference);
  api.LayerID(h, "nothing", 0, reference);
  // A null output buffer is accepted and nothing is written.
  api.LayerID(h, "source", 0, nullptr);
  EXPECT_EQ(reference[0], 'q');
  int length = -3;
  EXPECT_EQ(api.StringValueLength(h, "count", 0, &length), -10);
  EXPECT_EQ(api.StringValueLength(h, "title", 0, nullptr), -10);
  // The length output is left as it was when the call fails.
  EXPECT_EQ(length, -3);
  char16_t text[8] = u"abcdefg";
  EXPECT_EQ(api.StringValue(h, "count", 0, text), -10);
  EXPECT_EQ(api.StringValue(h, "title", 0, nullptr), -10);

  // Setters: -10 and nothing changes.
  float p = 1;
  const std::vector<int> results = {
      api.SetFloatValue(h, "count", 0, 1.5f, 0),
      api.SetIntValue(h, "nothing", 0, 1, 0),
      api.SetIntValue(h, nullptr, 0, 1, 0),
      api.SetPointValue(h, "centre", 0, &p, nullptr, 0),
      api.SetColorValue(h, "tint", 0, &p, &p, nullptr, 0),
      api.SetLayerID(h, "source", 0, "not an identifier", 0),
      api.SetLayerID(h, "source", 0, "", 0),
      api.SetLayerID(h, "source", 0, nullptr, 0),
      api.SetLayerID(h, "count", 0, kLayer, 0),
      api.SetStringValue(h, "count", 0, u"x", 0),
      api.DeleteKeyFrame(h, nullptr, 0),
      api.CopyKeyFrame(h, "count", 0, nullptr, 0),
  };
  EXPECT_EQ(results, std::vector<int>(results.size(), -10));
  EXPECT_EQ(api.IntValue(h, "count", 0), 42);
  EXPECT_EQ(api.GetNumberOfKeyframes(h, "count"), 0);

  // A host record without an instance (the property query) has nothing to read.
  call.host.instance = nullptr;
  EXPECT_EQ(api.IntValue(h, "count", 0), 0);
  EXPECT_EQ(api.SetIntValue(h, "count", 0, 1, 0), -10);
  EXPECT_EQ(api.GetNumberOfKeyframes(h, "count"), 0);
}

// On read, the picker "source" reports ":I" after its reference while its companion bool
// "source:IgnoreInvisible" is on. On write, the suffix is skipped and the companion is left alone.
TEST(ParameterValues, LayerReferenceCarriesTheCompanionsShortSuffix) {
  InstanceCall call;
  tagKavoAPI& api = call.api;
  KavoHost* h = call.H();
  const std::string withSuffix = std::string(kLayer) + ":IgnoreInvisible";
  ASSERT_EQ(api.SetLayerID(h, "source", 0, withSuffix.c_str(), 0), 0);  // the suffix is read past
  ASSERT_EQ(api.SetLayerID(h, "plain", 0, kLayer, 0), 0);
  // Setting the picker left its companion alone.
  EXPECT_FALSE(api.BoolValue(h, "source:IgnoreInvisible", 0));

  const struct {
    const char* picker;
    bool companionOn;
    std::string reference;
  } cases[] = {{"source", false, kLayer},
               {"source", true, std::string(kLayer) + ":I"},
               {"plain", true, kLayer}};  // no companion
  // The companion is set on each pass. The last case leaves it on, so the read after the loop
  // returns 36 + 2 = 38 characters.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    api.SetBoolValue(h, "source:IgnoreInvisible", 0, c.companionOn, 0);
    char reference[40];
    std::memset(reference, 'q', sizeof reference);
    api.LayerID(h, c.picker, 0, reference);
    EXPECT_EQ(std::string(reference), c.reference);
  }
  char reference[40];
  api.LayerID(h, "source", 0, reference);
  EXPECT_EQ(std::strlen(reference), 38u);
}

// The buffer's usable size is taken from the length of the text already in it. With "Hello" (5
// units), buffers of 5 or 10 units receive the value. Buffers of 4 or 0 units get -9 and are left
// untouched.
TEST(ParameterValues, StringValueNeedsABufferHoldingAtLeastTheValuesLength) {
  InstanceCall call;
  tagKavoAPI& api = call.api;
  KavoHost* h = call.H();
  ASSERT_EQ(api.SetStringValue(h, "title", 0, u"Hello", 0), 0);
  const struct {
    const char16_t* buffer;
    int result;
    const char16_t* after;
  } cases[] = {{u"#####", 0, u"Hello"}, {u"##########", 0, u"Hello"}, {u"####", -9, u"####"}, {u"", -9, u""}};
  for (const auto& c : cases) {
    std::u16string buffer(c.buffer);
    // Gives the buffer room past its text, so the terminator written after "Hello" stays inside
    // allocated memory.
    buffer.reserve(16);
    EXPECT_EQ(api.StringValue(h, "title", 0, buffer.data()), c.result);
    EXPECT_EQ(std::u16string(buffer.c_str()), c.after);
  }
}

// Text written through SetStringValue is translated in the "Effect_TestPlugin" context before it
// is stored. A null string stores an empty value.
TEST(ParameterValues, SetStringValueStoresTheTranslation) {
  ValuesTranslationScope translations;
  InstanceCall call;
  ASSERT_EQ(call.api.SetStringValue(call.H(), "title", 0, u"Hello", 0), 0);
  EXPECT_EQ(call.Properties().StaticValue("title"), PropertyValue(std::wstring(L"Hallo")));
  ASSERT_EQ(call.api.SetStringValue(call.H(), "title", 0, nullptr, 0), 0);
  EXPECT_EQ(call.Properties().StaticValue("title"), PropertyValue(std::wstring()));
}

// The result, cut to capacity - 1 units plus a terminator, is written over the caller's buffer.
// Units past that are left alone.
TEST(ParameterValues, TranslationsFillTheCallersBufferWithinItsCapacity) {
  ValuesTranslationScope translations;
  InstanceCall call;
  const struct {
    const char* what;
    std::u16string before;  // the caller's buffer, 12 units
    int capacity;
    int n;
    std::u16string after;
  } cases[] = {
      {"fits", std::u16string(u"Go\0!!!!!!!!!", 12), 12, -1, std::u16string(u"Bildfolgen\0!", 12)},
      {"capacity 5", std::u16string(u"Go\0!!!!!!!!!", 12), 5, -1, std::u16string(u"Bild\0!!!!!!!", 12)},
      {"capacity 1", std::u16string(u"Go\0!!!!!!!!!", 12), 1, -1, std::u16string(u"\0o\0!!!!!!!!!", 12)},
      {"capacity 0", std::u16string(u"Go\0!!!!!!!!!", 12), 0, -1, std::u16string(u"Go\0!!!!!!!!!", 12)},
      {"negative", std::u16string(u"Go\0!!!!!!!!!", 12), -4, -1, std::u16string(u"Go\0!!!!!!!!!", 12)},
      {"plural", std::u16string(u"Move\0!!!!!!!", 12), 12, 3, std::u16string(u"Bewegen#3\0!!", 12)},
      {"unknown", std::u16string(u"Other\0!!!!!!", 12), 12, -1, std::u16string(u"Other\0!!!!!!", 12)},
      // Only the text inside the capacity is read ("Fra"): no translation.
      {"unterminated", std::u16string(u"Frames!!!!!!", 12), 3, -1, std::u16string(u"Fr\0mes!!!!!!", 12)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string buffer = c.before;
    if (c.n < 0)
      call.api.TranslateString(call.H(), buffer.data(), c.capacity);
    else
      call.api.TranslateStringN(call.H(), buffer.data(), c.capacity, c.n);
    EXPECT_EQ(buffer, c.after);
  }
  // A null buffer must not be written.
  call.api.TranslateString(call.H(), nullptr, 10);
}

// StringArgI and StringArgF fill only the lowest-numbered "%n" marker, in place, within the
// capacity. Floats are written in their short form, such as 2.5 or 0.25, and text beyond capacity
// - 1 units is dropped.
TEST(ParameterValues, PlaceMarkersAreFilledWithinTheCapacity) {
  InstanceCall call;
  const struct {
    const char* what;
    const char16_t* text;
    int capacity;
    bool isFloat;
    double value;
    std::u16string after;
  } cases[] = {
      {"int", u"Frame %1", 16, false, 42, u"Frame 42"},
      {"float", u"%1 px", 16, true, 2.5, u"2.5 px"},
      {"lowest marker", u"%2 of %1", 16, false, 7, u"%2 of 7"},
      {"no marker", u"Frame", 16, false, 42, u"Frame"},
      {"short float", u"%1", 16, true, 0.25, u"0.25"},
      {"cut", u"Frame %1", 8, false, 123, u"Frame 1"},
      // Not byte order marks: the plug-in's units come back as they were.
      {"leading U+FEFF", u"\uFEFF%1", 16, false, 7, u"\uFEFF7"},
      {"leading U+FFFE", u"\uFFFE%1 x", 16, true, 0.5, u"\uFFFE0.5 x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The text is placed at the front of a buffer of 16 '!' units and terminated there. The result
    // is then compared up to its first terminator.
    std::u16string buffer(16, u'!');
    const size_t length = std::char_traits<char16_t>::length(c.text);
    std::u16string(c.text).copy(buffer.data(), length);
    buffer[length] = u'\0';
    if (c.isFloat)
      call.api.StringArgF(call.H(), buffer.data(), c.capacity, static_cast<float>(c.value));
    else
      call.api.StringArgI(call.H(), buffer.data(), c.capacity, static_cast<int>(c.value));
    EXPECT_EQ(std::u16string(buffer.c_str()), c.after);
  }
  // A capacity below 1 writes nothing at all.
  std::u16string untouched = u"%1";
  call.api.StringArgI(call.H(), untouched.data(), 0, 5);
  call.api.StringArgF(call.H(), untouched.data(), -1, 5.0f);
  EXPECT_EQ(untouched, u"%1");
}

// The colour is stored as written, not linear. Reading it converts sRGB to linear only when the
// current project uses linear colour.
TEST(ParameterValues, ColourReadsFollowTheProjectsLinearSetting) {
  for (bool linear : {false, true}) {
    SCOPED_TRACE(linear);
    InstanceCall call;
    project::testing::ProjectBuilder builder;
    builder.LinearColor(linear);
    call.manager->SetCurrentUIProject(builder.Get());
    float r = 0.5f, g = 0.5f, b = 0.5f;
    ASSERT_EQ(call.api.SetColorValue(call.H(), "tint", 0, &r, &g, &b, 0), 0);
    float out[3] = {};
    call.api.ColorValue(call.H(), "tint", 0, &out[0], &out[1], &out[2]);
    EXPECT_FLOAT_EQ(out[0], linear ? project::KavoColor::SrgbToLinear(0.5f) : 0.5f);
    EXPECT_FALSE(boost::get<project::KavoColor>(call.Properties().StaticValue("tint")).IsLinear());
  }
}

// These calls go to the application even without an edit link. The transaction name "Move" is
// translated, and a null name arrives as an empty string.
TEST(ParameterValues, TransactionsAndKeyframeEditsAreForwardedToTheApplication) {
  ValuesTranslationScope translations;
  InstanceCall call;
  tagKavoAPI& api = call.api;
  KavoHost* h = call.H();
  const std::vector<int> results = {
      api.BeginTransaction(h, "Move"),
      api.SetKeyFrameTemporalInterpolationType(h, "count", 100, 3),
      api.DeleteKeyFrame(h, "count", 100),
      api.DeleteAllKeyFrames(h, "amount"),
      api.CopyKeyFrame(h, "count", 100, "amount", 200),
      api.EndTransaction(h),
      api.BeginTransaction(h, nullptr),
  };
  EXPECT_EQ(results, std::vector<int>(results.size(), 0));
  EXPECT_EQ(call.callbacks.calls,
            (std::vector<std::string>{"BeginTransaction Bewegen", "SetKeyFrameTemporalInterpolationType count 100 3",
                                      "DeleteKeyFrame count 100", "DeleteAllKeyFrames amount",
                                      "CopyKeyFrame count 100 amount 200", "EndTransaction", "BeginTransaction "}));

  // Once the application throws, transactions and keyframe edits answer -10. Property-state reads
  // and histogram mode answer -1.
  call.callbacks.fail = true;
  EXPECT_EQ(api.BeginTransaction(h, "Move"), -10);
  EXPECT_EQ(api.EndTransaction(h), -10);
  EXPECT_EQ(api.DeleteKeyFrame(h, "count", 0), -10);
  tagPropertyState state{1};
  EXPECT_EQ(api.GetPropertyState(h, "count", &state), -1);
  EXPECT_EQ(api.extensionAPI->SetHistogramViewMode(h, "count", 2), -1);
}

// GetPropertyState overwrites the caller's 7 with the application's answer of 1. A null state
// pointer answers -10.
TEST(ParameterValues, PropertyStatesGoToTheInstanceAndTheLinkedApplication) {
  InstanceCall call;
  tagKavoAPI& api = call.api;
  KavoHost* h = call.H();
  tagPropertyState state{7};
  EXPECT_EQ(api.GetPropertyState(h, "count", &state), 0);
  EXPECT_EQ(state.shown, 1);
  EXPECT_EQ(api.GetPropertyState(h, "count", nullptr), -10);

  // No project: the state goes to the instance; without an active link the
  // application is not told and the answer is -12.
  state.shown = 0;
  EXPECT_EQ(api.SetPropertyState(h, "source", &state), -12);
  EXPECT_EQ(call.instance->PropertyState("source"), 0);
  project::EditLink link(true);
  call.instance->SetEditLink(&link);
  state.shown = 1;
  call.callbacks.calls.clear();
  EXPECT_EQ(api.SetPropertyState(h, "source", &state), 0);
  EXPECT_EQ(call.instance->PropertyState("source"), 1);
  EXPECT_EQ(call.callbacks.calls, std::vector<std::string>{"SetPropertyState source 1"});
  EXPECT_EQ(api.SetPropertyState(h, "count", nullptr), -10);
}

// With an active link, a layer picker on an effect whose parent timeline is a sequence keeps state
// 1 and the application is not told. A slider on a sequence, or a picker in a composition, stores
// the requested 0 and produces one callback.
TEST(ParameterValues, LayerPickersOfEffectsOutsideCompositionsKeepTheirState) {
  const struct {
    const char* what;
    bool onSequence;
    const char* name;
    uint8_t stateAfter;
  } cases[] = {{"picker on a sequence clip", true, "source", 1},
               {"slider on a sequence clip", true, "count", 0},
               {"picker in a composition", false, "source", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InstanceCall call;
    project::testing::ProjectBuilder builder;
    const auto sequence = builder.Sequence(640, 360, 25.0, 100);
    const auto composition = builder.Composition(L"Comp", 640, 360, 25.0, 100);
    call.instance->SetParentTimelineID(c.onSequence ? sequence->ID() : composition->ID());
    call.manager->SetCurrentUIProject(builder.Get());
    project::EditLink link(true);
    call.instance->SetEditLink(&link);
    tagPropertyState state{0};
    EXPECT_EQ(call.api.SetPropertyState(call.H(), c.name, &state), 0);
    EXPECT_EQ(call.instance->PropertyState(c.name), c.stateAfter);
    EXPECT_EQ(call.callbacks.calls.size(), c.stateAfter == 1 ? 0u : 1u);
  }
}

// Called directly, the entry writes into the host record's own xmlNode, and every byte value,
// including 250, reads back intact. A null pointer or a negative count answers -10.
TEST(ParameterValues, InstanceBytesGoIntoTheDocumentOfTheCall) {
  InstanceCall call;
  call.host.xmlNode = call.host.xmlDocument.CreateRoot("Effect");
  const unsigned char bytes[] = {1, 2, 3, 250};
  EXPECT_EQ(PluginHostAPI::SerializeInstanceBytes(call.H(), bytes, 4), 0);
  EXPECT_EQ(project::PluginInstance::ReadInstanceBytes(call.host.xmlNode),
            (std::vector<unsigned char>{1, 2, 3, 250}));
  EXPECT_EQ(PluginHostAPI::SerializeInstanceBytes(call.H(), nullptr, 4), -10);
  EXPECT_EQ(PluginHostAPI::SerializeInstanceBytes(call.H(), bytes, -1), -10);
}

// The mode goes to the application with no edit link, and the call answers 0.
TEST(ParameterValues, HistogramViewModeReachesTheApplication) {
  InstanceCall call;
  EXPECT_EQ(call.api.extensionAPI->SetHistogramViewMode(call.H(), "histogram", 2), 0);
  EXPECT_EQ(call.callbacks.calls, std::vector<std::string>{"SetHistogramViewMode histogram 2"});
}

}  // namespace
}  // namespace kavo::pendrel
