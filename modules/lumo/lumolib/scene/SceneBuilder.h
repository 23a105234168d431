#pragma once
// Turns one composition of the project, at one frame, into the drawable
// scene of a composition material: a triangle list per taking-part layer
// over the layer's material and a light record per light layer, inserted
// into the composition's primitive tree in layer order, last layer first.
// An asset layer that shows a composition unrolled builds that
// composition's layers into the same tree. The builder reads the project,
// never changes it, and keeps no state between passes.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/LayerChangeState.h"
#include "modules/lumo/lumolib/materials/LayerTransforms.h"

namespace kavo::project {
class AbstractLayer;
class AssetList;
class CompositionAsset;
class Project;
}  // namespace kavo::project

namespace kavo::lumo::lib {

class MaterialFactoryContext;
class PrimitiveTree;
class Renderer;
class TriangleList;
struct MaterialProperties;

// Primitive IDs in drawing order, shared by every pass of one scene.
using DrawOrderCounter = int32_t;
// "0" at the top; inside an unrolled composition the ID text of the asset
// layer that nests it. First name of every list and part of its cache keys.
using CacheKeyPrefix = std::wstring;
// The particle order buffer of a composition material, kept across builds.
using ParticleOrderBuffer = std::shared_ptr<uint32_t[]>;

// What every layer builder takes: one layer of one pass.
struct LayerBuildArguments {
  bool motionBlur = false;
  std::shared_ptr<kavo::project::CompositionAsset> composition;
  LayerMatrix parentMatrix;
  LayerMatrixList parentSamples;
  CacheKeyPrefix prefix;
  int32_t time = 0;   // ms relative to the layer (moved by the shutter phase with motion blur)
  int32_t first = 0;  // motion-blur window
  int32_t last = 0;
  Renderer* renderer = nullptr;
  MaterialFactoryContext* context = nullptr;
  std::shared_ptr<kavo::project::AbstractLayer> layer;
  int32_t frame = 0;
  double frameRate = 0.0;
  std::shared_ptr<kavo::project::Project> project;
  bool forceRebuild = false;
  DrawOrderCounter* counter = nullptr;
  ParticleOrderBuffer* particleOrder = nullptr;
  uint32_t* particleOrderCapacity = nullptr;
  std::shared_ptr<PrimitiveTree> tree;
  NestingChain nesting;
  // The IDs that the pass's effect-3D and model layers name as their depth
  // layers, read once per pass (IsReferencedDepthLayer asks the whole list
  // per layer); none: ask IsReferencedDepthLayer.
  const std::unordered_set<zytl::ZyID>* referencedDepthLayers = nullptr;
};

// How a layer's quad is made (the recipe's inputs besides the layer).
struct LayerQuadRecipe {
  std::shared_ptr<AbstractMaterial> material;
  float opacity = 1.0f;
  std::shared_ptr<MaterialProperties> properties;
  bool castShadowsIfDisabled = false;
  bool castReflectionsIfDisabled = false;
  bool includeInDepthMap = false;
  bool referencedDepthLayer = false;
  int32_t autoOrient = 0;
  int32_t type = 0;  // the layer's dimension mode
  zytl::ZyID depthLayerID;
  // The list's ID and the second name's suffix; the layer's ID when null.
  zytl::ZyID listID;
};

class SceneBuilder {
 public:
  // One pass over `composition` at `frame` into `tree`. `renderer` may be
  // null: then nothing is cancelled, no cache is used and motion blur is
  // off. Layers of kinds whose scene support is missing raise
  // std::logic_error naming it, so that no scene silently lacks a layer.
  static void BuildComposition(const std::shared_ptr<kavo::project::CompositionAsset>& composition,
                               const std::shared_ptr<kavo::project::Project>& project, int32_t frame,
                               const LayerMatrix& parentMatrix, const LayerMatrixList& parentSamples,
                               const CacheKeyPrefix& prefix, Renderer* renderer, MaterialFactoryContext* context,
                               bool includeLights, bool forceRebuild, DrawOrderCounter& counter,
                               ParticleOrderBuffer& particleOrder, uint32_t& particleOrderCapacity,
                               const std::shared_ptr<PrimitiveTree>& tree, const NestingChain& nesting);

  // The light of a light layer into the tree's current 3D group (once per
  // layer and group).
  static void AddLight(const std::shared_ptr<kavo::project::AbstractLayer>& layer,
                       const kavo::project::Project& project, const LayerMatrix& parentMatrix, int32_t time,
                       int32_t frame, PrimitiveTree& tree);

  // Whether a 3D effect or model layer of the layer's composition takes its
  // depth from this layer.
  static bool IsReferencedDepthLayer(const kavo::project::AbstractLayer& layer, const kavo::project::AssetList& assets);
  // The same for a layer of the pass `args` belongs to.
  static bool IsReferencedDepthLayer(const LayerBuildArguments& args, const kavo::project::AbstractLayer& layer);
  // The depth layers the layers of `composition` name.
  static std::unordered_set<zytl::ZyID> ReferencedDepthLayers(const kavo::project::CompositionAsset& composition);

  // What changed in the layer since its lists were built: must rebuild
  // without a renderer, with scene option 1, with the canvas cache off,
  // without lists recorded under the layer's key, or when everything in
  // `composition` (may be null) changed.
  static LayerChangeState LookUpLayerChange(int32_t frame, const CacheKeyPrefix& prefix,
                                            const kavo::project::CompositionAsset* composition,
                                            const std::shared_ptr<kavo::project::AbstractLayer>& layer,
                                            Renderer* renderer);
  // Puts the very lists recorded for the layer into `tree` again, in their
  // recorded order, with new primitive IDs from `counter`: their masks
  // rebuilt or their material refreshed as `state` says. Answers 0.
  static int32_t ReuseLayerLists(int32_t frame, const CacheKeyPrefix& prefix,
                                 const std::shared_ptr<kavo::project::AbstractLayer>& layer, Renderer& renderer,
                                 const kavo::project::Project& project, int32_t first, int32_t last,
                                 PrimitiveTree& tree, bool adjustment, const LayerChangeState& state,
                                 DrawOrderCounter& counter);

  // The layer builders; each answers 0.
  static int32_t BuildAssetLayer(LayerBuildArguments& args);
  static int32_t BuildTextLayer(LayerBuildArguments& args);
  static int32_t BuildGradeLayer(LayerBuildArguments& args);
  // The effect's particles at the frame as polygon lists with IDs grouped
  // by emitter: into the tree when unrolled, else shown through the
  // layer's effect material as one quad. Records of a group below 1 are
  // skipped.
  static int32_t BuildEffect3DLayer(LayerBuildArguments& args);
  // A model layer: one quad over its model material (type 1), or in
  // Unrolled mode a type-2 list placed by the enclosing composition whose
  // bounds are the model's own boxes.
  static int32_t BuildModel3DLayer(LayerBuildArguments& args);

  // The single quad through which a composition is drawn from its proxy
  // video; none when the proxy is not used.
  static std::shared_ptr<TriangleList> BuildProxyComposition(
      const std::shared_ptr<kavo::project::CompositionAsset>& composition,
      const std::shared_ptr<kavo::project::Project>& project, Renderer* renderer, MaterialFactoryContext* context,
      int32_t frame, DrawOrderCounter& counter, const NestingChain& nesting);

  // The layer quad: names `prefix` and prefix + list ID text, texture mode
  // 3 with colour (1, 1, 1, opacity), the counter's next primitive ID, the
  // recipe's flags. Empty when the type cannot be placed.
  static std::shared_ptr<TriangleList> MakeLayerQuad(const LayerBuildArguments& args, const LayerMatrix& layerMatrix,
                                                     const LayerMatrix& placement, const LayerMatrixList& samples,
                                                     const LayerQuadRecipe& recipe);
  // Unless cancelled: the list into the tree and, with a renderer, its
  // dependency record in the canvas cache. False when cancelled.
  static bool InsertLayerQuad(const LayerBuildArguments& args, const std::shared_ptr<TriangleList>& list,
                              bool adjustment);

 private:
  static void BuildNestedComposition(LayerBuildArguments& args,
                                     const std::shared_ptr<kavo::project::CompositionAsset>& nested,
                                     const LayerMatrix& layerMatrix, const LayerMatrixList& samples);
};

// The layer's "opacity" at `time` over 100, times the opacity of every
// enabled behaviour effect in list order.
float LayerOpacityAtTime(const kavo::project::AbstractLayer& layer, int32_t time);

// Whether the composition's scene must be built again: scene option 1,
// anything of the composition changed, or the cache option is set.
bool CompositionNeedsRebuild(const kavo::project::CompositionAsset& composition, const RendererSettings& settings);

}  // namespace kavo::lumo::lib
