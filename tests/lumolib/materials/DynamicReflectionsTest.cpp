// The dynamic reflection maps of a composition frame: the cache's maps and
// byte counts, a flat floor's planar map against the mirror image computed
// by hand, which receivers get maps, and the renderer state the pre-pass
// leaves behind.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/gl/ZyCubeTexture.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/MotionBlurRenderer.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/images/PixelDataCache.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/CompositionFrameCache.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/DynamicReflections.h"
#include "modules/lumo/lumolib/materials/DynamicReflectionsMapCache.h"
#include "modules/lumo/lumolib/materials/MaterialBaseArguments.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/Model3DLayerMaterial.h"
#include "modules/lumo/lumolib/lighting/EnvironmentMapRenderData.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderGroup.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/Fog.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/NamedResourceCache.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/Model3DBuilder.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/lumolib/GLFlushProbe.h"
#include "tests/lumolib/materials/LayerDrawFixtures.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/support/Pixels.h"

namespace {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;
using pendrel::test::RGBA8;
using pendrel::test::layerdraw::BlendMaterial;
using pendrel::test::layerdraw::LayerList;
using pendrel::test::layerdraw::OpacityMode;

constexpr int kMirrorW = 160;
constexpr int kMirrorH = 90;

std::shared_ptr<lumo::Renderer> MakeMirrorRenderer(int32_t bitsPerChannel = 1000) {
  kavo::lumo::LumoRendererOptions options;
  options.bitsPerChannel = bitsPerChannel;
  options.surfaceWidth = 64;
  options.surfaceHeight = 64;
  options.settings.reflectionMapSize = 16;
  auto pool = std::make_shared<lumo::ResourcePool>(options.poolLimitBytes, options.poolFreeCapBytes,
                                                   options.poolMinimumSize);
  auto named = std::make_shared<lumo::NamedResourceCache>();
  auto manager = std::make_shared<lumo::ResourceManager>(options.cacheBudgetBytes, named, pool);
  named->SetManager(manager);
  manager->RegisterCache(named.get());
  auto renderer = std::make_shared<lumo::Renderer>(manager, pool, options.settings);
  auto canvases = std::make_shared<lumo::CanvasCache>();
  canvases->RegisterWith(manager);
  renderer->SetCanvasCache(std::move(canvases));
  auto frames = std::make_shared<lumo::CompositionFrameCache>();
  frames->RegisterWith(manager);
  renderer->SetFrameCache(std::move(frames));
  renderer->SetPixelDataCache(std::make_shared<lumo::PixelDataCache>(options.pixelCacheBytes));
  kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
  return renderer;
}

// A composition seen by a camera on the +Z axis: a 3D floor in the plane
// y = kFloorY that may receive reflections, and a red 3D layer standing on
// it at x = 0 that casts them.
constexpr float kFloorY = -6.0f;
constexpr float kRedBottom = 0.0f;
constexpr float kRedTop = 12.0f;

struct MirrorScene {
  project::testing::ProjectBuilder builder;
  std::shared_ptr<lumo::Renderer> renderer = MakeMirrorRenderer();
  std::shared_ptr<project::CompositionAsset> main = builder.Composition(L"Main", kMirrorW, kMirrorH, 25.0, 50);
  std::shared_ptr<project::AssetLayer> red, floor;

  explicit MirrorScene(bool camera = true, bool floorReceives = true) {
    renderer->SetProject(builder.Get());
    red = Solid(L"red", 24, static_cast<int>(kRedTop - kRedBottom), project::KavoColor(1, 0, 0, 1));
    project::testing::Place(*red, project::Point3D(0.0f, (kRedTop + kRedBottom) / 2, 0.0f), 1.0, 0.0f);
    red->Properties()->SetStaticValue("castReflections", true);
    floor = Solid(L"floor", 600, 600, project::KavoColor(0.2f, 0.2f, 0.2f, 1.0f));
    project::testing::Place(*floor, project::Point3D(0.0f, kFloorY, 0.0f), 1.0, 0.0f);
    floor->Properties()->SetStaticValue("rotationX", 90.0f);
    floor->Properties()->SetStaticValue("receiveReflections", floorReceives);
    if (camera) {
      auto layer = builder.Add(main, project::CameraLayer::Create(L"camera", 0, 50));
      layer->Properties()->SetStaticValue("position", project::Point3D(0.0f, 0.0f, 1500.0f));
    }
  }
  ~MirrorScene() { pendrel::test::ResetGLState(); }

  std::shared_ptr<project::AssetLayer> Solid(const wchar_t* name, int w, int h, const project::KavoColor& colour) {
    auto layer = project::AssetLayer::Create(name, builder.Solid(name, w, h, colour), 0, 50);
    project::CreateLayerMaterialProperties(*layer->Properties());
    layer->SetDimensionMode(project::DimensionPlane3D);
    return builder.Add(main, layer);
  }

  std::shared_ptr<lumo::CompositionLayerMaterial> Material() {
    return std::make_shared<lumo::CompositionLayerMaterial>(
        project::NewObjectID(), main, builder.Get(), 3, 0, 0, 3, 3, 50, 0, renderer.get(), nullptr,
        lumo::CreateMaskDataList(), lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
  }

  // The key of the floor's list in the scene; empty when it is not there.
  std::wstring FloorKey(lumo::CompositionLayerMaterial& material) const {
    lumo::LayerGroups groups;
    const auto camera = material.CameraAtFrame(0);
    material.Scene()->CollectTriangleLists(zytl::ZyID(), camera, camera, 1, 1, lumo::RenderPass_Normal, 1, {}, groups);
    for (const auto& group : groups)
      for (const auto& list : group)
        if (list && list->LayerID() == floor->ID()) return lumo::DynamicReflectionsKey(*list);
    return {};
  }
};

// Where `camera` shows a scene point: x from the left, y from the bottom.
std::array<double, 2> MirrorProject(const lumo::Camera& camera, double x, double y, double z) {
  const lumo::Matrix4 clip = camera.ProjectionMatrix() * camera.ViewMatrix();
  double v[4] = {0, 0, 0, 0};
  const double p[4] = {x, y, z, 1.0};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) v[i] += clip[j * 4 + i] * p[j];
  return {(v[0] / v[3] * 0.5 + 0.5) * camera.Width(), (v[1] / v[3] * 0.5 + 0.5) * camera.Height()};
}

std::string MirrorText(const RGBA8& p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

bool IsRed(const RGBA8& p) { return p[0] > 200 && p[1] < 40 && p[2] < 40 && p[3] > 200; }

TEST(DynamicReflectionsTest, CubeAndPlanarMapsCountTheirBytesOncePerKey) {
  auto renderer = MakeMirrorRenderer();
  lumo::DynamicReflectionsMapCache cache({}, 8, renderer->GetResourcePool());
  struct Row {
    GLenum format;
    int64_t texelBytes;
    GLenum componentType;
  } rows[] = {{GL_RGBA, 4, GL_UNSIGNED_NORMALIZED},
              {GL_RGBA16F, 8, GL_FLOAT},
              {GL_RGBA32F, 16, GL_FLOAT},
              {GL_RGBA8, 0, GL_UNSIGNED_NORMALIZED}};
  int64_t expected = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    const std::wstring key = L"cube" + std::to_wstring(row.format);
    const auto cube = cache.GetCubeMap(nullptr, key, row.format);
    ASSERT_TRUE(cube && cube->texture);
    EXPECT_EQ(cube->kind, lumo::DynamicReflectionsMap_Cube);
    expected += 8 * 8 * row.texelBytes * 6;
    int64_t used = -1, limit = -1;
    cache.Usage(used, limit);
    EXPECT_EQ(used, expected);
    EXPECT_EQ(limit, 104857600);
    // What GL made of it, face by face.
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube->texture->Name());
    for (GLenum face = 0; face < 6; ++face) {
      GLint format = 0, width = 0, type = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
      glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_TEXTURE_WIDTH, &width);
      glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_TEXTURE_RED_TYPE, &type);
      EXPECT_EQ(width, 8);
      EXPECT_EQ(static_cast<GLenum>(type), row.componentType);
      if (row.format != GL_RGBA) {
        EXPECT_EQ(static_cast<GLenum>(format), row.format);
      }
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    // Asked again: the same map, nothing more counted.
    EXPECT_EQ(cache.GetCubeMap(nullptr, key, row.format), cube);
    cache.Usage(used, limit);
    EXPECT_EQ(used, expected);
    EXPECT_FALSE(cache.FindPlanarMap(key));
  }

  const auto planar = cache.GetPlanarMap(20, 10, nullptr, L"floor", GL_RGBA16F);
  ASSERT_TRUE(planar && planar->texture);
  EXPECT_EQ(planar->texture->Width(), 20);
  EXPECT_EQ(planar->texture->Height(), 10);
  EXPECT_EQ(cache.FindPlanarMap(L"floor"), planar);
  EXPECT_EQ(cache.GetPlanarMap(20, 10, nullptr, L"floor", GL_RGBA16F), planar);
  EXPECT_FALSE(cache.GetCubeMap(nullptr, L"floor", GL_RGBA));  // a planar key stays planar
  int64_t used = -1, limit = -1;
  cache.Usage(used, limit);
  EXPECT_EQ(used, expected + 20 * 10 * 8);
  EXPECT_EQ(cache.MapCount(), 5u);

  cache.Clear();
  cache.Usage(used, limit);
  EXPECT_EQ(used, 0);
  EXPECT_EQ(cache.MapCount(), 0u);
  EXPECT_FALSE(cache.FindPlanarMap(L"floor"));
  EXPECT_TRUE(glIsTexture(planar->texture->Name()));  // the holder keeps its texture
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A whole frame with the pre-pass: the floor's planar map, seen through the
// camera mirrored about the floor, shows the red layer where the camera
// sees the layer's mirror image (reflected about y = kFloorY by hand), and
// not where it sees the layer itself. (The layer is centred: that the map
// is reversed left to right against the screen does not show here.)
TEST(DynamicReflectionsTest, FloorMapShowsTheLayerAtItsMirrorImage) {
  MirrorScene s;
  auto material = s.Material();
  const std::wstring key = s.FloorKey(*material);
  ASSERT_FALSE(key.empty());
  s.renderer->Surface()->Bind();
  lumo::RenderLookupTables lookup({}, nullptr, nullptr, nullptr);
  ASSERT_EQ(material->RenderContent(nullptr, nullptr, nullptr, *s.renderer, 2, 1.0f, {}, lookup), 0);
  ASSERT_EQ(material->ReflectionMaps()->MapCount(), 1u);
  const auto planar = material->ReflectionMaps()->FindPlanarMap(key);
  ASSERT_TRUE(planar && planar->texture);

  const auto camera = material->CameraAtFrame(0);
  ASSERT_TRUE(camera);
  ASSERT_EQ(planar->texture->Width(), static_cast<int>(camera->Width()));
  ASSERT_EQ(planar->texture->Height(), static_cast<int>(camera->Height()));
  const int w = planar->texture->Width();
  const std::vector<RGBA8> map = pendrel::test::ReadTextureRGBA8(planar->texture->Name(), w, planar->texture->Height());
  auto at = [&](const std::array<double, 2>& p) {
    return map[static_cast<size_t>(std::floor(p[1])) * w + static_cast<size_t>(std::floor(p[0]))];
  };
  const double mid = (kRedTop + kRedBottom) / 2.0;
  const double mirroredMid = 2.0 * kFloorY - mid;
  const auto image = MirrorProject(*camera, 0.0, mirroredMid, 0.0);
  const auto layer = MirrorProject(*camera, 0.0, mid, 0.0);
  ASSERT_GT(image[1], 2.0);
  ASSERT_LT(layer[1], camera->Height() - 2.0);
  EXPECT_TRUE(IsRed(at(image))) << MirrorText(at(image));
  EXPECT_FALSE(IsRed(at(layer))) << MirrorText(at(layer));
  // Beyond the image's ends the floor's reflection holds no red.
  const auto below = MirrorProject(*camera, 0.0, 2.0 * kFloorY - kRedTop - 6.0, 0.0);
  const auto beside = MirrorProject(*camera, 30.0, mirroredMid, 0.0);
  EXPECT_FALSE(IsRed(at(below))) << MirrorText(at(below));
  EXPECT_FALSE(IsRed(at(beside))) << MirrorText(at(beside));
  s.renderer->Surface()->Unbind(false);
}

bool IsGreen(const RGBA8& p) { return p[1] > 200 && p[0] < 40 && p[2] < 40 && p[3] > 200; }

// The drawn frame of a mirror floor: a red layer on the left and a green
// one on the right stand above a thin slab (a model layer whose material
// reflects planarly and fully), seen from above and in front. Where the
// camera sees each layer's mirror image (reflected about the slab's top by
// hand), the floor shows that layer: red under red, green under green, as
// in a true mirror. The map is the mirrored camera's picture, a proper
// rotation that reverses left and right; read straight at the screen
// position, the floor showed green under red.
// The slab is `slabBatch` placed by a root transform node of `base` and
// `position`; `ownTop` is a point of its top in its own coordinates.
void ExpectMirrorSlabShowsEachLayerOnItsOwnSide(const std::shared_ptr<project::GeometryBatch>& slabBatch,
                                                const lumo::Matrix4& base, const project::Point3D& position,
                                                const lumo::Point3& ownTop) {
  constexpr float kSide = 16.0f;  // the layers' centres at x = -kSide and +kSide
  MirrorScene s(false, false);
  s.floor->SetVisible(false);
  project::testing::Place(*s.red, project::Point3D(-kSide, (kRedTop + kRedBottom) / 2, 0.0f), 1.0, 0.0f);
  auto green = s.Solid(L"green", 24, static_cast<int>(kRedTop - kRedBottom), project::KavoColor(0, 1, 0, 1));
  project::testing::Place(*green, project::Point3D(kSide, (kRedTop + kRedBottom) / 2, 0.0f), 1.0, 0.0f);
  green->Properties()->SetStaticValue("castReflections", true);
  // Looking down at the origin from 30 above and 150 in front, with a lens
  // that takes in the slab's near half.
  auto cameraLayer = s.builder.Add(s.main, project::CameraLayer::Create(L"camera", 0, 50));
  cameraLayer->Properties()->SetStaticValue("position", project::Point3D(0.0f, 30.0f, 150.0f));
  cameraLayer->Properties()->SetStaticValue("rotationX", static_cast<float>(-std::atan2(30.0, 150.0) * 180.0 / M_PI));
  cameraLayer->Properties()->SetStaticValue("zoom", 150.0f);

  auto surface = project::Model3DMaterial::Create();
  surface->SetReflectionMode(project::Model3DMaterial::PlanarReflection);
  surface->SetSpecularReflectivity(100.0f);
  auto slab = project::Model3DAsset::Create(L"mirrorSlab", {slabBatch}, {surface});
  auto node = std::make_shared<project::Model3DTransformNode>(slab->RootGroup()->ID(), base);
  node->Properties()->SetStaticValue("position", position);
  slab->SetRootTransformNode(node);
  s.builder.Get()->Assets().Add(slab);
  auto floorLayer = project::Model3DLayer::Create(L"mirrorFloor", 0, 50);
  project::CreateLayerMaterialProperties(*floorLayer->Properties());
  floorLayer->Properties()->SetStaticValue("receiveReflections", true);
  floorLayer->AddModel(slab);
  floorLayer->SetPlaneSize(kMirrorW, kMirrorH);
  floorLayer->SetDimensionMode(project::DimensionUnrolled);
  s.builder.Add(s.main, floorLayer);
  // An unrolled model in a top-level composition is placed by its node alone.
  const double slabTop =
      node->WorldTransformationAtTime(0, nullptr, nullptr, nullptr, true, true, true).TransformPoint(ownTop).y;

  auto material = s.Material();
  const auto camera = material->CameraAtFrame(0);
  ASSERT_TRUE(camera);
  s.renderer->Surface()->Bind();
  lumo::RenderLookupTables lookup({}, nullptr, nullptr, nullptr);
  ASSERT_EQ(material->RenderContent(nullptr, nullptr, nullptr, *s.renderer, 2, 1.0f, {}, lookup), 0);
  const lumo::Canvas& shown = *s.renderer->Surface()->ActiveCanvas();
  ASSERT_EQ(shown.PixelWidth(), camera->Width());
  ASSERT_EQ(shown.PixelHeight(), camera->Height());
  const int tw = shown.Texture()->Width();
  const std::vector<RGBA8> frame = pendrel::test::ReadTextureRGBA8(shown.TextureName(), tw, shown.Texture()->Height());
  auto at = [&](const std::array<double, 2>& p) {
    return frame[static_cast<size_t>(std::floor(p[1])) * tw + static_cast<size_t>(std::floor(p[0]))];
  };
  const double mid = (kRedTop + kRedBottom) / 2.0;
  const double mirroredMid = 2.0 * slabTop - mid;
  struct Row {
    const char* name;
    double x;
    bool (*colour)(const RGBA8&);
  } rows[] = {{"red, on the left", -kSide, IsRed}, {"green, on the right", kSide, IsGreen}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto layer = MirrorProject(*camera, row.x, mid, 0.0);
    const auto image = MirrorProject(*camera, row.x, mirroredMid, 0.0);
    ASSERT_GT(image[1], 2.0);
    ASSERT_LT(layer[1], camera->Height() - 2.0);
    EXPECT_TRUE(row.colour(at(layer))) << MirrorText(at(layer));
    EXPECT_TRUE(row.colour(at(image))) << MirrorText(at(image));
  }
  s.renderer->Surface()->Unbind(false);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(DynamicReflectionsTest, AMirrorFloorShowsEachLayerOnItsOwnSide) {
  ExpectMirrorSlabShowsEachLayerOnItsOwnSide(
      project::MakeModel3DBoxBatch(0.0f, kFloorY - 0.25f, 0.0f, 120.0f, 0.5f, 120.0f, 0), lumo::Matrix4(),
      project::Point3D(0.0f, 0.0f, 0.0f), lumo::Point3{0.0f, kFloorY, 0.0f});
}

// The same floor built around its own origin and put in place by its
// transform node: the mirror stands at the placed top, not at the model's
// own. Stood upright in its own coordinates, the node also turns the
// slab's face up.
TEST(DynamicReflectionsTest, AMovedMirrorFloorReflectsAboutItsPlacedTop) {
  lumo::Matrix4 layFlat;
  layFlat.RotateX(static_cast<float>(-M_PI / 2.0));  // its own +z turns to +y
  struct Row {
    const char* name;
    std::shared_ptr<project::GeometryBatch> batch;
    lumo::Matrix4 base;
    lumo::Point3 ownTop;
  } rows[] = {
      {"lowered", project::MakeModel3DBoxBatch(0.0f, -0.25f, 0.0f, 120.0f, 0.5f, 120.0f, 0), lumo::Matrix4(),
       lumo::Point3{0.0f, 0.0f, 0.0f}},
      {"laid flat and lowered", project::MakeModel3DBoxBatch(0.0f, 0.0f, -0.25f, 120.0f, 120.0f, 0.5f, 0), layFlat,
       lumo::Point3{0.0f, 0.0f, 0.0f}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectMirrorSlabShowsEachLayerOnItsOwnSide(row.batch, row.base, project::Point3D(0.0f, kFloorY, 0.0f),
                                               row.ownTop);
  }
}

// Which receivers get maps: none without the flag or without a camera; a
// second list under the key of a receiver already done is skipped.
TEST(DynamicReflectionsTest, ReceiversWithoutTheFlagOrACameraGetNoMap) {
  struct Row {
    const char* name;
    bool camera, receives, duplicate;
    size_t maps;
  } rows[] = {{"receiver", true, true, false, 1},
              {"receiver without the flag", true, false, false, 0},
              {"no active camera", false, true, false, 0},
              {"two lists under one key", true, true, true, 1}};
  uint64_t receiverDraws = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MirrorScene s(row.camera, row.receives);
    auto material = s.Material();
    if (row.duplicate) {
      // A second list of the floor layer, as the tree makes when it cuts one.
      const auto camera = material->CameraAtFrame(0);
      lumo::LayerGroups groups;
      material->Scene()->CollectTriangleLists(zytl::ZyID(), camera, camera, 1, 1, lumo::RenderPass_Normal, 1, {},
                                              groups);
      std::shared_ptr<lumo::TriangleList> floorList;
      for (const auto& group : groups)
        for (const auto& list : group)
          if (list && list->LayerID() == s.floor->ID()) floorList = list;
      ASSERT_TRUE(floorList);
      material->Scene()->InsertIntoLast3DNode(
          lumo::MakeTriangleListPiece(*floorList, floorList->Geometry(), floorList->HalfPlanes()));
    }
    s.renderer->Surface()->Bind();
    const uint64_t before = pendrel::test::ThreadFlushCounts().draws;
    lumo::RenderDynamicReflections(3, *s.renderer, *material, *material->ReflectionMaps());
    const uint64_t draws = pendrel::test::ThreadFlushCounts().draws - before;
    EXPECT_EQ(material->ReflectionMaps()->MapCount(), row.maps);
    if (row.maps == 0) {
      EXPECT_EQ(draws, 0u);
    }
    if (!row.duplicate && row.maps == 1) receiverDraws = draws;
    // One reflection render, the same as for the single list.
    if (row.duplicate) {
      EXPECT_EQ(draws, receiverDraws);
    }
    s.renderer->Surface()->Unbind(false);
  }
}

// A model layer receiving reflections in the scene of `material`: a 2-unit
// box around `centre` with one material of `reflectionMode`. The layer is
// not one of the composition's: its list goes into the scene directly.
struct MirrorModel {
  std::shared_ptr<project::Model3DAsset> asset;
  std::shared_ptr<project::Model3DLayer> layer;
  std::shared_ptr<lumo::Model3DLayerMaterial> material;
  std::shared_ptr<lumo::TriangleList> list;
};

MirrorModel AddMirrorModel(MirrorScene& s, lumo::CompositionLayerMaterial& composition, const lumo::Point3& centre,
                           int reflectionMode) {
  MirrorModel m;
  auto surfaceMaterial = project::Model3DMaterial::Create();
  surfaceMaterial->SetReflectionMode(reflectionMode);
  m.asset = project::Model3DAsset::Create(
      L"mirrorBox", {project::MakeModel3DBoxBatch(centre.x, centre.y, centre.z, 2, 2, 2, 0)}, {surfaceMaterial});
  m.asset->SetRootTransformNode(std::make_shared<project::Model3DTransformNode>(m.asset->RootGroup()->ID()));
  s.builder.Get()->Assets().Add(m.asset);
  m.layer = project::Model3DLayer::Create(L"mirrorModel", 0, 50);
  m.layer->AddModel(m.asset);
  auto properties = lumo::MaterialProperties::Create();
  properties->receiveReflections = true;
  // The groups are named by the list's key, as the scene builder names them.
  auto groups = lumo::PrepareModel3DLayer(lumo::RenderPass_Normal, 0, 0, s.builder.Get(), m.layer,
                                          L"Models" + m.layer->ID().ToWString(), {},
                                          lumo::TextureEnvMode::Create(0), properties, lumo::Matrix4(),
                                          {lumo::Matrix4()}, {});
  m.material = std::make_shared<lumo::Model3DLayerMaterial>(s.main, m.layer, groups, nullptr, s.builder.Get(),
                                                            lumo::MaterialBaseArguments{});
  lumo::TriangleListOptionBytes options;
  m.list = lumo::CreatePolygonTriangleList(nullptr, 1, 7, {0, 0}, {1, 1}, 2, 2, lumo::Matrix4(), lumo::Matrix4(),
                                           {lumo::Matrix4()}, 0.0f, lumo::TextureEnvMode::Create(0),
                                           lumo::TriangleListCallerData{}, m.material, m.layer->ID(), L"Models",
                                           L"ModelsSecond", properties, lumo::TriangleListType_Model3D, options,
                                           zytl::ZyID(), 0, 0, 0, 0, nullptr);
  m.list->UpdateModelBoundingBoxes();
  composition.Scene()->InsertIntoLast3DNode(m.list);
  return m;
}

// One face of a cube map, its first row first (as GL stores it).
std::vector<RGBA8> CubeFacePixels(const lumo::DynamicReflectionsCubeMap& cube, int face) {
  std::vector<RGBA8> pixels(static_cast<size_t>(cube.size) * cube.size);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube.texture->Name());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  return pixels;
}

// A model receiver gets its cube map, and a planar map only for a material
// that reflects planarly. Its -Z face, 30 units in front of the red layer
// (which covers x 0..24, y 0..12 there), shows the layer in the quarter the
// cube-map convention puts world +x and +y: first rows, first columns.
TEST(DynamicReflectionsTest, ModelReceiversGetACubeMapFacingTheLayers) {
  struct Row {
    const char* name;
    int reflectionMode;
    size_t maps;
  } rows[] = {{"no planar material", project::Model3DMaterial::NoReflection, 1},
              {"planar material", project::Model3DMaterial::PlanarReflection, 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MirrorScene s(true, false);
    project::testing::Place(*s.red, project::Point3D(12.0f, 6.0f, 0.0f), 1.0, 0.0f);
    auto material = s.Material();
    const MirrorModel model = AddMirrorModel(s, *material, {0.0f, 0.0f, 30.0f}, row.reflectionMode);
    s.renderer->Surface()->Bind();
    lumo::RenderDynamicReflections(3, *s.renderer, *material, *material->ReflectionMaps());
    s.renderer->Surface()->Unbind(false);
    const auto& maps = *material->ReflectionMaps();
    EXPECT_EQ(maps.MapCount(), row.maps);
    const auto found = maps.FindMap(lumo::DynamicReflectionsKey(*model.list));
    ASSERT_TRUE(found);
    ASSERT_EQ(found->kind, lumo::DynamicReflectionsMap_Cube);
    const auto& cube = static_cast<const lumo::DynamicReflectionsCubeMap&>(*found);
    EXPECT_EQ(cube.size, 16);
    const std::wstring planarKey = L"Models" + model.asset->Materials()[0]->ID().ToWString();
    EXPECT_EQ(maps.FindPlanarMap(planarKey) != nullptr, row.maps == 2);

    const int n = cube.size;
    const std::vector<RGBA8> back = CubeFacePixels(cube, 5);
    auto px = [&](const std::vector<RGBA8>& face, int row, int column) { return face[row * n + column]; };
    // Texel (row, column) looks along (-(2 (column + 0.5) / n - 1), -(2 (row + 0.5) / n - 1), -1):
    // at 30 units, (9.4, 5.6) lies on the layer, (-9.4, 5.6) and (9.4, -9.4) do not.
    ASSERT_EQ(n, 16);
    EXPECT_TRUE(IsRed(px(back, 6, 5))) << MirrorText(px(back, 6, 5));
    EXPECT_FALSE(IsRed(px(back, 6, 10))) << MirrorText(px(back, 6, 10));
    EXPECT_FALSE(IsRed(px(back, 10, 5))) << MirrorText(px(back, 10, 5));
    for (int face : {0, 1, 2, 3, 4}) {
      const std::vector<RGBA8> other = CubeFacePixels(cube, face);
      EXPECT_FALSE(IsRed(px(other, n / 2, n / 2))) << face;
    }

    // The model's own draw finds both: the planar map as its material's
    // reflection canvas, the cube map as its environment.
    const auto& group = model.material->RenderGroups().at(0);
    group->CollectReflectionCanvases(&maps, 2, *model.list);
    const auto canvas = group->reflectionCanvases.find(planarKey);
    ASSERT_EQ(canvas != group->reflectionCanvases.end(), row.maps == 2);
    if (row.maps == 2) {
      EXPECT_EQ(canvas->second->Texture(), maps.FindPlanarMap(planarKey)->texture);
    }
    s.renderer->GetModel3DRenderer()->PrepareEnvironmentMaps(3, *s.renderer, 2, model.material->RenderGroups(),
                                                             material->CameraAtFrame(0), &maps, *model.list);
    ASSERT_TRUE(group->environmentMap);
    EXPECT_EQ(group->environmentMap->cubeTexture, cube.texture);
  }
}

// A composition material whose content render throws in cube-face renders.
class ThrowingFaceMaterial : public BlendMaterial {
 public:
  ThrowingFaceMaterial() : BlendMaterial(lumo::MaterialKind_Solid, 40, 40, 0) {}
  int32_t RenderContent(const std::shared_ptr<lumo::Canvas>& c, const std::shared_ptr<lumo::TriangleList>& l,
                        const std::shared_ptr<lumo::Camera>& camera, lumo::Renderer& renderer, int32_t q, float a,
                        const lumo::LightDataMap& m, lumo::RenderLookupTables& t) override {
    if (renderer.Settings().RenderPass() == lumo::RenderPass_CubeFace) throw std::runtime_error("face render failed");
    return BlendMaterial::RenderContent(c, l, camera, renderer, q, a, m, t);
  }
};

// After the pre-pass, also one whose face render threw: render pass 1, no
// receivers (an outer render's again when nested), and the settings, view camera (an empty one included), the
// composition's camera and size, motion blur and fog as they were.
TEST(DynamicReflectionsTest, RendererStateComesBackAfterThePrepass) {
  struct Row {
    const char* name;
    bool viewCamera;
    bool throwing;
    bool nested;  // inside the planar render of an outer composition
  } rows[] = {{"composition view", false, false, false},
              {"view camera", true, false, false},
              {"face render throws", false, true, false},
              {"nested in an outer planar render", false, false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MirrorScene s(true, true);
    auto& renderSettings = s.main->RenderSettings();
    renderSettings.SetMotionBlurEnabled(true);
    renderSettings.SetFogEnabled(true);
    renderSettings.SetFogDensity(0.25f);
    renderSettings.SetFogNearDistance(10.0f);
    renderSettings.SetFogFarDistance(900.0f);
    renderSettings.SetFogColor(project::KavoColor(0.1f, 0.2f, 0.3f, 1.0f));
    auto material = s.Material();
    AddMirrorModel(s, *material, {0.0f, 0.0f, 10.0f}, project::Model3DMaterial::NoReflection);
    if (row.throwing) {
      auto thrower = std::make_shared<ThrowingFaceMaterial>();
      auto list = LayerList(thrower, OpacityMode(1.0f), lumo::TriangleListType_3D);
      list->ExtraData()->castReflections = true;
      material->Scene()->InsertIntoLast3DNode(list);
    }
    lumo::RendererSettings& settings = s.renderer->Settings();
    std::shared_ptr<lumo::Camera> view;
    if (row.viewCamera) {
      view = lumo::Camera::CreateDefault(kMirrorW, kMirrorH, 1.0);
      settings.viewCamera = view;
      settings.viewMode = 1;
      material->SetCamera(view, kMirrorW, kMirrorH);
    }
    settings.showWorldGrid = true;
    s.renderer->ApplyCompositionRenderSettings(renderSettings, 25.0);
    const lumo::Fog fogBefore = *s.renderer->FogRef();
    const bool blurBefore = s.renderer->MotionBlur()->IsEnabled();
    const int32_t widthBefore = material->Width(), heightBefore = material->Height();
    const lumo::Matrix4 cameraBefore = material->GetCamera()->ViewMatrix();
    const bool cacheBefore = s.renderer->GetCanvasCache()->IsEnabled();
    ASSERT_TRUE(blurBefore);

    const auto outer = LayerList(std::make_shared<BlendMaterial>(lumo::MaterialKind_Solid, 8, 8, 0), OpacityMode(1.0f));
    if (row.nested) s.renderer->ReferenceLists() = {outer};
    s.renderer->Surface()->Bind();
    if (row.throwing) {
      EXPECT_THROW(lumo::RenderDynamicReflections(3, *s.renderer, *material, *material->ReflectionMaps()),
                   std::runtime_error);
    } else {
      lumo::RenderDynamicReflections(3, *s.renderer, *material, *material->ReflectionMaps());
      EXPECT_EQ(material->ReflectionMaps()->MapCount(), 2u);
    }
    s.renderer->Surface()->Unbind(false);

    EXPECT_EQ(settings.RenderPass(), lumo::RenderPass_Normal);
    EXPECT_EQ(s.renderer->ReferenceLists(), row.nested ? lumo::TriangleListVector{outer} : lumo::TriangleListVector{});
    EXPECT_TRUE(s.renderer->PlanarReflectionReceivers().empty());
    EXPECT_FALSE(s.renderer->CurrentMirrorSource());
    EXPECT_EQ(settings.viewCamera, view);
    EXPECT_EQ(settings.viewMode, row.viewCamera ? 1 : lumo::ViewMode_CompositionCamera);
    EXPECT_TRUE(settings.showWorldGrid);
    EXPECT_TRUE(settings.BoolOption3());
    EXPECT_TRUE(settings.BoolOption5());
    EXPECT_EQ(s.renderer->GetCanvasCache()->IsEnabled(), cacheBefore);
    EXPECT_EQ(material->Width(), widthBefore);
    EXPECT_EQ(material->Height(), heightBefore);
    ASSERT_TRUE(material->GetCamera());
    EXPECT_TRUE(material->GetCamera()->ViewMatrix() == cameraBefore);
    EXPECT_EQ(s.renderer->MotionBlur()->IsEnabled(), blurBefore);
    const lumo::Fog& fog = *s.renderer->FogRef();
    EXPECT_TRUE(fog.enabled);
    EXPECT_EQ(fog.density, fogBefore.density);
    EXPECT_EQ(fog.nearDistance, fogBefore.nearDistance);
    EXPECT_EQ(fog.farDistance, fogBefore.farDistance);
    EXPECT_EQ(fog.color.R(false), fogBefore.color.R(false));
  }
}

// The samples of a planar-reflection render see the scene through the
// camera mirrored about the first receiver: the camera at z = 1500 stands
// at y = 2 kFloorY below the floor.
TEST(DynamicReflectionsTest, PlanarRenderSamplesLookThroughTheMirroredCamera) {
  struct Row {
    int32_t pass;
    float eyeY;
  } rows[] = {{lumo::RenderPass_PlanarReflection, 2.0f * kFloorY}, {lumo::RenderPass_Normal, 0.0f}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pass);
    MirrorScene s;
    auto material = s.Material();
    const auto camera = material->CameraAtFrame(0);
    lumo::LayerGroups groups;
    material->Scene()->CollectTriangleLists(zytl::ZyID(), camera, camera, 1, 1, lumo::RenderPass_Normal, 1, {},
                                            groups);
    for (const auto& group : groups)
      for (const auto& list : group)
        if (list && list->LayerID() == s.floor->ID()) s.renderer->ReferenceLists() = {list};
    ASSERT_EQ(s.renderer->ReferenceLists().size(), 1u);
    s.renderer->Settings().SetRenderPass(row.pass);
    lumo::MotionBlurSampleList samples;
    material->MotionBlurSamples(*s.renderer, samples);
    s.renderer->Settings().SetRenderPass(lumo::RenderPass_Normal);
    ASSERT_EQ(samples.size(), 1u);
    ASSERT_TRUE(samples[0]->camera);
    const lumo::Point3 eye = samples[0]->camera->ViewMatrix().TransformPoint(lumo::Point3{0.0f, row.eyeY, 1500.0f});
    EXPECT_NEAR(eye.x, 0.0f, 1e-2f);
    EXPECT_NEAR(eye.y, 0.0f, 1e-2f);
    EXPECT_NEAR(eye.z, 0.0f, 1e-2f);
  }
}

}  // namespace

// Each face camera shows what a cube-map lookup reads from its face: the
// direction GL assigns to a face coordinate (s, t) in -1..1 lands at that
// point of the picture (x from the left, y from the bottom), so a point on
// the face's axis lands in the middle and the face's up vector is kept.
TEST(DynamicReflectionsTest, CubeFaceCamerasShowTheirFacesAsCubeMapsReadThem) {
  MirrorScene s;
  auto material = s.Material();
  lumo::LayerGroups groups;
  const auto camera = material->CameraAtFrame(0);
  material->Scene()->CollectTriangleLists(zytl::ZyID(), camera, camera, 1, 1, lumo::RenderPass_Normal, 1, {}, groups);
  // GL's cube-map directions for the faces +X, -X, +Y, -Y, +Z, -Z.
  const auto direction = [](int face, double s, double t) -> std::array<double, 3> {
    switch (face) {
      case 0: return {1, -t, -s};
      case 1: return {-1, -t, s};
      case 2: return {s, 1, t};
      case 3: return {s, -1, -t};
      case 4: return {s, -t, 1};
      default: return {-s, -t, -1};
    }
  };
  const std::array<double, 3> centre{3.0, -2.0, 5.0};
  const double picks[][2] = {{0.0, 0.0}, {0.5, 0.0}, {0.0, 0.5}, {-0.4, -0.7}, {0.8, 0.6}};
  for (int face = 0; face < 6; ++face) {
    const auto faceCamera = lumo::CreateCubeFaceCamera(
        lumo::Point3{static_cast<float>(centre[0]), static_cast<float>(centre[1]), static_cast<float>(centre[2])}, 32,
        32, groups, face);
    ASSERT_TRUE(faceCamera) << face;
    const lumo::Matrix4 clip = faceCamera->ProjectionMatrix() * faceCamera->ViewMatrix();
    for (const auto& pick : picks) {
      SCOPED_TRACE(::testing::Message() << "face " << face << " s " << pick[0] << " t " << pick[1]);
      const auto d = direction(face, pick[0], pick[1]);
      const double p[4] = {centre[0] + 40 * d[0], centre[1] + 40 * d[1], centre[2] + 40 * d[2], 1.0};
      double v[4] = {0, 0, 0, 0};
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) v[i] += clip[j * 4 + i] * p[j];
      ASSERT_GT(v[3], 0.0);
      EXPECT_NEAR(v[0] / v[3], pick[0], 1e-3);
      EXPECT_NEAR(v[1] / v[3], pick[1], 1e-3);
    }
  }
}
