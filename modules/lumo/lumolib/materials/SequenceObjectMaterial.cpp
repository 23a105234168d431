/*
 * Turns a sequence object into a quad triangle list for rendering. CreateMaterialForSequenceObject
 * starts from the opacity property and multiplies in each enabled behavior effect. It asks
 * SequenceObjectMediaFrameStatus whether the frame falls inside the source media. It then builds
 * an asset-layer material through CreateSequenceObjectMaterial, or falls back to an
 * InvalidLayerMaterial. When motion blur applies, the renderer's motion-blur state is configured
 * from the sequence if it is not yet enabled. A shutter window of sample times then sets the
 * frames for the masks and gives one transform per sample through BuildSequenceObjectTransforms.
 * Asset objects are offset by half the sequence size.
 */
#include "modules/lumo/lumolib/materials/SequenceObjectMaterial.h"

#include <algorithm>
#include <cmath>

#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/InvalidLayerMaterial.h"
#include "modules/lumo/lumolib/materials/LayerContentSize.h"
#include "modules/lumo/lumolib/materials/MaskDataFrames.h"
#include "modules/lumo/lumolib/materials/MaterialFactory.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/MediaFrameStatus.h"
#include "modules/lumo/lumolib/materials/UseProxyMedia.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/assets/AssetList.h"
#include "siblings/project/assets/AssetProxy.h"
#include "siblings/project/assets/AssetReference.h"
#include "siblings/project/plugins/AbstractPluginBehavior.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/sequence/SequenceObjectKind.h"
#include "siblings/project/sequence/VisualObject.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::lumo::lib {

namespace project = kavo::project;

namespace {

// The object's own time (ms) at `frame` of `sequence`.
int32_t SequenceRelativeTime(const project::VisualObject& object, const project::EditorSequence& sequence, int32_t frame) {
  // Frame time minus the object's start: a frame at 1000 ms with the object starting at 400 ms
  // gives 600.
  return sequence.Settings().FrameToTime(frame) - object.StartTime(sequence);
}

bool SequenceMediaAvailable(const std::shared_ptr<project::AbstractAsset>& asset) {
  // Offline or video-less assets count as unavailable; a proxy may still supply frames.
  return asset && asset->HasVideo() && !asset->IsOffline();
}

// Frames of the proxy's video at `frameRate`; 0 without one.
int32_t SequenceProxyFrameCount(const project::AbstractAsset& asset, double frameRate) {
  const auto proxy = asset.Proxy();
  const auto video = proxy ? proxy->VideoAsset() : nullptr;
  // A negative frame count from AssetFrameCount becomes 0.
  return video ? std::max(0, AssetFrameCount(*video, frameRate)) : 0;
}

bool SequenceBlurs(Renderer* renderer, const project::VisualObject& object, const project::EditorSequence& sequence) {
  // Blur needs all four: a renderer, the object's own switch, the renderer's permission and the
  // sequence's render setting.
  return renderer && object.IsMotionBlurEnabled() && renderer->Settings().motionBlurAllowed &&
         sequence.RenderSettings().MotionBlurEnabled();
}

}  // namespace

SequenceSampleWindow SequenceObjectSampleWindow(int32_t shutterAngle, int32_t shutterPhase, int32_t samples,
                                                int32_t t) {
  SequenceSampleWindow window;
  // The window is centred on t + shutterPhase and is shutterAngle wide, using integer halves.
  // Angle 180, phase 0 and t 600 give 510..690. With 4 samples, step = max(1, ceil(180 / 3)) = 60,
  // so the times are 510, 570, 630 and 690. With one sample the window is a single time.
  window.first = t + shutterPhase - shutterAngle / 2;
  window.last = samples != 1 ? t + shutterPhase + shutterAngle / 2 : window.first;
  if (samples >= 2)
    window.step = std::max(
        1, static_cast<int32_t>(std::ceil(static_cast<float>(window.last - window.first) / static_cast<float>(samples - 1))));
  return window;
}

int32_t SequenceObjectMediaFrameStatus(Renderer* renderer, const project::VisualObject& object,
                                       const project::EditorSequence& sequence, const project::Project& project,
                                       int32_t frame, bool materialOption) {
  // r counts frames into the object and span is its length in frames. Both are 64-bit, so the
  // differences of 32-bit frames cannot overflow.
  const int64_t r = int64_t{frame} - object.StartFrame();
  const int64_t span = int64_t{object.EndFrame()} - object.StartFrame();
  const double rate = sequence.Settings().FrameRate();
  if (object.ObjectKind() == project::SequenceObjectText) {
    const int64_t count = object.MaxLength(project.Assets(), rate);
    // A MaxLength of -1 makes every frame inside.
    if (count == -1) return MediaFrame_Inside;
    const bool outside =
        materialOption ? (r < 0 || (count - 1 < r && count - 1 < span - 1)) : (r < 0 || count - 1 < r);
    return outside ? MediaFrame_Outside : MediaFrame_Inside;
  }
  if (object.ObjectKind() != project::SequenceObjectAsset) return MediaFrame_NoVideo;
  const auto asset = object.SourceAsset(project.Assets());
  const bool proxied = UseProxyMedia(asset, renderer);
  const bool available = SequenceMediaAvailable(asset);
  // With neither the asset's video nor a proxy there is no frame to show.
  if (!available && !proxied) return MediaFrame_NoVideo;
  const int64_t count = available ? object.MaxLength(project.Assets(), rate) : SequenceProxyFrameCount(*asset, rate);
  if (count == -1) return MediaFrame_Inside;
  const project::AssetReference* reference = object.Reference();
  // e is the source frame: the reference's first frame plus r.
  const int64_t i = reference ? reference->FirstFrame() : 0;
  const int64_t e = i + r;
  // With materialOption, frames before the start count only when the in point is also negative.
  // Frames past the end count only when count - 1 < span - 1 + i. For example, i 10, r 95, count
  // 100 and span 100 give e = 105; 99 < 105 and 99 < 109, so the frame is outside.
  const bool outside = materialOption ? ((i < 0 && e < 0) || (count - 1 < e && count - 1 < span - 1 + i))
                                      : (e < 0 || count - 1 < e);
  return outside ? MediaFrame_Outside : MediaFrame_Inside;
}

std::shared_ptr<AbstractMaterial> CreateSequenceObjectMaterial(
    const std::shared_ptr<project::VisualObject>& object, const std::shared_ptr<project::EditorSequence>& sequence,
    const std::shared_ptr<project::Project>& project, double frameRate, int32_t frame, int32_t first, int32_t last,
    Renderer* renderer, MaterialFactoryContext* context, const NestingChain& nesting) {
  if (!object || !sequence || !project) return nullptr;
  MaskDataListPtr masks = CreateMaskDataList();
  // Masks are built only with a renderer, for the sample frames first..last at the object's
  // content size. Without a renderer the mask list stays empty.
  if (renderer) {
    // An already enabled motion-blur configuration is kept; otherwise it is set from the
    // sequence's render settings and frame rate.
    if (SequenceBlurs(renderer, *object, *sequence) && !renderer->MotionBlur()->IsEnabled())
      renderer->MotionBlur()->ConfigureForSequence(renderer->Settings().motionBlurAllowed, sequence->RenderSettings(),
                                                   sequence->Settings().FrameRate());
    int32_t width = 0, height = 0;
    GetSequenceObjectContentSize(*object, *project, width, height);
    BuildMaskDataForFrames(object->Masks(), width, height, renderer, first, last, masks.get());
  }
  // Text objects wait for the text-box material.
  if (object->ObjectKind() != project::SequenceObjectAsset) return nullptr;

  const auto asset = object->SourceAsset(project->Assets());
  const bool proxied = UseProxyMedia(asset, renderer);
  const bool available = SequenceMediaAvailable(asset);
  // Missing media gives no material, and the caller substitutes an invalid-layer material.
  if (!available && !proxied) return nullptr;
  const double speed = AssetLayerSpeed(*object->Properties());
  const int32_t r = frame - object->StartFrame();
  const project::AssetReference* reference = object->Reference();
  const int32_t in = reference ? reference->FirstFrame() : 0;
  int64_t count = 0;
  if (available)
    count = object->MaxLength(project->Assets(), frameRate);
  else if (proxied)
    count = SequenceProxyFrameCount(*asset, frameRate);
  // The source frame is (in + r) * speed, truncated toward zero and then clamped to 0..count-1
  // unless count is -1. In 10, r 20 and speed 1.5 give 45, which becomes 39 when count is 40.
  const double m = (static_cast<double>(in) + r) * speed;
  const auto truncated = static_cast<int64_t>(m);
  const int64_t source = count == -1 ? truncated : std::min(count - 1, std::max<int64_t>(0, truncated));

  const int32_t t = SequenceRelativeTime(*object, *sequence, frame);
  const Matrix4 placement = object->TransformationAtTime(t);
  // The asset's pixel aspect relative to the sequence's; a sequence aspect of 0 gives 1.
  const double aspect = sequence->Settings().PixelAspectRatioValue() != 0.0
                            ? asset->PixelAspectRatioValue() / sequence->Settings().PixelAspectRatioValue()
                            : 1.0;
  const float* e = placement.Data();
  // Mipmaps are used when the sum of squares of elements 0, 4 and 8 (times the aspect) or of 1, 5
  // and 9 is below 1. An element 0 of 0.5 alone gives 0.25.
  const bool mipmaps = aspect * (e[0] * e[0] + e[4] * e[4] + e[8] * e[8]) < 1.0 ||
                       e[1] * e[1] + e[5] * e[5] + e[9] * e[9] < 1.0f;
  MaterialEffectList effects;
  for (const auto& effect : object->Effects()) effects.push_back(effect);
  // A zero ID is used when the object has no asset reference.
  return CreateAssetLayerMaterial(reference ? reference->AssetID() : zytl::ZyID(), asset, project, frameRate, frame, r,
                                  static_cast<int32_t>(source), object->Length(), object->BlendMode(), renderer,
                                  context, masks, effects, nesting, 0, mipmaps);
}

void BuildSequenceObjectTransforms(Renderer* renderer, const project::VisualObject& object,
                                   const project::EditorSequence& sequence, const project::Project& project,
                                   int32_t frame, std::vector<Matrix4>& out) {
  // Without a renderer nothing is added. `out` is appended to and never cleared.
  if (!renderer) return;
  const MotionBlurRenderer& blur = *renderer->MotionBlur();
  const int32_t t = SequenceRelativeTime(object, sequence, frame);
  const SequenceSampleWindow window = SequenceObjectSampleWindow(blur.shutterAngle, blur.shutterPhase, blur.maxSamples, t);
  // Asset objects get the same half-size translation as the main transform in
  // CreateMaterialForSequenceObject, so each sample matches it at its own time.
  const bool centred = object.ObjectKind() == project::SequenceObjectAsset;
  // One matrix per time first, first + step, and so on up to last: the 510..690 window with step
  // 60 gives four.
  for (int32_t time = window.first; time <= window.last; time += window.step) {
    Matrix4 m;
    if (centred)
      m.Translate(static_cast<float>(sequence.Settings().Width()) / 2.0f,
                  static_cast<float>(sequence.Settings().Height()) / 2.0f, 0.0f);
    m *= object.WorldTransformationAtTime(project, time, true, zytl::ZyID());
    out.push_back(m);
  }
}

std::shared_ptr<TriangleList> CreateMaterialForSequenceObject(
    const std::shared_ptr<project::VisualObject>& object, const std::shared_ptr<project::EditorSequence>& sequence,
    const std::shared_ptr<project::Project>& project, int32_t frame, Renderer* renderer,
    MaterialFactoryContext* context, int32_t& counter, bool materialOption) {
  if (!object || !sequence || !project) return nullptr;
  const int32_t t = SequenceRelativeTime(*object, *sequence, frame);
  // The opacity property is in percent, so it is divided by 100 and then multiplied by each
  // enabled behavior plugin's opacity.
  float opacity = project::ValueAtTimeAs<float>(*object->Properties(), "opacity", t) / 100.0f;
  for (const auto& effect : object->BehaviorEffects()) {
    if (!effect || !effect->IsEnabled()) continue;
    const auto plugin = std::dynamic_pointer_cast<project::AbstractPluginBehavior>(effect->Plugin());
    if (plugin) opacity *= plugin->OpacityAtTime(effect.get(), t, t);
  }
  const bool blur = SequenceBlurs(renderer, *object, *sequence);
  // Without blur the window is the single time t.
  SequenceSampleWindow window{t, t, 1};
  if (blur) {
    // The window needs the sequence's shutter: configured here when no
    // composition configured the motion blur before.
    MotionBlurRenderer& motionBlur = *renderer->MotionBlur();
    if (!motionBlur.IsEnabled())
      motionBlur.ConfigureForSequence(renderer->Settings().motionBlurAllowed, sequence->RenderSettings(),
                                      sequence->Settings().FrameRate());
    window = SequenceObjectSampleWindow(motionBlur.shutterAngle, motionBlur.shutterPhase, motionBlur.maxSamples, t);
  }

  std::shared_ptr<AbstractMaterial> material;
  // A status of NoVideo matches neither branch, so the material stays null and the opacity is
  // unchanged.
  const int32_t status = SequenceObjectMediaFrameStatus(renderer, *object, *sequence, *project, frame, materialOption);
  if (status == MediaFrame_Inside) {
    material = CreateSequenceObjectMaterial(object, sequence, project, sequence->Settings().FrameRate(), frame,
                                            window.first, window.last, renderer, context, NestingChain{});
  } else if (status == MediaFrame_Outside) {
    material = std::make_shared<InvalidLayerMaterial>(InvalidLayerReason_OutsideMedia, std::wstring());
    // Outside the media the layer stays in the list but fully transparent.
    opacity = 0.0f;
  }
  // Text objects, missing media and NoVideo all end here, so the list is always given a material.
  if (!material) material = std::make_shared<InvalidLayerMaterial>(InvalidLayerReason_NoMaterial, std::wstring());

  Matrix4 transform;
  if (object->ObjectKind() == project::SequenceObjectAsset)
    transform.Translate(static_cast<float>(sequence->Settings().Width()) / 2.0f,
                        static_cast<float>(sequence->Settings().Height()) / 2.0f, 0.0f);
  transform *= object->WorldTransformationAtTime(*project, t, true, zytl::ZyID());
  std::vector<Matrix4> samples;
  // The samples come from the renderer's shutter settings, the same ones that produced `window`
  // above.
  if (blur) BuildSequenceObjectTransforms(renderer, *object, *sequence, *project, frame, samples);

  auto mode = std::make_shared<TextureEnvMode>();
  // The texture environment tints with white, using the computed opacity as alpha.
  TextureEnvMode::Construct(*mode, 3, project::KavoColor(1.0f, 1.0f, 1.0f, opacity, false), 0.0f);
  // `counter` sets this list's draw order and advances for the next object.
  const int32_t order = counter++;
  TriangleListOptionBytes options;
  options.motionBlur = blur ? 1 : 0;
  auto list = CreateQuadTriangleList(renderer, order, Matrix4(), transform, samples, 0.0f, mode, material,
                                     object->ID(), std::wstring(), std::wstring(), MaterialProperties::Create(),
                                     TriangleListType_Flat, options, zytl::ZyID(), 0, 0, 0, nullptr);
  if (list && blur) list->UpdateVertices(1, nullptr, MotionBlurSampleList{});
  return list;
}

}  // namespace kavo::lumo::lib
