// Layers, transforms and timeline: what a plug-in may know about the layers
// around it, and the two ways it may change them (a new point layer, keys
// written onto a layer), both handed to the application.
//
// Every callback catches everything: a project-library error (a transform
// property or a picker of another type) answers -10, or ends a callback
// without result with its outputs as they were.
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
#include "engine/manager/PluginManager.h"
#include "engine/util/ShiftedTime.h"
#include "platform/text/Utf.h"
#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/layers/GradeLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/layers/PointLayer.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/plugins/AbstractPlugin2D.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/KeyFrameList.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/sequence/AudioObject.h"
#include "siblings/project/sequence/SequenceObjectKind.h"
#include "siblings/project/sequence/VisualObject.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::pendrel {

namespace {

using project::Matrix4;

// The status returned for a bad argument and for any exception a guard catches.
constexpr int kLayersInvalid = KavoErrorInvalidRequest;
// Preset into the plug-in's id buffer before any lookup, so a failed lookup leaves it there;
// sizeof includes the terminator, so 37 bytes are copied.
constexpr char kNullIdentifier[] = "00000000-0000-0000-0000-000000000000";

// The layer or clip a callback names, in the calling effect's timeline.
struct NamedObject {
  // KavoSuccess only when the lookup found a layer, a visual clip or, if asked for, an audio clip;
  // otherwise the timeline's own failure or KavoErrorNotFound.
  int status = KavoSuccess;
  // Holds the project and either a composition or a sequence; which one is set decides whether
  // `layer` or the clip fields are searched.
  hostapi::EffectTimeline timeline;
  // Set only when the effect lives in a composition.
  std::shared_ptr<project::AbstractLayer> layer;
  // Set only when the effect lives in a sequence.
  std::shared_ptr<project::VisualObject> clip;
  std::shared_ptr<project::AudioObject> audio;  // only when asked for

  // Dereferences the timeline's project, so it is only meaningful once `status` is KavoSuccess.
  const project::Project& Project() const { return *timeline.project; }
  // Prefers the visual clip over the audio clip; null for a layer.
  const project::AbstractSequenceObject* SequenceObject() const {
    return clip ? static_cast<const project::AbstractSequenceObject*>(clip.get()) : audio.get();
  }
};

// A composition is searched for a layer, a sequence for a visual clip and then, only if that fails
// and `audioClips` is set, for an audio clip.
NamedObject FindNamed(KavoHost* h, const zytl::ZyID& id, bool audioClips) {
  NamedObject found;
  found.timeline = hostapi::FindEffectTimeline(h);
  if (found.timeline.status != KavoSuccess) {
    found.status = found.timeline.status;
    return found;
  }
  if (found.timeline.composition) {
    found.layer = found.timeline.composition->FindLayerByID(id);
  } else {
    found.clip = found.timeline.sequence->FindVisualObjectByID(id);
    if (!found.clip && audioClips) found.audio = found.timeline.sequence->FindAudioObjectByID(id);
  }
  // Reached with a successful timeline, so an empty result is reported as not found rather than as
  // a context failure.
  if (!found.layer && !found.clip && !found.audio) found.status = KavoErrorNotFound;
  return found;
}

// `out` must hold 16 floats; the matrix's storage order is passed through unchanged.
void WriteLayerMatrix(const Matrix4& m, float* out) { std::memcpy(out, m.Data(), 16 * sizeof(float)); }

// A translation by half the size, negated: 1920 x 1080 gives (-960, -540, 0), so a point at the
// picture's centre maps to the origin.
Matrix4 CentringTranslation(int width, int height) {
  Matrix4 m;
  m.Translate(-0.5f * static_cast<float>(width), -0.5f * static_cast<float>(height), 0.0f);
  return m;
}

// A layer's size as plug-ins see it: asset, grade and text layers have one.
void LayerSize(const project::AbstractLayer& layer, const project::Project& project, int& width, int& height) {
  // Zeroed first, so layer kinds without a size, a missing source asset or a failed cast all
  // report 0 x 0.
  width = height = 0;
  switch (layer.Kind()) {
    case project::LayerKindAsset:
      if (const auto asset = layer.SourceAsset(project.Assets())) {
        width = asset->Width();
        height = asset->Height();
      }
      break;
    case project::LayerKindGrade:
      if (const auto* grade = dynamic_cast<const project::GradeLayer*>(&layer)) {
        width = grade->Width();
        height = grade->Height();
      }
      break;
    case project::LayerKindText:
      if (const auto* text = dynamic_cast<const project::TextLayer*>(&layer)) {
        width = static_cast<int>(text->Width());
        height = static_cast<int>(text->Height());
      }
      break;
    default:
      break;
  }
}

// The size of the asset a clip plays; 0 x 0 for clips without one.
void ClipAssetSize(const project::AbstractSequenceObject& clip, const project::Project& project, int& width,
                   int& height) {
  const auto asset = clip.SourceAsset(project.Assets());
  width = asset ? asset->Width() : 0;
  height = asset ? asset->Height() : 0;
}

// The reference goes into a 40-byte field: a reference with its
// ":IgnoreInvisible" part is longer and is cut, always terminated.
void CopyLayerReference(const char* text, char (&field)[40]) {
  // At most 39 bytes are copied so the terminator always fits: a 52-byte reference keeps its first
  // 39 bytes, a shorter one is copied whole.
  const size_t n = strnlen(text, sizeof field - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

void CopyIdentifier(const zytl::ZyID& id, char (&field)[40]) {
  const std::string text = id.ToString();
  CopyLayerReference(text.c_str(), field);
}

// Fills `record` for a layer or for a clip; a failed world transform still leaves every other
// field filled and returns KavoErrorBehaviorDependency, which GetLayerInfoV2 passes on together
// with the record.
int FillLayerInfo(KavoHost* h, const char* text, const zytl::ZyID& id, int time, tagKavoLayerInfo& record) {
  const NamedObject found = FindNamed(h, id, true);
  if (found.status != KavoSuccess) return found.status;
  const project::Project& project = found.Project();
  // The caller's text is copied rather than the identifier's string, so a ":IgnoreInvisible"
  // suffix survives as far as the 39-byte limit allows.
  CopyLayerReference(text, record.layer);
  // Left default-constructed here; GetPreBehaviorEffectTransformation instead passes the caller's
  // identifier.
  zytl::ZyID stopEffect;

  if (const auto& layer = found.layer) {
    record.kind = layer->Kind();
    record.startFrame = layer->StartFrame();
    record.startTime = layer->StartTime(project.Assets());
    record.length = layer->Length();
    record.hasVideo = layer->HasVideo() ? 1 : 0;
    record.hasAudio = layer->HasAudio() ? 1 : 0;
    record.is3D = layer->Is3D() ? 1 : 0;
    record.motionBlur = layer->IsMotionBlurEnabled() ? 1 : 0;
    record.visible = layer->IsVisible() ? 1 : 0;
    record.muted = layer->IsMuted() ? 1 : 0;
    record.hasParent = layer->HasParentLayer() ? 1 : 0;
    if (record.hasParent) CopyIdentifier(layer->ParentLayerID(), record.parentID);
    // The size is read before the transform because the transform call receives width and height.
    LayerSize(*layer, project, record.width, record.height);
    const bool placed =
        hostapi::LayerWorldTransform(h, project, found.timeline.composition, layer, h->instance, time,
                                     record.worldTransform, record.width, record.height, true, stopEffect, true);
    return placed ? KavoSuccess : KavoErrorBehaviorDependency;
  }

  // Not a layer, so FindNamed succeeded with a visual or audio clip and this pointer is set;
  // fields that clips lack (is3D, motion blur, muted, parent) stay 0 from the zeroed record.
  const project::AbstractSequenceObject& object = *found.SequenceObject();
  // Only text objects map to the text layer kind; every other sequence object reports itself as an
  // asset layer.
  record.kind = object.ObjectKind() == project::SequenceObjectText ? project::LayerKindText : project::LayerKindAsset;
  record.startFrame = object.StartFrame();
  record.startTime = object.StartTime(*found.timeline.sequence);
  record.length = object.Length();
  // A clip's single media type makes hasVideo and hasAudio mutually exclusive.
  record.hasVideo = object.MediaType() == project::SequenceMediaVideo ? 1 : 0;
  record.hasAudio = object.MediaType() == project::SequenceMediaAudio ? 1 : 0;
  // Clips always report themselves as visible.
  record.visible = 1;
  record.width = object.PictureWidth(project);
  record.height = object.PictureHeight(project);
  if (found.clip) {
    const bool placed = hostapi::SequenceObjectWorldTransform(h, project, found.clip, h->instance, time,
                                                              record.worldTransform, true, stopEffect);
    return placed ? KavoSuccess : KavoErrorBehaviorDependency;
  }
  // An audio clip gets no placement, only the centring translation by its picture size.
  WriteLayerMatrix(CentringTranslation(record.width, record.height), record.worldTransform);
  return KavoSuccess;
}

// --- transform property readers ---------------------------------------------------------

// Clips carry fewer transform properties than layers, and 2D points: what a
// clip lacks reads as zero, and a 2D point has depth 0.
struct TransformSource {
  // Stays null for an audio clip, which makes every read answer zero.
  std::shared_ptr<project::PropertyManager> properties;  // null for an audio clip: all zeros
  // Only for clips does a missing property read as zero; a layer's missing property is read
  // anyway.
  bool clip = false;
};

// The reference is parsed before `out` is checked, so a bad reference throws and the caller's
// guard answers -10 either way; an audio clip succeeds with no properties.
int FindTransformSource(KavoHost* h, const char* reference, const void* out, TransformSource& source) {
  const LayerReference parsed = ParseLayerReference(reference);
  if (!out) return kLayersInvalid;
  const NamedObject found = FindNamed(h, parsed.id, true);
  if (found.status != KavoSuccess) return found.status;
  if (found.layer) {
    source.properties = found.layer->Properties();
  } else if (found.clip) {
    source.properties = found.clip->Properties();
    source.clip = true;
  }
  return KavoSuccess;
}

// True for an audio clip, or for a clip without `name`; never true for a layer that has
// properties.
bool Lacks(const TransformSource& source, const std::string& name) {
  return !source.properties || (source.clip && !source.properties->HasProperty(name));
}

float ReadFloat(const TransformSource& source, const std::string& name, int time) {
  if (Lacks(source, name)) return 0.0f;
  return project::ValueAtTimeAs<float>(*source.properties, name, time);
}

// Zeroed first so every early return answers (0, 0, 0).
void ReadPoint(const TransformSource& source, const std::string& name, int time, float (&v)[3]) {
  v[0] = v[1] = v[2] = 0.0f;
  if (Lacks(source, name)) return;
  const project::PropertyValue value = source.properties->ValueAtTime(name, false, time);
  // A clip's 2D point gets depth 0; a clip value of another type falls through to the 3D read
  // below.
  if (source.clip) {
    if (const auto* flat = boost::get<project::Point2D>(&value)) {
      v[0] = flat->x;
      v[1] = flat->y;
      return;
    }
  }
  // The reference form of boost::get throws when the value is not a Point3D, and the caller's
  // guard turns that into -10.
  const auto& point = boost::get<project::Point3D>(value);
  v[0] = point.x;
  v[1] = point.y;
  v[2] = point.z;
}

// Copies exactly N values, so `out` must have room for N elements (3 for every caller here).
template <class T, size_t N>
void StoreLayerValues(const T (&values)[N], T* out) {
  std::copy(values, values + N, out);
}

// --- pixel transforms -------------------------------------------------------------------

// Effects inside their pixel-transform message on this thread. An effect
// asked again while it is inside (it asks for its own layer, or for a layer
// whose effects ask back) is skipped: its answer would need itself.
thread_local std::vector<const project::AbstractPluginInstance*> tInsidePixelTransform;

// Scope guard: the constructor pushes a non-null instance and the destructor removes it again, so
// an entry lives exactly as long as one request for it; copying is deleted so each push has a
// single matching removal.
class InsidePixelTransform {
 public:
  explicit InsidePixelTransform(const project::AbstractPluginInstance* instance) : instance_(instance) {
    if (instance_) tInsidePixelTransform.push_back(instance_);
  }
  ~InsidePixelTransform() {
    if (!instance_) return;
    auto& inside = tInsidePixelTransform;
    // Searched from the end so the most recent entry is removed; `std::next(last).base()` turns
    // the reverse iterator into a forward iterator to the same element.
    const auto last = std::find(inside.rbegin(), inside.rend(), instance_);
    if (last != inside.rend()) inside.erase(std::next(last).base());
  }
  InsidePixelTransform(const InsidePixelTransform&) = delete;
  InsidePixelTransform& operator=(const InsidePixelTransform&) = delete;

  // Linear search; the stack holds only the effects of the requests that are currently nested.
  static bool Contains(const project::AbstractPluginInstance* instance) {
    const auto& inside = tInsidePixelTransform;
    return std::find(inside.begin(), inside.end(), instance) != inside.end();
  }

 private:
  const project::AbstractPluginInstance* instance_;
};

// --- writing keys -----------------------------------------------------------------------

int KeyCount(int count, const tagKavoLayerTransform* keys) { return keys && count > 0 ? count : 0; }

// The bytes of `text` that fit a buffer of `size` with its terminator,
// without cutting a UTF-8 sequence; nothing for a size below 1.
void CopyName(const std::string& text, char* out, int size) {
  // A null buffer or a size below 1 leaves the buffer untouched, not even terminated.
  if (!out || size < 1) return;
  size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  // Only when the text is cut, the end backs off over UTF-8 continuation bytes: "1 - Café" (9
  // bytes) into size 9 gives n = 8, which lands on the second byte of é, so n becomes 7 and "1 -
  // Caf" is written.
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u) --n;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

namespace hostapi {

// Starts from a zeroed record; the audio format fields always report 2 channels at 16 bits
// whatever the settings hold.
void FillTimelineInfo(const project::AudioVideoSettings& settings, tagKavoTimelineInfo& info) {
  info = tagKavoTimelineInfo{};
  info.width = settings.Width();
  info.height = settings.Height();
  info.pixelAspectRatio = settings.PixelAspectRatioValue();
  info.frameCount = settings.FrameCount();
  // The rounded rate is the nearest integer, e.g. 29.97 gives 30.
  info.frameRateRounded = static_cast<int32_t>(std::lround(settings.FrameRate()));
  info.frameRate = settings.FrameRate();
  info.sampleRate = settings.AudioSampleRateValue();
  info.channels = 2;
  info.bitsPerSample = 16;
}

}  // namespace hostapi

int PluginHostAPI::GetLayerInfoV2(KavoHost* h, const char* layer, int time, tagKavoLayerInfo* info) {
  // Zeroed outside the guard, so even a thrown lookup leaves the plug-in an all-zero record.
  if (info) std::memset(info, 0, sizeof *info);
  return hostapi::Guarded<int>(kLayersInvalid, [&]() -> int {
    const LayerReference reference = ParseLayerReference(layer);
    if (!info) return kLayersInvalid;
    // Filled into a local copy and stored only on success or on a missing world transform, so a
    // not-found or context error leaves `info` zeroed.
    tagKavoLayerInfo record{};
    const int status = FillLayerInfo(h, layer, reference.id, time, record);
    if (status == KavoSuccess || status == KavoErrorBehaviorDependency) *info = record;
    return status;
  });
}

// The older, smaller record; here KavoErrorBehaviorDependency counts as a failure, leaving `info`
// zeroed.
int PluginHostAPI::GetLayerInfo(KavoHost* h, const char* layer, int time, tagLayerInfo* info) {
  if (info) std::memset(info, 0, sizeof *info);
  return hostapi::Guarded<int>(kLayersInvalid, [&]() -> int {
    if (!info) return kLayersInvalid;
    tagKavoLayerInfo full{};
    const int status = GetLayerInfoV2(h, layer, time, &full);
    if (status != KavoSuccess) return status;
    info->kind = full.kind;
    info->length = full.length;
    info->is3D = full.is3D;
    info->width = full.width;
    info->height = full.height;
    std::memcpy(info->worldTransform, full.worldTransform, sizeof info->worldTransform);
    return KavoSuccess;
  });
}

int PluginHostAPI::GetOriginTransformation(KavoHost* h, const char* layer, int time, float* matrix) {
  return hostapi::Guarded<int>(kLayersInvalid, [&]() -> int {
    const LayerReference reference = ParseLayerReference(layer);
    if (!matrix) return kLayersInvalid;
    const NamedObject found = FindNamed(h, reference.id, true);
    if (found.status != KavoSuccess) return found.status;
    if (found.layer) {
      // The layer's origin transform takes layer-local time: the composition time is shifted by
      // the negated layer start, e.g. time 100 on a layer starting at 40 gives 60.
      const int local = ShiftedTime(time, -static_cast<int64_t>(found.layer->StartTime(found.Project().Assets())));
      WriteLayerMatrix(found.layer->OriginTransformationAtTime(local, found.Project()), matrix);
      return KavoSuccess;
    }
    int width = 0, height = 0;
    // Clips and audio clips have no origin transform, only the centring translation by their
    // asset's size.
    ClipAssetSize(*found.SequenceObject(), found.Project(), width, height);
    WriteLayerMatrix(CentringTranslation(width, height), matrix);
    return KavoSuccess;
  });
}

// Differs from GetLayerInfoV2 in passing the caller's own identifier as stopEffect and false where
// that call passes true, and a failed transform answers -10 instead of
// KavoErrorBehaviorDependency.
int PluginHostAPI::GetPreBehaviorEffectTransformation(KavoHost* h, const char* layer, int time, float* matrix) {
  return hostapi::Guarded<int>(kLayersInvalid, [&]() -> int {
    const LayerReference reference = ParseLayerReference(layer);
    if (!matrix) return kLayersInvalid;
    const NamedObject found = FindNamed(h, reference.id, true);
    if (found.status != KavoSuccess) return found.status;
    zytl::ZyID stopEffect = h->instance->ID();
    if (found.layer) {
      int width = 0, height = 0;
      LayerSize(*found.layer, found.Project(), width, height);
      const bool placed = hostapi::LayerWorldTransform(h, found.Project(), found.timeline.composition, found.layer,
                                                       h->instance, time, matrix, width, height, false, stopEffect,
                                                       false);
      return placed ? KavoSuccess : kLayersInvalid;
    }
    if (found.clip) {
      const bool placed = hostapi::SequenceObjectWorldTransform(h, found.Project(), found.clip, h->instance, time,
                                                                matrix, false, stopEffect);
      return placed ? KavoSuccess : kLayersInvalid;
    }
    int width = 0, height = 0;
    ClipAssetSize(*found.audio, found.Project(), width, height);
    WriteLayerMatrix(CentringTranslation(width, height), matrix);
    return KavoSuccess;
  });
}

// Rotation is three separate float properties; a clip lacking any of them reports 0 for that axis.
int PluginHostAPI::GetLayerEularAngles(KavoHost* h, const char* layer, int propertyTime, float* v) {
  return hostapi::Guarded<int>(kLayersInvalid, [&]() -> int {
    TransformSource source;
    const int status = FindTransformSource(h, layer, v, source);
    if (status != KavoSuccess) return status;
    const float angles[3] = {ReadFloat(source, "rotationX", propertyTime), ReadFloat(source, "rotationY", propertyTime),
                             ReadFloat(source, "rotationZ", propertyTime)};
    StoreLayerValues(angles, v);
    return KavoSuccess;
  });
}

int PluginHostAPI::GetLayerOrientation(KavoHost* h, const char* layer, int propertyTime, float* v) {
  return hostapi::Guarded<int>(kLayersInvalid, [&]() -> int {
    TransformSource source;
    const int status = FindTransformSource(h, layer, v, source);
    if (status != KavoSuccess) return status;
    float angles[3] = {0.0f, 0.0f, 0.0f};
    if (!Lacks(source, "orientation")) {
      const auto o = project::ValueAtTimeAs<project::Orientation3D>(*source.properties, "orientation", propertyTime);
      angles[0] = o.x;
      angles[1] = o.y;
      angles[2] = o.z;
    }
    StoreLayerValues(angles, v);
    return KavoSuccess;
  });
}

// Unlike the other transform readers, this one writes doubles, so `v` must hold three doubles.
int PluginHostAPI::GetLayerScale(KavoHost* h, const char* layer, int propertyTime, double* v) {
  return hostapi::Guarded<int>(kLayersInvalid, [&]() -> int {
    TransformSource source;
    const int status = FindTransformSource(h, layer, v, source);
    if (status != KavoSuccess) return status;
    double scale[3] = {0.0, 0.0, 0.0};
    if (!Lacks(source, "scale")) {
      const auto s = project::ValueAtTimeAs<project::Scale3D>(*source.properties, "scale", propertyTime);
      scale[0] = s.x;
      scale[1] = s.y;
      scale[2] = s.z;
    }
    StoreLayerValues(scale, v);
    return KavoSuccess;
  });
}

// A clip's 2D position is reported with z = 0.
int PluginHostAPI::GetLayerPosition(KavoHost* h, const char* layer, int propertyTime, float* v) {
  return hostapi::Guarded<int>(kLayersInvalid, [&]() -> int {
    TransformSource source;
    const int status = FindTransformSource(h, layer, v, source);
    if (status != KavoSuccess) return status;
    float point[3];
    ReadPoint(source, "position", propertyTime, point);
    StoreLayerValues(point, v);
    return KavoSuccess;
  });
}

int PluginHostAPI::GetLayerAnchorPoint(KavoHost* h, const char* layer, int propertyTime, float* v) {
  return hostapi::Guarded<int>(kLayersInvalid, [&]() -> int {
    TransformSource source;
    const int status = FindTransformSource(h, layer, v, source);
    if (status != KavoSuccess) return status;
    float point[3];
    ReadPoint(source, "anchorPoint", propertyTime, point);
    StoreLayerValues(point, v);
    return KavoSuccess;
  });
}

// Multiplies together, in effect order, the pixel-data transforms of the layer's or clip's enabled
// 2D effects, skipping any effect that is already answering further up this thread's call chain.
int PluginHostAPI::GetLayerPixelTransform(KavoHost* h, const char* layer, int time, float* matrix) {
  return hostapi::Guarded<int>(kLayersInvalid, [&]() -> int {
    const LayerReference reference = ParseLayerReference(layer);
    if (!matrix) return kLayersInvalid;
    // Audio clips are not searched, so a success leaves either the layer or the visual clip set
    // for the loop below.
    const NamedObject found = FindNamed(h, reference.id, false);
    if (found.status != KavoSuccess) return found.status;
    // A caller answering its own pixel-transform message is inside it.
    const InsidePixelTransform caller(h->message == KAVO_MSG_GET_PIXEL_DATA_TRANSFORM &&
                                              !InsidePixelTransform::Contains(h->instance)
                                          ? h->instance
                                          : nullptr);
    Matrix4 product;
    for (const auto& effect : found.layer ? found.layer->Effects() : found.clip->Effects()) {
      // Skipping effects already on the stack stops a request that would need its own answer from
      // recursing without end.
      if (!effect || !effect->IsEnabled() || InsidePixelTransform::Contains(effect.get())) continue;
      const auto plugin = std::dynamic_pointer_cast<project::AbstractPlugin2D>(effect->Plugin());
      // Only plug-ins that are both castable to AbstractPlugin2D and report Type2D contribute.
      if (!plugin || plugin->Type() != project::AbstractPlugin::Type2D) continue;
      // Marks this effect for the length of its call, so any nested request that reaches it skips
      // it.
      const InsidePixelTransform asked(effect.get());
      // Each effect's matrix is multiplied on the right of the product so far.
      product *= plugin->GetPixelDataTransform(effect.get(), time);
    }
    WriteLayerMatrix(product, matrix);
    return KavoSuccess;
  });
}

// Transitions read the project's sequence settings; effect kinds numbered up to KindBehavior read
// them too when their parent timeline is that sequence; anything else reads the composition whose
// identifier is the effect's parent timeline.
int PluginHostAPI::GetTimelineInfo(KavoHost* h, tagKavoTimelineInfo* info) {
  if (info) std::memset(info, 0, sizeof *info);
  return hostapi::Guarded<int>(kLayersInvalid, [&]() -> int {
    if (!info) return kLayersInvalid;
    if (!h || !h->manager || !h->instance) return KavoErrorNoContext;
    const auto project = h->manager->CurrentProjectForEffectInstance(h->instance);
    if (!project) return KavoErrorNoContext;
    const auto sequence = project->Sequence();
    const int kind = h->instance->Kind();
    const auto* effect = dynamic_cast<const project::EffectInstance*>(h->instance);
    if (kind == project::AbstractPluginInstance::KindTransition) {
      if (!sequence) return KavoErrorNoContext;
      hostapi::FillTimelineInfo(sequence->Settings(), *info);
      return KavoSuccess;
    }
    // Every kind other than a transition must be an EffectInstance for its parent timeline to be
    // read.
    if (!effect) return KavoErrorNoContext;
    if (kind <= project::AbstractPluginInstance::KindBehavior && sequence &&
        sequence->ID() == effect->ParentTimelineID()) {
      hostapi::FillTimelineInfo(sequence->Settings(), *info);
      return KavoSuccess;
    }
    const auto composition =
        project::GetAssetByIDAs<project::CompositionAsset>(project->Assets(), effect->ParentTimelineID());
    if (!composition) return KavoErrorNoContext;
    hostapi::FillTimelineInfo(composition->Settings(), *info);
    return KavoSuccess;
  });
}

// Answers 0 for a failed lookup or a sequence timeline, and at most INT_MAX.
int PluginHostAPI::GetNumberOfLayers(KavoHost* h) {
  return hostapi::Guarded<int>(0, [&]() -> int {
    const hostapi::EffectTimeline timeline = hostapi::FindEffectTimeline(h);
    if (timeline.status != KavoSuccess || !timeline.composition) return 0;
    const size_t count = timeline.composition->LayerCount();
    return static_cast<int>(std::min<size_t>(count, std::numeric_limits<int>::max()));
  });
}

// On any failure `id` keeps the preset identifier while `name` and `kind` are not written; `index`
// is zero-based.
void PluginHostAPI::GetLayerID(KavoHost* h, int index, char* id, char* name, int nameSize, int* kind) {
  if (id) std::memcpy(id, kNullIdentifier, sizeof kNullIdentifier);
  hostapi::GuardedVoid([&] {
    const hostapi::EffectTimeline timeline = hostapi::FindEffectTimeline(h);
    if (timeline.status != KavoSuccess || !timeline.composition || index < 0) return;
    const auto layers = timeline.composition->Layers();
    if (static_cast<size_t>(index) >= layers.size() || !layers[static_cast<size_t>(index)]) return;
    const auto& layer = layers[static_cast<size_t>(index)];
    const std::string idText = layer->ID().ToString();
    // The label is numbered from 1, e.g. index 0 for a layer named "Title" gives "1 - Title", and
    // is cut to `nameSize` by CopyName.
    const std::string label = std::to_string(index + 1) + " - " + platform::WideToUtf8(layer->Name());
    // The full identifier text and its terminator are copied with no size limit.
    if (id) std::memcpy(id, idText.c_str(), idText.size() + 1);
    CopyName(label, name, nameSize);
    if (kind) *kind = layer->Kind();
  });
}

// Builds a point layer spanning the referenced layer's frames and hands it to the application;
// nothing happens when the reference does not name a layer of the caller's composition.
void PluginHostAPI::CreatePointLayer(KavoHost* h, const char* referenceLayer, const char* name, int keyCount,
                                     const tagKavoLayerTransform* keys, char* idOut) {
  hostapi::GuardedVoid([&] {
    const LayerReference reference = ParseLayerReference(referenceLayer);
    const hostapi::EffectTimeline timeline = hostapi::FindEffectTimeline(h);
    if (timeline.status != KavoSuccess || !timeline.composition) return;
    const auto referenced = timeline.composition->FindLayerByID(reference.id);
    if (!referenced) return;

    const auto point = project::PointLayer::Create(platform::Utf8ToWide(name ? name : ""));
    // The referenced layer supplies only the frame range; its transform is not copied.
    point->SetFrames(referenced->StartFrame(), referenced->EndFrame());
    project::PropertyManager& properties = *point->Properties();
    const int count = KeyCount(keyCount, keys);
    // With a null `keys` or a count of 0 or less the layer is still created with default
    // properties.
    for (int k = 0; k < count; ++k) {
      const tagKavoLayerTransform& key = keys[k];
      // Each key's 2D position goes in at depth 0, and its single scale value is used on all three
      // axes.
      const project::PropertyValue position = project::Point3D(key.x, key.y, 0.0f);
      const project::PropertyValue rotation = key.rotationZ;
      const project::PropertyValue scale = project::Scale3D(key.scale, key.scale, key.scale);
      // A single key becomes static values; several keys become keyframes at their own times, not
      // shifted.
      if (count == 1) {
        properties.SetStaticValue("position", position);
        properties.SetStaticValue("rotationZ", rotation);
        properties.SetStaticValue("scale", scale);
      } else {
        properties.KeyFrames("position")->Set(key.time, position);
        properties.KeyFrames("rotationZ")->Set(key.time, rotation);
        properties.KeyFrames("scale")->Set(key.time, scale);
      }
    }

    // Without the application nothing is added, and a plug-in must not get
    // the identifier of a layer that is nowhere.
    project::AbstractPluginManager::Callbacks* callbacks = h->manager->HostCallbacks();
    if (!callbacks) return;
    callbacks->AddLayerToComposition(h->instance, timeline.composition, point);
    // Written only after the layer has been handed to the application, so `idOut` stays untouched
    // when that cannot happen.
    if (idOut) {
      const std::string text = point->ID().ToString();
      std::memcpy(idOut, text.c_str(), text.size() + 1);
    }
  });
}

// The target receives the keys through the application's callbacks; the reference layer only
// supplies the time shift, and nothing is written when either object is missing or there are no
// callbacks.
void PluginHostAPI::ApplyTransformToLayer(KavoHost* h, const char* referenceLayer, const char* targetLayer,
                                          int keyCount, const tagKavoLayerTransform* keys) {
  hostapi::GuardedVoid([&] {
    const LayerReference reference = ParseLayerReference(referenceLayer);
    const LayerReference target = ParseLayerReference(targetLayer);
    const hostapi::EffectTimeline timeline = hostapi::FindEffectTimeline(h);
    if (timeline.status != KavoSuccess) return;
    int64_t shift = 0;
    bool clips = false;
    if (timeline.composition) {
      const auto from = timeline.composition->FindLayerByID(reference.id);
      const auto to = timeline.composition->FindLayerByID(target.id);
      if (!from || !to) return;
      const project::AssetList& assets = timeline.project->Assets();
      // Key times are in the reference's time and are moved by the target's start minus the
      // reference's start: a reference starting at 10 and a target at 30 give a shift of 20, so a
      // key at 5 lands at 25.
      shift = static_cast<int64_t>(to->StartTime(assets)) - from->StartTime(assets);
    } else {
      const auto from = timeline.sequence->FindVisualObjectByID(reference.id);
      const auto to = timeline.sequence->FindVisualObjectByID(target.id);
      if (!from || !to) return;
      shift = static_cast<int64_t>(to->StartTime(*timeline.sequence)) - from->StartTime(*timeline.sequence);
      clips = true;
    }
    project::AbstractPluginManager::Callbacks* callbacks = h->manager->HostCallbacks();
    if (!callbacks) return;
    const int count = KeyCount(keyCount, keys);
    // One key sets plain values; only several keys are written as keyframes.
    const bool makeKeys = count > 1;
    for (int k = 0; k < count; ++k) {
      const tagKavoLayerTransform& key = keys[k];
      const int time = ShiftedTime(key.time, shift);
      // Sequence clips store 2D positions, layers 3D positions with depth 0.
      const project::PropertyValue position =
          clips ? project::PropertyValue(project::Point2D(key.x, key.y))
                : project::PropertyValue(project::Point3D(key.x, key.y, 0.0f));
      callbacks->SetPropertyValue(h->instance, target.id, "position", time, position, makeKeys, false);
      callbacks->SetPropertyValue(h->instance, target.id, "rotationZ", time, key.rotationZ, makeKeys, false);
      callbacks->SetPropertyValue(h->instance, target.id, "scale", time,
                                  project::Scale3D(key.scale, key.scale, key.scale), makeKeys, false);
    }
  });
}

}  // namespace kavo::pendrel
