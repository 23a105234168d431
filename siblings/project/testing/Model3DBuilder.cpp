/*
 * Builds small 3D fixtures for tests: a project with one composition and one model layer, box
 * geometry batches of interleaved vertex floats, a model asset of boxes spaced along x, and an
 * animation asset whose keyed displacements slide every vertex along x. MakeModel3DBoxes builds
 * its batches with MakeModel3DBoxBatch. MakeModel3DSlide copies the batches, materials and root
 * group of the model it is given. The two asset builders add their result to the project only when
 * it is non-null.
 */
#include "siblings/project/testing/Model3DBuilder.h"

#include "siblings/project/project/AudioVideoSettings.h"

namespace kavo::project {

Model3DTestScene MakeModel3DTestScene() {
  Model3DTestScene scene;
  // The composition is added to the project's assets before the layer is attached to it. The
  // layer's frames 0 to 250 match the composition's 250-frame length.
  scene.project = std::make_shared<Project>(L"Model project");
  scene.composition = CompositionAsset::Create(L"Main", AudioVideoSettings(1920, 1080, 25.0, 250));
  scene.project->Assets().Add(scene.composition);
  scene.layer = Model3DLayer::Create(L"Models", 0, 250);
  scene.composition->AddLayer(scene.layer);
  return scene;
}

std::shared_ptr<GeometryBatch> MakeModel3DBoxBatch(float cx, float cy, float cz, float sx, float sy, float sz,
                                                   int materialIndex) {
  // Corners of a cube of side 2 centred on the origin. Each corner is scaled by half the size, so
  // a box of size 20 spans cx - 10 to cx + 10.
  static const float c[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  // Each face lists its four corners in the same order as the matching row of normals.
  static const int faces[6][4] = {{4, 5, 6, 7}, {1, 0, 3, 2}, {5, 1, 2, 6}, {0, 4, 7, 3}, {7, 6, 2, 3}, {0, 1, 5, 4}};
  static const float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  static const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::vector<float> data;
  for (int f = 0; f < 6; ++f) {
    // Each quad becomes two triangles, corners 0-1-2 and 0-2-3. k also picks the uv, so the uv
    // follows the quad corner. This gives 6 faces x 6 vertices = 36 vertices, at 11 floats each =
    // 396 floats.
    for (int k : {0, 1, 2, 0, 2, 3}) {
      const float* p = c[faces[f][k]];
      // Vertex layout: position, uv, the constant floats 1, 0, 0, then the face normal.
      data.insert(data.end(), {cx + p[0] * sx * 0.5f, cy + p[1] * sy * 0.5f, cz + p[2] * sz * 0.5f, uv[k][0],
                               uv[k][1], 1.0f, 0.0f, 0.0f, normals[f][0], normals[f][1], normals[f][2]});
    }
  }
  return std::make_shared<GeometryBatch>(std::move(data), materialIndex);
}

std::shared_ptr<Model3DAsset> MakeModel3DBoxes(int batches, const std::shared_ptr<Project>& project) {
  std::vector<std::shared_ptr<GeometryBatch>> list;
  std::vector<std::shared_ptr<Model3DMaterial>> materials;
  for (int b = 0; b < batches; ++b) {
    // Box b is centred at x = 100 b with side 20, and uses material index b, so batch b pairs with
    // materials[b].
    list.push_back(MakeModel3DBoxBatch(100.0f * static_cast<float>(b), 0.0f, 0.0f, 20.0f, 20.0f, 20.0f, b));
    materials.push_back(std::make_shared<Model3DMaterial>());
  }
  auto asset = Model3DAsset::Create(L"Boxes", std::move(list), std::move(materials));
  // The transform node refers to the root group by its ID.
  asset->SetRootTransformNode(std::make_shared<Model3DTransformNode>(asset->RootGroup()->ID()));
  if (project) project->Assets().Add(asset);
  return asset;
}

std::shared_ptr<Model3DAnimationAsset> MakeModel3DSlide(const Model3DAsset& model, const std::wstring& filename,
                                                        const std::shared_ptr<Project>& project) {
  auto animation = std::make_shared<Model3DAnimationAsset>(zytl::ZyID(), L"Slide", model.GeometryBatches(),
                                                           model.Materials(), model.RootGroup());
  animation->SetFilename(filename);
  // Two keys, at frames 0 and 100. Each key holds one vector per batch, in batch order, with three
  // floats per vertex. Only the x slot is set, to the frame, so frame 100 moves every vertex by
  // (100, 0, 0).
  for (double frame : {0.0, 100.0}) {
    Model3DAnimationAsset::Displacements d;
    for (const auto& batch : model.GeometryBatches()) {
      std::vector<float> move(static_cast<size_t>(batch->VertexCount()) * 3, 0.0f);
      for (size_t v = 0; v < move.size(); v += 3) move[v] = static_cast<float>(frame);
      d.push_back(std::move(move));
    }
    animation->SetDisplacements(frame, std::move(d));
  }
  if (project) project->Assets().Add(animation);
  return animation;
}

}  // namespace kavo::project
