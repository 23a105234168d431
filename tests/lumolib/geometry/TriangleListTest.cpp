// Triangle lists: the factories and what they store, the motion-blur arrays,
// depth range and bounds, material refresh, the 3D-mask test, bounding
// boxes, and the reference-plane and point-side tests.
#include <gtest/gtest.h>

#include <boost/variant/get.hpp>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/geometry/AbstractSceneGeometry.h"
#include "modules/lumo/lumolib/geometry/Mask3D.h"
#include "modules/lumo/lumolib/geometry/OrientedBoundingBox.h"
#include "modules/lumo/lumolib/geometry/ReferencePlaneTest.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/masks/MotionPath.h"
#include "siblings/project/masks/PathPoint.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/sarvo/Particle3DEffect.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"

namespace {

namespace lumo = kavo::lumo::lib;
using lumo::Matrix4;
using lumo::Point3;
using lumo::TriangleList;
using pendrel::test::GrowthPlugin;
using pendrel::test::InverseOf;
using pendrel::test::LookAtEye;
using pendrel::test::MakeCamera;
using pendrel::test::MakeEffect;
using pendrel::test::MakePolygonList;
using pendrel::test::Mode;
using pendrel::test::PolygonArgs;
using pendrel::test::TestMaterial;
using pendrel::test::Translation;

// Starting a box at +kBig for the minimum and -kBig for the maximum makes it empty, so the first
// extension takes the list's own extent, as the "empty" rows below check.
constexpr float kBig = std::numeric_limits<float>::max();

// Each call makes a fresh material, so a test can count effects and uses without sharing. The
// default 100 x 50 size becomes the quad's far corner in the factory test.
std::shared_ptr<TestMaterial> Material(int32_t kind, int32_t w = 100, int32_t h = 50) {
  return std::make_shared<TestMaterial>(kind, w, h);
}

// Wraps CreateQuadTriangleList with the arguments these tests vary. The 3 passed after the first
// null is what Geometry().OrderNumber() reports. Only includeInDepthMap and, when asked,
// motionBlur are set in the option bytes.
std::shared_ptr<TriangleList> Quad(const std::shared_ptr<lumo::AbstractMaterial>& material, int32_t type,
                                   const Matrix4& placement = Matrix4(), std::vector<Matrix4> samples = {},
                                   bool motionBlur = false, uint8_t exclusion = 1, int32_t orientationKind = 2) {
  lumo::TriangleListOptionBytes options;
  options.motionBlur = motionBlur ? 1 : 0;
  options.includeInDepthMap = 1;
  // The name L"quad" and the second name L"second" are fixed here; the factory test checks
  // SecondName() against the latter.
  return lumo::CreateQuadTriangleList(nullptr, 3, Matrix4(), placement, samples, 0.0f, Mode(1, 1.0f, 0.0f), material,
                                      zytl::ZyID(), L"quad", L"second", nullptr, type, options, zytl::ZyID(), 1,
                                      orientationKind, exclusion, nullptr);
}

// A model-3D or effect-3D material that answers for its own geometry with a
// fixed box.
class SceneGeometryMaterial : public TestMaterial, public lumo::AbstractSceneGeometry {
 public:
  // The box runs from lo to hi. The material's own 10 x 10 size does not enter any bound or depth
  // below.
  SceneGeometryMaterial(int32_t kind, Point3 lo, Point3 hi) : TestMaterial(kind, 10, 10), lo_(lo), hi_(hi) {}

  // Overwrites both points rather than comparing, so a list that defers to this material reports
  // exactly lo and hi, whatever it was given; the test expecting -3 and 6 relies on this.
  void DepthRange(const lumo::Camera&, Point3& nearest, Point3& farthest) const override {
    nearest = lo_;
    farthest = hi_;
  }
  // Grows the box component by component with fmin and fmax and ignores the frustum, so a second
  // call with the grown box changes nothing.
  void GrowBounds(const lumo::ViewFrustum&, Point3& min, Point3& max) const override {
    min = {std::fmin(min.x, lo_.x), std::fmin(min.y, lo_.y), std::fmin(min.z, lo_.z)};
    max = {std::fmax(max.x, hi_.x), std::fmax(max.y, hi_.y), std::fmax(max.z, hi_.z)};
  }
  // Adds just the two extreme corners; the bounding-box test derives a centre of 5 on x from the
  // pair (0,0,0) and (10,0,0).
  void CollectBoxCorners(std::vector<Point3>& out) const override {
    out.push_back(lo_);
    out.push_back(hi_);
  }

 private:
  Point3 lo_;
  Point3 hi_;
};

// --- Factories -------------------------------------------------------------

enum class Factory { Quad, Polygon };

// One row of the factory table: which factory, the type and material kind passed in, whether a
// list should come back, and the exclusion flag it should then carry.
struct FactoryCase {
  const char* name;
  Factory factory;
  int32_t type;
  int32_t materialKind;
  bool made;
  uint8_t exclusion;  // expected; 1 is passed
};

class TriangleListFactory : public ::testing::TestWithParam<FactoryCase> {};

// Both factories get exclusion 1 and orientation kind 2. The checks only run for a made list. They
// then split into what the quad factory sets (kind 0, up mode 0, order number 3, the material's
// corners) and what the polygon path sets (kind 1, up mode 1).
TEST_P(TriangleListFactory, StoresTypeKindAndFlags) {
  const FactoryCase& c = GetParam();
  const auto material = Material(c.materialKind);
  std::shared_ptr<TriangleList> list;
  if (c.factory == Factory::Quad) {
    list = Quad(material, c.type);
  } else {
    PolygonArgs a;
    a.type = c.type;
    a.material = material;
    a.upMode = 1;
    a.orientationKind = 2;
    a.exclusion = 1;
    list = MakePolygonList(a);
  }
  // Asserting equality makes a list that should not have been made fail as surely as a missing
  // one.
  ASSERT_EQ(static_cast<bool>(list), c.made);
  if (!list) return;
  EXPECT_EQ(list->Type(), c.type);
  EXPECT_EQ(list->ExclusionFlag(), c.exclusion);
  EXPECT_EQ(list->OrientationKind(), 2);
  EXPECT_EQ(list->Material(), material);
  EXPECT_EQ(list->HiddenByMask3D(), 0);
  EXPECT_TRUE(list->HalfPlanes().empty());
  EXPECT_EQ(list->SecondName(), L"second");
  if (c.factory == Factory::Quad) {
    EXPECT_EQ(list->Kind(), 0);
    EXPECT_EQ(list->OrientationUpMode(), 0);
    EXPECT_EQ(list->OptionFlag(), 1);
    EXPECT_EQ(list->Options().includeInDepthMap, 1);
    EXPECT_EQ(list->Geometry().OrderNumber(), 3);
    // The material's quad.
    ASSERT_EQ(list->Geometry().PlacedCorners().size(), 4u);
    // Corner 3 is the material's far corner: the 100 x 50 default material puts it at (100, 50).
    EXPECT_FLOAT_EQ(list->Geometry().PlacedCorners()[3].x, 100.0f);
    EXPECT_FLOAT_EQ(list->Geometry().PlacedCorners()[3].y, 50.0f);
  } else {
    EXPECT_EQ(list->Kind(), 1);
    EXPECT_EQ(list->OrientationUpMode(), 1);
  }
}

// The exclusion flag is kept only for types 1 and 2, and is 0 for type 0 though 1 was passed. The
// quad factory refuses types 3 and -1 and a type-2 list on a composition material. The polygon
// factory makes that type-2 list without looking at the material and refuses type 5. The last
// argument names each instance after its row.
INSTANTIATE_TEST_SUITE_P(
    Table, TriangleListFactory,
    ::testing::Values(FactoryCase{"QuadFlat", Factory::Quad, 0, lumo::MaterialKind_Image, true, 0},
                      FactoryCase{"Quad3D", Factory::Quad, 1, lumo::MaterialKind_Image, true, 1},
                      FactoryCase{"QuadModelOnComposition", Factory::Quad, 2, lumo::MaterialKind_Composition, false, 0},
                      FactoryCase{"QuadModelOnModel", Factory::Quad, 2, lumo::MaterialKind_Model3D, true, 1},
                      FactoryCase{"QuadType3", Factory::Quad, 3, lumo::MaterialKind_Image, false, 0},
                      FactoryCase{"QuadNegativeType", Factory::Quad, -1, lumo::MaterialKind_Image, false, 0},
                      FactoryCase{"PolygonFlat", Factory::Polygon, 0, lumo::MaterialKind_Image, true, 0},
                      FactoryCase{"Polygon3D", Factory::Polygon, 1, lumo::MaterialKind_Image, true, 1},
                      FactoryCase{"PolygonModelWithoutCheck", Factory::Polygon, 2, lumo::MaterialKind_Composition,
                                  true, 1},
                      FactoryCase{"PolygonType5", Factory::Polygon, 5, lumo::MaterialKind_Image, false, 0}),
    [](const ::testing::TestParamInfo<FactoryCase>& info) { return std::string(info.param.name); });

// With a null material the quad factory returns an empty pointer.
TEST(TriangleList, QuadFactoryWithoutMaterialMakesNothing) { EXPECT_FALSE(Quad(nullptr, 1)); }

// The polygon factory takes its size from the arguments (30 x 20 here) instead of a material,
// keeps the caller's bytes and leaves Material() empty.
TEST(TriangleList, PolygonFactoryKeepsCallerDataAndAllowsNoMaterial) {
  lumo::TriangleListCallerData data{};
  // Filling with i + 1 makes every byte non-zero and distinct, so a byte dropped or moved shows in
  // the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
  lumo::TriangleListOptionBytes options;
  const auto list = lumo::CreatePolygonTriangleList(
      nullptr, 1, 0, {0.1f, 0.2f}, {0.7f, 0.9f}, 30, 20, Matrix4(), Translation(1, 2, 3), {}, 0.0f, nullptr, data,
      nullptr, zytl::ZyID(), L"n", L"s", nullptr, 1, options, zytl::ZyID(), 0, 0, 0, 0, nullptr);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->CallerData(), data);
  EXPECT_FALSE(list->Material());
  ASSERT_EQ(list->Geometry().PlacedCorners().size(), 4u);
  // Corner 3 lies at the width 30 plus the translation's 1 on x, and at the translation's 3 on z.
  EXPECT_FLOAT_EQ(list->Geometry().PlacedCorners()[3].x, 31.0f);
  EXPECT_FLOAT_EQ(list->Geometry().PlacedCorners()[3].z, 3.0f);
}

// Five sample matrices with the motion-blur byte give 5 x 4 = 20 vertex slots, all zeroed, and one
// skip flag of 1 per sample. Without the byte, the same five matrices allocate no slots and no
// flags.
TEST(TriangleList, MotionBlurByteAllocatesOneSlotPerSampleMatrix) {
  const std::vector<Matrix4> five(5, Translation(1, 0, 0));
  const auto with = Quad(Material(lumo::MaterialKind_Image), 1, Matrix4(), five, true);
  ASSERT_EQ(with->VertexPositions().size(), 20u);
  for (const Point3& p : with->VertexPositions()) EXPECT_TRUE(p.x == 0.0f && p.y == 0.0f && p.z == 0.0f);
  EXPECT_EQ(with->SkipFlags(), std::vector<int32_t>(5, 1));
  EXPECT_EQ(with->SampleMatrices().size(), 5u);

  const auto without = Quad(Material(lumo::MaterialKind_Image), 1, Matrix4(), five, false);
  EXPECT_TRUE(without->VertexPositions().empty());
  EXPECT_TRUE(without->SkipFlags().empty());
}

// The records are released one kind at a time, and each Destroy clears only the handles of its own
// record.
TEST(TriangleList, RecordDestroyersReleaseWhatTheRecordsHold) {
  const auto material = Material(lumo::MaterialKind_Image);
  lumo::TriangleListSharedRecords shared{Mode(1, 1.0f, 0.0f), material, nullptr};
  lumo::TriangleListDescription description;
  description.name = L"name";
  description.secondName = L"second";
  // The temporary list made here is gone after the statement, so it holds no share of the material
  // when use_count is checked.
  description.geometry = Quad(material, 1)->Geometry();
  lumo::TriangleListVertexOptions options;
  options.mask3D = std::make_shared<lumo::Mask3D>(Matrix4(), std::vector<std::shared_ptr<kavo::sarvo::Deflector>>{},
                                                  std::vector<std::shared_ptr<kavo::sarvo::Force>>{}, 0);
  options.depthSourceFlag = 1;
  const auto list = lumo::MakeSharedTriangleList(description, shared, options);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->Name(), L"name");
  EXPECT_EQ(list->Mask(), options.mask3D);

  // Destroy empties the shared record's three handles. The list made from it earlier keeps its own
  // share of the material, which is why two owners remain.
  lumo::TriangleListSharedRecords::Destroy(shared);
  EXPECT_FALSE(shared.textureMode || shared.material || shared.materialProperties);
  EXPECT_EQ(material.use_count(), 2) << "the test and the list";
  lumo::TriangleListDescription::Destroy(description);
  EXPECT_TRUE(description.name.empty() && description.secondName.empty());
  EXPECT_TRUE(description.geometry.PlacedCorners().empty());
  lumo::TriangleListVertexOptions::Destroy(options);
  EXPECT_FALSE(options.mask3D);
  EXPECT_EQ(options.depthSourceFlag, 1) << "nothing else changes";
  EXPECT_TRUE(list->Mask()) << "the list keeps its share";
}

// CopyPointList copies the pointers, not the pointed-to values: each element of the copy compares
// equal as a shared_ptr to the original.
TEST(TriangleList, CopyPointListSharesThePointees) {
  const std::vector<std::shared_ptr<int>> list{std::make_shared<int>(1), std::make_shared<int>(2)};
  const auto copy = lumo::CopyPointList(list);
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy[0], list[0]);
  EXPECT_EQ(copy[1], list[1]);
}

// The default arguments make a renderable polygon; a zero width makes the list refuse to count as
// renderable.
TEST(TriangleList, RenderablePolygonNeedsCornersAndANormal) {
  PolygonArgs a;
  EXPECT_TRUE(MakePolygonList(a)->IsRenderablePolygon());
  a.width = 0;  // a line: its normal is exactly zero
  EXPECT_FALSE(MakePolygonList(a)->IsRenderablePolygon());
}

// --- Depth range and bounds ------------------------------------------------

// A 100 x 50 quad in the plane z = -10 seen from the origin (identity view):
// corners at x 0..100, y 0..50, z -10.
TEST(TriangleList, DepthRangeReplacesOnlyStrictlyBeyondPoints) {
  const auto list = Quad(Material(lumo::MaterialKind_Image), 1, Translation(0, 0, -10));
  const auto camera = MakeCamera(Matrix4());
  // Each row gives a preset nearest and farthest z and whether the quad's z of -10 replaces it.
  // Nearest only moves to a lower z and farthest only to a higher one, so -5 and -20 both become
  // -10. Equal values stay, and so do points already past the quad.
  struct Row {
    float nearZ, farZ;
    bool nearMoves, farMoves;
  } rows[] = {{-10.0f, -10.0f, false, false}, {-5.0f, -20.0f, true, true}, {-20.0f, -5.0f, false, false}};
  for (const Row& r : rows) {
    // The x and y of 7 and 8 lie off the quad's corners, so a replaced point shows by its x
    // changing to a corner's 0.
    Point3 nearest{7, 7, r.nearZ}, farthest{8, 8, r.farZ};
    list->DepthRange(*camera, nearest, farthest);
    EXPECT_EQ(nearest.z, r.nearMoves ? -10.0f : r.nearZ);
    EXPECT_EQ(nearest.x, r.nearMoves ? 0.0f : 7.0f) << "the whole point is replaced";
    EXPECT_EQ(farthest.z, r.farMoves ? -10.0f : r.farZ);
    EXPECT_EQ(farthest.x, r.farMoves ? 0.0f : 8.0f);
  }
}

// ExtendBounds returns true when any single component moved. Each row changes at most one
// component, except the inverted empty box, which takes the quad's whole extent: 0..100, 0..50, z
// -10.
TEST(TriangleList, ExtendBoundsReportsGrowthPerComponent) {
  const auto list = Quad(Material(lumo::MaterialKind_Image), 1, Translation(0, 0, -10));
  const auto camera = MakeCamera(Matrix4());
  struct Row {
    const char* name;
    Point3 min, max;
    bool grew;
    Point3 newMin, newMax;
  } rows[] = {
      {"contains", {-1, -1, -11}, {101, 51, -9}, false, {-1, -1, -11}, {101, 51, -9}},
      {"equal", {0, 0, -10}, {100, 50, -10}, false, {0, 0, -10}, {100, 50, -10}},
      {"min.x", {1, -1, -11}, {101, 51, -9}, true, {0, -1, -11}, {101, 51, -9}},
      {"min.z", {-1, -1, -9.5f}, {101, 51, -9}, true, {-1, -1, -10}, {101, 51, -9}},
      {"max.y", {-1, -1, -11}, {101, 49, -9}, true, {-1, -1, -11}, {101, 50, -9}},
      {"max.z", {-1, -1, -11}, {101, 51, -10.5f}, true, {-1, -1, -11}, {101, 51, -10}},
      {"empty", {kBig, kBig, kBig}, {-kBig, -kBig, -kBig}, true, {0, 0, -10}, {100, 50, -10}},
  };
  // Each row extends its own copy, so rows do not feed each other.
  for (const Row& r : rows) {
    Point3 min = r.min, max = r.max;
    EXPECT_EQ(list->ExtendBounds(camera->FrustumRef(), min, max), r.grew) << r.name;
    EXPECT_TRUE(min.x == r.newMin.x && min.y == r.newMin.y && min.z == r.newMin.z) << r.name;
    EXPECT_TRUE(max.x == r.newMax.x && max.y == r.newMax.y && max.z == r.newMax.z) << r.name;
  }
}

// For model-3D and effect-3D kinds the list defers to the material. A plain TestMaterial of those
// kinds contributes nothing, not even the quad's corners. One that implements
// AbstractSceneGeometry supplies the box and the depth.
TEST(TriangleList, OwnGeometryMaterialsAnswerForBoundsAndDepth) {
  const auto camera = MakeCamera(Matrix4());
  for (int32_t kind : {lumo::MaterialKind_Model3D, lumo::MaterialKind_Effect3DLayer}) {
    // Without the interface: nothing changes and nothing grows.
    const auto plain = Quad(Material(kind), 1, Translation(0, 0, -10));
    Point3 min{kBig, kBig, kBig}, max{-kBig, -kBig, -kBig};
    EXPECT_FALSE(plain->ExtendBounds(camera->FrustumRef(), min, max)) << kind;
    EXPECT_EQ(min.x, kBig);
    Point3 nearest{0, 0, 5}, farthest{0, 0, -5000};
    plain->DepthRange(*camera, nearest, farthest);
    EXPECT_EQ(nearest.z, 5.0f);

    const auto own = std::make_shared<SceneGeometryMaterial>(kind, Point3{-1, -2, -3}, Point3{4, 5, 6});
    const auto list = Quad(own, 1, Translation(0, 0, -10));
    Point3 lo{0, 0, 0}, hi{4, 5, 6};
    // Starting from (0,0,0)..(4,5,6), only the minimum grows, to (-1,-2,-3), so growth is reported
    // once and not on a repeat.
    EXPECT_TRUE(list->ExtendBounds(camera->FrustumRef(), lo, hi)) << kind;
    EXPECT_TRUE(lo.x == -1 && lo.y == -2 && lo.z == -3 && hi.x == 4 && hi.z == 6);
    EXPECT_FALSE(list->ExtendBounds(camera->FrustumRef(), lo, hi)) << "second time";
    // The depth range comes straight from the material's box, overwriting the values the plain
    // list left untouched.
    list->DepthRange(*camera, nearest, farthest);
    EXPECT_EQ(nearest.z, -3.0f);
    EXPECT_EQ(farthest.z, 6.0f);
  }
}

// Without a material the list measures its own placed corners: the default polygon reaches 100 on
// x and lies in z = -10. The mask test and the material refresh have nothing to act on.
TEST(TriangleList, ListWithoutMaterialUsesItsCorners) {
  PolygonArgs a;
  a.placement = Translation(0, 0, -10);
  const auto list = MakePolygonList(a);
  const auto camera = MakeCamera(Matrix4());
  Point3 min{kBig, kBig, kBig}, max{-kBig, -kBig, -kBig};
  EXPECT_TRUE(list->ExtendBounds(camera->FrustumRef(), min, max));
  EXPECT_EQ(max.x, 100.0f);
  Point3 nearest{0, 0, 0}, farthest{0, 0, -100};
  list->DepthRange(*camera, nearest, farthest);
  EXPECT_EQ(nearest.z, -10.0f);
  EXPECT_EQ(farthest.z, -10.0f);
  list->TestMask3D(camera->FrustumRef());
  EXPECT_EQ(list->HiddenByMask3D(), 0);
  auto renderer = kavo::lumo::CreateLumoRenderer();
  // A local layer of the asset kind is enough to call RefreshMaterial, which must leave the
  // missing material missing.
  class AnyLayer : public kavo::project::AbstractLayer {
   public:
    AnyLayer() : AbstractLayer(zytl::ZyID(), L"layer", 0, 10) {}
    int Kind() const override { return kavo::project::LayerKindAsset; }
  } layer;
  list->RefreshMaterial(*renderer, layer);  // nothing to refresh
  EXPECT_FALSE(list->Material());
}

// --- Material refresh --------------------------------------------------------

class KindLayer : public kavo::project::AbstractLayer {
 public:
  // Reports whichever kind it was built with, so one test can loop over layer kinds.
  explicit KindLayer(int kind) : AbstractLayer(zytl::ZyID(), L"layer", 0, 10), kind_(kind) {}
  int Kind() const override { return kind_; }

 private:
  int kind_;
};

// Only layer kinds 0, 1, 4, 6 and 7 hand their effects to the material. A fresh material and list
// per kind keep the counts apart. The shared plugin grows each side by 5, so corner 1's x goes
// from 100 to 105 only where the effect was taken.
TEST(TriangleList, RefreshMaterialTakesEffectsForShapingLayerKindsOnly) {
  auto renderer = kavo::lumo::CreateLumoRenderer();
  const auto plugin = std::make_shared<GrowthPlugin>();
  plugin->SetGrowth(5, 5, 0, 0);
  for (int kind = 0; kind <= 7; ++kind) {
    const bool refreshed = kind == 0 || kind == 1 || kind == 4 || kind == 6 || kind == 7;
    const auto material = Material(lumo::MaterialKind_Image);
    const auto list = Quad(material, 1);
    KindLayer layer(kind);
    layer.AddEffect(MakeEffect(plugin));
    list->RefreshMaterial(*renderer, layer);
    EXPECT_EQ(material->Effects().size(), refreshed ? 1u : 0u) << "layer kind " << kind;
    // The geometry follows the grown quad: 5 more on either side.
    EXPECT_FLOAT_EQ(list->Geometry().PlacedCorners()[1].x, refreshed ? 105.0f : 100.0f) << "layer kind " << kind;
  }
}

// --- Mask rebuild --------------------------------------------------------------

TEST(TriangleList, RebuildMasksGivesTheMaterialANewListOfTheLayersMasks) {
  // Adds a three-point outline to the sample project's grade layer. RebuildMasks then gives the
  // grade material a built mask list covering frames 3 through 5 inclusive.
  auto s = kavo::project::testing::BuildSampleProject();
  auto path = std::make_shared<kavo::project::MotionPath>();
  for (const auto& p : {kavo::project::Point2D{-10, -10}, kavo::project::Point2D{10, -10}, kavo::project::Point2D{0, 10}})
    path->AddPoint(std::make_shared<kavo::project::PathPoint>(p));
  // The first path point (-10, -10), offset by the grade layer's centre (960, 540), becomes the
  // first curve's start (950, 530) checked below.
  s.grade->AddMask(std::make_shared<kavo::project::Mask>(path));
  auto renderer = kavo::lumo::CreateLumoRenderer();
  const auto material = Material(lumo::MaterialKind_Grade);
  const auto list = Quad(material, 1);
  list->RebuildMasks(*s.grade, *renderer, *s.project, 3, 5);
  const auto first = material->Masks();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->built);
  ASSERT_EQ(first->frames.size(), 3u);  // frames 3, 4 and 5
  ASSERT_EQ(first->entries.size(), 1u);  // one still outline
  // Placed on the grade layer's 1920 x 1080.
  EXPECT_EQ(first->entries[0].data->path->curves[0]->p0, (kavo::project::Point2D{950, 530}));
  // A second rebuild for the single frame 3 replaces the mask list object rather than editing it:
  // the pointer differs and holds one frame.
  list->RebuildMasks(*s.grade, *renderer, *s.project, 3, 3);
  EXPECT_NE(material->Masks(), first);
  EXPECT_EQ(material->Masks()->frames.size(), 1u);
}

// --- 3D mask -----------------------------------------------------------------

TEST(TriangleList, Mask3DHidesTheCentreOfKind1ListsOnly) {
  // The eye at the origin looks down -Z at a layer centred on (0, 0, -100);
  // a masking sphere sits between them at z = -50.
  auto sphere = std::make_shared<kavo::sarvo::DeflectorShape>(kavo::sarvo::ShapeGeometry::Sphere({0, 0, -50}, 10.0f));
  // Both spheres carry a true "mask" property, so the rows below differ by position alone.
  sphere->Properties()->CreateProperty("mask", true);
  kavo::sarvo::Particle3DEffect effect;
  effect.AddDeflector(sphere);
  const auto mask = std::make_shared<lumo::Mask3D>(Matrix4(), effect.Deflectors(), effect.Forces(), 0);
  auto aside = std::make_shared<kavo::sarvo::DeflectorShape>(kavo::sarvo::ShapeGeometry::Sphere({500, 0, -50}, 10.0f));
  aside->Properties()->CreateProperty("mask", true);
  kavo::sarvo::Particle3DEffect effectAside;
  effectAside.AddDeflector(aside);
  const auto maskAside = std::make_shared<lumo::Mask3D>(Matrix4(), effectAside.Deflectors(), effectAside.Forces(), 0);
  const auto camera = MakeCamera(Matrix4());

  // The sphere on the line to the layer centre hides a kind-1 list, and the one at x = 500 does
  // not. A kind-0 list is not hidden, and no mask leaves the flag at 0.
  struct Row {
    const char* name;
    int32_t kind;
    std::shared_ptr<lumo::Mask3D> mask;
    uint8_t hidden;
  } rows[] = {{"kind 1 behind the sphere", 1, mask, 1},
              {"kind 1 beside the sphere", 1, maskAside, 0},
              {"kind 0", 0, mask, 0},
              {"no mask", 1, nullptr, 0}};
  for (const Row& r : rows) {
    PolygonArgs a;
    a.kind = r.kind;
    a.material = Material(lumo::MaterialKind_Image, 100, 100);
    a.width = 100;
    a.height = 100;
    // The 100 x 100 polygon moved by (-50, -50, -100) is centred on (0, 0, -100), straight behind
    // the sphere at z = -50.
    a.placement = Translation(-50, -50, -100);
    a.mask = r.mask;
    const auto list = MakePolygonList(a);
    list->TestMask3D(camera->FrustumRef());
    EXPECT_EQ(list->HiddenByMask3D(), r.hidden) << r.name;
  }
}

// --- Bounding boxes ------------------------------------------------------------

TEST(TriangleList, ModelBoundingBoxesComeFromTheModelMaterial) {
  // A model whose box spans x 0..10 yields one bounding box centred at x 5.
  const auto model = std::make_shared<SceneGeometryMaterial>(lumo::MaterialKind_Model3D, Point3{0, 0, 0},
                                                             Point3{10, 0, 0});
  const auto list = Quad(model, 2);
  ASSERT_TRUE(list);
  list->UpdateModelBoundingBoxes();
  ASSERT_EQ(list->BoundingBoxes().size(), 1u);
  EXPECT_NEAR(list->BoundingBoxes()[0]->centre.x, 5.0f, 1e-4f);

  // SetBoundingBoxes shares the same box objects. A later UpdateModelBoundingBoxes, with a
  // material lacking the geometry interface, empties the list instead of keeping them.
  const auto plain = Quad(Material(lumo::MaterialKind_Model3D), 2);
  plain->SetBoundingBoxes(list->BoundingBoxes());
  EXPECT_EQ(plain->BoundingBoxes()[0], list->BoundingBoxes()[0]);
  plain->UpdateModelBoundingBoxes();
  EXPECT_TRUE(plain->BoundingBoxes().empty());
}

// --- Reference plane and point side --------------------------------------------

// Lists whose generator centre lies at z = `z` in the plane z = `z`, facing +Z.
std::shared_ptr<TriangleList> PlaneAt(float z, int32_t kind = 1, const std::wstring& name = L"geometry",
                                      uint8_t exclusion = 0, bool flipped = false) {
  PolygonArgs a;
  a.kind = kind;
  a.name = name;
  a.exclusion = exclusion;
  // The default 100 x 50 polygon shifted by (-50, -25) is centred on the z axis.
  a.placement = Translation(-50, -25, z);
  if (flipped) {
    // Mirrored in x: the same plane with the normal toward -Z.
    Matrix4 flip;
    // Negating x and then shifting by +50 covers the same rectangle with its corners in reversed
    // order.
    flip(0, 0) = -1.0f;
    a.placement = Translation(50, -25, z) * flip;
  }
  return MakePolygonList(a);
}

// A list counts as in front when it has the reference's name, is kind 1 without the exclusion
// flag, and lies on the reference plane or on the eye's side. Being 0.0009 off the plane still
// counts as on it.
TEST(InFrontOfReferenceList, AcceptsListsOnThePlaneOrOnTheEyesSide) {
  // The eye at (0, 0, 100) looks down -Z; the reference plane is z = 0.
  const auto camera = MakeCamera(InverseOf(LookAtEye({0, 0, 100}, {0, 0, 0})));
  struct Row {
    const char* name;
    std::shared_ptr<TriangleList> list;
    bool expected;
  } rows[] = {
      {"on the plane", PlaneAt(0.0f), true},
      {"just off the plane", PlaneAt(0.0009f), true},
      {"on the eye's side", PlaneAt(30.0f), true},
      {"beyond the plane", PlaneAt(-30.0f), false},
      {"name mismatch", PlaneAt(30.0f, 1, L"other"), false},
      {"kind 0", PlaneAt(30.0f, 0), false},
      {"exclusion flag", PlaneAt(30.0f, 1, L"geometry", 1), false},
  };
  // Repeating with a flipped reference shows the answer does not depend on which way the
  // reference's normal points.
  for (bool flipped : {false, true}) {
    const lumo::InFrontOfReferenceList test({PlaneAt(0.0f, 1, L"geometry", 0, flipped)}, camera);
    for (const Row& r : rows) EXPECT_EQ(test(r.list), r.expected) << r.name << (flipped ? " (flipped)" : "");
  }
  // With no references, or with no camera, the list on the eye's side is refused.
  EXPECT_FALSE(lumo::InFrontOfReferenceList({}, camera)(PlaneAt(30.0f))) << "no references";
  EXPECT_FALSE(lumo::InFrontOfReferenceList({PlaneAt(0.0f)}, nullptr)(PlaneAt(30.0f))) << "no camera";
}

// The plane passes through (1, 2, 3) with normal +Z, and the query point differs in x and y as
// well. Only its z offset decides: within 0.001 gives 0, above gives 1, below gives 2.
TEST(ClassifyPointAgainstPlane, ToleratesAThousandth) {
  const lumo::Vector3 n{0, 0, 1};
  const Point3 p{1, 2, 3};
  struct Row {
    float offset;
    int32_t side;
  } rows[] = {{0.0f, 0}, {0.0009f, 0}, {-0.0009f, 0}, {0.0011f, 1}, {-0.0011f, 2}, {5.0f, 1}};
  for (const Row& r : rows)
    EXPECT_EQ(lumo::ClassifyPointAgainstPlane(n, p, {7, -4, 3 + r.offset}), r.side) << r.offset;
}

}  // namespace
