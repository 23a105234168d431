#include <gtest/gtest.h>

#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "tests/lumolib/geometry/PrimitiveTreeFixtures.h"

using namespace kavo::lumo::lib;
using namespace pendrel::test;

namespace {

// An effect layer placed in 3D whose own lists the tree hands to the
// per-frame processing when it collects.
class EffectWithLists : public TestMaterial, public EffectTriangleListSource {
 public:
  EffectWithLists() : TestMaterial(MaterialKind_Effect3DLayer, 100, 50) {}
  std::vector<TreeListPtr>& OwnTriangleLists() override { return own; }
  std::vector<TreeListPtr>& OutputTriangleLists() override { return output; }
  std::shared_ptr<Camera> OwnCamera() const override { return nullptr; }

  std::vector<TreeListPtr> own;
  std::vector<TreeListPtr> output;
};

TreeListPtr OwnQuad(float x, float z, int32_t order) {
  TreeListArgs a;
  a.kind = 1;
  a.order = order;
  a.placement = Translation(x - 50.0f, -25.0f, z);
  return MakeTreeList(a);
}

}  // namespace

// Collecting a pass selects the effect layer's own visible lists for the main
// camera, farthest first, and leaves the tree's own order alone.
TEST(PrimitiveTreeEffectLists, CollectingSelectsTheEffectsOwnListsFarthestFirst) {
  auto effect = std::make_shared<EffectWithLists>();
  const auto near = OwnQuad(0.0f, 300.0f, 1);
  const auto far = OwnQuad(0.0f, -300.0f, 2);
  const auto outside = OwnQuad(1.0e6f, 0.0f, 3);
  effect->own = {near, outside, far};
  effect->output = {outside};  // a previous pass's selection is replaced

  TreeListArgs layer;
  layer.material = effect;
  layer.layer = 7;
  layer.placement = Translation(-50.0f, -25.0f, 0.0f);
  PrimitiveTree tree;
  tree.AddTriangleList(MakeTreeList(layer), 0);
  tree.InsertAll();
  tree.FinishBuild();

  const auto groups = CollectAll(tree, CameraAt({0.0f, 0.0f, 1000.0f}));
  ASSERT_EQ(GroupSizes(groups), std::vector<size_t>{1});
  EXPECT_EQ(groups[0][0]->LayerID(), LayerID(7));
  ASSERT_EQ(effect->output.size(), 2u);
  EXPECT_EQ(effect->output[0], far);
  EXPECT_EQ(effect->output[1], near);
}
