/*
 * Builds the primitive tree for one frame of a composition by walking its layers from last to
 * first. For each layer it either puts the triangle lists of the last build back into the tree,
 * when the canvas cache shows the layer unchanged, or drops that layer's cache records and
 * rebuilds it through the builder for its kind. The builders share one LayerBuildArguments that
 * carries the matrices, the time window, the draw-order counter and the tree. Most of them end in
 * MakeLayerQuad and InsertLayerQuad, which also registers the new list with the canvas cache. An
 * unrolled nested composition recurses into BuildComposition along a nesting chain that stops
 * cycles. BuildProxyComposition returns one flat quad for a composition's proxy video instead.
 */
#include "modules/lumo/lumolib/scene/SceneBuilder.h"

#include <algorithm>
#include <stdexcept>

#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lighting/LightData.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/InvalidLayerMaterial.h"
#include "modules/lumo/lumolib/materials/LayerMaterialCache.h"
#include "modules/lumo/lumolib/materials/MaterialFactory.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/MediaFrameStatus.h"
#include "modules/lumo/lumolib/materials/Model3DLayerMaterial.h"
#include "modules/lumo/lumolib/materials/Model3DLayerMaterialFactory.h"
#include "modules/lumo/lumolib/materials/SampleRangeStep.h"
#include "modules/lumo/lumolib/materials/TextBoxMaterial.h"
#include "modules/lumo/lumolib/materials/UseProxyMedia.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderer.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/scene/OfflineObjectText.h"
#include "modules/lumo/lumolib/scene/SceneBuildScope.h"
#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/assets/AssetKind.h"
#include "siblings/project/assets/AssetProxy.h"
#include "siblings/project/assets/AssetReference.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/Effect3DLayer.h"
#include "siblings/project/layers/LightLayer.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/plugins/AbstractPluginBehavior.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::lumo::lib {

namespace project = kavo::project;

namespace {

// The canvas cache while it is switched on; else none.
CanvasCache* SceneEnabledCanvasCache(const Renderer* renderer) {
  // With no renderer there is no cache; every caller reads nullptr as "caching off".
  if (!renderer) return nullptr;
  CanvasCache* cache = renderer->GetCanvasCache().get();
  // A cache that exists but is switched off is reported as absent, so lookups, reuse and canvas
  // hand-over are all skipped.
  return cache && cache->IsEnabled() ? cache : nullptr;
}

// A missing renderer counts as not cancelled, so a build without one always runs to its end.
bool SceneBuildCancelled(const Renderer* renderer) { return renderer && renderer->IsCancelled(); }

// Drops what the canvas cache holds of the layer and the layer material
// cache's records: the layer is built anew.
void ForgetLayerRecords(Renderer* renderer, int32_t frame, const CacheKeyPrefix& prefix,
                        const project::AbstractLayer& layer) {
  // Unlike SceneEnabledCanvasCache this does not test IsEnabled: the layer's records are dropped
  // even while the cache is switched off.
  CanvasCache* cache = renderer ? renderer->GetCanvasCache().get() : nullptr;
  if (!cache) return;
  cache->Remove(frame, prefix, layer.ID(), renderer->Settings());
  if (const auto& materials = cache->GetLayerMaterialCache()) materials->Clear();
}

// As ForgetLayerRecords, the model's animated buffers evicted before the
// material records go: their keys live on in the cached render items.
void ForgetModelLayerRecords(Renderer* renderer, int32_t frame, const CacheKeyPrefix& prefix,
                             const project::AbstractLayer& layer) {
  CanvasCache* cache = renderer ? renderer->GetCanvasCache().get() : nullptr;
  if (!cache) return;
  cache->Remove(frame, prefix, layer.ID(), renderer->Settings());
  // The dynamic_cast lets any layer be passed in: a layer that is not a model, or a renderer
  // without a model renderer, takes the plain ForgetLayerRecords path.
  const auto* model = dynamic_cast<const project::Model3DLayer*>(&layer);
  if (model && renderer->GetModel3DRenderer())
    EvictModel3DLayerResources(renderer->GetModel3DRenderer()->KeyTable(), renderer->GetResourceManager().get(),
                               *model);
  if (const auto& materials = cache->GetLayerMaterialCache()) materials->Clear();
}

// The layer's time t and motion-blur window at `frame`.
void SceneTimeWindow(const project::CompositionAsset& composition, const project::Project& project,
                       const project::AbstractLayer& layer, int32_t frame, const Renderer* renderer,
                       LayerBuildArguments& args) {
  // Relative time of the layer; every field below falls back to it when motion blur does not
  // apply.
  int32_t t = layer.GlobalFrameToRelativeTime(frame, project.Assets());
  args.motionBlur = false;
  // Blur needs all five conditions: the layer enables it, the renderer allows it, the
  // composition's render settings enable it, a renderer exists, and the view is through the
  // composition camera.
  if (renderer && layer.IsMotionBlurEnabled() && renderer->Settings().motionBlurAllowed &&
      composition.RenderSettings().MotionBlurEnabled() &&
      renderer->Settings().viewMode == ViewMode_CompositionCamera) {
    int end = 0, first = 0, last = 0, moved = t;
    // moved goes in as t and comes back as the sample time the shutter picks, with first and last
    // as the window around it.
    renderer->MotionBlur()->ShutterInterval(moved, end, first, last);
    args.motionBlur = true;
    args.time = moved;
    args.first = first;
    args.last = last;
    return;
  }
  // Without blur the window is one instant, e.g. t = 12 gives time = first = last = 12, so every
  // sample loop later runs exactly once.
  args.time = args.first = args.last = t;
}

std::shared_ptr<project::AbstractAsset> SceneLayerAsset(const project::AbstractLayer& layer,
                                                   const project::Project& project) {
  const project::AssetReference* reference = layer.Reference();
  // A layer with no reference yields a null asset; BuildAssetLayer then still builds a quad with
  // an invalid material.
  return reference ? reference->Resolve(project.Assets()) : nullptr;
}

// Whether `nested` is already drawn around this pass: a composition that
// shows itself would otherwise unroll without end.
bool IsInNestingChain(const project::CompositionAsset* nested, const project::CompositionAsset* current,
                      const NestingChain& nesting) {
  // Catches a composition that contains itself directly, before the chain is searched.
  if (nested == current) return true;
  for (const auto& weak : nesting) {
    const auto layer = weak.lock();
    // The chain holds the layers that led to this pass; expired entries are skipped, and a match
    // on any ancestor's parent composition means the nested one is already being drawn.
    if (layer && layer->ParentComposition().get() == nested) return true;
  }
  return false;
}

// The sample matrices of an unrolled model: per sample time the parent's
// sample at the same position, the parent matrix where the parent has fewer.
LayerMatrixList UnrolledModelSamples(const LayerBuildArguments& args) {
  // Without blur there is a single sample: the parent matrix.
  if (!args.motionBlur) return {args.parentMatrix};
  LayerMatrixList samples;
  // The step is clamped to at least 1 so the loop always ends. E.g. first = 10, last = 14, step 2
  // gives t = 10, 12, 14; with two parent samples the third entry becomes the parent matrix.
  const int64_t step = std::max(1, SampleRangeStep(args.renderer, args.first, args.last));
  for (int64_t t = args.first, i = 0; t <= args.last; t += step, ++i) {
    const auto index = static_cast<size_t>(i);
    samples.push_back(index < args.parentSamples.size() ? args.parentSamples[index] : args.parentMatrix);
  }
  // When first > last the loop runs zero times; this keeps the list from ever being empty.
  if (samples.empty()) samples.push_back(args.parentMatrix);
  return samples;
}

[[noreturn]] void ThrowMissingSupport(const char* what) {
  // BuildGradeLayer throws this as a std::logic_error when no grade material can be made.
  throw std::logic_error(std::string("The scene builder cannot build ") + what + " yet");
}

}  // namespace

float LayerOpacityAtTime(const project::AbstractLayer& layer, int32_t time) {
  // The property is in percent, so 50 becomes 0.5. It is then multiplied by the factor of each
  // enabled behavior plugin. Null effects, disabled effects and effects whose plugin is not a
  // behavior are left out.
  float opacity = project::ValueAtTimeAs<float>(*layer.Properties(), "opacity", time) / 100.0f;
  for (const auto& effect : layer.BehaviorEffects()) {
    if (!effect || !effect->IsEnabled()) continue;
    const auto plugin = std::dynamic_pointer_cast<project::AbstractPluginBehavior>(effect->Plugin());
    if (plugin) opacity *= plugin->OpacityAtTime(effect.get(), time, time);
  }
  return opacity;
}

bool CompositionNeedsRebuild(const project::CompositionAsset& composition, const RendererSettings& settings) {
  // Any one of the four conditions forces a rebuild: sceneOption 1, changed pixel data in either
  // of the two checks, or cacheOption set.
  return settings.sceneOption == 1 || composition.HasPixelDataChanged() || composition.HasPixelDataChanged(1) ||
         settings.cacheOption;
}

LayerChangeState SceneBuilder::LookUpLayerChange(int32_t frame, const CacheKeyPrefix& prefix,
                                                 const project::CompositionAsset* composition,
                                                 const std::shared_ptr<project::AbstractLayer>& layer,
                                                 Renderer* renderer) {
  // The result is "rebuild" by default; only a layer with a live cache entry in an unchanged
  // composition gets a computed change state.
  LayerChangeState rebuild = LayerChangeState::MustRebuild();
  rebuild.layer = layer;
  CanvasCache* cache = SceneEnabledCanvasCache(renderer);
  // sceneOption 1 forces a rebuild here as well, matching CompositionNeedsRebuild.
  if (!layer || !cache || renderer->Settings().sceneOption == 1) return rebuild;
  const RendererSettings& settings = renderer->Settings();
  // An empty first registration means the last build left no lists to reuse under this key.
  if (cache->FirstRegistration(CanvasCache::MakeKey(frame, prefix, layer->ID(), settings)).empty()) return rebuild;
  if (composition && composition->HasPixelDataChanged(1)) return rebuild;
  return LayerChangeState::Compute(layer, composition, frame, settings);
}

int32_t SceneBuilder::ReuseLayerLists(int32_t frame, const CacheKeyPrefix& prefix,
                                      const std::shared_ptr<project::AbstractLayer>& layer, Renderer& renderer,
                                      const project::Project& project, int32_t first, int32_t last,
                                      PrimitiveTree& tree, bool adjustment, const LayerChangeState& state,
                                      DrawOrderCounter& counter) {
  // Every path returns 0; the value carries no information.
  if (renderer.IsCancelled() || !layer) return 0;
  const RendererSettings& settings = renderer.Settings();
  CanvasCache* cache = SceneEnabledCanvasCache(&renderer);
  const std::wstring key = CanvasCache::MakeKey(frame, prefix, layer->ID(), settings);
  // BuildComposition reaches this only after LookUpLayerChange found an enabled cache with lists,
  // so the empty fallback only matters for other callers.
  const TriangleListVector lists = cache ? cache->FirstRegistration(key) : TriangleListVector{};
  for (const auto& list : lists) {
    if (!list) continue;
    // Masks are rebuilt over the blur window before the material is refreshed, so the refreshed
    // material sees the new masks.
    if (state.masksChanged) list->RebuildMasks(*layer, renderer, project, first, last);
    if (state.effectsChanged) list->RefreshMaterial(renderer, *layer);
    // Any change erases the key so the next frame does not reuse it again, and reports the change
    // to the layer material cache; the patched lists still go into the tree this frame.
    if (state.masksChanged || state.effectsChanged || state.contentChanged) {
      if (cache) cache->EraseItem(key);
      if (const auto& canvases = renderer.GetCanvasCache())
        if (const auto& materials = canvases->GetLayerMaterialCache()) materials->RegisterChange(settings, state);
    }
    const std::shared_ptr<AbstractMaterial>& material = list->Material();
    // Lists of kind 1 with a composition or model material drop their kept canvas while
    // cacheOption is set, so that canvas is not shown again.
    if (list->Kind() == 1 && settings.cacheOption && material &&
        (material->Kind() == MaterialKind_Composition || material->Kind() == MaterialKind_Model3D) &&
        material->KeptCanvas())
      material->SetKeptCanvas(nullptr);
    // Each reused list takes a fresh number from the shared counter, so it sorts by this walk's
    // order among the rebuilt lists.
    list->Geometry().SetOrderNumber(counter++);
    tree.AddTriangleList(list, adjustment ? 1 : 0);
  }
  return 0;
}

// Scans the layer's sibling layers for an effect-3D or model layer that names it as its depth
// layer; a layer with no parent composition is never a depth layer.
bool SceneBuilder::IsReferencedDepthLayer(const project::AbstractLayer& layer, const project::AssetList&) {
  const auto composition = layer.ParentComposition();
  if (!composition) return false;
  for (const auto& other : composition->Layers()) {
    if (const auto* effect = dynamic_cast<const project::Effect3DLayer*>(other.get())) {
      if (effect->HasDepthLayer() && effect->DepthLayerID() == layer.ID()) return true;
    } else if (const auto* model = dynamic_cast<const project::Model3DLayer*>(other.get())) {
      if (model->HasDepthLayer() && model->DepthLayerID() == layer.ID()) return true;
    }
  }
  return false;
}

// Collects every named depth layer in one pass, so BuildComposition can answer each layer by
// lookup instead of rescanning the siblings.
std::unordered_set<zytl::ZyID> SceneBuilder::ReferencedDepthLayers(const project::CompositionAsset& composition) {
  std::unordered_set<zytl::ZyID> ids;
  for (const auto& other : composition.Layers()) {
    if (const auto* effect = dynamic_cast<const project::Effect3DLayer*>(other.get())) {
      if (effect->HasDepthLayer()) ids.insert(effect->DepthLayerID());
    } else if (const auto* model = dynamic_cast<const project::Model3DLayer*>(other.get())) {
      if (model->HasDepthLayer()) ids.insert(model->DepthLayerID());
    }
  }
  return ids;
}

bool SceneBuilder::IsReferencedDepthLayer(const LayerBuildArguments& args, const project::AbstractLayer& layer) {
  // The set only covers layers of args.composition; any other layer falls back to the sibling
  // scan.
  if (args.referencedDepthLayers && args.composition && layer.ParentComposition() == args.composition)
    return args.referencedDepthLayers->count(layer.ID()) != 0;
  return IsReferencedDepthLayer(layer, args.project->Assets());
}

void SceneBuilder::AddLight(const std::shared_ptr<project::AbstractLayer>& layer, const project::Project& project,
                            const LayerMatrix& parentMatrix, int32_t time, int32_t frame, PrimitiveTree& tree) {
  const auto light = std::dynamic_pointer_cast<project::LightLayer>(layer);
  if (!light) return;
  LayerMatrix matrix = parentMatrix;
  // Position and orientation use args.time, which is shutter-shifted under motion blur, while the
  // light data below uses unshifted time.
  matrix *= layer->WorldTransformationAtTime(time, project, true, true, zytl::ZyID(), true);
  // The light's own time leaves the shutter phase out.
  const int32_t ownTime = layer->GlobalFrameToRelativeTime(frame, project.Assets());
  tree.AddLight(ReadLightData(light, matrix, project.Settings().UseLinearColor(), ownTime));
}

void SceneBuilder::BuildComposition(const std::shared_ptr<project::CompositionAsset>& composition,
                                    const std::shared_ptr<project::Project>& project, int32_t frame,
                                    const LayerMatrix& parentMatrix, const LayerMatrixList& parentSamples,
                                    const CacheKeyPrefix& prefix, Renderer* renderer, MaterialFactoryContext* context,
                                    bool includeLights, bool forceRebuild, DrawOrderCounter& counter,
                                    ParticleOrderBuffer& particleOrder, uint32_t& particleOrderCapacity,
                                    const std::shared_ptr<PrimitiveTree>& tree, const NestingChain& nesting) {
  // A null composition, project or tree builds nothing.
  if (!composition || !project || !tree) return;
  const double frameRate = composition->Settings().FrameRate();
  const auto layers = composition->Layers();
  const std::unordered_set<zytl::ZyID> referencedDepthLayers = ReferencedDepthLayers(*composition);
  // Layers are walked from last to first, and the counter hands out draw-order numbers in that
  // order.
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    const std::shared_ptr<project::AbstractLayer>& layer = *it;
    // Cancellation is checked before each layer; whatever is already in the tree stays there.
    if (SceneBuildCancelled(renderer)) return;
    // Half-open range: with start 0 and end 100, frame 99 is in and frame 100 is out.
    const bool inTime = layer->StartFrame() <= frame && frame < layer->EndFrame();
    const int kind = layer->Kind();
    bool castShadows = false, castReflections = false;
    if (kind == project::LayerKindEffect3D || kind == project::LayerKindModel3D) {
      // These flags only matter for the unrolled-invisible test below: such a layer is kept when
      // it still casts shadows or reflections.
      castShadows = project::StaticValueBool(*layer->Properties(), "castShadowsIfLayerDisabled");
      castReflections = project::StaticValueBool(*layer->Properties(), "castReflectionsIfLayerDisabled");
    }
    const int mode = layer->DimensionMode();
    if (!inTime) continue;
    // An invisible unrolled layer that casts nothing is skipped. An invisible layer in any other
    // mode goes on, and its visibility is recorded in the quad options.
    if (mode == project::DimensionUnrolled && !layer->IsVisible() && !castShadows && !castReflections) continue;

    LayerBuildArguments args;
    args.composition = composition;
    args.parentMatrix = parentMatrix;
    args.parentSamples = parentSamples;
    args.prefix = prefix;
    args.renderer = renderer;
    args.context = context;
    args.layer = layer;
    args.frame = frame;
    args.frameRate = frameRate;
    args.project = project;
    args.forceRebuild = forceRebuild;
    args.counter = &counter;
    args.particleOrder = &particleOrder;
    args.particleOrderCapacity = &particleOrderCapacity;
    args.tree = tree;
    args.nesting = nesting;
    // The pointer refers to this call's local set; args does not outlive the loop iteration, and a
    // nested call builds its own set.
    args.referencedDepthLayers = &referencedDepthLayers;
    SceneTimeWindow(*composition, *project, *layer, frame, renderer, args);

    // Unchanged layers put their lists of the last build into the tree.
    LayerChangeState state = LayerChangeState::MustRebuild();
    // Only these kinds can reuse cached lists. Lights and any other kinds are always rebuilt, and
    // without a renderer every layer is rebuilt.
    const bool tracked = kind == project::LayerKindAsset || kind == project::LayerKindEffect3D ||
                         kind == project::LayerKindGrade || kind == project::LayerKindText ||
                         kind == project::LayerKindModel3D;
    if (tracked && renderer) {
      state = LookUpLayerChange(frame, prefix, composition.get(), layer, renderer);
      // forceRebuild, passed down from a changed parent layer, overrides an unchanged cache state.
      if (!state.rebuild && !forceRebuild) {
        // Grade layers always adjust what lies below; effect-3D and model layers adjust only in
        // flat mode. This matches the flags their builders pass to InsertLayerQuad.
        const bool adjustment = kind == project::LayerKindGrade ||
                                ((kind == project::LayerKindEffect3D || kind == project::LayerKindModel3D) &&
                                 mode == project::DimensionFlat);
        ReuseLayerLists(frame, prefix, layer, *renderer, *project, args.first, args.last, *tree, adjustment, state,
                        counter);
        continue;
      }
    }

    switch (kind) {
      case project::LayerKindAsset: {
        // The picture stays valid while the asset's pixels did not change:
        // hand it over to the rebuilt layer.
        CanvasCacheItemPtr kept;
        // The item is looked up before ForgetLayerRecords removes its entry, so its canvas can be
        // stored again under the rebuilt layer.
        if (CanvasCache* cache = SceneEnabledCanvasCache(renderer))
          kept = cache->FindItem(CanvasCache::MakeKey(frame, prefix, layer->ID(), renderer->Settings()));
        ForgetLayerRecords(renderer, frame, prefix, *layer);
        BuildAssetLayer(args);
        if (kept && kept->canvas && !state.contentChanged)
          if (CanvasCache* cache = SceneEnabledCanvasCache(renderer))
            cache->StoreCanvas(frame, prefix, layer->ID(), renderer->Settings(), *renderer, kept->canvas);
        break;
      }
      case project::LayerKindEffect3D:
        ForgetLayerRecords(renderer, frame, prefix, *layer);
        BuildEffect3DLayer(args);
        break;
      case project::LayerKindModel3D:
        ForgetModelLayerRecords(renderer, frame, prefix, *layer);
        BuildModel3DLayer(args);
        break;
      case project::LayerKindText:
        ForgetLayerRecords(renderer, frame, prefix, *layer);
        BuildTextLayer(args);
        break;
      case project::LayerKindGrade:
        ForgetLayerRecords(renderer, frame, prefix, *layer);
        BuildGradeLayer(args);
        break;
      case project::LayerKindLight:
        // A light needs to be visible and the pass must include lights; a nested composition
        // passes its layer's PromoteLights setting here.
        if (layer->IsVisible() && includeLights) AddLight(layer, *project, parentMatrix, args.time, frame, *tree);
        break;
      default:
        break;
    }
  }
}

std::shared_ptr<TriangleList> SceneBuilder::MakeLayerQuad(const LayerBuildArguments& args,
                                                          const LayerMatrix& layerMatrix, const LayerMatrix& placement,
                                                          const LayerMatrixList& samples,
                                                          const LayerQuadRecipe& recipe) {
  const project::AbstractLayer& layer = *args.layer;
  // The layer's opacity travels as the alpha of the env mode's white colour.
  auto mode = std::make_shared<TextureEnvMode>();
  TextureEnvMode::Construct(*mode, 3, project::KavoColor(1.0f, 1.0f, 1.0f, recipe.opacity, false), 0.0f);
  // Each quad takes the next draw-order number from the shared counter, after any numbers already
  // handed out in this walk.
  const int32_t primitiveID = (*args.counter)++;
  TriangleListOptionBytes options;
  options.motionBlur = args.motionBlur ? 1 : 0;
  options.layerVisible = layer.IsVisible() ? 1 : 0;
  options.castShadowsIfLayerDisabled = recipe.castShadowsIfDisabled ? 1 : 0;
  options.castReflectionsIfLayerDisabled = recipe.castReflectionsIfDisabled ? 1 : 0;
  options.includeInDepthMap = recipe.includeInDepthMap ? 1 : 0;
  // A non-null listID replaces the layer's ID; BuildProxyComposition uses this to key the quad by
  // the proxy asset.
  const zytl::ZyID& id = recipe.listID.IsNull() ? layer.ID() : recipe.listID;
  // The list name joins the prefix and the ID. A nested pass uses its embedding layer's ID as the
  // prefix, so the same layer reached by two paths gets two names.
  return CreateQuadTriangleList(args.renderer, primitiveID, layerMatrix, placement, samples, 0.0f, mode,
                                recipe.material, id, args.prefix, args.prefix + id.ToWString(),
                                recipe.properties, recipe.type, options, recipe.depthLayerID,
                                recipe.referencedDepthLayer ? 1 : 0, recipe.autoOrient, 1, nullptr);
}

bool SceneBuilder::InsertLayerQuad(const LayerBuildArguments& args, const std::shared_ptr<TriangleList>& list,
                                   bool adjustment) {
  // Returns false only on cancellation; a null list counts as success and adds nothing.
  if (SceneBuildCancelled(args.renderer)) return false;
  if (!list) return true;
  args.tree->AddTriangleList(list, adjustment ? 1 : 0);
  // Dependencies are registered whenever a cache exists, even one that is switched off.
  if (args.renderer)
    if (CanvasCache* cache = args.renderer->GetCanvasCache().get())
      cache->RegisterDependencies(args.frame, args.prefix, args.layer->ID(), args.renderer->Settings(), {list});
  return true;
}

int32_t SceneBuilder::BuildAssetLayer(LayerBuildArguments& args) {
  const project::AbstractLayer& layer = *args.layer;
  const project::Project& project = *args.project;
  const auto asset = SceneLayerAsset(layer, project);
  // An audio-only asset produces no quad at all.
  if (asset && asset->HasAudio() && !asset->HasVideo()) return 0;

  LayerMatrix base, placement;
  LayerMatrixList samples;
  ComputeLayerWorldMatrices(args.motionBlur, *args.composition, project, args.parentMatrix, args.parentSamples, layer,
                            args.time, args.first, args.last, args.renderer, base, placement, samples);
  const int mode = layer.DimensionMode();
  // An unrolled nested composition becomes no quad; its layers are built straight into this tree
  // under the layer's placement.
  if (asset && asset->Kind() == project::AssetKindComposition && mode == project::DimensionUnrolled) {
    BuildNestedComposition(args, std::static_pointer_cast<project::CompositionAsset>(asset), placement, samples);
    return 0;
  }

  const int32_t rel = layer.GlobalFrameToRelativeTime(args.frame, project.Assets());
  LayerQuadRecipe recipe;
  recipe.opacity = LayerOpacityAtTime(layer, rel);
  const double frameRate = args.composition->Settings().FrameRate();
  // The status selects the material. Inside the media, or when a proxy is used, the real material
  // is made. Outside it, an invalid material with opacity 0 is used. For any other status the
  // material stays null and falls to the offline or no-material case below.
  const int32_t status = MediaFrameStatus(project, asset, &layer, frameRate, args.frame, false);
  const bool proxied = UseProxyMedia(asset, args.renderer);
  if (status == MediaFrame_Inside || proxied) {
    recipe.material = CreateLayerMaterial(args.composition, args.layer, args.project, frameRate, args.frame,
                                          args.first, args.last, layer.BlendMode(), args.renderer, args.context,
                                          args.nesting, 0);
    // A composition material makes the renderer take the enclosing composition's render settings
    // at its frame rate.
    if (recipe.material && recipe.material->Kind() == MaterialKind_Composition && args.renderer)
      args.renderer->ApplyCompositionRenderSettings(args.composition->RenderSettings(), frameRate);
  } else if (status == MediaFrame_Outside) {
    recipe.material = std::make_shared<InvalidLayerMaterial>(InvalidLayerReason_OutsideMedia, std::wstring());
    recipe.opacity = 0.0f;
  }
  if (!recipe.material) {
    if (asset && asset->IsOffline())
      recipe.material = std::make_shared<InvalidLayerMaterial>(InvalidLayerReason_Offline, OfflineObjectText(*asset));
    else
      recipe.material = std::make_shared<InvalidLayerMaterial>(InvalidLayerReason_NoMaterial, std::wstring());
  }
  recipe.autoOrient = layer.OrientationMode() == project::OrientationFacingCamera ? 1 : 0;
  // Once the material exists, a cancelled build stops before the properties are read and before
  // anything is inserted.
  if (SceneBuildCancelled(args.renderer)) return 0;

  recipe.properties = std::make_shared<MaterialProperties>(
      MaterialProperties::ReadAssetLayer(layer, project.Settings().UseLinearColor(), rel));
  const auto* assetLayer = dynamic_cast<const project::AssetLayer*>(&layer);
  recipe.includeInDepthMap = assetLayer && assetLayer->IncludeInDepthMap();
  // True when a sibling effect-3D or model layer uses this layer as its depth layer.
  recipe.referencedDepthLayer = IsReferencedDepthLayer(args, layer);
  recipe.type = mode;
  InsertLayerQuad(args, MakeLayerQuad(args, base, placement, samples, recipe), false);
  return 0;
}

void SceneBuilder::BuildNestedComposition(LayerBuildArguments& args,
                                          const std::shared_ptr<project::CompositionAsset>& nested,
                                          const LayerMatrix& layerMatrix, const LayerMatrixList& samples) {
  // A composition already on the chain is dropped without a quad, so a self-including composition
  // draws nothing at that point.
  if (IsInNestingChain(nested.get(), args.composition.get(), args.nesting)) return;
  // Unrolled, a composition is built into the tree once per path that
  // reaches it: bounded in depth and in number.
  const SceneBuildLevel level(nested.get());
  level.CountBuild();
  LayerMatrix centre;
  // The nested content is centred on the layer; e.g. a 1920x1080 composition is shifted by (960,
  // 540, 0). The shift is applied after the layer matrix and after every blur sample alike.
  centre.Translate(static_cast<float>(nested->Width()) / 2.0f, static_cast<float>(nested->Height()) / 2.0f, 0.0f);
  LayerMatrix matrix = layerMatrix;
  matrix *= centre;
  LayerMatrixList nestedSamples = samples;
  for (auto& sample : nestedSamples) sample *= centre;

  // When the embedding layer itself changed, every nested layer is rebuilt, because each nested
  // list is placed by this layer's matrices.
  bool force = args.forceRebuild;
  if (!force && args.renderer)
    force = LayerChangeState::Compute(args.layer, nullptr, 0, args.renderer->Settings()).rebuild;
  NestingChain chain = args.nesting;
  chain.push_back(args.layer);

  const project::AbstractLayer& layer = *args.layer;
  // BuildAssetLayer calls this for asset layers only, so the static_cast holds there.
  const auto* assetLayer = static_cast<const project::AssetLayer*>(&layer);
  // Maps the parent frame into the nested composition: frame 50, start 20 and offset 5 give frame
  // 35.
  const int32_t frame = args.frame - layer.StartFrame() + assetLayer->Reference()->OffsetFrames();
  // The prefix becomes this layer's ID string, replacing the old prefix, so cache keys of nested
  // layers stay apart for each embedding layer.
  BuildComposition(nested, args.project, frame, matrix, nestedSamples, layer.ID().ToWString(), args.renderer,
                   args.context, assetLayer->PromoteLights(), force, *args.counter, *args.particleOrder,
                   *args.particleOrderCapacity, args.tree, chain);
}

int32_t SceneBuilder::BuildTextLayer(LayerBuildArguments& args) {
  const project::AbstractLayer& layer = *args.layer;
  const project::Project& project = *args.project;
  // The layer's size, and so its origin and masks, is that of the text as
  // it is laid out now.
  LayOutTextLayer(layer, args.renderer);
  LayerMatrix base, placement;
  LayerMatrixList samples;
  ComputeLayerWorldMatrices(args.motionBlur, *args.composition, project, args.parentMatrix, args.parentSamples, layer,
                            args.time, args.first, args.last, args.renderer, base, placement, samples);
  if (SceneBuildCancelled(args.renderer)) return 0;
  // The material depends on the blur window first..last as well as on the frame.
  const double frameRate = args.composition->Settings().FrameRate();
  LayerQuadRecipe recipe;
  recipe.material = CreateLayerMaterial(args.composition, args.layer, args.project, frameRate, args.frame, args.first,
                                        args.last, layer.BlendMode(), args.renderer, args.context, args.nesting, 0);
  // A text layer without its text has nothing to draw.
  if (!recipe.material) return 0;
  const int32_t rel = layer.GlobalFrameToRelativeTime(args.frame, project.Assets());
  recipe.opacity = LayerOpacityAtTime(layer, rel);
  recipe.properties = std::make_shared<MaterialProperties>(
      MaterialProperties::ReadTextLayer(layer, project.Settings().UseLinearColor(), rel));
  const auto* text = dynamic_cast<const project::TextLayer*>(&layer);
  recipe.includeInDepthMap = text && text->IncludeInDepthMap();
  recipe.referencedDepthLayer = IsReferencedDepthLayer(args, layer);
  recipe.type = layer.DimensionMode();
  InsertLayerQuad(args, MakeLayerQuad(args, base, placement, samples, recipe), false);
  return 0;
}

int32_t SceneBuilder::BuildGradeLayer(LayerBuildArguments& args) {
  const project::AbstractLayer& layer = *args.layer;
  const project::Project& project = *args.project;
  LayerMatrix base, placement;
  LayerMatrixList samples;
  ComputeLayerWorldMatrices(args.motionBlur, *args.composition, project, args.parentMatrix, args.parentSamples, layer,
                            args.time, args.first, args.last, args.renderer, base, placement, samples);
  if (SceneBuildCancelled(args.renderer)) return 0;
  const double frameRate = args.composition->Settings().FrameRate();
  LayerQuadRecipe recipe;
  recipe.material = CreateLayerMaterial(args.composition, args.layer, args.project, frameRate, args.frame, args.first,
                                        args.last, layer.BlendMode(), args.renderer, args.context, args.nesting, 0);
  // Unlike a text layer, which returns quietly, a grade layer without a material throws.
  if (!recipe.material) ThrowMissingSupport("grade layers (no grade material)");
  if (SceneBuildCancelled(args.renderer)) return 0;
  const int32_t rel = layer.GlobalFrameToRelativeTime(args.frame, project.Assets());
  recipe.opacity = LayerOpacityAtTime(layer, rel);
  // A grade quad adjusts what lies below it: it never casts nor enters
  // depth maps, whatever its properties say.
  recipe.properties = MaterialProperties::Create();
  recipe.type = layer.DimensionMode();
  // true marks the quad as an adjustment in the tree.
  InsertLayerQuad(args, MakeLayerQuad(args, base, placement, samples, recipe), true);
  return 0;
}

int32_t SceneBuilder::BuildModel3DLayer(LayerBuildArguments& args) {
  // Any layer that is not a model builds nothing.
  const auto model = std::dynamic_pointer_cast<project::Model3DLayer>(args.layer);
  if (!model) return 0;
  const project::Project& project = *args.project;
  const int mode = model->DimensionMode();
  const bool unrolled = mode == project::DimensionUnrolled;

  // In Unrolled mode the geometry joins the enclosing scene: it is placed by
  // the enclosing composition's matrices alone.
  LayerMatrix second;
  LayerMatrixList samples;
  if (unrolled)
    samples = UnrolledModelSamples(args);
  else
    ComputeClipLayerMatrices(args.motionBlur, args.frame, args.time, args.first, args.last, args.renderer, project,
                             *model, *args.composition, args.parentMatrix, args.parentSamples, second, samples);
  if (SceneBuildCancelled(args.renderer)) return 0;

  const int32_t rel = model->GlobalFrameToRelativeTime(args.frame, project.Assets());
  const float opacity = LayerOpacityAtTime(*model, rel);
  Model3DMaterialRequest request;
  request.name = args.prefix + model->ID().ToWString();
  request.layer = model;
  request.composition = args.composition;
  request.textureEnvMode = std::make_shared<TextureEnvMode>();
  // Only an unrolled model carries its opacity in the material's colour. Other modes use 1 here
  // and keep the opacity in the quad's recipe, so it is not applied twice.
  TextureEnvMode::Construct(*request.textureEnvMode, 3,
                            project::KavoColor(1.0f, 1.0f, 1.0f, unrolled ? opacity : 1.0f, false), 0.0f);
  // The request and the quad each get their own properties object, both read from the same model.
  request.properties = std::make_shared<MaterialProperties>(MaterialProperties::ReadModel3DLayer(*model));
  request.parentMatrix = args.parentMatrix;
  request.sampleMatrices = samples;
  request.worldMatrix = second;
  request.project = args.project;
  request.frame = args.frame;
  request.first = args.first;
  request.last = args.last;
  request.blendMode = model->BlendMode();
  request.renderer = args.renderer;
  request.motionBlur = args.motionBlur;
  // The second matrix already holds the parent: a window under parent x
  // second would lie apart from the quad in every nested composition.
  request.useWorldMatrix = !unrolled;
  request.context = args.context;
  request.nesting = args.nesting;
  const std::shared_ptr<Model3DLayerMaterial> material = CreateModel3DLayerMaterial(request);
  // A missing model material means no quad.
  if (SceneBuildCancelled(args.renderer) || !material) return 0;

  LayerQuadRecipe recipe;
  recipe.material = material;
  recipe.opacity = opacity;
  recipe.properties = std::make_shared<MaterialProperties>(MaterialProperties::ReadModel3DLayer(*model));
  recipe.castShadowsIfDisabled = project::StaticValueBool(*model->Properties(), "castShadowsIfLayerDisabled");
  recipe.castReflectionsIfDisabled = project::StaticValueBool(*model->Properties(), "castReflectionsIfLayerDisabled");
  recipe.includeInDepthMap = model->IncludeInDepthMap();
  recipe.depthLayerID = model->DepthLayerID();
  recipe.referencedDepthLayer = IsReferencedDepthLayer(args, *model);
  // An unrolled model joins the scene as model geometry; other modes become a 3D list.
  recipe.type = unrolled ? TriangleListType_Model3D : TriangleListType_3D;
  // The parent matrix is the layer matrix and second is the placement, the reverse of the roles in
  // the other builders.
  const auto list = MakeLayerQuad(args, args.parentMatrix, second, samples, recipe);
  if (!list || SceneBuildCancelled(args.renderer)) return 0;
  // The model's own boxes, not the quad's, bound what it adds to the scene.
  if (unrolled) list->UpdateModelBoundingBoxes();
  // Only a flat model is inserted as an adjustment, matching the reuse path in BuildComposition.
  InsertLayerQuad(args, list, mode == project::DimensionFlat);
  return 0;
}

std::shared_ptr<TriangleList> SceneBuilder::BuildProxyComposition(
    const std::shared_ptr<project::CompositionAsset>& composition, const std::shared_ptr<project::Project>& project,
    Renderer* renderer, MaterialFactoryContext* context, int32_t frame, DrawOrderCounter& counter,
    const NestingChain& nesting) {
  // Returns null unless the composition's proxy is in use; the caller then builds the composition
  // normally.
  if (!composition || !project || !UseProxyMedia(composition, renderer)) return nullptr;
  const std::shared_ptr<project::AbstractAsset> video = composition->Proxy()->VideoAsset();
  const double frameRate = composition->Settings().FrameRate();

  // The temporary layer only carries values: it starts at 0, lasts the composition's frame count,
  // is flat, and is parented to the composition so matrix and depth-layer lookups find it.
  const auto temporary = project::AssetLayer::Create(video, 0);
  temporary->SetEndFrame(composition->Settings().FrameCount());
  temporary->SetDimensionMode(project::DimensionFlat);
  temporary->SetParentComposition(composition);

  LayerBuildArguments args;
  args.composition = composition;
  // A fixed prefix, so the proxy quad's names do not depend on any nesting path.
  args.prefix = L"0";
  args.renderer = renderer;
  args.context = context;
  args.layer = temporary;
  args.frame = frame;
  args.frameRate = frameRate;
  args.project = project;
  args.counter = &counter;
  args.nesting = nesting;
  const int32_t t = temporary->GlobalFrameToRelativeTime(frame, project->Assets());
  // No motion blur: the window is the single instant t.
  args.time = args.first = args.last = t;
  LayerMatrix base, placement;
  LayerMatrixList samples;
  // Identity parent matrix and no parent samples, so the quad is placed by the temporary layer
  // alone.
  ComputeLayerWorldMatrices(false, *composition, *project, LayerMatrix(), {}, *temporary, t, t, t, renderer, base,
                            placement, samples);

  LayerQuadRecipe recipe;
  const int32_t status = MediaFrameStatus(*project, video, nullptr, frameRate, frame, false);
  if (status == MediaFrame_Inside) {
    // A fresh mask list is passed to the material.
    std::shared_ptr<MaskDataList> masks = CreateMaskDataList();
    const int32_t start = temporary->StartFrame();
    const project::AssetReference* reference = temporary->Reference();
    // Times are relative to the temporary layer's start, with the reference offset added for the
    // media frame.
    recipe.material = CreateAssetLayerMaterial(reference->AssetID(), video, project, frameRate, frame, frame - start,
                                               frame - start + reference->OffsetFrames(),
                                               temporary->EndFrame() - start, temporary->BlendMode(), renderer,
                                               context, masks, temporary->Effects(), nesting, 0, false);
    if (recipe.material && recipe.material->Kind() == MaterialKind_Composition && renderer)
      renderer->ApplyCompositionRenderSettings(composition->RenderSettings(), frameRate);
  } else if (status == MediaFrame_Outside) {
    recipe.material = std::make_shared<InvalidLayerMaterial>(InvalidLayerReason_OutsideMedia, std::wstring());
    recipe.opacity = 0.0f;
  }
  if (!recipe.material)
    recipe.material = std::make_shared<InvalidLayerMaterial>(InvalidLayerReason_NoMaterial, std::wstring());

  recipe.properties = std::make_shared<MaterialProperties>(
      MaterialProperties::ReadAssetLayer(*temporary, project->Settings().UseLinearColor(), t));
  recipe.includeInDepthMap = temporary->IncludeInDepthMap();
  // The sibling scan runs over the composition the temporary layer was parented to.
  recipe.referencedDepthLayer = IsReferencedDepthLayer(*temporary, project->Assets());
  recipe.autoOrient = temporary->OrientationMode() == project::OrientationFacingCamera ? 1 : 0;
  recipe.type = temporary->DimensionMode();
  // Keys the list by the proxy asset's ID rather than by the temporary layer.
  recipe.listID = temporary->Reference()->AssetID();
  // The quad is returned without being inserted into any tree or registered with the cache.
  return MakeLayerQuad(args, base, placement, samples, recipe);
}

}  // namespace kavo::lumo::lib
