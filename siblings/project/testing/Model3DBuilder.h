#pragma once
// Small models for the model-3D tests: boxes as batches, assets with a
// group tree, animations that move every vertex, and a project with a
// composition holding one model layer.
#include <memory>
#include <string>
#include <vector>

#include "siblings/project/assets/Model3DAnimationAsset.h"
#include "siblings/project/assets/Model3DAsset.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::project {

struct Model3DTestScene {
  std::shared_ptr<Project> project;
  std::shared_ptr<CompositionAsset> composition;
  std::shared_ptr<Model3DLayer> layer;
};

// A project with a 1920 x 1080, 25 fps composition holding one model layer.
Model3DTestScene MakeModel3DTestScene();

// An axis-aligned box (12 faces, outward normals) around `centre`.
std::shared_ptr<GeometryBatch> MakeModel3DBoxBatch(float cx, float cy, float cz, float sx, float sy, float sz,
                                                   int materialIndex = 0);

// `batches` boxes, box i at x = 100 i, and one material per box; the root
// group holds them all, placed by an identity transform node. Added to the project's assets when given.
std::shared_ptr<Model3DAsset> MakeModel3DBoxes(int batches, const std::shared_ptr<Project>& project);

// An animation of `model`'s batches whose keys move every vertex by
// (frame, 0, 0) at frames 0 and 100, stored under `filename`.
std::shared_ptr<Model3DAnimationAsset> MakeModel3DSlide(const Model3DAsset& model, const std::wstring& filename,
                                                        const std::shared_ptr<Project>& project);

}  // namespace kavo::project
