// Layers as a native plug-in changes and asks about them: creating and
// changing layers, behaviour effects asking, embedding compositions and
// times at the ends of int.
#include "tests/engine/HostLayersFixture.h"

namespace kavo::pendrel {
namespace {

// A suite of its own: the fixture lives in an anonymous namespace of a
// shared header, so a suite spread over two compiler runs would be two
// fixture classes under one name.
class HostLayersChangeTest : public HostLayersTest {};

// --- creating and changing layers -------------------------------------------------------

TEST_F(HostLayersChangeTest, PointLayerTakesStaticValuesForOneKeyAndKeyframesForMore) {
  // The four cases share one effect on the child; each InPlugin call builds a fresh hook record,
  // so the body runs once per case.
  auto effect = OnChild();
  // Read by the checks below as time, x, y, rotation and uniform scale: the first key becomes
  // position (10, 20, 0), rotationZ 30 and scale 2 on every axis.
  const tagKavoLayerTransform keys[2] = {{100, 10.0f, 20.0f, 30.0f, 2.0f}, {900, -5.0f, 6.0f, -45.0f, 0.5f}};
  // One key gives static values and two give keyframes. A negative count or a null key array still
  // adds a layer, but its transform stays at the defaults. A null name gives an empty layer name.
  struct Case {
    int count;
    const tagKavoLayerTransform* keys;
    const char* name;
  } cases[] = {{1, keys, "One"}, {2, keys, "Two"}, {-3, keys, nullptr}, {2, nullptr, "None"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // Counted before every case so that each case, the empty ones included, must add exactly one
    // layer.
    const size_t before = s_.main->LayerCount();
    // 40 bytes hold an identifier of 36 characters and its terminator. The call writes the new
    // layer's identifier here.
    char id[40] = {};
    InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
      // The new layer goes into the reference layer's composition and takes the reference's start
      // and end frames, as the checks after InPlugin show.
      api.CreatePointLayer(h, LayersRef(s_.child).c_str(), c.name, c.count, c.keys, id);
      // Read back by the plug-in: the uniform scale of the first key.
      if (c.count == 1) {
        double scale[3] = {};
        // Reading the scale back inside the same render message shows the new identifier already
        // finds the layer before the message returns.
        ASSERT_EQ(api.GetLayerScale(h, id, 0, scale), 0);
        EXPECT_EQ(scale[0], 2.0);
        EXPECT_EQ(scale[1], 2.0);
        EXPECT_EQ(scale[2], 2.0);
      }
    });
    ASSERT_EQ(s_.main->LayerCount(), before + 1);
    // The identifier the plug-in received parses back to a layer in main.
    const auto layer = s_.main->FindLayerByID(zytl::ZyID::FromString(id));
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->Kind(), project::LayerKindPoint);
    // Names cross as UTF-8 and are stored wide. A null name is compared against the empty string.
    EXPECT_EQ(layer->Name(), platform::Utf8ToWide(c.name ? c.name : ""));
    EXPECT_EQ(layer->StartFrame(), s_.child->StartFrame());
    EXPECT_EQ(layer->EndFrame(), s_.child->EndFrame());
    const auto& p = *layer->Properties();
    if (c.count == 1) {
      // With one key, each of the three transform properties holds a plain value instead of a
      // keyframe list.
      for (const char* property : {"position", "rotationZ", "scale"}) EXPECT_TRUE(p.IsStatic(property)) << property;
      // Position takes x and y from the key; z stays 0.
      EXPECT_EQ(project::StaticValueAs<project::Point3D>(p, "position"), project::Point3D(10.0f, 20.0f, 0.0f));
      EXPECT_EQ(project::StaticValueAs<float>(p, "rotationZ"), 30.0f);
      // The key's single scale value fills all three axes.
      EXPECT_EQ(project::StaticValueAs<project::Scale3D>(p, "scale"), project::Scale3D(2.0, 2.0, 2.0));
    } else if (c.count == 2 && c.keys) {
      // The new layer starts with the child, so the keyframes land at the keys' own times, 100 and
      // 900.
      for (const char* property : {"position", "rotationZ", "scale"})
        EXPECT_EQ(p.KeyFrames(property)->Locations(), (std::vector<int>{100, 900})) << property;
      EXPECT_EQ(project::ValueAtTimeAs<project::Point3D>(p, "position", 900), project::Point3D(-5.0f, 6.0f, 0.0f));
      EXPECT_EQ(project::ValueAtTimeAs<float>(p, "rotationZ", 900), -45.0f);
      // Position and rotation are checked at the second key and scale at the first, so values from
      // both keys are seen.
      EXPECT_EQ(project::ValueAtTimeAs<project::Scale3D>(p, "scale", 100), project::Scale3D(2.0, 2.0, 2.0));
    } else {
      // A negative count or a null key array: every property stays static and equal to its
      // default.
      for (const char* property : {"position", "rotationZ", "scale"}) {
        EXPECT_TRUE(p.IsStatic(property)) << property;
        EXPECT_TRUE(p.StaticValue(property) == p.DefaultValue(property)) << property;
      }
    }
  }
}

// A reference that names no layer and a string that is no identifier each add nothing and leave
// the output buffer untouched.
TEST_F(HostLayersChangeTest, PointLayerNeedsTheReferenceLayerAndTheApplication) {
  const tagKavoLayerTransform key{0, 1.0f, 2.0f, 3.0f, 1.0f};
  const size_t before = s_.main->LayerCount();
  auto effect = OnChild();
  InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    char id[40] = "kept";
    // A fresh identifier that is valid in form but names no object in the project.
    api.CreatePointLayer(h, project::NewObjectID().ToString().c_str(), "P", 1, &key, id);
    api.CreatePointLayer(h, "no identifier", "P", 1, &key, id);
    // "kept" survives both calls, so the identifier buffer is written only when a layer is
    // created.
    EXPECT_STREQ(id, "kept");
  });
  EXPECT_EQ(s_.main->LayerCount(), before);

  // A manager without the application's callbacks adds nothing and names nothing.
  auto alone = MakeManager();
  alone->SetCurrentUIProject(s_.project);
  // The test plug-in loaded again into the second manager. Its file is passed to InPlugin so the
  // render goes through that manager.
  auto file = probe_.Load(alone.get());
  // The effect belongs to the second manager, so the host handle the plug-in receives is that
  // manager's.
  auto unattached = Effect(s_.child->ID(), s_.main->ID(), AbstractPluginInstance::KindEffect, alone.get());
  InPlugin(
      *unattached,
      [&](KavoHost* h, const tagKavoAPI& api) {
        char id[40] = "kept";
        api.CreatePointLayer(h, LayersRef(s_.child).c_str(), "P", 1, &key, id);
        EXPECT_STREQ(id, "kept");
      },
      PluginFile::LayerChain(), file.get());
  // Neither the bad references nor the manager without callbacks changed main's layer count.
  EXPECT_EQ(s_.main->LayerCount(), before);
}

// Key times move by the target's start minus the reference's start.
TEST_F(HostLayersChangeTest, TransformKeysGoToTheTargetShiftedByTheStartTimes) {
  // Reference: child (starts at 800 ms); target: parent (400 ms).
  const tagKavoLayerTransform keys[2] = {{1000, 10.0f, 20.0f, 30.0f, 2.0f}, {1500, 1.0f, 2.0f, 3.0f, 0.25f}};
  auto effect = OnChild();
  InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    // Keys 1000 and 1500 land at 1000 + (400 − 800) = 600 and 1500 − 400 = 1100 on the parent.
    api.ApplyTransformToLayer(h, LayersRef(s_.child).c_str(), LayersRef(s_.parent).c_str(), 2, keys);
  });
  const auto& p = *s_.parent->Properties();
  // Every one of the three properties gets keyframes at both shifted times.
  for (const char* property : {"position", "rotationZ", "scale"})
    EXPECT_EQ(p.KeyFrames(property)->Locations(), (std::vector<int>{600, 1100})) << property;
  // The first key's x and y land at the shifted time, with z at 0.
  EXPECT_EQ(project::ValueAtTimeAs<project::Point3D>(p, "position", 600), project::Point3D(10.0f, 20.0f, 0.0f));
  EXPECT_EQ(project::ValueAtTimeAs<float>(p, "rotationZ", 1100), 3.0f);
  // The second key's scale of 0.25 fills all three axes.
  EXPECT_EQ(project::ValueAtTimeAs<project::Scale3D>(p, "scale", 1100), project::Scale3D(0.25, 0.25, 0.25));
  // Writes go through the application's callbacks. The fixture keeps only the SetPropertyValue
  // calls, in the order they were made.
  const std::vector<std::string> calls = PropertyWrites();
  const std::string target = LayersRef(s_.parent);
  // The order is key by key, and within each key position, then rotationZ, then scale. Any other
  // order fails the comparison.
  const std::vector<std::string> expected = {
      "SetPropertyValue(" + target + ", position, 600, key, 0)",
      "SetPropertyValue(" + target + ", rotationZ, 600, key, 0)",
      "SetPropertyValue(" + target + ", scale, 600, key, 0)",
      "SetPropertyValue(" + target + ", position, 1100, key, 0)",
      "SetPropertyValue(" + target + ", rotationZ, 1100, key, 0)",
      "SetPropertyValue(" + target + ", scale, 1100, key, 0)",
  };
  EXPECT_EQ(calls, expected);

  // One key: static values. No keys, or no target: nothing.
  InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    // A single key goes onto grade as static values. This is the only one of these five calls that
    // writes.
    api.ApplyTransformToLayer(h, LayersRef(s_.child).c_str(), LayersRef(s_.grade).c_str(), 1, keys);
    // A negative count writes nothing.
    api.ApplyTransformToLayer(h, LayersRef(s_.child).c_str(), LayersRef(s_.title).c_str(), -1, keys);
    // A null key array writes nothing.
    api.ApplyTransformToLayer(h, LayersRef(s_.child).c_str(), LayersRef(s_.title).c_str(), 2, nullptr);
    // A target that names no layer writes nothing.
    api.ApplyTransformToLayer(h, LayersRef(s_.child).c_str(), project::NewObjectID().ToString().c_str(), 2, keys);
    // A reference that is not an identifier writes nothing.
    api.ApplyTransformToLayer(h, "bad", LayersRef(s_.title).c_str(), 2, keys);
  });
  EXPECT_EQ(project::StaticValueAs<project::Point3D>(*s_.grade->Properties(), "position"),
            project::Point3D(10.0f, 20.0f, 0.0f));
  // Scale is static, so the single key did not become a keyframe.
  EXPECT_TRUE(s_.grade->Properties()->IsStatic("scale"));
  // The single-key call added three writes (position, rotationZ and scale) to the six from before.
  // The other four calls added none.
  EXPECT_EQ(PropertyWrites().size(), expected.size() + 3);
}

TEST_F(HostLayersChangeTest, TransformKeysOnClipsUseTwoDimensionalPositions) {
  const tagKavoLayerTransform keys[2] = {{0, 10.0f, 20.0f, 30.0f, 2.0f}, {500, 1.0f, 2.0f, 3.0f, 0.5f}};
  // On a clip effect, the reference and the target are both clips of the sequence.
  auto effect = OnClip();
  InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    // Reference video clip at 333 ms, target text clip at 666 ms.
    api.ApplyTransformToLayer(h, LayersRef(s_.videoClip).c_str(), LayersRef(s_.textClip).c_str(), 2, keys);
  });
  const auto& p = *s_.textClip->Properties();
  // The shift is 666 − 333 = +333, so key 0 lands at 333 and key 500 at 833. It goes the other way
  // from the layer case because the target here starts later than the reference.
  EXPECT_EQ(p.KeyFrames("position")->Locations(), (std::vector<int>{333, 833}));
  // A clip's position is a Point2D, so the key's x and y are kept and nothing else.
  EXPECT_EQ(project::ValueAtTimeAs<project::Point2D>(p, "position", 833), project::Point2D(1.0f, 2.0f));
}

// --- behaviour effects asking -----------------------------------------------------------

class HostLayersBehaviorTest : public HostLayersTest {
 protected:
  // The base setup runs first, so the behaviour plug-in is wrapped by the same manager that holds
  // the effect plug-in.
  void SetUp() override {
    HostLayersTest::SetUp();
    // A second probe loads the behaviour kind of the test plug-in.
    behavior_ = behaviorProbe_.Wrap(manager_.get());
    // The file is kept so the tests can send behaviour messages straight to it.
    behaviorFile_ = std::static_pointer_cast<PluginBehaviorEffect>(behavior_)->GetPluginFile();
  }
  // The base teardown replaces the project first, so its effects drop their plug-ins. Only then
  // are the behaviour file and plug-in released. The manager is a base member and outlives both.
  void TearDown() override {
    HostLayersTest::TearDown();
    behaviorFile_.reset();
    behavior_.reset();
  }

  // The native behaviour effect on `layer`, between two others.
  std::shared_ptr<EffectInstance> BehaviorOn(const std::shared_ptr<AbstractLayer>& layer) {
    using project::testing::MatrixBehaviorPlugin;
    // First in the stack: a matrix behaviour that translates by (5, 6, 0).
    layer->AddBehaviorEffect(MatrixBehaviorPlugin::MakeEffect(
        std::make_shared<MatrixBehaviorPlugin>(Translation(5.0f, 6.0f, 0.0f)), layer->ID(), s_.main->ID()));
    // The native behaviour is in the middle, so behaviours both before and after it affect the
    // results.
    auto effect = std::make_shared<EffectInstance>(AbstractPluginInstance::KindBehavior, project::NewObjectID(),
                                                   behavior_, manager_.get(), layer->ID(), s_.main->ID());
    layer->AddBehaviorEffect(effect);
    // Changed from the default matrix (the one these tests compare as the identity), these four
    // entries give a quarter turn in the x-y plane. This last behaviour then changes any transform
    // that includes it.
    Matrix4 turn;
    turn(0, 0) = turn(1, 1) = 0.0f;
    turn(0, 1) = -1.0f;
    turn(1, 0) = 1.0f;
    layer->AddBehaviorEffect(MatrixBehaviorPlugin::MakeEffect(std::make_shared<MatrixBehaviorPlugin>(turn),
                                                              layer->ID(), s_.main->ID()));
    // Returned so the tests can use its identifier as the caller to stop at.
    return effect;
  }

  // Inside the behaviour's transformation message (no custom user interface).
  void InBehavior(EffectInstance& effect, const Body& body) {
    // The body runs inside the transformation message, the message a behaviour gets while its
    // layer's transform is computed.
    LayersHookRun run{KAVO_MSG_TRANSFORMATION_AT_TIME, body};
    auto hook = behaviorProbe_.SetNotifyHook(RunLayersHook, &run);
    tagKavoBehaviorMC record;
    // The record is zeroed only so the message has a defined input; the checks are all in the
    // body.
    std::memset(&record, 0, sizeof record);
    behaviorFile_->TransformationAtTime(&effect, &record);
    // If the plug-in never got that message, the test fails here instead of passing with a body
    // that never ran.
    ASSERT_TRUE(run.ran);
  }

  // Inside a custom user-interface message of the behaviour.
  void InCustomUI(EffectInstance& effect, const Body& body) {
    // The same hook set-up, keyed on the gain-focus message of the behaviour's custom interface.
    LayersHookRun run{KAVO_MSG_CUSTOM_UI_GAIN_FOCUS, body};
    auto hook = behaviorProbe_.SetNotifyHook(RunLayersHook, &run);
    // The control strings and numbers only need to carry the message to the plug-in; the body does
    // not read them.
    behaviorFile_->CustomUIGainFocus(&effect, "id", "control", 0, 0, 0, 0, 1);
    ASSERT_TRUE(run.ran);
  }

  // Holds the behaviour plug-in's notify hook. It is separate from probe_, so hooks on the two
  // plug-ins don't clash.
  Probe behaviorProbe_{"kind_behavior"};
  std::shared_ptr<project::AbstractPlugin> behavior_;
  std::shared_ptr<PluginFile> behaviorFile_;
};

TEST_F(HostLayersBehaviorTest, OwnLayerWithoutItselfOutsideCustomUIAndInFullInside) {
  auto effect = BehaviorOn(s_.child);
  // Composition time 1300 minus the child's start of 800 gives the child's own time, 500.
  const int local = 1300 - 800;
  // Passing the effect's identifier stops the stack at the caller. The empty identifier at the
  // next line leaves nothing out.
  const Matrix4 without =
      s_.child->WorldTransformationAtTime(local, *s_.project, true, true, effect->ID(), true);
  const Matrix4 full = s_.child->WorldTransformationAtTime(local, *s_.project, true, true, zytl::ZyID(), true);
  // The two must differ; otherwise the checks below could not tell which of them the callback
  // returned.
  ASSERT_FALSE(MatrixNear(without, full));
  const std::string ref = LayersRef(s_.child);
  InBehavior(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    tagKavoLayerInfo info;
    // Inside its own transformation message, a behaviour sees its layer without itself.
    ASSERT_EQ(api.GetLayerInfoV2(h, ref.c_str(), 1300, &info), 0);
    EXPECT_TRUE(MatrixNear(without, info.worldTransform));
  });
  InCustomUI(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    tagKavoLayerInfo info;
    // From the custom interface, the same call returns the full transform.
    ASSERT_EQ(api.GetLayerInfoV2(h, ref.c_str(), 1300, &info), 0);
    EXPECT_TRUE(MatrixNear(full, info.worldTransform));
    // The pre-behaviour transformation always stops before the caller.
    float m[16];
    ASSERT_EQ(api.GetPreBehaviorEffectTransformation(h, ref.c_str(), 1300, m), 0);
    // The same arguments as for an ordinary effect: no origin, the parents' behaviours left out,
    // and a stop at this effect.
    EXPECT_TRUE(MatrixNear(
        s_.child->WorldTransformationAtTime(local, *s_.project, true, false, effect->ID(), false), m));
  });
}

TEST_F(HostLayersBehaviorTest, DependenciesGiveTheIdentityWithEachCallersCode) {
  // The native behaviour sits on the grandparent, so asking about the child goes through the
  // caller's own layer.
  auto effect = BehaviorOn(s_.grandparent);
  InBehavior(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    tagKavoLayerInfo info;
    // The test expects -14 for asking about a layer that depends on the caller.
    EXPECT_EQ(api.GetLayerInfoV2(h, LayersRef(s_.child).c_str(), 1300, &info), -14);
    // The world transform falls back to the identity, but the rest of the record is still filled
    // in.
    EXPECT_TRUE(MatrixNear(Matrix4(), info.worldTransform));
    EXPECT_EQ(info.kind, 0);  // the rest of the record is there
    tagLayerInfo old;
    // The older record gets the same code but comes back with every byte zero.
    EXPECT_EQ(api.GetLayerInfo(h, LayersRef(s_.child).c_str(), 1300, &old), -14);
    EXPECT_TRUE(enginetest::AllZero(reinterpret_cast<const uint8_t*>(&old), 0, sizeof old));
    float m[16];
    // The pre-behaviour call answers the same dependency with -10 and also leaves the identity.
    EXPECT_EQ(api.GetPreBehaviorEffectTransformation(h, LayersRef(s_.child).c_str(), 1300, m), -10);
    EXPECT_TRUE(MatrixNear(Matrix4(), m));
    // An independent layer: relative to its origin.
    ASSERT_EQ(api.GetLayerInfoV2(h, LayersRef(s_.title).c_str(), 1300, &info), 0);
    // The false flag leaves the origin out of the expected transform.
    EXPECT_TRUE(MatrixNear(World(*s_.title, 1300, false), info.worldTransform));
  });

  // A picker whose value is no identifier: the project's error is -10.
  class IntPicker : public project::testing::MatrixBehaviorPlugin {
   public:
    IntPicker() : MatrixBehaviorPlugin(Matrix4()) {}
    // Names "target" as a property that picks a layer, so the host follows it when it checks
    // dependencies.
    const std::vector<const char*>& ParentingChainLayerPickers() const override { return names_; }
    std::vector<const char*> names_{"target"};
  };
  auto picker = project::testing::MatrixBehaviorPlugin::MakeEffect(std::make_shared<IntPicker>(), s_.title->ID(),
                                                                   s_.main->ID());
  // The picked property holds the int 1, not a layer identifier.
  picker->Properties()->CreateProperty("target", 1);
  s_.title->AddBehaviorEffect(picker);
  InBehavior(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    tagKavoLayerInfo info;
    // Following that picker fails, and both calls report -10.
    EXPECT_EQ(api.GetLayerInfoV2(h, LayersRef(s_.title).c_str(), 1300, &info), -10);
    float m[16];
    EXPECT_EQ(api.GetPreBehaviorEffectTransformation(h, LayersRef(s_.title).c_str(), 1300, m), -10);
  });
}

TEST_F(HostLayersBehaviorTest, PickerRegisteredByTheNativePluginLeadsBack) {
  // The plug-in registers a parenting-chain layer picker during message 2.
  LayersHookRun setup{KAVO_MSG_QUERY_PROPERTIES, [](KavoHost* h, const tagKavoAPI& api) {
              // A picker property with id "follow" and display name "Follow". The flag value is
              // passed through as given.
              api.CreateLayerPicker(h, u"Follow", "follow", 0x200);
            }};
  // The hook must be installed before the effect below is built, because building it sends the
  // properties query.
  auto hook = behaviorProbe_.SetNotifyHook(RunLayersHook, &setup);
  // The native behaviour on the title picks the child; a behaviour on the
  // grandparent asking for the title depends on itself through it.
  auto follower = std::make_shared<EffectInstance>(AbstractPluginInstance::KindBehavior, project::NewObjectID(),
                                                   behavior_, manager_.get(), s_.title->ID(), s_.main->ID());
  // Creating the instance sent the query, so the registration has already happened.
  ASSERT_TRUE(setup.ran);
  // The picker is recorded on the plug-in, which is why a new instance has the property.
  ASSERT_EQ(std::static_pointer_cast<PluginBehaviorEffect>(behavior_)->ParentingChainLayerPickers().size(), 1u);
  ASSERT_TRUE(follower->Properties()->HasProperty("follow"));
  // The title's behaviour now picks the child, which hangs below the grandparent.
  follower->Properties()->SetStaticValue("follow", s_.child->ID());
  s_.title->AddBehaviorEffect(follower);
  auto effect = BehaviorOn(s_.grandparent);
  InBehavior(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    tagKavoLayerInfo info;
    // Grandparent → title → child → grandparent: the title depends on the caller through the
    // picker, so the call answers -14.
    EXPECT_EQ(api.GetLayerInfoV2(h, LayersRef(s_.title).c_str(), 1300, &info), -14);
    // Model is neither picked nor below the grandparent, so it is answered normally.
    EXPECT_EQ(api.GetLayerInfoV2(h, LayersRef(s_.model).c_str(), 1300, &info), 0);
  });
}

// --- embedding compositions -------------------------------------------------------------

TEST_F(HostLayersChangeTest, RenderLayerChainPlacesTheLayerInTheOuterCompositions) {
  // main is shown by a layer of "Outer", which is shown by a layer of "Top".
  auto outer = project::CompositionAsset::Create(L"Outer", project::AudioVideoSettings(1920, 1080, 25.0, 500));
  auto top = project::CompositionAsset::Create(L"Top", project::AudioVideoSettings(1920, 1080, 25.0, 500));
  // Both are added to the project's assets so that start times and lookups through the assets can
  // find them.
  s_.project->Assets().Add(outer);
  s_.project->Assets().Add(top);
  // The start and end values are frames in the embedding composition: main is shown from 50 to 300
  // in Outer, and Outer from 25 to 400 in Top.
  auto showsMain = project::AssetLayer::Create(L"Shows main", s_.main, 50, 300);
  auto showsOuter = project::AssetLayer::Create(L"Shows outer", outer, 25, 400);
  outer->AddLayer(showsMain);
  top->AddLayer(showsOuter);
  // Each embedding layer gets a placement, so its own transform is not the identity and an unused
  // or misordered chain changes the result.
  project::testing::Place(*showsMain, project::Point3D(100.0f, 0.0f, 0.0f), 0.5, 90.0f);
  project::testing::Place(*showsOuter, project::Point3D(0.0f, 300.0f, 0.0f), 2.0, 0.0f);
  const auto& assets = s_.project->Assets();
  // Outermost on the left. Outer's layer is evaluated at 1300 plus showsMain's start, then
  // showsMain at 1300, then the child's world transform.
  const Matrix4 expected =
      showsOuter->OwnTransformationAtTime(1300 + showsMain->StartTime(assets), *s_.project, true, true) *
      showsMain->OwnTransformationAtTime(1300, *s_.project, true, true) * World(*s_.child, 1300);
  auto effect = OnChild();
  InPlugin(
      *effect,
      [&](KavoHost* h, const tagKavoAPI& api) {
        tagKavoLayerInfo info;
        ASSERT_EQ(api.GetLayerInfoV2(h, LayersRef(s_.child).c_str(), 1300, &info), 0);
        // The chain is passed outermost first, matching the order of factors in the expected
        // matrix.
        EXPECT_TRUE(MatrixNear(expected, info.worldTransform));
      },
      PluginFile::LayerChain{showsOuter, showsMain});
}

// --- times at the ends of int -------------------------------------------------------------

// A plug-in may pass any int as a time. The own times of layers and clips
// that start after 0 and before it, and of the camera a camera-facing layer
// turns to, are taken from it without overflow (saturated to int).
TEST_F(HostLayersChangeTest, TimesAtTheEndsOfIntReachTheLayerAndClipCallbacks) {
  // Frame -20 is -800 ms, so a frame here lasts 40 ms.
  auto early = project::AssetLayer::Create(L"Early", s_.footage, -20, 120);  // -800 ms
  s_.main->AddLayer(early);
  // A clip that also starts before 0, this time in the sequence.
  auto earlyClip = project::AssetVisualObject::Create(L"Early clip", s_.footage->ID(), -10, 110);
  s_.sequence->AddVisualObject(earlyClip);
  // A camera over every frame an int time can name.
  s_.main->AddLayer(project::CameraLayer::Create(L"Long camera", -60000000, 60000000));
  auto onLayer = OnChild();
  auto onClip = OnClip();
  const auto& assets = s_.project->Assets();
  // The subtraction is done in 64 bits and then clamped. For early at INT_MAX: 2,147,483,647 + 800
  // = 2,147,484,447, clamped to INT_MAX. For the child at INT_MIN, subtracting 800 clamps to
  // INT_MIN.
  auto local = [](int time, int start) {
    return static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(time) - start, INT_MIN, INT_MAX));
  };
  // Overflow in a time would show up as NaN or infinity in at least one of the 16 entries.
  auto finite = [](const float* m) { return std::all_of(m, m + 16, [](float v) { return std::isfinite(v); }); };

  // A camera-facing layer's transform depends on the camera. For facing layers only finiteness is
  // checked, not an exact matrix.
  for (const bool facing : {false, true}) {
    for (const auto& layer : {s_.child, early}) {
      // 3D is switched on along with the facing mode, so the mode applies.
      layer->Set3D(facing);
      layer->SetOrientationMode(facing ? project::OrientationFacingCamera : project::OrientationFree);
    }
    for (const int time : {INT_MIN, INT_MAX}) {
      SCOPED_TRACE(std::string(facing ? "facing the camera, " : "") + std::to_string(time));
      InPlugin(*onLayer, [&](KavoHost* h, const tagKavoAPI& api) {
        for (const auto& layer : {s_.child, early}) {
          const std::string ref = LayersRef(layer);
          // The expected own time, saturated the same way the host must saturate it.
          const int own = local(time, layer->StartTime(assets));
          tagKavoLayerInfo info;
          ASSERT_EQ(api.GetLayerInfoV2(h, ref.c_str(), time, &info), 0);
          EXPECT_TRUE(finite(info.worldTransform));
          // The exact comparison is made only when the orientation does not follow the camera.
          if (!facing) {
            EXPECT_TRUE(MatrixNear(
                layer->WorldTransformationAtTime(own, *s_.project, true, true, zytl::ZyID(), true),
                info.worldTransform));
          }
          tagLayerInfo old;
          // The older record also has to succeed at both int ends.
          EXPECT_EQ(api.GetLayerInfo(h, ref.c_str(), time, &old), 0);
          float m[16];
          EXPECT_EQ(api.GetOriginTransformation(h, ref.c_str(), time, m), 0);
          EXPECT_TRUE(MatrixNear(layer->OriginTransformationAtTime(own, *s_.project), m));
          EXPECT_EQ(api.GetPreBehaviorEffectTransformation(h, ref.c_str(), time, m), 0);
          EXPECT_TRUE(finite(m));
          // The pixel transform only has to succeed; its value is not compared.
          EXPECT_EQ(api.GetLayerPixelTransform(h, ref.c_str(), time, m), 0);
        }
      });
    }
  }

  for (const int time : {INT_MIN, INT_MAX}) {
    SCOPED_TRACE(time);
    InPlugin(*onClip, [&](KavoHost* h, const tagKavoAPI& api) {
      for (const auto& clip : {s_.videoClip, earlyClip}) {
        const std::string ref = LayersRef(clip);
        // A clip's start comes from the sequence, not from the assets.
        const int own = local(time, clip->StartTime(*s_.sequence));
        tagKavoLayerInfo info;
        ASSERT_EQ(api.GetLayerInfoV2(h, ref.c_str(), time, &info), 0);
        // The clip form takes the project before the time; true includes the origin, and the empty
        // identifier leaves no behaviour out.
        EXPECT_TRUE(MatrixNear(clip->WorldTransformationAtTime(*s_.project, own, true, zytl::ZyID()),
                               info.worldTransform));
        float m[16];
        EXPECT_EQ(api.GetOriginTransformation(h, ref.c_str(), time, m), 0);
        EXPECT_EQ(api.GetPreBehaviorEffectTransformation(h, ref.c_str(), time, m), 0);
        // Pre-behaviour for a clip: origin off, stopping at the calling clip effect.
        EXPECT_TRUE(MatrixNear(clip->WorldTransformationAtTime(*s_.project, own, false, onClip->ID()), m));
        EXPECT_EQ(api.GetLayerPixelTransform(h, ref.c_str(), time, m), 0);
      }
    });
  }
}

}  // namespace
}  // namespace kavo::pendrel
