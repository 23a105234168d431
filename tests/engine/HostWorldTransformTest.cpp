// World transformations as the host reports them to plug-ins: the project's
// own transformation, the behaviour rules, the compositions that embed the
// effect's one and camera-facing layers, over the stand-in's sample project.
#include <gtest/gtest.h>

#include <boost/variant/get.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/host/KavoHost.h"
#include "engine/host/WorldTransform.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/properties/KeyFrameList.h"
#include "siblings/project/testing/MatrixBehaviorPlugin.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/engine/support/MatrixExpect.h"

namespace kavo::pendrel {
namespace {

using enginetest::Matrix4;
using enginetest::MatrixNear;
using enginetest::Translation;
using hostapi::LayerWorldTransform;
using hostapi::SequenceObjectWorldTransform;
using hostapi::TransformDependsOnEffectLayer;
using project::AbstractLayer;
using project::EffectInstance;
using project::testing::MatrixBehaviorPlugin;

Matrix4 Turn(float degrees) {
  Matrix4 m;
  const float r = degrees * 3.14159265f / 180.0f;
  m(0, 0) = std::cos(r);
  m(0, 1) = -std::sin(r);
  m(1, 0) = std::sin(r);
  m(1, 1) = std::cos(r);
  return m;
}

// A behaviour plug-in whose one parenting-chain layer picker is "target".
class PickerBehaviorPlugin : public MatrixBehaviorPlugin {
 public:
  PickerBehaviorPlugin() : MatrixBehaviorPlugin(Matrix4()) {}
  const std::vector<const char*>& ParentingChainLayerPickers() const override { return names_; }

 private:
  std::vector<const char*> names_{nullptr, "target"};  // a null name is skipped
};

class WorldTransformTest : public ::testing::Test {
 protected:
  // A behaviour effect of `plugin` on `layer` of the main composition, in
  // its behaviour list.
  std::shared_ptr<EffectInstance> Behavior(const std::shared_ptr<MatrixBehaviorPlugin>& plugin,
                                           const std::shared_ptr<AbstractLayer>& layer) {
    auto effect = MatrixBehaviorPlugin::MakeEffect(plugin, layer->ID(), s_.main->ID());
    layer->AddBehaviorEffect(effect);
    return effect;
  }

  // A picker behaviour on `layer` whose "target" picks `atZero` at time 0
  // and `later` from 1000 ms on.
  std::shared_ptr<EffectInstance> Picker(const std::shared_ptr<AbstractLayer>& layer, const zytl::ZyID& atZero,
                                         const zytl::ZyID& later) {
    auto effect = Behavior(std::make_shared<PickerBehaviorPlugin>(), layer);
    effect->Properties()->CreateProperty("target", zytl::ZyID());
    effect->Properties()->KeyFrames("target")->Set(0, atZero);
    effect->Properties()->KeyFrames("target")->Set(1000, later);
    return effect;
  }

  // What the host reports for `layer` at composition time `time`.
  bool Report(const std::shared_ptr<AbstractLayer>& layer, project::AbstractPluginInstance* effect, int time,
              float* out, bool flags = true) {
    zytl::ZyID stop;
    return LayerWorldTransform(&host_, *s_.project, s_.main, layer, effect, time, out, 0, 0, flags, stop, flags);
  }

  Matrix4 World(const AbstractLayer& layer, int time, const zytl::ZyID& stop = zytl::ZyID(), bool origin = true) {
    return layer.WorldTransformationAtTime(time - layer.StartTime(s_.project->Assets()), *s_.project, true, origin,
                                           stop, true);
  }

  project::testing::SampleProject s_ = project::testing::BuildSampleProject();
  KavoHost host_;
  std::shared_ptr<MatrixBehaviorPlugin> before_ = std::make_shared<MatrixBehaviorPlugin>(Translation(5, 6, 0));
  std::shared_ptr<MatrixBehaviorPlugin> own_ = std::make_shared<MatrixBehaviorPlugin>(Turn(15));
  std::shared_ptr<MatrixBehaviorPlugin> after_ = std::make_shared<MatrixBehaviorPlugin>(Turn(40));
};

TEST_F(WorldTransformTest, WithoutChainAnEffectSeesTheLayersWorldTransformation) {
  // A picture effect (no behaviour) on the child.
  auto effect = MatrixBehaviorPlugin::MakeEffect(nullptr, s_.child->ID(), s_.main->ID());
  for (const auto& layer : std::vector<std::shared_ptr<AbstractLayer>>{s_.child, s_.title, s_.precomp, s_.camera}) {
    for (int time : {0, 900, 1500}) {
      SCOPED_TRACE(std::to_string(time));
      float out[16];
      ASSERT_TRUE(Report(layer, effect.get(), time, out));
      EXPECT_TRUE(MatrixNear(World(*layer, time), out));
      // The options go through: no origin, no parents' behaviours.
      ASSERT_TRUE(Report(layer, effect.get(), time, out, false));
      const int local = time - layer->StartTime(s_.project->Assets());
      EXPECT_TRUE(MatrixNear(layer->WorldTransformationAtTime(local, *s_.project, true, false, zytl::ZyID(), false),
                             out));
    }
  }
}

TEST_F(WorldTransformTest, BehaviourAskingForItsOwnLayerIsLeftOutExceptInCustomUI) {
  Behavior(before_, s_.child);
  auto effect = Behavior(own_, s_.child);
  Behavior(after_, s_.child);
  const int time = 1300;
  const Matrix4 without = World(*s_.child, time, effect->ID());
  const Matrix4 full = World(*s_.child, time);
  ASSERT_FALSE(MatrixNear(without, full));  // the effects after it matter

  float out[16];
  zytl::ZyID stop;
  ASSERT_TRUE(LayerWorldTransform(&host_, *s_.project, s_.main, s_.child, effect.get(), time, out, 0, 0, true, stop,
                                  true));
  EXPECT_TRUE(MatrixNear(without, out));
  EXPECT_EQ(stop, effect->ID());

  host_.inCustomUI = true;
  stop = zytl::ZyID();
  ASSERT_TRUE(LayerWorldTransform(&host_, *s_.project, s_.main, s_.child, effect.get(), time, out, 0, 0, true, stop,
                                  true));
  EXPECT_TRUE(MatrixNear(full, out));
  EXPECT_TRUE(stop.IsNull());

  // A stop effect given by the caller stands either way.
  host_.inCustomUI = false;
  const zytl::ZyID given = s_.child->BehaviorEffects()[0]->ID();
  stop = given;
  ASSERT_TRUE(LayerWorldTransform(&host_, *s_.project, s_.main, s_.child, effect.get(), time, out, 0, 0, true, stop,
                                  true));
  EXPECT_TRUE(MatrixNear(World(*s_.child, time, given), out));
  EXPECT_EQ(stop, given);
}

TEST_F(WorldTransformTest, BehaviourAskingForAnotherLayerGetsItRelativeToItsOrigin) {
  auto effect = Behavior(own_, s_.title);
  float out[16];
  ASSERT_TRUE(Report(s_.child, effect.get(), 1300, out));
  // The world transformation without the origin's centring.
  EXPECT_TRUE(MatrixNear(World(*s_.child, 1300, zytl::ZyID(), false), out));
}

TEST_F(WorldTransformTest, ParentingDependencyGivesTheIdentityAndFailure) {
  struct Case {
    std::shared_ptr<AbstractLayer> effectLayer, queried;
    bool depends;
  } cases[] = {
      {s_.grandparent, s_.child, true},  // through the parent
      {s_.parent, s_.child, true},
      {s_.child, s_.parent, false},      // a parent does not follow its child
      {s_.title, s_.child, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.effectLayer->ID().ToString()) + " asks " + c.queried->ID().ToString());
    auto effect = MatrixBehaviorPlugin::MakeEffect(own_, c.effectLayer->ID(), s_.main->ID());
    float out[16];
    std::fill(out, out + 16, 7.0f);
    EXPECT_EQ(Report(c.queried, effect.get(), 1300, out), !c.depends);
    if (c.depends) {
      EXPECT_TRUE(MatrixNear(Matrix4(), out));
    }
  }
}

TEST_F(WorldTransformTest, PickerChainDependencyReadsThePicksAtTimeZero) {
  using Sample = project::testing::SampleProject;
  using Pick = std::shared_ptr<project::PointLayer> Sample::*;
  using AssetPick = std::shared_ptr<project::AssetLayer> Sample::*;
  struct Case {
    const char* what;
    AssetPick atZeroAsset = nullptr;
    Pick atZeroPoint = nullptr;
    AssetPick laterAsset = nullptr;
    bool depends;
  } cases[] = {
      {"picks the child (parented to the effect's layer) at 0", &Sample::child, nullptr, &Sample::precomp, true},
      {"picks it only later", &Sample::precomp, nullptr, &Sample::child, false},
      {"picks the effect's own layer", nullptr, &Sample::grandparent, nullptr, true},
      {"picks nothing", nullptr, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s_ = project::testing::BuildSampleProject();  // a fresh project per case
    auto idOf = [&](AssetPick asset, Pick point) {
      return asset ? (s_.*asset)->ID() : point ? (s_.*point)->ID() : zytl::ZyID();
    };
    auto effect = MatrixBehaviorPlugin::MakeEffect(own_, s_.grandparent->ID(), s_.main->ID());
    Picker(s_.model, idOf(c.atZeroAsset, c.atZeroPoint), idOf(c.laterAsset, nullptr));
    float out[16];
    // Asked at 2000 ms, when the later pick is in force.
    EXPECT_EQ(Report(s_.model, effect.get(), 2000, out), !c.depends);
    std::vector<zytl::ZyID> visited;
    EXPECT_EQ(TransformDependsOnEffectLayer(visited, *s_.project, s_.main, s_.grandparent->ID(), s_.model->ID()),
              c.depends);
  }
}

TEST_F(WorldTransformTest, PickerChainsAreFollowedThroughOtherPickersAndLoopsEnd) {
  auto effect = MatrixBehaviorPlugin::MakeEffect(own_, s_.grandparent->ID(), s_.main->ID());
  // model picks grade, grade picks effect3D, effect3D picks model: a loop
  // that never reaches the grandparent.
  Picker(s_.model, s_.grade->ID(), s_.grade->ID());
  Picker(s_.grade, s_.effect3D->ID(), s_.effect3D->ID());
  auto last = Picker(s_.effect3D, s_.model->ID(), s_.model->ID());
  float out[16];
  EXPECT_TRUE(Report(s_.model, effect.get(), 500, out));
  // The loop's last pick now goes to the child instead: three picks away.
  last->Properties()->KeyFrames("target")->Set(0, s_.child->ID());
  EXPECT_FALSE(Report(s_.model, effect.get(), 500, out));
  EXPECT_TRUE(MatrixNear(Matrix4(), out));
}

TEST_F(WorldTransformTest, PickerThatIsNoIdentifierRaisesTheProjectError) {
  auto effect = MatrixBehaviorPlugin::MakeEffect(own_, s_.grandparent->ID(), s_.main->ID());
  auto picker = Behavior(std::make_shared<PickerBehaviorPlugin>(), s_.model);
  picker->Properties()->CreateProperty("target", 3);
  float out[16];
  EXPECT_THROW(Report(s_.model, effect.get(), 0, out), boost::bad_get);
}

TEST_F(WorldTransformTest, EmbeddingCompositionsApplyOutermostLast) {
  project::testing::ProjectBuilder b;
  auto solid = b.Solid(L"Solid", 100, 50, project::KavoColor(1.0f, 1.0f, 1.0f, 1.0f));
  auto inner = b.Composition(L"Inner", 400, 300, 25.0, 100);
  auto middle = b.Composition(L"Middle", 800, 600, 25.0, 200);
  auto outer = b.Composition(L"Outer", 1920, 1080, 25.0, 300);
  auto layer = b.Add(inner, project::AssetLayer::Create(L"Layer", solid, 5, 100));
  auto sibling = b.Add(middle, project::AssetLayer::Create(L"Sibling", solid, 3, 100));
  auto p2 = b.Add(middle, project::AssetLayer::Create(L"Shows inner", inner, 10, 150));
  auto p1 = b.Add(outer, project::AssetLayer::Create(L"Shows middle", middle, 30, 250));
  project::testing::Place(*layer, project::Point3D(10.0f, 20.0f, 0.0f), 1.0, 20.0f);
  project::testing::Place(*p2, project::Point3D(50.0f, 20.0f, 0.0f), 1.5, 30.0f);
  project::testing::Place(*p1, project::Point3D(-100.0f, 200.0f, 0.0f), 0.5, 0.0f);
  // Animated, so that each entry must be placed at its own time.
  p1->Properties()->KeyFrames("rotationZ")->Set(0, 0.0f);
  p1->Properties()->KeyFrames("rotationZ")->Set(4000, 80.0f);
  const auto& project = *b.Get();

  KavoHost h;
  h.layerChain = {p1, p2};  // outermost first
  const int time = 1000;    // in Inner
  const int p2Start = p2->StartTime(project.Assets());
  ASSERT_EQ(p2Start, 400);
  const Matrix4 ownP1 = p1->OwnTransformationAtTime(time + p2Start, project, true, true);
  const Matrix4 ownP2 = p2->OwnTransformationAtTime(time, project, true, true);
  ASSERT_FALSE(MatrixNear(ownP1 * ownP2, ownP2 * ownP1));

  float out[16];
  zytl::ZyID stop;
  ASSERT_TRUE(LayerWorldTransform(&h, project, inner, layer, nullptr, time, out, 0, 0, true, stop, true));
  const Matrix4 world = layer->WorldTransformationAtTime(time - 200, project, true, true, zytl::ZyID(), true);
  EXPECT_TRUE(MatrixNear(ownP1 * ownP2 * world, out));

  // A layer outside the effect's composition: only the entries outside its
  // own composition apply.
  ASSERT_TRUE(LayerWorldTransform(&h, project, inner, sibling, nullptr, time, out, 0, 0, true, stop, true));
  const Matrix4 siblingWorld = sibling->WorldTransformationAtTime(time - sibling->StartTime(project.Assets()),
                                                                  project, true, true, zytl::ZyID(), true);
  EXPECT_TRUE(MatrixNear(ownP1 * siblingWorld, out));

  // An entry that is gone ends the walk.
  std::shared_ptr<AbstractLayer> gone = project::PointLayer::Create(L"Gone");
  h.layerChain = {gone, p2};
  gone.reset();
  ASSERT_TRUE(LayerWorldTransform(&h, project, inner, layer, nullptr, time, out, 0, 0, true, stop, true));
  EXPECT_TRUE(MatrixNear(ownP2 * world, out));
}

TEST_F(WorldTransformTest, CameraFacingLayerTurnsTowardTheActiveCameraAndStaysWithoutOne) {
  s_.title->Set3D(true);
  s_.title->SetOrientationMode(project::OrientationFacingCamera);
  // The camera looks along -X (a quarter turn about Y), with +Y up.
  s_.camera->Properties()->SetStaticValue("rotationY", project::PropertyValue(90.0f));
  auto axis = [](const float* m, int column) {
    Matrix4 w(*reinterpret_cast<const float(*)[16]>(m));
    zytl::matl::ZyVector<3, float> v{column == 0 ? 1.0f : 0.0f, column == 1 ? 1.0f : 0.0f, column == 2 ? 1.0f : 0.0f};
    w.TransformDirection(v);
    return v;
  };
  for (int time : {600, 1000}) {
    SCOPED_TRACE(time);
    float out[16];
    ASSERT_TRUE(Report(s_.title, nullptr, time, out));
    const Matrix4 world = World(*s_.title, time);
    // The layer's normal points back along the camera's view, its up is the
    // camera's up, and the turn keeps the layer's centre in place.
    const Matrix4 eye =
        s_.camera->WorldTransformationAtTime(time, *s_.project, true, false, zytl::ZyID(), true);
    const auto back = axis(eye.Data(), 2);  // the eye's +Z: opposite to where it looks
    ASSERT_NEAR(std::fabs(back.x), 1.0f, 1e-4f);
    const auto normal = axis(out, 2);
    EXPECT_NEAR(normal.x, back.x, 1e-4f);
    EXPECT_NEAR(normal.y, back.y, 1e-4f);
    EXPECT_NEAR(normal.z, back.z, 1e-4f);
    const auto up = axis(out, 1);
    EXPECT_NEAR(up.y, 1.0f, 1e-4f);
    for (int k = 12; k < 15; ++k) EXPECT_NEAR(out[k], world[k], 1e-2f) << k;
    EXPECT_FALSE(MatrixNear(world, out));
  }
  // No active camera at that frame: the layer as it stands.
  s_.camera->SetFrames(0, 20);
  float out[16];
  ASSERT_TRUE(Report(s_.title, nullptr, 1000, out));
  EXPECT_TRUE(MatrixNear(World(*s_.title, 1000), out));
  ASSERT_TRUE(Report(s_.title, nullptr, 600, out));  // frame 15: the camera is there
  EXPECT_FALSE(MatrixNear(World(*s_.title, 600), out));
  s_.camera->SetVisible(false);
  ASSERT_TRUE(Report(s_.title, nullptr, 600, out));
  EXPECT_TRUE(MatrixNear(World(*s_.title, 600), out));
  // A 2D layer never turns.
  s_.camera->SetVisible(true);
  s_.title->Set3D(false);
  ASSERT_TRUE(Report(s_.title, nullptr, 600, out));
  EXPECT_TRUE(MatrixNear(World(*s_.title, 600), out));
}

TEST_F(WorldTransformTest, SequenceClipsFollowTheSameBehaviourRules) {
  const auto& project = *s_.project;
  auto& clip = s_.videoClip;
  const int time = 1000;
  const int local = time - clip->StartTime();
  ASSERT_EQ(clip->StartTime(), 333);
  float out[16];
  zytl::ZyID stop;

  // A picture effect sees the clip's world transformation.
  auto picture = MatrixBehaviorPlugin::MakeEffect(nullptr, clip->ID(), s_.sequence->ID());
  ASSERT_TRUE(SequenceObjectWorldTransform(&host_, project, clip, picture.get(), time, out, true, stop));
  EXPECT_TRUE(MatrixNear(clip->WorldTransformationAtTime(project, local, true, zytl::ZyID()), out));

  // A behaviour on the clip: without itself, or in full inside custom UI.
  clip->AddBehaviorEffect(MatrixBehaviorPlugin::MakeEffect(before_, clip->ID(), s_.sequence->ID()));
  auto effect = MatrixBehaviorPlugin::MakeEffect(own_, clip->ID(), s_.sequence->ID());
  clip->AddBehaviorEffect(effect);
  clip->AddBehaviorEffect(MatrixBehaviorPlugin::MakeEffect(after_, clip->ID(), s_.sequence->ID()));
  ASSERT_TRUE(SequenceObjectWorldTransform(&host_, project, clip, effect.get(), time, out, true, stop));
  EXPECT_TRUE(MatrixNear(clip->WorldTransformationAtTime(project, local, true, effect->ID()), out));
  host_.inCustomUI = true;
  stop = zytl::ZyID();
  ASSERT_TRUE(SequenceObjectWorldTransform(&host_, project, clip, effect.get(), time, out, true, stop));
  EXPECT_TRUE(MatrixNear(clip->WorldTransformationAtTime(project, local, true, zytl::ZyID()), out));
  host_.inCustomUI = false;

  // Another clip: relative to its origin, unless a picker leads back.
  auto& text = s_.textClip;
  const int textLocal = time - text->StartTime();
  ASSERT_TRUE(SequenceObjectWorldTransform(&host_, project, text, effect.get(), time, out, true, stop));
  EXPECT_TRUE(MatrixNear(text->WorldTransformationAtTime(project, textLocal, false, zytl::ZyID()), out));
  auto picker = MatrixBehaviorPlugin::MakeEffect(std::make_shared<PickerBehaviorPlugin>(), text->ID(),
                                                 s_.sequence->ID());
  picker->Properties()->CreateProperty("target", zytl::ZyID());
  picker->Properties()->KeyFrames("target")->Set(0, clip->ID());
  picker->Properties()->KeyFrames("target")->Set(500, zytl::ZyID());
  text->AddBehaviorEffect(picker);
  std::fill(out, out + 16, 7.0f);
  EXPECT_FALSE(SequenceObjectWorldTransform(&host_, project, text, effect.get(), time, out, true, stop));
  EXPECT_TRUE(MatrixNear(Matrix4(), out));
}

}  // namespace
}  // namespace kavo::pendrel
