/*
 * Answers the light, mask and text-outline suite calls by resolving each opaque handle through
 * AEHandle::Live, checking its kind, and locking the weak project, layer or mask references it
 * carries, so a handle whose objects are gone yields A_Err_PARAMETER. Layer calls hand out mask
 * and text-outline handles made by the AEHandleManager of the layer handle's owner, and the
 * outline calls read back from those handles. Vertex queries evaluate point properties at the
 * outline handle's time, pass them through the mask transform, and move them from a centred, y-up
 * frame to the top-left, y-down frame the suite reports. Exceptions from the project become
 * A_Err_GENERIC.
 */
#include "ae/host/AEGPLightMaskSuites.h"

#include <memory>

#include "ae/handles/AEHandleManager.h"
#include "ae/handles/AEHandles.h"
#include "ae/host/PFProg.h"
#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/LightLayer.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/masks/MotionPath.h"
#include "siblings/project/masks/PathPoint.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::pendrel {
namespace {

using project::Point2D;
using project::Vector2D;

// The layer of a live layer handle (a mask handle is not one), or null.
std::shared_ptr<project::AbstractLayer> MaskSuiteLayer(const void* pointer, LayerHandle** handle = nullptr) {
  // Only a pointer that Live recognises and whose kind is layer is cast; anything else gives null.
  AEHandle* h = AEHandle::Live(pointer);
  if (h == nullptr || h->Kind() != kAEHandleLayer) return nullptr;
  if (handle != nullptr) *handle = static_cast<LayerHandle*>(h);
  // The weak reference may have expired, in which case lock gives null and callers report
  // A_Err_PARAMETER.
  return static_cast<LayerHandle*>(h)->layer.lock();
}

// What a mask outline handle names, all alive, or an empty layer.
struct MaskSuiteOutline {
  MaskOutlineHandle* handle = nullptr;
  std::shared_ptr<project::Project> project;
  std::shared_ptr<project::AbstractLayer> layer;
  std::shared_ptr<project::Mask> mask;
  std::shared_ptr<project::MotionPath> path;
};

// Holding the locked shared pointers in the result keeps project, layer and mask alive while the
// caller uses them; if any is gone or the mask has no path, every member stays empty.
MaskSuiteOutline MaskSuiteLockOutline(const void* pointer) {
  MaskSuiteOutline o;
  AEHandle* h = AEHandle::Live(pointer);
  if (h == nullptr || h->Kind() != kAEHandleMaskOutline) return o;
  auto* handle = static_cast<MaskOutlineHandle*>(h);
  std::shared_ptr<project::Project> project = handle->project.lock();
  std::shared_ptr<project::AbstractLayer> layer = handle->layer.lock();
  std::shared_ptr<project::Mask> mask = handle->mask.lock();
  if (!project || !layer || !mask || !mask->Path()) return o;
  o.handle = handle;
  o.project = std::move(project);
  o.layer = std::move(layer);
  o.mask = std::move(mask);
  o.path = o.mask->Path();
  return o;
}

// (x, y, 0, 1) through a column-major matrix, divided by w unless it is 0.
void MaskSuiteTransform(const project::Matrix4& m, float x, float y, double& outX, double& outY) {
  // Only the x, y and translation columns are used because z is 0; the identity matrix gives w = 1
  // and returns (x, y) unchanged.
  const double tx = static_cast<double>(m[0] * x + m[4] * y + m[12]);
  const double ty = static_cast<double>(m[1] * x + m[5] * y + m[13]);
  const double w = static_cast<double>(m[3] * x + m[7] * y + m[15]);
  // A zero w skips the perspective divide rather than producing infinities.
  outX = w != 0.0 ? tx / w : tx;
  outY = w != 0.0 ? ty / w : ty;
}

TextOutlinesHandle* MaskSuiteTextOutlines(const void* pointer) {
  AEHandle* h = AEHandle::Live(pointer);
  if (h == nullptr || h->Kind() != kAEHandleTextOutlines) return nullptr;
  return static_cast<TextOutlinesHandle*>(h);
}

}  // namespace

A_Err AEGP_GetLightType(AEGP_LayerH layer, AEGP_LightType* type) {
  if (type == nullptr) return A_Err_PARAMETER;
  const auto light = std::dynamic_pointer_cast<project::LightLayer>(MaskSuiteLayer(layer));
  if (!light) return A_Err_PARAMETER;
  // Directional lights map to the suite's parallel type; any source type not listed reports none
  // rather than an error.
  switch (light->LightSourceType()) {
    case project::LightAmbient: *type = AEGP_LightType_AMBIENT; break;
    case project::LightPoint: *type = AEGP_LightType_POINT; break;
    case project::LightSpot: *type = AEGP_LightType_SPOT; break;
    case project::LightDirectional: *type = AEGP_LightType_PARALLEL; break;
    default: *type = AEGP_LightType_NONE; break;
  }
  return A_Err_NONE;
}

A_Err AEGP_GetLayerNumMasks(AEGP_LayerH layer, A_long* count) {
  if (count == nullptr) return A_Err_PARAMETER;
  const auto l = MaskSuiteLayer(layer);
  if (!l) return A_Err_PARAMETER;
  // Any exception from reading the masks becomes A_Err_GENERIC.
  try {
    *count = static_cast<A_long>(l->Masks().size());
    return A_Err_NONE;
  } catch (...) {
    return A_Err_GENERIC;
  }
}

A_Err AEGP_GetLayerMaskByIndex(AEGP_LayerH layer, A_long index, AEGP_MaskRefH* mask) {
  if (mask == nullptr) return A_Err_PARAMETER;
  *mask = nullptr;
  LayerHandle* handle = nullptr;
  const auto l = MaskSuiteLayer(layer, &handle);
  if (!l) return A_Err_PARAMETER;
  try {
    const auto masks = l->Masks();
    // The index is zero-based; testing negatives first keeps the size_t cast from turning -1 into
    // a huge value.
    if (index < 0 || static_cast<size_t>(index) >= masks.size()) return A_Err_PARAMETER;
    // Mask handles come from the handle manager of the layer handle's owner; without one there is
    // nowhere to make a handle, so this is a generic failure rather than a bad parameter.
    AEHandleManager* handles = handle->owner != nullptr ? handle->owner->handleManager.get() : nullptr;
    if (handles == nullptr) return A_Err_GENERIC;
    *mask = reinterpret_cast<AEGP_MaskRefH>(
        static_cast<AEHandle*>(handles->MaskHandleFor(handle->project, l, masks[static_cast<size_t>(index)])));
    return A_Err_NONE;
  } catch (...) {
    return A_Err_GENERIC;
  }
}

A_Err AEGP_IsMaskOutlineOpen(AEGP_MaskOutlineValH outline, A_Boolean* open) {
  if (open == nullptr) return A_Err_PARAMETER;
  // The suite asks whether the outline is open, the inverse of the path's closed flag, so a closed
  // path answers 0.
  const MaskSuiteOutline o = MaskSuiteLockOutline(outline);
  if (!o.path) return A_Err_PARAMETER;
  *open = o.path->IsClosed() ? 0 : 1;
  return A_Err_NONE;
}

A_Err AEGP_GetMaskOutlineNumSegments(AEGP_MaskOutlineValH outline, A_long* count) {
  if (count == nullptr) return A_Err_PARAMETER;
  const MaskSuiteOutline o = MaskSuiteLockOutline(outline);
  // Segments are counted as path points, one per vertex, for open and closed paths alike.
  if (!o.path) return A_Err_PARAMETER;
  *count = static_cast<A_long>(o.path->Points().size());
  return A_Err_NONE;
}

A_Err AEGP_GetMaskOutlineVertexInfo(AEGP_MaskOutlineValH outline, AEGP_VertexIndex index, AEGP_MaskVertex* vertex) {
  if (vertex == nullptr) return A_Err_PARAMETER;
  const MaskSuiteOutline o = MaskSuiteLockOutline(outline);
  if (!o.path) return A_Err_PARAMETER;
  int32_t ms = 0;
  // Point properties are read in milliseconds; a handle time that cannot be converted is reported
  // as a bad parameter.
  if (!AEHandleManager::TimeToMilliseconds(o.handle->time, ms)) return A_Err_PARAMETER;
  const auto& points = o.path->Points();
  // A null entry in the point list is refused just like an out-of-range index.
  if (index < 0 || static_cast<size_t>(index) >= points.size() || !points[static_cast<size_t>(index)]) {
    return A_Err_PARAMETER;
  }
  try {
    const project::PathPoint& point = *points[static_cast<size_t>(index)];
    // Frame size used to re-centre the output: the linked asset's size for an asset layer (0 by 0
    // when no asset is linked), otherwise the parent composition's, and 1920 by 1080 when there is
    // neither.
    float width = 1920.0f, height = 1080.0f;
    if (o.layer->Kind() == project::LayerKindAsset) {
      const auto asset = std::static_pointer_cast<project::AssetLayer>(o.layer)->LinkedAsset();
      width = asset ? static_cast<float>(asset->Width()) : 0.0f;
      height = asset ? static_cast<float>(asset->Height()) : 0.0f;
    } else if (const auto composition = o.layer->ParentComposition()) {
      width = static_cast<float>(composition->Width());
      height = static_cast<float>(composition->Height());
    }
    const project::PropertyManager& props = *point.Properties();
    const Point2D p = project::ValueAtTimeAs<Point2D>(props, "position", ms);
    // A linear point has no handles, so both tangents collapse onto the vertex and come out as
    // zero.
    Point2D in = p, out = p;
    if (!point.IsLinear()) {
      // Handles are stored as offsets from the position, so they are added to get absolute control
      // points before transforming.
      const Vector2D left = project::ValueAtTimeAs<Vector2D>(props, "leftHandle", ms);
      const Vector2D right = project::ValueAtTimeAs<Vector2D>(props, "rightHandle", ms);
      in = Point2D(p.x + left.x, p.y + left.y);
      out = Point2D(p.x + right.x, p.y + right.y);
    }
    const project::Matrix4 m = o.mask->TransformationAtTime(ms, false);
    double x, y, xi, yi, xo, yo;
    // All three points go through the same matrix, so the tangents are taken after transforming
    // and follow any rotation or scale of the mask.
    MaskSuiteTransform(m, p.x, p.y, x, y);
    MaskSuiteTransform(m, in.x, in.y, xi, yi);
    MaskSuiteTransform(m, out.x, out.y, xo, yo);
    // Moves the vertex from a centred, y-up frame to a top-left, y-down one: in a 1920 by 1080
    // frame a transformed point (100, 50) becomes (1060, 490).
    vertex->x = static_cast<double>(width * 0.5f) + x;
    vertex->y = static_cast<double>(height * 0.5f) - y;
    vertex->tan_in_x = xi - x;
    // Tangents stay relative to the vertex, so the origin shift does not apply and only their y
    // sign flips.
    vertex->tan_in_y = -(yi - y);
    vertex->tan_out_x = xo - x;
    vertex->tan_out_y = -(yo - y);
    return A_Err_NONE;
  } catch (...) {
    return A_Err_GENERIC;
  }
}

A_Err AEGP_GetNewTextOutlines(AEGP_LayerH layer, const A_Time* layerTime, AEGP_TextOutlinesH* outlines) {
  if (layerTime == nullptr || outlines == nullptr) return A_Err_PARAMETER;
  *outlines = nullptr;
  LayerHandle* handle = nullptr;
  // Only a live layer handle whose layer is a text layer passes; other layer kinds are bad
  // parameters.
  const auto text = std::dynamic_pointer_cast<project::TextLayer>(MaskSuiteLayer(layer, &handle));
  if (!text) return A_Err_PARAMETER;
  try {
    // The owner's handle manager builds the outlines for the given layer time; if anything fails
    // or throws, *outlines keeps the null set above.
    AEHandleManager* handles = handle->owner != nullptr ? handle->owner->handleManager.get() : nullptr;
    if (handles == nullptr) return A_Err_GENERIC;
    *outlines = reinterpret_cast<AEGP_TextOutlinesH>(
        static_cast<AEHandle*>(handles->TextOutlinesHandleFor(handle->project, text, *layerTime)));
    return A_Err_NONE;
  } catch (...) {
    return A_Err_GENERIC;
  }
}

A_Err AEGP_GetNumTextOutlines(AEGP_TextOutlinesH outlines, A_long* count) {
  if (count == nullptr) return A_Err_PARAMETER;
  TextOutlinesHandle* handle = MaskSuiteTextOutlines(outlines);
  if (handle == nullptr) return A_Err_PARAMETER;
  *count = static_cast<A_long>(handle->outlines.size());
  return A_Err_NONE;
}

A_Err AEGP_GetIndexedTextOutline(AEGP_TextOutlinesH outlines, A_long index, PF_PathOutlinePtr* path) {
  if (path == nullptr) return A_Err_PARAMETER;
  *path = nullptr;
  TextOutlinesHandle* handle = MaskSuiteTextOutlines(outlines);
  // The index is zero-based against the handle's outlines list; a negative or too-large index
  // leaves *path null.
  if (handle == nullptr || index < 0 || static_cast<size_t>(index) >= handle->outlines.size()) {
    return A_Err_PARAMETER;
  }
  *path = reinterpret_cast<PF_PathOutlinePtr>(static_cast<AEHandle*>(handle->outlines[static_cast<size_t>(index)].get()));
  return A_Err_NONE;
}

}  // namespace kavo::pendrel
