// The world grid: which grid quads each view mode puts into a scene, where
// they lie, how the axis strips turn toward the camera, which planes are
// drawn at ground level, and the grid lines of a floor seen from above.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialFactory.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/materials/WorldGridMaterial.h"
#include "modules/lumo/lumolib/renderer/CompositionAlone.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"
#include "tests/support/Pixels.h"

namespace {

namespace lumo = kavo::lumo::lib;
using pendrel::test::RGBA8;

constexpr float kGridPi = 3.14159265358979f;

std::vector<std::shared_ptr<lumo::TriangleList>> GridListsOf(lumo::PrimitiveTree& tree) {
  // 3D groups are ordered for an eye: one at the default place, nothing culled.
  const auto eye = lumo::Camera::CreateDefault(64, 64, 1.0);
  lumo::PrimitiveTree::ListGroups groups;
  tree.CollectTriangleLists(zytl::ZyID(), eye, eye, 0, 1, 1, 0, {}, groups);
  std::vector<std::shared_ptr<lumo::TriangleList>> grid;
  for (const auto& group : groups)
    for (const auto& list : group)
      if (list && list->Material() && list->Material()->Kind() == lumo::MaterialKind_WorldGrid) grid.push_back(list);
  return grid;
}

std::multiset<int32_t> PlaneKindsOf(const std::vector<std::shared_ptr<lumo::TriangleList>>& lists) {
  std::multiset<int32_t> kinds;
  for (const auto& list : lists)
    kinds.insert(static_cast<const lumo::WorldGridMaterial&>(*list->Material()).PlaneKind());
  return kinds;
}

// The corner range of a list along one axis.
void GridCornerRange(const lumo::TriangleList& list, int axis, float& low, float& high) {
  low = 1e30f;
  high = -1e30f;
  for (const lumo::Point3& p : list.Geometry().PlacedCorners()) {
    const float v = axis == 0 ? p.x : axis == 1 ? p.y : p.z;
    low = std::min(low, v);
    high = std::max(high, v);
  }
}

lumo::Vector3 GridDirection(const lumo::Matrix4& m, const lumo::Vector3& v) {
  const lumo::Point3 a = m.TransformPoint(lumo::Point3(0, 0, 0));
  const lumo::Point3 b = m.TransformPoint(lumo::Point3(v.x, v.y, v.z));
  return lumo::Vector3(b.x - a.x, b.y - a.y, b.z - a.z);
}

TEST(WorldGridTest, EachViewModePlacesItsPlanesAndReplacesTheOldGrid) {
  auto renderer = pendrel::test::MakeRendererWithGL();
  const lumo::WorldGridRecord& record = *renderer->WorldGrid();
  const float half = record.gridSize / 2.0f;
  struct Case {
    int32_t viewMode;
    std::multiset<int32_t> kinds;
    int flatAxis;  // the axis the single plane is flat along; -1 for none or several
  } cases[] = {
      {0, {lumo::WorldGridPlane_XY}, 2},
      {1, {lumo::WorldGridPlane_XY}, 2},
      {2, {lumo::WorldGridPlane_YZ}, 0},
      {5, {lumo::WorldGridPlane_Floor}, 1},
      {6,
       {lumo::WorldGridPlane_Floor, lumo::WorldGridPlane_XAxis, lumo::WorldGridPlane_YAxis,
        lumo::WorldGridPlane_ZAxis},
       -1},
      {7,
       {lumo::WorldGridPlane_Floor, lumo::WorldGridPlane_XAxis, lumo::WorldGridPlane_YAxis,
        lumo::WorldGridPlane_ZAxis},
       -1},
      {8, {}, -1},
      {-1, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("view mode " + std::to_string(c.viewMode));
    lumo::PrimitiveTree tree;
    // A grid of another view is there before: it goes.
    lumo::RenderWorldGrid(record, *renderer, 6, tree);
    lumo::RenderWorldGrid(record, *renderer, c.viewMode, tree);
    const auto lists = GridListsOf(tree);
    EXPECT_EQ(PlaneKindsOf(lists), c.kinds);
    if (c.kinds.empty()) {
      EXPECT_EQ(tree.GroupCount(), 0u);
    }
    if (c.flatAxis < 0) continue;
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]->Type(), lumo::TriangleListType_3D);
    for (int axis = 0; axis < 3; ++axis) {
      float low, high;
      GridCornerRange(*lists[0], axis, low, high);
      if (axis == c.flatAxis) {
        EXPECT_NEAR(low, 0.0f, 0.01f);
        EXPECT_NEAR(high, 0.0f, 0.01f);
      } else {
        EXPECT_NEAR(low, -half, 0.5f) << "axis " << axis;
        EXPECT_NEAR(high, half, 0.5f) << "axis " << axis;
      }
    }
  }

  // Twice in a row, with layers' groups around: one grid, the same groups.
  lumo::PrimitiveTree tree;
  lumo::RenderWorldGrid(record, *renderer, 7, tree);
  const size_t groups = tree.GroupCount();
  lumo::RenderWorldGrid(record, *renderer, 7, tree);
  EXPECT_EQ(GridListsOf(tree).size(), 4u);
  EXPECT_EQ(tree.GroupCount(), groups);
  while (tree.RemoveWorldGrid()) {
  }
  EXPECT_TRUE(GridListsOf(tree).empty());
}

// A composition drawn on its own takes the grid of the view mode while the
// grid is shown, and none once it is not.
TEST(WorldGridTest, CompositionSceneFollowsTheWorldGridSwitch) {
  auto renderer = pendrel::test::MakeRendererWithGL();
  kavo::project::testing::ProjectBuilder builder;
  const auto composition = builder.Composition(L"Main", 64, 64, 25.0, 10);
  const auto material = lumo::CreateCompositionMaterial(kavo::project::NewObjectID(), composition, builder.Get(), 25.0,
                                                        0, 0, renderer.get(), nullptr, {});
  ASSERT_TRUE(material);
  lumo::PrimitiveTree& scene = *static_cast<lumo::CompositionLayerMaterial&>(*material).Scene();
  lumo::RendererSettings& settings = renderer->Settings();
  struct Step {
    bool shown;
    int32_t viewMode;
    size_t lists;
  } steps[] = {{true, 6, 4}, {true, 6, 4}, {true, 2, 1}, {false, 2, 0}, {false, 7, 0}, {true, 9, 0}};
  for (const Step& step : steps) {
    settings.showWorldGrid = step.shown;
    settings.viewMode = step.viewMode;
    lumo::UpdateWorldGridForMaterial(material, *renderer);
    EXPECT_EQ(GridListsOf(scene).size(), step.lists) << step.shown << " " << step.viewMode;
  }
  // Other materials have no scene to change.
  lumo::UpdateWorldGridForMaterial(std::make_shared<lumo::WorldGridMaterial>(10, 10, 0), *renderer);
  lumo::UpdateWorldGridForMaterial(nullptr, *renderer);
}

TEST(WorldGridTest, GroundLevelDecidesBetweenFloorAndHorizontalAxes) {
  struct Case {
    float height;
    bool drawn[6];  // floor, XY, YZ, X, Y, Z
  } cases[] = {
      {0.05f, {false, true, true, true, true, true}},
      {-0.05f, {false, true, true, true, true, true}},
      {10.0f, {true, true, true, false, true, false}},
      {-10.0f, {true, true, true, false, true, false}},
      {0.1f, {true, true, true, false, true, false}},
  };
  for (const Case& c : cases)
    for (int kind = 0; kind < 6; ++kind)
      EXPECT_EQ(lumo::WorldGridPlaneDrawn(kind, lumo::Point3(300.0f, c.height, -200.0f)), c.drawn[kind])
          << "height " << c.height << " kind " << kind;
  EXPECT_FALSE(lumo::WorldGridPlaneDrawn(6, lumo::Point3(0.0f, 10.0f, 0.0f)));
}

TEST(WorldGridTest, AxisStripsTurnAboutTheVerticalTowardTheCamera) {
  const float w = 50.0f, h = 20200.0f;
  // The strip is made in the XY plane (normal +Z), long along Y.
  struct Case {
    lumo::Point3 camera;
    lumo::Vector3 facing;  // the horizontal direction to the camera, (0, 0, 1) from straight above
  } cases[] = {
      {{0.0f, 800.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
      {{0.0f, -5.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
      {{300.0f, 10.0f, 400.0f}, {0.6f, 0.0f, 0.8f}},
      {{-1000.0f, 0.05f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
      {{0.0f, 3.0f, -70.0f}, {0.0f, 0.0f, -1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("camera " + std::to_string(c.camera.x) + "," + std::to_string(c.camera.y) + "," +
                 std::to_string(c.camera.z));
    // Y strip: centred on the origin, long along Y, its face toward the camera.
    const lumo::Matrix4 y = lumo::WorldGridAxisMatrix(lumo::WorldGridPlane_YAxis, c.camera, w, h);
    const lumo::Point3 centre = y.TransformPoint(lumo::Point3(w / 2, h / 2, 0));
    EXPECT_NEAR(centre.x, 0.0f, 1e-2f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-2f);
    EXPECT_NEAR(centre.z, 0.0f, 1e-2f);
    const lumo::Vector3 along = GridDirection(y, lumo::Vector3(0, 1, 0));
    EXPECT_NEAR(along.y, 1.0f, 1e-4f);
    const lumo::Vector3 across = GridDirection(y, lumo::Vector3(1, 0, 0));
    // The strip's normal: across x along.
    const lumo::Vector3 normal(across.y * along.z - across.z * along.y, across.z * along.x - across.x * along.z,
                               across.x * along.y - across.y * along.x);
    EXPECT_NEAR(normal.x, c.facing.x, 1e-4f);
    EXPECT_NEAR(normal.y, c.facing.y, 1e-4f);
    EXPECT_NEAR(normal.z, c.facing.z, 1e-4f);
    // X and Z strips lie along their axes.
    const lumo::Vector3 x = GridDirection(lumo::WorldGridAxisMatrix(lumo::WorldGridPlane_XAxis, c.camera, w, h),
                                          lumo::Vector3(0, 1, 0));
    EXPECT_NEAR(std::fabs(x.x), 1.0f, 1e-4f);
    const lumo::Vector3 z = GridDirection(lumo::WorldGridAxisMatrix(lumo::WorldGridPlane_ZAxis, c.camera, w, h),
                                          lumo::Vector3(0, 1, 0));
    EXPECT_NEAR(std::fabs(z.z), 1.0f, 1e-4f);
  }
}

// A 64 x 64 view straight down on the floor from 100 units up, 60 degrees
// high: 0.554 pixels per unit, the origin at the picture's centre. Lines lie
// every 20 units, the major ones every 200 (the origin's among them).
TEST(WorldGridTest, FloorSeenFromAboveShowsItsLinesAndNothingBetween) {
  constexpr int kSide = 64;
  auto renderer = pendrel::test::MakeRendererWithGL(1000, kSide);
  pendrel::test::ResetGLState();
  lumo::CanvasSurface& surface = *renderer->Surface();
  surface.Bind();

  lumo::PrimitiveTree tree;
  lumo::RenderWorldGrid(*renderer->WorldGrid(), *renderer, 6, tree);
  std::shared_ptr<lumo::TriangleList> floor;
  for (const auto& list : GridListsOf(tree))
    if (static_cast<const lumo::WorldGridMaterial&>(*list->Material()).PlaneKind() == lumo::WorldGridPlane_Floor)
      floor = list;
  ASSERT_TRUE(floor);

  const float fov = kGridPi / 3.0f;
  auto frustum = lumo::PerspectiveViewFrustum::ConstructWithEye(lumo::Point3(0.0f, 100.0f, 0.0f), -kGridPi / 2.0f,
                                                                0.0f, 0.0f, lumo::Vector3(), 1.0f, 100000.0f, fov,
                                                                1.0f);
  auto camera = lumo::Camera::Construct(kSide, kSide, 1.0f, frustum);

  auto destinationTexture =
      pendrel::test::MakeTextureRGBA8(std::vector<RGBA8>(kSide * kSide, RGBA8{0, 0, 0, 0}), kSide, kSide);
  auto destination = std::make_shared<lumo::Canvas>(destinationTexture);
  destination->SetSize(kSide, kSide, 2);
  // The picture's texture keeps its wrap mode.
  surface.ActiveCanvas()->BindTexture();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
  const GLuint picture = surface.ActiveCanvas()->TextureName();

  lumo::RenderLookupTables lookup({}, nullptr, nullptr, nullptr);
  const lumo::TriangleListVector lists = {floor};
  floor->Material()->DrawIntoComposition(destination, nullptr, 0, lists, 0, 0, camera, camera, *renderer, 2, 1.0f,
                                         {}, lookup, nullptr, nullptr, false);

  GLint source = 0, target = 0;
  glGetIntegerv(GL_BLEND_SRC_RGB, &source);
  glGetIntegerv(GL_BLEND_DST_RGB, &target);
  EXPECT_EQ(source, GL_ONE);
  EXPECT_EQ(target, GL_ONE);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  glBindTexture(GL_TEXTURE_2D, picture);
  GLint wrapS = 0, wrapT = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
  EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
  EXPECT_EQ(wrapT, GL_MIRRORED_REPEAT);
  glBindTexture(GL_TEXTURE_2D, 0);

  const std::vector<RGBA8> shown =
      pendrel::test::ReadTextureRGBA8(surface.BackCanvas()->TextureName(), kSide, kSide);
  const float perUnit = kSide / 2.0f / (100.0f * std::tan(fov / 2.0f));
  auto at = [&](float u, float v) {
    const int x = static_cast<int>(std::floor(kSide / 2.0f + u * perUnit));
    const int y = static_cast<int>(std::floor(kSide / 2.0f + v * perUnit));
    return shown[static_cast<size_t>(y) * kSide + static_cast<size_t>(x)];
  };
  // By symmetry each sample stands for the same spot in all four quarters.
  for (const float su : {1.0f, -1.0f}) {
    for (const float sv : {1.0f, -1.0f}) {
      SCOPED_TRACE(std::to_string(su) + "," + std::to_string(sv));
      const RGBA8 major = at(0.0f, sv * 30.0f);  // the major line through the origin
      const RGBA8 minor = at(su * 20.0f, sv * 10.0f);
      const RGBA8 between = at(su * 10.0f, sv * 10.0f);
      EXPECT_GT(major[3], 100) << int(major[3]);
      EXPECT_GT(minor[3], 0) << int(minor[3]);
      EXPECT_LT(minor[3], major[3]);
      EXPECT_EQ(between[3], 0) << int(between[3]);
    }
  }
  pendrel::test::ResetGLState();
}

}  // namespace
