#pragma once
// Compact construction of projects for tests of the project library and of
// code that reads it. ProjectBuilder adds single objects; BuildSampleProject
// makes a complete scene with every kind of layer, nesting and a sequence.
#include <memory>
#include <string>

#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/assets/Model3DAsset.h"
#include "siblings/project/assets/SolidAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/Effect3DLayer.h"
#include "siblings/project/layers/GradeLayer.h"
#include "siblings/project/layers/LightLayer.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/layers/PointLayer.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/sequence/AssetAudioObject.h"
#include "siblings/project/sequence/AssetVisualObject.h"
#include "siblings/project/sequence/TextVisualObject.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::project::testing {

class ProjectBuilder {
 public:
  ProjectBuilder() : project_(std::make_shared<Project>(L"Test project")) {}

  const std::shared_ptr<Project>& Get() const { return project_; }
  ProjectBuilder& LinearColor(bool on) {
    project_->Settings().SetUseLinearColor(on);
    return *this;
  }

  // Assets, added to the project's asset list.
  std::shared_ptr<MediaAsset> Media(const std::wstring& name, int width, int height, double frameRate, int frameCount,
                                    bool withAudio = true);
  std::shared_ptr<MediaAsset> AudioOnly(const std::wstring& name, int64_t sampleCount = 48000 * 60);
  std::shared_ptr<ImageAsset> Image(const std::wstring& name, int width, int height);
  std::shared_ptr<SolidAsset> Solid(const std::wstring& name, int width, int height, const KavoColor& color);
  // A unit cube of 12 triangles in `batches` batches (1 to 12), one material each.
  std::shared_ptr<Model3DAsset> Cube(const std::wstring& name, int batches = 1);
  std::shared_ptr<CompositionAsset> Composition(const std::wstring& name, int width, int height, double frameRate,
                                                int frameCount);

  // The project's editor sequence (replaces one made before).
  std::shared_ptr<EditorSequence> Sequence(int width, int height, double frameRate, int frameCount);

  // Adds `layer` at the bottom of `composition`, parented to `parent` when given.
  template <class L>
  std::shared_ptr<L> Add(const std::shared_ptr<CompositionAsset>& composition, std::shared_ptr<L> layer,
                         const std::shared_ptr<AbstractLayer>& parent = nullptr) {
    if (parent) layer->SetParentLayer(parent->ID());
    composition->AddLayer(layer);
    return layer;
  }

 private:
  std::shared_ptr<Project> project_;
};

// Sets the layer's "position" (static) and "scale", and keyframes "rotationZ".
void Place(AbstractLayer& layer, const Point3D& position, double scale, float rotationZ);

// A 1920 x 1080, 25 fps, 250-frame composition "Main" with, top to bottom:
//   camera (frames 0-250), keyLight (point, 0-100), fillLight (spot,
//   50-250, hidden), title (text layer), grandparent (point layer) <-
//   parent (point layer) <- child (asset layer of `footage`), model (3D
//   model layer of `cube`), grade, effect3D, precomp (asset layer showing
//   the composition "Nested", which holds one solid layer `inner`).
// Transformations are set so that parent chains are not trivial.
// The editor sequence (1280 x 720, 30 fps, 300 frames) holds videoClip
// (footage, frames 10-110, source offset 5), textClip (frames 20-80) and
// audioClip (music, frames 0-150).
struct SampleProject {
  std::shared_ptr<Project> project;
  std::shared_ptr<MediaAsset> footage;
  std::shared_ptr<MediaAsset> music;
  std::shared_ptr<ImageAsset> image;
  std::shared_ptr<SolidAsset> solid;
  std::shared_ptr<Model3DAsset> cube;
  std::shared_ptr<CompositionAsset> main;
  std::shared_ptr<CompositionAsset> nested;
  std::shared_ptr<CameraLayer> camera;
  std::shared_ptr<LightLayer> keyLight;
  std::shared_ptr<LightLayer> fillLight;
  std::shared_ptr<TextLayer> title;
  std::shared_ptr<PointLayer> grandparent;
  std::shared_ptr<PointLayer> parent;
  std::shared_ptr<AssetLayer> child;
  std::shared_ptr<Model3DLayer> model;
  std::shared_ptr<GradeLayer> grade;
  std::shared_ptr<Effect3DLayer> effect3D;
  std::shared_ptr<AssetLayer> precomp;
  std::shared_ptr<AssetLayer> inner;
  std::shared_ptr<EditorSequence> sequence;
  std::shared_ptr<AssetVisualObject> videoClip;
  std::shared_ptr<TextVisualObject> textClip;
  std::shared_ptr<AssetAudioObject> audioClip;
};

SampleProject BuildSampleProject();

}  // namespace kavo::project::testing
