// The AEGP Comp and Item suites. Compositions and layers are read straight
// from the project; new layers (and a solid's asset) reach the project only
// through the application's edit route.
//
// A composition handle of another kind (or null) answers 3, one whose
// composition is gone answers 1, in every version. Times a plug-in passes
// are converted through their own scale.
#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

#include "ae/handles/AEHandleManager.h"
#include "ae/handles/AEHandles.h"
#include "ae/host/AEGPCompSuite.h"
#include "ae/host/AEGPSuites.h"
#include "ae/host/AEManagerServices.h"
#include "ae/host/PFProg.h"
#include "ae/host/PFSuites.h"
#include "ae/host/SuiteFillers.h"
#include "ae/plugin/AEPluginFile.h"
#include "platform/text/Utf.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/assets/AssetList.h"
#include "siblings/project/assets/SolidAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/GradeLayer.h"
#include "siblings/project/layers/PointLayer.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/values/KavoTime.h"

namespace kavo::pendrel {

using project::AbstractLayer;
using project::CompositionAsset;

namespace {

// Result of resolving a composition handle: on success the shared_ptr keeps the composition alive
// for the whole suite call, and handle gives access to its owner and project for making further
// handles.
struct CompOf {
  CompHandle* handle = nullptr;
  std::shared_ptr<CompositionAsset> composition;
  A_Err error = A_Err_NONE;
};

// 3 for anything but a live composition handle, 1 for a gone composition.
CompOf LockComposition(const void* pointer) {
  CompOf c;
  AEHandle* handle = AEHandle::Live(pointer);
  if (handle == nullptr || handle->Kind() != kAEHandleComp) {
    c.error = A_Err_PARAMETER;
    return c;
  }
  c.handle = static_cast<CompHandle*>(handle);
  // The handle holds the composition only weakly, so a composition deleted from the project shows
  // up here as an empty lock while handle stays set.
  c.composition = c.handle->composition.lock();
  if (!c.composition) c.error = A_Err_GENERIC;
  return c;
}

// Whole frames of the composition in `time`, through the time's own scale;
// empty for a scale of 0.
bool FramesOf(const CompositionAsset& composition, const A_Time& time, int64_t* frames) {
  if (time.scale == 0) return false;
  // Converts value/scale seconds into composition ticks and then whole frames, truncating toward
  // zero, with the products taken in 64 bits. Example: a base of scale 30000 and 1001 ticks per
  // frame turns time 2002/30000 into 2002*30000/(30000*1001) = 2 frames, and 500/30000 into 0.
  const CompTimeBase base = CompTimeBase::Of(composition);
  *frames = static_cast<int64_t>(time.value) * base.scale / (static_cast<int64_t>(time.scale) * base.ticksPerFrame);
  return true;
}

// The inverse of FramesOf: with 1001 ticks per frame and scale 30000, 10 frames become
// 10010/30000.
A_Time FrameSpan(const CompTimeBase& base, int64_t frames) {
  return A_Time{static_cast<A_long>(frames * base.ticksPerFrame), base.scale};
}

// Uses the handle manager of the handle the plug-in passed in, so the new handle shares its owner
// and project. With no owner or manager it answers null, which callers turn into 1.
AEGP_CompH CompHandleOf(AEHandle& from, const std::shared_ptr<CompositionAsset>& composition) {
  if (from.owner == nullptr || !from.owner->handleManager) return nullptr;
  return reinterpret_cast<AEGP_CompH>(
      static_cast<AEHandle*>(from.owner->handleManager->CompHandleFor(from.project, composition)));
}

// asset must be non-null. Compositions get a composition handle so the Comp suite accepts them.
// Any other asset, or a composition-kind asset that fails the cast, falls back to a plain asset
// handle.
AEGP_ItemH ItemHandleOf(PFProg& owner, const std::weak_ptr<project::Project>& project,
                        const std::shared_ptr<project::AbstractAsset>& asset) {
  if (!owner.handleManager) return nullptr;
  AEHandle* handle = nullptr;
  if (asset->Kind() == project::AssetKindComposition) {
    if (auto composition = std::dynamic_pointer_cast<CompositionAsset>(asset))
      handle = owner.handleManager->CompHandleFor(project, composition);
  }
  if (handle == nullptr) handle = owner.handleManager->AssetHandleFor(project, asset);
  return reinterpret_cast<AEGP_ItemH>(handle);
}

enum class NewLayerKind { Solid, Camera, Null };

// Everything CreateLayer needs for one new layer. Width, height and colour matter only for solids,
// and duration is ignored for cameras.
struct NewLayer {
  NewLayerKind kind;
  std::wstring name;
  A_long width = 0, height = 0;
  AEGP_ColorVal colour{};
  const A_Time* duration = nullptr;
};

A_Err CreateLayer(const NewLayer& request, AEGP_CompH comp, AEGP_LayerH* out) {
  // The out handle is cleared first, so every error return leaves the caller with null.
  if (out == nullptr) return A_Err_PARAMETER;
  *out = nullptr;
  const CompOf c = LockComposition(comp);
  if (c.error != A_Err_NONE) return c.error;
  const CompositionAsset& composition = *c.composition;
  // By default a layer lasts the whole composition. A given duration replaces that with its
  // whole-frame count, and a zero time scale answers 3.
  int64_t end = composition.Settings().FrameCount();
  if (request.kind != NewLayerKind::Camera && request.duration != nullptr &&
      !FramesOf(composition, *request.duration, &end))
    return A_Err_PARAMETER;
  std::shared_ptr<project::SolidAsset> solid;
  std::shared_ptr<AbstractLayer> layer;
  // The factories may throw; any std::exception becomes 1 before anything has reached the project.
  try {
    switch (request.kind) {
      case NewLayerKind::Solid: {
        const project::KavoColor colour(static_cast<float>(request.colour.redF),
                                        static_cast<float>(request.colour.greenF),
                                        static_cast<float>(request.colour.blueF),
                                        static_cast<float>(request.colour.alphaF), false);
        solid = project::SolidAsset::Create(request.name, request.width, request.height, colour);
        layer = project::AssetLayer::Create(solid, 0);
        break;
      }
      case NewLayerKind::Camera: {
        // The zoom is derived from the composition's width and pixel aspect ratio and is passed
        // for both zoom arguments.
        const float zoom = project::CameraLayer::CalculateLensZoom(project::CameraLayer::HorizontalFieldOfView(2),
                                                                   composition.Width(),
                                                                   composition.Settings().PixelAspectRatioValue());
        layer = project::CameraLayer::Create(request.name, 17.72, zoom, zoom, 100.0);
        break;
      }
      case NewLayerKind::Null:
        layer = project::PointLayer::Create(request.name);
        break;
    }
    // This is set inside the try, so a throwing setter is also answered with 1.
    layer->SetEndFrame(static_cast<int>(end));
  } catch (const std::exception&) {
    return A_Err_GENERIC;
  }
  if (c.handle->owner == nullptr || !c.handle->owner->handleManager) return A_Err_GENERIC;
  *out = reinterpret_cast<AEGP_LayerH>(
      static_cast<AEHandle*>(c.handle->owner->handleManager->LayerHandleFor(c.handle->project, layer)));
  const EditRoute route = EditRoute::Of(c.handle->owner);
  // With no edit callbacks the call still succeeds, and the layer exists only behind the returned
  // handle.
  if (route.callbacks == nullptr) return A_Err_NONE;
  try {
    // The solid's asset is added before the layer that links to it, so the project already holds
    // the asset when the layer arrives.
    if (solid) route.callbacks->AddAssetToProject(route.instance, c.composition, solid);
    route.callbacks->AddLayerToComposition(route.instance, c.composition, layer);
  } catch (const std::exception&) {
    return A_Err_GENERIC;
  }
  return A_Err_NONE;
}

// A null name becomes an empty wide string rather than an error.
std::wstring Wide(const A_char* name) { return name != nullptr ? platform::Utf8ToWide(name) : std::wstring(); }
std::wstring Wide(const A_UTF16Char* name) {
  return name != nullptr ? platform::Utf16ToWide(reinterpret_cast<const char16_t*>(name)) : std::wstring();
}

// The layer and its composition behind a layer (or mask) handle.
struct LayerOf {
  std::shared_ptr<project::Project> project;
  std::shared_ptr<AbstractLayer> layer;
  std::shared_ptr<CompositionAsset> composition;
};

// The static_cast does no kind check, so the caller must already have matched a layer-backed kind.
// The composition stays empty if the project or layer is gone.
LayerOf LockLayerOf(AEHandle& handle) {
  LayerOf l;
  l.project = handle.project.lock();
  l.layer = static_cast<LayerHandle&>(handle).layer.lock();
  if (l.project && l.layer)
    l.composition = project::GetAssetByIDAs<CompositionAsset>(l.project->Assets(), l.layer->ParentCompositionID());
  return l;
}

}  // namespace

// Rounds the reciprocal of the scale and clamps it to 1..32767. Scale 0.5 gives 2, and 0.3 gives
// round(3.33) = 3. Scale 4.0 gives round(0.25) = 0, which is raised to 1. Scale 1e-9 clamps to
// 32767, and NaN, infinite, zero or negative scales give 1.
A_short AEGPDownsampleFactorFor(double scale) {
  if (!std::isfinite(scale) || scale <= 0.0) return 1;
  return static_cast<A_short>(std::clamp(std::round(1.0 / scale), 1.0, 32767.0));
}

// Folds Data1, Data2, Data3 and then each Data4 byte into one seed. Each step adds a constant and
// shifted copies of the seed before the xor, so the same ID always gives the same value and field
// order matters.
uint32_t AEGPItemIDHash(const zytl::ZyID& id) {
  uint32_t seed = 0;
  const auto mix = [&seed](uint32_t v) { seed ^= v + 0x9E3779B9u + (seed << 6) + (seed >> 2); };
  mix(id.Data1);
  mix(id.Data2);
  mix(id.Data3);
  for (uint8_t byte : id.Data4) mix(byte);
  return seed;
}

// --- Comp suite ---

A_Err AEGP_GetCompFromItem(AEGP_ItemH item, AEGP_CompH* comp) {
  if (comp == nullptr) return A_Err_PARAMETER;
  *comp = nullptr;
  AEHandle* h = AEHandle::Live(item);
  if (h == nullptr) return A_Err_GENERIC;
  std::shared_ptr<CompositionAsset> composition;
  // Every handle kind that leads to a composition is accepted. Layers, masks and mask outlines go
  // through their layer's parent composition, an effect instance through its parent timeline ID,
  // and a composition handle stands for itself.
  switch (h->Kind()) {
    case kAEHandleLayer:
    case kAEHandleMask:
    case kAEHandleMaskOutline:
      composition = LockLayerOf(*h).composition;
      break;
    case kAEHandleComp:
      composition = static_cast<CompHandle*>(h)->composition.lock();
      break;
    case kAEHandleEffectInstance: {
      const auto effect = static_cast<EffectInstanceHandle*>(h)->effect.lock();
      const auto p = h->project.lock();
      if (effect && p) composition = project::GetAssetByIDAs<CompositionAsset>(p->Assets(), effect->ParentTimelineID());
      break;
    }
    default:
      break;
  }
  if (!composition) return A_Err_GENERIC;
  *comp = CompHandleOf(*h, composition);
  // A composition was found but no handle could be made when the owner or its handle manager is
  // missing, and that also answers 1.
  return *comp != nullptr ? A_Err_NONE : A_Err_GENERIC;
}

A_Err AEGP_GetCompDownsampleFactor(AEGP_CompH, AEGPDownsampleFactor* factor) {
  if (factor == nullptr) return A_Err_PARAMETER;
  // The factor is how many pixels one rendered pixel stands for: a render
  // at half scale is downsampled by 2. Never 0: plug-ins divide by it.
  const PFProg* prog = CurrentCallProg();
  // The factor follows the horizontal render scale of the current call's render context and is
  // used for both axes, whatever composition is passed. With no call or context the scale is 1.
  const double scale = prog != nullptr && prog->renderContext != nullptr ? prog->renderContext->renderScaleX : 1.0;
  factor->xS = factor->yS = AEGPDownsampleFactorFor(scale);
  return A_Err_NONE;
}

A_Err AEGP_GetCompBGColor(AEGP_CompH comp, AEGP_ColorVal* colour) {
  // The handle is checked before the output pointer, so a bad handle answers 3 or 1 even when the
  // output is null.
  const CompOf c = LockComposition(comp);
  if (c.error != A_Err_NONE) return c.error;
  if (colour == nullptr) return A_Err_PARAMETER;
  *colour = AEGP_ColorVal{0.0, 0.0, 0.0, 0.0};
  return A_Err_NONE;
}

A_Err AEGP_GetCompFlags(AEGP_CompH comp, A_long* flags) {
  const CompOf c = LockComposition(comp);
  if (c.error != A_Err_NONE) return c.error;
  if (flags == nullptr) return A_Err_PARAMETER;
  *flags = 0;
  return A_Err_NONE;
}

A_Err AEGP_GetCompFramerate(AEGP_CompH comp, A_FpLong* rate) {
  const CompOf c = LockComposition(comp);
  if (c.error != A_Err_NONE) return c.error;
  if (rate == nullptr) return A_Err_PARAMETER;
  *rate = c.composition->Settings().FrameRate();
  return A_Err_NONE;
}

A_Err AEGP_GetCompShutterAnglePhase(AEGP_CompH comp, AEGPRatio* angle, AEGPRatio* phase) {
  const CompOf c = LockComposition(comp);
  if (c.error != A_Err_NONE) return c.error;
  if (angle == nullptr || phase == nullptr) return A_Err_PARAMETER;
  *angle = *phase = AEGPRatio{1, 1};
  return A_Err_NONE;
}

A_Err AEGP_GetCompWorkAreaStart(AEGP_CompH comp, A_Time* start) {
  const CompOf c = LockComposition(comp);
  if (c.error != A_Err_NONE) return c.error;
  if (start == nullptr) return A_Err_PARAMETER;
  *start = FrameSpan(CompTimeBase::Of(*c.composition), 0);
  return A_Err_NONE;
}

A_Err AEGP_GetCompWorkAreaDuration(AEGP_CompH comp, A_Time* duration) {
  const CompOf c = LockComposition(comp);
  if (c.error != A_Err_NONE) return c.error;
  if (duration == nullptr) return A_Err_PARAMETER;
  *duration = FrameSpan(CompTimeBase::Of(*c.composition), c.composition->Settings().FrameCount());
  return A_Err_NONE;
}

A_Err AEGP_CreateSolidInCompUTF16(const A_UTF16Char* name, A_long width, A_long height, const AEGP_ColorVal* colour,
                                  AEGP_CompH comp, const A_Time* duration, AEGP_LayerH* layer) {
  if (colour == nullptr) return A_Err_PARAMETER;
  // The colour is copied into the request, so a null pointer is rejected here. A null name is
  // allowed and gives an empty name.
  return CreateLayer(NewLayer{NewLayerKind::Solid, Wide(name), width, height, *colour, duration}, comp, layer);
}

A_Err AEGP_CreateSolidInCompNarrow(const A_char* name, A_long width, A_long height, const AEGP_ColorVal* colour,
                                   AEGP_CompH comp, const A_Time* duration, AEGP_LayerH* layer) {
  if (colour == nullptr) return A_Err_PARAMETER;
  return CreateLayer(NewLayer{NewLayerKind::Solid, Wide(name), width, height, *colour, duration}, comp, layer);
}

A_Err AEGP_CreateCameraInCompUTF16(const A_UTF16Char* name, AEGPFloatPoint, AEGP_CompH comp, AEGP_LayerH* layer) {
  // The centre point is not read, and cameras always span the whole composition.
  return CreateLayer(NewLayer{NewLayerKind::Camera, Wide(name)}, comp, layer);
}

A_Err AEGP_CreateCameraInCompNarrow(const A_char* name, AEGPFloatPoint, AEGP_CompH comp, AEGP_LayerH* layer) {
  return CreateLayer(NewLayer{NewLayerKind::Camera, Wide(name)}, comp, layer);
}

A_Err AEGP_CreateNullInComp(const A_UTF16Char* name, AEGP_CompH comp, const A_Time* duration, AEGP_LayerH* layer) {
  // Duration is set after construction because the brace initialiser stops at the name. A null
  // duration keeps the full composition length.
  NewLayer request{NewLayerKind::Null, Wide(name)};
  request.duration = duration;
  return CreateLayer(request, comp, layer);
}

A_Err AEGP_GetCompDisplayDropFrame(AEGP_CompH comp, A_Boolean* dropFrame) {
  const CompOf c = LockComposition(comp);
  if (c.error != A_Err_NONE) return c.error;
  if (dropFrame == nullptr) return A_Err_PARAMETER;
  *dropFrame = project::KavoTime::IsDropFrameRate(c.composition->Settings().FrameRate()) ? 1 : 0;
  return A_Err_NONE;
}

A_Err AEGPCompSuite6Slot21(void*, void*, void*, void** out) {
  if (out != nullptr) *out = nullptr;
  return kAEGPNotImplemented;
}

// --- Item suite ---

namespace {

// The project of the innermost plug-in call on this thread.
std::shared_ptr<project::Project> ProjectOfCall(PFProg* prog) {
  project::AbstractPluginManager* manager = CallPluginManager(prog);
  // A null prog already yields a null manager, so prog->instance is read only when prog is
  // non-null.
  return manager != nullptr ? manager->CurrentProjectForEffectInstance(prog->instance) : nullptr;
}

}  // namespace

A_Err AEGP_GetFirstProjItem(void*, AEGP_ItemH* item) {
  if (item == nullptr) return A_Err_PARAMETER;
  *item = nullptr;
  PFProg* prog = CurrentCallProg();
  const auto p = ProjectOfCall(prog);
  // With no call in progress or no project, the call reports success with a null item.
  if (!p) return A_Err_NONE;
  const auto assets = p->Assets().Assets();
  // Dereferencing prog is sound here because a project was found through it.
  if (!assets.empty()) *item = ItemHandleOf(*prog, p, assets.front());
  return A_Err_NONE;
}

A_Err AEGP_GetNextProjItem(void*, AEGP_ItemH item, AEGP_ItemH* next) {
  if (next == nullptr) return A_Err_PARAMETER;
  *next = nullptr;
  AEHandle* h = AEHandle::Live(item);
  if (h == nullptr) return A_Err_PARAMETER;
  const auto p = h->project.lock();
  const zytl::ZyID id = h->ObjectID();
  // A gone project, an object without an ID or a handle with no owner ends the walk: success with
  // a null next.
  if (!p || id.IsNull() || h->owner == nullptr) return A_Err_NONE;
  const auto assets = p->Assets().Assets();
  // Scans for the item's position and stops one short of the end, so the last item, or one not in
  // the list, leaves next null. Each call rescans, so walking n items costs O(n²) in total.
  for (size_t i = 0; i + 1 < assets.size(); ++i) {
    if (assets[i]->ID() != id) continue;
    *next = ItemHandleOf(*h->owner, h->project, assets[i + 1]);
    break;
  }
  return A_Err_NONE;
}

A_Err AEGP_GetItemType(AEGP_ItemH item, A_long* type) {
  if (type == nullptr) return A_Err_PARAMETER;
  // Layer and asset handles share one type value. Every other kind, including masks, effect
  // instances and dead handles, zeroes type and answers 1.
  switch (AEHandle::KindOf(item)) {
    case kAEHandleComp:
      *type = 2;
      return A_Err_NONE;
    case kAEHandleLayer:
    case kAEHandleAsset:
      *type = 4;
      return A_Err_NONE;
    default:
      *type = 0;
      return A_Err_GENERIC;
  }
}

A_Err AEGP_GetItemID(AEGP_ItemH item, A_long* id) {
  AEHandle* h = AEHandle::Live(item);
  // Here a dead handle or a null output answers not implemented rather than a parameter error.
  if (h == nullptr || id == nullptr) return kAEGPNotImplemented;
  zytl::ZyID object;
  switch (h->Kind()) {
    case kAEHandleLayer:
    case kAEHandleComp:
    case kAEHandleEffectInstance:
    case kAEHandleAsset:
      object = h->ObjectID();
      break;
    case kAEHandleMask:
      // A mask is identified by its mask object, so a mask whose object is gone leaves the ID
      // null.
      if (const auto mask = static_cast<MaskHandle*>(h)->mask.lock()) object = mask->ID();
      break;
    default:
      return kAEGPNotImplemented;
  }
  // A gone object has no ID to hash.
  if (object.IsNull()) return A_Err_PARAMETER;
  *id = static_cast<A_long>(AEGPItemIDHash(object));
  return A_Err_NONE;
}

A_Err AEGP_GetItemDuration(AEGP_ItemH item, A_Time* duration) {
  AEHandle* h = AEHandle::Live(item);
  if (h == nullptr || duration == nullptr) return A_Err_GENERIC;
  // Only compositions and layers have durations; every other kind, or a gone object, answers 1.
  if (h->Kind() == kAEHandleComp) {
    const auto composition = static_cast<CompHandle*>(h)->composition.lock();
    if (!composition) return A_Err_GENERIC;
    *duration = FrameSpan(CompTimeBase::Of(*composition), composition->Settings().FrameCount());
    return A_Err_NONE;
  }
  if (h->Kind() == kAEHandleLayer) {
    const LayerOf l = LockLayerOf(*h);
    if (!l.layer || !l.composition) return A_Err_GENERIC;
    *duration = FrameSpan(CompTimeBase::Of(*l.composition), l.layer->EndFrame() - l.layer->StartFrame());
    return A_Err_NONE;
  }
  return A_Err_GENERIC;
}

A_Err AEGP_GetItemDimensions(AEGP_ItemH item, A_long* width, A_long* height) {
  if (width == nullptr || height == nullptr) return A_Err_PARAMETER;
  *width = *height = 0;
  AEHandle* h = AEHandle::Live(item);
  if (h == nullptr) return A_Err_GENERIC;
  if (h->Kind() == kAEHandleComp) {
    const auto composition = static_cast<CompHandle*>(h)->composition.lock();
    if (!composition) return A_Err_GENERIC;
    *width = composition->Width();
    *height = composition->Height();
    return A_Err_NONE;
  }
  if (h->Kind() != kAEHandleLayer) return A_Err_GENERIC;
  const auto layer = static_cast<LayerHandle*>(h)->layer.lock();
  if (!layer) return A_Err_GENERIC;
  // Asset layers report their linked asset's size (0 by 0 if the link is gone), and grade and text
  // layers report their own. Any other layer kind still succeeds with 0 by 0.
  if (const auto asset = std::dynamic_pointer_cast<project::AssetLayer>(layer)) {
    if (const auto source = asset->LinkedAsset()) {
      *width = source->Width();
      *height = source->Height();
    }
  } else if (const auto grade = std::dynamic_pointer_cast<project::GradeLayer>(layer)) {
    *width = grade->Width();
    *height = grade->Height();
  } else if (const auto text = std::dynamic_pointer_cast<project::TextLayer>(layer)) {
    *width = static_cast<A_long>(text->Width());
    *height = static_cast<A_long>(text->Height());
  }
  return A_Err_NONE;
}

A_Err AEGP_GetItemPixelAspectRatio(AEGP_ItemH, AEGPRatio* ratio) {
  if (ratio == nullptr) return A_Err_PARAMETER;
  *ratio = AEGPRatio{1, 1};
  return A_Err_NONE;
}

A_Err AEGP_SetItemCurrentTime(AEGP_ItemH item, const A_Time* time) {
  AEHandle* h = AEHandle::Live(item);
  if (h == nullptr || time == nullptr) return A_Err_GENERIC;
  // Both branches reduce the time to a composition frame. A layer's time is relative to the layer,
  // so its start frame is added: a layer starting at frame 24 asked for frame 6 moves the
  // composition to frame 30.
  int64_t frame = 0;
  if (h->Kind() == kAEHandleComp) {
    const auto composition = static_cast<CompHandle*>(h)->composition.lock();
    if (!composition) return A_Err_GENERIC;
    if (!FramesOf(*composition, *time, &frame)) return A_Err_PARAMETER;
  } else if (h->Kind() == kAEHandleLayer) {
    const LayerOf l = LockLayerOf(*h);
    if (!l.layer || !l.composition) return A_Err_GENERIC;
    if (!FramesOf(*l.composition, *time, &frame)) return A_Err_PARAMETER;
    frame += l.layer->StartFrame();
  } else {
    return A_Err_GENERIC;
  }
  const EditRoute route = EditRoute::Of(h->owner);
  // Frames outside 0..INT32_MAX, an inactive route or missing callbacks leave the current time
  // unchanged yet report success.
  if (frame < 0 || frame > INT32_MAX || !route.active || route.callbacks == nullptr) return A_Err_NONE;
  try {
    // The time is moved through the edit route on the route's instance, and an exception from it
    // becomes 1.
    route.callbacks->SetCTI(route.instance, static_cast<int>(frame));
  } catch (const std::exception&) {
    return A_Err_GENERIC;
  }
  return A_Err_NONE;
}

}  // namespace kavo::pendrel
