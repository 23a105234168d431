/*
 * Chooses and builds the material a layer or asset is drawn with. CreateLayerMaterial branches on
 * the layer kind. Text and grade layers get their own materials. Asset layers resolve their asset,
 * work out the source frame from in-point, speed and a frame-count bound, decide on mipmaps and
 * pass on to CreateAssetLayerMaterial. That function and CreateProxyMaterial both go through the
 * private AssetMaterial, which turns frames into milliseconds, fills a MaterialBaseArguments and
 * branches on the asset kind. Its proxyAllowed flag is true only on the first path, so a proxy
 * material is built at most one level deep.
 */
#include "modules/lumo/lumolib/materials/MaterialFactory.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <boost/variant/get.hpp>

#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/GradeLayerMaterial.h"
#include "modules/lumo/lumolib/materials/ImageLayerMaterial.h"
#include "modules/lumo/lumolib/materials/InvalidLayerMaterial.h"
#include "modules/lumo/lumolib/materials/LayerContentSize.h"
#include "modules/lumo/lumolib/materials/MaskDataFrames.h"
#include "modules/lumo/lumolib/materials/MaterialBaseArguments.h"
#include "modules/lumo/lumolib/materials/MediaFrameStatus.h"
#include "modules/lumo/lumolib/materials/SolidLayerMaterial.h"
#include "modules/lumo/lumolib/materials/TextBoxMaterial.h"
#include "modules/lumo/lumolib/materials/UseProxyMedia.h"
#include "modules/lumo/lumolib/materials/VideoLayerMaterial.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/assets/AssetKind.h"
#include "siblings/project/assets/AssetProxy.h"
#include "siblings/project/assets/AssetReference.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/assets/SolidAsset.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/GradeLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/project/AudioVideoSettings.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::lumo::lib {

namespace project = kavo::project;

namespace {

int32_t ToInt(double value) {
  // NaN is the only value unequal to itself, so it yields 0 instead of reaching the cast.
  if (!(value == value)) return 0;
  return static_cast<int32_t>(std::clamp(value, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                         static_cast<double>(std::numeric_limits<int32_t>::max())));
}

// An empty list filled with the layer's masks for the frames first..last
// when a renderer draws them.
std::shared_ptr<MaskDataList> LayerMasks(const project::AbstractLayer& layer, const project::Project& project,
                                         const Renderer* renderer, int32_t first, int32_t last) {
  std::shared_ptr<MaskDataList> masks = CreateMaskDataList();
  // Without a renderer no mask data is built, and the list is handed back still empty.
  if (renderer) {
    int32_t width = 0, height = 0;
    // The layer's content size is the width and height the mask shapes are built against for every
    // frame in first..last.
    GetLayerContentSize(layer, project, width, height);
    BuildMaskDataForFrames(layer.Masks(), width, height, renderer, first, last, masks.get());
  }
  return masks;
}

// Mipmaps for a layer whose picture is drawn smaller than it is, or that is
// drawn in 3D at all.
bool LayerNeedsMipmaps(const project::AbstractLayer& layer, const project::Project& project,
                       const project::CompositionAsset& composition, const project::AbstractAsset& asset,
                       int32_t compositionTime) {
  // Any dimension mode other than flat asks for mipmaps before the transform is even evaluated.
  if (layer.DimensionMode() != project::DimensionFlat) return true;
  // The world transform is sampled at the layer-relative time, which is the composition time minus
  // the layer's start time.
  const auto m = layer.WorldTransformationAtTime(compositionTime - layer.StartTime(project.Assets()), project, true,
                                                 true, zytl::ZyID(), true);
  const double compositionAspect = composition.Settings().PixelAspectRatioValue();
  // The first axis is corrected by the asset's pixel aspect relative to the composition's. A
  // composition aspect of 0 or below falls back to 1, which avoids dividing by it.
  const double aspect = compositionAspect > 0.0 ? asset.PixelAspectRatioValue() / compositionAspect : 1.0;
  // row0 and row1 are the squared lengths of the values at indices 0,4,8 and 1,5,9, summed in
  // double. A uniform 50 % scale gives 0.25 for each, below kUnit, so mipmaps are on; 100 % gives
  // 1.0 and they stay off.
  const double row0 = double{m[0]} * m[0] + double{m[4]} * m[4] + double{m[8]} * m[8];
  const double row1 = double{m[1]} * m[1] + double{m[5]} * m[5] + double{m[9]} * m[9];
  // A turned layer at 100 % has rows a rounding error short of 1.
  constexpr double kUnit = 1.0 - 1e-5;
  // Either axis coming out short is enough to turn mipmaps on.
  return row0 * aspect < kUnit || row1 < kUnit;
}

std::shared_ptr<AbstractMaterial> AssetMaterial(const zytl::ZyID& materialID,
                                                const std::shared_ptr<project::AbstractAsset>& asset,
                                                const std::shared_ptr<project::Project>& project, double frameRate,
                                                int32_t compositionFrame, int32_t layerFrame, int32_t sourceFrame,
                                                int32_t layerFrameCount, int32_t blendMode, Renderer* renderer,
                                                MaterialFactoryContext* context, std::shared_ptr<MaskDataList> masks,
                                                const MaterialEffectList& effects, const NestingChain& nesting,
                                                int32_t cacheMode, bool generateMipmaps, bool proxyAllowed) {
  if (!asset) return nullptr;
  // proxied is worked out once. Unavailable media is refused only when a renderer is given and no
  // proxy stands in, so without a renderer a material is still built for offline media.
  const bool proxied = proxyAllowed && UseProxyMedia(asset, renderer);
  if (!asset->IsMediaAvailable() && renderer && !proxied) return nullptr;
  const double ms = project::AudioVideoSettings::MsPerFrame(frameRate);

  MaterialBaseArguments base;
  // Times are the frame times the milliseconds per frame, saturated by ToInt: for example, frame 3
  // at 40 ms per frame gives 120.
  base.compositionTime = ToInt(compositionFrame * ms);
  base.layerTime = ToInt(layerFrame * ms);
  base.compositionFrame = compositionFrame;
  base.layerFrame = layerFrame;
  base.layerFrameCount = layerFrameCount;
  base.blendMode = blendMode;
  base.masks = std::move(masks);
  base.effects = effects;
  base.cacheMode = cacheMode;
  base.generateMipmaps = generateMipmaps;
  base.nesting = nesting;
  // The proxy's own media never takes a proxy in turn: a proxy chain that
  // loops would not end.
  std::shared_ptr<AbstractMaterial> proxy;
  // CreateProxyMaterial comes back into AssetMaterial with proxyAllowed false, which ends the
  // recursion. The proxy material gets its own shared_ptr to the same mask list as this one.
  if (renderer && proxyAllowed)
    proxy = CreateProxyMaterial(asset, project, frameRate, compositionFrame, layerFrame, sourceFrame,
                                layerFrameCount, blendMode, renderer, context, base.masks, effects, nesting,
                                generateMipmaps);

  // Only the composition and media branches pass the proxy on. Kinds not listed yield no material.
  switch (asset->Kind()) {
    case project::AssetKindImage: {
      auto image = std::static_pointer_cast<project::ImageAsset>(asset);
      // For an image only the pixel aspect is filled here, so width and height stay at their
      // default of 0 in the arguments.
      base.pixelAspect = static_cast<float>(image->PixelAspectRatio());
      return std::make_shared<ImageLayerMaterial>(base, image);
    }
    case project::AssetKindSolid: {
      auto solid = std::static_pointer_cast<project::SolidAsset>(asset);
      base.width = solid->Width();
      base.height = solid->Height();
      base.pixelAspect = static_cast<float>(solid->PixelAspectRatio());
      return std::make_shared<SolidLayerMaterial>(base, solid->Color(), solid);
    }
    case project::AssetKindComposition: {
      auto nested = std::static_pointer_cast<project::CompositionAsset>(asset);
      // The source frame is rescaled into the nested composition's own frame rate. This material
      // takes its arguments one by one rather than as MaterialBaseArguments.
      const int32_t frame = NestedCompositionFrame(sourceFrame, nested->Settings().FrameRate(), frameRate);
      return std::make_shared<CompositionLayerMaterial>(
          materialID, nested, project, frame, base.compositionTime, base.layerTime, base.compositionFrame,
          base.layerFrame, base.layerFrameCount, base.blendMode, renderer, context, base.masks, base.effects,
          std::move(proxy), base.cacheMode, base.generateMipmaps, base.nesting);
    }
    case project::AssetKindMedia: {
      auto media = std::static_pointer_cast<project::MediaAsset>(asset);
      std::shared_ptr<project::MediaVideoStream> stream = media->VideoStream();
      // Offline media reaches this point only when proxied or without a renderer. In that case the
      // stream comes from the proxy's video asset, but only if that asset is a MediaAsset;
      // otherwise the stream is null and the aspect falls back to 1.0.
      if (!media->IsMediaAvailable()) {
        const auto proxyAsset = media->Proxy();
        const auto proxyMedia =
            proxyAsset ? std::dynamic_pointer_cast<project::MediaAsset>(proxyAsset->VideoAsset()) : nullptr;
        stream = proxyMedia ? proxyMedia->VideoStream() : nullptr;
      }
      base.pixelAspect = static_cast<float>(stream ? stream->AspectRatio() : 1.0);
      base.proxyMaterial = std::move(proxy);
      return std::make_shared<VideoLayerMaterial>(base, materialID, media, frameRate, sourceFrame);
    }
    default:
      return nullptr;
  }
}

}  // namespace

int32_t FrameToCompositionMs(int32_t frame, const project::AbstractLayer& layer, const project::Project& project) {
  // The composition is looked up by the layer's parent ID, and its own milliseconds per frame are
  // used, not a rate passed in by the caller.
  auto composition = project.Assets().GetByIDAs<project::CompositionAsset>(layer.ParentCompositionID());
  if (!composition) return 0;
  return ToInt(frame * composition->Settings().MsPerFrame());
}

double AssetLayerSpeed(const project::PropertyManager& properties) {
  return boost::get<double>(properties.StaticValue("speed"));
}

int32_t SourceFrameOfLayer(int32_t inPoint, int32_t relativeFrame, double speed, int64_t bound) {
  // ToInt saturates before widening, so s always fits in int32. Example: in-point 10, relative
  // frame 5, speed 2 gives 30; a bound of 20 clamps it to 19, a bound of 0 gives 0, and a bound of
  // -1 leaves 30.
  int64_t s = ToInt((static_cast<double>(inPoint) + relativeFrame) * speed);
  if (bound >= 0) s = std::min<int64_t>(s, bound > 0 ? bound - 1 : 0);
  // A negative result, for example speed -1 with a sum of 5 giving -5, is raised to frame 0.
  return static_cast<int32_t>(std::max<int64_t>(s, 0));
}

int32_t NestedCompositionFrame(int32_t sourceFrame, double nestedRate, double frameRate) {
  // A NaN, infinite or zero timeline rate, a non-finite nested rate, or equal rates leave the
  // frame unscaled.
  if (!(std::isfinite(frameRate) && frameRate != 0.0) || !std::isfinite(nestedRate) || nestedRate == frameRate)
    return sourceFrame;
  // Example: source frame 10 with a nested rate of 50 in a 25 fps timeline gives 20.
  return ToInt(nestedRate / frameRate * sourceFrame);
}

std::shared_ptr<AbstractMaterial> CreateLayerMaterial(const std::shared_ptr<project::CompositionAsset>& composition,
                                                      const std::shared_ptr<project::AbstractLayer>& layer,
                                                      const std::shared_ptr<project::Project>& project,
                                                      double frameRate, int32_t frame, int32_t firstMaskFrame,
                                                      int32_t lastMaskFrame, int32_t blendMode, Renderer* renderer,
                                                      MaterialFactoryContext* context, const NestingChain& nesting,
                                                      int32_t cacheMode) {
  // Both the layer and the project are dereferenced below, so either one missing means no
  // material.
  if (!layer || !project) return nullptr;
  // Computed once here for all three kinds. It is 0 when the project lacks the layer's parent
  // composition.
  const int32_t compositionTime = FrameToCompositionMs(frame, *layer, *project);
  switch (layer->Kind()) {
    case project::LayerKindText: {
      const auto* textLayer = dynamic_cast<const project::TextLayer*>(layer.get());
      // A text layer must really be a TextLayer and must hold a text object.
      if (!textLayer || !textLayer->Text()) return nullptr;
      // The text is laid out with the renderer before the masks and the material are built.
      LayOutTextLayer(*textLayer, renderer);
      std::shared_ptr<MaskDataList> masks = LayerMasks(*layer, *project, renderer, firstMaskFrame, lastMaskFrame);
      // Layer frame and frame count are counted from the layer's start frame: frame 40 of a layer
      // spanning 30..90 gives layer frame 10 of 60.
      const int32_t layerTime = layer->GlobalFrameToRelativeTime(frame, project->Assets());
      return std::make_shared<TextBoxMaterial>(composition, textLayer->Text(), renderer, compositionTime, layerTime,
                                               frame, frame - layer->StartFrame(),
                                               layer->EndFrame() - layer->StartFrame(), blendMode, std::move(masks),
                                               layer->Effects(), layer->GeometryEffects(), layer->BehaviorEffects(),
                                               nesting, cacheMode);
    }
    case project::LayerKindGrade: {
      const auto grade = std::dynamic_pointer_cast<project::GradeLayer>(layer);
      // The layer kind alone is not trusted; the cast must also succeed.
      if (!grade) return nullptr;
      MaterialBaseArguments base;
      base.width = grade->Width();
      base.height = grade->Height();
      // A grade material always gets a pixel aspect of 1, and its size comes from the grade layer
      // itself.
      base.pixelAspect = 1.0f;
      base.compositionTime = compositionTime;
      base.layerTime = layer->GlobalFrameToRelativeTime(frame, project->Assets());
      base.compositionFrame = frame;
      base.layerFrame = frame - layer->StartFrame();
      base.layerFrameCount = layer->EndFrame() - layer->StartFrame();
      base.blendMode = blendMode;
      base.masks = LayerMasks(*layer, *project, renderer, firstMaskFrame, lastMaskFrame);
      base.effects = layer->Effects();
      base.cacheMode = cacheMode;
      base.nesting = nesting;
      return std::make_shared<GradeLayerMaterial>(base, composition, grade);
    }
    case project::LayerKindAsset: {
      const project::AssetReference* reference = layer->Reference();
      // An asset layer needs both a reference and a composition, because the mipmap test reads the
      // composition's pixel aspect.
      if (!reference || !composition) return nullptr;
      const std::shared_ptr<project::AbstractAsset> asset = reference->Resolve(project->Assets());
      if (!asset) return nullptr;
      std::shared_ptr<MaskDataList> masks = LayerMasks(*layer, *project, renderer, firstMaskFrame, lastMaskFrame);
      const double speed = AssetLayerSpeed(*layer->Properties());
      const int32_t relativeFrame = frame - layer->StartFrame();
      // The bound is the media's own frame count: with a proxy the proxy's;
      // without, the layer's longest span at its speed.
      int64_t bound = -1;
      // With a proxy, the bound is the proxy's frame count at the timeline rate, whatever the
      // speed.
      if (UseProxyMedia(asset, renderer)) {
        bound = AssetFrameCount(*asset->Proxy()->VideoAsset(), frameRate);
      } else if (const auto* assetLayer = dynamic_cast<const project::AssetLayer*>(layer.get())) {
        const int64_t n = assetLayer->MaxLength(project->Assets(), frameRate, false);
        // MaxLength returns -1 when there is no length, and the bound then stays -1, meaning
        // unbounded. Otherwise the length is scaled by the absolute speed and rounded: 100 frames
        // at speed 0.5 gives a bound of 50, which allows source frames 0..49. Layers that are not
        // an AssetLayer stay unbounded.
        if (n != -1) bound = std::llround(static_cast<double>(n) * std::fabs(speed));
      }
      const int32_t sourceFrame = SourceFrameOfLayer(reference->OffsetFrames(), relativeFrame, speed, bound);
      // The mipmap decision uses the composition time in milliseconds, not the frame.
      const bool mipmaps = LayerNeedsMipmaps(*layer, *project, *composition, *asset, compositionTime);
      return CreateAssetLayerMaterial(layer->ID(), asset, project, frameRate, frame, relativeFrame, sourceFrame,
                                      layer->EndFrame() - layer->StartFrame(), blendMode, renderer, context,
                                      std::move(masks), layer->Effects(), nesting, cacheMode, mipmaps);
    }
    default:
      return nullptr;
  }
}

std::shared_ptr<AbstractMaterial> CreateAssetLayerMaterial(
    const zytl::ZyID& materialID, const std::shared_ptr<project::AbstractAsset>& asset,
    const std::shared_ptr<project::Project>& project, double frameRate, int32_t compositionFrame, int32_t layerFrame,
    int32_t sourceFrame, int32_t layerFrameCount, int32_t blendMode, Renderer* renderer,
    MaterialFactoryContext* context, std::shared_ptr<MaskDataList> masks, const MaterialEffectList& effects,
    const NestingChain& nesting, int32_t cacheMode, bool generateMipmaps) {
  return AssetMaterial(materialID, asset, project, frameRate, compositionFrame, layerFrame, sourceFrame,
                       layerFrameCount, blendMode, renderer, context, std::move(masks), effects, nesting, cacheMode,
                       generateMipmaps, true);
}

std::shared_ptr<AbstractMaterial> CreateProxyMaterial(
    const std::shared_ptr<project::AbstractAsset>& asset, const std::shared_ptr<project::Project>& project,
    double frameRate, int32_t compositionFrame, int32_t layerFrame, int32_t sourceFrame, int32_t layerFrameCount,
    int32_t blendMode, Renderer* renderer, MaterialFactoryContext* context, std::shared_ptr<MaskDataList> masks,
    const MaterialEffectList& effects, const NestingChain& nesting, bool generateMipmaps) {
  // No proxy material without a project, or when the renderer does not draw proxies for this
  // asset.
  if (!project || !UseProxyMedia(asset, renderer)) return nullptr;
  const std::shared_ptr<project::AbstractAsset> proxyMedia = asset->Proxy()->VideoAsset();
  // The status is checked against the proxy's media at the same source frame as the original.
  switch (MediaFrameStatus(*project, proxyMedia, nullptr, frameRate, sourceFrame, false)) {
    case MediaFrame_Inside:
      // The proxy material keeps the original asset's ID, always uses cache mode 0, and may not
      // take a proxy of its own.
      return AssetMaterial(asset->ID(), proxyMedia, project, frameRate, compositionFrame, layerFrame, sourceFrame,
                           layerFrameCount, blendMode, renderer, context, std::move(masks), effects, nesting, 0,
                           generateMipmaps, false);
    case MediaFrame_Outside:
      // A frame past the proxy's media gives the missing-media material with an empty text, rather
      // than no material.
      return std::make_shared<InvalidLayerMaterial>(InvalidLayerReason_OutsideMedia, std::wstring());
    // Any other status gives no material.
    default:
      return nullptr;
  }
}

std::shared_ptr<AbstractMaterial> CreateCompositionMaterial(const zytl::ZyID& materialID,
                                                            const std::shared_ptr<project::CompositionAsset>& composition,
                                                            const std::shared_ptr<project::Project>& project,
                                                            double frameRate, int32_t frame, int32_t,
                                                            Renderer* renderer, MaterialFactoryContext* context,
                                                            const NestingChain& nesting) {
  // A composition with zero width or height has nothing to draw.
  if (!composition || composition->Width() == 0 || composition->Height() == 0) return nullptr;
  // A cancelled renderer stops the build before any material is made.
  if (renderer && renderer->IsCancelled()) return nullptr;
  const int32_t time = ToInt(frame * project::AudioVideoSettings::MsPerFrame(frameRate));
  // Composition and layer time are the same value, as are composition and layer frame. The frame
  // count comes from the composition's settings. Blend mode, cache mode and mipmaps are all off,
  // the mask list is new and empty, and there are no effects and no proxy. The unnamed int
  // parameter is ignored.
  return std::make_shared<CompositionLayerMaterial>(materialID, composition, project, frame, time, time, frame, frame,
                                                    composition->Settings().FrameCount(), 0, renderer, context,
                                                    CreateMaskDataList(), MaterialEffectList{}, nullptr, 0, false,
                                                    nesting);
}

}  // namespace kavo::lumo::lib
