// Camera, motion blur and lights: the scene's camera, the camera of each
// motion-blur sample and the lights, for plug-ins that draw 3D content of
// their own. The effect's composition is searched first; an effect inside
// nested compositions also sees the compositions of its host record's layer
// chain (first entry outermost).
//
// Times in nested compositions follow one rule: a time of the effect's
// composition becomes a time of the composition around chain entry k by
// adding the StartTime of every live entry from k to the last, as the world
// transformations carry it.
//
// Every callback catches everything: a project-library error answers -10.
#include "engine/host/PluginHostAPI.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/host/KavoErrors.h"
#include "engine/host/KavoHost.h"
#include "engine/host/LayerReference.h"
#include "engine/host/PluginHostAPIGuard.h"
#include "engine/host/PluginHostAPITimeline.h"
#include "engine/host/WorldTransform.h"
#include "engine/pluginfile/RenderContextType.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/MotionBlurRenderer.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/layers/LightLayer.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::pendrel {

namespace {

using lumo::lib::Camera;
using lumo::lib::MotionBlurRenderer;
using lumo::lib::MotionBlurSampleList;
using project::Matrix4;

// The answer for a null host, a null argument or a render context that cannot be read; it is also
// the fallback value passed to every Guarded wrapper in this file.
constexpr int kInvalid = KavoErrorInvalidRequest;

// The effect's composition and project; status -5 without one (an effect on
// the editor sequence has no camera or lights).
struct EffectScene {
  int status = KavoSuccess;
  std::shared_ptr<project::Project> project;
  std::shared_ptr<project::CompositionAsset> composition;
};

// Copies the project and composition out of the effect's timeline. A failed lookup, or a timeline
// without a composition, gives KavoErrorNoContext and leaves both pointers null, so callers must
// check status before dereferencing them.
EffectScene FindEffectScene(KavoHost* h) {
  EffectScene scene;
  const hostapi::EffectTimeline timeline = hostapi::FindEffectTimeline(h);
  if (timeline.status != KavoSuccess || !timeline.composition) {
    scene.status = KavoErrorNoContext;
    return scene;
  }
  scene.project = timeline.project;
  scene.composition = timeline.composition;
  return scene;
}

// With a project, the asset-aware StartTime overload is used; without one (GetActiveCamera passes
// a null project when the scene lookup failed), the plain overload is used.
int StartTimeOf(const project::AbstractLayer& layer, const project::Project* project) {
  return project ? layer.StartTime(project->Assets()) : layer.StartTime();
}

// A composition around the effect's one: the parent composition of chain
// entry `index`, with the call's time carried out to it.
struct OuterComposition {
  std::shared_ptr<project::CompositionAsset> composition;
  int time = 0;
};

// Sums in 64 bits so that several large start times cannot overflow before OuterAt clamps the
// result. Expired weak entries add nothing. Example: a chain with start times 1000 and 250 and a
// time of 40 gives 1290 for index 0 and 290 for index 1.
int64_t CarriedTime(const KavoHost* h, size_t index, int time, const project::Project* project) {
  int64_t carried = time;
  for (size_t k = index; k < h->layerChain.size(); ++k)
    if (const auto entry = h->layerChain[k].lock()) carried += StartTimeOf(*entry, project);
  return carried;
}

// Entry `index`'s composition, empty when the entry has gone or has none.
OuterComposition OuterAt(const KavoHost* h, size_t index, int time, const project::Project* project) {
  OuterComposition outer;
  // An index past the chain, an expired entry or an entry without a parent composition all give a
  // null composition, which every caller treats as "skip this level".
  if (index >= h->layerChain.size()) return outer;
  const auto entry = h->layerChain[index].lock();
  if (!entry) return outer;
  outer.composition = entry->ParentComposition();
  outer.time = hostapi::ClampToInt(CarriedTime(h, index, time, project));
  return outer;
}

// Copies at most 39 bytes and terminates: a reference with its
// ":IgnoreInvisible" part (or any longer text) is cut.
void CopyReference(const char* text, char (&field)[40]) {
  // The bound of 39 always leaves field[39] for the terminator. Example: a 45-byte reference
  // copies 39 bytes and writes the terminator at field[39]; a null or empty text gives an empty
  // string.
  const size_t n = text ? strnlen(text, sizeof field - 1) : 0;
  if (n) std::memcpy(field, text, n);
  field[n] = '\0';
}

// Copies sizeof out (16 floats) straight from Data(), so the plug-in receives the matrix in the
// element order Matrix4 stores it.
void WriteMatrix(const Matrix4& m, float (&out)[16]) { std::memcpy(out, m.Data(), sizeof out); }

// Writes a default-constructed Matrix4; GetMotionBlurInfo uses it for samples that carry no
// camera.
void WriteIdentity(float (&out)[16]) { WriteMatrix(Matrix4(), out); }

// A layer found by its identifier, with the time of its composition.
struct FoundLayer {
  std::shared_ptr<project::AbstractLayer> layer;
  int time = 0;
};

// The effect's composition, then the chain's compositions from the
// innermost (last entry) outward.
FoundLayer FindInScene(const KavoHost* h, const EffectScene& scene, const zytl::ZyID& id, int time) {
  // A layer in the effect's own composition keeps the caller's time unchanged. A layer in an outer
  // composition takes that level's carried time, so later property reads happen on the right
  // clock.
  FoundLayer found;
  found.layer = scene.composition->FindLayerByID(id);
  found.time = time;
  if (found.layer) return found;
  // The post-decrement form walks from size-1 down to 0 and does nothing for an empty chain,
  // without wrapping the unsigned index.
  for (size_t k = h->layerChain.size(); k-- > 0;) {
    const OuterComposition outer = OuterAt(h, k, time, scene.project.get());
    if (!outer.composition) continue;
    if (auto layer = outer.composition->FindLayerByID(id)) {
      found.layer = std::move(layer);
      found.time = outer.time;
      return found;
    }
  }
  // Not found anywhere: a null layer with time 0.
  return {};
}

// Visible and its span holds the frame of `time` in its own composition.
bool LightIsActive(const project::AbstractLayer& light, const project::CompositionAsset& composition, int time) {
  // `time` must already be in this composition's clock; it is turned into a frame with this
  // composition's own settings before the visibility and span tests.
  const int frame = composition.Settings().TimeToFrame(static_cast<double>(time));
  return light.IsVisible() && light.IsActiveAtFrame(frame);
}

// The default camera as plug-ins see it: a complete record, no name, no
// camera-layer transformation.
void FillDefaultCamera(const project::CompositionAsset& composition, tagKavoCameraInfo& info) {
  const auto& settings = composition.Settings();
  // Negative sizes are clamped to 0 before the unsigned conversion, so they cannot wrap to huge
  // dimensions.
  const auto camera = Camera::CreateDefault(static_cast<uint32_t>(std::max(0, composition.Width())),
                                            static_cast<uint32_t>(std::max(0, composition.Height())),
                                            settings.PixelAspectRatioValue());
  info = tagKavoCameraInfo{};
  // Aperture is focal length over f-stop, with 0 when the f-stop is 0 to avoid dividing by it.
  info.aperture = camera->FStop() != 0.0f ? camera->FocalLength() / camera->FStop() : 0.0f;
  const float t = std::tan(camera->FrustumRef().FieldOfView() * 0.5f);
  // Zoom is half the camera height over tan(fov/2). Example: a height of 1080 and a 90° field of
  // view give t = 1 and a zoom of 540; a zero tangent gives 0.
  info.zoom = t != 0.0f ? static_cast<float>(camera->Height()) * 0.5f / t : 0.0f;
  info.focusDistance = camera->FocusDistance();
  info.blurDoF = camera->BlurAmount();
  info.nearClip = 1.0f;
  info.farClip = 100000.0f;
  WriteMatrix(camera->ProjectionMatrix(), info.projection);
  WriteMatrix(camera->ViewMatrix(), info.view);
}

// `text` must be non-null, which GetCameraInfo checks first. An empty text skips the search
// entirely and yields the default camera, with KavoErrorNotFound as the result.
int FillCameraInfo(KavoHost* h, const char* text, int time, tagKavoCameraInfo* info) {
  const bool named = text[0] != '\0';
  const LayerReference reference = named ? ParseLayerReference(text) : LayerReference{};
  const EffectScene scene = FindEffectScene(h);
  if (scene.status != KavoSuccess) return scene.status;
  const project::Project& project = *scene.project;

  FoundLayer found;
  if (named) {
    found.layer = scene.composition->FindLayerByID(reference.id);
    found.time = time;
    if (!found.layer) {
      // Only the outermost composition is searched beyond the effect's own.
      const OuterComposition outer = OuterAt(h, 0, time, &project);
      if (outer.composition) {
        found.layer = outer.composition->FindLayerByID(reference.id);
        found.time = outer.time;
      }
    }
  }
  // Only this path fills *info when no layer is found. A layer that is found but is not a camera
  // returns below with *info left untouched.
  if (!found.layer) {
    FillDefaultCamera(*scene.composition, *info);
    return KavoErrorNotFound;
  }
  const auto camera = std::dynamic_pointer_cast<project::CameraLayer>(found.layer);
  if (found.layer->Kind() != project::LayerKindCamera || !camera) return KavoErrorNotFound;

  // Converts to the camera's own layer time. The subtraction runs in 64 bits and is then clamped,
  // so extreme times saturate instead of overflowing int.
  const int propertyTime = hostapi::ClampToInt(static_cast<int64_t>(found.time) - camera->StartTime(project.Assets()));
  const project::PropertyManager& properties = *camera->Properties();
  tagKavoCameraInfo record{};
  CopyReference(text, record.camera);
  record.aperture = project::ValueAtTimeAs<float>(properties, "aperture", propertyTime);
  record.zoom = project::ValueAtTimeAs<float>(properties, "zoom", propertyTime);
  record.focusDistance = camera->FocusDistance(propertyTime, project);
  record.blurDoF = project::ValueAtTimeAs<float>(properties, "blurDoF", propertyTime);
  record.nearClip = camera->NearClip(propertyTime);
  record.farClip = camera->FarClip(propertyTime);
  const auto& settings = scene.composition->Settings();
  // The projection is built from the effect's composition size and pixel aspect, even when the
  // camera was found in the outermost composition.
  const auto view = Camera::ConstructFromCameraLayer(
      static_cast<uint32_t>(std::max(0, scene.composition->Width())),
      static_cast<uint32_t>(std::max(0, scene.composition->Height())),
      static_cast<float>(settings.PixelAspectRatioValue()), *camera, project, propertyTime);
  WriteMatrix(view->ProjectionMatrix(), record.projection);
  WriteMatrix(view->ViewMatrix(), record.view);
  zytl::ZyID stopEffect;
  const bool placed = hostapi::LayerWorldTransform(h, project, scene.composition, found.layer, h->instance,
                                                   found.time, record.worldTransform, 0, 0, true, stopEffect, true);
  *info = record;
  return placed ? KavoSuccess : KavoErrorNotFound;
}

// The light is looked up with FindInScene (own composition, then innermost outward). Its
// properties are read at layer-local time, while its active flag uses the light's own parent
// composition at the found composition time.
int FillLightInfo(KavoHost* h, const EffectScene& scene, const char* text, const zytl::ZyID& id, int time,
                  tagKavoLightInfo& info) {
  const project::Project& project = *scene.project;
  const FoundLayer found = FindInScene(h, scene, id, time);
  if (!found.layer) return KavoErrorNotFound;
  const auto light = std::dynamic_pointer_cast<project::LightLayer>(found.layer);
  if (found.layer->Kind() != project::LayerKindLight || !light) return KavoErrorNotFound;
  const auto home = light->ParentComposition();

  // The project's linear-colour setting selects both how colours are sampled and which channel
  // values R, G and B return.
  const bool linear = project.Settings().UseLinearColor();
  const int t = hostapi::ClampToInt(static_cast<int64_t>(found.time) - light->StartTime(project.Assets()));
  const project::PropertyManager& p = *light->Properties();
  tagKavoLightInfo record{};
  CopyReference(text, record.light);
  record.type = light->LightSourceType();
  // A light without a parent composition is reported as inactive rather than failing.
  record.active = home && LightIsActive(*light, *home, found.time) ? 1 : 0;
  const auto color = project::ValueAtTimeAs<project::KavoColor>(p, "color", linear, t);
  record.color[0] = color.R(linear);
  record.color[1] = color.G(linear);
  record.color[2] = color.B(linear);
  record.color[3] = color.A();
  record.intensity = project::ValueAtTimeAs<float>(p, "intensity", t);
  // castShadows and falloff are static values, so they do not vary with time.
  record.castShadows = project::StaticValueBool(p, "castShadows") ? 1 : 0;
  record.falloff = project::StaticValueInt(p, "falloff");
  record.reach = project::ValueAtTimeAs<float>(p, "reach", t);
  record.shadowOpacity = project::ValueAtTimeAs<float>(p, "shadowOpacity", t);
  record.shadowDiffusion = project::ValueAtTimeAs<float>(p, "shadowDiffusion", t);
  const auto shadow = project::ValueAtTimeAs<project::KavoColor>(p, "shadowColor", linear, t);
  record.shadowColor[0] = shadow.R(linear);
  record.shadowColor[1] = shadow.G(linear);
  record.shadowColor[2] = shadow.B(linear);
  record.shadowColor[3] = shadow.A();
  record.spotlightAngle = project::ValueAtTimeAs<float>(p, "spotlightAngle", t);
  record.spotlightFeather = project::ValueAtTimeAs<float>(p, "spotlightFeather", t);
  zytl::ZyID stopEffect;
  const bool placed = hostapi::LayerWorldTransform(h, project, scene.composition, found.layer, h->instance,
                                                   found.time, record.worldTransform, 0, 0, true, stopEffect, true);
  info = record;
  return placed ? KavoSuccess : KavoErrorNotFound;
}

// A size query: no buffer, no size and no count output.
bool IsSizeQuery(const void* buffer, int bytes, const int* count) { return !buffer && bytes == 0 && !count; }

// What GetMotionBlurInfo reads of the render context. Only variants that
// carry a composition time give one.
struct MotionBlurContext {
  lumo::lib::Renderer* renderer = nullptr;
  bool hasTime = false;
  int compositionTime = 0;
};

MotionBlurContext ReadMotionBlurContext(const KavoHost* h, const void* rc) {
  MotionBlurContext c;
  const int32_t type = h ? h->renderContextType : -1;
  // A null host gives type -1, which fails the range check, so the renderer stays null and the
  // caller answers kInvalid.
  if (!rc || type < RenderContext2D || type > RenderContextAudioTransition) return c;
  // The context's first pointer-sized field is a slot that itself holds a Renderer pointer, so two
  // dereferences are needed, and a null slot leaves the renderer null.
  void* rendererSlot = *static_cast<void* const*>(rc);
  if (rendererSlot) c.renderer = *static_cast<lumo::lib::Renderer* const*>(rendererSlot);
  // Only the 2D and audio variants carry compositionTime; other variants in the range give a
  // renderer but no time.
  if (type == RenderContext2D) {
    c.hasTime = true;
    c.compositionTime = static_cast<const tagKavoRenderContext2D*>(rc)->compositionTime;
  } else if (type == RenderContextAudio) {
    c.hasTime = true;
    c.compositionTime = static_cast<const tagKavoRenderContextAudio*>(rc)->compositionTime;
  }
  return c;
}

}  // namespace

int PluginHostAPI::GetActiveCamera(KavoHost* h, int time, char* id) {
  return hostapi::Guarded<int>(kInvalid, [&]() -> int {
    if (!h || !id) return kInvalid;
    // The caller's buffer is treated as a 40-byte field: at most 39 characters plus the
    // terminator.
    char (&field)[40] = *reinterpret_cast<char(*)[40]>(id);
    // A perspective view without a camera shows no camera layer.
    if (h->renderer && h->renderer->Settings().viewMode == lumo::lib::ViewMode_NoCamera) {
      field[0] = '\0';
      return KavoSuccess;
    }
    const EffectScene scene = FindEffectScene(h);
    std::shared_ptr<project::CameraLayer> camera;
    // When chain entry 0 has a composition, the outermost composition decides the active camera at
    // its carried time. Only without one does a failed scene lookup matter.
    const OuterComposition outer = OuterAt(h, 0, time, scene.project.get());
    if (outer.composition) {
      camera = outer.composition->ActiveCameraLayer(outer.composition->Settings().TimeToFrame(outer.time));
    } else {
      if (scene.status != KavoSuccess) return scene.status;
      camera = scene.composition->ActiveCameraLayer(scene.composition->Settings().TimeToFrame(time));
    }
    // An empty field with KavoSuccess means no camera layer is active at that frame.
    if (camera) {
      CopyReference(camera->ID().ToString().c_str(), field);
    } else {
      field[0] = '\0';
    }
    return KavoSuccess;
  });
}

int PluginHostAPI::GetCameraInfo(KavoHost* h, const char* camera, int time, tagKavoCameraInfo* info) {
  return hostapi::Guarded<int>(kInvalid, [&]() -> int {
    if (!h || !camera || !info) return kInvalid;
    return FillCameraInfo(h, camera, time, info);
  });
}

int PluginHostAPI::GetMotionBlurInfo(KavoHost* h, void* rc, void* buffer, int bufferBytes, int* count) {
  return hostapi::Guarded<int>(kInvalid, [&]() -> int {
    if (!h) return kInvalid;
    const MotionBlurContext context = ReadMotionBlurContext(h, rc);
    if (!context.renderer) return kInvalid;
    const bool sizeQuery = IsSizeQuery(buffer, bufferBytes, count);
    const EffectScene scene = FindEffectScene(h);
    // A size query on an effect without a composition answers 0 bytes instead of an error.
    if (scene.status != KavoSuccess) return sizeQuery ? 0 : scene.status;
    // The time check comes after the scene check, so a context variant without a time still gets a
    // size of 0 when there is no scene.
    if (!context.hasTime) return kInvalid;

    const project::CompositionAsset& composition = *scene.composition;
    MotionBlurRenderer blur;
    blur.ConfigureForComposition(context.renderer->Settings().motionBlurAllowed, composition.RenderSettings(),
                                 composition.Settings().FrameRate());
    MotionBlurSampleList samples;
    blur.BuildCameraSamples(lumo::lib::RenderPass_Normal, {}, composition, scene.project.get(), -1,
                            context.compositionTime, samples);
    blur.Destroy();

    // Computed in 64 bits and rejected above INT_MAX, because the size is returned as an int.
    const int64_t needed = static_cast<int64_t>(samples.size()) * static_cast<int64_t>(sizeof(tagKavoMotionBlurSample));
    if (needed > std::numeric_limits<int>::max()) return KavoErrorBufferTooSmall;
    if (sizeQuery) return static_cast<int>(needed);
    // From here a buffer is required; a null buffer that is not a pure size query fails.
    if (!buffer) return kInvalid;
    if (bufferBytes < needed) return KavoErrorBufferTooSmall;
    auto* out = static_cast<tagKavoMotionBlurSample*>(buffer);
    // A null sample gets identity-style matrices and the context's time; a sample without a camera
    // keeps its own time.
    for (size_t k = 0; k < samples.size(); ++k) {
      tagKavoMotionBlurSample record{};
      const auto& sample = samples[k];
      if (sample && sample->camera) {
        WriteMatrix(sample->camera->ProjectionMatrix(), record.projection);
        WriteMatrix(sample->camera->ViewMatrix(), record.view);
      } else {
        WriteIdentity(record.projection);
        WriteIdentity(record.view);
      }
      record.time = sample ? sample->time : context.compositionTime;
      // memcpy places each record byte-wise, so the caller's buffer needs no particular alignment.
      std::memcpy(out + k, &record, sizeof record);
    }
    if (count) *count = static_cast<int>(samples.size());
    return KavoSuccess;
  });
}

int PluginHostAPI::GetLightInfo(KavoHost* h, const char* light, int time, tagKavoLightInfo* info) {
  return hostapi::Guarded<int>(kInvalid, [&]() -> int {
    const LayerReference reference = ParseLayerReference(light);
    if (!h || !light || !info) return kInvalid;
    const EffectScene scene = FindEffectScene(h);
    if (scene.status != KavoSuccess) return scene.status;
    return FillLightInfo(h, scene, light, reference.id, time, *info);
  });
}

// Uses the same size-query protocol as GetMotionBlurInfo: the byte count, or 0 when there is no
// composition.
int PluginHostAPI::GetActiveLights(KavoHost* h, int time, void* buffer, int bufferBytes, int* count) {
  return hostapi::Guarded<int>(kInvalid, [&]() -> int {
    if (!h) return kInvalid;
    const bool sizeQuery = IsSizeQuery(buffer, bufferBytes, count);
    const EffectScene scene = FindEffectScene(h);
    if (scene.status != KavoSuccess) return sizeQuery ? 0 : scene.status;

    // The effect's composition, then the chain's from the outermost in.
    std::vector<zytl::ZyID> active;
    // Each layer is tested against the composition it belongs to, at that composition's time. IDs
    // are deduplicated by a linear search, so a light visible at several levels is listed once, at
    // its first sighting.
    auto visit = [&](const project::CompositionAsset& composition, int localTime) {
      for (const auto& layer : composition.Layers()) {
        if (!layer || layer->Kind() != project::LayerKindLight) continue;
        if (!LightIsActive(*layer, composition, localTime)) continue;
        if (std::find(active.begin(), active.end(), layer->ID()) == active.end()) active.push_back(layer->ID());
      }
    };
    visit(*scene.composition, time);
    for (size_t k = 0; k < h->layerChain.size(); ++k) {
      const OuterComposition outer = OuterAt(h, k, time, scene.project.get());
      if (outer.composition) visit(*outer.composition, outer.time);
    }

    // Space is reserved for every active light, but lights that FillLightInfo rejects are skipped,
    // so *count may be smaller than needed implies.
    const int64_t needed = static_cast<int64_t>(active.size()) * static_cast<int64_t>(sizeof(tagKavoLightInfo));
    if (needed > std::numeric_limits<int>::max()) return KavoErrorBufferTooSmall;
    if (sizeQuery) return static_cast<int>(needed);
    if (!buffer) return kInvalid;
    if (bufferBytes < needed) return KavoErrorBufferTooSmall;
    auto* out = static_cast<tagKavoLightInfo*>(buffer);
    int written = 0;
    for (const zytl::ZyID& id : active) {
      const std::string text = id.ToString();
      tagKavoLightInfo record{};
      // The light is looked up again by ID with the effect-composition time. FillLightInfo carries
      // that time outward itself when the light lives in an outer composition.
      if (FillLightInfo(h, scene, text.c_str(), id, time, record) != KavoSuccess) continue;
      std::memcpy(out + written, &record, sizeof record);
      ++written;
    }
    if (count) *count = written;
    return KavoSuccess;
  });
}

}  // namespace kavo::pendrel
