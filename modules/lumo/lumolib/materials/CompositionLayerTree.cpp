/*
 * Builds the triangle list that stands for one layer of a composition at one frame, and finds the
 * list a given layer produced inside a composition material's scene.
 * CreateMaterialForCompositionLayer sorts layers by kind. Grade, text, model-3D and effect-3D
 * layers render a fresh composition material and use FindLayerPrimitive to hand back the list that
 * scene holds for the layer. Asset layers get their own layer material. Every other outcome falls
 * back to a quad carrying an invalid-layer material, placed with the layer's world transform and
 * given its kind's material properties.
 */
#include "modules/lumo/lumolib/materials/CompositionLayerTree.h"

#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/InvalidLayerMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialFactory.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/MediaFrameStatus.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "siblings/project/assets/AssetList.h"
#include "siblings/project/assets/AssetReference.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::lumo::lib {

namespace project = kavo::project;

// Searches in two passes over a freshly collected scene. The first pass looks for a list whose
// layer ID is `id` and whose material reports `frame` as its composition frame. The second pass
// recurses into each composition-kind list, so a hit at this level wins over one in a nested
// composition. On success `list` is the hit. `nested` is empty for a hit in this scene, else it is
// the composition list that directly holds the hit. `groupIndex` is the group of the hit, or of
// `nested`, within its own parent's groups. On failure no output changes.
bool CompositionLayerMaterial::FindLayerPrimitive(const zytl::ZyID& id, int32_t frame, bool option,
                                                  std::shared_ptr<TriangleList>& nested,
                                                  std::shared_ptr<TriangleList>& list, int32_t& groupIndex) {
  if (!scene_) return false;
  LayerGroups groups;
  std::shared_ptr<Camera> camera, sceneCamera;
  ViewCameras(camera, sceneCamera);
  scene_->CollectTriangleLists(zytl::ZyID(), camera, sceneCamera, option ? 1 : 0, 1, 1, 0, {}, groups);
  for (size_t g = 0; g < groups.size(); ++g)
    for (const auto& candidate : groups[g])
      if (candidate && candidate->LayerID() == id && candidate->Material() &&
          candidate->Material()->CompositionFrame() == frame) {
        groupIndex = static_cast<int32_t>(g);
        list = candidate;
        nested.reset();
        return true;
      }
  for (size_t g = 0; g < groups.size(); ++g)
    for (const auto& candidate : groups[g]) {
      if (!candidate || !candidate->Material() || candidate->Material()->Kind() != MaterialKind_Composition) continue;
      auto* inner = static_cast<CompositionLayerMaterial*>(candidate->Material().get());
      if (!inner->FindLayerPrimitive(id, frame, option, nested, list, groupIndex)) continue;
      // Only the level just above the hit sees `nested` empty, since the hit's own call reset it.
      // Example: this scene holds C1, C1 holds C2, and C2 holds the list. The result is nested =
      // C2's list and groupIndex = C2's group in C1; this outer level keeps both.
      if (!nested) {
        nested = candidate;
        groupIndex = static_cast<int32_t>(g);
      }
      return true;
    }
  return false;
}

namespace {

// These are the kinds whose list is taken from the composition's own scene rather than built from
// a layer material.
bool IsTreeSceneLayerKind(int kind) {
  return kind == project::LayerKindGrade || kind == project::LayerKindText || kind == project::LayerKindModel3D ||
         kind == project::LayerKindEffect3D;
}

std::shared_ptr<AbstractMaterial> TreeMissingMedia(int32_t reason) {
  return std::make_shared<InvalidLayerMaterial>(reason, std::wstring());
}

// A flat quad over the whole of `material`, as a parent shows it.
std::shared_ptr<TriangleList> TreeWholeMaterialQuad(const std::shared_ptr<AbstractMaterial>& material) {
  // The quad takes the four corners the material reports, unchanged, with identity matrices and
  // default texture mode and properties.
  const QuadCornerList corners = material->QuadCorners();
  Point3 placed[4] = {corners[0], corners[1], corners[2], corners[3]};
  TriangleListDescription description;
  description.geometry = PrimitiveGeometry(0, placed, Matrix4(), Matrix4(), {}, 0.0f);
  TriangleListSharedRecords shared;
  shared.textureMode = TextureEnvMode::Create(0);
  shared.material = material;
  shared.materialProperties = MaterialProperties::Create();
  return MakeSharedTriangleList(description, shared, {});
}

// Properties are read at relative time `t`. Model-3D layers ignore `linear` and `t`, and any kind
// not listed gets null.
std::shared_ptr<MaterialProperties> TreeLayerProperties(const project::AbstractLayer& layer, bool linear, int32_t t) {
  switch (layer.Kind()) {
    case project::LayerKindText:
      return std::make_shared<MaterialProperties>(MaterialProperties::ReadTextLayer(layer, linear, t));
    case project::LayerKindModel3D:
      return std::make_shared<MaterialProperties>(MaterialProperties::ReadModel3DLayer(layer));
    case project::LayerKindEffect3D:
      return std::make_shared<MaterialProperties>(MaterialProperties::ReadEffect3DLayer(layer, linear, t));
    case project::LayerKindAsset:
      return std::make_shared<MaterialProperties>(MaterialProperties::ReadAssetLayer(layer, linear, t));
    default:
      return nullptr;  // grade layers have none
  }
}

}  // namespace

std::shared_ptr<TriangleList> CreateMaterialForCompositionLayer(
    const std::shared_ptr<project::AbstractLayer>& layer, const std::shared_ptr<project::CompositionAsset>& composition,
    const std::shared_ptr<project::Project>& project, int32_t frame, Renderer* renderer,
    MaterialFactoryContext* context, std::shared_ptr<TriangleList>& parent, bool materialOption) {
  // A missing composition only means a frame rate of zero and no centring offset below.
  if (!layer || !project) return nullptr;
  const double rate = composition ? composition->Settings().FrameRate() : 0.0;
  const int kind = layer->Kind();
  std::shared_ptr<AbstractMaterial> material;

  if (IsTreeSceneLayerKind(kind)) {
    const int32_t status = MediaFrameStatus(*project, composition, nullptr, rate, frame, materialOption);
    if (status == MediaFrame_Inside) {
      // A fresh ID: no cached scene of another request is taken.
      auto scene = CreateCompositionMaterial(project::NewObjectID(), composition, project, rate, frame, 0, renderer,
                                             context, NestingChain{});
      if (scene && scene->Kind() == MaterialKind_Composition) {
        // `parent` is set before the search, so it stays set even when the layer is not found and
        // a missing-media quad is returned.
        parent = TreeWholeMaterialQuad(scene);
        std::shared_ptr<TriangleList> nested = parent;
        std::shared_ptr<TriangleList> found;
        int32_t group = 0;
        const bool option = renderer && renderer->Settings().collectionOption;
        // On a hit the scene's own list is returned as it is: no quad is built and the transform
        // and properties below are not applied.
        if (static_cast<CompositionLayerMaterial&>(*scene).FindLayerPrimitive(layer->ID(), frame, option, nested,
                                                                                found, group) &&
            found)
          return found;
        material = TreeMissingMedia(InvalidLayerReason_OutsideMedia);
      }
    } else if (status == MediaFrame_Outside) {
      material = TreeMissingMedia(InvalidLayerReason_OutsideMedia);
    }
  } else if (kind == project::LayerKindAsset) {
    const project::AssetReference* reference = layer->Reference();
    // An asset layer without a reference, or whose asset the project does not hold, passes a null
    // asset to the status check.
    const auto asset = reference ? project->Assets().GetByID(reference->AssetID()) : nullptr;
    const int32_t status = MediaFrameStatus(*project, asset, layer.get(), rate, frame, materialOption);
    if (status == MediaFrame_Inside) {
      const int32_t t = layer->GlobalFrameToRelativeTime(frame, project->Assets());
      material = CreateLayerMaterial(composition, layer, project, rate, frame, t, t, 0, renderer, context,
                                     NestingChain{}, 0);
    } else if (status == MediaFrame_Outside) {
      material = TreeMissingMedia(InvalidLayerReason_OutsideMedia);
    }
  }
  if (!material) material = TreeMissingMedia(InvalidLayerReason_NoMaterial);

  // This is computed for every kind that reaches the quad, the scene kinds included.
  const int32_t t = layer->GlobalFrameToRelativeTime(frame, project->Assets());
  Matrix4 matrix;
  // Flat layers are placed from the composition's centre. A 1920×1080 composition gives a
  // translation of (960, 540, 0), which the world transform then multiplies.
  if (layer->DimensionMode() == project::DimensionFlat && composition)
    matrix.Translate(static_cast<float>(composition->Width()) * 0.5f,
                     static_cast<float>(composition->Height()) * 0.5f, 0.0f);
  matrix *= layer->WorldTransformationAtTime(t, *project, true, true, zytl::ZyID(), true);
  // Colour counts as linear only when a renderer is given and its settings ask for it.
  const bool linear = renderer && renderer->Settings().linearColor;
  const std::shared_ptr<MaterialProperties> properties = TreeLayerProperties(*layer, linear, t);
  int32_t order = 0;  // the request's own draw order
  return CreateQuadTriangleList(renderer, order, Matrix4(), matrix, {}, 0.0f, TextureEnvMode::Create(0), material,
                                layer->ID(), std::wstring(), std::wstring(), properties, 0, TriangleListOptionBytes{},
                                zytl::ZyID(), 0, 0, 0, nullptr);
}

}  // namespace kavo::lumo::lib
