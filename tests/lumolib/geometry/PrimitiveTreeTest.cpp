/*
 * Tests PrimitiveTree, which sorts triangle lists added in order into groups: runs of flat lists
 * become 2D groups, and runs of 3D lists become 3D groups split by planes. The usual order of
 * calls is AddTriangleList and AddLight while building, then InsertAll, then FinishBuild, then a
 * collection through CollectTriangleLists or the CollectAll fixture. A few tests stop early in
 * that sequence to look at what exists before a step. The cases cover grouping, the separate flag,
 * deferred lists, light sharing, collection with and without cameras, stop IDs, per-pass filters
 * and adding and removing world grids. Group count, Groups() and DeferredLists() are checked to
 * stay the same length.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTreeFilters.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTreeNode2D.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTreeNode3D.h"
#include "modules/lumo/lumolib/geometry/Mask3D.h"
#include "tests/lumolib/geometry/PrimitiveTreeFixtures.h"

using namespace kavo::lumo::lib;
using namespace pendrel::test;

namespace kavo::lumo::lib {
// Cameras always carry a frustum here; the path for one without is reached
// directly.
struct PrimitiveTreeTestAccess {
  // Calls CollectWithFrustum with a null frustum, fixed arguments 0 and 1, and the given cameras
  // and cull flag, so the frustum-less path runs with real cameras; the filled groups are returned
  // by value.
  static PrimitiveTree::ListGroups CollectWithoutFrustum(PrimitiveTree& tree, const std::shared_ptr<Camera>& main,
                                                        const std::shared_ptr<Camera>& pass, uint8_t cull) {
    PrimitiveTree::ListGroups out;
    tree.CollectWithFrustum(out, nullptr, main, pass, 0, 1, cull);
    return out;
  }
};
}  // namespace kavo::lumo::lib

namespace {

// Gathers only the Data1 field of each light's id into a set, so comparisons ignore light order
// and collapse duplicates.
std::set<uint32_t> LightIDs(const PrimitiveTreeGroup& group) {
  std::set<uint32_t> ids;
  for (const auto& light : group.Lights()) ids.insert(light->id.Data1);
  return ids;
}

// A quad at z = 0 typed flat, so it lands in a 2D group.
TreeListPtr FlatQuad(uint32_t layer = 0) { return QuadAtZ(0.0f, layer, TriangleListType_Flat); }

// A list that differs from the fixture defaults only in placement, material and layer; the x/y
// offset is the same one QuadAtZ-style lists in these tests use.
TreeListPtr WithMaterial(float z, std::shared_ptr<AbstractMaterial> material, uint32_t layer = 0) {
  TreeListArgs a;
  a.placement = Translation(-50.0f, -25.0f, z);
  a.material = std::move(material);
  a.layer = layer;
  return MakeTreeList(a);
}

}  // namespace

// --- Grouping ----------------------------------------------------------------

TEST(PrimitiveTree, FlatAnd3DRunsFormGroupsInLayerOrder) {
  // Types in order are flat, flat, 3D, 3D, flat, 3D, so the expected groups are [1, 2], [3, 4],
  // [5] and [6]: each change between flat and 3D starts a group, giving four.
  PrimitiveTree tree;
  tree.AddTriangleList(FlatQuad(1), 0);
  tree.AddTriangleList(FlatQuad(2), 0);
  tree.AddTriangleList(QuadAtZ(0.0f, 3), 0);
  tree.AddTriangleList(QuadAtZ(10.0f, 4), 0);
  tree.AddTriangleList(FlatQuad(5), 0);
  tree.AddTriangleList(QuadAtZ(0.0f, 6), 0);
  tree.InsertAll();
  tree.FinishBuild();
  // GroupCount, Groups() and DeferredLists() each hold one entry per group.
  ASSERT_EQ(tree.GroupCount(), 4u);
  EXPECT_EQ(tree.Groups().size(), 4u);
  EXPECT_EQ(tree.DeferredLists().size(), 4u);
  const std::vector<bool> is3D{false, true, false, true};
  for (size_t g = 0; g < 4; ++g) EXPECT_EQ(tree.Nodes()[g]->Is3D(), is3D[g]) << g;
  // Collected from +Z at 500; flat groups come out in the order the lists were added, so group 0
  // is layer 1 then layer 2.
  const auto groups = CollectAll(tree, CameraAt({0, 0, 500}));
  EXPECT_EQ(GroupSizes(groups), (std::vector<size_t>{2, 2, 1, 1}));
  // Flat groups keep layer order.
  EXPECT_EQ(groups[0][0]->LayerID(), LayerID(1));
  EXPECT_EQ(groups[0][1]->LayerID(), LayerID(2));

  // Lists the tree cannot place are ignored: too few corners, other types.
  TreeListArgs narrow;
  // Type 7 is neither flat nor 3D, and a null list has no geometry; the test expects neither to
  // change the group count, not even by opening a group after the last 3D one.
  narrow.type = 7;
  tree.AddTriangleList(MakeTreeList(narrow), 0);
  tree.AddTriangleList(nullptr, 0);
  EXPECT_EQ(tree.GroupCount(), 4u);

  // Clear empties the groups, the group count and the deferred lists together.
  tree.Clear();
  EXPECT_EQ(tree.GroupCount(), 0u);
  EXPECT_TRUE(tree.Groups().empty());
  EXPECT_TRUE(tree.DeferredLists().empty());
}

// Each step adds one list at height z, with the separate flag passed to AddTriangleList; type 1 is
// a 3D list, and type 0 stands for the flat layer in the last case.
TEST(PrimitiveTree, SeparateGivesVisible3DLayersGroupsOfTheirOwn) {
  struct Step {
    float z;
    uint8_t separate;
    uint8_t visible;
    int32_t type;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<size_t> deferredPerGroup;
  };
  // Example: in "two separate, then one more", each visible separate 3D layer gets its own group
  // and the plain layer after it cannot join, so three groups result. An invisible separate layer
  // opens no group and is kept as a deferred list instead.
  const Case cases[] = {
      {"not separate: one group", {{0, 0, 1, 1}, {10, 0, 1, 1}, {20, 0, 1, 1}}, {0}},
      {"two separate, then one more", {{0, 1, 1, 1}, {10, 1, 1, 1}, {20, 0, 1, 1}}, {0, 0, 0}},
      {"a separate layer between two", {{0, 0, 1, 1}, {10, 1, 1, 1}, {20, 0, 1, 1}}, {0, 0, 0}},
      {"invisible separate layer is deferred", {{0, 1, 0, 1}, {10, 0, 1, 1}}, {1}},
      {"invisible separate layers do not break", {{0, 0, 1, 1}, {10, 1, 0, 1}, {20, 0, 1, 1}}, {1}},
      {"a flat layer ends the pending break", {{0, 1, 1, 1}, {0, 0, 1, 0}, {10, 0, 1, 1}}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrimitiveTree tree;
    for (const Step& s : c.steps) {
      TreeListArgs a;
      a.type = s.type;
      a.visible = s.visible;
      a.placement = Translation(-50.0f, -25.0f, s.z);
      tree.AddTriangleList(MakeTreeList(a), s.separate);
    }
    // InsertAll is not called here, so the group and deferred counts are already fixed by
    // AddTriangleList alone.
    ASSERT_EQ(tree.GroupCount(), c.deferredPerGroup.size());
    for (size_t g = 0; g < tree.GroupCount(); ++g)
      EXPECT_EQ(tree.DeferredLists()[g].size(), c.deferredPerGroup[g]) << "group " << g;
  }
}

// Three list kinds that the tree keeps as deferred lists instead of inserting as planes: effect
// geometry (kind 1), a camera-facing list (orientationKind 1) and a model list with a model
// material.
TEST(PrimitiveTree, DeferredKindsNeverCutSpace) {
  // Each crosses the plane z = 0: it stands on the XZ plane.
  Matrix4 upright = Translation(-50.0f, 0.0f, -25.0f);
  upright.RotateX(1.5707964f);
  TreeListArgs effect;  // effect-3D geometry
  effect.kind = 1;
  effect.placement = upright;
  TreeListArgs facing;  // turns toward the camera
  facing.orientationKind = 1;
  facing.placement = upright;
  TreeListArgs model;  // a model
  model.type = TriangleListType_Model3D;
  model.material = MaterialOfKind(MaterialKind_Model3D);
  model.placement = upright;

  // With the plane added first it becomes the node's splitting plane. Alone, the node has no plane
  // at all, because deferred lists never become one.
  for (bool withPlane : {true, false}) {
    SCOPED_TRACE(withPlane ? "after a plane" : "alone");
    PrimitiveTree tree;
    const auto plane = QuadAtZ(0.0f);
    if (withPlane) tree.AddTriangleList(plane, 0);
    const TreeLists deferred{MakeTreeList(effect), MakeTreeList(facing), MakeTreeList(model)};
    for (const auto& list : deferred) tree.AddTriangleList(list, 0);
    tree.InsertAll();
    ASSERT_EQ(tree.GroupCount(), 1u);
    // The deferred lists are kept whole and in the order they were added.
    EXPECT_EQ(tree.DeferredLists()[0], deferred);
    const auto* node = static_cast<const PrimitiveTreeNode3D*>(tree.Nodes()[0].get());
    // No child on either side: the deferred lists, though they cross the plane z = 0, did not cut
    // the space.
    EXPECT_EQ(node->SplittingPlane(), withPlane ? plane : nullptr);
    EXPECT_FALSE(node->FrontChild());
    EXPECT_FALSE(node->BackChild());
    // The effect list is drawn whole (not cut); the model without boxes
    // has nothing to draw.
    const auto groups = CollectAll(tree, CameraAt({0, 300, 500}));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_NE(std::find(groups[0].begin(), groups[0].end(), deferred[0]), groups[0].end());
    EXPECT_NE(std::find(groups[0].begin(), groups[0].end(), deferred[1]), groups[0].end());
    EXPECT_EQ(groups[0].size(), withPlane ? 3u : 2u);
  }
}

// A first 3D layer whose normal is not a number, or squashed to a line, is
// no splitting plane: the three layers after it in its group are all drawn,
// farthest first, as after an ordinary first layer. Grid planes like it are
// ignored.
TEST(PrimitiveTree, DegenerateFirstLayerLeavesItsGroupToTheNext) {
  // Element (1, 3) is the y translation of the placement; making it NaN spoils the normal computed
  // from the placed corners.
  Matrix4 nanPlacement = Translation(-50.0f, -25.0f, 0.0f);
  nanPlacement(1, 3) = std::nanf("");
  // A scale of 1e-9 along y flattens the quad to almost a line, so its normal cannot be formed.
  Matrix4 squashed;
  squashed.Scale(1.0f, 1e-9f, 1.0f);
  squashed.Translate(-50.0f, -25.0f, 0.0f);
  struct Case {
    const char* name;
    Matrix4 placement;
    // Order numbers are those given through QuadAtZ; the first list keeps the fixture default,
    // which the ordinary case expects as 0.
    std::vector<int32_t> expected;  // order numbers, as collected
  } cases[] = {
      {"NaN in the placement", nanPlacement, {1, 2, 3}},
      {"squashed to a line", squashed, {1, 2, 3}},
      {"an ordinary first layer", Translation(-50.0f, -25.0f, 0.0f), {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TreeListArgs first;
    first.placement = c.placement;
    first.layer = 1;
    PrimitiveTree tree;
    tree.AddTriangleList(MakeTreeList(first), 0);
    for (int k = 1; k <= 3; ++k)
      tree.AddTriangleList(QuadAtZ(10.0f * float(k), uint32_t(k + 1), TriangleListType_3D, k), 0);
    tree.InsertAll();
    ASSERT_EQ(tree.GroupCount(), 1u);
    const auto groups = CollectAll(tree, CameraAt({0.0f, 0.0f, 3000.0f}));
    ASSERT_EQ(groups.size(), 1u);
    std::vector<int32_t> orders;
    for (const auto& list : groups[0]) orders.push_back(list->Geometry().OrderNumber());
    EXPECT_EQ(orders, c.expected);

    // As a world grid plane it makes no group of nothing.
    const bool degenerate = c.expected.size() == 3;
    // Both ways of adding a grid plane are tried. A degenerate plane must add no group; an
    // ordinary one adds exactly one.
    for (const bool prepend : {true, false}) {
      PrimitiveTree grid;
      if (prepend)
        grid.PrependTriangleList(MakeTreeList(first));
      else
        grid.InsertIntoLast3DNode(MakeTreeList(first));
      EXPECT_EQ(grid.GroupCount(), degenerate ? 0u : 1u) << (prepend ? "prepended" : "inserted");
    }
  }
}

// --- Lights ------------------------------------------------------------------

TEST(PrimitiveTree, LightsJoinTheOpen3DGroup) {
  // A light added before any list opens an empty 3D group, and the next 3D list joins it rather
  // than starting a new group; that is why group 0 ends up holding lights 1 and 2.
  PrimitiveTree tree;
  tree.AddLight(Light(1));  // no group yet: an empty 3D one
  tree.AddTriangleList(QuadAtZ(0.0f), 0);
  tree.AddLight(Light(2));
  // Same layer ID as the previous light. The map keeps the first record, which is why intensity
  // 1.0 is expected rather than 0.5.
  tree.AddLight(Light(2, 0.5f));  // same layer again: ignored
  tree.AddTriangleList(FlatQuad(), 0);
  // The flat list closed the 3D group, so this light opens group 2 and the following quad becomes
  // that group's plane.
  tree.AddLight(Light(3));  // after a flat layer: a new empty 3D group
  tree.AddTriangleList(QuadAtZ(5.0f), 0);
  ASSERT_EQ(tree.GroupCount(), 3u);
  EXPECT_EQ(LightIDs(tree.Groups()[0]), (std::set<uint32_t>{1, 2}));
  ASSERT_EQ(tree.Groups()[0].Lights().size(), 2u);
  // LightMap is keyed by layer ID and holds the first record added for that layer.
  EXPECT_EQ(tree.Groups()[0].LightMap().Get(LayerID(2))->intensity, 1.0f);
  EXPECT_TRUE(LightIDs(tree.Groups()[1]).empty());
  EXPECT_EQ(LightIDs(tree.Groups()[2]), (std::set<uint32_t>{3}));
  // The list after the light became the new group's plane.
  const auto* node = static_cast<const PrimitiveTreeNode3D*>(tree.Nodes()[2].get());
  EXPECT_TRUE(node->SplittingPlane());
}

// Builds nine groups (noted per call) and checks which groups' lights FinishBuild spreads to, both
// with the flat effect layer's layer alive and with it released.
TEST(PrimitiveTree, FinishBuildSharesLightsUpTo2DAndGradeGroups) {
  for (bool layerAlive : {true, false}) {
    SCOPED_TRACE(layerAlive ? "flat effect layer" : "effect layer gone");
    auto layer = LayerWithDimension(kavo::project::DimensionFlat);
    PrimitiveTree tree;
    tree.AddTriangleList(FlatQuad(), 0);  // g0: 2D
    tree.AddLight(Light(1));              // g1: lights only (empty node)
    tree.AddTriangleList(WithMaterial(0.0f, std::make_shared<LayerHoldingMaterial>(MaterialKind_Effect3DLayer, layer)),
                         1);  // g2: the flat effect layer
    tree.AddLight(Light(2));
    TreeListArgs model;  // g3: a model without boxes leaves its node empty
    model.type = TriangleListType_Model3D;
    model.material = MaterialOfKind(MaterialKind_Model3D);
    model.placement = Translation(-50.0f, -25.0f, 5.0f);
    tree.AddTriangleList(MakeTreeList(model), 1);
    tree.AddLight(Light(3));
    tree.AddTriangleList(QuadAtZ(10.0f), 0);  // g4
    tree.AddLight(Light(4));
    tree.AddTriangleList(WithMaterial(20.0f, MaterialOfKind(MaterialKind_Grade)), 1);  // g5: grade
    tree.AddLight(Light(5));
    tree.AddTriangleList(QuadAtZ(30.0f), 0);  // g6
    tree.AddLight(Light(6));
    tree.AddTriangleList(FlatQuad(), 0);  // g7: 2D
    tree.AddLight(Light(8));              // g8: lights only
    // Drops the test's handle on the layer before InsertAll. The expected results below treat the
    // effect layer as gone in this case.
    if (!layerAlive) layer.reset();
    tree.InsertAll();
    ASSERT_EQ(tree.GroupCount(), 9u);
    // The model without boxes leaves node 3 empty, which affects where light ranges stop.
    EXPECT_TRUE(tree.Nodes()[3]->IsEmpty());
    // Range bounds are group indices: the range around group 2 starts at 1 and ends at 4, and
    // group 0's range also ends at 4. Groups 6 and 7 give ranges 6 and 8, the last group index.
    EXPECT_EQ(tree.LightRangeStart(2), 1u);  // g1 is empty: the 2D group ends the range
    EXPECT_EQ(tree.LightRangeEnd(2), 4u);    // g3 is empty: the grade group ends it
    EXPECT_EQ(tree.LightRangeEnd(0), 4u);
    EXPECT_EQ(tree.LightRangeStart(6), 6u);
    EXPECT_EQ(tree.LightRangeEnd(7), 8u);  // none: the last group
    EXPECT_EQ(tree.LightRangeStart(0), 0u);
    tree.FinishBuild();

    using S = std::set<uint32_t>;
    // Lights 1 to 4 are the lights of groups 1 to 4 before sharing.
    const S all{1, 2, 3, 4};
    // With the layer alive, groups 0 to 4 all get lights 1 to 4. With it gone, only group 0 gets
    // them and each of groups 1 to 4 keeps its own. In both cases the grade group keeps {5} and
    // group 7 gets group 8's light.
    const std::vector<S> expected =
        layerAlive ? std::vector<S>{all, all, all, all, all, {5}, {6}, {8}, {8}}
                   : std::vector<S>{all, {1}, {2}, {3}, {4}, {5}, {6}, {8}, {8}};
    for (size_t g = 0; g < expected.size(); ++g) EXPECT_EQ(LightIDs(tree.Groups()[g]), expected[g]) << "group " << g;
    // Shared lights are the same records, and the map follows the vector.
    for (size_t g = 0; g < expected.size(); ++g)
      EXPECT_EQ(tree.Groups()[g].LightMap().map.size(), tree.Groups()[g].Lights().size()) << g;
  }
}

// IsFlatLayerNode is expected true only for a node holding a single list whose material holds a
// live, flat layer of effect or model kind.
TEST(PrimitiveTree, IsFlatLayerNodeNeedsAFlatEffectOrModelLayerAlone) {
  auto flat = LayerWithDimension(kavo::project::DimensionFlat);
  auto plane3D = LayerWithDimension(kavo::project::DimensionPlane3D);
  struct Case {
    const char* name;
    std::shared_ptr<AbstractMaterial> material;
    bool withChild;
    bool expected;
  };
  const Case cases[] = {
      {"flat effect layer", std::make_shared<LayerHoldingMaterial>(MaterialKind_Effect3DLayer, flat), false, true},
      {"flat model layer", std::make_shared<LayerHoldingMaterial>(MaterialKind_Model3D, flat), false, true},
      {"3D effect layer", std::make_shared<LayerHoldingMaterial>(MaterialKind_Effect3DLayer, plane3D), false, false},
      {"with a child", std::make_shared<LayerHoldingMaterial>(MaterialKind_Effect3DLayer, flat), true, false},
      {"image layer", std::make_shared<LayerHoldingMaterial>(MaterialKind_Image, flat), false, false},
      {"no layer holder", MaterialOfKind(MaterialKind_Effect3DLayer), false, false},
      {"layer gone", std::make_shared<LayerHoldingMaterial>(MaterialKind_Effect3DLayer,
                                                            LayerWithDimension(kavo::project::DimensionFlat)),
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto node = std::make_shared<PrimitiveTreeNode3D>(WithMaterial(0.0f, c.material));
    // A second quad inserted under the first gives the node a child, which alone makes the result
    // false.
    if (c.withChild) node->Insert(QuadAtZ(10.0f));
    EXPECT_EQ(PrimitiveTree::IsFlatLayerNode(node), c.expected);
  }
  // An empty 3D node, a 2D node and null all give false.
  EXPECT_FALSE(PrimitiveTree::IsFlatLayerNode(std::make_shared<PrimitiveTreeNode3D>()));
  EXPECT_FALSE(PrimitiveTree::IsFlatLayerNode(std::make_shared<PrimitiveTreeNode2D>()));
  EXPECT_FALSE(PrimitiveTree::IsFlatLayerNode(nullptr));
}

// --- Collection --------------------------------------------------------------

TEST(PrimitiveTree, WithoutCameraOnlyFlatLayersAnd2DGroupsContribute) {
  auto flat = LayerWithDimension(kavo::project::DimensionFlat);
  PrimitiveTree tree;
  tree.AddTriangleList(FlatQuad(1), 0);
  const auto effect = WithMaterial(0.0f, std::make_shared<LayerHoldingMaterial>(MaterialKind_Effect3DLayer, flat), 2);
  tree.AddTriangleList(effect, 1);
  // Because the effect layer was added as separate, this 3D list starts group 2 instead of joining
  // group 1.
  tree.AddTriangleList(QuadAtZ(0.0f, 3), 0);  // a new group: the effect layer was separate
  tree.AddTriangleList(QuadAtZ(5.0f, 4), 0);
  tree.InsertAll();
  tree.FinishBuild();
  TreeGroups result;
  // Empty stop ID and null cameras: the flat group keeps its one list and the flat effect layer
  // keeps its list. The plain 3D group is expected to come out empty but still present, keeping
  // three groups.
  tree.CollectTriangleLists(zytl::ZyID(), nullptr, nullptr, 0, 1, 1, 1, {}, result);
  ASSERT_EQ(result.size(), 3u);
  EXPECT_EQ(result[0].size(), 1u);
  EXPECT_EQ(result[1], TreeLists{effect});
  EXPECT_TRUE(result[2].empty());
}

TEST(PrimitiveTree, MainCameraWithoutFrustumStillGivesEveryGroupItsLists) {
  // Two 3D groups of several planes each (with camera-facing lists), a 2D
  // group between them.
  PrimitiveTree tree;
  // Group 0 is three parallel planes at z = 0, 10 and -10 plus one camera-facing list (four
  // lists), then a 2D group of two flat lists, then a 3D group of two planes.
  for (float z : {0.0f, 10.0f, -10.0f}) tree.AddTriangleList(QuadAtZ(z), 0);
  TreeListArgs facing;
  facing.orientationKind = 1;
  facing.placement = Translation(-50.0f, -25.0f, 30.0f);
  tree.AddTriangleList(MakeTreeList(facing), 0);
  tree.AddTriangleList(FlatQuad(), 0);
  tree.AddTriangleList(FlatQuad(), 0);
  for (float z : {0.0f, 20.0f}) tree.AddTriangleList(QuadAtZ(z), 0);
  tree.InsertAll();
  tree.FinishBuild();
  // The main camera looks from -Z; the second camera sits on the opposite side at +Z.
  const auto main = CameraAt({0, 0, -500});
  const auto seeing = CameraAt({0, 0, 500});

  struct Case {
    const char* name;
    std::shared_ptr<Camera> pass;
    uint8_t cull;
    std::vector<size_t> sizes;
  };
  // Only a second pass camera together with culling empties the flat group; both 3D groups keep
  // all their lists in every case.
  const Case cases[] = {
      {"same camera", main, 1, {4, 2, 2}},
      {"same camera, no culling", main, 0, {4, 2, 2}},
      {"second camera, no culling", seeing, 0, {4, 2, 2}},
      // Flat groups follow the camera rule; 3D groups are walked all the same.
      {"second camera and culling", seeing, 1, {4, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TreeGroups result = PrimitiveTreeTestAccess::CollectWithoutFrustum(tree, main, c.pass, c.cull);
    EXPECT_EQ(GroupSizes(result), c.sizes);
    // The eye counts as in front of every plane: far side first, the
    // plane, then the near side.
    std::vector<float> zs;
    // Only the three plane lists (orientation kind 0) are kept, read by the z of their first
    // placed corner.
    for (const auto& list : result[0])
      if (list->OrientationKind() == 0) zs.push_back(list->Geometry().PlacedCorners()[0].z);
    // The order depends on the sign of the splitting plane's normal. For example, with normal z >
    // 0 the far side is z < 0, so -10 comes first, then the plane at 0, then 10.
    const float nz = tree.Nodes()[0]->Is3D()
                         ? static_cast<const PrimitiveTreeNode3D&>(*tree.Nodes()[0]).SplittingPlane()->Geometry()
                               .Generator()->Normal().z
                         : 0.0f;
    ASSERT_EQ(zs.size(), 3u);
    if (nz > 0)
      EXPECT_EQ(zs, (std::vector<float>{-10.0f, 0.0f, 10.0f}));
    else
      EXPECT_EQ(zs, (std::vector<float>{10.0f, 0.0f, -10.0f}));
  }
}

// Groups are [1, 2] flat, then layers 3, 4, 5 in 3D, then [6] flat, then another 3D list that also
// uses layer 5, so the stop layer appears in two groups.
TEST(PrimitiveTree, StopIDCutsTheOrderButKeepsTheGroupCount) {
  PrimitiveTree tree;
  tree.AddTriangleList(FlatQuad(1), 0);
  tree.AddTriangleList(FlatQuad(2), 0);
  // Group 1, seen from +Z: z = 0, 10, 20 come out far to near.
  tree.AddTriangleList(QuadAtZ(10.0f, 4, TriangleListType_3D), 0);
  tree.AddTriangleList(QuadAtZ(0.0f, 3, TriangleListType_3D), 0);
  tree.AddTriangleList(QuadAtZ(20.0f, 5, TriangleListType_3D), 0);
  tree.AddTriangleList(FlatQuad(6), 0);
  tree.AddTriangleList(QuadAtZ(0.0f, 5), 0);
  tree.InsertAll();
  tree.FinishBuild();
  const auto camera = CameraAt({0, 0, 500});
  const auto all = CollectAll(tree, camera);
  // Seen from +Z the 3D group comes out sorted by z (layers 3, 4, 5), so layer 5 is last in group
  // 1.
  ASSERT_EQ(GroupSizes(all), (std::vector<size_t>{2, 3, 1, 1}));
  ASSERT_EQ(all[1][2]->LayerID(), LayerID(5));

  TreeGroups cut;
  // Stopping at layer 5 keeps what precedes its first appearance in collection order: group 1
  // loses layer 5, and groups 2 and 3 are emptied but still counted, giving sizes 2, 2, 0, 0.
  tree.CollectTriangleLists(LayerID(5), camera, camera, 1, 1, 1, 0, {}, cut);
  EXPECT_EQ(GroupSizes(cut), (std::vector<size_t>{2, 2, 0, 0}));
  EXPECT_EQ(cut[1][0]->LayerID(), LayerID(3));
  EXPECT_EQ(cut[1][1]->LayerID(), LayerID(4));
  // A layer that is not there cuts nothing.
  tree.CollectTriangleLists(LayerID(99), camera, camera, 1, 1, 1, 0, {}, cut);
  EXPECT_EQ(cut, all);
  // The first list of all: every group empty.
  tree.CollectTriangleLists(LayerID(1), camera, camera, 1, 1, 1, 0, {}, cut);
  EXPECT_EQ(GroupSizes(cut), (std::vector<size_t>{0, 0, 0, 0}));
}

// The camera-facing list is tilted so that turning it toward the camera changes its corners; the
// test uses that change to see whether a collection ran.
TEST(PrimitiveTree, FindGroupOfLayerCollectsOnlyForARealID) {
  PrimitiveTree tree;
  tree.AddTriangleList(FlatQuad(1), 0);
  tree.AddTriangleList(QuadAtZ(0.0f, 2), 0);
  TreeListArgs facing;
  facing.orientationKind = 1;
  facing.layer = 3;
  Matrix4 tilted = Translation(-50.0f, -25.0f, 40.0f);
  tilted.RotateY(0.7f);
  facing.placement = tilted;
  const auto turning = MakeTreeList(facing);
  tree.AddTriangleList(turning, 0);
  tree.InsertAll();
  tree.FinishBuild();
  const auto camera = CameraAt({0, 0, 500});
  const auto before = turning->Geometry().PlacedCorners();

  // The sentinel 77 shows that a failed lookup with an empty ID leaves the index untouched.
  size_t index = 77;
  EXPECT_FALSE(tree.FindGroupOfLayer(camera, zytl::ZyID(), index));
  EXPECT_EQ(index, 77u);
  // Nothing was collected: the camera-facing list was not turned.
  EXPECT_EQ(turning->Geometry().PlacedCorners(), before);

  // A real ID runs a collection, which turns the facing list; layer 3 is found in group 1, and an
  // absent layer 9 returns false.
  EXPECT_TRUE(tree.FindGroupOfLayer(camera, LayerID(1), index));
  EXPECT_EQ(index, 0u);
  EXPECT_NE(turning->Geometry().PlacedCorners(), before);
  EXPECT_TRUE(tree.FindGroupOfLayer(camera, LayerID(3), index));
  EXPECT_EQ(index, 1u);
  EXPECT_FALSE(tree.FindGroupOfLayer(camera, LayerID(9), index));
}

// --- Pass filters ------------------------------------------------------------

TEST(PrimitiveTree, PassFiltersOfDrawingAndDepthMaps) {
  // Eye at the origin looking down -Z; a masking sphere between the eye and
  // the centre of the masked effect list.
  auto sphere = std::make_shared<kavo::sarvo::DeflectorShape>(kavo::sarvo::ShapeGeometry::Sphere({0, 0, -50}, 10.0f));
  // The sphere counts as a mask through the "mask" property; Mask3D is built from the effect's
  // deflectors and forces with an identity placement.
  sphere->Properties()->CreateProperty("mask", true);
  kavo::sarvo::Particle3DEffect effect;
  effect.AddDeflector(sphere);
  const auto mask = std::make_shared<Mask3D>(Matrix4(), effect.Deflectors(), effect.Forces(), 0);

  // Per row, expected presence in the draw pass, the draw pass that keeps all lists, and the depth
  // pass.
  struct Row {
    const char* name;
    uint8_t visible, castShadows, masked;
    bool inDraw, inDrawKeepAll, inDepth;
  };
  const Row rows[] = {
      {"visible", 1, 0, 0, true, true, true},
      {"invisible", 0, 0, 0, false, true, false},
      {"invisible, casts shadows", 0, 1, 0, false, true, true},
      {"hidden by a 3D mask", 1, 0, 1, false, true, true},
  };
  PrimitiveTree tree;
  std::vector<TreeListPtr> lists;
  for (const Row& r : rows) {
    TreeListArgs a;
    a.kind = 1;  // effect geometry: only these are tested against 3D masks
    a.visible = r.visible;
    a.castShadowsIfDisabled = r.castShadows;
    a.material = std::make_shared<TestMaterial>(MaterialKind_Image, 100, 100);
    a.width = a.height = 100;
    // Each list is 100 x 100 and centred on the z axis, placed one unit farther than the previous
    // one (z = -100, -101, ...) so the lists stay distinct; the sphere at z = -50 lies between the
    // eye and their centres.
    a.placement = Translation(-50.0f, -50.0f, -100.0f - static_cast<float>(lists.size()));
    if (r.masked) a.mask = mask;
    lists.push_back(MakeTreeList(a));
    tree.AddTriangleList(lists.back(), 0);
  }
  tree.InsertAll();
  const auto camera = MakeCamera(Matrix4());
  const auto contains = [](const TreeGroups& groups, const TreeListPtr& list) {
    return !groups.empty() && std::find(groups[0].begin(), groups[0].end(), list) != groups[0].end();
  };
  // The two trailing fixture arguments choose the pass, as the variable names say: (1, 0) draw,
  // (1, 1) draw keeping all, (0, 0) depth.
  const auto draw = CollectAll(tree, camera, 1, 0);
  const auto drawKeepAll = CollectAll(tree, camera, 1, 1);
  const auto depth = CollectAll(tree, camera, 0, 0);
  for (size_t i = 0; i < lists.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(contains(draw, lists[i]), rows[i].inDraw);
    EXPECT_EQ(contains(drawKeepAll, lists[i]), rows[i].inDrawKeepAll);
    EXPECT_EQ(contains(depth, lists[i]), rows[i].inDepth);
  }
}

TEST(PrimitiveTree, ReflectionPassesKeepCastersOfTheSelection) {
  auto casting = std::make_shared<MaterialProperties>();
  casting->castReflections = true;
  auto quiet = std::make_shared<MaterialProperties>();
  auto selectedRecord = std::make_shared<MaterialProperties>();
  struct Row {
    const char* name;
    int32_t kind;
    uint32_t layer;
    std::shared_ptr<MaterialProperties> properties;
    uint8_t visible, castIfDisabled;
    int32_t materialKind;
    bool inPass2;
  };
  // The selection is one quad on layer 7. Kind-0 lists of that layer, and any list sharing their
  // properties record (layer 8), are kept as casters; the kind-1 list of layer 7 with a quiet
  // record is not.
  const Row rows[] = {
      {"casting", 0, 1, casting, 1, 0, MaterialKind_Image, true},
      {"not casting", 0, 2, quiet, 1, 0, MaterialKind_Image, false},
      {"no material properties", 0, 3, nullptr, 1, 0, MaterialKind_Image, false},
      {"selected layer, kind 0", 0, 7, selectedRecord, 1, 0, MaterialKind_Image, true},
      {"selected layer, kind 1", 1, 7, quiet, 1, 0, MaterialKind_Image, false},
      {"shares the selected record", 1, 8, selectedRecord, 1, 0, MaterialKind_Image, true},
      {"invisible caster", 0, 4, casting, 0, 0, MaterialKind_Image, false},
      {"invisible, reflects although disabled", 0, 5, casting, 0, 1, MaterialKind_Image, true},
      {"world grid", 0, 6, casting, 1, 0, MaterialKind_WorldGrid, false},
  };
  PrimitiveTree tree;
  TreeLists lists;
  for (const Row& s : rows) {
    TreeListArgs a;
    a.kind = s.kind;
    a.layer = s.layer;
    a.properties = s.properties;
    a.visible = s.visible;
    a.castReflectionsIfDisabled = s.castIfDisabled;
    a.material = MaterialOfKind(s.materialKind);
    a.type = TriangleListType_Flat;
    lists.push_back(MakeTreeList(a));
    tree.AddTriangleList(lists.back(), 0);
  }
  const auto camera = CameraAt({0, 0, 500});
  TreeGroups result;
  // Pass value 2 with the layer-7 selection applies the reflection filter.
  tree.CollectTriangleLists(zytl::ZyID(), camera, camera, 0, 0, 2, 0, {QuadAtZ(0.0f, 7)}, result);
  ASSERT_EQ(result.size(), 1u);
  for (size_t i = 0; i < lists.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(std::find(result[0].begin(), result[0].end(), lists[i]) != result[0].end(), rows[i].inPass2);
  }
  // Nothing was written into the shared records.
  EXPECT_TRUE(casting->castReflections);
  EXPECT_FALSE(quiet->castReflections);
  EXPECT_FALSE(selectedRecord->castReflections);

  // Without a selection nothing is narrowed: only invisible layers and
  // the world grid go.
  tree.CollectTriangleLists(zytl::ZyID(), camera, camera, 0, 0, 2, 0, {}, result);
  // With no selection, only the invisible caster without the disabled-reflect flag and the world
  // grid are dropped; non-casting lists and lists without records stay.
  EXPECT_EQ(result[0], (TreeLists{lists[0], lists[1], lists[2], lists[3], lists[4], lists[5], lists[7]}));
}

// The pure filter against the write-and-restore it replaces, on seeded
// groups whose lists share records across layers, kinds and groups.
TEST(PrimitiveTree, ReflectionFilterMatchesWritingTheSharedFlags) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::shared_ptr<MaterialProperties>> records(4);
    for (auto& r : records) {
      r = std::make_shared<MaterialProperties>();
      r->castReflections = rng() % 3 == 0;
    }
    TreeGroups groups(1 + rng() % 3);
    for (auto& group : groups) {
      const size_t n = rng() % 7;
      for (size_t i = 0; i < n; ++i) {
        TreeListArgs a;
        a.type = TriangleListType_Flat;
        a.kind = static_cast<int32_t>(rng() % 2);
        a.layer = 1 + rng() % 3;
        a.properties = records[rng() % records.size()];
        group.push_back(MakeTreeList(a));
      }
    }
    TreeLists selection;
    for (size_t n = rng() % 3; n > 0; --n) selection.push_back(QuadAtZ(0.0f, 1 + rng() % 3));
    // Snapshot of the record flags, so the end of the round can check that the write-and-restore
    // put them all back.
    std::vector<bool> flags;
    for (const auto& r : records) flags.push_back(r->castReflections);

    // The write-and-restore: per selected list and group, flag the records
    // of the selected layer's kind-0 lists, drop non-casters, unflag.
    TreeGroups written = groups;
    for (const auto& selected : selection)
      for (auto& group : written) {
        std::vector<MaterialProperties*> set;
        for (const auto& list : group)
          if (list->Kind() == 0 && list->LayerID() == selected->LayerID() && !list->ExtraData()->castReflections) {
            list->ExtraData()->castReflections = true;
            set.push_back(list->ExtraData().get());
          }
        group.erase(std::remove_if(group.begin(), group.end(), LacksCastReflections), group.end());
        for (auto* record : set) record->castReflections = false;
      }

    TreeGroups pure = groups;
    for (const auto& selected : selection)
      for (auto& group : pure) KeepReflectionCasters(group, *selected);
    EXPECT_EQ(pure, written);
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i]->castReflections, flags[i]);
  }
}

TEST(PrimitiveTree, PlanarReflectionsDropListsOnTheEyeSideOfTheReference) {
  // Effect pieces named like the reference: in front of the mirror (nearer
  // the eye) they go, behind it they stay.
  auto record = std::make_shared<MaterialProperties>();
  record->castReflections = true;
  PrimitiveTree tree;
  TreeLists lists;
  // Three effect lists on layer 3 named "mirror", sharing one casting record, at z = -20, 0 and 20
  // and seen from +Z at 500.
  for (float z : {-20.0f, 0.0f, 20.0f}) {
    TreeListArgs a;
    a.kind = 1;
    a.layer = 3;
    a.name = L"mirror";
    a.properties = record;
    a.placement = Translation(-50.0f, -25.0f, z);
    lists.push_back(MakeTreeList(a));
    tree.AddTriangleList(lists.back(), 0);
  }
  tree.InsertAll();
  TreeListArgs r;
  r.kind = 1;
  r.layer = 3;
  r.name = L"mirror";
  r.placement = Translation(-50.0f, -25.0f, 0.0f);
  const auto reference = MakeTreeList(r);
  const auto camera = CameraAt({0, 0, 500});
  TreeGroups result;
  // Pass 3 with the reference at z = 0 keeps only the list at z = -20. The list on the mirror and
  // the one at z = 20, nearer the eye, are dropped.
  tree.CollectTriangleLists(zytl::ZyID(), camera, camera, 0, 0, 3, 0, {reference}, result);
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0], TreeLists{lists[0]});
  // Pass 2 does no planar test, and all three lists cast through their shared record, so all stay.
  tree.CollectTriangleLists(zytl::ZyID(), camera, camera, 0, 0, 2, 0, {reference}, result);
  EXPECT_EQ(result[0].size(), 3u);
}

// --- World grid --------------------------------------------------------------

namespace {

// A large grid plane through (0, y, 0), tilted about X by `tilt`.
TreeListPtr GridPlane(float y, float tilt) {
  // A 1000 x 1000 world-grid list. The last translation moves its corner back by half its size, so
  // it is centred on the rotated frame placed at height y.
  TreeListArgs a;
  a.material = MaterialOfKind(MaterialKind_WorldGrid);
  a.width = 1000;
  a.height = 1000;
  Matrix4 m = Translation(0.0f, y, 0.0f);
  m.RotateX(1.5707964f + tilt);
  m.Translate(-500.0f, -500.0f, 0.0f);
  a.placement = m;
  return MakeTreeList(a);
}

// Snapshot for comparing a tree before and after grid work: the collected lists, the deferred
// count per group and the light IDs per group, all compared by ==.
struct TreeState {
  TreeGroups collected;
  std::vector<size_t> deferred;
  std::vector<std::set<uint32_t>> lights;
  bool operator==(const TreeState& o) const {
    return collected == o.collected && deferred == o.deferred && lights == o.lights;
  }
};

// Collects with the given camera, so both snapshots must use the same camera.
TreeState StateOf(PrimitiveTree& tree, const std::shared_ptr<Camera>& camera) {
  TreeState s;
  s.collected = CollectAll(tree, camera);
  for (const auto& d : tree.DeferredLists()) s.deferred.push_back(d.size());
  for (const auto& g : tree.Groups()) s.lights.push_back(LightIDs(g));
  return s;
}

}  // namespace

TEST(PrimitiveTree, WorldGridsComeOutAgainWithoutTrace) {
  auto flat = LayerWithDimension(kavo::project::DimensionFlat);
  struct Base {
    const char* name;
    std::function<void(PrimitiveTree&)> build;
  };
  const Base bases[] = {
      {"empty tree", [](PrimitiveTree&) {}},
      {"flat layers only", [](PrimitiveTree& t) { t.AddTriangleList(FlatQuad(1), 0); }},
      {"3D groups, the last a flat layer's",
       [&flat](PrimitiveTree& t) {
         // A flat group, then a 3D group with two planes, a camera-facing list, two effect lists
         // and a light, then a flat group and finally a flat effect layer added without the
         // separate flag.
         t.AddTriangleList(FlatQuad(1), 0);
         t.AddTriangleList(QuadAtZ(0.0f, 2), 0);
         t.AddTriangleList(QuadAtZ(15.0f, 3), 0);
         TreeListArgs facing;
         facing.orientationKind = 1;
         facing.placement = Translation(-50.0f, -25.0f, 30.0f);
         t.AddTriangleList(MakeTreeList(facing), 0);
         TreeListArgs effect;
         effect.kind = 1;
         effect.placement = Translation(-50.0f, -25.0f, -30.0f);
         t.AddTriangleList(MakeTreeList(effect), 0);
         // Shares a leaf with the camera-facing list, ordered by distance.
         effect.placement = Translation(-50.0f, -25.0f, 25.0f);
         t.AddTriangleList(MakeTreeList(effect), 0);
         t.AddLight(Light(1));
         t.AddTriangleList(FlatQuad(4), 0);
         t.AddTriangleList(
             WithMaterial(5.0f, std::make_shared<LayerHoldingMaterial>(MaterialKind_Effect3DLayer, flat), 5), 0);
       }},
      {"a deferred-only group",
       [](PrimitiveTree& t) {
         // A group made only of one deferred effect list and a light, so the grid has no plane to
         // join.
         TreeListArgs effect;
         effect.kind = 1;
         effect.placement = Translation(-50.0f, -25.0f, 8.0f);
         t.AddTriangleList(MakeTreeList(effect), 0);
         t.AddLight(Light(2));
       }},
  };
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> height(-40.0f, 40.0f), tilt(-0.6f, 0.6f);
  for (const Base& base : bases) {
    SCOPED_TRACE(base.name);
    PrimitiveTree tree;
    base.build(tree);
    tree.InsertAll();
    tree.FinishBuild();
    // The before and after snapshots share this camera. The drawing with the grid uses a different
    // one, so any turning it causes must not remain in the result.
    const auto camera = CameraAt({30, 200, 400});
    const TreeState before = StateOf(tree, camera);
    for (int round = 0; round < 100; ++round) {
      SCOPED_TRACE(round);
      size_t grids = 0;
      // Each round adds 0 to 3 grids at the front and 0 to 3 into the last 3D node, at random
      // heights and tilts.
      for (size_t n = rng() % 4; n > 0; --n, ++grids) tree.PrependTriangleList(GridPlane(height(rng), tilt(rng)));
      for (size_t n = rng() % 4; n > 0; --n, ++grids) tree.InsertIntoLast3DNode(GridPlane(height(rng), tilt(rng)));
      // Drawn with the grid in place (camera-facing lists land in grid nodes).
      const auto withGrid = CollectAll(tree, CameraAt({height(rng), 150, 300}));
      size_t gridLists = 0;
      for (const auto& group : withGrid) gridLists += static_cast<size_t>(std::count_if(group.begin(), group.end(), IsWorldGridList));
      // Each added grid must show at least one world-grid list in the collection.
      EXPECT_GE(gridLists, grids);
      int calls = 0;
      // Removes grids until the call returns false. The 1000 limit bounds the loop, and the check
      // after it confirms the loop ended because the call returned false.
      while (tree.RemoveWorldGrid() && ++calls < 1000) {
      }
      EXPECT_LT(calls, 1000);
      EXPECT_FALSE(tree.RemoveWorldGrid());
      // After removal the tree must match its state before any grid, including deferred counts and
      // lights.
      ASSERT_TRUE(StateOf(tree, camera) == before);
    }
  }
}
