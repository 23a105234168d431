#pragma once
// What a model-3D layer draws at one frame: one render group per model
// instance, holding the instance's geometry (the model's own batches, or
// blended copies per motion-blur sample for an animated instance) and a node
// tree mirroring the model's groups with a world matrix per batch and sample.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/camera/Rotations.h"

namespace kavo::project {
class AssetList;
class CompositionAsset;
class GeometryBatch;
class Model3DAnimationAssetInstance;
class Model3DAnimationAssetPair;
class Model3DAnimationCache;
class Model3DAsset;
class Model3DAssetInstance;
class Model3DGroup;
class Model3DLayer;
class Model3DMaterial;
class Model3DTransformNode;
class Project;
}  // namespace kavo::project

namespace kavo::lumo::lib {

class Camera;
class Canvas;
class DynamicReflectionsMapCache;
class EnvironmentMapRenderData;
class Renderer;
class TriangleList;
class ViewFrustum;
struct MaterialProperties;
struct TextureEnvMode;

using Model3DBatchList = std::vector<std::shared_ptr<kavo::project::GeometryBatch>>;

// Motion-blur sample times, ms relative to the layer: first, first + step,
// ... while not past last. First equals last when motion blur is off.
struct Model3DSampleRange {
  int32_t first = 0;
  int32_t last = 0;
  int32_t step = 1;
  // The time of every sample; `relativeTime` stands for the single sample
  // when first equals last. A step that would never reach `last` gives the
  // first sample only.
  std::vector<int32_t> SampleTimes(int32_t relativeTime) const;
};

struct Model3DNodeBuildContext;

struct Model3DRenderGroupNode {
  explicit Model3DRenderGroupNode(const Model3DNodeBuildContext& context);

  std::wstring name;
  zytl::ZyID id;
  zytl::ZyID groupID;
  std::vector<uint64_t> batchIndices;
  // One per batch index, one when there are none.
  std::vector<Matrix4> batchMatrices;
  // Per sample, one per batch index (one when there are none).
  std::vector<std::vector<Matrix4>> sampleBatchMatrices;
  std::vector<std::shared_ptr<Model3DRenderGroupNode>> children;

  // Bounds of the subtree over `batches` (the group's first geometry list);
  // batch indices past its end are skipped.
  void ExtendBounds(const ViewFrustum& frustum, const Model3DBatchList& batches, Point3& min, Point3& max) const;
  void ViewDepthRange(const Model3DBatchList& batches, const Camera& camera, Point3& lowest, Point3& highest) const;
  void CollectBoxCorners(const Model3DBatchList& batches, std::vector<Point3>& points) const;
};

struct Model3DNodeBuildContext {
  bool isStatic = true;
  int32_t frame = 0;
  int32_t relativeTime = 0;
  std::shared_ptr<kavo::project::Project> project;
  std::shared_ptr<kavo::project::CompositionAsset> composition;
  std::shared_ptr<kavo::project::Model3DLayer> layer;
  std::shared_ptr<kavo::project::Model3DAsset> asset;
  std::shared_ptr<kavo::project::Model3DAssetInstance> instance;
  std::wstring name;
  Model3DSampleRange sampleRange;
  std::vector<Model3DBatchList> sampleGeometry;
  std::shared_ptr<kavo::project::Model3DGroup> group;
  std::shared_ptr<kavo::project::Model3DTransformNode> transformNode;
  Matrix4 layerMatrix;
  std::vector<Matrix4> sampleLayerMatrices;
  Matrix4 parentMatrix;
  std::vector<Matrix4> parentSampleMatrices;
  std::shared_ptr<kavo::project::Model3DAnimationAssetPair> pair;
  std::unordered_map<zytl::ZyID, std::shared_ptr<kavo::project::Model3DTransformNode>> nodesByGroup;

  // The transform node of the context's group (an animation group is first
  // mapped onto the model group it animates); empty when it has none.
  std::shared_ptr<kavo::project::Model3DTransformNode> FindTransformNode() const;
};

struct Model3DRenderGroup {
  std::shared_ptr<Model3DRenderGroupNode> root;
  int32_t relativeTime = 0;
  int32_t frame = 0;
  std::weak_ptr<kavo::project::Model3DLayer> layer;
  std::weak_ptr<kavo::project::Model3DAsset> asset;
  std::weak_ptr<kavo::project::Model3DAssetInstance> instance;
  std::shared_ptr<TextureEnvMode> textureEnvMode;
  std::shared_ptr<MaterialProperties> materialProperties;
  // The group's environment map; left empty by the preparation, the model
  // renderer copies it into its render items.
  std::shared_ptr<EnvironmentMapRenderData> environmentMap;
  std::unordered_map<std::wstring, std::shared_ptr<Canvas>> reflectionCanvases;
  bool isStatic = true;
  std::vector<Model3DBatchList> sampleGeometry;
  std::shared_ptr<kavo::project::Model3DAnimationAssetPair> pair;

  // The list bounds and depth ranges use (empty when there is none).
  const Model3DBatchList& FirstGeometry() const;
  // Rebuilds the reflection canvases of the materials with planar
  // reflections from the composition's reflection maps; without a map
  // cache the map stays empty.
  void CollectReflectionCanvases(const DynamicReflectionsMapCache* cache, int32_t quality,
                                 const TriangleList& modelList);
  // The quad that receives `material`'s planar reflection; empty when the
  // material is not the asset's (or the asset has gone).
  std::shared_ptr<TriangleList> CreateModelReflectionPlane(Renderer* renderer, const TriangleList& modelList,
                                                           const kavo::project::Model3DMaterial& material) const;
};

// Inserts (group ID, node) for `node` and its descendants, depth first; the
// first node of a group ID wins.
void CollectTransformNodes(
    const std::shared_ptr<kavo::project::Model3DTransformNode>& node,
    std::unordered_map<zytl::ZyID, std::shared_ptr<kavo::project::Model3DTransformNode>>& map);

// Clears `animation`, then stores the first animation of the instance whose
// asset is ready. True (static) when there is none.
bool FindActiveAnimationInstance(
    const kavo::project::AssetList& assets, const kavo::project::Model3DAssetInstance& instance,
    std::shared_ptr<kavo::project::Model3DAnimationAssetInstance>& animation);

// The instance's geometry at a layer time: copies of `frame0` displaced by
// every combinable ready animation, then post-processed (pass kind 4: boxes
// only). The model's import options are left as they are.
Model3DBatchList BlendAnimatedGeometry(int32_t renderPass, int32_t time, const kavo::project::AssetList& assets,
                                       const kavo::project::Model3DAssetInstance& instance,
                                       kavo::project::Model3DAnimationAssetPair& pair,
                                       kavo::project::Model3DAnimationCache* cache, const Model3DBatchList& frame0);

// One group per instance of the layer, in order. `renderPass` is the
// renderer's render-pass kind (4 without a renderer). An instance whose
// model has gone is skipped; without an animation cache instances are
// prepared static.
std::vector<std::shared_ptr<Model3DRenderGroup>> PrepareModel3DLayer(
    int32_t renderPass, int32_t frame, int32_t relativeTime, const std::shared_ptr<kavo::project::Project>& project,
    const std::shared_ptr<kavo::project::Model3DLayer>& layer, const std::wstring& name,
    const Model3DSampleRange& sampleRange, const std::shared_ptr<TextureEnvMode>& textureEnvMode,
    const std::shared_ptr<MaterialProperties>& materialProperties, const Matrix4& layerMatrix,
    const std::vector<Matrix4>& sampleLayerMatrices,
    const std::weak_ptr<kavo::project::Model3DAnimationCache>& animationCache);

// The rotation about `pivot` by the angle between the unit vectors `from`
// and `to`, about `axis` (signed so that `from` turns toward `to`).
Matrix4 PivotRotation(const Point3& pivot, const Vector3& from, const Vector3& to, const Vector3& axis);

}  // namespace kavo::lumo::lib
