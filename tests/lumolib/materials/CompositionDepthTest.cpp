/*
 * Tests depth rendering of composition layer materials and the helpers around it. RenderDepth
 * draws a composition's scene into a depth texture, whose texels are compared with window depths
 * got by projecting each plane or point through the clip matrix of a default camera of the same
 * size; texels nothing covers keep the cleared 1.0. The scene is built from the project's layers
 * when Material() constructs the material, or rebuilt by hand through its PrimitiveTree for model
 * and effect lists. The last tests cover DepthRunsOfGroup, which cuts lists of one material into
 * runs, and RenderDepthLayersOfGroups, which renders each referenced depth layer once into a
 * DepthMapCache.
 */
#include <GL/glew.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "modules/lumo/lumolib/depth/CompositionDepthPass.h"
#include "modules/lumo/lumolib/depth/DepthMapCache.h"
#include "modules/lumo/lumolib/depth/DepthMapCacheItem.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/CompositionDepth.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/Effect3DLayerMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialBaseArguments.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/Model3DLayerMaterial.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderGroup.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/Effect3DLayer.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/Model3DBuilder.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/lumolib/depth/DepthFixtures.h"
#include "tests/lumolib/materials/LayerDrawFixtures.h"
#include "tests/support/DepthPixels.h"

namespace {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;
using namespace pendrel::test::layerdraw;

// Side of the composition, the renderer and the depth texture, so texel (x, y) sits at index y *
// 64 + x.
constexpr int kDepthSide = 64;

// A composition of solids in a project, drawn by the renderer stand-in.
struct DepthComposition {
  // Members are built in declaration order, so the builder exists before the composition it
  // creates below.
  project::testing::ProjectBuilder builder;
  std::shared_ptr<AbortingRenderer> renderer = MakeAbortingRenderer(kDepthSide);
  std::shared_ptr<project::CompositionAsset> composition =
      builder.Composition(L"Depth", kDepthSide, kDepthSide, 25.0, 50);

  // The renderer gets the project before any material of the composition is built or drawn.
  DepthComposition() { renderer->SetProject(builder.Get()); }
  // Resets GL state when a test's composition goes away, so depth and binding state do not carry
  // into the next test.
  ~DepthComposition() { pendrel::test::ResetGLState(); }

  // A solid layer of `side` pixels, 3D at depth `z` (moved along z from
  // where the layer is placed by default), or flat.
  std::shared_ptr<project::AssetLayer> Solid(const wchar_t* name, int side, bool threeD, float z) {
    auto layer = project::AssetLayer::Create(
        name, builder.Solid(name, side, side, project::KavoColor(0.5f, 0.5f, 0.5f, 1.0f)), 0, 50);
    project::CreateLayerMaterialProperties(*layer->Properties());
    builder.Add(composition, layer);
    layer->Set3D(threeD);
    layer->SetIncludeInDepthMap(true);
    if (threeD) {
      auto position = boost::get<project::Point3D>(layer->Properties()->ValueAtTime("position", false, 0));
      position.z += z;
      layer->Properties()->SetStaticValue("position", project::PropertyValue(position));
    }
    return layer;
  }
  // Every test calls this after adding its layers, because the scene the depth render draws is
  // built with the material.
  std::shared_ptr<lumo::CompositionLayerMaterial> Material() {
    return std::make_shared<lumo::CompositionLayerMaterial>(
        project::NewObjectID(), composition, builder.Get(), 3, 0, 0, 3, 3, 50, 0, renderer.get(), nullptr,
        lumo::CreateMaskDataList(), lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
  }
};

// The list that shows `material`.
std::shared_ptr<lumo::TriangleList> ShowingListOf(const std::shared_ptr<lumo::AbstractMaterial>& material) {
  return LayerList(material, lumo::TextureEnvMode::Create(0));
}

// The window depth of the plane of `list` as the camera sees it.
float WindowDepthOf(const lumo::TriangleList& list, const lumo::Camera& camera) {
  // Only the first placed corner is projected, so the value stands for the whole list only where
  // every point of its plane has the same depth, as the tests take it. Elements 2, 6, 10 and 14
  // give clip z and 3, 7, 11 and 15 clip w; z/w in [-1, 1] is mapped to [0, 1], so z/w = 0 gives
  // 0.5 and z/w = -1 gives 0.
  const auto& corners = list.Geometry().PlacedCorners();
  const float* m = camera.Frustum()->ClipMatrix().Data();
  const lumo::Point3 p = corners.front();
  const float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
  const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
  return (z / w + 1.0f) * 0.5f;
}

// Two 3D solids, 24 and 48 wide, moved +10 and -10 along z: the centre texel is covered by both,
// the corner by neither, and some texel of row 32 only by the larger one.
TEST(CompositionDepthTest, OverlappingLayersGiveTheNearerDepthAndUncoveredPixelsTheClearedOne) {
  DepthComposition c;
  c.Solid(L"small", 24, true, 10.0f);
  c.Solid(L"large", 48, true, -10.0f);
  auto material = c.Material();
  c.renderer->Surface()->Bind();
  std::shared_ptr<zytl::gl::ZyTexture> texture;
  lumo::AbstractMaterial::RenderBufferPtr renderBuffer;
  // At quality 2 the result comes back as a texture with no render buffer; 0 means the render ran
  // to its end.
  ASSERT_EQ(material->RenderDepth(nullptr, ShowingListOf(material), nullptr, nullptr, *c.renderer, 2, 1.0f, texture,
                                  renderBuffer),
            0);
  ASSERT_TRUE(texture);
  EXPECT_FALSE(renderBuffer);
  const std::vector<float> depth = pendrel::test::depth::DepthOf(texture);
  // One float per texel, 64 x 64 of them.
  ASSERT_EQ(depth.size(), static_cast<size_t>(kDepthSide * kDepthSide));

  // The oracle: each layer's plane through the same camera.
  auto camera = lumo::Camera::CreateDefault(kDepthSide, kDepthSide, 1.0);
  lumo::DepthLayerGroups groups;
  material->Scene()->CollectTriangleLists(zytl::ZyID(), camera, camera, 0, 1, 1, 0, {}, groups);
  std::vector<float> planes;
  for (const auto& group : groups)
    for (const auto& list : group) planes.push_back(WindowDepthOf(*list, *camera));
  ASSERT_EQ(planes.size(), 2u);
  const float nearer = std::min(planes[0], planes[1]);
  const float farther = std::max(planes[0], planes[1]);
  // The two depths must differ by more than the tolerance, or the centre texel could not tell
  // which layer won.
  ASSERT_LT(nearer + 1e-4f, farther);
  auto at = [&](int x, int y) { return depth[static_cast<size_t>(y * kDepthSide + x)]; };
  EXPECT_NEAR(at(32, 32), nearer, 1e-4f);  // both layers: the nearer one
  EXPECT_NEAR(at(0, 0), 1.0f, 1e-6f);      // neither
  // Where only one layer is, its own depth.
  bool sawFartherOnly = false;
  for (int x = 0; x < kDepthSide; ++x)
    sawFartherOnly = sawFartherOnly || std::fabs(at(x, 32) - farther) < 1e-4f;
  EXPECT_TRUE(sawFartherOnly);

  // After the render the renderer holds no depth output texture and depth testing is off again.
  EXPECT_FALSE(c.renderer->DepthOutput()->texture);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

TEST(CompositionDepthTest, AFlatLayerLeavesTheClearedDepth) {
  DepthComposition c;
  c.Solid(L"flat", 64, false, 0.0f);
  auto material = c.Material();
  c.renderer->Surface()->Bind();
  std::shared_ptr<zytl::gl::ZyTexture> texture;
  lumo::AbstractMaterial::RenderBufferPtr renderBuffer;
  ASSERT_EQ(material->RenderDepth(nullptr, ShowingListOf(material), nullptr, nullptr, *c.renderer, 2, 1.0f, texture,
                                  renderBuffer),
            0);
  ASSERT_TRUE(texture);
  // A flat layer writes no depth, so every texel keeps the cleared value exactly.
  for (const float d : pendrel::test::depth::DepthOf(texture)) ASSERT_EQ(d, 1.0f);
}

// The window depth of a world point through the camera.
float WindowDepthOfPoint(const lumo::Point3& p, const lumo::Camera& camera) {
  // The same projection as WindowDepthOf, for one point.
  const float* m = camera.Frustum()->ClipMatrix().Data();
  const float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
  const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
  return (z / w + 1.0f) * 0.5f;
}

// A model layer's list draws its model's own depth: in front of a flat 3D
// layer it gives the model's front faces where they overlap.
TEST(CompositionDepthTest, AModelListNearerThanAFlatLayerGivesTheModelsDepthWhereTheyOverlap) {
  // The card is found in the scene built from the project; the scene is then rebuilt by hand with
  // the card and a cube model list in front of it, and centre is the mean of the card's placed
  // corners.
  DepthComposition c;
  c.Solid(L"card", 48, true, 0.0f);
  auto material = c.Material();
  auto camera = lumo::Camera::CreateDefault(kDepthSide, kDepthSide, 1.0);
  lumo::DepthLayerGroups built;
  material->Scene()->CollectTriangleLists(zytl::ZyID(), camera, camera, 0, 1, 1, 0, {}, built);
  ASSERT_EQ(built.size(), 1u);
  ASSERT_EQ(built[0].size(), 1u);
  const std::shared_ptr<lumo::TriangleList> card = built[0][0];
  lumo::Point3 centre{0.0f, 0.0f, 0.0f};
  const auto& corners = card->Geometry().PlacedCorners();
  for (const lumo::Point3& p : corners) centre = {centre.x + p.x, centre.y + p.y, centre.z + p.z};
  const float n = static_cast<float>(corners.size());
  centre = {centre.x / n, centre.y / n, centre.z / n};
  const float cardDepth = WindowDepthOf(*card, *camera);

  // A 16-unit cube 20 units in front of the card's centre, toward the eye.
  const float towardEye =
      WindowDepthOfPoint({centre.x, centre.y, centre.z + 1.0f}, *camera) < cardDepth ? 1.0f : -1.0f;
  const lumo::Point3 cube{centre.x, centre.y, centre.z + 20.0f * towardEye};
  const float cubeFront = WindowDepthOfPoint({cube.x, cube.y, cube.z + 8.0f * towardEye}, *camera);
  // Premise: the cube's front must be nearer than the card by more than the tolerance.
  ASSERT_LT(cubeFront + 1e-4f, cardDepth);

  // A 16-unit box at the model's origin; PrepareModel3DLayer moves it to the cube centre through
  // the translation in placement.
  auto model = project::Model3DAsset::Create(L"Cube", {project::MakeModel3DBoxBatch(0, 0, 0, 16, 16, 16, 0)},
                                             {project::Model3DMaterial::Create()});
  model->SetRootTransformNode(std::make_shared<project::Model3DTransformNode>(model->RootGroup()->ID()));
  c.builder.Get()->Assets().Add(model);
  auto layer = project::Model3DLayer::Create(L"cube", 0, 50);
  layer->AddModel(model);
  layer->SetPlaneSize(kDepthSide, kDepthSide);
  lumo::Matrix4 placement;
  placement.Translate(cube.x, cube.y, cube.z);
  auto properties = lumo::MaterialProperties::Create();
  auto groups = lumo::PrepareModel3DLayer(lumo::RenderPass_Normal, 0, 0, c.builder.Get(), layer, L"Cube", {},
                                          lumo::TextureEnvMode::Create(0), properties, placement, {placement}, {});
  ASSERT_FALSE(groups.empty());
  auto cubeMaterial = std::make_shared<lumo::Model3DLayerMaterial>(c.composition, layer, groups, nullptr,
                                                                   c.builder.Get(), lumo::MaterialBaseArguments{});
  lumo::TriangleListOptionBytes options;
  options.includeInDepthMap = 1;
  // The cube list takes the card's layer and placement matrices and is flagged for depth maps, so
  // it differs from the card in its model material.
  auto cubeList = lumo::CreatePolygonTriangleList(
      nullptr, 1, 7, {0, 0}, {1, 1}, kDepthSide, kDepthSide, card->Geometry().LayerMatrix(),
      card->Geometry().PlacementMatrix(), {card->Geometry().PlacementMatrix()}, 0.0f, lumo::TextureEnvMode::Create(0),
      lumo::TriangleListCallerData{}, cubeMaterial, layer->ID(), L"Cube", L"", properties,
      lumo::TriangleListType_Model3D, options, zytl::ZyID(), 1, 0, 0, 0, nullptr);
  cubeList->UpdateModelBoundingBoxes();  // what places a model list in the tree
  lumo::PrimitiveTree& tree = *material->Scene();
  // Clear, AddTriangleList, InsertAll and FinishBuild in this order replace the scene the material
  // will draw.
  tree.Clear();
  tree.AddTriangleList(card, 0);
  tree.AddTriangleList(cubeList, 0);
  tree.InsertAll();
  tree.FinishBuild();

  c.renderer->Surface()->Bind();
  std::shared_ptr<zytl::gl::ZyTexture> texture;
  lumo::AbstractMaterial::RenderBufferPtr renderBuffer;
  ASSERT_EQ(material->RenderDepth(nullptr, ShowingListOf(material), nullptr, nullptr, *c.renderer, 2, 1.0f, texture,
                                  renderBuffer),
            0);
  ASSERT_TRUE(texture);
  const std::vector<float> depth = pendrel::test::depth::DepthOf(texture);
  ASSERT_EQ(depth.size(), static_cast<size_t>(kDepthSide * kDepthSide));
  auto at = [&](int x, int y) { return depth[static_cast<size_t>(y * kDepthSide + x)]; };
  EXPECT_NEAR(at(32, 32), cubeFront, 2e-4f) << "the cube in front of the card";
  // Texel 10 of row 32 is expected on the card only, outside the cube.
  EXPECT_NEAR(at(10, 32), cardDepth, 1e-4f) << "the card beside the cube";
  EXPECT_NEAR(at(0, 0), 1.0f, 1e-6f) << "neither";
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// An effect layer's own scene writes its depth: a quad of the effect where a
// card would be gives the card's depth, and nothing beside it.
TEST(CompositionDepthTest, AnEffectLayersOwnSceneWritesItsDepth) {
  DepthComposition c;
  c.Solid(L"card", 48, true, 0.0f);
  auto material = c.Material();
  auto camera = lumo::Camera::CreateDefault(kDepthSide, kDepthSide, 1.0);
  lumo::DepthLayerGroups built;
  material->Scene()->CollectTriangleLists(zytl::ZyID(), camera, camera, 0, 1, 1, 0, {}, built);
  ASSERT_EQ(built.size(), 1u);
  const std::shared_ptr<lumo::TriangleList> card = built[0][0];
  const float cardDepth = WindowDepthOf(*card, *camera);

  // The effect's quad stands where the card stood, drawn from a kept
  // opaque picture.
  auto picture = std::make_shared<BlendMaterial>(lumo::MaterialKind_Image, 48, 48, 0);
  picture->SetKeptCanvas(std::make_shared<lumo::Canvas>(pendrel::test::MakeTextureRGBA8(
      std::vector<pendrel::test::RGBA8>(16 * 16, pendrel::test::RGBA8{255, 255, 255, 255}), 16, 16)));
  picture->KeptCanvas()->SetSize(16, 16, 2);
  lumo::TriangleListOptionBytes options;
  options.includeInDepthMap = 1;
  // Builds a list with the card's matrices showing the given material and flagged for depth maps,
  // so any quad it draws lies in the card's plane.
  const auto listShowing = [&](const std::shared_ptr<lumo::AbstractMaterial>& shown, int32_t side) {
    return lumo::CreatePolygonTriangleList(
        nullptr, 1, 7, {0, 0}, {1, 1}, side, side, card->Geometry().LayerMatrix(), card->Geometry().PlacementMatrix(),
        {card->Geometry().PlacementMatrix()}, 0.0f, lumo::TextureEnvMode::Create(0), lumo::TriangleListCallerData{},
        shown, project::NewObjectID(), L"Effect", L"", lumo::MaterialProperties::Create(), lumo::TriangleListType_3D,
        options, zytl::ZyID(), 0, 0, 0, 0, nullptr);
  };
  auto layer = project::Effect3DLayer::Create(L"effect", 0, 50);
  auto effect = std::make_shared<lumo::Effect3DLayerMaterial>(48, 48, layer, c.composition, nullptr,
                                                              std::vector<zytl::ZyID>{}, lumo::MaterialBaseArguments{},
                                                              0);
  // The effect's own scene holds the picture, and the composition's scene holds only the list
  // showing the effect, so depth at the centre can only come through the effect.
  effect->OwnTriangleLists() = {listShowing(picture, 48)};
  lumo::PrimitiveTree& tree = *material->Scene();
  tree.Clear();
  tree.AddTriangleList(listShowing(effect, 48), 0);
  tree.InsertAll();
  tree.FinishBuild();

  c.renderer->Surface()->Bind();
  std::shared_ptr<zytl::gl::ZyTexture> texture;
  lumo::AbstractMaterial::RenderBufferPtr renderBuffer;
  ASSERT_EQ(material->RenderDepth(nullptr, ShowingListOf(material), nullptr, nullptr, *c.renderer, 2, 1.0f, texture,
                                  renderBuffer),
            0);
  ASSERT_TRUE(texture);
  const std::vector<float> depth = pendrel::test::depth::DepthOf(texture);
  auto at = [&](int x, int y) { return depth[static_cast<size_t>(y * kDepthSide + x)]; };
  EXPECT_NEAR(at(32, 32), cardDepth, 1e-4f) << "the effect's quad";
  EXPECT_NEAR(at(0, 0), 1.0f, 1e-6f) << "beside it";
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Quality 3 hands out the multisample buffer in the second slot, the others
// the texture in the first.
TEST(CompositionDepthTest, OutputSlotsFollowTheQualityIndex) {
  DepthComposition c;
  c.Solid(L"layer", 32, true, 0.0f);
  auto material = c.Material();
  // Each quality is set both in the renderer's settings and as the argument. Quality 3 must hand
  // out a multisample render buffer with colour samples and no texture, qualities 0 to 2 a texture
  // and no buffer.
  for (int32_t quality = 0; quality <= 3; ++quality) {
    SCOPED_TRACE(quality);
    c.renderer->Settings().qualityIndex = quality;
    c.renderer->Surface()->Bind();
    std::shared_ptr<zytl::gl::ZyTexture> texture;
    lumo::AbstractMaterial::RenderBufferPtr renderBuffer;
    ASSERT_EQ(material->RenderDepth(nullptr, ShowingListOf(material), nullptr, nullptr, *c.renderer, quality, 1.0f,
                                    texture, renderBuffer),
              0);
    EXPECT_EQ(static_cast<bool>(texture), quality != 3);
    EXPECT_EQ(static_cast<bool>(renderBuffer), quality == 3);
    if (renderBuffer) {
      EXPECT_GT(zytl::gl::ColorSamplesForMode(renderBuffer->mode), 0u);
    }
  }
  // Back to 2, so the cancelled render below asks for a texture.
  c.renderer->Settings().qualityIndex = 2;
  // Cancelled first: 2 and nothing out.
  c.renderer->abortFrom = 0;
  std::shared_ptr<zytl::gl::ZyTexture> texture;
  lumo::AbstractMaterial::RenderBufferPtr renderBuffer;
  EXPECT_EQ(material->RenderDepth(nullptr, ShowingListOf(material), nullptr, nullptr, *c.renderer, 2, 1.0f, texture,
                                  renderBuffer),
            2);
  EXPECT_FALSE(texture);
}

// A plug-in's depth request for a layer showing a nested composition gets
// that composition's depth, as its own depth render gives it.
TEST(CompositionDepthTest, PluginDepthOfANestedCompositionLayerIsThatCompositionsDepth) {
  DepthComposition c;
  // The inner composition holds one 3D card; the outer one holds a layer showing the inner one.
  c.Solid(L"card", 24, true, 10.0f);
  auto outer = c.builder.Composition(L"Outer", kDepthSide, kDepthSide, 25.0, 50);
  auto nested = project::AssetLayer::Create(L"nested", c.composition, 0, 50);
  project::CreateLayerMaterialProperties(*nested->Properties());
  c.builder.Add(outer, nested);
  c.renderer->Surface()->Bind();
  tagKavoTexture record{};
  // Depth is requested for the nested layer's ID; record receives the texture name and its
  // allocated size.
  ASSERT_EQ(c.renderer->GetLayerDepthTexture(nested->ID(), true, 3, 2, 0, &record), 0);
  ASSERT_NE(record.name, 0u);
  const std::vector<float> handed =
      pendrel::test::ReadDepthTexture(record.name, record.allocatedWidth, record.allocatedHeight);
  // The textures reserved for this request are released once their texels are read, before the
  // composition's own depth render.
  for (uint32_t name : c.renderer->GetResourceManager()->ReservedTextureIDs())
    c.renderer->GetResourceManager()->ClearReservedTexture(name);

  auto material = c.Material();
  c.renderer->Surface()->Bind();
  std::shared_ptr<zytl::gl::ZyTexture> own;
  lumo::AbstractMaterial::RenderBufferPtr unused;
  ASSERT_EQ(material->RenderDepth(nullptr, ShowingListOf(material), nullptr, nullptr, *c.renderer, 2, 1.0f, own,
                                  unused),
            0);
  ASSERT_TRUE(own);
  // Equal sizes keep the texel-by-texel comparison aligned.
  ASSERT_EQ(record.allocatedWidth, own->width);
  ASSERT_EQ(record.allocatedHeight, own->height);
  const std::vector<float> expected = pendrel::test::depth::DepthOf(own);
  ASSERT_EQ(handed.size(), expected.size());
  // covered counts texels nearer than the cleared depth; requiring some but not all keeps the
  // comparison from passing on a texture that is all cleared or all covered.
  size_t covered = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_NEAR(handed[i], expected[i], 1e-6f) << i;
    covered += expected[i] < 1.0f ? 1 : 0;
  }
  EXPECT_GT(covered, 0u);
  EXPECT_LT(covered, expected.size());
}

// A quad list with identity matrices. layer is the list's own layer ID and depthLayer the layer it
// refers to; FindTriangleListByNameAndID matches name together with layer.
std::shared_ptr<lumo::TriangleList> DepthList(const std::shared_ptr<lumo::AbstractMaterial>& material,
                                              bool included, const zytl::ZyID& layer = {},
                                              const zytl::ZyID& depthLayer = {}, const wchar_t* name = L"comp") {
  lumo::TriangleListOptionBytes options;
  options.includeInDepthMap = included ? 1 : 0;
  return lumo::CreateQuadTriangleList(nullptr, 1, lumo::Matrix4(), lumo::Matrix4(), {}, 0.0f,
                                      lumo::TextureEnvMode::Create(0), material, layer, name, L"",
                                      lumo::MaterialProperties::Create(), lumo::TriangleListType_3D, options,
                                      depthLayer, 0, 0, 0, nullptr);
}

// Runs are inclusive index pairs. With interval 3, ten lists give 0–3, 4–7 and 8–9: four lists a
// run, the remainder last.
TEST(CompositionDepthTest, RunsOfOneMaterialAreCutByTheFlushInterval) {
  auto image = std::make_shared<BlendMaterial>(lumo::MaterialKind_Image, 16, 16, 0);
  auto other = std::make_shared<BlendMaterial>(lumo::MaterialKind_Image, 16, 16, 0);
  lumo::TriangleListVector ten;
  for (int i = 0; i < 10; ++i) ten.push_back(DepthList(image, true));
  using Runs = std::vector<lumo::DepthRun>;
  EXPECT_EQ(lumo::DepthRunsOfGroup(ten, 3), (Runs{{0, 3}, {4, 7}, {8, 9}}));
  // A negative interval draws list by list (it would otherwise never end).
  EXPECT_EQ(lumo::DepthRunsOfGroup({ten[0], ten[1], ten[2]}, -2), (Runs{{0, 0}, {1, 1}, {2, 2}}));
  // Lists outside depth maps are skipped and end a run; so does another
  // material.
  lumo::TriangleListVector mixed = {DepthList(image, true), DepthList(image, false), DepthList(image, true),
                                    DepthList(image, true), DepthList(other, true)};
  // List 1 is outside depth maps, so it is in no run and splits 0 from 2–3; list 4 has another
  // material and gets a run of its own.
  EXPECT_EQ(lumo::DepthRunsOfGroup(mixed, 32), (Runs{{0, 0}, {2, 3}, {4, 4}}));
}

// A material whose depth render counts its calls and hands out a texture.
class CountingDepthMaterial : public BlendMaterial {
 public:
  // Records the quality argument and the renderer's qualityIndex at each call, throws when fail is
  // set, and otherwise hands out a 4 x 4 texture of depth 0.5.
  CountingDepthMaterial() : BlendMaterial(lumo::MaterialKind_Composition, 16, 16, 0) {}
  int32_t RenderDepth(const std::shared_ptr<lumo::RenderLookupTables>&, const std::shared_ptr<lumo::TriangleList>&,
                      const std::shared_ptr<lumo::TriangleList>&, const std::shared_ptr<lumo::Camera>&,
                      lumo::Renderer& renderer, int32_t quality, float, std::shared_ptr<zytl::gl::ZyTexture>& texture,
                      RenderBufferPtr&) override {
    qualities.push_back(quality);
    settingsQualities.push_back(renderer.Settings().qualityIndex);
    if (fail) throw std::runtime_error("depth render failed");
    texture = pendrel::test::depth::DepthTextureOf(pendrel::test::depth::Constant(4, 4, 0.5f), 4, 4);
    return 0;
  }
  std::vector<int32_t> qualities, settingsQualities;
  bool fail = false;
};

// Only the first field varies with n, so each n gives a different ID with the same tail.
zytl::ZyID DepthLayerIDOf(uint32_t n) {
  const uint8_t tail[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  return zytl::ZyID(n, 1, 1, tail);
}

TEST(DepthLayerPrepass, EachReferencedLayerIsRenderedOnce) {
  auto renderer = MakeAbortingRenderer(kDepthSide);
  auto target = std::make_shared<CountingDepthMaterial>();
  auto plain = std::make_shared<BlendMaterial>(lumo::MaterialKind_Solid, 16, 16, 0);
  const zytl::ZyID depthLayer = DepthLayerIDOf(7);
  // Two plain lists outside depth maps refer to depthLayer, and the target list is depthLayer's
  // own; the target is referenced twice but must render once.
  const lumo::DepthLayerGroups groups = {
      {DepthList(plain, false, DepthLayerIDOf(1), depthLayer), DepthList(target, true, depthLayer)},
      {DepthList(plain, false, DepthLayerIDOf(2), depthLayer)}};
  EXPECT_EQ(lumo::FindTriangleListByNameAndID(L"comp", depthLayer, groups), groups[0][1]);
  // A prefix of the name does not match.
  EXPECT_FALSE(lumo::FindTriangleListByNameAndID(L"com", depthLayer, groups));
  // The cache key is the name followed directly by the ID's wide string.
  EXPECT_EQ(lumo::DepthLayerKey(L"comp", depthLayer), L"comp" + depthLayer.ToWString());

  lumo::DepthMapCache cache;
  // true means a layer was rendered; the second call finds the item in the cache and returns
  // false.
  EXPECT_TRUE(lumo::RenderDepthLayersOfGroups(*renderer, nullptr, groups, nullptr, cache));
  EXPECT_EQ(target->qualities.size(), 1u);
  const auto item = cache.Find(L"comp", depthLayer.ToWString());
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->depthTexture);
  // Held in the cache already: not rendered again.
  EXPECT_FALSE(lumo::RenderDepthLayersOfGroups(*renderer, nullptr, groups, nullptr, cache));
  EXPECT_EQ(target->qualities.size(), 1u);
}

TEST(DepthLayerPrepass, WithoutReferencesNothingIsRendered) {
  auto renderer = MakeAbortingRenderer(kDepthSide);
  auto target = std::make_shared<CountingDepthMaterial>();
  // The target's layer ID 3 is referred to by no list, so nothing is rendered or cached.
  const lumo::DepthLayerGroups groups = {{DepthList(target, true, DepthLayerIDOf(3))}};
  lumo::DepthMapCache cache;
  EXPECT_FALSE(lumo::RenderDepthLayersOfGroups(*renderer, nullptr, groups, nullptr, cache));
  EXPECT_TRUE(target->qualities.empty());
  EXPECT_EQ(cache.ItemCount(), 0u);
}

// The reduced pre-pass draws at 2 and puts 3 back, also when a depth render
// throws.
TEST(DepthLayerPrepass, ReducedQualityIsPutBackHoweverThePassEnds) {
  auto renderer = MakeAbortingRenderer(kDepthSide);
  // With the reduced pre-pass, settings at 3 are lowered to 2 for the depth render, seen both as
  // the argument and in the settings, and put back to 3 afterwards, also when the render throws.
  renderer->SetReducedPrepassQuality(true);
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "throws" : "returns");
    renderer->Settings().qualityIndex = 3;
    auto target = std::make_shared<CountingDepthMaterial>();
    target->fail = fail;
    auto plain = std::make_shared<BlendMaterial>(lumo::MaterialKind_Solid, 16, 16, 0);
    const zytl::ZyID depthLayer = DepthLayerIDOf(11);
    const lumo::DepthLayerGroups groups = {
        {DepthList(plain, false, DepthLayerIDOf(12), depthLayer), DepthList(target, true, depthLayer)}};
    lumo::DepthMapCache cache;
    if (fail) {
      EXPECT_THROW(lumo::RenderDepthLayersOfGroups(*renderer, nullptr, groups, nullptr, cache), std::runtime_error);
    } else {
      EXPECT_TRUE(lumo::RenderDepthLayersOfGroups(*renderer, nullptr, groups, nullptr, cache));
    }
    EXPECT_EQ(target->qualities, std::vector<int32_t>{2});
    EXPECT_EQ(target->settingsQualities, std::vector<int32_t>{2});
    EXPECT_EQ(renderer->Settings().qualityIndex, 3);
  }
  // Not reduced: quality 3 stays.
  renderer->SetReducedPrepassQuality(false);
  auto target = std::make_shared<CountingDepthMaterial>();
  auto plain = std::make_shared<BlendMaterial>(lumo::MaterialKind_Solid, 16, 16, 0);
  const lumo::DepthLayerGroups groups = {
      {DepthList(plain, false, DepthLayerIDOf(13), DepthLayerIDOf(14)), DepthList(target, true, DepthLayerIDOf(14))}};
  lumo::DepthMapCache cache;
  // Settings are still at 3 from the loop, so without the reduction the target gets 3.
  lumo::RenderDepthLayersOfGroups(*renderer, nullptr, groups, nullptr, cache);
  EXPECT_EQ(target->qualities, std::vector<int32_t>{3});
}

// A model layer the scene builder unrolls into the composition's scene
// writes its cube's depth where the depth-map flag asks for it, and leaves
// the card's depth alone where it does not.
TEST(CompositionDepthTest, AnUnrolledModelLayerOfTheSceneGivesItsCubesDepthWhenItEntersDepthMaps) {
  // The same scene is drawn with the model layer included in depth maps and left out.
  for (const bool inDepthMap : {true, false}) {
    SCOPED_TRACE(inDepthMap ? "in depth maps" : "left out of depth maps");
    DepthComposition c;
    c.Solid(L"card", 48, true, 0.0f);
    auto camera = lumo::Camera::CreateDefault(kDepthSide, kDepthSide, 1.0);
    lumo::DepthLayerGroups built;
    // This material only serves to find the card's plane; the one drawn is built after the model
    // layer is added.
    c.Material()->Scene()->CollectTriangleLists(zytl::ZyID(), camera, camera, 0, 1, 1, 0, {}, built);
    ASSERT_EQ(built.size(), 1u);
    const std::shared_ptr<lumo::TriangleList> card = built[0][0];
    lumo::Point3 centre{0.0f, 0.0f, 0.0f};
    const auto& corners = card->Geometry().PlacedCorners();
    for (const lumo::Point3& p : corners) centre = {centre.x + p.x, centre.y + p.y, centre.z + p.z};
    const float n = static_cast<float>(corners.size());
    centre = {centre.x / n, centre.y / n, centre.z / n};
    const float cardDepth = WindowDepthOf(*card, *camera);
    const float towardEye =
        WindowDepthOfPoint({centre.x, centre.y, centre.z + 1.0f}, *camera) < cardDepth ? 1.0f : -1.0f;
    const lumo::Point3 cube{centre.x, centre.y, centre.z + 20.0f * towardEye};
    const float cubeFront = WindowDepthOfPoint({cube.x, cube.y, cube.z + 8.0f * towardEye}, *camera);

    // Unrolled at the top level the model's own coordinates are the scene's.
    auto model = project::Model3DAsset::Create(
        L"Cube", {project::MakeModel3DBoxBatch(cube.x, cube.y, cube.z, 16, 16, 16, 0)},
        {project::Model3DMaterial::Create()});
    model->SetRootTransformNode(std::make_shared<project::Model3DTransformNode>(model->RootGroup()->ID()));
    c.builder.Get()->Assets().Add(model);
    auto layer = project::Model3DLayer::Create(L"cube", 0, 50);
    project::CreateLayerMaterialProperties(*layer->Properties());
    layer->AddModel(model);
    layer->SetPlaneSize(kDepthSide, kDepthSide);
    layer->SetDimensionMode(project::DimensionUnrolled);
    // Left out of depth maps, the cube writes nothing and the centre texel keeps the card's depth.
    layer->SetIncludeInDepthMap(inDepthMap);
    c.builder.Add(c.composition, layer);

    // Built after the model layer joins the composition, so its scene holds the unrolled cube.
    auto material = c.Material();
    c.renderer->Surface()->Bind();
    std::shared_ptr<zytl::gl::ZyTexture> texture;
    lumo::AbstractMaterial::RenderBufferPtr renderBuffer;
    ASSERT_EQ(material->RenderDepth(nullptr, ShowingListOf(material), nullptr, nullptr, *c.renderer, 2, 1.0f,
                                    texture, renderBuffer),
              0);
    ASSERT_TRUE(texture);
    const std::vector<float> depth = pendrel::test::depth::DepthOf(texture);
    auto at = [&](int x, int y) { return depth[static_cast<size_t>(y * kDepthSide + x)]; };
    EXPECT_NEAR(at(32, 32), inDepthMap ? cubeFront : cardDepth, 2e-4f);
    EXPECT_NEAR(at(10, 32), cardDepth, 1e-4f) << "the card beside the cube";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

}  // namespace
