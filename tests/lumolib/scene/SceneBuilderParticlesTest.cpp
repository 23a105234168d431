/*
 * Checks how SceneBuilder::BuildComposition turns the particle records of a scripted 3D effect
 * into triangle lists. ParticleSceneFixture builds one effect layer without GL and reads the lists
 * back from the renderer's canvas cache, so most tests inspect IDs, materials, shading and record
 * values. The draw-order counter, order buffer and capacity it hands in by reference are read
 * afterwards to see how far a build moved them. ParticleFrame instead renders a whole composition
 * through a CompositionLayerMaterial on a GL-backed renderer and returns its pixels, so the last
 * two tests check where sprites land on screen.
 */
#include <QImage>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/geometry/Mask3D.h"
#include "modules/lumo/lumolib/geometry/ClipWindow.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/Effect3DLayerMaterial.h"
#include "modules/lumo/lumolib/materials/Effect3DLayerMaterialFactory.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTreeNode3D.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/scene/ParticleCaches.h"
#include "modules/lumo/lumolib/scene/SceneBuilder.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/Effect3DLayer.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/plugins/Scripted3DEffect.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "siblings/sarvo/Particle3DEffect.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"
#include "tests/support/Pixels.h"

namespace {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;

// One particle of emitter `group`.
project::ParticleData PsRecord(int group, int ordinal, int groupCount = 1) {
  // groupCount is the number of emitters the record claims; the comment on
  // GroupsOutsideTheFirstCountAreSizedOrSkipped says the builder sizes its buffer from the first
  // record's count.
  project::ParticleData record;
  record.group = group;
  record.ordinal = ordinal;
  record.groupCount = groupCount;
  return record;
}

// A composition with one effect-3D layer showing a scripted effect; builds
// with a renderer (no GL) and reads the lists back from the canvas cache.
struct ParticleSceneFixture {
  project::testing::ProjectBuilder builder;
  // A 640 x 360, 25 fps, 100-frame composition that holds the effect layer.
  std::shared_ptr<project::CompositionAsset> main = builder.Composition(L"Main", 640, 360, 25.0, 100);
  std::shared_ptr<lumo::Renderer> renderer = kavo::lumo::CreateLumoRenderer();
  std::shared_ptr<lumo::PrimitiveTree> tree = std::make_shared<lumo::PrimitiveTree>();
  // Passed by reference to each build. Tests preset it to choose where numbering starts and read
  // it afterwards to see how far it moved.
  lumo::DrawOrderCounter counter = 0;
  lumo::ParticleOrderBuffer order;
  // Written by the build. In GroupsOutsideTheFirstCountAreSizedOrSkipped the expected values are
  // one above the highest valid group number.
  uint32_t capacity = 0;
  std::shared_ptr<project::Scripted3DEffect> effect;
  std::shared_ptr<project::Effect3DLayer> layer;

  explicit ParticleSceneFixture(int mode = project::DimensionUnrolled,
                                std::shared_ptr<project::Scripted3DEffect> use = nullptr)
      : effect(use ? std::move(use) : std::make_shared<project::Scripted3DEffect>()) {
    layer = builder.Add(main, project::Effect3DLayer::Create(L"particles", 0, 100));
    // Gives the layer the surface properties that drawable layers carry, before its mode and
    // effect are set.
    project::CreateLayerMaterialProperties(*layer->Properties());
    layer->SetDimensionMode(mode);
    layer->SetEffect(effect);
  }
  // Builds `frame` under an identity parent matrix with the name prefix L"0". A null renderer lets
  // tests see what happens when nothing can be generated.
  void Build(int32_t frame, lumo::Renderer* with) {
    lumo::SceneBuilder::BuildComposition(main, builder.Get(), frame, lumo::LayerMatrix(), {}, L"0", with, nullptr,
                                         true, false, counter, order, capacity, tree, {});
  }
  void Build(int32_t frame) { Build(frame, renderer.get()); }
  lumo::TriangleListVector Lists(int32_t frame) const {
    // The key repeats the frame, the L"0" prefix handed to BuildComposition, the layer ID and the
    // settings, so it must match the build call for the lists to be found. Only the first
    // registration is read back.
    return renderer->GetCanvasCache()->FirstRegistration(
        lumo::CanvasCache::MakeKey(frame, L"0", layer->ID(), renderer->Settings()));
  }
};

TEST(SceneBuilderParticlesTest, EmittersTakeConsecutiveIDsAfterTheCounter) {
  ParticleSceneFixture f;
  // Two emitters: group 1 with ordinals 1 to 3, and group 2 with ordinals 1 and 2.
  f.effect->SetRecords(0, {PsRecord(1, 1, 2), PsRecord(1, 2, 2), PsRecord(1, 3, 2), PsRecord(2, 1, 2),
                           PsRecord(2, 2, 2)});
  f.counter = 10;
  f.Build(0);
  const auto lists = f.Lists(0);
  ASSERT_EQ(lists.size(), 5u);
  // The IDs fit counter + records in lower groups + ordinal. For example, group 2's ordinal 1 is
  // 10 + 3 + 1 = 14.
  const int32_t expected[] = {11, 12, 13, 14, 15};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lists[i]->Geometry().OrderNumber(), expected[i]);
    // Particle lists carry kind 1, while the quad in the flat-mode test carries kind 0.
    EXPECT_EQ(lists[i]->Kind(), 1);
    EXPECT_EQ(lists[i]->Type(), lumo::TriangleListType_3D);
    EXPECT_EQ(lists[i]->LayerID(), f.layer->ID());
    EXPECT_EQ(lists[i]->Name(), L"0");
    EXPECT_EQ(lists[i]->SecondName(), L"0" + f.layer->ID().ToWString());
    ASSERT_TRUE(lists[i]->Material());
    EXPECT_EQ(lists[i]->Material()->Kind(), lumo::MaterialKind_DefaultParticle);
  }
  // The counter ends one past the last ID handed out.
  EXPECT_EQ(f.counter, 16);
  // Generated at the layer's own frame, one frame at a time.
  const auto calls = f.effect->Calls();
  ASSERT_EQ(calls.size(), 1u);
  // No motion blur is set, so the effect is asked for a single frame rather than a span.
  EXPECT_FALSE(calls[0].span);
  EXPECT_EQ(calls[0].frame, 0);
}

// A flat or plane layer shows its particles through one quad over its
// effect material, which takes the next ID; the material holds the
// particles' lists.
TEST(SceneBuilderParticlesTest, FlatAndPlaneLayersShowTheirParticlesThroughOneQuad) {
  for (int mode : {project::DimensionFlat, project::DimensionPlane3D}) {
    SCOPED_TRACE(mode);
    ParticleSceneFixture f(mode);
    f.effect->SetRecords(0, {PsRecord(1, 1, 2), PsRecord(1, 2, 2), PsRecord(1, 3, 2), PsRecord(2, 1, 2),
                             PsRecord(2, 2, 2)});
    f.counter = 10;
    f.Build(0);
    const auto lists = f.Lists(0);
    ASSERT_EQ(lists.size(), 1u);
    const lumo::TriangleList& quad = *lists[0];
    // The five particle lists take IDs 11 to 15 as in the unrolled case, so the quad gets the next
    // ID, 16, and the counter ends at 17.
    EXPECT_EQ(quad.Geometry().OrderNumber(), 16);
    EXPECT_EQ(quad.Kind(), 0);
    EXPECT_EQ(quad.Type(), lumo::TriangleListType_3D);
    EXPECT_EQ(f.counter, 17);
    ASSERT_TRUE(quad.Material());
    ASSERT_EQ(quad.Material()->Kind(), lumo::MaterialKind_Effect3DLayer);
    // The cast relies on the material kind asserted on the line above.
    const auto& material = static_cast<const lumo::Effect3DLayerMaterial&>(*quad.Material());
    // The particle lists live inside the material rather than in the cache registration, still
    // numbered 11 to 15.
    ASSERT_EQ(material.TriangleLists().size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(material.TriangleLists()[i]->Geometry().OrderNumber(), 11 + int(i));
    // LockLayer holds the effect layer itself.
    EXPECT_EQ(material.LockLayer(), f.layer);
  }
}

// Without a renderer nothing is generated, yet a flat layer keeps its quad
// over an empty scene.
TEST(SceneBuilderParticlesTest, FlatLayerWithoutRendererGetsAnEmptyQuad) {
  ParticleSceneFixture f(project::DimensionFlat);
  f.effect->SetRecords(0, {PsRecord(1, 1)});
  f.counter = 3;
  f.Build(0, nullptr);
  // Without a renderer the effect is never called, so its records at frame 0 are ignored.
  EXPECT_TRUE(f.effect->Calls().empty());
  std::vector<std::shared_ptr<lumo::TriangleList>> added;
  // With no renderer there is no canvas cache to read, so the quad is found by walking the tree's
  // 3D nodes. It may sit as a node's splitting plane or among its coplanar fixed lists.
  for (const auto& node : f.tree->Nodes()) {
    ASSERT_TRUE(node->Is3D());
    const auto& node3D = static_cast<const lumo::PrimitiveTreeNode3D&>(*node);
    if (node3D.SplittingPlane()) added.push_back(node3D.SplittingPlane());
    added.insert(added.end(), node3D.CoplanarFixedLists().begin(), node3D.CoplanarFixedLists().end());
  }
  ASSERT_EQ(added.size(), 1u);
  // The counter starts at 3, so the quad takes ID 4 and the counter ends at 5.
  EXPECT_EQ(added[0]->Geometry().OrderNumber(), 4);
  ASSERT_EQ(added[0]->Material()->Kind(), lumo::MaterialKind_Effect3DLayer);
  EXPECT_TRUE(static_cast<const lumo::Effect3DLayerMaterial&>(*added[0]->Material()).TriangleLists().empty());
  EXPECT_EQ(f.counter, 5);
}

// The effect material's plane: under parent x world for a flat layer,
// under the world matrix alone otherwise; sized as the layer.
// The world matrix the builder hands in already holds the parent, so the
// plane lies under it alone in every mode.
TEST(SceneBuilderParticlesTest, EffectMaterialPlaneLiesUnderTheWorldMatrixInEveryMode) {
  lumo::LayerMatrix parent, world;
  parent.Translate(100.0f, 0.0f, 0.0f);
  // The parent shifts x by 100 and the world matrix by (0, 50, -20). Every row expects the corner
  // at the world translation alone, so the parent's 100 never shows.
  world.Translate(0.0f, 50.0f, -20.0f);
  struct Row {
    int mode;
    float x, y, z;
  } rows[] = {{project::DimensionFlat, 0, 50, -20},
              {project::DimensionPlane3D, 0, 50, -20},
              {project::DimensionUnrolled, 0, 50, -20}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    ParticleSceneFixture f(row.mode);
    f.layer->SetPlaneSize(40, 30);
    // The material is created directly, not through a build. Its width and height come from the
    // layer's 40 x 30 plane size.
    const auto material = lumo::CreateEffect3DLayerMaterial({}, f.layer, f.main, parent, world, f.builder.Get(), 0,
                                                            0, 0, 0, nullptr, {});
    ASSERT_TRUE(material);
    EXPECT_EQ(material->Width(), 40);
    EXPECT_EQ(material->Height(), 30);
    const lumo::ClipWindow& window = *material->GetClipWindow();
    // corners[0] is the plane's origin corner, and corners[3] is the opposite one, 40 along x and
    // 30 along y.
    EXPECT_FLOAT_EQ(window.corners[0].x, row.x);
    EXPECT_FLOAT_EQ(window.corners[0].y, row.y);
    EXPECT_FLOAT_EQ(window.corners[0].z, row.z);
    EXPECT_FLOAT_EQ(window.corners[3].x, row.x + 40.0f);
    EXPECT_FLOAT_EQ(window.corners[3].y, row.y + 30.0f);
  }
}

// Group numbers from the generator are not trusted as indices: a group of
// 0 is skipped, one above the first record's count widens the buffer.
TEST(SceneBuilderParticlesTest, GroupsOutsideTheFirstCountAreSizedOrSkipped) {
  // Each row lists the records, the IDs the lists should carry in record order, and the capacity
  // and counter the build should leave. The counter starts at 0 in every row.
  struct Row {
    const char* name;
    std::vector<project::ParticleData> records;
    std::vector<int32_t> ids;
    uint32_t capacity;
    int32_t counter;
  } rows[] = {
      {"group 0 skipped", {PsRecord(1, 1, 1), PsRecord(0, 1, 1), PsRecord(1, 2, 1)}, {1, 2}, 2, 3},
      {"group past the count",
       {PsRecord(1, 1, 2), PsRecord(5, 2, 2), PsRecord(2, 1, 2), PsRecord(-3, 7, 2)},
       {1, 4, 2},
       6,
       5},
      {"ordinary", {PsRecord(1, 1, 3), PsRecord(3, 1, 3), PsRecord(3, 2, 3)}, {1, 2, 3}, 4, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ParticleSceneFixture f;
    f.effect->SetRecords(0, row.records);
    f.Build(0);
    const auto lists = f.Lists(0);
    ASSERT_EQ(lists.size(), row.ids.size());
    // In "group past the count", groups 1, 2 and 5 hold one record each and group -3 is dropped.
    // Group 5's ordinal 2 therefore gets 0 + 2 + 2 = 4, and the counter ends at 5, one past that
    // ID.
    for (size_t i = 0; i < lists.size(); ++i) EXPECT_EQ(lists[i]->Geometry().OrderNumber(), row.ids[i]) << i;
    // The capacity is one above the highest group: 2 for "group 0 skipped", 6 for group 5, and 4
    // for "ordinary", where group 3 matches the first record's count of 3.
    EXPECT_EQ(f.capacity, row.capacity);
    EXPECT_EQ(f.counter, row.counter);
  }
}

TEST(SceneBuilderParticlesTest, ShadingPercentagesBecomeTheListsShadingRecord) {
  // Each row gives the two shading percentages on a record and the ParticleShading the list should
  // carry.
  struct Row {
    float first, second;
    bool lit;
    float amount;
    bool shines;
    float strength;
  } rows[] = {{40, 0, true, 0.4f, false, 0.0f},
              {0, 50, false, 0.0f, true, 1.0f},
              {0, 80, false, 0.0f, true, 3.7f},
              {0, 20, false, 0.0f, true, 0.4f},
              {0, 0, false, 0.0f, false, 0.0f}};
  // All five records share emitter 1 with ordinals 1 to 5, so the lists keep row order.
  ParticleSceneFixture f;
  std::vector<project::ParticleData> records;
  for (const Row& row : rows) {
    records.push_back(PsRecord(1, static_cast<int>(records.size()) + 1));
    // Each row sets at most one percentage. A first value of 40 yields lit with amount 0.4. Second
    // values of 50, 80 and 20 yield shines with strengths 1.0, 3.7 and 0.4. Both at zero leave
    // both flags off.
    records.back().firstShading = row.first;
    records.back().secondShading = row.second;
  }
  f.effect->SetRecords(0, records);
  f.Build(0);
  const auto lists = f.Lists(0);
  ASSERT_EQ(lists.size(), std::size(rows));
  for (size_t i = 0; i < lists.size(); ++i) {
    SCOPED_TRACE(i);
    lumo::ParticleShading shading;
    // The shading record is packed into the list's caller data as raw bytes. The copy assumes the
    // data holds at least sizeof(ParticleShading).
    std::memcpy(&shading, lists[i]->CallerData().data(), sizeof shading);
    EXPECT_EQ(shading.lit != 0, rows[i].lit);
    EXPECT_NEAR(shading.amount, rows[i].amount, 1e-6);
    EXPECT_EQ(shading.shines != 0, rows[i].shines);
    EXPECT_NEAR(shading.strength, rows[i].strength, 1e-5);
  }
}

// Colour with the layer's opacity, the record's texture mode and the
// values handed through.
TEST(SceneBuilderParticlesTest, RecordValuesReachTheList) {
  ParticleSceneFixture f;
  // An opacity of 50 percent scales the record's colour alpha: 0.8 x 0.5 = 0.4, while green keeps
  // its 0.4.
  f.layer->Properties()->SetStaticValue("opacity", 50.0f);
  f.layer->SetIncludeInDepthMap(true);
  project::ParticleData record = PsRecord(1, 1);
  record.color = project::KavoColor(0.2f, 0.4f, 0.6f, 0.8f);
  record.textureMode = 2;
  record.textureValue = 0.25f;
  // The pass-through values land on differently named list fields: firstPassInt on
  // OrientationUpMode, secondPassInt on OrientationKind, passByte on ExclusionFlag and passFloat
  // on the rotation angle.
  record.firstPassInt = 7;
  record.secondPassInt = 9;
  record.passByte = 1;
  record.passFloat = 0.5f;
  record.position = {30.0f, 40.0f, -5.0f};
  f.effect->SetRecords(0, {record});
  f.Build(0);
  const auto lists = f.Lists(0);
  ASSERT_EQ(lists.size(), 1u);
  const lumo::TriangleList& list = *lists[0];
  const lumo::TextureEnvMode& mode = *list.TextureMode();
  EXPECT_EQ(mode.mode, 2);
  EXPECT_FLOAT_EQ(mode.value, 0.25f);
  EXPECT_FLOAT_EQ(mode.color.A(), 0.4f);
  EXPECT_FLOAT_EQ(mode.color.G(), 0.4f);
  EXPECT_EQ(list.OrientationUpMode(), 7);
  EXPECT_EQ(list.OrientationKind(), 9);
  EXPECT_EQ(list.ExclusionFlag(), 1);
  EXPECT_FLOAT_EQ(list.Geometry().RotationAngle(), 0.5f);
  EXPECT_EQ(list.Options().includeInDepthMap, 1);
  // The sprite's 32 x 32 rectangle at the particle's position.
  const lumo::Matrix4& placement = list.Geometry().PlacementMatrix();
  // Elements 12 to 14 hold the placement's translation, which equals the record's position.
  EXPECT_FLOAT_EQ(placement[12], 30.0f);
  EXPECT_FLOAT_EQ(placement[13], 40.0f);
  EXPECT_FLOAT_EQ(placement[14], -5.0f);
  EXPECT_FLOAT_EQ(list.Geometry().Generator()->Width(), 32.0f);
}

std::wstring ParticlePicturePath() {
  // The process ID in the file name keeps test processes running at the same time from sharing one
  // file. Callers remove the file when done.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("pendrel-particle-" + std::to_string(::getpid()) + ".png");
  // An 8 x 4 picture is smaller than the 32 x 32 default sprite, so the width shows which size a
  // list took.
  QImage image(8, 4, QImage::Format_RGBA8888);
  image.fill(Qt::red);
  image.save(QString::fromStdString(path.string()));
  return path.wstring();
}

// A preview particle draws as a preview point at scene option 0 (with the
// sprite's size and corners) and with its own picture at option 1.
TEST(SceneBuilderParticlesTest, PreviewFlagFollowsTheSceneOption) {
  const std::wstring path = ParticlePicturePath();
  struct Row {
    int32_t option;
    int32_t kind;
    float width;
    float u1;
  } rows[] = {{0, lumo::MaterialKind_PreviewParticle, 32.0f, 1.0f}, {1, lumo::MaterialKind_Image, 8.0f, 0.5f}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.option);
    ParticleSceneFixture f;
    // sceneOption is set before the build, which reads it when choosing the material.
    f.renderer->Settings().sceneOption = row.option;
    project::ParticleData record = PsRecord(1, 1);
    record.previewFlag = 1;
    record.imagePath = path;
    record.width = 8.0f;
    record.height = 4.0f;
    record.secondTextureCorner = {0.5f, 0.5f};
    f.effect->SetRecords(0, {record});
    f.Build(0);
    const auto lists = f.Lists(0);
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_TRUE(lists[0]->Material());
    EXPECT_EQ(lists[0]->Material()->Kind(), row.kind);
    const auto& generator = *lists[0]->Geometry().Generator();
    EXPECT_FLOAT_EQ(generator.Width(), row.width);
    EXPECT_FLOAT_EQ(generator.CornerTexCoords()[3].x, row.u1);
  }
  // Removes the picture written by ParticlePicturePath.
  std::filesystem::remove(std::filesystem::path(path));
}

// One material per (source, frame, blend mode) within a build; image
// assets stay in the renderer across builds.
TEST(SceneBuilderParticlesTest, SourceMaterialsAreSharedPerSourceFrameAndBlendMode) {
  const std::wstring path = ParticlePicturePath();
  ParticleSceneFixture f;
  // A green 16 x 16 solid layer used as a particle source.
  auto solid = f.builder.Add(
      f.main, project::AssetLayer::Create(L"source", f.builder.Solid(L"s", 16, 16, project::KavoColor(0, 1, 0, 1)),
                                          0, 100));
  project::CreateLayerMaterialProperties(*solid->Properties());
  // `from` makes a particle drawn from the solid at a source frame with a blend mode; `image`
  // makes one drawn from the picture file.
  auto from = [&](int ordinal, int frame, int blend) {
    project::ParticleData record = PsRecord(1, ordinal);
    record.sourceLayer = solid;
    record.sourceFrame = frame;
    record.blendMode = blend;
    record.width = record.height = 16.0f;
    return record;
  };
  auto image = [&](int ordinal, int blend) {
    project::ParticleData record = PsRecord(1, ordinal);
    record.imagePath = path;
    record.blendMode = blend;
    return record;
  };
  // Records 1 and 2 match in source, frame and blend mode, so they should share a material. Record
  // 3 differs in blend mode and record 4 in frame. Images 5 and 6 should share a material, while 7
  // differs in blend mode.
  f.effect->SetRecords(0, {from(1, 3, 0), from(2, 3, 0), from(3, 3, 5), from(4, 4, 0), image(5, 0), image(6, 0),
                           image(7, 5)});
  f.Build(0);
  const auto lists = f.Lists(0);
  ASSERT_EQ(lists.size(), 7u);
  auto material = [&](size_t i) { return lists[i]->Material().get(); };
  EXPECT_EQ(material(0), material(1));
  EXPECT_NE(material(0), material(2));
  EXPECT_NE(material(0), material(3));
  EXPECT_EQ(material(2)->BlendMode(), 5);
  EXPECT_EQ(material(4), material(5));
  EXPECT_NE(material(4), material(6));
  EXPECT_EQ(material(6)->BlendMode(), 5);
  EXPECT_EQ(material(4)->Kind(), lumo::MaterialKind_Image);
  // One picture path makes one image asset in the renderer, whatever the blend modes.
  ASSERT_EQ(f.renderer->ParticleImageAssets().size(), 1u);
  const auto asset = f.renderer->ParticleImageAssets().begin()->second;
  f.Build(1);
  // Rebuilding at frame 1 reuses the same asset pointer instead of loading the picture again.
  EXPECT_EQ(f.renderer->ParticleImageAssets().begin()->second, asset);
  std::filesystem::remove(std::filesystem::path(path));
}

// Model layers are prepared per particle, at the model's plane size, and
// draw with the default texture mode.
TEST(SceneBuilderParticlesTest, ModelSourcesGetAMaterialPerParticle) {
  ParticleSceneFixture f;
  // A cube model layer in the same composition, used as a particle source.
  auto model = f.builder.Add(f.main, project::Model3DLayer::Create(L"model", 0, 100));
  project::CreateLayerMaterialProperties(*model->Properties());
  model->AddModel(f.builder.Cube(L"cube"));
  model->SetPlaneSize(300, 200);
  std::vector<project::ParticleData> records;
  for (int i = 1; i <= 2; ++i) {
    records.push_back(PsRecord(1, i));
    records.back().sourceLayer = model;
    // Texture mode 3 is requested, yet the test expects the list to draw with mode 0.
    records.back().textureMode = 3;
  }
  f.effect->SetRecords(0, records);
  f.Build(0);
  lumo::TriangleListVector lists;
  // Only lists tagged with the effect layer's ID are kept, which leaves the particles' lists.
  for (const auto& list : f.Lists(0))
    if (list->LayerID() == f.layer->ID()) lists.push_back(list);
  ASSERT_EQ(lists.size(), 2u);
  for (const auto& list : lists) {
    ASSERT_TRUE(list->Material());
    EXPECT_EQ(list->Material()->Kind(), lumo::MaterialKind_Model3D);
    // The generator size follows the model's 300 x 200 plane size rather than the sprite default.
    EXPECT_FLOAT_EQ(list->Geometry().Generator()->Width(), 300.0f);
    EXPECT_FLOAT_EQ(list->Geometry().Generator()->Height(), 200.0f);
    EXPECT_EQ(list->TextureMode()->mode, 0);
  }
  // Unlike image and solid sources, the two particles from one model get separate materials.
  EXPECT_NE(lists[0]->Material(), lists[1]->Material());
}

TEST(SceneBuilderParticlesTest, OnlyTheParticleEffectGetsAMask) {
  for (bool particleEffect : {true, false}) {
    SCOPED_TRACE(particleEffect);
    // The second effect gets a fixed ID of its own, so it is a plain scripted effect distinct from
    // the particle effect.
    std::shared_ptr<project::Scripted3DEffect> effect =
        particleEffect ? std::make_shared<kavo::sarvo::Particle3DEffect>()
                       : std::make_shared<project::Scripted3DEffect>(zytl::ZyID::FromString(
                             "0c9a1f52-3e7b-4d60-a218-5b4c7e9d1f30"));
    ParticleSceneFixture f(project::DimensionUnrolled, effect);
    f.effect->SetRecords(0, {PsRecord(1, 1), PsRecord(1, 2)});
    f.Build(0);
    const auto lists = f.Lists(0);
    ASSERT_EQ(lists.size(), 2u);
    // Only the particle effect's lists carry a mask.
    EXPECT_EQ(static_cast<bool>(lists[0]->Mask()), particleEffect);
    // Both lists share one mask pointer, or both lack one.
    EXPECT_EQ(lists[0]->Mask(), lists[1]->Mask());
  }
}

// Nothing to show: no renderer (no generation), or a flat layer whose
// particles cannot be drawn.
TEST(SceneBuilderParticlesTest, LayersWithoutDrawableParticlesAddNothing) {
  {
    ParticleSceneFixture f;
    f.effect->SetRecords(0, {PsRecord(1, 1)});
    f.counter = 4;
    // For an unrolled layer with no renderer there is no generation and no tree group, yet the
    // counter still advances from 4 to 5.
    f.Build(0, nullptr);
    EXPECT_TRUE(f.effect->Calls().empty());
    EXPECT_EQ(f.tree->GroupCount(), 0u);
    EXPECT_EQ(f.counter, 5);
  }
  {
    ParticleSceneFixture f(project::DimensionFlat);
    project::ParticleData flat = PsRecord(1, 1);
    // A scale of 0 leaves nothing drawable. Unlike the flat case without a renderer, no quad is
    // added either.
    flat.scale = 0.0f;
    f.effect->SetRecords(0, {flat, flat});
    f.Build(0);
    EXPECT_EQ(f.tree->GroupCount(), 0u);
    EXPECT_TRUE(f.Lists(0).empty());
  }
}

// A layer with motion blur of its own generates the span the shutter
// covers even when the frame is not motion blurred.
TEST(SceneBuilderParticlesTest, MotionBlurredLayersGenerateASpan) {
  ParticleSceneFixture f;
  // The layer starts at frame 2, so composition frame 7 is layer frame 5.
  f.layer->SetStartFrame(2);
  f.layer->SetMotionBlurEnabled(true);
  f.Build(7);
  const auto calls = f.effect->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].span);
  EXPECT_EQ(calls[0].frame, 5);
  // The span runs forward, with its start before its end.
  EXPECT_LT(calls[0].spanStart, calls[0].spanEnd);
}

// A frame of a composition drawn by its material, top row first.
struct ParticleFrame {
  static constexpr int kW = 200, kH = 120;
  project::testing::ProjectBuilder builder;
  std::shared_ptr<project::CompositionAsset> main = builder.Composition(L"Main", kW, kH, 25.0, 50);
  // A renderer with GL, unlike the one in ParticleSceneFixture.
  std::shared_ptr<lumo::Renderer> renderer = pendrel::test::MakeRendererWithGL(1000, 64);

  ParticleFrame() {
    renderer->SetProject(builder.Get());
    auto camera = builder.Add(main, project::CameraLayer::Create(L"camera", 0, 50));
    // A camera at z 1500; the tests' comments describe its view as showing the plane one to one.
    camera->Properties()->SetStaticValue("position", project::Point3D(0.0f, 0.0f, 1500.0f));
  }
  // Resets the shared GL state so it does not carry into the next test.
  ~ParticleFrame() { pendrel::test::ResetGLState(); }

  std::vector<pendrel::test::RGBA8> Render(int32_t frame) {
    // Draws the composition through a CompositionLayerMaterial at `frame`, wrapped in one quad
    // over the material's own corners.
    auto material = std::make_shared<lumo::CompositionLayerMaterial>(
        project::NewObjectID(), main, builder.Get(), frame, 0, 0, frame, frame, 50, 0, renderer.get(), nullptr,
        lumo::CreateMaskDataList(), lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
    lumo::QuadCornerList corners = material->QuadCorners();
    lumo::TriangleListDescription description;
    lumo::Point3 placed[4] = {corners[0], corners[1], corners[2], corners[3]};
    description.geometry = lumo::PrimitiveGeometry(0, placed, lumo::Matrix4(), lumo::Matrix4(), {}, 0.0f);
    lumo::TriangleListSharedRecords shared;
    shared.textureMode = lumo::TextureEnvMode::Create(0);
    shared.material = material;
    shared.materialProperties = lumo::MaterialProperties::Create();
    auto list = lumo::MakeSharedTriangleList(description, shared, {});
    renderer->Surface()->Bind();
    lumo::RenderLookupTables lookup({}, nullptr, nullptr, nullptr);
    // RenderContent is expected to return 0.
    EXPECT_EQ(material->RenderContent(nullptr, list, nullptr, *renderer, 2, 1.0f, {}, lookup), 0);
    const lumo::Canvas& canvas = *renderer->Surface()->ActiveCanvas();
    const int tw = canvas.Texture()->Width();
    // The texture may be wider than the canvas, so its width tw serves as the row stride.
    const auto all = pendrel::test::ReadTextureRGBA8(canvas.TextureName(), tw, canvas.Texture()->Height());
    std::vector<pendrel::test::RGBA8> out;
    for (int y = 0; y < static_cast<int>(canvas.PixelHeight()); ++y)
      for (int x = 0; x < static_cast<int>(canvas.PixelWidth()); ++x)
        out.push_back(all[static_cast<size_t>(canvas.PixelHeight() - 1 - y) * tw + x]);
    return out;
  }
};

// Four sprites of an unrolled layer over a black solid, each where its
// 32 x 32 rectangle lies in the plane the camera shows one to one: bright
// in the middle, dark in the rectangle's corners (round), black between.
TEST(SceneBuilderParticlesTest, UnrolledSpritesAppearWhereTheyAreProjected) {
  ParticleFrame f;
  auto effect = std::make_shared<project::Scripted3DEffect>();
  auto layer = f.builder.Add(f.main, project::Effect3DLayer::Create(L"particles", 0, 50));
  project::CreateLayerMaterialProperties(*layer->Properties());
  layer->SetDimensionMode(project::DimensionUnrolled);
  layer->SetEffect(effect);
  auto black = f.builder.Add(
      f.main, project::AssetLayer::Create(L"black", f.builder.Solid(L"b", ParticleFrame::kW, ParticleFrame::kH,
                                                                    project::KavoColor(0, 0, 0, 1)),
                                          0, 50));
  project::CreateLayerMaterialProperties(*black->Properties());
  // The lower-left corners of the four sprites in world units, with the origin at the frame's
  // centre and y pointing up.
  const float corners[][2] = {{-90, -50}, {40, -50}, {-90, 20}, {10, 5}};
  std::vector<project::ParticleData> records;
  for (const auto& c : corners) {
    records.push_back(PsRecord(1, static_cast<int>(records.size()) + 1));
    records.back().position = {c[0], c[1], 0.0f};
  }
  effect->SetRecords(0, records);
  const auto shown = f.Render(0);
  ASSERT_EQ(shown.size(), static_cast<size_t>(ParticleFrame::kW * ParticleFrame::kH));
  auto at = [&](float wx, float wy) {
    // Maps a world point to a pixel: x = floor(100 + wx) and y = floor(60 - wy).
    const int x = static_cast<int>(std::floor(ParticleFrame::kW / 2.0f + wx));
    const int y = static_cast<int>(std::floor(ParticleFrame::kH / 2.0f - wy));
    return shown[static_cast<size_t>(y) * ParticleFrame::kW + x];
  };
  for (const auto& c : corners) {
    SCOPED_TRACE(std::to_string(c[0]) + "," + std::to_string(c[1]));
    // The sprite's centre lies 16 past its corner. For example, (-90, -50) centres at (-74, -34),
    // which is pixel (26, 94).
    const float cx = c[0] + 16.0f, cy = c[1] + 16.0f;
    EXPECT_GT(int(at(cx, cy)[0]), 200);
    EXPECT_GT(int(at(cx, cy)[3]), 200);
    // A point 14 from the centre on both axes lies in the rectangle's corners, which stay dark
    // because the sprite is round.
    for (float dx : {-14.0f, 14.0f})
      for (float dy : {-14.0f, 14.0f}) EXPECT_LT(int(at(cx + dx, cy + dy)[0]), 8);
    // A point 20 out on one axis is past the rectangle's half-width of 16.
    for (float d : {-20.0f, 20.0f}) {
      EXPECT_LT(int(at(cx + d, cy)[0]), 8);
      EXPECT_LT(int(at(cx, cy + d)[0]), 8);
    }
  }
  // The point (0, -20) lies between the sprites, outside every rectangle.
  EXPECT_LT(int(at(0.0f, -20.0f)[0]), 8);
}

// A plane layer shows its sprites on its quad, whose corner stands at the
// composition's centre (the camera shows the plane one to one): each where
// the layer's picture puts it, and a particle beyond the quad's edge is cut
// away with everything else outside the quad.
TEST(SceneBuilderParticlesTest, PlaneLayerShowsItsSpritesInsideItsQuad) {
  ParticleFrame f;
  auto effect = std::make_shared<project::Scripted3DEffect>();
  auto layer = f.builder.Add(f.main, project::Effect3DLayer::Create(L"particles", 0, 50));
  project::CreateLayerMaterialProperties(*layer->Properties());
  layer->SetDimensionMode(project::DimensionPlane3D);
  // A 100 x 60 quad whose corner sits at the centre of the frame.
  layer->SetPlaneSize(100, 60);
  layer->SetEffect(effect);
  auto black = f.builder.Add(
      f.main, project::AssetLayer::Create(L"black", f.builder.Solid(L"b", ParticleFrame::kW, ParticleFrame::kH,
                                                                    project::KavoColor(0, 0, 0, 1)),
                                          0, 50));
  project::CreateLayerMaterialProperties(*black->Properties());
  // Half-size sprites (16 x 16); the last one lies left of the quad.
  const float corners[][2] = {{5, 5}, {55, 5}, {5, 35}, {55, 35}, {-40, 10}};
  std::vector<project::ParticleData> records;
  for (const auto& c : corners) {
    records.push_back(PsRecord(1, static_cast<int>(records.size()) + 1));
    records.back().position = {c[0], c[1], 0.0f};
    // A scale of 0.5 halves the 32 sprite to 16.
    records.back().scale = 0.5f;
  }
  effect->SetRecords(0, records);
  const auto shown = f.Render(0);
  ASSERT_EQ(shown.size(), static_cast<size_t>(ParticleFrame::kW * ParticleFrame::kH));
  auto at = [&](float wx, float wy) {
    const int x = static_cast<int>(std::floor(ParticleFrame::kW / 2.0f + wx));
    const int y = static_cast<int>(std::floor(ParticleFrame::kH / 2.0f - wy));
    return int(shown[static_cast<size_t>(y) * ParticleFrame::kW + x][0]);
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Each centre lies 8 past its corner. A point 7 off on both axes lands in the round sprite's
    // dark corners.
    const float cx = corners[i][0] + 8.0f, cy = corners[i][1] + 8.0f;
    EXPECT_GT(at(cx, cy), 150);
    for (float dx : {-7.0f, 7.0f})
      for (float dy : {-7.0f, 7.0f}) EXPECT_LT(at(cx + dx, cy + dy), 12);
  }
  // Outside the quad nothing shows, the cut-away sprite included.
  for (int y = 0; y < ParticleFrame::kH; ++y)
    for (int x = 0; x < ParticleFrame::kW; ++x) {
      // The centre of pixel (x, y) in world units.
      const float wx = x + 0.5f - ParticleFrame::kW / 2.0f, wy = ParticleFrame::kH / 2.0f - (y + 0.5f);
      // Skips the quad, widened by one unit on each side so that edge pixels are not tested.
      if (wx > -1.0f && wx < 101.0f && wy > -1.0f && wy < 61.0f) continue;
      ASSERT_LT(int(shown[static_cast<size_t>(y) * ParticleFrame::kW + x][0]), 4) << x << "," << y;
    }
}

}  // namespace
