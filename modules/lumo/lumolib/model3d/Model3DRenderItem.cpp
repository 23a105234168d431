/*
 * Merges render groups into render items and fills each item with instance matrices. For each
 * group, BuildRenderItems joins the first existing item that CanJoin accepts, or creates one from
 * the group's own settings through MakeItem. It then walks the group's node tree once per sample,
 * pushing each node's matrices into item.instances[batch index][sample]. Static groups share an
 * item only with the same asset and identical shading settings, and dynamic groups only with the
 * same instance at the same layer time. RebuildItems clears the renderer's item list before each
 * build, so items never carry over between calls.
 */
#include "modules/lumo/lumolib/model3d/Model3DRenderItem.h"

#include "foundation/gl/ZyTexture.h"
#include "foundation/zytl/matl/Fuzzy.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/lighting/EnvironmentMapRenderData.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderGroup.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderer.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "siblings/project/assets/Model3DAsset.h"
#include "siblings/project/assets/Model3DAssetInstance.h"

namespace kavo::lumo::lib {

using kavo::project::Model3DAsset;
using kavo::project::Model3DAssetInstance;

// The asset and instance are held weakly, while their ID text is captured now, so it stays usable
// after they expire.
Model3DRenderItem::Model3DRenderItem(int32_t frame_, int32_t layerTime_, const std::shared_ptr<Model3DAsset>& asset_,
                                     const std::shared_ptr<Model3DAssetInstance>& instance_,
                                     std::shared_ptr<TextureEnvMode> textureEnvMode_,
                                     std::shared_ptr<EnvironmentMapRenderData> environmentMap_,
                                     const AmbientOcclusionSettings& ao, const Lighting& lighting, const Flags& flags,
                                     int32_t sampleCount, bool isStatic,
                                     std::vector<std::vector<std::shared_ptr<kavo::project::GeometryBatch>>> batchLists,
                                     std::unordered_map<std::wstring, std::shared_ptr<Canvas>> reflections)
    : frame(frame_),
      layerTime(layerTime_),
      asset(asset_),
      instance(instance_),
      assetIdText(asset_ ? asset_->ID().ToWString() : std::wstring()),
      instanceIdText(instance_ ? instance_->ID().ToWString() : std::wstring()),
      textureEnvMode(std::move(textureEnvMode_)),
      environmentMap(std::move(environmentMap_)),
      aoSettings(ao),
      illuminated(lighting.illuminated),
      receiveShadows(lighting.receiveShadows),
      castShadows(lighting.castShadows),
      selfShadowBias(lighting.selfShadowBias),
      billboardedShadows(flags.billboardedShadows),
      billboardedLights(flags.billboardedLights),
      staticGeometry(isStatic),
      batches(std::move(batchLists)),
      reflectionCanvases(std::move(reflections)) {
  // The batch count comes from the first sample's geometry only; for 5 batches and 3 samples,
  // instances becomes 5 lists of 3 matrix lists.
  const size_t batchCount = batches.empty() ? 0 : batches.front().size();
  // A zero or negative sample count leaves every per-batch list empty, so AppendNodeInstances
  // stores nothing for that item.
  const size_t samples = sampleCount > 0 ? static_cast<size_t>(sampleCount) : 0;
  instances.resize(batchCount);
  for (auto& perSample : instances) {
    perSample.resize(samples);
    for (auto& matrices : perSample) matrices.reserve(kReservedInstances);
  }
}

namespace {

// Null equals only null; the numeric value is compared with a fuzzy float test, while colour and
// mode must match exactly.
bool SameLayerColor(const TextureEnvMode* a, const TextureEnvMode* b) {
  if (!a || !b) return !a && !b;
  return a->color == b->color && a->mode == b->mode && zytl::matl::FuzzyEqualFloat(a->value, b->value);
}

// Yields 0 when there is no spherical canvas or texture, so two maps that both lack one pass this
// comparison.
uint32_t ConvertedTextureName(const EnvironmentMapRenderData& map) {
  return map.sphericalCanvas && map.sphericalCanvas->Texture() ? map.sphericalCanvas->Texture()->Name() : 0;
}

// Two groups without an environment map share one like two with equal maps.
bool SameEnvironment(const EnvironmentMapRenderData* a, const EnvironmentMapRenderData* b) {
  if (!a || !b) return !a && !b;
  if (a->mapType != b->mapType) return false;
  // Source IDs matter only for layer-type maps; other types are compared by type and converted
  // texture.
  if (a->mapType == EnvironmentMap_Layer && !(a->sourceID == b->sourceID)) return false;
  return ConvertedTextureName(*a) == ConvertedTextureName(*b);
}

// A group without material properties compares and builds as if it had default properties.
MaterialProperties PropertiesOf(const Model3DRenderGroup& group) {
  return group.materialProperties ? *group.materialProperties : MaterialProperties();
}

bool CanJoin(const Model3DRenderGroup& group, const Model3DRenderItem& item) {
  const auto groupAsset = group.asset.lock();
  const auto groupInstance = group.instance.lock();
  const auto itemAsset = item.asset.lock();
  const auto itemInstance = item.instance.lock();
  // Any non-file map source on either side keeps the group out of an existing item.
  if (HasNonFileMapSource(itemInstance.get(), itemAsset.get(), groupInstance.get(), groupAsset.get())) return false;
  // The item's settings are those of the group that created it, so each later static group is
  // compared against that first group.
  if (group.isStatic && item.staticGeometry) {
    if (!groupAsset || !itemAsset || !(groupAsset->ID() == itemAsset->ID())) return false;
    if (!SameLayerColor(group.textureEnvMode.get(), item.textureEnvMode.get())) return false;
    if (!SameEnvironment(group.environmentMap.get(), item.environmentMap.get())) return false;
    const MaterialProperties p = PropertiesOf(group);
    return p.ambientOcclusion == item.aoSettings && p.illuminated == item.illuminated &&
           p.receiveShadows == item.receiveShadows && p.castShadows == item.castShadows &&
           p.selfShadowBias == item.selfShadowBias && p.billboardedLights == item.billboardedLights &&
           p.billboardedShadows == item.billboardedShadows;
  }
  // Dynamic groups share an item only when they have the same instance at the same layer time,
  // whatever their materials.
  if (!group.isStatic && !item.staticGeometry) {
    if (!groupInstance || !itemInstance || !(groupInstance->ID() == itemInstance->ID())) return false;
    return group.relativeTime == item.layerTime;
  }
  // A static group never joins a dynamic item, and a dynamic group never joins a static one.
  return false;
}

std::shared_ptr<Model3DRenderItem> MakeItem(const Model3DRenderGroup& group, int32_t sampleCount) {
  const MaterialProperties p = PropertiesOf(group);
  Model3DRenderItem::Lighting lighting;
  lighting.illuminated = p.illuminated;
  lighting.receiveShadows = p.receiveShadows;
  lighting.castShadows = p.castShadows;
  lighting.selfShadowBias = p.selfShadowBias;
  Model3DRenderItem::Flags flags;
  flags.billboardedLights = p.billboardedLights;
  flags.billboardedShadows = p.billboardedShadows;
  // The group's sample geometry and reflection canvases are copied into the item, and the batch
  // count derived from them sizes instances.
  return std::make_shared<Model3DRenderItem>(group.frame, group.relativeTime, group.asset.lock(),
                                             group.instance.lock(), group.textureEnvMode, group.environmentMap,
                                             p.ambientOcclusion, lighting, flags, sampleCount, group.isStatic,
                                             group.sampleGeometry, group.reflectionCanvases);
}

}  // namespace

void AppendNodeInstances(int32_t sample, bool cameraCorrection, const Matrix4& inverseView,
                         const MotionBlurSampleList& cameraSamples, const Model3DRenderGroupNode& node,
                         Renderer& renderer, Model3DRenderItem& item) {
  const RendererSettings& settings = renderer.Settings();
  // Per-sample matrices are used only with motion blur allowed, more than one sample matrix and
  // the composition camera view; otherwise every sample gets the unsampled matrices.
  const bool perSample = settings.motionBlurAllowed && node.sampleBatchMatrices.size() > 1 &&
                         settings.viewMode == ViewMode_CompositionCamera;
  const size_t s = static_cast<size_t>(sample);
  if (perSample && s < node.sampleBatchMatrices.size()) {
    Matrix4 correction;
    if (cameraCorrection && s < cameraSamples.size() && cameraSamples[s] && cameraSamples[s]->camera)
      correction = inverseView * cameraSamples[s]->camera->ViewMatrix();
    const auto& matrices = node.sampleBatchMatrices[s];
    for (size_t b = 0; b < node.batchIndices.size() && b < matrices.size(); ++b) {
      const uint64_t index = node.batchIndices[b];
      // Batch indices beyond the item's batch count, and samples beyond its sample count, are
      // skipped silently.
      if (index < item.instances.size() && s < item.instances[index].size())
        item.instances[index][s].push_back(correction * matrices[b]);
    }
  } else {
    for (size_t b = 0; b < node.batchIndices.size() && b < node.batchMatrices.size(); ++b) {
      const uint64_t index = node.batchIndices[b];
      if (index < item.instances.size() && s < item.instances[index].size())
        item.instances[index][s].push_back(node.batchMatrices[b]);
    }
  }
  // Children append after their parent, so instances are ordered by a depth-first walk of the
  // tree.
  for (const auto& child : node.children)
    if (child) AppendNodeInstances(sample, cameraCorrection, inverseView, cameraSamples, *child, renderer, item);
}

// items may already hold entries, and a group joins the first compatible one found by a linear
// search in list order.
void BuildRenderItems(Renderer& renderer, const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups,
                      int32_t sampleCount, bool cameraCorrection, const Matrix4& inverseView,
                      const MotionBlurSampleList& cameraSamples,
                      std::vector<std::shared_ptr<Model3DRenderItem>>& items) {
  for (const auto& group : groups) {
    if (!group) continue;
    std::shared_ptr<Model3DRenderItem> chosen;
    for (const auto& item : items) {
      if (item && CanJoin(*group, *item)) {
        chosen = item;
        break;
      }
    }
    if (!chosen) {
      chosen = MakeItem(*group, sampleCount);
      items.push_back(chosen);
    }
    // A group without a root still creates or joins an item but adds no instances to it.
    if (!group->root) continue;
    // Every sample index from 0 to sampleCount minus 1 is filled for this group before the next
    // group is placed.
    for (int32_t s = 0; s < sampleCount; ++s)
      AppendNodeInstances(s, cameraCorrection, inverseView, cameraSamples, *group->root, renderer, *chosen);
  }
}

void Model3DRenderer::RebuildItems(const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups,
                                   int32_t sampleCount, bool cameraCorrection, const Matrix4& inverseView,
                                   const MotionBlurSampleList& cameraSamples, Renderer& renderer) {
  // Clearing first keeps matrices from an earlier render from piling up, because
  // AppendNodeInstances only ever appends.
  items_.clear();
  BuildRenderItems(renderer, groups, sampleCount, cameraCorrection, inverseView, cameraSamples, items_);
}

}  // namespace kavo::lumo::lib
