/*
 * Checks how behaviour effects enter the transformations of layers and clips. The fixture builds
 * the sample project and gives the child three MatrixBehaviorPlugin effects, each a fixed matrix,
 * and the plugins record the times they are asked. Expected matrices put the parents on the left,
 * then the behaviours (a later effect to the left of an earlier one), then the local matrix. A
 * stop effect ID cuts the behaviour list at that effect. A separate flag decides whether parent
 * behaviours apply.
 */
#include <gtest/gtest.h>

#include "siblings/project/plugins/PluginInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/MatrixBehaviorPlugin.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/project/MatrixChecks.h"

namespace kavo::project {
namespace {

using testing::BuildSampleProject;
using testing::ExpectMatrixNear;
using testing::Translation;
using testing::MatrixBehaviorPlugin;
using testing::SampleProject;

// Uniform scaling does not commute with translation, so a wrong effect order gives a different
// matrix.
Matrix4 Scaling(float s) {
  Matrix4 m;
  m.Scale(s, s, s);
  return m;
}

// Three behaviour effects on the child: doubling, a disabled shift and a
// translation. They do not commute, so order mistakes show.
class LayerBehaviorTest : public ::testing::Test {
 protected:
  // The order of the Add calls fixes both the behaviour order and the plugins_ indices 0, 1 and 2.
  // Tests that add a parent effect get index 3.
  void SetUp() override {
    double_ = Add(s.child, Scaling(2.0f));
    disabled_ = Add(s.child, Translation(0.0f, 1000.0f, 0.0f));
    std::static_pointer_cast<PluginInstance>(disabled_)->SetEnabled(false);
    shift_ = Add(s.child, Translation(5.0f, 0.0f, 0.0f));
  }

  // plugins_ keeps each plugin alive so a test can read its recorded calls by the order in which
  // it was added.
  std::shared_ptr<EffectInstance> Add(const std::shared_ptr<AbstractLayer>& layer, const Matrix4& matrix) {
    plugins_.push_back(std::make_shared<MatrixBehaviorPlugin>(matrix));
    auto effect = MatrixBehaviorPlugin::MakeEffect(plugins_.back(), layer->ID(), s.main->ID());
    layer->AddBehaviorEffect(effect);
    return effect;
  }

  // Time 300 is the child's local time. The stop ID and the parentBehaviors flag are the inputs
  // the tests vary.
  Matrix4 ChildWorld(const zytl::ZyID& stop, bool parentBehaviors = true) {
    return s.child->WorldTransformationAtTime(300, *s.project, true, false, stop, parentBehaviors);
  }

  SampleProject s = BuildSampleProject();
  std::vector<std::shared_ptr<MatrixBehaviorPlugin>> plugins_;
  std::shared_ptr<EffectInstance> double_, disabled_, shift_;
};

TEST_F(LayerBehaviorTest, StopEffectLeavesOutThatEffectAndTheOnesAfterIt) {
  // The parent is taken at 700 because child time 300 maps to parent time 700.
  const Matrix4 parents = s.parent->WorldTransformationAtTime(700, *s.project, true, false, zytl::ZyID(), true);
  const Matrix4 local = s.child->LocalTransformationAtTime(300);
  struct Case {
    const char* what;
    zytl::ZyID stop;
    Matrix4 behaviors;
  } cases[] = {
      {"no stop: every enabled effect, later ones on the left", zytl::ZyID(),
       Translation(5.0f, 0.0f, 0.0f) * Scaling(2.0f)},
      {"stop at the last", shift_->ID(), Scaling(2.0f)},
      {"stop at a disabled one", disabled_->ID(), Scaling(2.0f)},
      {"stop at the first", double_->ID(), Matrix4()},
      {"stop that is not on the layer", NewObjectID(), Translation(5.0f, 0.0f, 0.0f) * Scaling(2.0f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectMatrixNear(ChildWorld(c.stop), parents * c.behaviors * local);
  }
  // With behaviours and parents both off, the own transformation is just the local matrix.
  ExpectMatrixNear(s.child->OwnTransformationAtTime(300, *s.project, false, false), local);
  // A disabled effect is never asked.
  EXPECT_TRUE(plugins_[1]->calls.empty());
}

TEST_F(LayerBehaviorTest, BehavioursAreAskedAtEachLayersOwnTime) {
  Add(s.parent, Translation(0.0f, 0.0f, 7.0f));
  ChildWorld(zytl::ZyID());
  // Child local 300 ms = composition 1100 ms = parent local 700 ms.
  EXPECT_EQ(plugins_[0]->calls, (std::vector<std::pair<int, int>>{{300, 300}}));
  EXPECT_EQ(plugins_[3]->calls, (std::vector<std::pair<int, int>>{{700, 700}}));
}

TEST_F(LayerBehaviorTest, ParentBehavioursFollowTheirOwnFlagNotTheStopEffect) {
  Add(s.parent, Translation(0.0f, 0.0f, 7.0f));
  const Matrix4 grandparent = s.grandparent->OwnTransformationAtTime(1100, *s.project, true, false);
  const Matrix4 parentLocal = s.parent->LocalTransformationAtTime(700);
  const Matrix4 childLocal = s.child->LocalTransformationAtTime(300);
  // Stopping at double_, the child's first effect, empties only the child's own list. The parent's
  // translation by 7 still applies because parentBehaviors is true.
  ExpectMatrixNear(ChildWorld(double_->ID(), true),
                   grandparent * Translation(0.0f, 0.0f, 7.0f) * parentLocal * childLocal);
  ExpectMatrixNear(ChildWorld(double_->ID(), false), grandparent * parentLocal * childLocal);
  // The own transformation with parents applies behaviours everywhere or nowhere.
  ExpectMatrixNear(s.child->OwnTransformationAtTime(300, *s.project, true, true),
                   grandparent * Translation(0.0f, 0.0f, 7.0f) * parentLocal * Translation(5.0f, 0.0f, 0.0f) *
                       Scaling(2.0f) * childLocal);
  // Without behaviours, both the parent's translation and the child's effects drop out, and the
  // grandparent contributes its plain local matrix.
  ExpectMatrixNear(s.child->OwnTransformationAtTime(300, *s.project, false, true),
                   s.grandparent->LocalTransformationAtTime(1100) * parentLocal * childLocal);
}

TEST_F(LayerBehaviorTest, ClipsApplyTheSameStopRule) {
  auto plugin = std::make_shared<MatrixBehaviorPlugin>(Translation(3.0f, 0.0f, 0.0f));
  const auto first = MatrixBehaviorPlugin::MakeEffect(plugin, s.videoClip->ID(), s.sequence->ID());
  auto scale = std::make_shared<MatrixBehaviorPlugin>(Scaling(4.0f));
  const auto second = MatrixBehaviorPlugin::MakeEffect(scale, s.videoClip->ID(), s.sequence->ID());
  s.videoClip->AddBehaviorEffect(first);
  s.videoClip->AddBehaviorEffect(second);
  const Matrix4 local = s.videoClip->LocalTransformationAtTime(100);
  const Matrix4 origin = Translation(-960.0f, -540.0f, 0.0f);
  ExpectMatrixNear(s.videoClip->WorldTransformationAtTime(*s.project, 100, true, zytl::ZyID()),
                   Scaling(4.0f) * Translation(3.0f, 0.0f, 0.0f) * local * origin);
  // Stopping at the second effect keeps only the first one's translation by 3.
  ExpectMatrixNear(s.videoClip->WorldTransformationAtTime(*s.project, 100, false, second->ID()),
                   Translation(3.0f, 0.0f, 0.0f) * local);
  ExpectMatrixNear(s.videoClip->WorldTransformationAtTime(*s.project, 100, true, first->ID()), local * origin);
  EXPECT_EQ(s.videoClip->BehaviorEffects().size(), 2u);
  EXPECT_TRUE(s.videoClip->Effects().empty());
}

TEST_F(LayerBehaviorTest, EffectListsKeepTheirOwnEntries) {
  EXPECT_EQ(s.child->BehaviorEffects().size(), 3u);
  EXPECT_TRUE(s.child->Effects().empty());
  EXPECT_TRUE(s.child->GeometryEffects().empty());
  // A null effect is not added.
  s.child->AddEffect(nullptr);
  EXPECT_TRUE(s.child->Effects().empty());
  const auto effect = std::make_shared<EffectInstance>(AbstractPluginInstance::KindEffect, NewObjectID(), nullptr,
                                                       nullptr, s.child->ID(), s.main->ID());
  s.child->AddEffect(effect);
  // One effect may sit in both the picture and the geometry lists, and each list keeps its own
  // entry.
  s.child->AddGeometryEffect(effect);
  EXPECT_EQ(s.child->Effects().front(), effect);
  EXPECT_EQ(s.child->GeometryEffects().front(), effect);
  EXPECT_EQ(effect->ParentID(), s.child->ID());
  EXPECT_EQ(effect->ParentTimelineID(), s.main->ID());
  // A picture effect in the behaviour list is no behaviour plug-in: skipped.
  s.child->AddBehaviorEffect(effect);
  // A picture effect in the behaviour list is passed over without throwing.
  EXPECT_NO_THROW(ChildWorld(zytl::ZyID()));
}

}  // namespace
}  // namespace kavo::project
