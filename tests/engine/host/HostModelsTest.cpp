// 3D models as a native plug-in sees them: the test plug-in counts, then
// fills, the geometry batches, materials and placed batch instances of a
// model layer that shows two imported files (an OBJ with two meshes and two
// materials, then a glTF whose second mesh hangs below the first), from
// inside its render call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/adapters/Plugin2DEffect.h"
#include "engine/host/KavoHost.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "engine/pluginfile/RenderContextType.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/MaterialBaseArguments.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/Model3DLayerMaterial.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderGroup.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "sdk/kavo/KavoSceneRecords.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/assets/Model3DAnimationCache.h"
#include "siblings/project/assets/Model3DFileImporter.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/Model3DBuilder.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/engine/support/EngineFixtures.h"
#include "tests/engine/support/MatrixExpect.h"
#include "tests/engine/support/TestPluginProbe.h"
#include "tests/support/TempDir.h"

namespace kavo::pendrel {
namespace {

using enginetest::MakeManager;
using enginetest::Matrix4;
using enginetest::MatrixNear;
using enginetest::Probe;
using enginetest::Translation;
namespace lumolib = ::kavo::lumo::lib;

// The OBJ: a floor quad (Red, half opaque, with a diffuse map whose name
// leaves the Basic Multilingual Plane) and a pyramid (Blue).
const char kModelsObj[] =
    "mtllib scene.mtl\n"
    "o Floor\nv -300 -50 -200\nv 300 -50 -200\nv 300 -50 250\nv -300 -50 250\nusemtl Red\nf 1 4 3 2\n"
    "o Pyramid\nv 100 0 100\nv 220 0 100\nv 220 0 220\nv 100 0 220\nv 160 400 160\n"
    "usemtl Blue\nf 5 6 9\nf 6 7 9\nf 7 8 9\nf 8 5 9\nf 5 8 7 6\n";
// Red has d 0.5, which the host reports as opacity 50 and semi-transparent, plus a diffuse map
// path. Blue is fully opaque and has no map.
const char kModelsMtl[] =
    "newmtl Red\nKd 1 0 0\nKs 0.5 0.5 0.5\nNs 24\nd 0.5\nmap_Kd textures/r\xC3\xB6" "d\xF0\x9F\x8E\xA8.png\n"
    "newmtl Blue\nKd 0 0 1\nNs 8\nd 1\n";
// The UTF-16 form of the same map path, which the host reports appended to the model's directory.
const char16_t kModelsMapName[] = u"/textures/röd🎨.png";

// The glTF: "Body" at (100, 0, 0) with "Arm" below it at (0, 50, 0), one
// triangle each.
std::string ModelsGltf() {
  // Two triangles of three VEC3 floats, base64 of these little-endian bytes.
  const float positions[18] = {0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 0, 5, 0, 0, 0, 5, 0};
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* bytes = reinterpret_cast<const unsigned char*>(positions);
  std::string b64;
  // 72 bytes form 24 groups of three and give 96 digits, with no padding since 72 is a multiple of
  // 3.
  for (size_t i = 0; i < sizeof positions; i += 3) {
    // Three bytes, first one highest, make a 24-bit value that the next loop splits into four
    // 6-bit digits.
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int k = 3; k >= 0; --k) b64.push_back(digits[(v >> (6 * k)) & 63]);
  }
  std::ostringstream gltf;
  // Body carries Arm as its child, so Arm's translation (0, 50, 0) adds to Body's (100, 0, 0).
  // Each buffer view is one triangle's 36 bytes.
  gltf << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
       << R"("nodes":[{"name":"Body","mesh":0,"translation":[100,0,0],"children":[1]},)"
       << R"({"name":"Arm","mesh":1,"translation":[0,50,0]}],)"
       << R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]},{"primitives":[{"attributes":{"POSITION":1}}]}],)"
       << R"("buffers":[{"byteLength":72,"uri":"data:application/octet-stream;base64,)" << b64 << R"("}],)"
       << R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":36}],)"
       << R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[10,10,0]},)"
       << R"({"bufferView":1,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[5,5,0]}]})";
  return gltf.str();
}

// Each byte widens to one wide character.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

using Body = std::function<void(KavoHost*, const tagKavoAPI&)>;

class HostModelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Written before the OBJ is imported, since the OBJ's mtllib line names this file.
    dir_.Write("scene.mtl", kModelsMtl);
    std::string error;
    obj_ = project::Model3DFileImporter::ImportFile(Wide(dir_.Write("scene.obj", kModelsObj)),
                                                    project::Model3DImportOptions(), &error);
    ASSERT_TRUE(obj_) << error;
    gltf_ = project::Model3DFileImporter::ImportFile(Wide(dir_.Write("rig.gltf", ModelsGltf())),
                                                     project::Model3DImportOptions(), &error);
    ASSERT_TRUE(gltf_) << error;

    // Inner (the effect's, with the model) inside Middle inside Outer.
    auto solid = b_.Solid(L"Solid", 100, 50, project::KavoColor(1.0f, 1.0f, 1.0f, 1.0f));
    inner_ = b_.Composition(L"Inner", 400, 300, 25.0, 100);
    auto middle = b_.Composition(L"Middle", 800, 600, 25.0, 200);
    auto outer = b_.Composition(L"Outer", 1920, 1080, 25.0, 300);
    // As the frame arithmetic later shows, this layer's frames count from 5.
    model_ = b_.Add(inner_, project::Model3DLayer::Create(L"Models", 5, 100));
    title_ = b_.Add(inner_, project::TextLayer::Create(L"Title", 400, 300, 0));
    p2_ = b_.Add(middle, project::AssetLayer::Create(L"Shows inner", inner_, 10, 150));
    p1_ = b_.Add(outer, project::AssetLayer::Create(L"Shows middle", middle, 30, 250));
    project::testing::Place(*p2_, project::Point3D(50.0f, 20.0f, 0.0f), 1.5, 30.0f);
    project::testing::Place(*p1_, project::Point3D(-100.0f, 200.0f, 0.0f), 0.5, 0.0f);
    // Keyframed rotation makes p1's transform, and with it q, depend on the time asked.
    p1_->Properties()->KeyFrames("rotationZ")->Set(0, 0.0f);
    p1_->Properties()->KeyFrames("rotationZ")->Set(4000, 80.0f);
    b_.Get()->Assets().Add(obj_);
    b_.Get()->Assets().Add(gltf_);
    model_->AddModel(obj_);
    model_->AddModel(gltf_);
    (void)solid;

    callbacks_.SetProject(b_.Get());
    manager_ = MakeManager(&callbacks_);
    manager_->SetCurrentUIProject(b_.Get());
    plugin_ = probe_.Wrap(manager_.get());
    file_ = std::static_pointer_cast<Plugin2DEffect>(plugin_)->GetPluginFile();
    // The effect sits on the title layer, not on the model layer; the plug-in names the model by
    // its ID.
    effect_ = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                        project::NewObjectID(), plugin_, manager_.get(), title_->ID(),
                                                        inner_->ID());
    // The model material a colour request of the layer builds, placed by
    // the renderer's layer matrix.
    layerMatrix_ = Translation(3.0f, 4.0f, 5.0f);
    // Records each frame the renderer asks for and returns a model list only for the model layer's
    // ID.
    renderer_.SetModelLayerListHookForTesting([this](const zytl::ZyID& id, int32_t frame) {
      requestedFrames_.push_back(frame);
      return id == model_->ID() ? ModelList() : nullptr;
    });
  }
  void TearDown() override {
    callbacks_.SetProject(nullptr);
    effect_.reset();
    file_.reset();
    plugin_.reset();
  }

  // Prepares the model layer's render groups placed by layerMatrix_ and wraps them in a model
  // material. It attaches that material to a 64-by-64 quad tagged with the model layer's ID.
  std::shared_ptr<lumolib::TriangleList> ModelList() {
    auto scene = project::Model3DTestScene{b_.Get(), inner_, model_};
    auto groups = lumolib::PrepareModel3DLayer(1, 0, 0, scene.project, scene.layer, L"Models", {0, 0, 1}, nullptr,
                                            nullptr, layerMatrix_, {layerMatrix_},
                                            std::make_shared<project::Model3DAnimationCache>());
    auto material = std::make_shared<lumolib::Model3DLayerMaterial>(scene.composition, scene.layer, std::move(groups),
                                                                 nullptr, scene.project, lumolib::MaterialBaseArguments{});
    lumolib::Point3 corners[4] = {{0, 0, 0}, {64, 0, 0}, {64, 64, 0}, {0, 64, 0}};
    lumolib::TriangleListDescription description;
    description.geometry = lumolib::PrimitiveGeometry(0, corners, lumolib::Matrix4(), lumolib::Matrix4(), {}, 0.0f);
    description.layerID = model_->ID();
    lumolib::TriangleListSharedRecords shared;
    shared.textureMode = lumolib::TextureEnvMode::Create(0);
    shared.material = material;
    shared.materialProperties = lumolib::MaterialProperties::Create();
    return lumolib::MakeSharedTriangleList(description, shared, {});
  }

  // `body` runs inside the render message, with the renderer in the render
  // context, the composition's layers of `chain` around the effect's one.
  void InPlugin(const Body& body, const PluginFile::LayerChain& chain = PluginFile::LayerChain()) {
    enginetest::NotifyHookRun run{KAVO_MSG_RENDER, body};
    auto hook = probe_.SetNotifyHook(enginetest::RunNotifyHookOnce, &run);
    tagKavoRenderContext2D rc;
    std::memset(&rc, 0, sizeof rc);
    lumolib::Renderer* slot = &renderer_;
    rc.renderer = &slot;
    file_->Render(effect_.get(), RenderContext2D, &rc, 0, true, &renderer_, chain);
    ASSERT_TRUE(run.ran);
  }

  // Unlike the locals in InPlugin, rc_ and slot_ are members, so the returned context stays valid
  // after this returns. Each call resets the context and points it at renderer_ again.
  void* Context() {
    rc_ = {};
    slot_ = &renderer_;
    rc_.renderer = &slot_;
    return &rc_;
  }

  // The renderer's own lists for the model at `frame`.
  std::vector<lumolib::Model3DBatchInstanceList> RendererLists(int frame) {
    std::vector<lumolib::Model3DBatchInstanceList> lists;
    EXPECT_TRUE(renderer_.CollectModel3DBatchInstances(model_->ID(), frame, model_, inner_, lists));
    return lists;
  }

  ::pendrel::test::TempDir dir_;
  project::testing::ProjectBuilder b_;
  std::shared_ptr<project::Model3DAsset> obj_, gltf_;
  std::shared_ptr<project::CompositionAsset> inner_;
  std::shared_ptr<project::Model3DLayer> model_;
  std::shared_ptr<project::TextLayer> title_;
  std::shared_ptr<project::AssetLayer> p1_, p2_;
  project::SimpleCallbacks callbacks_;
  std::shared_ptr<PluginManager> manager_;
  Probe probe_{"testplugin"};
  std::shared_ptr<project::AbstractPlugin> plugin_;
  std::shared_ptr<PluginFile> file_;
  std::shared_ptr<project::EffectInstance> effect_;
  lumolib::Renderer renderer_{nullptr, nullptr};
  Matrix4 layerMatrix_;
  std::vector<int32_t> requestedFrames_;
  tagKavoRenderContext2D rc_{};
  lumolib::Renderer* slot_ = nullptr;
};

// Counting with a null buffer gives 4 batches, two for each file.
TEST_F(HostModelsTest, BatchesOfBothFilesInOrderWithTheFilesVertices) {
  InPlugin([&](KavoHost* h, const tagKavoAPI& api) {
    const std::string ref = model_->ID().ToString();
    const int count = api.Get3DModelGeometryBatches(h, ref.c_str(), 0, nullptr);
    ASSERT_EQ(count, 4);
    // One record more than counted, filled with 0xCD, shows the fill writes no more than it
    // counted.
    std::vector<tag3DModelGeometry> batches(static_cast<size_t>(count) + 1);
    std::memset(batches.data(), 0xCD, batches.size() * sizeof batches[0]);
    ASSERT_EQ(api.Get3DModelGeometryBatches(h, ref.c_str(), 0, batches.data()), count);
    const auto* past = reinterpret_cast<const unsigned char*>(&batches[4]);
    EXPECT_TRUE(std::all_of(past, past + sizeof batches[4], [](unsigned char c) { return c == 0xCD; }));

    // The OBJ's floor (2 faces) and pyramid (6), then the glTF's two triangles.
    const struct {
      const project::GeometryBatch* batch;
      int faces;
      float minX;  // the lowest x of the mesh in its file
    } expected[] = {{obj_->GeometryBatches()[0].get(), 2, -300.0f},
                    {obj_->GeometryBatches()[1].get(), 6, 100.0f},
                    {gltf_->GeometryBatches()[0].get(), 1, 0.0f},
                    {gltf_->GeometryBatches()[1].get(), 1, 0.0f}};
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      const tag3DModelGeometry& g = batches[static_cast<size_t>(k)];
      // The record points at the batch's own vertex data in the project.
      EXPECT_EQ(g.data, expected[k].batch->Data()) << "the project's own vertex data";
      EXPECT_EQ(g.vertexCount, 3 * expected[k].faces);
      EXPECT_EQ(g.faceCount, expected[k].faces);
      // A 44-byte vertex: 12 bytes of position at 0, 8 of texture coordinates at 12, 12 of tangent
      // at 20 and 12 of normal at 32 (32 + 12 = 44).
      EXPECT_EQ(g.stride, 44);
      EXPECT_EQ(g.positionOffset, 0u);
      EXPECT_EQ(g.textureCoordOffset, 12u);
      EXPECT_EQ(g.tangentOffset, 20u);
      EXPECT_EQ(g.normalOffset, 32u);
      EXPECT_EQ(g.materialIndex, expected[k].batch->MaterialIndex());
      // Every position through the record's own stride and offset lies in
      // the file's box of that mesh.
      float minX = 1e9f;
      // Walks each vertex's x through the record's own stride and offset, not through known layout
      // constants.
      for (int v = 0; v < g.vertexCount; ++v) {
        const float x = *reinterpret_cast<const float*>(reinterpret_cast<const char*>(g.data) + v * g.stride +
                                                        g.positionOffset);
        minX = std::min(minX, x);
      }
      EXPECT_EQ(minX, expected[k].minX);
    }
    // The glTF's own material list starts again at 0.
    EXPECT_EQ(batches[2].materialIndex, 0);
    EXPECT_EQ(batches[3].materialIndex, 0);
    EXPECT_NE(batches[0].materialIndex, batches[1].materialIndex);
  });
}

// The count is the OBJ's materials plus the glTF's. It stays at most 8, so the fixed array of 8
// below can hold a fill.
TEST_F(HostModelsTest, MaterialsOfBothFilesWithUtf16MapNames) {
  InPlugin([&](KavoHost* h, const tagKavoAPI& api) {
    const std::string ref = model_->ID().ToString();
    const int count = api.Get3DModelMaterials(h, ref.c_str(), 0, nullptr);
    const size_t objCount = obj_->Materials().size();
    ASSERT_EQ(count, static_cast<int>(objCount + gltf_->Materials().size()));
    ASSERT_LE(count, 8);
    std::vector<tag3DModelMateiral> materials(static_cast<size_t>(count));
    ASSERT_EQ(api.Get3DModelMaterials(h, ref.c_str(), 0, materials.data()), count);
    // The OBJ's batches name Red and Blue through their indices.
    const tag3DModelMateiral& red = materials[static_cast<size_t>(obj_->GeometryBatches()[0]->MaterialIndex())];
    const tag3DModelMateiral& blue = materials[static_cast<size_t>(obj_->GeometryBatches()[1]->MaterialIndex())];
    EXPECT_EQ(red.diffuse[0], 1.0f);
    EXPECT_EQ(red.diffuse[2], 0.0f);
    EXPECT_EQ(red.opacity, 50.0f);
    EXPECT_EQ(red.semiTransparent, 1);
    EXPECT_GT(red.shininess, 0.0f);
    EXPECT_EQ(blue.diffuse[2], 1.0f);
    EXPECT_EQ(blue.opacity, 100.0f);
    EXPECT_EQ(blue.semiTransparent, 0);
    const std::u16string dir(dir_.Path().begin(), dir_.Path().end());
    ASSERT_NE(red.textureMap0, nullptr);
    EXPECT_EQ(std::u16string(red.textureMap0), dir + kModelsMapName);
    ASSERT_NE(blue.textureMap0, nullptr);
    // Absent maps come back as empty strings, never as null.
    EXPECT_EQ(std::u16string(blue.textureMap0), u"");
    ASSERT_NE(red.textureMap1, nullptr);
    EXPECT_EQ(std::u16string(red.textureMap1), u"");
    // The names stay readable for the rest of the call, also when the
    // project renames the map meanwhile.
    const auto& redMaterial = obj_->Materials()[static_cast<size_t>(obj_->GeometryBatches()[0]->MaterialIndex())];
    // Renames Red's diffuse map in the project while the plug-in still holds the names it was
    // given.
    redMaterial->SetTextureMapFilename(project::Model3DMaterial::DiffuseMap, L"/elsewhere.png");
    EXPECT_EQ(std::u16string(red.textureMap0), dir + kModelsMapName);
    tag3DModelMateiral again[8];
    // A fill without a new count writes the names taken at counting time.
    ASSERT_EQ(api.Get3DModelMaterials(h, ref.c_str(), 0, again), count);
    // The pointer difference gives Red's index in the first fill.
    EXPECT_EQ(std::u16string(again[&red - materials.data()].textureMap0), dir + kModelsMapName)
        << "filled from what was counted";
    // A new count takes fresh names, so the next fill shows the renamed map.
    EXPECT_EQ(api.Get3DModelMaterials(h, ref.c_str(), 0, nullptr), count);
    ASSERT_EQ(api.Get3DModelMaterials(h, ref.c_str(), 0, again), count);
    EXPECT_EQ(std::u16string(again[&red - materials.data()].textureMap0), u"/elsewhere.png") << "counted again";
  });
}

TEST_F(HostModelsTest, InstancesAreTheRenderersWithoutAChainAndInsideTheChainQTimesThem) {
  // At 25 fps, 1000 ms is frame 25 of Inner.
  const int time = 1000;             // ms in Inner: frame 25
  const int frame = 25 - 5;          // relative to the model layer
  const auto& project = *b_.Get();
  // Middle's time is Inner's time plus p2's start, so p1 is evaluated there. q applies p2 first,
  // then p1.
  const int p2Start = p2_->StartTime(project.Assets());
  const Matrix4 q = p1_->OwnTransformationAtTime(time + p2Start, project, true, true) *
                    p2_->OwnTransformationAtTime(time, project, true, true);
  // A non-identity q keeps the chain case distinct from the no-chain case.
  ASSERT_FALSE(MatrixNear(Matrix4(), q));

  const auto lists = RendererLists(frame);
  ASSERT_EQ(lists.size(), 2u) << "one render group per file";
  std::vector<lumolib::Model3DBatchInstance> flat;
  std::vector<int> expectedIndex;
  for (const auto& list : lists) {
    const int before = static_cast<int>(flat.size());
    for (const auto& instance : list) {
      flat.push_back(instance);
      // A batch's number across both files is its index in its own file plus the instances before
      // it, so the glTF's batches 0 and 1 become 2 and 3.
      expectedIndex.push_back(static_cast<int>(instance.batchIndex) + before);
    }
  }
  ASSERT_EQ(flat.size(), 4u);
  // Independent of the renderer: the arm hangs at the body's translation
  // plus its own, placed by the layer matrix.
  std::function<std::shared_ptr<project::Model3DGroup>(const std::shared_ptr<project::Model3DGroup>&)> findArm =
      [&](const std::shared_ptr<project::Model3DGroup>& g) -> std::shared_ptr<project::Model3DGroup> {
    if (g->Name() == L"Arm") return g;
    for (const auto& child : g->ChildGroups())
      if (auto found = findArm(child)) return found;
    return nullptr;
  };
  const auto armGroup = findArm(gltf_->RootGroup());
  ASSERT_TRUE(armGroup && armGroup->GeometryBatches().size() == 1u);
  const auto arm = std::find_if(lists[1].begin(), lists[1].end(), [&](const lumolib::Model3DBatchInstance& i) {
    return i.batchIndex == armGroup->GeometryBatches()[0];
  });
  ASSERT_NE(arm, lists[1].end());
  // The arm sits at (100, 50, 0), Body's x plus its own y, placed by the layer matrix.
  EXPECT_TRUE(MatrixNear(layerMatrix_ * Translation(100.0f, 50.0f, 0.0f), arm->matrix));

  const struct {
    const char* name;
    PluginFile::LayerChain chain;
    Matrix4 q;
  } cases[] = {{"no embedding compositions", {}, Matrix4()}, {"two embedding compositions", {p1_, p2_}, q}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    requestedFrames_.clear();
    InPlugin(
        [&](KavoHost* h, const tagKavoAPI& api) {
          const std::string ref = model_->ID().ToString();
          const int count = api.Get3DModelBatchesInstances(h, Context(), ref.c_str(), time, nullptr);
          ASSERT_EQ(count, 4);
          std::vector<tag3DModelGeometryInstance> records(4);
          ASSERT_EQ(api.Get3DModelBatchesInstances(h, Context(), ref.c_str(), time, records.data()), 4);
          std::vector<int> indices;
          for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(records[k].index, expectedIndex[k]) << k;
            EXPECT_TRUE(MatrixNear(c.q * flat[k].matrix, records[k].matrix)) << k;
            indices.push_back(records[k].index);
          }
          std::sort(indices.begin(), indices.end());
          EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 3})) << "the second file's batches follow the first's";
        },
        c.chain);
    // The renderer must have been asked for frame 20, the time's frame relative to the model
    // layer.
    ASSERT_FALSE(requestedFrames_.empty());
    EXPECT_EQ(requestedFrames_[0], frame);
  }
}

// Each kind of record is counted, then the model grows, then a fill is made into room for 8 extra
// records.
TEST_F(HostModelsTest, FillingWritesWhatWasCountedAlthoughTheModelGrewInBetween) {
  using Callback = std::function<int(KavoHost*, const tagKavoAPI&, void*)>;
  const std::string ref = model_->ID().ToString();
  const struct {
    const char* name;
    size_t recordSize;
    Callback call;
  } cases[] = {
      {"batches", sizeof(tag3DModelGeometry),
       [&](KavoHost* h, const tagKavoAPI& api, void* out) {
         return api.Get3DModelGeometryBatches(h, ref.c_str(), 0, static_cast<tag3DModelGeometry*>(out));
       }},
      {"materials", sizeof(tag3DModelMateiral),
       [&](KavoHost* h, const tagKavoAPI& api, void* out) {
         return api.Get3DModelMaterials(h, ref.c_str(), 0, static_cast<tag3DModelMateiral*>(out));
       }},
      {"instances", sizeof(tag3DModelGeometryInstance),
       [&](KavoHost* h, const tagKavoAPI& api, void* out) {
         return api.Get3DModelBatchesInstances(h, Context(), ref.c_str(), 1000,
                                               static_cast<tag3DModelGeometryInstance*>(out));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InPlugin([&](KavoHost* h, const tagKavoAPI& api) {
      const int counted = c.call(h, api, nullptr);
      ASSERT_GT(counted, 0);
      // Another thread of the application adds a model in between.
      model_->AddModel(project::MakeModel3DBoxes(3, b_.Get()));
      std::vector<unsigned char> bytes((static_cast<size_t>(counted) + 8) * c.recordSize, 0xCD);
      EXPECT_EQ(c.call(h, api, bytes.data()), counted);
      // Exactly the counted records are written, and the 8 spare records keep their 0xCD fill.
      EXPECT_TRUE(std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(counted * c.recordSize), bytes.end(),
                              [](unsigned char b) { return b == 0xCD; }))
          << "nothing past the counted records";
      // A new count sees the grown model, and its fill matches it.
      const int recounted = c.call(h, api, nullptr);
      EXPECT_GT(recounted, counted);
      std::vector<unsigned char> more(static_cast<size_t>(recounted) * c.recordSize);
      EXPECT_EQ(c.call(h, api, more.data()), recounted);
    });
  }
}

// Each thread pairs its own counts and fills 50 times while the other thread does the same.
TEST_F(HostModelsTest, TwoThreadsOfThePluginCountAndFillEachTheirOwn) {
  const std::string ref = model_->ID().ToString();
  InPlugin([&](KavoHost* h, const tagKavoAPI& api) {
    int mismatches[2] = {0, 0};
    auto work = [&](int k) {
      for (int round = 0; round < 50; ++round) {
        tag3DModelGeometry batches[4];
        tag3DModelMateiral materials[8];
        const int nb = api.Get3DModelGeometryBatches(h, ref.c_str(), 0, nullptr);
        const int nm = api.Get3DModelMaterials(h, ref.c_str(), 0, nullptr);
        // Because || stops early, the fills run only after nb is 4 and nm is at most 8, so the
        // arrays of 4 and 8 are never overrun.
        if (nb != 4 || nm > 8 || api.Get3DModelGeometryBatches(h, ref.c_str(), 0, batches) != nb ||
            api.Get3DModelMaterials(h, ref.c_str(), 0, materials) != nm || batches[3].data == nullptr)
          ++mismatches[k];
      }
    };
    // Both threads run inside the same plug-in call; the other thread is joined before the checks.
    std::thread other(work, 1);
    work(0);
    other.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
  });
}

// A text layer and an unknown ID must answer 0 to every call and leave the 0xCD records as they
// are.
TEST_F(HostModelsTest, WhatIsNoDrawnModelAnswersZeroAndWritesNothing) {
  const std::string text = title_->ID().ToString();
  const std::string model = model_->ID().ToString();
  const std::string missing = project::NewObjectID().ToString();
  auto untouched = [](const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    return std::all_of(b, b + n, [](unsigned char c) { return c == 0xCD; });
  };
  InPlugin([&](KavoHost* h, const tagKavoAPI& api) {
    for (const std::string* ref : {&text, &missing}) {
      tag3DModelGeometry g;
      tag3DModelMateiral m;
      tag3DModelGeometryInstance i;
      std::memset(&g, 0xCD, sizeof g);
      std::memset(&m, 0xCD, sizeof m);
      std::memset(&i, 0xCD, sizeof i);
      EXPECT_EQ(api.Get3DModelGeometryBatches(h, ref->c_str(), 0, nullptr), 0);
      EXPECT_EQ(api.Get3DModelGeometryBatches(h, ref->c_str(), 0, &g), 0);
      EXPECT_EQ(api.Get3DModelMaterials(h, ref->c_str(), 0, &m), 0);
      EXPECT_EQ(api.Get3DModelBatchesInstances(h, Context(), ref->c_str(), 0, &i), 0);
      EXPECT_TRUE(untouched(&g, sizeof g) && untouched(&m, sizeof m) && untouched(&i, sizeof i));
    }
    // Not an identifier, and no render context to find the renderer in.
    EXPECT_EQ(api.Get3DModelGeometryBatches(h, "no identifier", 0, nullptr), 0);
    EXPECT_EQ(api.Get3DModelBatchesInstances(h, nullptr, model.c_str(), 0, nullptr), 0);
  });
  // A frame the renderer cannot be asked for: a rate so high that the time
  // lies beyond every frame number (the project refuses a rate of 0, which
  // takes the same road: no frames, answer 0).
  inner_->Settings().SetFrameRate(1e300);
  ASSERT_EQ(inner_->Settings().FrameRate(), 1e300);
  requestedFrames_.clear();
  InPlugin([&](KavoHost* h, const tagKavoAPI& api) {
    EXPECT_EQ(api.Get3DModelBatchesInstances(h, Context(), model.c_str(), 1000, nullptr), 0);
    EXPECT_EQ(api.Get3DModelGeometryBatches(h, model.c_str(), 0, nullptr), 4) << "the batches need no frame";
  });
  // The hook saw no request, so no frame was computed for the renderer.
  EXPECT_TRUE(requestedFrames_.empty());
}

}  // namespace
}  // namespace kavo::pendrel
