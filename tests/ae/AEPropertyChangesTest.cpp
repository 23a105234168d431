// Property changes of an After Effects-style effect: which commands a
// change sends, the write-back of the copies the plug-in changed (per type,
// directly or through the application), and the generic call.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "siblings/project/plugins/EditLink.h"
#include "siblings/project/properties/KeyFrameList.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "tests/ae/AERenderFixture.h"

namespace {

using pendrel::test::AERenderFixture;
namespace project = kavo::project;

// The plug-in's parameter ids, which are also their indices and names.
enum SuperviseParam { kSupLayer = 1, kSupSlider, kSupFixed, kSupAngle, kSupCheckbox, kSupColor, kSupPoint, kSupPopup,
                      kSupFloat, kSupPoint3D, kSupPlain };

// The instance is set up in the constructor and the log is then deleted, so each test sees only
// the commands sent by its own calls and none from setup.
class SuperviseFixture : public AERenderFixture {
 public:
  explicit SuperviseFixture(const char* plugin = "ae_supervise")
      : AERenderFixture(plugin, 25.0, GL_RGBA8, "PENDREL_AE_SUPERVISE_LOG") {
    Effect().SetupInstance(&Instance());
    ClearLog();
  }
  void SetMode(int mode) {
    // Calls an exported function of the copy already loaded for this fixture. A failed ASSERT
    // returns only from this helper, and the test goes on.
    auto set = reinterpret_cast<void (*)(int)>(PluginSymbol("AESuperviseSetMode"));
    ASSERT_NE(set, nullptr);
    set(mode);
  }
  void Change(const char* name, int reason = 0, int time = 1000) {
    // Sends a change of the named property at `time` milliseconds with 25 as the rate argument.
    // The remaining arguments are null, false or empty.
    File().NotifyPropertyChanged(&Instance(), name, reason, nullptr, time, 25, false, nullptr, {});
  }
  project::PropertyManager& Values() { return *Instance().Properties(); }
  // The first word of each log line.
  std::vector<std::string> Commands() const {
    std::vector<std::string> words;
    // When a line has no space, find returns npos and substr keeps the whole line as the command.
    for (const std::string& line : Log()) words.push_back(line.substr(0, line.find(' ')));
    return words;
  }
};

using Commands = std::vector<std::string>;

// With reason 0, ae_supervise sends "changed" and "update" only for a supervised parameter, sends
// the update alone for a parent-layer change, and sends nothing otherwise. ae_supervise_upd sends
// the update for every name, even one naming no parameter. A nonzero reason sends nothing in
// either plug-in. Each case builds a fresh fixture, and with it a fresh copy of the plug-in, so
// globals and log start empty.
TEST(AEPropertyChanges, WhichCommandsAChangeSends) {
  struct Case {
    const char* plugin;
    const char* name;
    int reason;
    Commands sent;
  } cases[] = {
      {"ae_supervise", "11", 0, {}},                          // not supervised, no update flag
      {"ae_supervise", "2", 0, {"changed", "update"}},        // supervised: both, even without the flag
      {"ae_supervise", "Effect_Parent_Layer", 0, {"update"}}, // parent change: the update only
      {"ae_supervise", "2", 1, {}},                           // another reason: nothing
      {"ae_supervise", "1:IgnoreInvisible", 0, {}},           // names no parameter
      {"ae_supervise_upd", "11", 0, {"update"}},
      {"ae_supervise_upd", "Effect_Parent_Layer", 0, {"update"}},
      {"ae_supervise_upd", "1:IgnoreInvisible", 0, {"update"}},
      {"ae_supervise_upd", "5", 0, {"changed", "update"}},
      {"ae_supervise_upd", "5", 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.plugin) + " " + c.name + " reason " + std::to_string(c.reason));
    SuperviseFixture f(c.plugin);
    f.SetMode(2);
    f.Change(c.name, c.reason);
    EXPECT_EQ(f.Commands(), c.sent);
  }
}

TEST(AEPropertyChanges, TheChangedCallSeesTheTimeBaseAndTheCheckedOutCopies) {
  SuperviseFixture f;
  f.SetMode(2);
  f.Values().SetStaticValue("2", project::PropertyValue(17));
  // On a composition layer the plug-in is told the layer's size.
  f.Instance().SetInComposition(true);
  f.Change("2", 0, 1000);
  // 25 fps: step 1024, scale 25600; 1000 ms is frame 25.
  const std::vector<std::string> log = f.Log();
  // Exactly two lines: "changed" comes first and "update" second.
  ASSERT_EQ(log.size(), 2u);
  // slider=17 shows that the static value set above reached the plug-in's copy. size=100x50 is the
  // fixture composition's size. The 11 parameter ids start at 1, so params=12 counts one more
  // parameter before them.
  EXPECT_EQ(log[0], "changed index=2 time=25600 step=1024 scale=25600 size=100x50 params=12 slider=17 checkbox=0");
  EXPECT_EQ(log[1], "update time=25600 params=12 slider=17");
}

// In mode 0 the plug-in changes each copy and the host writes it back according to its type. The
// animated slider gets a new key at the change time, so keys at 0 and 2000 become 0, 1000 and
// 2000. Static properties take the new value and stay static.
TEST(AEPropertyChanges, ChangedCopiesAreWrittenBackByType) {
  SuperviseFixture f;
  f.SetMode(0);
  project::PropertyManager& v = f.Values();
  // Points are read before the change so that the checks below compare offsets rather than fixed
  // defaults.
  const auto point = project::ValueAtTimeAs<project::Point2D>(v, "7", 0);
  const auto point3D = project::ValueAtTimeAs<project::Point3D>(v, "10", 0);
  // The slider is animated: its value goes into a key at the change time.
  v.KeyFrames("2")->Set(0, project::PropertyValue(1));
  v.KeyFrames("2")->Set(2000, project::PropertyValue(3));
  f.Change("5");
  // Matches the default time of Change, so values are read at the moment they were written.
  const int ms = 1000;
  EXPECT_EQ(project::ValueAtTimeAs<int>(v, "2", ms), 42);
  EXPECT_EQ(v.KeyFrames("2")->Locations(), (std::vector<int>{0, 1000, 2000}));
  EXPECT_FLOAT_EQ(project::ValueAtTimeAs<float>(v, "3", ms), 2.5f);
  EXPECT_FLOAT_EQ(project::ValueAtTimeAs<float>(v, "4", ms), 45.0f);
  EXPECT_TRUE(project::ValueAtTimeAs<bool>(v, "5", ms));
  EXPECT_TRUE(v.IsStatic("5")) << "a static property stays static";
  const auto color = project::ValueAtTimeAs<project::KavoColor>(v, "6", false, ms);
  EXPECT_NEAR(color.R(false), 0.2f, 1e-6f);
  EXPECT_NEAR(color.G(false), 0.4f, 1e-6f);
  EXPECT_NEAR(color.B(false), 0.6f, 1e-6f);
  EXPECT_EQ(project::ValueAtTimeAs<int>(v, "8", ms), 3);
  EXPECT_FLOAT_EQ(project::ValueAtTimeAs<float>(v, "9", ms), 0.25f);
  // Points move in the plug-in's frame (y down): +10, +20 there is +10, -20 here.
  const auto movedPoint = project::ValueAtTimeAs<project::Point2D>(v, "7", ms);
  // The plug-in's y runs downward, so its +20 in y shows here as -20. For the 3D point, its +2 and
  // +3 show as -2 and -3 in y and z, while x keeps its sign.
  EXPECT_NEAR(movedPoint.x, point.x + 10.0f, 1e-3f);
  EXPECT_NEAR(movedPoint.y, point.y - 20.0f, 1e-3f);
  const auto moved3D = project::ValueAtTimeAs<project::Point3D>(v, "10", ms);
  EXPECT_NEAR(moved3D.x, point3D.x + 1.0f, 1e-3f);
  EXPECT_NEAR(moved3D.y, point3D.y - 2.0f, 1e-3f);
  EXPECT_NEAR(moved3D.z, point3D.z - 3.0f, 1e-3f);
  for (const char* name : {"3", "4", "5", "6", "7", "8", "9", "10"}) EXPECT_TRUE(v.IsStatic(name)) << name;
  // The unsupervised slider was not flagged: untouched.
  EXPECT_EQ(project::ValueAtTimeAs<int>(v, "11", ms), 5);
}

// Mode 1 flags copies without changing them, so each value must make the round trip through the
// plug-in's format exactly. This includes negative and fractional point coordinates, where y is
// flipped going out and flipped back. PropertyValue equality is used with no tolerance, so any
// rounding in that conversion fails here.
TEST(AEPropertyChanges, ACopyFlaggedButUnchangedKeepsItsValue) {
  SuperviseFixture f;
  f.SetMode(1);
  project::PropertyManager& v = f.Values();
  v.SetStaticValue("7", project::PropertyValue(project::Point2D(-12.5f, 30.25f)));
  v.SetStaticValue("10", project::PropertyValue(project::Point3D(7.0f, -8.5f, 40.0f)));
  v.SetStaticValue("3", project::PropertyValue(-3.25f));
  const std::vector<std::string> names = {"2", "3", "4", "5", "6", "7", "8", "9", "10"};
  std::vector<project::PropertyValue> before;
  for (const std::string& name : names) before.push_back(v.ValueAtTime(name, false, 1000));
  f.Change("2");
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_TRUE(v.ValueAtTime(names[i], false, 1000) == before[i]) << names[i];
}

// With an active edit link, write-back goes through the application's callbacks: one
// SetPropertyValue per changed property, in id order 2 to 10, at 1000 ms. The unflagged 11 is
// absent. Afterwards the value of 2 still reads 42. The link is cleared before `link` goes out of
// scope, because the instance holds only its address.
TEST(AEPropertyChanges, AnActiveEditLinkTakesTheValues) {
  SuperviseFixture f;
  f.SetMode(0);
  f.Callbacks().SetProject(f.TheProject());
  project::EditLink link(true);
  f.Instance().EditLink() = &link;
  f.Change("5");
  f.Instance().EditLink() = nullptr;
  std::vector<std::string> calls;
  for (const std::string& call : f.Callbacks().Calls())
    if (call.rfind("SetPropertyValue", 0) == 0) calls.push_back(call);
  const std::string id = f.Instance().ID().ToString();
  std::vector<std::string> expected;
  for (const char* name : {"2", "3", "4", "5", "6", "7", "8", "9", "10"})
    expected.push_back("SetPropertyValue(" + id + ", " + name + ", 1000, nokey, 1)");
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(project::ValueAtTimeAs<int>(f.Values(), "2", 1000), 42);
}

// The generic call returns PF_Err_NONE. The plug-in receives the same `extra` pointer and the time
// value and scale given here; the expected line prints the pointer with the same %p format the
// plug-in uses.
TEST(AEPropertyChanges, TheGenericCallHandsItsExtraThroughAndAnswersZero) {
  SuperviseFixture f;
  int extra = 0;
  const A_Time time{2048, 25600};
  EXPECT_EQ(f.File().EffectCallGeneric(&f.Instance(), &time, PF_Cmd_COMPLETELY_GENERAL, &extra), PF_Err_NONE);
  // 96 characters hold the fixed text, one pointer and two numbers.
  char expected[96];
  std::snprintf(expected, sizeof expected, "generic extra=%p time=2048 scale=25600", static_cast<void*>(&extra));
  EXPECT_EQ(f.Log(), std::vector<std::string>{expected});
  // The brackets send nothing.
  f.ClearLog();
  // Begin and end of a property change are accepted, yet neither one makes the plug-in log
  // anything.
  f.File().NotifyBeginPropertyChanged(&f.Instance(), 0);
  f.File().NotifyEndPropertyChanged(&f.Instance(), 0);
  EXPECT_TRUE(f.Log().empty());
}

}  // namespace
