// The path suites. A path is a contour of a text layer's outlines: a
// path-outline handle of the call's handle manager, taken only while it is
// live. The query suite serves no paths of its own.
#include "ae/handles/AEHandles.h"
#include "ae/host/PFSuites.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::pendrel {
namespace {

// The path behind a pointer a plug-in passed, or null.
const PathOutlineHandle* LivePath(PF_PathOutlinePtr path) {
  const AEHandle* handle = AEHandle::Live(path);
  // A live handle of any other kind also answers null, so the static_cast below only ever sees a
  // path outline.
  if (handle == nullptr || handle->Kind() != kAEHandlePathOutline) return nullptr;
  return static_cast<const PathOutlineHandle*>(handle);
}

}  // namespace

// Every index answers 512 with the id zeroed, so a plug-in never gets an id it could check out.
PF_Err PF_PathInfo(PF_ProgPtr, A_long, PF_PathID* id) {
  if (id != nullptr) *id = 0;
  return PF_Err_INTERNAL_STRUCT_DAMAGED;
}

// Checkout fails the same way for every id and time; a non-null output is set to null first.
PF_Err PF_CheckoutPath(PF_ProgPtr, PF_PathID, A_long, A_long, A_u_long, PF_PathOutlinePtr* path) {
  if (path != nullptr) *path = nullptr;
  return PF_Err_INTERNAL_STRUCT_DAMAGED;
}

// Every live path reports closed (0). A pointer that is not a live path still gets 0 written, but
// answers 513.
PF_Err PF_PathIsOpen(PF_ProgPtr, PF_PathOutlinePtr path, PF_Boolean* open) {
  if (open == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  *open = 0;
  return LivePath(path) != nullptr ? PF_Err_NONE : PF_Err_INVALID_INDEX;
}

// The output is zeroed before any check, so a failing call still leaves 0; on success it is the
// number of stored vertices.
PF_Err PF_PathNumSegments(PF_ProgPtr, PF_PathOutlinePtr path, A_long* segments) {
  if (segments == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  *segments = 0;
  const PathOutlineHandle* outline = LivePath(path);
  if (outline == nullptr) return PF_Err_INVALID_INDEX;
  *segments = static_cast<A_long>(outline->vertices.size());
  return PF_Err_NONE;
}

PF_Err PF_PathVertexInfo(PF_ProgPtr, PF_PathOutlinePtr path, A_long index, PF_PathVertex* vertex) {
  if (vertex == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  const PathOutlineHandle* outline = LivePath(path);
  if (outline == nullptr) return PF_Err_INVALID_INDEX;
  // An index outside the vertex list answers 516 before any layer is looked up.
  if (index < 0 || static_cast<size_t>(index) >= outline->vertices.size()) return PF_Err_BAD_CALLBACK_PARAM;
  try {
    // The outline holds its layer and project weakly. A layer gone since the handle was made
    // answers 513, while a gone project is only passed on as null.
    const std::shared_ptr<project::AbstractLayer> layer = outline->layer.lock();
    if (!layer) return PF_Err_INVALID_INDEX;
    const std::shared_ptr<project::Project> project = outline->project.lock();
    // With a null project, a layer that does not take its composition's size gets a 0 x 0 frame.
    // Its vertices then come back with only y flipped and no centre shift.
    return ConvertPathVertex(outline->vertices, index, PathFrameSize(*layer, project.get()), vertex);
  } catch (...) {
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
}

FrameSize PathFrameSize(const project::AbstractLayer& layer, const project::Project* project) {
  if (layer.TakesCompositionSize()) {
    const std::shared_ptr<project::CompositionAsset> composition = layer.ParentComposition();
    if (!composition) return {1920, 1080};
    return {composition->Width(), composition->Height()};
  }
  if (project == nullptr) return {0, 0};
  return {layer.PictureWidth(*project), layer.PictureHeight(*project)};
}

PF_Err ConvertPathVertex(const std::vector<StoredPathVertex>& vertices, A_long index, FrameSize frame,
                         PF_PathVertex* vertex) {
  // The index is checked before the output pointer, so a bad index with a null vertex answers 516,
  // not 512.
  if (index < 0 || static_cast<size_t>(index) >= vertices.size()) return PF_Err_BAD_CALLBACK_PARAM;
  if (vertex == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  const StoredPathVertex& v = vertices[static_cast<size_t>(index)];
  // Frame space has its origin at the top-left with y pointing down, so the centre is added to x
  // and y is subtracted from the centre. For a 1920 x 1080 frame the centre is (960, 540), and a
  // stored (100, 50) becomes (1060, 490).
  const double cx = frame.width / 2.0, cy = frame.height / 2.0;
  vertex->x = cx + v.x;
  vertex->y = cy - v.y;
  // Tangent points get the same centre shift and y flip as the vertex itself, independent of the
  // vertex's position.
  vertex->tan_in_x = cx + v.inX;
  vertex->tan_in_y = cy - v.inY;
  vertex->tan_out_x = cx + v.outX;
  vertex->tan_out_y = cy - v.outY;
  return PF_Err_NONE;
}

}  // namespace kavo::pendrel
