// Position rescaling of the 2D, geometry and video-transition adapters, and
// the parent notification of the visual adapters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/host/KavoHost.h"
#include "engine/manager/PluginManager.h"
#include "engine/manager/WrapPluginFile.h"
#include "engine/pluginfile/PluginFile.h"
#include "examples/testplugin/KvTestPlugin.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/KeyFrame.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "tests/engine/support/EngineFixtures.h"
#include "tests/engine/support/TestPluginProbe.h"

namespace kavo::pendrel {
namespace {

using project::AbstractPlugin;
using project::EffectInstance;
using project::Point2D;
using project::PropertyManager;
using enginetest::MakeInstance;
using enginetest::MakeManager;
using enginetest::Probe;
using Size = zytl::matl::ZyPoint<2, float>;

// Test callbacks that record each property name the adapter asks to redraw. When fail is set, they
// throw after recording it.
class RedrawCallbacks : public enginetest::NullCallbacks {
 public:
  void RedrawCustomUI(project::AbstractPluginInstance*, const std::string& name) override {
    redrawn.push_back(name);
    if (fail) throw std::runtime_error("viewer gone");
  }
  std::vector<std::string> redrawn;
  bool fail = false;
};

// A point with keys, a scale-based float with a key, a plain float and an int.
std::shared_ptr<PropertyManager> MakeProperties() {
  // Defaults, statics and keys all differ, so a rescale that misses or repeats one of them shows.
  auto p = std::make_shared<PropertyManager>();
  p->CreateProperty("center", Point2D(960.0f, 540.0f));
  p->SetStaticValue("center", Point2D(100.0f, 200.0f));
  p->KeyFrames("center")->Set(0, Point2D(10.0f, 20.0f));
  p->KeyFrames("center")->Set(500, Point2D(30.0f, 40.0f));
  p->CreateProperty("radius", 100.0f);
  p->SetStaticValue("radius", 50.0f);
  p->KeyFrames("radius")->Set(0, 10.0f);
  p->CreateProperty("amount", 100.0f);
  p->SetStaticValue("amount", 50.0f);
  p->KeyFrames("amount")->Set(0, 10.0f);
  // An int that stays 5 in every case.
  p->CreateProperty("count", 5);
  return p;
}

// Every value of a property set, in a fixed order, for comparing states.
struct Values {
  Point2D centerDefault, centerStatic, centerKey0, centerKey500;
  float radiusDefault, radiusStatic, radiusKey;
  float amountDefault, amountStatic, amountKey;
  int count;
};

// Keyframe values come back as a variant and are unpacked with boost::get, which throws if the
// stored type differs.
Values Read(const PropertyManager& p) {
  auto key = [&](const char* name, int time) { return p.KeyFrames(name)->Get(time)->Value(); };
  return Values{project::DefaultValueAs<Point2D>(p, "center"),
                project::StaticValueAs<Point2D>(p, "center"),
                boost::get<Point2D>(key("center", 0)),
                boost::get<Point2D>(key("center", 500)),
                project::DefaultValueAs<float>(p, "radius"),
                project::StaticValueAs<float>(p, "radius"),
                boost::get<float>(key("radius", 0)),
                project::DefaultValueAs<float>(p, "amount"),
                project::StaticValueAs<float>(p, "amount"),
                boost::get<float>(key("amount", 0)),
                project::StaticValueAs<int>(p, "count")};
}

// Compares each coordinate within gtest's float tolerance, labelled with the value's name.
void ExpectPoint(const Point2D& actual, float x, float y, const char* what) {
  EXPECT_FLOAT_EQ(actual.x, x) << what;
  EXPECT_FLOAT_EQ(actual.y, y) << what;
}

// Points scale by the width and height ratios, and the scale-based radius by the height ratio
// alone. Shrinking 1920×1080 to 960×270 gives sx 0.5 and sy 0.25. The centre static (100, 200)
// then becomes (50, 50) and the radius default 100 becomes 25.
TEST(AdapterRescale, PointsFollowBothRatiosAndScaleBasedFloatsTheHeight) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // A redraw that throws still leaves a true result and scaled values. Equal sizes, sizes within
  // tolerance, and zero, negative-zero, NaN or infinite sizes give false and change nothing.
  const struct {
    const char* what;
    Size oldSize, newSize;
    bool defaultsOnly;
    bool failingRedraw;
    bool result;
    float sx, sy;  // what the values are multiplied by
    // False when only defaults are rescaled or nothing changes; statics and keyframes then keep
    // their values.
    bool staticsChange;
  } cases[] = {
      {"double size", {1920, 1080}, {3840, 2160}, false, false, true, 2, 2, true},
      {"x only", {1000, 500}, {2000, 500}, false, false, true, 2, 1, true},
      {"shrink", {1920, 1080}, {960, 270}, false, false, true, 0.5f, 0.25f, true},
      {"redraw throws", {1920, 1080}, {3840, 2160}, false, true, true, 2, 2, true},
      {"defaults only", {1920, 1080}, {3840, 2160}, true, false, true, 2, 2, false},
      {"equal sizes", {1920, 1080}, {1920, 1080}, false, false, false, 1, 1, false},
      {"equal within tolerance", {1920, 1080}, {1920.001f, 1080.0f}, false, false, false, 1, 1, false},
      {"new size zero", {1920, 1080}, {0, 0}, false, false, false, 1, 1, false},
      {"new size minus zero", {1920, 1080}, {-0.0f, 0.0f}, false, false, false, 1, 1, false},
      {"old size zero", {0, 0}, {1920, 1080}, false, false, false, 1, 1, false},
      {"old width zero", {0, 1080}, {1920, 1080}, false, false, false, 1, 1, false},
      {"old height zero", {1920, 0}, {1920, 1080}, false, false, false, 1, 1, false},
      {"new height zero", {1920, 1080}, {1920, 0}, false, false, false, 1, 1, false},
      {"new NaN", {1920, 1080}, {3840, nan}, false, false, false, 1, 1, false},
      {"old infinite", {inf, 1080}, {3840, 2160}, false, false, false, 1, 1, false},
  };
  const struct {
    const char* variant;
  } adapters[] = {{"testplugin"}, {"kind_geometry"}, {"kind_video_transition"}};
  for (const auto& a : adapters) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(a.variant) + ": " + c.what);
      RedrawCallbacks callbacks;
      callbacks.fail = c.failingRedraw;
      Probe probe(a.variant);
      auto manager = MakeManager(&callbacks);
      auto file = probe.Load(manager.get());
      // Registered before wrapping, so radius counts as scale-based; amount stays unregistered as
      // the control.
      file->RegisterScaleBasedProperty("radius");
      std::shared_ptr<AbstractPlugin> adapter = WrapPluginFile(file);
      auto properties = MakeProperties();
      auto instance = MakeInstance(manager.get(), properties);
      const Values before = Read(*properties);
      // Taken before the call to show that rescaling is never sent to the plug-in.
      const int recordsBefore = probe.RecordCount();

      EXPECT_EQ(adapter->RescalePositionControls(instance.get(), c.oldSize, c.newSize, c.defaultsOnly), c.result);

      const Values after = Read(*properties);
      // On a false result every value must stay as it was, so the factors collapse to 1. Statics
      // and keys follow the factors only when staticsChange holds.
      const float sx = c.result ? c.sx : 1.0f, sy = c.result ? c.sy : 1.0f;
      const float ssx = c.staticsChange ? sx : 1.0f, ssy = c.staticsChange ? sy : 1.0f;
      ExpectPoint(after.centerDefault, before.centerDefault.x * sx, before.centerDefault.y * sy, "center default");
      ExpectPoint(after.centerStatic, before.centerStatic.x * ssx, before.centerStatic.y * ssy, "center static");
      ExpectPoint(after.centerKey0, before.centerKey0.x * ssx, before.centerKey0.y * ssy, "center key 0");
      ExpectPoint(after.centerKey500, before.centerKey500.x * ssx, before.centerKey500.y * ssy, "center key 500");
      // Height ratio only: doubling turns the radius default 100 into 200 even in the "x only"
      // case's counterpart, where sy stays 1.
      EXPECT_FLOAT_EQ(after.radiusDefault, before.radiusDefault * sy);
      EXPECT_FLOAT_EQ(after.radiusStatic, before.radiusStatic * ssy);
      EXPECT_FLOAT_EQ(after.radiusKey, before.radiusKey * ssy);
      // Not registered as scale-based, or not a float: left alone.
      EXPECT_EQ(after.amountDefault, before.amountDefault);
      EXPECT_EQ(after.amountStatic, before.amountStatic);
      EXPECT_EQ(after.amountKey, before.amountKey);
      EXPECT_EQ(after.count, before.count);

      // One redraw per rescaled property, centre then radius, and only when statics changed. The
      // throwing redraw still yields both names, so its exception does not stop the second.
      const std::vector<std::string> expected =
          c.result && c.staticsChange ? std::vector<std::string>{"center", "radius"} : std::vector<std::string>{};
      EXPECT_EQ(callbacks.redrawn, expected);
      EXPECT_EQ(probe.RecordCount(), recordsBefore) << "the plug-in is not told";
    }
  }
}

// NotifySetParent reaches the 2D, behaviour and geometry plug-ins as an edit, then a change, of
// Effect_Parent_Layer, in a 2D render context carrying the instance's parent ID. The 2D effect
// gets frame 0, and behaviour and geometry get frame -1. The other kinds, the video transition
// included, get no message.
TEST(AdapterRescale, ParentChangeReachesVisualPluginsAsEffectParentLayer) {
  const struct {
    const char* variant;
    bool told;
    int frame;
  } cases[] = {{"testplugin", true, 0},          {"kind_behavior", true, -1},
               {"kind_geometry", true, -1},      {"kind_audio_effect", false, 0},
               {"kind_audio_transition", false, 0}, {"kind_video_transition", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    Probe probe(c.variant);
    auto manager = MakeManager();
    std::shared_ptr<AbstractPlugin> adapter = probe.Wrap(manager.get());
    auto instance = MakeInstance(manager.get());
    struct Seen {
      std::vector<int> frames;
      std::string parentID;
      int contextType = -1;
    } seen;
    auto hook = probe.SetNotifyHook(
        [](void* user, KavoHost* h, tagKavoAPI* api, int message, int result) {
          // Only the two property messages are recorded; all others pass their result through.
          if (message != KAVO_MSG_PROPERTY_CHANGED && message != KAVO_MSG_PROPERTY_EDITED) return result;
          auto* seen = static_cast<Seen*>(user);
          seen->frames.push_back(h->frame);
          seen->contextType = api->renderContextType;
          const auto* rc = static_cast<const tagKavoRenderContext2D*>(api->renderContext);
          // parentID is copied only when the context and its field are set, so a missing one
          // leaves it empty.
          if (rc && rc->parentID) seen->parentID = rc->parentID;
          return result;
        },
        &seen);
    const int before = probe.RecordCount();
    adapter->NotifySetParent(instance.get());
    const std::vector<int> messages = probe.MessagesSince(before);
    if (!c.told) {
      EXPECT_TRUE(messages.empty());
      continue;
    }
    ASSERT_EQ(messages, (std::vector<int>{KAVO_MSG_PROPERTY_EDITED, KAVO_MSG_PROPERTY_CHANGED}));
    for (int k = 1; k <= 2; ++k) {
      // k 1 and 2 pick the last two records, the change and the edit.
      const KvTestRecord& r = probe.Records().records[probe.RecordCount() - k];
      EXPECT_STREQ(r.name, "Effect_Parent_Layer");
    }
    // Both messages carry the same frame.
    EXPECT_EQ(seen.frames, (std::vector<int>{c.frame, c.frame}));
    EXPECT_EQ(seen.contextType, KAVO_CONTEXT_2D);
    EXPECT_EQ(seen.parentID, instance->ParentID().ToString());
  }
}

}  // namespace
}  // namespace kavo::pendrel
