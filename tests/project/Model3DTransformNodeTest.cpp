/*
 * Checks how Model3DTransformNode::WorldTransformationAtTime combines a node's chain of parent
 * nodes with the world matrix of an optional layer. The fixture builds one composition with a
 * carrier layer that parents a 400 x 300 solid, and gives each layer a matrix behaviour through
 * MatrixBehaviorPlugin. It also builds a root node placed at (1, 2, 3) with a child whose base
 * matrix scales by 2. The first test shows that without both a project and a layer, only the node
 * chain counts. The second walks the parents, behaviours and origin flags and expects the chosen
 * layer factors multiplied on the left of the chain.
 */
#include <gtest/gtest.h>

#include "siblings/project/assets/Model3DTransformNode.h"
#include "siblings/project/testing/MatrixBehaviorPlugin.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/project/MatrixChecks.h"

namespace kavo::project {
namespace {

using testing::ExpectMatrixNear;
using testing::MatrixBehaviorPlugin;
using testing::ProjectBuilder;
using testing::Translation;

// Scales a default-constructed Matrix4 by s on all three axes. The fixture uses it both as the
// carrier's behaviour and as the child node's base matrix.
Matrix4 Uniform(float s) {
  Matrix4 m;
  m.Scale(s, s, s);
  return m;
}

// A carrier layer (moved, with a behaviour) holding a 400 x 300 solid layer
// (moved and scaled, with a behaviour of its own), and a node chain of a
// moved root and a child. Every factor is distinct and none commute, so a
// missing or misplaced one shows in the product.
class Model3DTransformNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = builder_.Get();
    const auto main = builder_.Composition(L"Main", 640, 360, 25.0, 100);
    const auto solid = builder_.Solid(L"Plate", 400, 300, KavoColor(1.0f, 1.0f, 1.0f, 1.0f));
    carrier_ = builder_.Add(main, std::make_shared<PointLayer>(zytl::ZyID(), L"Carrier", 0, 100));
    carrier_->Properties()->SetStaticValue("position", Point3D(100.0f, 0.0f, 0.0f));
    // The third argument makes carrier_ the parent of the solid, and the parents flag in the
    // second test pulls that parent in.
    layer_ = builder_.Add(main, AssetLayer::Create(L"Plate", solid, 0, 100, 0), carrier_);
    layer_->Properties()->SetStaticValue("position", Point3D(10.0f, 20.0f, -500.0f));
    layer_->Properties()->SetStaticValue("scale", Scale3D(0.5, 0.5, 0.5));
    // Both behaviours are tied to the main composition's ID as their timeline.
    AddBehavior(carrier_, Uniform(3.0f), main->ID());
    AddBehavior(layer_, Translation(0.0f, 7.0f, 0.0f), main->ID());

    // No base matrix is given, so the root's placement comes only from its position property, (1,
    // 2, 3).
    root_ = std::make_shared<Model3DTransformNode>(zytl::ZyID());
    root_->Properties()->SetStaticValue("position", Point3D(1.0f, 2.0f, 3.0f));
    child_ = std::make_shared<Model3DTransformNode>(zytl::ZyID(), Uniform(2.0f));
    // Linking the child under the root makes the child's world the root's translation times the
    // child's scale by 2.
    root_->AddChildNode(child_);
  }

  // Each plugin is kept in plugins_ for the fixture's lifetime, and the effect is built from that
  // same shared pointer, the layer's ID and the timeline ID.
  void AddBehavior(const std::shared_ptr<AbstractLayer>& layer, const Matrix4& matrix, const zytl::ZyID& timeline) {
    plugins_.push_back(std::make_shared<MatrixBehaviorPlugin>(matrix));
    layer->AddBehaviorEffect(MatrixBehaviorPlugin::MakeEffect(plugins_.back(), layer->ID(), timeline));
  }

  ProjectBuilder builder_;
  std::shared_ptr<Project> project_;
  std::shared_ptr<PointLayer> carrier_;
  std::shared_ptr<AssetLayer> layer_;
  std::shared_ptr<Model3DTransformNode> root_, child_;
  std::vector<std::shared_ptr<MatrixBehaviorPlugin>> plugins_;
};

TEST_F(Model3DTransformNodeTest, WithoutALayerOnlyTheNodeChainPlaces) {
  const Matrix4 chain = Translation(1.0f, 2.0f, 3.0f) * Uniform(2.0f);
  // Passing a project without a layer, or a layer without a project, both give the chain alone,
  // whatever the flags say.
  ExpectMatrixNear(child_->WorldTransformationAtTime(0, project_.get(), nullptr, nullptr, true, true, true), chain);
  ExpectMatrixNear(child_->WorldTransformationAtTime(0, nullptr, nullptr, layer_.get(), true, true, true), chain);
  // With every flag false the root gives only its own translation; the child's scale never reaches
  // upward.
  ExpectMatrixNear(root_->WorldTransformationAtTime(0, project_.get(), nullptr, nullptr, false, false, false),
                   Translation(1.0f, 2.0f, 3.0f));
}

TEST_F(Model3DTransformNodeTest, WithALayerTheLayersWorldFollowingTheFlagsIsAppliedOnTop) {
  const Matrix4 carrier = Translation(100.0f, 0.0f, 0.0f);
  const Matrix4 carrierBehavior = Uniform(3.0f);
  const Matrix4 own = Translation(10.0f, 20.0f, -500.0f) * Uniform(0.5f);
  const Matrix4 ownBehavior = Translation(0.0f, 7.0f, 0.0f);
  // Half of the solid's 400 x 300 size, i.e. (-200, -150), moves the layer's centre to its origin.
  const Matrix4 origin = Translation(-200.0f, -150.0f, 0.0f);
  const Matrix4 chain = Translation(1.0f, 2.0f, 3.0f) * Uniform(2.0f);
  struct Row {
    bool parents, behaviors, origin;
    Matrix4 layer;
  };
  // Each behaviour sits just left of the matrix it belongs to, the parent's part sits left of the
  // child's, and origin is always rightmost. For example, the last row is carrierBehavior *
  // carrier * ownBehavior * own * origin.
  const Row rows[] = {
      {false, false, false, own},
      {true, false, false, carrier * own},
      {false, true, false, ownBehavior * own},
      {false, false, true, own * origin},
      {true, true, false, carrierBehavior * carrier * ownBehavior * own},
      {true, true, true, carrierBehavior * carrier * ownBehavior * own * origin},
  };
  for (const Row& row : rows) {
    // Names the flag combination in any failure, because all rows share one assertion.
    SCOPED_TRACE(::testing::Message() << "parents " << row.parents << " behaviours " << row.behaviors << " origin "
                                      << row.origin);
    // The layer's matrix goes on the left of the node chain.
    ExpectMatrixNear(child_->WorldTransformationAtTime(0, project_.get(), nullptr, layer_.get(), row.parents,
                                                       row.behaviors, row.origin),
                     row.layer * chain);
  }
}

}  // namespace
}  // namespace kavo::project
