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
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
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
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/lumolib/GLFlushProbe.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/support/Pixels.h"

namespace {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;
using pendrel::test::RGBA8;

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
      if (row.format != GL_RGBA) EXPECT_EQ(static_cast<GLenum>(format), row.format);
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
// not where it sees the layer itself.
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
    if (row.maps == 0) EXPECT_EQ(draws, 0u);
    if (!row.duplicate && row.maps == 1) receiverDraws = draws;
    // One reflection render, the same as for the single list.
    if (row.duplicate) EXPECT_EQ(draws, receiverDraws);
    s.renderer->Surface()->Unbind(false);
  }
}

}  // namespace
