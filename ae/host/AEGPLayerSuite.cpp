// The AEGP Layer suite: reads straight from the project's layers; edits the
// application must record go through its edit route.
//
// Handles a plug-in passes are checked against the live handles first; a
// handle of another kind, or one whose layer or composition is gone,
// answers 3. A null output pointer answers 3 too.
#include <cmath>
#include <cstring>
#include <exception>

#include "ae/handles/AEHandleManager.h"
#include "ae/handles/AEHandles.h"
#include "ae/host/AEGPSuites.h"
#include "ae/host/AEManagerServices.h"
#include "ae/host/PFProg.h"
#include "ae/host/PFSuites.h"
#include "ae/host/SuiteFillers.h"
#include "platform/text/Utf.h"
#include "siblings/project/assets/AssetList.h"
#include "siblings/project/assets/Model3DAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::pendrel {

using project::AbstractLayer;
using project::CompositionAsset;
using Matrix = zytl::matl::ZyMatrix<4, 4, float>;

// --- time convention ---

CompTimeBase CompTimeBase::Of(double frameRate) {
  // scale is rounded from ticksPerFrame times the frame rate, so one second spans scale ticks; for
  // example, 100 ticks per frame at 25 fps gives 2500. A non-finite or non-positive rate counts as
  // 1 fps for scale only, since ticksPerFrame was already computed from the raw rate. A zero scale
  // is raised to 1.
  CompTimeBase base;
  base.ticksPerFrame = TimeStepForFrameRate(frameRate);
  if (!std::isfinite(frameRate) || frameRate <= 0.0) frameRate = 1.0;
  base.scale = static_cast<uint32_t>(std::lround(base.ticksPerFrame * frameRate));
  if (base.scale == 0) base.scale = 1;
  return base;
}

CompTimeBase CompTimeBase::Of(const CompositionAsset& composition) { return Of(composition.Settings().FrameRate()); }

// The product is taken in 64 bits and truncated: 40 ms at scale 2500 gives 100 ticks.
int32_t CompTimeBase::FromMilliseconds(int64_t ms) const {
  return static_cast<int32_t>(ms * static_cast<int64_t>(scale) / 1000);
}

// This is the inverse of FromMilliseconds and truncates: 100 ticks at scale 2500 give 40 ms. A
// zero scale gives 0.
int64_t CompTimeBase::ToMilliseconds(const A_Time& time) {
  if (time.scale == 0) return 0;
  return static_cast<int64_t>(time.value) * 1000 / static_cast<int64_t>(time.scale);
}

// --- layer-to-world ---

A_Matrix4 ConvertToAEWorldMatrix(const Matrix& w) {
  // The translation sits in elements 12 to 14 and is divided by w[15] when that is non-zero.
  float px = w[12], py = w[13], pz = w[14];
  if (w[15] != 0.0f) {
    px /= w[15];
    py /= w[15];
    pz /= w[15];
  }
  // a moves the translation to the origin. b puts it back with x kept and y and z negated.
  Matrix a;
  a.Translate(-px, -py, -pz);
  Matrix b;
  b.Translate(px, -py, -pz);
  // The rotation of the linear part, its columns made unit length: a
  // quaternion read from a scaled matrix turns by the wrong angle, so a
  // scaled layer would come out rotated. Without scale this is the linear
  // part itself.
  Matrix rotation;
  // A zero-length column is left as it is (k = 1) rather than divided by zero.
  for (int col = 0; col < 3; ++col) {
    const float x = w[col * 4], y = w[col * 4 + 1], z = w[col * 4 + 2];
    const float length = std::sqrt(x * x + y * y + z * z);
    const float k = length > 0.0f ? 1.0f / length : 1.0f;
    rotation[col * 4] = x * k;
    rotation[col * 4 + 1] = y * k;
    rotation[col * 4 + 2] = z * k;
  }
  // The transpose of the orthonormal rotation serves as its inverse, and d undoes the layer's
  // rotation.
  Matrix inverseRotation;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) inverseRotation(row, col) = rotation(col, row);
  Matrix d;
  d.RotateByQuaternion(zytl::matl::QuaternionFromMatrix(inverseRotation));
  // c rotates by the same quaternion with components 2 and 3 negated.
  zytl::matl::ZyQuaternion q2 = zytl::matl::QuaternionFromMatrix(rotation);
  q2[2] = -q2[2];
  q2[3] = -q2[3];
  Matrix c;
  c.RotateByQuaternion(q2);
  // Each new factor multiplies the running product from the left.
  Matrix r = a;
  r *= w;
  Matrix next = d;
  next *= r;
  r = next;
  next = c;
  next *= r;
  r = next;
  next = b;
  next *= r;
  r = next;
  A_Matrix4 out;
  // Element k of r goes to mat[k/4][k%4], so the translation ends up in mat[3][0..2].
  for (int k = 0; k < 16; ++k) out.mat[k / 4][k % 4] = r[k];
  return out;
}

// --- the edit route ---

EditRoute EditRoute::Of(const PFProg* prog) {
  // With no call, the route has no instance, no callbacks and is inactive.
  EditRoute route;
  if (prog == nullptr) return route;
  route.instance = prog->instance;
  // The manager comes from the call's services first, then from the instance itself.
  project::AbstractPluginManager* manager = prog->manager != nullptr ? prog->manager->ProjectPluginManager() : nullptr;
  if (manager == nullptr && route.instance != nullptr) manager = route.instance->PluginManager();
  route.callbacks = manager != nullptr ? manager->HostCallbacks() : nullptr;
  project::EditLink* link = route.instance != nullptr ? route.instance->EditLink() : nullptr;
  // A route counts as active only if the instance has an edit link that reports itself active.
  route.active = link != nullptr && link->IsActive();
  return route;
}

namespace {

// A layer handle with its objects locked for the call.
struct LockedLayer {
  // handle is kept even when the layer has expired, so callers can tell a stale handle apart from
  // a dead layer.
  LayerHandle* handle = nullptr;
  // project and layer are held strongly for the whole call.
  std::shared_ptr<project::Project> project;
  std::shared_ptr<AbstractLayer> layer;
  // Found in the project's assets by the layer's composition ID.
  std::shared_ptr<CompositionAsset> composition;

  // Truth means only that the layer is alive; composition may still be null.
  explicit operator bool() const { return layer != nullptr; }
  AEHandleManager* Handles() const { return handle->owner != nullptr ? handle->owner->handleManager.get() : nullptr; }
};

// The composition is looked up only when both the layer and the project are alive.
LockedLayer LockLayer(const void* pointer) {
  LockedLayer locked;
  AEHandle* handle = AEHandle::Live(pointer);
  if (handle == nullptr || handle->Kind() != kAEHandleLayer) return locked;
  locked.handle = static_cast<LayerHandle*>(handle);
  locked.project = handle->project.lock();
  locked.layer = locked.handle->layer.lock();
  if (locked.layer && locked.project)
    locked.composition =
        project::GetAssetByIDAs<CompositionAsset>(locked.project->Assets(), locked.layer->ParentCompositionID());
  return locked;
}

struct LockedComp {
  CompHandle* handle = nullptr;
  std::shared_ptr<CompositionAsset> composition;

  explicit operator bool() const { return composition != nullptr; }
};

// handle is set whenever the pointer is a live composition handle, even if the composition itself
// has expired.
LockedComp LockComp(const void* pointer) {
  LockedComp locked;
  AEHandle* handle = AEHandle::Live(pointer);
  if (handle == nullptr || handle->Kind() != kAEHandleComp) return locked;
  locked.handle = static_cast<CompHandle*>(handle);
  locked.composition = locked.handle->composition.lock();
  return locked;
}

// The result is null when the owning call has no handle manager. The new handle shares the owner's
// project.
AEGP_LayerH LayerHandleOf(AEHandle& owner, const std::shared_ptr<AbstractLayer>& layer) {
  if (owner.owner == nullptr || !owner.owner->handleManager) return nullptr;
  return reinterpret_cast<AEGP_LayerH>(
      static_cast<AEHandle*>(owner.owner->handleManager->LayerHandleFor(owner.project, layer)));
}

// The start and end of the layer in milliseconds of its composition.
int64_t StartMs(const LockedLayer& l) { return l.layer->StartTime(l.project->Assets()); }
// The end is the start plus the layer-relative time of its end frame, so a duration is that
// relative time.
int64_t EndMs(const LockedLayer& l) {
  return static_cast<int64_t>(l.layer->GlobalFrameToRelativeTime(l.layer->EndFrame(), l.project->Assets())) +
         StartMs(l);
}

// Runs one edit on the application's route; a standard-library exception
// answers 1.
template <class Edit>
A_Err Route(Edit edit) {
  // Only std::exception is turned into A_Err_GENERIC.
  try {
    edit();
  } catch (const std::exception&) {
    return A_Err_GENERIC;
  }
  return A_Err_NONE;
}

// The layer's 1-based position in its composition, or 0.
A_long PositionOf(const CompositionAsset& composition, const AbstractLayer& layer) {
  // The layers are scanned for a matching ID; the first layer is position 1, and 0 means not
  // found.
  const auto layers = composition.Layers();
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i]->ID() == layer.ID()) return static_cast<A_long>(i + 1);
  return 0;
}

}  // namespace

A_Err AEGP_GetCompNumLayers(AEGP_CompH comp, A_long* count) {
  const LockedComp c = LockComp(comp);
  if (!c || count == nullptr) return A_Err_PARAMETER;
  *count = static_cast<A_long>(c.composition->LayerCount());
  return A_Err_NONE;
}

A_Err AEGP_GetCompLayerByIndex(AEGP_CompH comp, A_long index, AEGP_LayerH* layer) {
  // The output is cleared first, so every failure leaves null.
  if (layer == nullptr) return A_Err_PARAMETER;
  *layer = nullptr;
  const LockedComp c = LockComp(comp);
  if (!c) return A_Err_PARAMETER;
  const auto layers = c.composition->Layers();
  // The index here counts from 0, unlike the layer IDs further down, which count from 1.
  if (index < 0 || static_cast<size_t>(index) >= layers.size()) return A_Err_PARAMETER;
  *layer = LayerHandleOf(*c.handle, layers[static_cast<size_t>(index)]);
  return A_Err_NONE;
}

// The answer is always no active layer, with success.
A_Err AEGP_GetActiveLayer(AEGP_LayerH* layer) {
  if (layer == nullptr) return A_Err_PARAMETER;
  *layer = nullptr;
  return A_Err_NONE;
}

A_Err AEGP_GetLayerParentComp(AEGP_LayerH layer, AEGP_CompH* comp) {
  if (comp == nullptr) return A_Err_PARAMETER;
  const LockedLayer l = LockLayer(layer);
  // A stale handle answers A_Err_PARAMETER. An expired layer, or a layer with no composition or no
  // owner, answers A_Err_GENERIC.
  if (l.handle == nullptr) return A_Err_PARAMETER;
  if (!l || !l.composition || l.handle->owner == nullptr) return A_Err_GENERIC;
  *comp = reinterpret_cast<AEGP_CompH>(
      static_cast<AEHandle*>(l.handle->owner->handleManager->CompHandleFor(l.handle->project, l.composition)));
  return A_Err_NONE;
}

A_Err AEGP_GetLayerName(AEGP_LayerH layer, A_char* name, A_char* sourceName) {
  const LockedLayer l = LockLayer(layer);
  // A dead layer answers success with both buffers untouched.
  if (!l) return A_Err_NONE;
  const std::string utf8 = platform::WideToUtf8(l.layer->Name());
  // At most 31 bytes, never the start of a character cut in two.
  size_t length = std::min<size_t>(utf8.size(), 31);
  while (length > 0 && length < utf8.size() && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80) --length;
  for (A_char* out : {name, sourceName}) {
    if (out == nullptr) continue;
    std::memcpy(out, utf8.data(), length);
    out[length] = '\0';
  }
  return A_Err_NONE;
}

A_Err AEGP_GetLayerFlags(AEGP_LayerH layer, AEGP_LayerFlags* flags) {
  const LockedLayer l = LockLayer(layer);
  if (!l || flags == nullptr) return A_Err_PARAMETER;
  const AbstractLayer& a = *l.layer;
  // Flags are built from scratch, so no bits other than those below are ever set.
  AEGP_LayerFlags f = 0;
  if (a.HasVideo()) f |= AEGP_LayerFlag_VIDEO_ACTIVE;
  if (a.HasAudio()) f |= AEGP_LayerFlag_AUDIO_ACTIVE;
  if (!a.Effects().empty()) f |= AEGP_LayerFlag_EFFECTS_ACTIVE;
  if (a.IsMotionBlurEnabled()) f |= AEGP_LayerFlag_MOTION_BLUR;
  if (a.Is3D()) f |= AEGP_LayerFlag_LAYER_IS_3D;
  // Point layers are reported as null layers and Grade layers as adjustment layers.
  if (a.Kind() == project::LayerKindPoint) {
    f |= AEGP_LayerFlag_NULL_LAYER;
  } else if (a.Kind() == project::LayerKindGrade) {
    f |= AEGP_LayerFlag_ADJUSTMENT_LAYER;
  }
  *flags = f;
  return A_Err_NONE;
}

A_Err AEGP_SetLayerFlag(AEGP_LayerH layer, AEGP_LayerFlags flag, A_Boolean value) {
  const LockedLayer l = LockLayer(layer);
  if (!l) return A_Err_PARAMETER;
  // The route comes from the call that made the handle, not from the call now running.
  const EditRoute route = EditRoute::Of(l.handle->owner);
  const bool on = value != 0;
  switch (flag) {
    // Clearing this flag is accepted as a no-op; setting it answers kAEGPNotImplemented.
    case AEGP_LayerFlag_LOOK_AT_POI:
      return on ? kAEGPNotImplemented : A_Err_NONE;
    // The 3D switch only goes through an active application route.
    case AEGP_LayerFlag_LAYER_IS_3D:
      if (!route.active) return kAEGPNotImplemented;
      if (route.callbacks == nullptr) return A_Err_GENERIC;
      return Route([&] { route.callbacks->SetLayer3D(route.instance, l.layer, on); });
    case AEGP_LayerFlag_VIDEO_ACTIVE:
      // Without an active route, visibility is set on the layer directly.
      if (!route.active) {
        l.layer->SetVisible(on);
        return A_Err_NONE;
      }
      if (route.callbacks == nullptr) return A_Err_GENERIC;
      return Route([&] { route.callbacks->SetLayerVisible(route.instance, l.layer, on); });
    default:
      return kAEGPNotImplemented;
  }
}

A_Err AEGP_IsLayerVideoReallyOn(AEGP_LayerH layer, A_Boolean* on) {
  const LockedLayer l = LockLayer(layer);
  if (!l || on == nullptr) return A_Err_PARAMETER;
  *on = l.layer->IsVisible() ? 1 : 0;
  return A_Err_NONE;
}

// The in point equals the offset, and the time mode is ignored.
A_Err AEGP_GetLayerInPoint(AEGP_LayerH layer, AEGP_LTimeMode, A_Time* inPoint) {
  return AEGP_GetLayerOffset(layer, inPoint);
}

A_Err AEGP_GetLayerOffset(AEGP_LayerH layer, A_Time* offset) {
  const LockedLayer l = LockLayer(layer);
  if (!l || !l.composition || offset == nullptr) return A_Err_PARAMETER;
  const CompTimeBase base = CompTimeBase::Of(*l.composition);
  *offset = A_Time{base.FromMilliseconds(StartMs(l)), base.scale};
  return A_Err_NONE;
}

A_Err AEGP_GetLayerDuration(AEGP_LayerH layer, AEGP_LTimeMode, A_Time* duration) {
  const LockedLayer l = LockLayer(layer);
  if (!l || !l.composition || duration == nullptr) return A_Err_PARAMETER;
  const CompTimeBase base = CompTimeBase::Of(*l.composition);
  *duration = A_Time{base.FromMilliseconds(EndMs(l) - StartMs(l)), base.scale};
  return A_Err_NONE;
}

A_Err AEGP_SetLayerInPointAndDuration(AEGP_LayerH layer, AEGP_LTimeMode, const A_Time*, const A_Time* duration) {
  const LockedLayer l = LockLayer(layer);
  if (!l || !l.composition || duration == nullptr) return A_Err_PARAMETER;
  const EditRoute route = EditRoute::Of(l.handle->owner);
  // Without an active route and callbacks, the call answers success with no change. The requested
  // in point is ignored.
  if (!route.active || route.callbacks == nullptr) return A_Err_NONE;
  // Integer division drops partial frames, and the end frame is inclusive: start 10 with a 5-frame
  // duration gives end frame 14.
  const int frames = duration->value / CompTimeBase::Of(*l.composition).ticksPerFrame;
  return Route([&] { route.callbacks->SetLayerEndFrame(route.instance, l.layer, l.layer->StartFrame() + frames - 1); });
}

A_Err AEGP_SetLayerOffset(AEGP_LayerH layer, const A_Time* offset) {
  const LockedLayer l = LockLayer(layer);
  if (!l || !l.composition || offset == nullptr) return A_Err_PARAMETER;
  const EditRoute route = EditRoute::Of(l.handle->owner);
  if (!route.active || route.callbacks == nullptr) return A_Err_NONE;
  // The start is set before the end, and end minus start keeps its old value, so the layer moves
  // without changing length.
  const int start = offset->value / CompTimeBase::Of(*l.composition).ticksPerFrame;
  const int length = l.layer->EndFrame() - l.layer->StartFrame();
  return Route([&] {
    route.callbacks->SetLayerStartFrame(route.instance, l.layer, start);
    route.callbacks->SetLayerEndFrame(route.instance, l.layer, start + length);
  });
}

A_Err AEGP_AddLayer(AEGP_ItemH item, AEGP_CompH comp, AEGP_LayerH* added) {
  if (added == nullptr) return A_Err_PARAMETER;
  *added = nullptr;
  AEHandle* itemHandle = AEHandle::Live(item);
  // Only asset items can be added; any other item kind answers kAEGPNotImplemented.
  if (itemHandle == nullptr || itemHandle->Kind() != kAEHandleAsset) return kAEGPNotImplemented;
  const auto asset = static_cast<AssetHandle*>(itemHandle)->asset.lock();
  const LockedComp c = LockComp(comp);
  if (!asset || !c) return A_Err_PARAMETER;
  try {
    std::shared_ptr<AbstractLayer> layer;
    // A model becomes a Model3DLayer spanning every frame of the composition and sized to it. Any
    // other asset becomes an AssetLayer at frame 0.
    if (asset->Kind() == project::AssetKindModel3D) {
      const int frames = c.composition->Settings().FrameCount();
      auto model = project::Model3DLayer::Create(asset->Name(), 0, frames);
      model->SetPlaneSize(c.composition->Width(), c.composition->Height());
      model->AddModel(std::static_pointer_cast<project::Model3DAsset>(asset));
      model->SetEndFrame(frames);
      layer = model;
    } else {
      layer = project::AssetLayer::Create(asset, 0);
    }
    const EditRoute route = EditRoute::Of(c.handle->owner);
    // With no callbacks the call answers success and *added stays null. The route's active state
    // is not consulted here.
    if (route.callbacks == nullptr) return A_Err_NONE;
    route.callbacks->AddLayerToComposition(route.instance, c.composition, layer);
    *added = LayerHandleOf(*c.handle, layer);
  } catch (const std::exception&) {
    return A_Err_GENERIC;
  }
  return A_Err_NONE;
}

A_Err AEGP_ReorderLayer(AEGP_LayerH layer, A_long index) {
  const LockedLayer l = LockLayer(layer);
  if (!l || !l.composition) return A_Err_PARAMETER;
  const EditRoute route = EditRoute::Of(l.handle->owner);
  if (!route.active) return A_Err_NONE;
  if (route.callbacks == nullptr) return A_Err_GENERIC;
  return Route([&] { route.callbacks->MoveLayerToIndex(route.instance, l.composition, l.layer, index); });
}

A_Err AEGP_GetLayerObjectType(AEGP_LayerH layer, AEGP_ObjectType* type) {
  const LockedLayer l = LockLayer(layer);
  if (!l || type == nullptr) return A_Err_PARAMETER;
  // Kinds not listed leave *type unwritten and still answer success.
  switch (l.layer->Kind()) {
    case project::LayerKindAsset:
    case project::LayerKindEffect3D:
    case project::LayerKindGrade:
    case project::LayerKindModel3D:
      *type = AEGP_ObjectType_AV;
      break;
    case project::LayerKindCamera:
      *type = AEGP_ObjectType_CAMERA;
      break;
    case project::LayerKindLight:
      *type = AEGP_ObjectType_LIGHT;
      break;
    case project::LayerKindPoint:
      *type = AEGP_ObjectType_NONE;
      break;
    case project::LayerKindText:
      *type = AEGP_ObjectType_TEXT;
      break;
    default:
      break;
  }
  return A_Err_NONE;
}

A_Err AEGP_IsLayer3D(AEGP_LayerH layer, A_Boolean* is3D) {
  const LockedLayer l = LockLayer(layer);
  if (!l || is3D == nullptr) return A_Err_PARAMETER;
  *is3D = l.layer->Is3D() ? 1 : 0;
  return A_Err_NONE;
}

A_Err AEGP_IsLayer2D(AEGP_LayerH layer, A_Boolean* is2D) {
  const LockedLayer l = LockLayer(layer);
  if (!l || is2D == nullptr) return A_Err_PARAMETER;
  *is2D = l.layer->Is3D() ? 0 : 1;
  return A_Err_NONE;
}

namespace {
// The offset is in the composition's ticks, and in->scale is copied unchanged. Start 40 ms at
// scale 2500 gives an offset of 100, so comp time 300 becomes layer time 200.
A_Err ShiftTime(AEGP_LayerH layer, const A_Time* in, A_Time* out, int sign) {
  const LockedLayer l = LockLayer(layer);
  if (!l || !l.composition || in == nullptr || out == nullptr) return A_Err_PARAMETER;
  const int32_t offset = CompTimeBase::Of(*l.composition).FromMilliseconds(StartMs(l));
  *out = A_Time{static_cast<A_long>(in->value + sign * offset), in->scale};
  return A_Err_NONE;
}
}  // namespace

A_Err AEGP_ConvertCompToLayerTime(AEGP_LayerH layer, const A_Time* compTime, A_Time* layerTime) {
  return ShiftTime(layer, compTime, layerTime, -1);
}

A_Err AEGP_ConvertLayerToCompTime(AEGP_LayerH layer, const A_Time* layerTime, A_Time* compTime) {
  return ShiftTime(layer, layerTime, compTime, 1);
}

A_Err AEGP_GetLayerID(AEGP_LayerH layer, AEGP_LayerIDVal* id) {
  const LockedLayer l = LockLayer(layer);
  if (!l || !l.composition || id == nullptr) return A_Err_PARAMETER;
  // The ID is the 1-based position, so it changes when layers are reordered.
  // AEGP_GetLayerFromLayerID reads it back as index id - 1.
  const A_long position = PositionOf(*l.composition, *l.layer);
  if (position == 0) return A_Err_PARAMETER;
  *id = static_cast<AEGP_LayerIDVal>(position);
  return A_Err_NONE;
}

A_Err AEGP_GetLayerToWorldXform(AEGP_LayerH layer, const A_Time* compTime, A_Matrix4* matrix) {
  const LockedLayer l = LockLayer(layer);
  if (!l || !l.composition || compTime == nullptr || matrix == nullptr) return A_Err_PARAMETER;
  // The composition time goes to milliseconds and then to time relative to the layer's start.
  const int t = static_cast<int>(CompTimeBase::ToMilliseconds(*compTime) - StartMs(l));
  const Matrix world = l.layer->WorldTransformationAtTime(t, *l.project, true, true, zytl::ZyID(), true);
  A_Matrix4 m = ConvertToAEWorldMatrix(world);
  // The translation is shifted by half the composition's width and height.
  m.mat[3][0] += static_cast<float>(l.composition->Width()) * 0.5f;
  m.mat[3][1] += static_cast<float>(l.composition->Height()) * 0.5f;
  *matrix = m;
  return A_Err_NONE;
}

namespace {
// The name is taken by value so the direct path can move it into the layer.
A_Err SetLayerName(AEGP_LayerH layer, std::wstring name) {
  const LockedLayer l = LockLayer(layer);
  if (!l) return A_Err_PARAMETER;
  const EditRoute route = EditRoute::Of(l.handle->owner);
  // With no active route the layer is renamed in place.
  if (!route.active) {
    l.layer->SetName(std::move(name));
    return A_Err_NONE;
  }
  if (route.callbacks == nullptr) return A_Err_GENERIC;
  return Route([&] { route.callbacks->RenameLayer(route.instance, l.layer, name); });
}
}  // namespace

A_Err AEGP_SetLayerNameNarrow(AEGP_LayerH layer, const A_char* name) {
  if (name == nullptr) return A_Err_PARAMETER;
  return SetLayerName(layer, platform::Utf8ToWide(name));
}

A_Err AEGP_SetLayerNameUTF16(AEGP_LayerH layer, const A_UTF16Char* name) {
  if (name == nullptr) return A_Err_PARAMETER;
  return SetLayerName(layer, platform::Utf16ToWide(reinterpret_cast<const char16_t*>(name)));
}

A_Err AEGP_GetLayerParent(AEGP_LayerH layer, AEGP_LayerH* parent) {
  if (parent == nullptr) return A_Err_PARAMETER;
  *parent = nullptr;
  const LockedLayer l = LockLayer(layer);
  if (!l) return A_Err_PARAMETER;
  // The parent is looked up by ID in the layer's own composition. If none is found, the call
  // answers success with a null handle.
  if (const auto up = l.composition ? l.composition->FindLayerByID(l.layer->ParentLayerID()) : nullptr)
    *parent = LayerHandleOf(*l.handle, up);
  return A_Err_NONE;
}

A_Err AEGP_SetLayerParent(AEGP_LayerH layer, AEGP_LayerH parent) {
  const LockedLayer l = LockLayer(layer);
  if (!l) return A_Err_PARAMETER;
  std::shared_ptr<AbstractLayer> parentLayer;
  if (parent != nullptr) {
    const LockedLayer p = LockLayer(parent);
    // A layer cannot be its own parent.
    if (!p || p.layer->ID() == l.layer->ID()) return A_Err_PARAMETER;
    // A parent below the layer in its own chain would close a loop; the
    // walk is bounded, so a loop already there ends it too.
    if (!l.composition || p.layer->ParentCompositionID() != l.composition->ID()) return A_Err_PARAMETER;
    std::shared_ptr<AbstractLayer> up = p.layer;
    // The walk runs at most LayerCount + 1 steps: with 3 layers, 4 steps.
    for (size_t steps = l.composition->LayerCount() + 1; up && steps > 0; --steps) {
      if (up->ID() == l.layer->ID()) return A_Err_PARAMETER;
      up = up->HasParentLayer() ? l.composition->FindLayerByID(up->ParentLayerID()) : nullptr;
    }
    parentLayer = p.layer;
  }
  const EditRoute route = EditRoute::Of(l.handle->owner);
  // Unlike the visibility flag and the name, parenting has no direct path without an active route.
  if (!route.active) return kAEGPNotImplemented;
  if (route.callbacks == nullptr) return A_Err_GENERIC;
  return Route([&] { route.callbacks->SetLayerParent(route.instance, l.layer, parentLayer); });
}

A_Err AEGP_DeleteLayer(AEGP_LayerH layer) {
  const LockedLayer l = LockLayer(layer);
  if (!l || !l.composition) return A_Err_PARAMETER;
  const EditRoute route = EditRoute::Of(l.handle->owner);
  // With no callbacks the call answers success. The route's active state is not checked.
  if (route.callbacks == nullptr) return A_Err_NONE;
  return Route([&] { route.callbacks->DeleteLayer(route.instance, l.composition, l.layer); });
}

A_Err AEGP_GetLayerFromLayerID(AEGP_CompH comp, AEGP_LayerIDVal id, AEGP_LayerH* layer) {
  if (layer == nullptr) return A_Err_PARAMETER;
  *layer = nullptr;
  const LockedComp c = LockComp(comp);
  if (!c) return A_Err_PARAMETER;
  const auto layers = c.composition->Layers();
  // id counts from 1: id 1 is the first layer, matching AEGP_GetLayerID.
  if (id < 1 || id > layers.size()) return A_Err_PARAMETER;
  *layer = LayerHandleOf(*c.handle, layers[id - 1]);
  return A_Err_NONE;
}

A_Err AEGP_GetEffectLayer(PF_ProgPtr effect, AEGP_LayerH* layer) {
  PFProg* prog = PFProg::From(effect);
  if (layer == nullptr || prog == nullptr) return A_Err_PARAMETER;
  // Only effect instances have a layer; any other instance kind answers A_Err_GENERIC.
  auto* instance = dynamic_cast<project::EffectInstance*>(prog->instance);
  project::AbstractPluginManager* manager = prog->manager != nullptr ? prog->manager->ProjectPluginManager() : nullptr;
  if (instance == nullptr || manager == nullptr || !prog->handleManager) return A_Err_GENERIC;
  const std::shared_ptr<project::Project> p = manager->CurrentProjectForEffectInstance(instance);
  if (!p) return A_Err_GENERIC;
  // The effect's layer is found by ID inside its parent timeline's composition, in the project the
  // manager reports for the instance.
  const auto composition = project::GetAssetByIDAs<CompositionAsset>(p->Assets(), instance->ParentTimelineID());
  const auto own = composition ? composition->FindLayerByID(instance->ParentID()) : nullptr;
  if (!own) return A_Err_GENERIC;
  *layer = reinterpret_cast<AEGP_LayerH>(static_cast<AEHandle*>(prog->handleManager->LayerHandleFor(p, own)));
  return A_Err_NONE;
}

}  // namespace kavo::pendrel
