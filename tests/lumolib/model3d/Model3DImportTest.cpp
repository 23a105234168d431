/*
 * Imports small model files written into a temporary directory and checks what the importer builds
 * from them. WriteObjScene writes an OBJ with two objects, its MTL and a 2 x 2 PNG texture. The
 * tests compare the imported groups, batches, bounds, normals, tangents and materials against
 * values recomputed from the same vertex tables the file was written from. One test hands the
 * imported asset to layer preparation and to the model renderer's texture cache, another builds a
 * glTF node hierarchy from an inline base64 buffer, and the last feeds in files that hold no
 * usable model. GL state is reset before and after each test.
 */
#include <GL/glew.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/lumo/lumolib/model3d/Model3DRenderGroup.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderer.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/project/assets/Model3DAnimationCache.h"
#include "siblings/project/assets/Model3DAssetInstance.h"
#include "siblings/project/assets/Model3DFileImporter.h"
#include "siblings/project/testing/Model3DBuilder.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"
#include "tests/support/TempDir.h"

namespace {

using namespace kavo::project;
using kavo::lumo::lib::Matrix4;
using kavo::lumo::lib::Point3;

using ImportVec = std::array<float, 3>;

// The two objects of the OBJ fixture: a floor quad at y = -50 (the file
// gives it counter-clockwise seen from above) and a tall pyramid whose
// faces meet at sharp angles, both at layer-sized coordinates.
const std::vector<ImportVec> kImportFloor = {{-300, -50, -200}, {300, -50, -200}, {300, -50, 250}, {-300, -50, 250}};
// Pyramid: four base corners at y = 0 and an apex at (160, 400, 160). Its box runs 100..220 in x
// and z and 0..400 in y, so the expected centre is (160, 200, 160) and the size (120, 400, 120).
const std::vector<ImportVec> kImportPyramid = {{100, 0, 100}, {220, 0, 100}, {220, 0, 220}, {100, 0, 220},
                                               {160, 400, 160}};

// OBJ indices are 1-based and count across the whole file, so the floor uses 1..4 and the pyramid
// 5..9. The floor is listed 1, 4, 3, 2 with texture coordinates; the pyramid has four side
// triangles meeting at vertex 9 and a quad base, giving 2 and 6 triangles after triangulation.
std::string ImportObjText() {
  std::ostringstream obj;
  obj << "# two objects\nmtllib scene.mtl\no Floor\n";
  for (const auto& v : kImportFloor) obj << "v " << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
  obj << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl Red\nf 1/1 4/4 3/3 2/2\no Pyramid\n";
  for (const auto& v : kImportPyramid) obj << "v " << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
  obj << "usemtl Blue\nf 5 6 9\nf 6 7 9\nf 7 8 9\nf 8 5 9\nf 5 8 7 6\n";
  return obj.str();
}

// Red sets a dissolve of 0.5 and uses the same PNG for its diffuse and bump maps, given relative
// to the OBJ's folder; Blue is opaque and has no maps.
const char kImportMtl[] =
    "newmtl Red\nKd 1 0 0\nKs 0.5 0.5 0.5\nNs 24\nd 0.5\nmap_Kd textures/red.png\nmap_Bump textures/red.png\n"
    "newmtl Blue\nKd 0 0 1\nNs 8\nd 1\n";

// Unit normal of triangle a, b, c from the cross product (b - a) x (c - a), so its sign follows
// the winding: it points to the side from which the corners run counter-clockwise.
ImportVec ImportCross(const ImportVec& a, const ImportVec& b, const ImportVec& c) {
  const ImportVec e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  ImportVec n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (float& v : n) v /= len;
  return n;
}

// Depth-first search of the group tree, returning the first group in child order whose name
// matches; null when none does or root is null.
std::shared_ptr<Model3DGroup> ImportFindGroup(const std::shared_ptr<Model3DGroup>& root, const std::wstring& name) {
  if (!root) return nullptr;
  if (root->Name() == name) return root;
  for (const auto& child : root->ChildGroups())
    if (auto found = ImportFindGroup(child, name)) return found;
  return nullptr;
}

class Model3DImportTest : public ::testing::Test {
 protected:
  void SetUp() override { pendrel::test::ResetGLState(); }
  void TearDown() override { pendrel::test::ResetGLState(); }

  // The texture is saved under textures/ first so the MTL's map paths resolve to an existing file.
  // Returns the OBJ path as a wide string, the form ImportFile takes.
  std::wstring WriteObjScene() {
    QImage image(2, 2, QImage::Format_RGBA8888);
    image.fill(QColor(230, 10, 20, 255));
    EXPECT_TRUE(image.save(QString::fromStdString(dir_.File("textures/red.png")), "PNG"));
    dir_.Write("scene.mtl", kImportMtl);
    return QString::fromStdString(dir_.Write("scene.obj", ImportObjText())).toStdWString();
  }

  pendrel::test::TempDir dir_;
};

TEST_F(Model3DImportTest, ObjWithMaterialsGivesGroupsBatchesAndMaps) {
  const std::wstring path = WriteObjScene();
  Model3DImportOptions options;
  // Smoothing is forced with a 30 degree limit; every floor and pyramid edge is sharper than that,
  // so each vertex normal must still equal its face's normal.
  options.SetNormalGenerationMode(NormalGeneration_SmoothAlways);
  options.SetAutoSmoothingAngle(30.0f);
  std::string error;
  const auto asset = Model3DFileImporter::ImportFile(path, options, &error);
  ASSERT_TRUE(asset) << error;
  EXPECT_EQ(asset->Filename(), path);
  // The options used for the import are kept on the asset.
  EXPECT_FLOAT_EQ(asset->OriginalOptions()->AutoSmoothingAngle(), 30.0f);
  const auto floor = ImportFindGroup(asset->RootGroup(), L"Floor");
  const auto pyramid = ImportFindGroup(asset->RootGroup(), L"Pyramid");
  ASSERT_TRUE(floor && pyramid);
  ASSERT_EQ(floor->GeometryBatches().size(), 1u);
  ASSERT_EQ(pyramid->GeometryBatches().size(), 1u);
  // A group's batch entries are indices into the asset's batch list, not batches themselves.
  const auto& floorBatch = *asset->GeometryBatches()[floor->GeometryBatches()[0]];
  const auto& pyramidBatch = *asset->GeometryBatches()[pyramid->GeometryBatches()[0]];
  EXPECT_EQ(floorBatch.FaceCount(), 2) << "the quad is triangulated";
  EXPECT_EQ(pyramidBatch.FaceCount(), 6) << "four sides and a triangulated base";

  // Oracle: boxes from the file's own vertices, normals from their crosses.
  const struct {
    const GeometryBatch* batch;
    const std::vector<ImportVec>* vertices;
  } objects[] = {{&floorBatch, &kImportFloor}, {&pyramidBatch, &kImportPyramid}};
  for (const auto& o : objects) {
    // Box oracle: for the floor lo = (-300, -50, -200) and hi = (300, -50, 250), so the centre is
    // (0, -50, 25) and the size (600, 0, 450).
    ImportVec lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const auto& v : *o.vertices)
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], v[k]);
        hi[k] = std::max(hi[k], v[k]);
      }
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(o.batch->BoundingBox().centre[k], (lo[k] + hi[k]) * 0.5f, 1e-3f);
      EXPECT_NEAR(o.batch->BoundingBox().size[k], hi[k] - lo[k], 1e-3f);
    }
    // Each vertex takes 11 floats and each triangle 33; as read here, the tangent sits at offsets
    // 5..7 of a vertex and the normal at 8..10.
    const float* d = o.batch->Data();
    for (int f = 0; f < o.batch->FaceCount(); ++f) {
      const float* a = d + f * 33;
      // Face normal from the batch's own first three vertex positions (offsets 0, 11 and 22), so
      // the check follows whatever winding the importer emitted.
      const ImportVec n = ImportCross({a[0], a[1], a[2]}, {a[11], a[12], a[13]}, {a[22], a[23], a[24]});
      for (int v = 0; v < 3; ++v) {
        // Every edge is sharper than 30 degrees: the normals are the faces'.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[v * 11 + 8 + k], n[k], 1e-3f) << "face " << f;
        // Tangents are unit vectors in the face's plane.
        const float* t = a + v * 11 + 5;
        EXPECT_NEAR(t[0] * n[0] + t[1] * n[1] + t[2] * n[2], 0.0f, 1e-3f);
        EXPECT_NEAR(std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]), 1.0f, 1e-3f);
      }
    }
  }
  // The floor faces up, as its corners are ordered.
  EXPECT_NEAR(floorBatch.Data()[9], 1.0f, 1e-4f);

  const auto& red = asset->Materials()[static_cast<size_t>(floorBatch.MaterialIndex())];
  const auto& blue = asset->Materials()[static_cast<size_t>(pyramidBatch.MaterialIndex())];
  EXPECT_FLOAT_EQ(red->DiffuseColor().R(), 1.0f);
  EXPECT_FLOAT_EQ(red->DiffuseColor().B(), 0.0f);
  // Opacity is on a 0..100 scale: d 0.5 gives 50 and d 1 gives 100.
  EXPECT_FLOAT_EQ(red->Opacity(), 50.0f);
  EXPECT_GT(red->Shininess(), 0.0f);
  EXPECT_FLOAT_EQ(blue->DiffuseColor().B(), 1.0f);
  EXPECT_FLOAT_EQ(blue->Opacity(), 100.0f);
  const std::wstring texture = QString::fromStdString(dir_.File("textures/red.png")).toStdWString();
  // Map paths come back as full file paths, resolved against the OBJ's directory.
  EXPECT_EQ(std::wstring(red->TextureMapFilename(Model3DMaterial::DiffuseMap)), texture);
  EXPECT_EQ(std::wstring(red->TextureMapFilename(Model3DMaterial::BumpMap)), texture);
  EXPECT_EQ(std::wstring(blue->TextureMapFilename(Model3DMaterial::DiffuseMap)), L"");
}

TEST_F(Model3DImportTest, ImportedModelPreparesAndDrawsItsFileMaps) {
  const auto asset = Model3DFileImporter::ImportFile(WriteObjScene(), Model3DImportOptions());
  ASSERT_TRUE(asset);
  auto scene = MakeModel3DTestScene();
  scene.project->Assets().Add(asset);
  scene.layer->AddModel(asset);
  auto cache = std::make_shared<Model3DAnimationCache>();
  // Prepared as a single layer with a fresh animation cache; one render group is expected for the
  // one model instance.
  const auto groups = kavo::lumo::lib::PrepareModel3DLayer(1, 0, 0, scene.project, scene.layer, L"Models", {0, 0, 1},
                                                           nullptr, nullptr, Matrix4(), {Matrix4()}, cache);
  ASSERT_EQ(groups.size(), 1u);
  // The prepared layer's bounds are the model's: every vertex of the file.
  std::vector<Point3> corners;
  // Corners come from every batch box of the first geometry sample. The extremes take x and z from
  // the floor, y = -50 from the floor below and y = 400 from the apex above.
  groups[0]->root->CollectBoxCorners(groups[0]->FirstGeometry(), corners);
  ASSERT_FALSE(corners.empty());
  Point3 lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (const Point3& p : corners) {
    lo = Point3{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = Point3{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  EXPECT_NEAR(lo.x, -300.0f, 1e-3f);
  EXPECT_NEAR(lo.y, -50.0f, 1e-3f);
  EXPECT_NEAR(lo.z, -200.0f, 1e-3f);
  EXPECT_NEAR(hi.x, 300.0f, 1e-3f);
  EXPECT_NEAR(hi.y, 400.0f, 1e-3f);
  EXPECT_NEAR(hi.z, 250.0f, 1e-3f);

  auto renderer = pendrel::test::MakeRendererWithGL();
  auto& models = *renderer->GetModel3DRenderer();
  // Two cache entries, as the message says: the diffuse image and one derived from the bump map.
  models.PrepareMaterialMaps(*renderer, groups);
  EXPECT_EQ(models.TextureCache().textures.size(), 2u) << "the red diffuse map and its bump conversion";
  models.ClearMaterialMaps();
  EXPECT_TRUE(models.TextureCache().textures.empty());
  // With the abort flag set, preparing again after a clear must leave the cache empty.
  renderer->SetRenderAborted(true);
  models.PrepareMaterialMaps(*renderer, groups);
  EXPECT_TRUE(models.TextureCache().textures.empty()) << "an aborted render loads nothing";
}

TEST_F(Model3DImportTest, GltfNodeHierarchyBecomesGroupsAndTransformNodes) {
  // Two triangles, the second placed by a child node.
  const float positions[18] = {0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 0, 5, 0, 0, 0, 5, 0};
  const QByteArray bytes(reinterpret_cast<const char*>(positions), sizeof positions);
  // The buffer is embedded as a base64 data URI, so the glTF needs no second file.
  const std::string uri = "data:application/octet-stream;base64," + bytes.toBase64().toStdString();
  std::ostringstream gltf;
  gltf << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
       << R"("nodes":[{"name":"Body","mesh":0,"translation":[100,0,0],"children":[1]},)"
       << R"({"name":"Arm","mesh":1,"translation":[0,50,0]}],)"
       << R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]},{"primitives":[{"attributes":{"POSITION":1}}]}],)"
       << R"("buffers":[{"byteLength":72,"uri":")" << uri << R"("}],)"
       << R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":36}],)"
       << R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[10,10,0]},)"
       << R"({"bufferView":1,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[5,5,0]}]})";
  const std::string path = dir_.Write("rig.gltf", gltf.str());
  std::string error;
  const auto asset = Model3DFileImporter::ImportFile(QString::fromStdString(path).toStdWString(),
                                                     Model3DImportOptions(), &error);
  ASSERT_TRUE(asset) << error;
  ASSERT_EQ(asset->GeometryBatches().size(), 2u);
  const auto body = ImportFindGroup(asset->RootGroup(), L"Body");
  const auto arm = ImportFindGroup(asset->RootGroup(), L"Arm");
  ASSERT_TRUE(body && arm);
  ASSERT_EQ(arm->GeometryBatches().size(), 1u);
  // Searching from the body finds the same arm, so Arm is nested under Body and is not its
  // sibling.
  EXPECT_EQ(ImportFindGroup(body, L"Arm"), arm) << "the arm hangs below the body";
  EXPECT_EQ(asset->GeometryBatches()[arm->GeometryBatches()[0]]->FaceCount(), 1);

  // A new instance gets the file's placement: the arm's world matrix is the
  // body's translation followed by its own.
  auto scene = MakeModel3DTestScene();
  scene.project->Assets().Add(asset);
  auto instance = scene.layer->AddModel(asset);
  ASSERT_TRUE(instance->TransformNode());
  std::unordered_map<zytl::ZyID, std::shared_ptr<Model3DTransformNode>> nodes;
  kavo::lumo::lib::CollectTransformNodes(instance->TransformNode(), nodes);
  ASSERT_TRUE(nodes.count(arm->ID()));
  // World matrix at time 0: the body's (100, 0, 0) and then the arm's (0, 50, 0) carry the origin
  // to (100, 50, 0).
  const Matrix4 world = nodes[arm->ID()]->WorldTransformationAtTime(0, nullptr, nullptr, nullptr, true, true, true);
  const Point3 origin = world.TransformPoint(Point3{0, 0, 0});
  EXPECT_NEAR(origin.x, 100.0f, 1e-4f);
  EXPECT_NEAR(origin.y, 50.0f, 1e-4f);
}

TEST_F(Model3DImportTest, FilesThatAreNoModelsAreRefused) {
  const struct {
    const char* name;
    const char* content;
  } cases[] = {{"empty.obj", ""}, {"noise.gltf", "{\"asset\":"}, {"bad.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nend_header\n1\n"}};
  for (const auto& c : cases) {
    std::string error;
    const std::string path = dir_.Write(c.name, c.content);
    EXPECT_FALSE(Model3DFileImporter::ImportFile(QString::fromStdString(path).toStdWString(), Model3DImportOptions(),
                                                 &error))
        << c.name;
  }
  // A missing path and a null memory buffer of length zero must also fail, here called without an
  // error pointer.
  EXPECT_FALSE(Model3DFileImporter::ImportFile(L"/nonexistent/model.obj", Model3DImportOptions()));
  EXPECT_FALSE(Model3DFileImporter::ImportMemory(nullptr, 0, "obj", Model3DImportOptions()));
}

}  // namespace
