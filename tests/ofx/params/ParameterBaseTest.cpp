// What every value parameter shares: OpenFX time to property time, the key
// operations, copies, the secret and enabled states handed to the effect
// instance, the properties descriptors lack, and the pixel aspect ratio of
// the effect's context.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ofx/params/CustomParameter.h"
#include "ofx/params/ParamTime.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/ofx/support/ParamCalls.h"
#include "tests/ofx/support/ParamWorld.h"
#include "tests/ofx/support/TestIntParameter.h"

namespace OFX = kavo::pendrel::OFX;
namespace project = kavo::project;
using namespace kavo::pendrel::ofxtest;

namespace {

// Non-finite and out-of-range inputs used in the time tables and key tests.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

// One frame at 25 fps is 40 ms and 1.5 frames at 30 is 50. Negative whole-millisecond results come
// out one nearer zero: -1 frame at 25 gives -39, not -40, and -0.7 gives -27. Zero, NaN or
// infinite rates and NaN frames give 0. Results beyond int clamp, so 53687091 frames (2147483640
// ms) fits while 53687091.2 frames becomes kIntMax.
TEST(ParamTime, FramesToMilliseconds) {
  const struct {
    double frames, rate;
    int ms;
  } cases[] = {
      {1.0, 25, 40},     {-0.01, 25, 0},       {-1.0, 25, -39},     {1.5, 30, 50},        {-0.7, 25, -27},
      {10.0, 0, 0},      {0.0, 25, 0},         {kNaN, 25, 0},       {1.0, kNaN, 0},       {kInf, 25, kIntMax},
      {-kInf, 25, kIntMin}, {1e300, 25, kIntMax}, {-1e300, 25, kIntMin}, {1.0, kInf, 0},
      // The last values that still fit, and the first that do not.
      {53687091.0, 25, 2147483640}, {53687091.2, 25, kIntMax}, {-53687091.0, 25, -2147483639},
  };
  for (const auto& c : cases) EXPECT_EQ(OFX::FramesToMs(c.frames, c.rate), c.ms) << c.frames << " at " << c.rate;
  // The reverse conversion: 40 ms at 25 fps is one frame, and rate 0 gives 0 frames.
  EXPECT_EQ(OFX::MsToFrames(40, 25), 1.0);
  EXPECT_EQ(OFX::MsToFrames(40, 0), 0.0);
  EXPECT_DOUBLE_EQ(OFX::MsToFrames(50, 30), 1.5);
}

// Level and Other Level share a type so keys can be copied between them. Data is a custom
// parameter of another type, used for refused copies and the secret test.
class ValueParameterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.Define<TestIntParameter>("Level");
    world.Define<TestIntParameter>("Other Level");
    world.Define<OFX::CustomParameter>("Data");
    world.Instantiate();
  }

  TestIntParameter& Level() { return world.Get<TestIntParameter>("Level"); }
  // Key frames stored under a property key, which for Level is its name.
  std::shared_ptr<project::KeyFrameList> Keys(const std::string& key) { return world.Properties().KeyFrames(key); }

  ParamWorld world;
};

// At 30 fps, 1.5 frames is 50 ms, and GetKeyTime converts it back to 1.5. At rate 0 every time
// maps to 0 ms, so frame 99 keys 0 and reads back as 0.
TEST_F(ValueParameterTest, TimesFollowTheInstanceFrameRate) {
  auto& level = Level();
  world.instance->SetFrameRate(30);
  ASSERT_EQ(ParamSetValueAtTime(&level, 1.5, 7), kOfxStatOK);
  EXPECT_EQ(Keys("Level")->Locations(), std::vector<int>{50});
  double time = 0;
  ASSERT_EQ(level.GetKeyTime(0, &time), kOfxStatOK);
  EXPECT_DOUBLE_EQ(time, 1.5);
  world.instance->SetFrameRate(0);
  ASSERT_EQ(ParamSetValueAtTime(&level, 99.0, 8), kOfxStatOK);
  EXPECT_EQ(Keys("Level")->Locations(), (std::vector<int>{0, 50}));
  ASSERT_EQ(level.GetKeyTime(1, &time), kOfxStatOK);
  EXPECT_EQ(time, 0.0) << "every key time reads 0 at frame rate 0";
  // Times a plug-in should never pass still land somewhere defined.
  world.instance->SetFrameRate(25);
  // NaN maps to 0 ms, which is already keyed, and 1e300 clamps to kIntMax, so only one new
  // location appears.
  EXPECT_EQ(ParamSetValueAtTime(&level, kNaN, 1), kOfxStatOK);
  EXPECT_EQ(ParamSetValueAtTime(&level, 1e300, 2), kOfxStatOK);
  EXPECT_EQ(Keys("Level")->Locations(), (std::vector<int>{0, 50, kIntMax}));
}

// Keys are written out of order, at frames 2, 0 and 1 with values 20, 0 and 10, and they read back
// sorted by time.
TEST_F(ValueParameterTest, KeyCountTimeAndIndex) {
  auto& level = Level();
  unsigned int count = 99;
  ASSERT_EQ(level.GetNumKeys(&count), kOfxStatOK);
  EXPECT_EQ(count, 0u) << "static";
  double time = -1;
  // With no keys every index is out of range, and GetKeyIndex fails.
  for (unsigned int index : {0u, 1u, 5u}) EXPECT_EQ(level.GetKeyTime(index, &time), kOfxStatErrBadIndex);
  int index = -1;
  EXPECT_EQ(level.GetKeyIndex(0.0, 0, &index), kOfxStatFailed);

  for (double t : {2.0, 0.0, 1.0}) ASSERT_EQ(ParamSetValueAtTime(&level, t, static_cast<int>(t * 10)), kOfxStatOK);
  ASSERT_EQ(level.GetNumKeys(&count), kOfxStatOK);
  EXPECT_EQ(count, 3u);
  for (unsigned int i = 0; i < 3; ++i) {
    ASSERT_EQ(level.GetKeyTime(i, &time), kOfxStatOK);
    EXPECT_EQ(time, double(i));
  }
  EXPECT_EQ(level.GetKeyTime(3, &time), kOfxStatErrBadIndex) << "index equal to the count";

  // Direction 0 needs a key exactly at the time. -1 finds the nearest key strictly before and 1
  // the nearest strictly after, so 1.0 gives indices 0 and 2, and 1.5 gives 1 and 2. Each failure
  // reports index -1.
  const struct {
    double time;
    int direction;
    OfxStatus status;
    int index;
  } cases[] = {
      {1.5, 0, kOfxStatFailed, -1}, {1.5, -1, kOfxStatOK, 1}, {1.5, 1, kOfxStatOK, 2},
      {1.0, 0, kOfxStatOK, 1},      {1.0, -1, kOfxStatOK, 0}, {1.0, 1, kOfxStatOK, 2},
      {0.0, -1, kOfxStatFailed, -1}, {2.0, 1, kOfxStatFailed, -1}, {-5.0, 1, kOfxStatOK, 0},
      {9.0, -1, kOfxStatOK, 2},
  };
  for (const auto& c : cases) {
    index = -1;
    EXPECT_EQ(level.GetKeyIndex(c.time, c.direction, &index), c.status) << c.time << " " << c.direction;
    EXPECT_EQ(index, c.index) << c.time << " " << c.direction;
  }
  // A null output pointer is refused with kOfxStatErrUnknown by each of the three queries.
  EXPECT_EQ(level.GetNumKeys(nullptr), kOfxStatErrUnknown);
  EXPECT_EQ(level.GetKeyTime(0, nullptr), kOfxStatErrUnknown);
  EXPECT_EQ(level.GetKeyIndex(0, 0, nullptr), kOfxStatErrUnknown);
}

TEST_F(ValueParameterTest, IsAnimatingIsReadFromTheKeys) {
  auto& level = Level();
  int animating = -1;
  ASSERT_EQ(level.GetInt(kOfxParamPropIsAnimating, 0, &animating), kOfxStatOK);
  EXPECT_EQ(animating, 0);
  ASSERT_EQ(ParamSetValueAtTime(&level, 0.0, 1), kOfxStatOK);
  ASSERT_EQ(ParamSetValueAtTime(&level, 1.0, 2), kOfxStatOK);
  ASSERT_EQ(level.GetInt(kOfxParamPropIsAnimating, 0, &animating), kOfxStatOK);
  EXPECT_EQ(animating, 1);
  // A failing key count leaves it as it was.
  ParamWorld other;
  other.Define<TestIntParameter>("Level");
  other.Instantiate();
  // Clearing the owner leaves the parameter no effect instance to count keys on. The read still
  // reports OK but writes nothing, so animating keeps the 1 from the read above.
  other.instance->GetParamSet().SetOwnerInstance(nullptr);
  ASSERT_EQ(other.Get<TestIntParameter>("Level").GetInt(kOfxParamPropIsAnimating, 0, &animating), kOfxStatOK);
  EXPECT_EQ(animating, 1) << "no effect instance: left at its starting value";
}

// A descriptor holds none of the instance-only properties. The data pointer, is-animating and
// auto-keying are unknown on it for reads and writes alike.
TEST_F(ValueParameterTest, DescriptorsLackTheInstanceOnlyProperties) {
  auto& descriptor = world.ContextParameter<TestIntParameter>("Level");
  auto& instance = Level();
  void* pointer = nullptr;
  int value = 0;
  // Not held: unknown, as any name the set does not hold.
  EXPECT_EQ(descriptor.GetPointer(kOfxParamPropDataPtr, 0, &pointer), kOfxStatErrUnknown);
  EXPECT_EQ(descriptor.GetInt(kOfxParamPropIsAnimating, 0, &value), kOfxStatErrUnknown);
  EXPECT_EQ(descriptor.GetInt(kOfxParamPropIsAutoKeying, 0, &value), kOfxStatErrUnknown);
  EXPECT_EQ(descriptor.SetPointer(kOfxParamPropDataPtr, 0, &value), kOfxStatErrUnknown);
  // The instance returns the data pointer exactly as set, and auto-keying reads 1.
  EXPECT_EQ(instance.SetPointer(kOfxParamPropDataPtr, 0, &value), kOfxStatOK);
  EXPECT_EQ(instance.GetPointer(kOfxParamPropDataPtr, 0, &pointer), kOfxStatOK);
  EXPECT_EQ(pointer, &value);
  EXPECT_EQ(instance.GetInt(kOfxParamPropIsAutoKeying, 0, &value), kOfxStatOK);
  EXPECT_EQ(value, 1);
  // What the plug-in may not set.
  EXPECT_EQ(instance.SetString(kOfxPropName, 0, "Renamed"), kOfxStatErrBadHandle);
  EXPECT_EQ(instance.SetString(kOfxParamPropType, 0, kOfxParamTypeDouble), kOfxStatErrBadHandle);
  EXPECT_EQ(instance.SetInt(kOfxParamPropHasHostOverlayHandle, 0, 1), kOfxStatErrBadHandle);
  // Both are parameter handles and property sets.
  const uint32_t kinds = OFX::HandleKindParam | OFX::HandleKindPropertySet;
  EXPECT_EQ(descriptor.kind.load(), kinds);
  EXPECT_EQ(instance.kind.load(), kinds);
}

// PropertyState is 1 while the control is shown and enabled. Secret 1 or enabled 0 takes it to 0,
// and clearing secret takes it back to 1.
TEST_F(ValueParameterTest, SecretAndEnabledAreHandedToTheEffectInstance) {
  auto& level = Level();
  auto& data = world.Get<OFX::CustomParameter>("Data");
  EXPECT_EQ(world.effect->PropertyState("Level"), 1);
  ASSERT_EQ(level.SetInt(kOfxParamPropSecret, 0, 1), kOfxStatOK);
  EXPECT_EQ(world.effect->PropertyState("Level"), 0);
  ASSERT_EQ(level.SetInt(kOfxParamPropSecret, 0, 0), kOfxStatOK);
  EXPECT_EQ(world.effect->PropertyState("Level"), 1);
  ASSERT_EQ(level.SetInt(kOfxParamPropEnabled, 0, 0), kOfxStatOK);
  EXPECT_EQ(world.effect->PropertyState("Level"), 0);
  EXPECT_TRUE(world.callbacks.Calls().empty()) << "no application link";
  // While linked, the application hears it too.
  world.LinkToApplication();
  // Once linked, each change also reaches the application callbacks, recorded here as one call.
  ASSERT_EQ(level.SetInt(kOfxParamPropEnabled, 0, 1), kOfxStatOK);
  EXPECT_EQ(world.callbacks.Calls(), std::vector<std::string>{"SetPropertyState(Level, 1)"});
  // Custom data has no control to show or hide.
  ASSERT_EQ(data.SetInt(kOfxParamPropSecret, 0, 1), kOfxStatOK);
  EXPECT_EQ(world.effect->PropertyState("Data"), 1);
  EXPECT_EQ(world.callbacks.Calls().size(), 1u);
  // Nor have descriptors an effect instance to tell.
  ASSERT_EQ(world.ContextParameter<TestIntParameter>("Level").SetInt(kOfxParamPropSecret, 0, 1), kOfxStatOK);
}

// Writing 0 turns notifications off for the property, and writing 1 afterwards leaves them off.
TEST_F(ValueParameterTest, EvaluateOnChangeZeroSwitchesNotificationsOff) {
  auto& level = Level();
  EXPECT_TRUE(world.Properties().AreNotificationsEnabled("Level"));
  ASSERT_EQ(level.SetInt(kOfxParamPropEvaluateOnChange, 0, 1), kOfxStatOK);
  EXPECT_TRUE(world.Properties().AreNotificationsEnabled("Level"));
  ASSERT_EQ(level.SetInt(kOfxParamPropEvaluateOnChange, 0, 0), kOfxStatOK);
  EXPECT_FALSE(world.Properties().AreNotificationsEnabled("Level"));
  ASSERT_EQ(level.SetInt(kOfxParamPropEvaluateOnChange, 0, 1), kOfxStatOK);
  EXPECT_FALSE(world.Properties().AreNotificationsEnabled("Level")) << "setting 1 again enables nothing";
}

// Animates is set to 0 on the descriptor before Instantiate. The property is therefore created not
// animatable, and a write at frame 2 stores a static 42 instead of a key.
TEST_F(ValueParameterTest, StaticValueOfAPropertyThatCannotAnimate) {
  ParamWorld fixed;
  auto level = fixed.Define<TestIntParameter>("Level");
  ASSERT_EQ(level->SetInt(kOfxParamPropAnimates, 0, 0), kOfxStatOK);
  fixed.Instantiate();
  EXPECT_EQ(fixed.Properties().PropertyType("Level"), project::PropertyManager::NotAnimatable);
  ASSERT_EQ(ParamSetValueAtTime(&fixed.Get<TestIntParameter>("Level"), 2.0, 42), kOfxStatOK);
  EXPECT_TRUE(fixed.Properties().IsStatic("Level"));
  EXPECT_EQ(project::StaticValueAs<int>(fixed.Properties(), "Level"), 42);
}

// Deleting keys without the application: straight on the effect instance's
// keys, as the write path does; through its callbacks while it records
// edits.
TEST_F(ValueParameterTest, DeletingKeys) {
  // At 25 fps, frames 0, 1 and 2 key at 0, 40 and 80 ms.
  auto& level = Level();
  for (double t : {0.0, 1.0, 2.0}) ASSERT_EQ(ParamSetValueAtTime(&level, t, 1), kOfxStatOK);
  // Changes counted so far, so that only those the deletions report are checked.
  const size_t before = world.effect->ReportedChanges().size();
  ASSERT_EQ(level.DeleteKey(1.0), kOfxStatOK);
  EXPECT_EQ(Keys("Level")->Locations(), (std::vector<int>{0, 80}));
  EXPECT_EQ(level.DeleteKey(1.0), kOfxStatErrBadIndex) << "no key there any more";
  // With changeReason 2, both deletions fail with a bad handle.
  world.manager.changeReason = 2;
  EXPECT_EQ(level.DeleteKey(2.0), kOfxStatErrBadHandle);
  EXPECT_EQ(level.DeleteAllKeys(), kOfxStatErrBadHandle);
  world.manager.changeReason = 0;
  ASSERT_EQ(level.DeleteAllKeys(), kOfxStatOK);
  EXPECT_TRUE(world.Properties().IsStatic("Level"));
  EXPECT_EQ(level.DeleteAllKeys(), kOfxStatOK) << "nothing to delete";
  const auto changes = world.effect->ReportedChanges();
  // Two changes are reported, one from DeleteKey and one from the first DeleteAllKeys. The failed
  // calls and the DeleteAllKeys on no keys add none.
  ASSERT_EQ(changes.size(), before + 2);
  EXPECT_EQ(changes[before], (std::pair<std::string, project::ChangeReason>("Level", 0)));
  EXPECT_EQ(changes[before + 1], (std::pair<std::string, project::ChangeReason>("Level", 0)));

  for (double t : {0.0, 1.0, 2.0}) ASSERT_EQ(ParamSetValueAtTime(&level, t, 1), kOfxStatOK);
  // Once linked, deletions go through the callbacks. DeleteAllKeys issues one DeleteKeyFrame per
  // remaining key, first 0 and then 80 ms.
  world.LinkToApplication();
  ASSERT_EQ(level.DeleteKey(1.0), kOfxStatOK);
  ASSERT_EQ(level.DeleteAllKeys(), kOfxStatOK);
  const std::vector<std::string> calls = {"DeleteKeyFrame(Level, 40)", "DeleteKeyFrame(Level, 0)",
                                          "DeleteKeyFrame(Level, 80)"};
  EXPECT_EQ(world.callbacks.Calls(), calls);
  EXPECT_TRUE(world.Properties().IsStatic("Level"));
}

TEST_F(ValueParameterTest, CopyingKeys) {
  auto& level = Level();
  auto& other = world.Get<TestIntParameter>("Other Level");
  // Other Level keys frames 0 to 4 with values 0, 10, 20, 30 and 40.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(ParamSetValueAtTime(&other, double(i), i * 10), kOfxStatOK);
  // Another type: nothing copied.
  EXPECT_EQ(level.CopyFrom(&world.Get<OFX::CustomParameter>("Data"), 0, nullptr), kOfxStatErrBadHandle);
  // A null source is refused the same way, and Level stays static.
  EXPECT_EQ(level.CopyFrom(nullptr, 0, nullptr), kOfxStatErrBadHandle);
  EXPECT_TRUE(world.Properties().IsStatic("Level"));

  // Frames 1 to 3, moved by 10 frames; without the application, directly.
  const OfxRangeD range{1.0, 3.0};
  // Source frames 1, 2 and 3 (40, 80 and 120 ms), shifted by 10 frames, land at 440, 480 and 520
  // ms. The key at 480 takes frame 2's value, 20.
  ASSERT_EQ(level.CopyFrom(&other, 10.0, &range), kOfxStatOK);
  EXPECT_EQ(Keys("Level")->Locations(), (std::vector<int>{440, 480, 520}));
  EXPECT_EQ(project::ValueAtTimeAs<int>(world.Properties(), "Level", 480), 20);
  EXPECT_EQ(world.effect->ReportedChanges().back(), (std::pair<std::string, project::ChangeReason>("Level", 0)));
  // No range: every key.
  ASSERT_EQ(level.DeleteAllKeys(), kOfxStatOK);
  // With no range, all five source keys are copied at offset 0.
  ASSERT_EQ(level.CopyFrom(&other, 0.0, nullptr), kOfxStatOK);
  EXPECT_EQ(Keys("Level")->Locations(), (std::vector<int>{0, 40, 80, 120, 160}));

  // With callbacks the application copies, linked or not.
  world.manager.callbacks = &world.callbacks;
  // With callbacks set but no link, an offset of -1 frame maps 40, 80 and 120 ms onto 0, 40 and
  // 80, each as one CopyKeyFrame call.
  ASSERT_EQ(level.CopyFrom(&other, -1.0, &range), kOfxStatOK);
  const std::vector<std::string> calls = {"CopyKeyFrame(Other_20Level, 40, Level, 0)",
                                          "CopyKeyFrame(Other_20Level, 80, Level, 40)",
                                          "CopyKeyFrame(Other_20Level, 120, Level, 80)"};
  EXPECT_EQ(world.callbacks.Calls(), calls);
}

// Custom parameters copy string keys between themselves but refuse an integer source.
TEST_F(ValueParameterTest, CustomParametersCopyFromTheirOwnClassOnly) {
  ParamWorld custom;
  custom.Define<OFX::CustomParameter>("A");
  custom.Define<OFX::CustomParameter>("B");
  custom.Instantiate();
  auto& a = custom.Get<OFX::CustomParameter>("A");
  auto& b = custom.Get<OFX::CustomParameter>("B");
  ASSERT_EQ(ParamSetValueAtTime(&b, 1.0, "one"), kOfxStatOK);
  ASSERT_EQ(ParamSetValueAtTime(&b, 2.0, "two"), kOfxStatOK);
  ASSERT_EQ(a.CopyFrom(&b, 0, nullptr), kOfxStatOK);
  char* text = nullptr;
  ASSERT_EQ(ParamGetValueAtTime(&a, 2.0, &text), kOfxStatOK);
  EXPECT_STREQ(text, "two");
  EXPECT_EQ(a.CopyFrom(&Level(), 0, nullptr), kOfxStatErrBadHandle);
}

// Pixel aspect ratio of the effect's context and whether positions are
// stored corrected for it.
TEST(PixelAspect, ByLayerKindCompositionAndSequence) {
  using project::testing::ProjectBuilder;
  // Holds a composition with ratio 1.5 and a sequence with ratio 2.0. The asset sources are
  // footage at 16/15, an image with the unusable ratio 0, and audio with no video.
  ProjectBuilder builder;
  auto composition = builder.Composition(L"Main", 1920, 1080, 25, 100);
  composition->Settings().SetPixelAspectRatio(1.5);
  auto footage = builder.Media(L"footage", 720, 576, 25, 100);
  footage->SetPixelAspectRatio(16.0 / 15.0);
  auto image = builder.Image(L"still", 10, 10);
  image->SetPixelAspectRatio(0.0);  // unusable: taken as 1
  auto sequence = builder.Sequence(1280, 720, 30, 100);
  sequence->Settings().SetPixelAspectRatio(2.0);
  auto music = builder.AudioOnly(L"music");
  const auto add = [&](std::shared_ptr<project::AbstractLayer> layer) { return builder.Add(composition, layer); };
  auto onFootage = add(project::AssetLayer::Create(L"footage", footage, 0, 100));
  auto onImage = add(project::AssetLayer::Create(L"image", image, 0, 100));
  auto onMusic = add(project::AssetLayer::Create(L"music", music, 0, 100));
  auto grade = add(project::GradeLayer::Create(L"grade", 0, 100, 1920, 1080));
  auto model = add(project::Model3DLayer::Create(L"model", 0, 100));
  auto light = add(project::LightLayer::Create(L"light", 0, 100));

  using Kind = project::AbstractPluginInstance::InstanceKind;
  // Asset layers take their source's ratio, or 1 when it is 0 or there is no video. Grade and
  // model layers take the composition's 1.5 and are the only layers that apply it. Light layers,
  // unknown layers and a missing project give 1. A clip on the sequence reads 2.0 without applying
  // it. A transition with empty IDs also reads 2.0, the sequence's ratio, and applies it.
  const struct {
    const char* what;
    zytl::ZyID layer, timeline;
    Kind kind;
    bool withProject;
    double ratio;
    bool applies;
  } cases[] = {
      {"asset layer: its source", onFootage->ID(), composition->ID(), Kind::KindEffect, true, 16.0 / 15.0, false},
      {"unusable source ratio", onImage->ID(), composition->ID(), Kind::KindEffect, true, 1.0, false},
      {"layer without video", onMusic->ID(), composition->ID(), Kind::KindEffect, true, 1.0, false},
      {"grade layer: the composition", grade->ID(), composition->ID(), Kind::KindEffect, true, 1.5, true},
      {"model layer: the composition", model->ID(), composition->ID(), Kind::KindEffect, true, 1.5, true},
      {"light layer", light->ID(), composition->ID(), Kind::KindEffect, true, 1.0, false},
      {"no such layer", project::NewObjectID(), composition->ID(), Kind::KindEffect, true, 1.0, false},
      {"clip of the sequence", project::NewObjectID(), sequence->ID(), Kind::KindEffect, true, 2.0, false},
      {"transition", zytl::ZyID(), zytl::ZyID(), Kind::KindTransition, true, 2.0, true},
      {"no project", grade->ID(), composition->ID(), Kind::KindEffect, false, 1.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ParamWorld world;
    world.layerID = c.layer;
    world.compositionID = c.timeline;
    world.effectKind = c.kind;
    world.Define<TestIntParameter>("Level");
    world.Instantiate();
    // The project is attached after Instantiate, so the ratio is looked up when it is asked for.
    if (c.withProject) world.manager.currentProject = builder.Get();
    auto& level = world.Get<TestIntParameter>("Level");
    EXPECT_DOUBLE_EQ(level.PixelAspectRatio(), c.ratio);
    EXPECT_EQ(level.AppliesPixelAspect(), c.applies);
  }
}

}  // namespace
