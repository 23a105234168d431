// Effect-3D layers: the effect's particles become polygon lists, straight
// into the tree when the layer is unrolled, else into the private scene of
// the layer's effect material, shown as one quad.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/geometry/Mask3D.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/Effect3DLayerMaterial.h"
#include "modules/lumo/lumolib/materials/Effect3DLayerMaterialFactory.h"
#include "modules/lumo/lumolib/materials/MaterialFactory.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/Model3DLayerMaterial.h"
#include "modules/lumo/lumolib/materials/Model3DLayerMaterialFactory.h"
#include "modules/lumo/lumolib/materials/ParticleMaterials.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/scene/ParticleCaches.h"
#include "modules/lumo/lumolib/scene/SceneBuilder.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/layers/Effect3DLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/sarvo/Particle3DEffect.h"

namespace kavo::lumo::lib {

namespace project = kavo::project;

namespace {

// Passed as the kind of every particle list made below.
constexpr int32_t kParticleListKind = 1;
// Width and height asked of the default particle material; a particle drawn with it takes the
// material's size.
constexpr int32_t kSpriteSize = 32;

// A null renderer never cancels, so a build without one always runs to the end.
bool ParticleBuildCancelled(const Renderer* renderer) { return renderer && renderer->IsCancelled(); }

// Null without a renderer, or when the renderer's cache is missing or disabled; a null answer
// means no list is remembered and no dependencies are registered.
CanvasCache* ParticleEnabledCanvasCache(const Renderer* renderer) {
  if (!renderer) return nullptr;
  CanvasCache* cache = renderer->GetCanvasCache().get();
  return cache && cache->IsEnabled() ? cache : nullptr;
}

// Emitter offsets: entry g - 1 holds the particles of the groups before g.
// The count is the largest of the first record's group count and the
// groups seen, so no record indexes past the buffer; records of a group
// below 1 take no part (they are skipped when lists are made).
void ParticleGroupOffsets(const project::ParticleList& particles, ParticleOrderBuffer& buffer,
                              uint32_t& capacity) {
  // Only called with a non-empty list, so front() exists; a null first record or a negative group
  // count starts from 0.
  int64_t groups = particles.front() ? std::max(0, particles.front()->groupCount) : 0;
  for (const auto& record : particles)
    if (record) groups = std::max<int64_t>(groups, record->group);
  // Groups 1 to G use entries 0 to G, hence the G + 1 entries below.
  const uint32_t G = static_cast<uint32_t>(groups);
  // The buffer belongs to the composition material and only grows; a new one is not copied into,
  // since every entry is refilled below.
  if (capacity < G + 1) {
    capacity = G + 1;
    buffer = ParticleOrderBuffer(new uint32_t[capacity]);
  }
  uint32_t* counts = buffer.get();
  std::fill(counts, counts + G + 1, 0u);
  for (const auto& record : particles)
    if (record && record->group >= 1)
      counts[record->group] = std::max(counts[record->group], static_cast<uint32_t>(record->ordinal));
  // Running sum: [0, 3, 2] becomes [0, 3, 5], so group 2 starts after group 1's three IDs and
  // entry G holds the total.
  for (uint32_t i = 1; i <= G; ++i) counts[i] += counts[i - 1];
}

// The layer's world matrix and, with motion blur, one matrix per sample time.
void ParticleLayerMatrices(const LayerBuildArguments& args, LayerMatrix& world, LayerMatrixList& samples) {
  const project::AbstractLayer& layer = *args.layer;
  const project::Project& project = *args.project;
  // Parent first, then the layer's own transform at the pass time.
  world = args.parentMatrix;
  world *= layer.WorldTransformationAtTime(args.time, project, true, true, zytl::ZyID(), true);
  samples.clear();
  // Without motion blur the only sample is the world matrix itself.
  if (!args.motionBlur) {
    samples.push_back(world);
    return;
  }
  const std::vector<int32_t> times = LayerSampleTimes(args.renderer, args.first, args.last);
  samples.reserve(times.size());
  for (size_t i = 0; i < times.size(); ++i) {
    // Parent sample i pairs with sample time i; when the parent has fewer samples, its single
    // matrix stands in.
    LayerMatrix m = i < args.parentSamples.size() ? args.parentSamples[i] : args.parentMatrix;
    m *= layer.WorldTransformationAtTime(times[i], project, true, true, zytl::ZyID(), true);
    samples.push_back(m);
  }
}

// The effect's particles for the frame, with the surface detached. With
// motion blur on the layer (even when the window is off) the effect
// generates the span the shutter covers; then time, first and last are
// those of the shutter from here on.
void GenerateParticles(LayerBuildArguments& args, project::Abstract3DEffect& effect, int32_t& time, int32_t& first,
                       int32_t& last, project::ParticleList& out) {
  Renderer& renderer = *args.renderer;
  const project::AbstractLayer& layer = *args.layer;
  const project::AssetList& assets = args.project->Assets();
  const int32_t start = layer.StartFrame();
  // Held here so the surface outlives the Rebind guard below, which is declared later and so
  // destroyed first.
  const std::shared_ptr<CanvasSurface> surface = renderer.Surface();
  if (surface) surface->Unbind(false);
  // Rebinds the surface on every way out, including the early return and exceptions thrown by
  // generation.
  struct Rebind {
    CanvasSurface* surface;
    ~Rebind() {
      if (surface) surface->Bind();
    }
  } rebind{surface.get()};
  // Neither the pass nor the layer blurs: only the frame is generated, as an offset from the
  // layer's start frame.
  if (!args.motionBlur && !layer.IsMotionBlurEnabled()) {
    effect.Generate(&renderer, args.project, args.composition, args.layer, args.frame - start, out);
    return;
  }
  // Only the layer blurs: the window comes from the renderer's shutter interval for the layer
  // time.
  if (!args.motionBlur) {
    int end = 0;
    renderer.MotionBlur()->ShutterInterval(time, end, first, last);
  }
  // The span ends at the window's last instant rounded up to a whole global sub-frame and reaches
  // back the window's length rounded down plus one: last at 10.2 and a length of 1.5 sub-frames
  // give end 11 and length 2, so with start frame 4 the effect generates 5 to 7.
  const int32_t spanEnd = static_cast<int32_t>(std::ceil(layer.RelativeTimeToGlobalSubFrame(last, assets)));
  const int32_t spanLength =
      static_cast<int32_t>(std::floor(layer.RelativeTimeToRelativeSubFrame(last - first, assets))) + 1;
  effect.GenerateSpan(&renderer, args.project, args.composition, args.layer, spanEnd - spanLength - start,
                      spanEnd - start, args.frame - start, out);
}

// The layer's properties with the occlusion and environment settings of a
// model that shows on a particle.
std::shared_ptr<MaterialProperties> ModelSourceProperties(const MaterialProperties& layerProperties,
                                                         const project::Model3DLayer& model) {
  // A copy, so the layer's own properties stay unchanged for the other particles.
  auto adjusted = std::make_shared<MaterialProperties>(layerProperties);
  const MaterialProperties own = MaterialProperties::ReadModel3DLayer(model);
  // The model's ambient occlusion replaces the layer's only when the model casts or receives it;
  // likewise the environment map, only when the model's type is not the default.
  if (own.CastAmbientOcclusion() || own.ReceiveAmbientOcclusion()) adjusted->SetAmbientOcclusion(own.AmbientOcclusion());
  if (own.environmentMapType != kDefaultEnvironmentMapType) {
    adjusted->SetEnvironmentMapType(own.environmentMapType);
    adjusted->SetEnvironmentMapLayer(own.EnvironmentMapLayer());
  }
  return adjusted;
}

}  // namespace

// Percentages to shading: the first gives the lit flag and amount/100. The second's strength rises
// as 2v up to v = 0.5 and nine times as steeply after that, so 25 gives 0.5, 50 gives 1.0 and 100
// gives 5.5. A second value of 0 or below is only divided by 100, and its shines flag is 0.
ParticleShading MakeParticleShading(float firstPercentage, float secondPercentage) {
  ParticleShading shading;
  shading.lit = firstPercentage > 0.0f ? 1 : 0;
  shading.amount = firstPercentage / 100.0f;
  shading.shines = secondPercentage > 0.0f ? 1 : 0;
  float v = secondPercentage / 100.0f;
  if (secondPercentage > 0.0f) v = v <= 0.5f ? 2.0f * v : (v - 0.5f) * 9.0f + 1.0f;
  shading.strength = v;
  return shading;
}

int32_t SceneBuilder::BuildEffect3DLayer(LayerBuildArguments& args) {
  const std::shared_ptr<project::AbstractLayer>& layerPtr = args.layer;
  const auto* effectLayer = dynamic_cast<const project::Effect3DLayer*>(layerPtr.get());
  // Any other layer kind adds nothing and leaves the counter as it was.
  if (!effectLayer) return 0;
  const project::AbstractLayer& layer = *layerPtr;
  const project::Project& project = *args.project;
  const project::AssetList& assets = project.Assets();
  Renderer* renderer = args.renderer;
  const std::shared_ptr<project::Abstract3DEffect> effect = effectLayer->Effect();
  const int mode = layer.DimensionMode();
  const bool unrolled = mode == project::DimensionUnrolled;
  // Copies, because generation with motion blur replaces them with the shutter's window, and every
  // later step uses the replaced values.
  int32_t time = args.time, first = args.first, last = args.last;

  // 1-2. Matrices and generation; without a renderer there are no particles.
  LayerMatrix world;
  LayerMatrixList layerSamples;
  project::ParticleList particles;
  // Without a renderer, world stays default, no particle exists and the loop below does nothing.
  if (renderer) {
    ParticleLayerMatrices(args, world, layerSamples);
    if (effect) GenerateParticles(args, *effect, time, first, last, particles);
    // A cancel during generation returns before the counter moves.
    if (renderer->IsCancelled()) return 0;
  }

  // 3. What every particle shares.
  const int32_t rel = layer.GlobalFrameToRelativeTime(args.frame, assets);
  std::shared_ptr<Mask3D> mask;
  // Only a particle effect (matching GUID and class) gets a mask, built from its deflectors and
  // forces in world space; every list of the call shares it, and other effects get none.
  if (effect && effect->GUID() == sarvo::EffectGUID::Particle3DEffect)
    if (const auto* particleEffect = dynamic_cast<const sarvo::Particle3DEffect*>(effect.get()))
      mask = std::make_shared<Mask3D>(world, particleEffect->Deflectors(), particleEffect->Forces(), rel);
  const float opacity = LayerOpacityAtTime(layer, rel);
  const auto defaultMaterial = CreateDefaultParticleMaterial(kSpriteSize, kSpriteSize, 1.0, 0, 1, args.nesting);
  const auto previewMaterial = CreatePreviewParticleMaterial(args.nesting, 0);
  // IDs run from here: start + ordinal + the offset of the groups before the record's group.
  const int32_t start = *args.counter;
  // The offsets need a front record; with no particles the buffer is left as it was, and it is
  // never read because the loop body never runs.
  if (!particles.empty()) ParticleGroupOffsets(particles, *args.particleOrder, *args.particleOrderCapacity);
  // May be null when no buffer was ever allocated; the ID step then uses offset 0.
  const uint32_t* counts = args.particleOrder->get();
  const bool linear = project.Settings().UseLinearColor();
  const auto properties =
      std::make_shared<MaterialProperties>(MaterialProperties::ReadEffect3DLayer(layer, linear, rel));
  const RendererSettings* settings = renderer ? &renderer->Settings() : nullptr;
  // 0 without a renderer.
  const int32_t sceneOption = settings ? settings->sceneOption : 0;
  // Both caches last one call: particles that share an image path, or a source layer and frame,
  // with the same blend mode share one material.
  ParticleImageCache imageCache;
  ParticleSourceCache sourceCache;
  TriangleListVector effectLists;
  TriangleListVector remembered;
  CanvasCache* canvasCache = ParticleEnabledCanvasCache(renderer);

  // Shared by every particle list and mirrored in the quad recipe below.
  TriangleListOptionBytes options;
  options.motionBlur = args.motionBlur ? 1 : 0;
  options.layerVisible = layer.IsVisible() ? 1 : 0;
  options.castShadowsIfLayerDisabled = project::StaticValueBool(*layer.Properties(), "castShadowsIfLayerDisabled");
  options.castReflectionsIfLayerDisabled =
      project::StaticValueBool(*layer.Properties(), "castReflectionsIfLayerDisabled");
  options.includeInDepthMap = effectLayer->IncludeInDepthMap() ? 1 : 0;
  const uint8_t referenced = IsReferencedDepthLayer(args, layer) ? 1 : 0;
  const std::wstring secondName = args.prefix + layer.ID().ToWString();
  const double frameRate = args.composition->Settings().FrameRate();
  // After a composition-kind material is made, the renderer is given the composition's render
  // settings at its frame rate.
  auto applyComposition = [&](const std::shared_ptr<AbstractMaterial>& material) {
    if (material && renderer && material->Kind() == MaterialKind_Composition)
      renderer->ApplyCompositionRenderSettings(args.composition->RenderSettings(), frameRate);
  };

  // 4. One list per particle.
  int32_t highest = start;
  LayerMatrix particleMatrix;
  LayerMatrixList particleSamples;
  for (const auto& recordPtr : particles) {
    // Cancellation is checked per particle; a cancelled build returns with the counter unchanged.
    if (ParticleBuildCancelled(renderer)) return 0;
    // Records of a group below 1 have no offset entry and are skipped.
    if (!recordPtr || recordPtr->group < 1) continue;
    project::ParticleData& record = *recordPtr;

    project::KavoColor colour = record.color;
    // Layer opacity scales each particle's own alpha: alpha 0.8 at 50% opacity draws at 0.4.
    colour.SetA(colour.A() * opacity);
    std::shared_ptr<TextureEnvMode> textureMode = std::make_shared<TextureEnvMode>();
    TextureEnvMode::Construct(*textureMode, record.textureMode, colour, record.textureValue);
    TriangleListCallerData shading{};
    const ParticleShading shadingRecord = MakeParticleShading(record.firstShading, record.secondShading);
    // The shading record travels as raw bytes in the list's caller data.
    std::memcpy(shading.data(), &shadingRecord, sizeof shadingRecord);

    int32_t sourceFirst = first, sourceLast = last;
    // A source layer under motion blur uses its own shutter window, taken from its source frame in
    // its relative time; otherwise the layer's window applies.
    if (record.sourceLayer && args.motionBlur) {
      int sourceTime = record.sourceLayer->GlobalFrameToRelativeTime(record.sourceFrame, assets), end = 0;
      renderer->MotionBlur()->ShutterInterval(sourceTime, end, sourceFirst, sourceLast);
    }

    std::shared_ptr<AbstractMaterial> material;
    // The layer's properties, or a copy adjusted for a model source.
    std::shared_ptr<MaterialProperties> listProperties = properties;
    // Materials are made only with a renderer, and for a preview particle only under scene option
    // 1; otherwise the default material below is used.
    if (renderer && (!record.previewFlag || sceneOption == 1)) {
      // An image path wins over a source layer.
      if (!record.imagePath.empty()) {
        auto makeImageMaterial = [&](const std::shared_ptr<project::AbstractAsset>& asset) {
          auto made = CreateAssetLayerMaterial(zytl::ZyID(), asset, args.project, frameRate, args.frame, args.frame,
                                               args.frame, 1, record.blendMode, renderer, args.context,
                                               CreateMaskDataList(), MaterialEffectList{}, args.nesting, 1, true);
          applyComposition(made);
          return made;
        };
        const auto cached = imageCache.find(record.imagePath);
        // First use of a path in this call: the asset comes from the renderer's map, which is kept
        // across passes and filled on first need, and the new material is registered under the
        // path.
        if (cached == imageCache.end()) {
          std::shared_ptr<project::ImageAsset>& asset = renderer->ParticleImageAssets()[record.imagePath];
          // operator[] left an empty entry; a failed creation keeps it empty, so a later particle
          // tries again.
          if (!asset) asset = project::ImageAsset::Create(record.imagePath);
          if (asset) material = makeImageMaterial(asset);
          if (material) RegisterSourceMaterials(record.imagePath, asset, material, imageCache);
        } else {
          // A path already seen: the material with the record's blend mode, else a new one over
          // the cached asset, added to the path's set.
          material = FindSourceMaterial(cached->second, record.blendMode);
          if (!material) {
            material = makeImageMaterial(cached->second.source);
            if (material) AddSourceMaterial(cached->second, material);
          }
        }
      } else if (record.sourceLayer) {
        // One entry per source layer ID and source frame, holding one material per blend mode; the
        // loop keeps the last match.
        std::vector<std::shared_ptr<AbstractMaterial>>& made =
            sourceCache[record.sourceLayer->ID()][record.sourceFrame];
        for (const auto& candidate : made)
          if (candidate->BlendMode() == record.blendMode) material = candidate;
        const auto model = std::dynamic_pointer_cast<project::Model3DLayer>(record.sourceLayer);
        // Model materials are never stored in the cache, so each model particle gets its own.
        if (!material && model) {
          // A model source gets a material of its own, placed by the particle.
          record.width = record.height = 0.0f;
          ComputeParticleMatrices(record, world, layerSamples, args.motionBlur, layer, project, time, first, last,
                                  renderer, particleMatrix, particleSamples);
          record.width = static_cast<float>(model->Width(assets));
          record.height = static_cast<float>(model->Height(assets));
          // Used for the list only when the layer is unrolled; otherwise the layer's properties
          // are used.
          listProperties = ModelSourceProperties(*properties, *model);
          Model3DMaterialRequest request;
          request.name = args.prefix + model->ID().ToWString();
          request.layer = model;
          request.composition = args.composition;
          request.textureEnvMode = textureMode;
          request.properties = listProperties;
          request.parentMatrix = particleMatrix;
          request.sampleMatrices = particleSamples;
          request.project = args.project;
          request.frame = record.sourceFrame;
          request.first = sourceFirst;
          request.last = sourceLast;
          request.blendMode = model->BlendMode();
          request.renderer = renderer;
          request.motionBlur = args.motionBlur;
          request.useWorldMatrix = true;
          request.context = args.context;
          request.nesting = args.nesting;
          material = CreateModel3DLayerMaterial(request);
          // The model list is drawn with texture mode 0 instead of the particle's own mode.
          textureMode = TextureEnvMode::Create(0);
        } else if (!material) {
          // Other source layers: one material per layer, frame and blend mode; a null result is
          // not cached, so it is asked for again.
          material = CreateLayerMaterial(args.composition, record.sourceLayer, args.project, frameRate,
                                         record.sourceFrame, sourceFirst, sourceLast, record.blendMode, renderer,
                                         args.context, args.nesting, 1);
          applyComposition(material);
          if (material) made.push_back(material);
        }
      }
    }

    int32_t width = 0, height = 0;
    Point2 lower{0.0f, 0.0f}, upper{1.0f, 1.0f};
    // With a material, the record supplies the size and texture corners; without one, the default
    // material's size is written back into the record.
    if (material) {
      width = static_cast<int32_t>(record.width);
      height = static_cast<int32_t>(record.height);
      lower = record.firstTextureCorner;
      upper = record.secondTextureCorner;
    } else {
      material = defaultMaterial;
      width = material->Width();
      height = material->Height();
      record.width = static_cast<float>(width);
      record.height = static_cast<float>(height);
    }
    // Under scene option 0 a preview particle is drawn with the preview material, at the size
    // chosen above.
    if (record.previewFlag && sceneOption == 0) material = previewMaterial;

    // Computed only after the record's size is settled.
    ComputeParticleMatrices(record, world, layerSamples, args.motionBlur, layer, project, time, first, last, renderer,
                            particleMatrix, particleSamples);

    // Unsigned arithmetic: start 100, group 2 with offset 3 and ordinal 1 give ID 104.
    const uint32_t offset = counts ? counts[record.group - 1] : 0u;
    const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(record.ordinal) + offset);
    // Raised before the null check below, so the ID of a list that fails still stays reserved.
    highest = std::max(highest, id);

    auto list = CreatePolygonTriangleList(
        renderer, kParticleListKind, id, lower, upper, width, height, args.parentMatrix, particleMatrix,
        particleSamples, record.passFloat, textureMode, shading, material, layer.ID(), args.prefix, secondName,
        unrolled ? listProperties : properties, TriangleListType_3D, options, effectLayer->DepthLayerID(), referenced, record.firstPassInt,
        record.secondPassInt, record.passByte, mask);
    if (!list) continue;
    // Flat and plane layers keep only renderable polygons for the effect material; unrolled layers
    // go straight into the tree, remembered for the cache first.
    if (!unrolled) {
      if (list->IsRenderablePolygon()) effectLists.push_back(std::move(list));
    } else {
      if (canvasCache) remembered.push_back(list);
      // Checked again right before insertion, so a cancelled pass adds nothing more.
      if (ParticleBuildCancelled(renderer)) return 0;
      args.tree->AddTriangleList(list, 0);
    }
  }

  // 5. The next ID after the particles.
  *args.counter = highest + 1;

  // 6. Flat and plane layers: the particles' scene as one quad (none when
  // no particle can be drawn).
  if (!unrolled && !(renderer && effectLists.empty())) {
    // Reached only for flat and plane layers. With a renderer and no renderable list there is no
    // quad, but without a renderer the quad is made over an empty set. The counter has already
    // moved to one past the highest ID, so it advances by one even with no particles.
    LayerMatrix second;
    LayerMatrixList secondSamples;
    // The quad's placement comes from the composition's clip matrices, not from world.
    ComputeClipLayerMatrices(args.motionBlur, args.frame, time, first, last, renderer, project, layer,
                             *args.composition, args.parentMatrix, args.parentSamples, second, secondSamples);
    const auto effectLayerPtr = std::static_pointer_cast<project::Effect3DLayer>(layerPtr);
    LayerQuadRecipe recipe;
    // The effect material draws the collected lists as its own scene, over the possibly
    // shutter-adjusted first and last.
    recipe.material = CreateEffect3DLayerMaterial(effectLists, effectLayerPtr, args.composition, args.parentMatrix,
                                                  second, args.project, args.frame, first, last, layer.BlendMode(),
                                                  renderer, args.nesting);
    if (ParticleBuildCancelled(renderer)) return 0;
    recipe.opacity = opacity;
    recipe.properties = properties;
    recipe.castShadowsIfDisabled = options.castShadowsIfLayerDisabled != 0;
    recipe.castReflectionsIfDisabled = options.castReflectionsIfLayerDisabled != 0;
    recipe.includeInDepthMap = options.includeInDepthMap != 0;
    recipe.referencedDepthLayer = referenced != 0;
    recipe.depthLayerID = effectLayer->DepthLayerID();
    // 1 only when the layer faces the camera.
    recipe.autoOrient = layer.OrientationMode() == project::OrientationFacingCamera ? 1 : 0;
    recipe.type = TriangleListType_3D;
    const auto quad = MakeLayerQuad(args, args.parentMatrix, second, secondSamples, recipe);
    if (quad) {
      if (canvasCache) remembered.push_back(quad);
      if (ParticleBuildCancelled(renderer)) return 0;
      // Flat layers insert with 1, plane layers with 0.
      args.tree->AddTriangleList(quad, mode == project::DimensionFlat ? 1 : 0);
    }
  }

  // 7. The lists a later build may reuse.
  if (canvasCache)
    canvasCache->RegisterDependencies(args.frame, args.prefix, layer.ID(), *settings, remembered);
  // Before returning, the remembered lists (the particles when unrolled, else the quad) are
  // registered under the layer's key; settings is non-null there, because an enabled cache implies
  // a renderer.
  return 0;
}

}  // namespace kavo::lumo::lib
