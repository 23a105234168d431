// The path suites. Paths are path-outline handles of the call's handle
// manager; until handles are served no path resolves, so every path
// answers 513. The conversion of stored vertices to frame space is here
// already.
#include "ae/host/PFSuites.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::pendrel {

PF_Err PF_PathInfo(PF_ProgPtr, A_long, PF_PathID* id) {
  if (id != nullptr) *id = 0;
  return PF_Err_INTERNAL_STRUCT_DAMAGED;
}

PF_Err PF_CheckoutPath(PF_ProgPtr, PF_PathID, A_long, A_long, A_u_long, PF_PathOutlinePtr* path) {
  if (path != nullptr) *path = nullptr;
  return PF_Err_INTERNAL_STRUCT_DAMAGED;
}

PF_Err PF_PathIsOpen(PF_ProgPtr, PF_PathOutlinePtr, PF_Boolean* open) {
  if (open == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  *open = 0;
  return PF_Err_INVALID_INDEX;
}

PF_Err PF_PathNumSegments(PF_ProgPtr, PF_PathOutlinePtr, A_long* segments) {
  if (segments == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  *segments = 0;
  return PF_Err_INVALID_INDEX;
}

PF_Err PF_PathVertexInfo(PF_ProgPtr, PF_PathOutlinePtr, A_long, PF_PathVertex* vertex) {
  if (vertex == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  return PF_Err_INVALID_INDEX;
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
  if (index < 0 || static_cast<size_t>(index) >= vertices.size()) return PF_Err_BAD_CALLBACK_PARAM;
  if (vertex == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  const StoredPathVertex& v = vertices[static_cast<size_t>(index)];
  const double cx = frame.width / 2.0, cy = frame.height / 2.0;
  vertex->x = cx + v.x;
  vertex->y = cy - v.y;
  vertex->tan_in_x = cx + v.inX;
  vertex->tan_in_y = cy - v.inY;
  vertex->tan_out_x = cx + v.outX;
  vertex->tan_out_y = cy - v.outY;
  return PF_Err_NONE;
}

}  // namespace kavo::pendrel
