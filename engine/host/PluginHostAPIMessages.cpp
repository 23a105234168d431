// Messages, progress, custom user-interface requests, the current time
// indicator, background processing, tracking and OpenCL.
#include "engine/host/PluginHostAPI.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/host/KavoErrors.h"
#include "engine/host/KavoHost.h"
#include "engine/host/LayerReference.h"
#include "engine/host/PluginHostAPIGuard.h"
#include "engine/host/PluginHostAPITimeline.h"
#include "engine/host/params/ParamText.h"
#include "engine/host/params/PropertyAccess.h"
#include "engine/host/PluginHostAPICallbacks.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "engine/profiler/EffectProfiler.h"
#include "foundation/opencl/ZyOpenCLContext.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/project/assets/AssetKind.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/EditLink.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/sequence/SequenceObjectKind.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::pendrel {

namespace {

using project::AbstractPluginInstance;
using project::EffectInstance;

// Message labels every plug-in file gets, by message type (spelled so).
constexpr std::array<const char*, 3> kMessageLabels = {
    "KV_Persistant_Message_Info", "KV_Persistant_Message_Warning", "KV_Persistant_Message_Error"};

using hostapi::CallbacksOf;

bool HasActiveEditLink(KavoHost* h) {
  if (!h || !h->instance) return false;
  project::EditLink* link = h->instance->EditLink();
  return link && link->IsActive();
}

std::shared_ptr<project::Project> ProjectOf(KavoHost* h) {
  if (!h || !h->manager || !h->instance) return nullptr;
  return h->manager->CurrentProjectForEffectInstance(h->instance);
}

// Frames of `ms` at `msPerFrame`, rounded half up; 0 on a timeline without frames.
int MessageFrameOf(int ms, double msPerFrame) {
  // Rounds by adding 0.5 before the cast, e.g. 1010 ms at 40 ms per frame gives 25.25 + 0.5 =
  // 25.75, so frame 25, while 1020 ms gives 25.5 + 0.5 = 26, so frame 26.
  return msPerFrame > 0.0 ? static_cast<int>(static_cast<double>(ms) / msPerFrame + 0.5) : 0;
}

// Position of the instance in `list`; -1 when it is not there.
int IndexIn(const project::EffectList& list, const zytl::ZyID& id) {
  // Linear scan that skips null entries instead of dereferencing them; if an identifier appears
  // twice, the first position wins.
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] && list[i]->ID() == id) return static_cast<int>(i);
  return -1;
}

// Returns the pointer held in the list itself, so the caller shares ownership with the project's
// own entry; null when the identifier is absent.
std::shared_ptr<EffectInstance> FindIn(const project::EffectList& list, const zytl::ZyID& id) {
  const int index = IndexIn(list, id);
  return index < 0 ? nullptr : list[static_cast<size_t>(index)];
}

// The media asset whose tracking data a layer reference names: the source
// of an asset layer of the effect's composition, or of a clip of the editor
// sequence that is not a text clip.
std::shared_ptr<project::AbstractAsset> TrackedAsset(KavoHost* h, const char* layer) {
  // Null on every failure: no instance, a timeline lookup that did not succeed, no such layer or
  // clip, a layer that is not an asset layer, or a text clip.
  if (!h || !h->instance) return nullptr;
  const hostapi::EffectTimeline timeline = hostapi::FindTextureTimeline(h);
  if (timeline.status != KavoSuccess) return nullptr;
  // Only the parsed identifier is used, to look up either a layer or a clip depending on which
  // timeline the effect lives in.
  const LayerReference reference = ParseLayerReference(layer);
  if (timeline.composition) {
    const auto found = timeline.composition->FindLayerByID(reference.id);
    if (!found || found->Kind() != project::LayerKindAsset) return nullptr;
    return found->SourceAsset(timeline.project->Assets());
  }
  // Taken whenever the timeline has no composition; the clip is looked up among the editor
  // sequence's visual objects.
  const auto clip = timeline.sequence->FindVisualObjectByID(reference.id);
  if (!clip || clip->ObjectKind() == project::SequenceObjectText) return nullptr;
  return clip->SourceAsset(timeline.project->Assets());
}

// Images and solids report one feature at the origin.
bool IsSinglePictureAsset(const project::AbstractAsset& asset) {
  // Used by both the feature count and the read call, so images and solids answer one point at (0,
  // 0) whatever data is stored for them.
  return asset.Kind() == project::AssetKindImage || asset.Kind() == project::AssetKindSolid;
}

// Null unless the manager has a context whose underlying handle is non-null, so both OpenCL calls
// can use h and h->manager safely once this succeeds.
std::shared_ptr<zytl::opencl::ZyOpenCLContext> OpenCLOf(KavoHost* h) {
  if (!h || !h->manager) return nullptr;
  std::shared_ptr<zytl::opencl::ZyOpenCLContext> context = h->manager->GetOpenCLContext();
  return context && context->Context() ? context : nullptr;
}

}  // namespace

// --- persistent messages ---

void PluginHostAPI::SetPersistentMessage(KavoHost* h, int type, const kv_wchar* text) {
  hostapi::GuardedVoid([&] {
    // Without host callbacks or an active edit link the message is neither written nor shown.
    if (!CallbacksOf(h) || !HasActiveEditLink(h)) return;
    // The type indexes kMessageLabels: 0 info, 1 warning, 2 error; any other value is ignored
    // before anything is hidden.
    if (type < 0 || type >= static_cast<int>(kMessageLabels.size())) return;
    const char* label = kMessageLabels[static_cast<size_t>(type)];
    // Every label is hidden first, so after this call at most one of the three is shown.
    ClearPersistentMessage(h);
    // The same text again is not written again: no needless undo step.
    const std::wstring wanted = params::ReadText(text);
    // A missing current value counts as different, so the text is written.
    const auto current = params::ReadValueAs<std::wstring>(h, label, 0);
    if (!current || *current != wanted) {
      // A null text is stored as an empty string.
      static const kv_wchar kEmpty[] = {0};
      SetStringValue(h, label, 0, text ? text : kEmpty, 0);
    }
    // The state value 1 is the one ClearPersistentMessage undoes with 0.
    tagPropertyState shown{1};
    SetPropertyState(h, label, &shown);
  });
}

// Hides each of the three labels without touching their stored text, which is why setting the same
// text again can skip the write.
void PluginHostAPI::ClearPersistentMessage(KavoHost* h) {
  hostapi::GuardedVoid([&] {
    if (!CallbacksOf(h) || !HasActiveEditLink(h)) return;
    for (const char* label : kMessageLabels) {
      tagPropertyState hidden{0};
      SetPropertyState(h, label, &hidden);
    }
  });
}

// --- progress ---

// 1 tells the plug-in to stop: the renderer of the call has been aborted.
int PluginHostAPI::NotifyProgress(KavoHost* h, int done, int total) {
  return hostapi::Guarded(0, [&] {
    if (!h) return 0;
    // The profiler checkpoint has its own guard around it, so trouble there still lets the abort
    // check below answer.
    hostapi::GuardedVoid([&] {
      if (!h->manager) return;
      // The total is clamped to at least 1 to avoid dividing by zero: done 5 of 20 gives 0.25,
      // done 3 of 0 gives 3.0. The fraction is not clamped to 0..1.
      const float fraction = static_cast<float>(done) / static_cast<float>(std::max(total, 1));
      h->manager->GetEffectProfiler().RenderCheckpoint(h->instance, fraction);
    });
    // A host record without a renderer counts as not aborted.
    return h->renderer && h->renderer->IsRenderAborted() ? 1 : 0;
  });
}

// --- custom user interface ---

int PluginHostAPI::RedrawCustomUI(KavoHost* h, const char* controlName) {
  // Checked outside the guard, so a missing callbacks object answers KavoErrorNoHostCallbacks
  // rather than the exception code.
  project::AbstractPluginManager::Callbacks* callbacks = CallbacksOf(h);
  if (!callbacks) return KavoErrorNoHostCallbacks;
  return hostapi::Guarded(static_cast<int>(KavoErrorException), [&] {
    // A named control is redrawn alone; a null name redraws every custom interface of the
    // instance.
    if (controlName)
      callbacks->RedrawCustomUI(h->instance, controlName);
    else
      callbacks->RedrawAllCustomUI(h->instance);
    return static_cast<int>(KavoSuccess);
  });
}

// The custom user-interface call that made the record maps the code to a
// cursor shape when the plug-in returns.
int PluginHostAPI::SetCursor(KavoHost* h, int shape) {
  // Only stored on the record; a null record is ignored and the answer is always 0.
  if (h) h->cursor = shape;
  return 0;
}

// Items are separated by "|" and translated one by one in the plug-in's
// context; the answer is the application's.
int PluginHostAPI::ContextMenu(KavoHost* h, const char* items) {
  return hostapi::Guarded(-1, [&] {
    project::AbstractPluginManager::Callbacks* callbacks = CallbacksOf(h);
    // Answers -1 when there are no items, no callbacks or no active edit link.
    if (!items || !callbacks || !HasActiveEditLink(h)) return -1;
    // Example: "Cut|Copy" becomes "Cut" and "Copy", each translated and joined again with '|'.
    // Empty items survive: "a||b" passes an empty middle item to Translate, and a trailing '|'
    // yields a final empty item.
    const std::string text(items);
    std::string joined;
    size_t begin = 0;
    for (;;) {
      const size_t end = text.find('|', begin);
      const std::string item = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
      // Without a plug-in file, items pass through untranslated.
      joined += h->pluginFile ? h->pluginFile->Translate(item, -1) : item;
      if (end == std::string::npos) break;
      joined += '|';
      begin = end + 1;
    }
    return callbacks->ContextMenu(joined);
  });
}

// --- current time indicator ---

void PluginHostAPI::SetCTI(KavoHost* h, int ms) {
  hostapi::GuardedVoid([&] {
    // Only effect instances move the indicator; any other instance type, or a null record, returns
    // at once.
    auto* effect = h ? dynamic_cast<EffectInstance*>(h->instance) : nullptr;
    if (!effect) return;
    const std::shared_ptr<project::Project> project = ProjectOf(h);
    if (!project) return;
    int frame = 0;
    // ms is relative to the effect's parent. Example: 500 ms at 25 ms per frame gives frame 20; a
    // layer starting at frame 100 makes it 120. If the layer is not found, the frame stays
    // relative to the timeline start.
    if (const auto composition =
            project::GetAssetByIDAs<project::CompositionAsset>(project->Assets(), effect->ParentTimelineID())) {
      frame = MessageFrameOf(ms, composition->Settings().MsPerFrame());
      if (const auto layer = composition->FindLayerByID(effect->ParentID())) frame += layer->StartFrame();
    } else if (const auto sequence = project->Sequence()) {
      frame = MessageFrameOf(ms, sequence->Settings().MsPerFrame());
      if (const auto clip = sequence->FindVisualObjectByID(effect->ParentID())) frame += clip->StartFrame();
    } else {
      // With neither a composition nor a sequence, the indicator is not moved.
      return;
    }
    if (project::AbstractPluginManager::Callbacks* callbacks = CallbacksOf(h)) callbacks->SetCTI(h->instance, frame);
  });
}

// --- background processing ---

int PluginHostAPI::RequestBackgroundProcessing(KavoHost* h, int value) {
  return hostapi::Guarded(static_cast<int>(KavoErrorException), [&]() -> int {
    // Transitions are refused before the cast is even tried.
    if (!h || !h->instance || h->instance->Kind() == AbstractPluginInstance::KindTransition)
      return KavoErrorInvalidRequest;
    auto* effect = dynamic_cast<EffectInstance*>(h->instance);
    if (!effect) return KavoErrorInvalidRequest;
    if (!CallbacksOf(h)) return KavoErrorNoHostCallbacks;
    const std::shared_ptr<project::Project> project = ProjectOf(h);
    if (!project) return KavoErrorInvalidRequest;

    // The shared instance the project holds, found by identifier.
    std::shared_ptr<EffectInstance> shared;
    const zytl::ZyID& id = effect->ID();
    if (const auto composition =
            project::GetAssetByIDAs<project::CompositionAsset>(project->Assets(), effect->ParentTimelineID())) {
      const auto layer = composition->FindLayerByID(effect->ParentID());
      if (!layer) return KavoErrorInvalidRequest;
      // In a composition, the list searched depends on the instance kind; any other kind leaves
      // shared null, which answers KavoErrorNotFound.
      switch (effect->Kind()) {
        case AbstractPluginInstance::KindEffect:
          shared = FindIn(layer->Effects(), id);
          break;
        case AbstractPluginInstance::KindGeometry:
          shared = FindIn(layer->GeometryEffects(), id);
          break;
        case AbstractPluginInstance::KindBehavior:
          shared = FindIn(layer->BehaviorEffects(), id);
          break;
        default:
          break;
      }
    } else {
      // Clips are searched in their effect list, then their behavior list. A missing clip answers
      // KavoErrorNotFound, whereas a missing composition layer answers KavoErrorInvalidRequest.
      const auto sequence = project->Sequence();
      const auto clip = sequence ? sequence->FindVisualObjectByID(effect->ParentID()) : nullptr;
      if (!clip) return KavoErrorNotFound;
      shared = FindIn(clip->Effects(), id);
      if (!shared) shared = FindIn(clip->BehaviorEffects(), id);
    }
    if (!shared) return KavoErrorNotFound;
    // h->manager is non-null here because ProjectOf returns a project only when there is a
    // manager.
    h->manager->SqueduleBackgroundProcessing(shared, value);
    return KavoSuccess;
  });
}

// --- place in the effect list ---

int PluginHostAPI::GetEffectIndex(KavoHost* h) {
  return hostapi::Guarded(-1, [&] {
    // Only plain effects have an index; every other kind answers -1.
    if (!h || !h->instance || h->instance->Kind() != AbstractPluginInstance::KindEffect) return -1;
    auto* effect = dynamic_cast<EffectInstance*>(h->instance);
    const std::shared_ptr<project::Project> project = ProjectOf(h);
    if (!effect || !project) return -1;
    const zytl::ZyID& id = effect->ID();
    if (const auto composition =
            project::GetAssetByIDAs<project::CompositionAsset>(project->Assets(), effect->ParentTimelineID())) {
      const auto layer = composition->FindLayerByID(effect->ParentID());
      if (!layer) return -1;
      // Each list is searched from its own start, so the answer is the position inside whichever
      // list holds the instance, not a position counted across all three.
      for (const project::EffectList& list : {layer->Effects(), layer->BehaviorEffects(), layer->GeometryEffects()}) {
        const int index = IndexIn(list, id);
        if (index >= 0) return index;
      }
      return -1;
    }
    const auto sequence = project->Sequence();
    const auto clip = sequence ? sequence->FindVisualObjectByID(effect->ParentID()) : nullptr;
    // Clips are searched in their effect list only.
    return clip ? IndexIn(clip->Effects(), id) : -1;
  });
}

// --- tracking ---

void PluginHostAPI::SaveTrackingData(KavoHost* h, const char* layer, int frame, int count, const float* first,
                                     const float* second, const float* transformation) {
  hostapi::GuardedVoid([&] {
    // A count below 1 or a missing point array stores nothing; the transformation is optional.
    if (count < 1 || !first || !second) return;
    const std::shared_ptr<project::AbstractAsset> asset = TrackedAsset(h, layer);
    if (!asset) return;
    // Stored data of a frame are never replaced.
    if (!asset->GetTrackedFeatures(frame).FirstPoints.empty()) return;
    project::TrackedFeatures features;
    features.FirstPoints.reserve(static_cast<size_t>(count));
    features.SecondPoints.reserve(static_cast<size_t>(count));
    // Each array holds count x,y pairs, with point i at [2i] and [2i+1], so the plug-in must
    // supply 2 * count floats in each.
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
      features.FirstPoints.emplace_back(first[2 * i], first[2 * i + 1]);
      features.SecondPoints.emplace_back(second[2 * i], second[2 * i + 1]);
    }
    if (transformation) {
      // Rows t0 t1 t2 and t3 t4 t5 of a matrix stored by columns.
      const float* t = transformation;
      // Six floats t0..t5 become a column-major 3x3 matrix with columns (t0,t3,0), (t1,t4,0),
      // (t2,t5,1). Without a transformation, Matrix keeps its default.
      features.Matrix = {t[0], t[3], 0.0f, t[1], t[4], 0.0f, t[2], t[5], 1.0f};
    }
    asset->SetTrackedFeatures(frame, features);
  });
}

int PluginHostAPI::GetNumberOfFeatures(KavoHost* h, const char* layer, int frame) {
  return hostapi::Guarded(0, [&] {
    const std::shared_ptr<project::AbstractAsset> asset = TrackedAsset(h, layer);
    if (!asset) return 0;
    // Images and solids always count 1, whatever is stored.
    if (IsSinglePictureAsset(*asset)) return 1;
    // Counts first points only; GetTrackingData writes that many pairs, so the plug-in sizes each
    // array at twice this number of floats.
    return static_cast<int>(asset->GetTrackedFeatures(frame).FirstPoints.size());
  });
}

void PluginHostAPI::GetTrackingData(KavoHost* h, const char* layer, int frame, float* first, float* second,
                                    float* transformation) {
  hostapi::GuardedVoid([&] {
    const std::shared_ptr<project::AbstractAsset> asset = TrackedAsset(h, layer);
    if (!asset) return;
    const project::TrackedFeatures features = asset->GetTrackedFeatures(frame);
    if (transformation) {
      const auto& e = features.Matrix;
      // Reverses the layout SaveTrackingData stores: e[0], e[3], e[6] hold t0, t1, t2 and e[1],
      // e[4], e[7] hold t3, t4, t5, so the six floats come back unchanged.
      const float t[6] = {e[0], e[3], e[6], e[1], e[4], e[7]};
      std::copy(t, t + 6, transformation);
    }
    // Each null output array is skipped on its own, so a plug-in may ask for only one point set.
    auto write = [](float* out, const std::vector<zytl::matl::ZyPoint<2, float>>& points, size_t count) {
      if (!out) return;
      for (size_t i = 0; i < count; ++i) {
        out[2 * i] = points[i].x;
        out[2 * i + 1] = points[i].y;
      }
    };
    // For images and solids, the origin is written once to each array; the transformation written
    // above still comes from the stored features.
    if (IsSinglePictureAsset(*asset)) {
      const std::vector<zytl::matl::ZyPoint<2, float>> origin(1, zytl::matl::ZyPoint<2, float>(0.0f, 0.0f));
      write(first, origin, 1);
      write(second, origin, 1);
      return;
    }
    const size_t count = features.FirstPoints.size();
    write(first, features.FirstPoints, count);
    // Second points are capped at the shorter of the two lists so the read never passes their end;
    // output slots beyond that are left untouched.
    write(second, features.SecondPoints, std::min(count, features.SecondPoints.size()));
  });
}

// --- OpenCL ---

tagKavoOpenCLInfo PluginHostAPI::GetOpenCL(KavoHost* h) {
  // Returned as all zeros on any failure, so the plug-in sees a null context.
  tagKavoOpenCLInfo info{};
  hostapi::GuardedVoid([&] {
    const std::shared_ptr<zytl::opencl::ZyOpenCLContext> context = OpenCLOf(h);
    if (!context) return;
    if (h->instance) h->manager->GetEffectProfiler().EffectUsingCLContext(h->instance, context);
    // Filled in a local and assigned only at the end, so a failure partway through still returns
    // the zeroed info.
    tagKavoOpenCLInfo filled{};
    filled.context = context->Context();
    filled.device = context->Device();
    filled.queue = context->ThreadCommandQueue();
    // Plug-ins hand their events back through ProfileCLEvent with the same host record.
    filled.profileEvent = &PluginHostAPI::ProfileCLEvent;
    info = filled;
  });
  return info;
}

// The plug-in keeps its own reference: the event is held only while the
// profiler takes it.
void PluginHostAPI::ProfileCLEvent(KavoHost* h, const char* label, void* event) {
  hostapi::GuardedVoid([&] {
    const std::shared_ptr<zytl::opencl::ZyOpenCLContext> context = OpenCLOf(h);
    if (!context || !event) return;
    cl_event held = static_cast<cl_event>(event);
    const zytl::opencl::CLFunctions& cl = context->Functions();
    // The event is retained before the profiler sees it; if retaining fails, nothing is profiled.
    if (cl.retainEvent(held) != CL_SUCCESS) return;
    // The destructor releases the retain on every way out of this scope, including a throwing
    // profiler call, so each retain has exactly one release.
    struct Release {
      const zytl::opencl::CLFunctions& cl;
      cl_event event;
      ~Release() { cl.releaseEvent(event); }
    } release{cl, held};
    // A null label is passed on as an empty string.
    h->manager->GetEffectProfiler().ProfileCLEvent(h->instance, held, label ? label : "");
  });
}

}  // namespace kavo::pendrel
