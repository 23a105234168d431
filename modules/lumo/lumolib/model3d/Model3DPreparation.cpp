/*
 * Builds the render groups a model-3D layer draws at one frame, one per asset instance whose model
 * still exists. Each instance is static unless it has a ready animation and the animation cache is
 * still alive. A static instance keeps the model's own batches as its only geometry list. An
 * animated instance gets an animation pair from the shared cache, takes that pair's frame-0
 * batches once, and blends a displaced copy of them for every motion-blur sample time. The
 * instance's transform nodes are indexed by group ID into a build context, the node tree is built
 * from that context, and then the geometry and the pair are moved into the group.
 */
#include <algorithm>
#include <cwctype>
#include <mutex>

#include "modules/lumo/lumolib/model3d/Model3DRenderGroup.h"
#include "siblings/project/assets/Model3DAnimationAssetInstance.h"
#include "siblings/project/assets/Model3DAnimationCache.h"
#include "siblings/project/assets/Model3DAssetInstance.h"
#include "siblings/project/assets/Model3DPostProcessor.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyReaders.h"

namespace kavo::lumo::lib {

using namespace kavo::project;

// For example first 0, last 20, step 10 gives {0, 10, 20}. The loop counter is 64-bit, so t +=
// step cannot wrap when last is near the int32 limit.
std::vector<int32_t> Model3DSampleRange::SampleTimes(int32_t relativeTime) const {
  // Motion blur off: the single sample is the caller's time, not `first`.
  if (first == last) return {relativeTime};
  // A step of zero or less would loop forever, and a reversed range has no samples, so both give
  // the first time alone.
  if (step <= 0 || last < first) return {first};
  std::vector<int32_t> times;
  for (int64_t t = first; t <= last; t += step) times.push_back(static_cast<int32_t>(t));
  return times;
}

void CollectTransformNodes(const std::shared_ptr<Model3DTransformNode>& node,
                           std::unordered_map<zytl::ZyID, std::shared_ptr<Model3DTransformNode>>& map) {
  if (!node) return;
  // emplace never overwrites. A parent is inserted before its children, so an ancestor keeps its
  // group ID against any descendant.
  map.emplace(node->GroupID(), node);
  for (const auto& child : node->ChildNodes()) CollectTransformNodes(child, map);
}

bool FindActiveAnimationInstance(const AssetList& assets, const Model3DAssetInstance& instance,
                                 std::shared_ptr<Model3DAnimationAssetInstance>& animation) {
  animation.reset();
  for (const auto& candidate : instance.AnimationInstances()) {
    const auto asset = candidate->Animation(assets);
    if (asset && asset->IsReady()) {
      animation = candidate;
      // False means not static. Ready animations later in the list are ignored.
      return false;
    }
  }
  return true;
}

namespace {

// Compares the text after the last dot, upper-cased, so "walk.Abc" matches. A path without a dot,
// or ending in one, does not match.
bool HasAbcSuffix(const std::wstring& path) {
  const size_t dot = path.find_last_of(L'.');
  if (dot == std::wstring::npos) return false;
  std::wstring suffix = path.substr(dot + 1);
  for (wchar_t& c : suffix) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  return suffix == L"ABC";
}

// Auto-smoothing angle that replaces file normals when several animations are blended.
constexpr float kBlendSmoothingAngle = 80.0f;

}  // namespace

Model3DBatchList BlendAnimatedGeometry(int32_t renderPass, int32_t time, const AssetList& assets,
                                       const Model3DAssetInstance& instance, Model3DAnimationAssetPair& pair,
                                       Model3DAnimationCache* cache, const Model3DBatchList& frame0) {
  const auto model = instance.Model(assets);
  Model3DBatchList result;
  result.reserve(frame0.size());
  // Each sample gets its own copies, because frame0 is shared by every sample and must stay
  // unchanged while displacements are written into the result.
  for (const auto& batch : frame0) result.push_back(GeometryBatch::Copy(batch));
  // Without the model the copies come back undisplaced, with no normal processing.
  if (!model) return result;
  // A copy: the asset's options are the user's and other preparations may
  // be reading them at the same time.
  Model3DImportOptions options = *model->OriginalOptions();
  const auto animations = instance.AnimationInstances();
  // With two or more animations attached and normals read from the file, smooth normals are
  // generated instead. With a single animation the file mode stays.
  const bool raise = options.NormalGenerationMode() == NormalGeneration_FromFile && animations.size() >= 2;
  if (raise) {
    options.SetNormalGenerationMode(NormalGeneration_Smooth);
    options.SetAutoSmoothingAngle(kBlendSmoothingAngle);
  }
  bool abc = false;
  bool matched = false;
  for (const auto& animation : animations) {
    const auto asset = animation->Animation(assets);
    if (!asset) continue;
    // Only files seen before the first ready animation can set this. A non-ready ABC asset ahead
    // of it counts too.
    if (!matched && HasAbcSuffix(asset->Filename())) abc = true;
    if (!asset->IsReady()) continue;
    matched = true;
    const double assetFrame = animation->AssetFrame(assets, time);
    // Strength is a percentage, so 50 becomes 0.5.
    const float strength = ValueAtTimeAs<float>(*animation->Properties(), "strength", time) / 100.0f;
    // A ready animation that cannot be combined still sets `matched` but adds nothing.
    if (pair.CanCombineAnimations(asset, assets))
      asset->AddDisplacements(options, assetFrame, frame0, strength, result, cache, true);
  }
  const int mode = options.NormalGenerationMode();
  const float angle = options.AutoSmoothingAngle();
  // ABC sources invert the import's flip setting.
  const bool flip = abc ? !options.FlipNormals() : options.FlipNormals();
  for (const auto& batch : result) {
    if (!batch) continue;
    batch->RecomputeBoundingBox();
    // Pass kind 4 gets only the bounding boxes of the displaced geometry. Normals and tangents are
    // skipped.
    if (renderPass == 4) continue;
    Model3DPostProcessor::ProcessNormals(flip, mode, angle, false, *batch);
    batch->GenerateAllFaceTangents();
  }
  return result;
}

std::shared_ptr<Model3DTransformNode> Model3DNodeBuildContext::FindTransformNode() const {
  std::shared_ptr<Model3DGroup> key = group;
  // An animated context's group belongs to the animation, so it is mapped through the pair to the
  // model group it drives. Without a pair or a project there is no node.
  if (!isStatic) key = pair && project ? pair->FindStaticGroupNode(group, project->Assets()) : nullptr;
  if (!key) return nullptr;
  // nodesByGroup is filled by CollectTransformNodes before the context is used.
  const auto found = nodesByGroup.find(key->ID());
  return found == nodesByGroup.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<Model3DRenderGroup>> PrepareModel3DLayer(
    int32_t renderPass, int32_t frame, int32_t relativeTime, const std::shared_ptr<Project>& project,
    const std::shared_ptr<Model3DLayer>& layer, const std::wstring& name, const Model3DSampleRange& sampleRange,
    const std::shared_ptr<TextureEnvMode>& textureEnvMode,
    const std::shared_ptr<MaterialProperties>& materialProperties, const Matrix4& layerMatrix,
    const std::vector<Matrix4>& sampleLayerMatrices, const std::weak_ptr<Model3DAnimationCache>& animationCache) {
  std::vector<std::shared_ptr<Model3DRenderGroup>> groups;
  if (!layer || !project) return groups;
  const AssetList& assets = project->Assets();
  const auto composition = layer->ParentComposition();
  // Computed once and shared by every instance of the layer.
  const std::vector<int32_t> sampleTimes = sampleRange.SampleTimes(relativeTime);
  for (const auto& instance : layer->Model3DAssetInstances()) {
    const auto model = instance->Model(assets);
    if (!model) continue;
    std::shared_ptr<Model3DAnimationAssetInstance> active;
    bool isStatic = FindActiveAnimationInstance(assets, *instance, active);
    const auto cache = animationCache.lock();
    // With the cache gone the instance falls back to static even when `active` was found. `active`
    // is then not used.
    if (!cache) isStatic = true;

    Model3DNodeBuildContext context;
    std::shared_ptr<Model3DGroup> rootGroup = model->RootGroup();
    if (isStatic) {
      context.sampleGeometry.push_back(model->GeometryBatches());
    } else {
      const auto animation = active->Animation(assets);
      {
        // The cache's mutex is held only while the pair is created, serialising this with any
        // other user of that mutex.
        std::lock_guard<std::mutex> guard(cache->Mutex());
        context.pair = cache->CreateModel3DAnimationAssetPair(model, animation, assets);
      }
      const int mode = model->OriginalOptions()->NormalGenerationMode();
      const bool flag = (mode == 1 || mode == 3) && renderPass != 4;
      // Taken once and only read by every sample's blend, which copies it.
      const Model3DBatchList frame0 = context.pair->GeometryBatchesAtFrame0(assets, flag);
      for (int32_t t : sampleTimes)
        context.sampleGeometry.push_back(
            BlendAnimatedGeometry(renderPass, t, assets, *instance, *context.pair, cache.get(), frame0));
      // The node tree then follows the animation's groups. FindTransformNode maps them back to
      // model groups.
      rootGroup = animation->RootGroup();
    }
    CollectTransformNodes(instance->TransformNode(), context.nodesByGroup);
    context.isStatic = isStatic;
    context.frame = frame;
    context.relativeTime = relativeTime;
    context.project = project;
    context.composition = composition;
    context.layer = layer;
    context.asset = model;
    context.instance = instance;
    context.name = name;
    context.sampleRange = sampleRange;
    context.group = rootGroup;
    context.transformNode = instance->TransformNode();
    context.layerMatrix = layerMatrix;
    context.sampleLayerMatrices = sampleLayerMatrices;

    auto group = std::make_shared<Model3DRenderGroup>();
    // The node is built from the fully filled context. sampleGeometry and pair are moved out only
    // afterwards, so moving them earlier would give the tree empty geometry.
    group->root = std::make_shared<Model3DRenderGroupNode>(context);
    group->relativeTime = relativeTime;
    group->frame = frame;
    group->layer = layer;
    group->asset = model;
    group->instance = instance;
    group->textureEnvMode = textureEnvMode;
    group->materialProperties = materialProperties;
    group->isStatic = isStatic;
    group->sampleGeometry = std::move(context.sampleGeometry);
    group->pair = std::move(context.pair);
    groups.push_back(std::move(group));
  }
  return groups;
}

}  // namespace kavo::lumo::lib
