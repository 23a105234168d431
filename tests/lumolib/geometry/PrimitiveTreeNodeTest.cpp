/*
 * Tests the 3D node of the primitive tree as a plane-splitting tree. Insert makes the first
 * suitable list the splitting plane, places later ones beside it when coplanar, in front or back
 * children otherwise, and cuts crossing lists into pieces with opposite half-planes. InsertFixed
 * and InsertCameraFacing only fill leaves and coplanar lists, and InsertModelPieces files models
 * by their bounding boxes. Emission sorts leaves farthest first with ascending order numbers on
 * ties, and the remaining tests cover culling, world-grid removal, the 2D node and degenerate
 * normals. CollectLists gathers every stored list so area totals can show nothing was lost or
 * duplicated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "modules/lumo/lumolib/geometry/HalfPlane.h"
#include "modules/lumo/lumolib/geometry/OrientedBoundingBox.h"
#include "modules/lumo/lumolib/geometry/PlaneClassification.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTreeNode2D.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTreeNode3D.h"
#include "modules/lumo/lumolib/geometry/TextureCoordGenerator.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"

using namespace kavo::lumo::lib;
using pendrel::test::MakePolygonList;
using pendrel::test::PolygonArgs;
using pendrel::test::TestMaterial;
using pendrel::test::Translation;

namespace {

using ListPtr = std::shared_ptr<TriangleList>;

// A 100 x 50 layer quad in the plane z = `z`.
ListPtr QuadAt(float z, int32_t type = TriangleListType_3D, int32_t materialKind = -1, uint8_t exclusion = 0) {
  // Unlike the fixtures' QuadAtZ, this translates only in z, so the quad is not centred on the Z
  // axis.
  PolygonArgs a;
  a.type = type;
  a.motionBlur = false;
  a.placement = Translation(0.0f, 0.0f, z);
  a.exclusion = exclusion;
  // A negative kind keeps the list's default material.
  if (materialKind >= 0) a.material = std::make_shared<TestMaterial>(materialKind, 100, 50);
  return MakePolygonList(a);
}

// The last translation centres the quad on the origin before it is rotated and then shifted by up
// to 20 per axis. Random quads therefore pass close to one another and often cross.
ListPtr RandomQuad(std::mt19937& rng) {
  std::uniform_real_distribution<float> angle(-3.0f, 3.0f), shift(-20.0f, 20.0f);
  PolygonArgs a;
  a.motionBlur = false;
  Matrix4 placement;
  placement.Translate(shift(rng), shift(rng), shift(rng));
  placement.RotateX(angle(rng));
  placement.RotateY(angle(rng));
  placement.RotateZ(angle(rng));
  placement.Translate(-50.0f, -25.0f, 0.0f);
  a.placement = placement;
  return MakePolygonList(a);
}

// A list's plane normal, taken from its generator.
Vector3 NormalOf(const TriangleList& list) { return list.Geometry().Generator()->Normal(); }
// The first placed corner, used as a point on the list's plane.
Point3 OriginOf(const TriangleList& list) { return list.Geometry().PlacedCorners()[0]; }

// The strip's triangles do not overlap for a convex outline in zigzag order.
double NodeStripArea(const std::vector<Point3>& corners) {
  // Sums the areas of triangles (j-2, j-1, j). A 100 by 50 quad gives two triangles of 2500, or
  // 5000.
  double area = 0.0;
  for (size_t j = 2; j < corners.size(); ++j) {
    const Vector3 a = corners[j - 1] - corners[j - 2], b = corners[j] - corners[j - 2];
    const Vector3 c = vec::Cross(a, b);
    area += 0.5 * std::sqrt(double(c.x) * c.x + double(c.y) * c.y + double(c.z) * c.z);
  }
  return area;
}

// Every list held by the node and the nodes below it.
void CollectLists(const PrimitiveTreeNode3D& node, std::vector<ListPtr>& out) {
  // Order does not matter to the callers, which only count, sum areas or compare with a fixed
  // sequence.
  if (node.SplittingPlane()) out.push_back(node.SplittingPlane());
  for (const auto* lists : {&node.FrontFixedLeaf(), &node.BackFixedLeaf(), &node.FrontCameraFacingLeaf(),
                            &node.BackCameraFacingLeaf(), &node.CoplanarFixedLists(),
                            &node.CoplanarCameraFacingLists(), &node.FrontModelPieces(), &node.BackModelPieces()})
    out.insert(out.end(), lists->begin(), lists->end());
  if (node.FrontChild()) CollectLists(*node.FrontChild(), out);
  if (node.BackChild()) CollectLists(*node.BackChild(), out);
}

}  // namespace

TEST(PrimitiveTreeNode, ParallelLayersTenApartNestAsChild) {
  struct Case {
    float offset;
    bool expectFront;
  };
  const auto first = QuadAt(0.0f);
  // The sign of the normal is not assumed; each case derives from it which child the +10 or -10
  // quad must become.
  const float nz = NormalOf(*first).z;
  ASSERT_GT(std::fabs(nz), 0.5f);
  for (const Case c : {Case{10.0f, nz > 0}, Case{-10.0f, nz < 0}}) {
    SCOPED_TRACE(c.offset);
    PrimitiveTreeNode3D node(first);
    EXPECT_TRUE(node.Is3D());
    const auto second = QuadAt(c.offset);
    node.Insert(second);
    const auto& child = c.expectFront ? node.FrontChild() : node.BackChild();
    const auto& other = c.expectFront ? node.BackChild() : node.FrontChild();
    ASSERT_TRUE(child);
    EXPECT_FALSE(other);
    EXPECT_EQ(child->SplittingPlane(), second);
    EXPECT_FALSE(child->FrontChild());
    EXPECT_FALSE(child->BackChild());
    EXPECT_EQ(node.SplittingPlane(), first);
    // Parallel planes 10 apart are not coplanar, so nothing lands beside the root plane.
    EXPECT_TRUE(node.CoplanarFixedLists().empty());
  }
}

TEST(PrimitiveTreeNode, InsertPlacesPlanesCoplanarListsAndDropsOthers) {
  PrimitiveTreeNode3D node;
  EXPECT_TRUE(node.IsEmpty());
  // A flat list is ignored by the 3D node and does not make it non-empty.
  node.Insert(QuadAt(0.0f, TriangleListType_Flat));  // wrong type: dropped
  EXPECT_TRUE(node.IsEmpty());
  const auto first = QuadAt(0.0f);
  node.Insert(first);
  EXPECT_EQ(node.SplittingPlane(), first);
  EXPECT_FALSE(node.IsEmpty());
  // A gap of 0.0005 counts as coplanar. In the placement test below, a gap of 0.002 does not.
  const auto same = QuadAt(0.0005f);
  node.Insert(same);
  ASSERT_EQ(node.CoplanarFixedLists().size(), 1u);
  EXPECT_EQ(node.CoplanarFixedLists()[0], same);
  EXPECT_FALSE(node.FrontChild());
  EXPECT_FALSE(node.BackChild());

  // Only 3D and model lists can be a splitting plane.
  PrimitiveTreeNode3D flat(QuadAt(0.0f, TriangleListType_Flat));
  EXPECT_FALSE(flat.SplittingPlane());
  EXPECT_TRUE(flat.IsEmpty());
}

TEST(PrimitiveTreeNode, CrossingLayerIsCutIntoTwoPiecesWithOppositeHalfPlanes) {
  const auto plane = QuadAt(0.0f);
  PolygonArgs a;
  a.motionBlur = false;
  Matrix4 placement;
  // Centred on the origin and then tilted 1.2 radians about X, its corners reach about z = ±23 (25
  // × sin 1.2), on both sides of the plane z = 0.
  placement.RotateX(1.2f);
  placement.Translate(-50.0f, -25.0f, 0.0f);
  a.placement = placement;
  const auto crossing = MakePolygonList(a);
  ASSERT_EQ(PrimitiveTreeNode3D::Classify(*crossing, *plane), 3);

  PrimitiveTreeNode3D node(plane);
  node.Insert(crossing);
  ASSERT_TRUE(node.FrontChild());
  ASSERT_TRUE(node.BackChild());
  const auto& front = node.FrontChild()->SplittingPlane();
  const auto& back = node.BackChild()->SplittingPlane();
  ASSERT_TRUE(front && back);
  ASSERT_EQ(front->HalfPlanes().size(), 1u);
  ASSERT_EQ(back->HalfPlanes().size(), 1u);
  const HalfPlane& hf = *front->HalfPlanes()[0];
  const HalfPlane& hb = *back->HalfPlanes()[0];
  // The two pieces' half-planes face in opposite directions, so their normals' dot product is -1.
  EXPECT_NEAR(vec::Dot(hf.normal, hb.normal), -1.0f, 1e-5f);
  // The piece areas must add up to the source's area, so the cut neither loses nor duplicates
  // surface.
  EXPECT_NEAR(NodeStripArea(front->Geometry().PlacedCorners()) + NodeStripArea(back->Geometry().PlacedCorners()),
              NodeStripArea(crossing->Geometry().PlacedCorners()), 1e-2);
  // The pieces keep the source's fields.
  EXPECT_EQ(front->Name(), crossing->Name());
  EXPECT_EQ(front->Type(), crossing->Type());
  EXPECT_EQ(front->Geometry().Generator(), crossing->Geometry().Generator());
  EXPECT_EQ(front->Geometry().OrderNumber(), crossing->Geometry().OrderNumber());
  // The source list itself is left uncut and gains no half-planes.
  EXPECT_TRUE(crossing->HalfPlanes().empty());
}

// Every list below a front child lies in front of the ancestor's plane,
// every list below a back child behind it, and nothing inserted is lost.
TEST(PrimitiveTreeNode, PartitionPropertyOnRandomQuads) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    PrimitiveTreeNode3D root;
    double inserted = 0.0;
    for (int i = 0; i < 8; ++i) {
      const auto quad = RandomQuad(rng);
      inserted += NodeStripArea(quad->Geometry().PlacedCorners());
      root.Insert(quad);
    }
    std::vector<ListPtr> all;
    CollectLists(root, all);
    double total = 0.0;
    for (const auto& list : all) total += NodeStripArea(list->Geometry().PlacedCorners());
    // Across 8 random quads per seed, the stored area must match the inserted area to within 0.1%,
    // even after repeated cuts.
    EXPECT_NEAR(total, inserted, inserted * 1e-3);

    std::function<void(const PrimitiveTreeNode3D&)> check = [&](const PrimitiveTreeNode3D& node) {
      if (!node.SplittingPlane()) return;
      const Vector3 n = NormalOf(*node.SplittingPlane());
      const Point3 o = OriginOf(*node.SplittingPlane());
      for (const bool front : {true, false}) {
        const auto& child = front ? node.FrontChild() : node.BackChild();
        if (!child) continue;
        std::vector<ListPtr> below;
        CollectLists(*child, below);
        for (const auto& list : below)
          for (const Point3& q : list->Geometry().PlacedCorners()) {
            // Signed distance of each corner from the ancestor's plane along its normal. The 0.001
            // tolerance lets corners lying on the plane pass on either side.
            const float d = vec::Dot(n, q - o);
            if (front)
              EXPECT_GE(d, -0.001f);
            else
              EXPECT_LE(d, 0.001f);
          }
        check(*child);
      }
    };
    check(root);
  }
}

TEST(PrimitiveTreeNode, PlacedListsGoByCentreAndNeverMakeNodes) {
  const auto plane = QuadAt(0.0f);
  const float nz = NormalOf(*plane).z;
  struct Case {
    float offset;
    int where;  // 0 coplanar, 1 front leaf, 2 back leaf
  };
  // The leaf that counts as front depends on the sign of the plane's normal, so the expected side
  // is chosen from nz.
  for (const Case c : {Case{0.0005f, 0}, Case{-0.0005f, 0}, Case{0.002f, nz > 0 ? 1 : 2},
                       Case{-0.002f, nz > 0 ? 2 : 1}}) {
    SCOPED_TRACE(c.offset);
    // Fixed and camera-facing lists use separate leaves and coplanar lists, and neither kind ever
    // creates children.
    for (const bool cameraFacing : {false, true}) {
      PrimitiveTreeNode3D node(plane);
      const auto list = QuadAt(c.offset);
      if (cameraFacing)
        node.InsertCameraFacing(list);
      else
        node.InsertFixed(list);
      const auto& coplanar = cameraFacing ? node.CoplanarCameraFacingLists() : node.CoplanarFixedLists();
      const auto& front = cameraFacing ? node.FrontCameraFacingLeaf() : node.FrontFixedLeaf();
      const auto& back = cameraFacing ? node.BackCameraFacingLeaf() : node.BackFixedLeaf();
      EXPECT_EQ(coplanar.size(), c.where == 0 ? 1u : 0u);
      EXPECT_EQ(front.size(), c.where == 1 ? 1u : 0u);
      EXPECT_EQ(back.size(), c.where == 2 ? 1u : 0u);
      EXPECT_FALSE(node.FrontChild());
      EXPECT_FALSE(node.BackChild());
    }
  }
  // Without a plane everything goes to the front side.
  PrimitiveTreeNode3D empty;
  empty.InsertFixed(QuadAt(5.0f));
  EXPECT_EQ(empty.FrontFixedLeaf().size(), 1u);
  EXPECT_FALSE(empty.IsEmpty());
}

TEST(PrimitiveTreeNode, PlacedListsDescendIntoChildrenAndCrossingOnesAreCut) {
  const auto plane = QuadAt(0.0f);
  PrimitiveTreeNode3D node(plane);
  node.Insert(QuadAt(10.0f));
  node.Insert(QuadAt(-10.0f));
  ASSERT_TRUE(node.FrontChild() && node.BackChild());
  // The ±20 quads lie beyond both child planes, so they descend into the children's leaves.
  node.InsertFixed(QuadAt(20.0f));
  node.InsertFixed(QuadAt(-20.0f));
  // Exclusion flag set: classified by its corners and cut.
  PolygonArgs a;
  a.motionBlur = false;
  a.exclusion = 1;
  Matrix4 placement;
  placement.RotateX(1.2f);
  placement.Translate(-50.0f, -25.0f, 0.0f);
  a.placement = placement;
  node.InsertFixed(MakePolygonList(a));
  std::vector<ListPtr> all;
  CollectLists(node, all);
  // The tilted quad reaches z = +-23: cut by the root, each piece again by
  // the child plane it crosses.
  EXPECT_EQ(all.size(), 3u + 2u + 4u);
  // The children's leaves must hold the two ±20 quads and the tilted quad's four pieces, six lists
  // in all.
  size_t leaves = 0;
  for (const auto* child : {node.FrontChild().get(), node.BackChild().get()}) {
    EXPECT_FALSE(child->FrontChild() || child->BackChild()) << "placing never makes nodes";
    leaves += child->FrontFixedLeaf().size() + child->BackFixedLeaf().size();
  }
  EXPECT_EQ(leaves, 6u);
}

TEST(PrimitiveTreeNode, ClearCameraFacingListsLeavesNoneBelow) {
  PrimitiveTreeNode3D node(QuadAt(0.0f));
  node.Insert(QuadAt(10.0f));
  node.Insert(QuadAt(-10.0f));
  for (const float z : {20.0f, 5.0f, 0.0f, -5.0f, -20.0f, 10.0f}) node.InsertCameraFacing(QuadAt(z));
  node.InsertFixed(QuadAt(30.0f));
  std::vector<ListPtr> before;
  CollectLists(node, before);
  // 3 planes, 6 camera-facing lists and 1 fixed list.
  EXPECT_EQ(before.size(), 3u + 6u + 1u);
  node.ClearCameraFacingLists();
  std::function<void(const PrimitiveTreeNode3D&)> check = [&](const PrimitiveTreeNode3D& n) {
    EXPECT_TRUE(n.FrontCameraFacingLeaf().empty());
    EXPECT_TRUE(n.BackCameraFacingLeaf().empty());
    EXPECT_TRUE(n.CoplanarCameraFacingLists().empty());
    if (n.FrontChild()) check(*n.FrontChild());
    if (n.BackChild()) check(*n.BackChild());
  };
  check(node);
  std::vector<ListPtr> after;
  CollectLists(node, after);
  EXPECT_EQ(after.size(), 3u + 1u);
}

TEST(PrimitiveTreeNode, RemoveWorldGridReleasesChildrenLeftEmpty) {
  // A grid plane whose children hold only grid planes: nothing is left.
  PrimitiveTreeNode3D grid(QuadAt(0.0f, TriangleListType_3D, MaterialKind_WorldGrid));
  grid.Insert(QuadAt(10.0f, TriangleListType_3D, MaterialKind_WorldGrid));
  grid.Insert(QuadAt(-10.0f, TriangleListType_3D, MaterialKind_WorldGrid));
  // A third grid quad at z = 0 joins the root's coplanar lists.
  grid.Insert(QuadAt(0.0f, TriangleListType_3D, MaterialKind_WorldGrid));
  ASSERT_TRUE(grid.FrontChild() && grid.BackChild());
  // Returns true when something was removed. A node holding only grid lists loses its plane as
  // well and ends empty.
  EXPECT_TRUE(grid.RemoveWorldGrid());
  EXPECT_FALSE(grid.FrontChild());
  EXPECT_FALSE(grid.BackChild());
  EXPECT_TRUE(grid.IsEmpty());

  // A layer plane keeps its non-grid lists; a grid child below goes.
  const auto layer = QuadAt(0.0f, TriangleListType_3D, MaterialKind_Solid);
  const auto coplanar = QuadAt(0.0f, TriangleListType_3D, MaterialKind_Solid);
  PrimitiveTreeNode3D node(layer);
  node.Insert(QuadAt(0.0f, TriangleListType_3D, MaterialKind_WorldGrid));
  node.Insert(coplanar);
  node.Insert(QuadAt(10.0f, TriangleListType_3D, MaterialKind_WorldGrid));
  EXPECT_TRUE(node.RemoveWorldGrid());
  EXPECT_EQ(node.SplittingPlane(), layer);
  ASSERT_EQ(node.CoplanarFixedLists().size(), 1u);
  EXPECT_EQ(node.CoplanarFixedLists()[0], coplanar);
  EXPECT_FALSE(node.FrontChild());
  EXPECT_FALSE(node.BackChild());
  // A second call finds no grid left and returns false.
  EXPECT_FALSE(node.RemoveWorldGrid());
}

// The 2D node accepts both list types and appends them after whatever the output already holds, in
// insertion order.
TEST(PrimitiveTreeNode2D, KeepsListsInInsertionOrder) {
  PrimitiveTreeNode2D node;
  EXPECT_FALSE(node.Is3D());
  EXPECT_TRUE(node.IsEmpty());
  const auto a = QuadAt(0.0f, TriangleListType_Flat), b = QuadAt(5.0f, TriangleListType_3D);
  node.Insert(a);
  node.Insert(b);
  EXPECT_FALSE(node.IsEmpty());
  std::vector<ListPtr> out{QuadAt(1.0f)};
  node.AppendTo(out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1], a);
  EXPECT_EQ(out[2], b);
  EXPECT_FALSE(node.FrontChild() || node.BackChild());
}

namespace {

// A camera at z = 1000 above the quad centre (50,25), looking straight down at z = 0, with near
// and far planes at 1 and 10000.
std::shared_ptr<ViewFrustum> FrustumFromFront() {
  return PerspectiveViewFrustum::Construct(
      pendrel::test::InverseOf(pendrel::test::LookAtEye(Point3(50, 25, 1000), Point3(50, 25, 0))), 1.0f, 10000.0f,
      1.0f, 1.0f);
}

// The order number is set after construction. The x offset lets a quad be moved far outside the
// view.
ListPtr OrderedQuadAt(float z, int32_t order, float x = 0.0f) {
  PolygonArgs a;
  a.motionBlur = false;
  a.placement = Translation(x, 0.0f, z);
  auto list = MakePolygonList(a);
  list->Geometry().SetOrderNumber(order);
  return list;
}

std::vector<int32_t> OrdersOf(const std::vector<ListPtr>& lists) {
  std::vector<int32_t> orders;
  for (const auto& list : lists) orders.push_back(list->Geometry().OrderNumber());
  return orders;
}

// A model list over the quad in z = 0 with one box per z range.
ListPtr ModelWithBoxes(const std::vector<std::pair<float, float>>& zRanges) {
  PolygonArgs a;
  a.motionBlur = false;
  a.type = TriangleListType_Model3D;
  a.material = std::make_shared<TestMaterial>(MaterialKind_Model3D, 100, 50);
  auto list = MakePolygonList(a);
  TriangleListBoxes boxes;
  for (const auto& [z0, z1] : zRanges) {
    std::vector<OrientedBoundingBox::Point3D> points;
    for (const float x : {0.0f, 10.0f})
      for (const float y : {0.0f, 12.0f})
        for (const float z : {z0, z1}) points.emplace_back(x, y, z);
    boxes.push_back(std::make_shared<OrientedBoundingBox>(points));
  }
  list->SetBoundingBoxes(boxes);
  return list;
}

// Only the visibility flag varies; the material is null and the placement is the identity.
ListPtr PlaneWithVisibility(uint8_t visible) {
  TriangleListOptionBytes options;
  options.layerVisible = visible;
  return CreatePolygonTriangleList(nullptr, 1, 7, Point2(0, 0), Point2(1, 1), 100, 50, Matrix4(), Matrix4(), {},
                                   0.0f, pendrel::test::Mode(1, 1.0f, 0.0f), TriangleListCallerData{}, nullptr,
                                   zytl::ZyID(), L"plane", L"second", nullptr, TriangleListType_3D, options,
                                   zytl::ZyID(), 0, 0, 0, 0, nullptr);
}

}  // namespace

TEST(PrimitiveTreeNodeEmit, LeavesFarthestFirstAndEqualDistancesByAscendingOrder) {
  const auto frustum = FrustumFromFront();
  // Order numbers 9 and 3 at the same place: 3 comes first.
  const std::vector<ListPtr> fixed{OrderedQuadAt(-50.0f, 1), OrderedQuadAt(20.0f, 9), OrderedQuadAt(20.0f, 3)};
  const std::vector<ListPtr> facing{OrderedQuadAt(-100.0f, 5)};
  std::vector<ListPtr> out;
  PrimitiveTreeNode3D::EmitSortedLeaves(facing, fixed, frustum.get(), 1, out);
  // Seen from z = 1000, the camera-facing quad at -100 is farthest, then the quad at -50, then the
  // two at 20. That pair is tied, so order 3 comes before order 9.
  EXPECT_EQ(OrdersOf(out), (std::vector<int32_t>{5, 1, 3, 9}));

  // Without a frustum: the fixed leaf as stored, nothing else.
  out.clear();
  // Without a frustum, the camera-facing lists are dropped and the fixed ones keep their stored
  // order.
  PrimitiveTreeNode3D::EmitSortedLeaves(facing, fixed, nullptr, 1, out);
  EXPECT_EQ(OrdersOf(out), (std::vector<int32_t>{1, 9, 3}));

  // Culling drops a list outside the view only when it is on.
  const std::vector<ListPtr> outside{OrderedQuadAt(0.0f, 4, 100000.0f)};
  for (const uint8_t cull : {0, 1}) {
    out.clear();
    PrimitiveTreeNode3D::EmitSortedLeaves({}, outside, frustum.get(), cull, out);
    EXPECT_EQ(out.size(), cull ? 0u : 1u);
  }
}

TEST(PrimitiveTreeNodeEmit, ThousandNearlyEqualDistancesStayInBounds) {
  const auto frustum = FrustumFromFront();
  std::vector<ListPtr> fixed;
  // Only 17 distinct depths 1e-4 apart, so most distances tie. Order numbers run from 1000 down to
  // 1.
  for (int i = 0; i < 1000; ++i) fixed.push_back(OrderedQuadAt(1e-4f * static_cast<float>(i % 17), 1000 - i));
  std::vector<ListPtr> out;
  PrimitiveTreeNode3D::EmitSortedLeaves({}, fixed, frustum.get(), 0, out);
  ASSERT_EQ(out.size(), fixed.size());
  std::vector<int32_t> orders = OrdersOf(out);
  std::sort(orders.begin(), orders.end());
  // The output must be a permutation of the input: each order from 1 to 1000 appears exactly once.
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(orders[static_cast<size_t>(i)], i + 1);
}

TEST(PrimitiveTreeNodeEmit, SplitterThenCoplanarListsByAscendingOrder) {
  const auto frustum = FrustumFromFront();
  PrimitiveTreeNode3D empty;
  std::vector<ListPtr> out;
  empty.EmitSplitter(frustum.get(), 1, out);
  EXPECT_TRUE(out.empty());

  const auto plane = OrderedQuadAt(0.0f, 50);
  PrimitiveTreeNode3D node(plane);
  node.Insert(OrderedQuadAt(0.0f, 30));
  node.Insert(OrderedQuadAt(0.0f, 10));
  node.InsertCameraFacing(OrderedQuadAt(0.0f, 20));
  for (const ViewFrustum* f : {static_cast<const ViewFrustum*>(frustum.get()), static_cast<const ViewFrustum*>(nullptr)}) {
    out.clear();
    node.EmitSplitter(f, 1, out);
    // The splitter comes first, then the coplanar fixed and camera-facing lists merged by
    // ascending order, whether or not a frustum is given.
    EXPECT_EQ(OrdersOf(out), (std::vector<int32_t>{50, 10, 20, 30}));
  }
}

TEST(PrimitiveTreeNodeEmit, ModelPiecesAlwaysPassOtherPiecesAreTested) {
  const auto frustum = FrustumFromFront();
  const auto model = ModelWithBoxes({{1.0f, 2.0f}});
  const auto outside = OrderedQuadAt(0.0f, 4, 100000.0f);
  std::vector<ListPtr> out;
  // The model is emitted even with a frustum; the plain quad 100000 units off is culled, and
  // without a frustum both pass.
  PrimitiveTreeNode3D::EmitModelPieces({model, outside}, frustum.get(), out);
  EXPECT_EQ(out, (std::vector<ListPtr>{model}));
  out.clear();
  PrimitiveTreeNode3D::EmitModelPieces({model, outside}, nullptr, out);
  EXPECT_EQ(out.size(), 2u);
}

TEST(PrimitiveTreeNodeModel, StraddlingModelSharesGeometryAndClipsOnlyByVisibleLayers) {
  for (const uint8_t visible : {1, 0}) {
    SCOPED_TRACE(int(visible));
    const auto plane = PlaneWithVisibility(visible);
    const float nz = NormalOf(*plane).z;
    PrimitiveTreeNode3D node(plane);
    // Boxes at z 5 to 6 and -6 to -5 lie on one side each, and the box at -1 to 1 straddles the
    // plane, so each side ends with two boxes.
    const auto model = ModelWithBoxes({{5.0f, 6.0f}, {-6.0f, -5.0f}, {-1.0f, 1.0f}});
    node.InsertModelPieces(model);
    ASSERT_EQ(node.FrontModelPieces().size(), 1u);
    ASSERT_EQ(node.BackModelPieces().size(), 1u);
    const auto& front = node.FrontModelPieces()[0];
    const auto& back = node.BackModelPieces()[0];
    EXPECT_EQ(front->Geometry().Generator(), model->Geometry().Generator());
    EXPECT_EQ(front->Geometry().PlacedCorners().size(), model->Geometry().PlacedCorners().size());
    // The straddling box is on both sides.
    EXPECT_EQ(front->BoundingBoxes().size(), 2u);
    EXPECT_EQ(back->BoundingBoxes().size(), 2u);
    // The first front box is the one on the side the plane's normal points to.
    EXPECT_EQ(front->BoundingBoxes()[0], model->BoundingBoxes()[nz > 0 ? 0 : 1]);
    // The pieces are clipped with a half-plane only when the plane's layer is visible. An
    // invisible layer still splits the model's boxes.
    ASSERT_EQ(front->HalfPlanes().size(), visible ? 1u : 0u);
    ASSERT_EQ(back->HalfPlanes().size(), visible ? 1u : 0u);
    if (visible) {
      EXPECT_NEAR(vec::Dot(front->HalfPlanes()[0]->normal, back->HalfPlanes()[0]->normal), -1.0f, 1e-6f);
      EXPECT_EQ(front->HalfPlanes()[0]->chordEnd, Point3());
    }
    EXPECT_TRUE(model->HalfPlanes().empty());
  }
}

TEST(PrimitiveTreeNodeModel, OneSidedAndFlatModelsStayWholeOthersAreDropped) {
  const auto plane = QuadAt(0.0f);
  const float nz = NormalOf(*plane).z;
  PrimitiveTreeNode3D node(plane);
  const auto above = ModelWithBoxes({{5.0f, 6.0f}});
  const auto flat = ModelWithBoxes({{0.0f, 0.0f}});
  node.InsertModelPieces(above);
  node.InsertModelPieces(flat);
  const auto& aboveSide = nz > 0 ? node.FrontModelPieces() : node.BackModelPieces();
  ASSERT_FALSE(aboveSide.empty());
  EXPECT_EQ(aboveSide[0], above);
  // A model flat in the plane is kept, unchanged, on the front side.
  EXPECT_NE(std::find(node.FrontModelPieces().begin(), node.FrontModelPieces().end(), flat),
            node.FrontModelPieces().end());

  PrimitiveTreeNode3D other(QuadAt(0.0f));
  // A model without boxes and a list that is not a model are both dropped entirely.
  other.InsertModelPieces(ModelWithBoxes({}));      // no boxes
  other.InsertModelPieces(QuadAt(5.0f));            // not a model
  EXPECT_TRUE(other.FrontModelPieces().empty());
  EXPECT_TRUE(other.BackModelPieces().empty());
  // Without a plane: the front side.
  PrimitiveTreeNode3D none;
  none.InsertModelPieces(above);
  EXPECT_EQ(none.FrontModelPieces().size(), 1u);
}

TEST(PrimitiveTreeNode, DegenerateNormalsTakeNoPart) {
  PolygonArgs a;
  a.motionBlur = false;
  Matrix4 collapse;
  // A zero scale collapses every corner onto one point, leaving the normal degenerate.
  collapse.Scale(0.0f, 0.0f, 0.0f);
  a.placement = collapse;
  const auto collapsed = MakePolygonList(a);
  ASSERT_TRUE(IsDegenerateNormal(collapsed->Geometry().Generator()->Normal()));

  // As a list to place: dropped everywhere.
  PrimitiveTreeNode3D node(QuadAt(0.0f));
  node.Insert(collapsed);
  node.InsertFixed(collapsed);
  node.InsertCameraFacing(collapsed);
  std::vector<ListPtr> all;
  CollectLists(node, all);
  // Only the root plane remains; the collapsed list was stored nowhere.
  EXPECT_EQ(all.size(), 1u);

  // Offered as a splitting plane, it is not taken (nor is a NaN normal's
  // list): the next list becomes the plane and later ones are placed.
  PolygonArgs n;
  n.motionBlur = false;
  Matrix4 nanPlacement;
  // A NaN in one matrix entry makes the list's normal NaN.
  nanPlacement(0, 0) = std::nanf("");
  n.placement = nanPlacement;
  const auto notANumber = MakePolygonList(n);
  ASSERT_TRUE(std::isnan(notANumber->Geometry().Generator()->Normal().x));
  for (const auto& bad : {collapsed, notANumber}) {
    PrimitiveTreeNode3D degenerate(bad);
    EXPECT_FALSE(degenerate.SplittingPlane());
    const auto first = QuadAt(0.0f), second = QuadAt(10.0f), placed = QuadAt(20.0f);
    degenerate.Insert(first);
    degenerate.Insert(second);
    degenerate.InsertFixed(placed);
    EXPECT_EQ(degenerate.SplittingPlane(), first);
    all.clear();
    CollectLists(degenerate, all);
    // The degenerate list is stored nowhere. first is the plane, second becomes its child and
    // placed goes to that child's leaf, which is the order CollectLists visits them in.
    EXPECT_EQ(all, (std::vector<ListPtr>{first, second, placed}));
  }
}
