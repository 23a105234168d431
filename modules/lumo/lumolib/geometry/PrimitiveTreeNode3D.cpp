/*
 * Builds and walks a binary space partition of 3D lists for back-to-front drawing. During the
 * build, Insert makes the first usable list the node's splitter and classifies later ones against
 * it, sending them to the front or back child, to the coplanar set, or cutting them into pieces
 * for both children. After the build, Place and InsertModelPieces route lists down the existing
 * children without making new splitters, and store them in the side vectors of the first node
 * lacking a child on that side. The Emit helpers cull what a node holds against a frustum and
 * order it, while ClearCameraFacingLists and RemoveWorldGrid prune the tree between passes.
 */
#include "modules/lumo/lumolib/geometry/PrimitiveTreeNode3D.h"

#include <algorithm>

#include "modules/lumo/lumolib/geometry/HalfPlane.h"
#include "modules/lumo/lumolib/geometry/LeafDepthOrder.h"
#include "modules/lumo/lumolib/geometry/OrientedBoundingBox.h"
#include "modules/lumo/lumolib/geometry/PlaneClassification.h"
#include "modules/lumo/lumolib/geometry/PolygonSplit.h"
#include "modules/lumo/lumolib/geometry/TextureCoordGenerator.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"

namespace kavo::lumo::lib {

namespace {

// Only 3D and model-3D lists may split or be partitioned by Insert; Place accepts any list with a
// plane normal.
bool IsPartitionType(const TriangleList& list) {
  return list.Type() == TriangleListType_3D || list.Type() == TriangleListType_Model3D;
}

// The plane of a list: its generator's normal through its first placed
// corner. False when the normal is degenerate.
bool PlaneOf(const TriangleList& list, Vector3& n, Point3& o) {
  if (!PrimitiveTreeNode3D::HasPlaneNormal(list)) return false;
  n = list.Geometry().Generator()->Normal();
  const auto& corners = list.Geometry().PlacedCorners();
  // With no placed corner the origin falls back to the default point, while Classify and
  // SplitPolygon refuse a plane with fewer than three corners.
  o = corners.empty() ? Point3() : corners[0];
  return true;
}

bool HasMaterialKind(const TriangleList& list, int32_t kind) {
  return list.Material() && list.Material()->Kind() == kind;
}

// A piece starts from the source's half-planes plus the one that cut it, so a piece cut at two
// levels carries both cuts.
TriangleListHalfPlanes WithHalfPlane(const TriangleList& source, const std::shared_ptr<HalfPlane>& added) {
  TriangleListHalfPlanes planes = CopyPointList(source.HalfPlanes());
  if (added) planes.push_back(added);
  return planes;
}

// Effect, grade and model materials answer for their own extent, so only
// other lists are culled, and only when culling is on.
bool IsTaken(TriangleList& list, const ViewFrustum& frustum, uint8_t cull) {
  const bool ownsExtent = HasMaterialKind(list, MaterialKind_Effect3DLayer) ||
                          HasMaterialKind(list, MaterialKind_Grade) || HasMaterialKind(list, MaterialKind_Model3D);
  // With cull 0 every list is taken; otherwise only a list whose material owns its extent, or one
  // whose geometry meets the frustum. Only taken lists have their 3D mask tested.
  if (!(ownsExtent || cull == 0 || list.Geometry().IntersectsFrustum(&frustum))) return false;
  list.TestMask3D(frustum);
  return true;
}

void GatherDepthRecords(const PrimitiveTreeNode3D::Lists& lists, int32_t bucket, const ViewFrustum& frustum,
                        uint8_t cull, std::vector<LeafDepthRecord>& records) {
  const Point3& eye = frustum.Position();
  for (size_t i = 0; i < lists.size(); ++i) {
    TriangleList& list = *lists[i];
    if (!IsTaken(list, frustum, cull)) continue;
    const auto& generator = list.Geometry().Generator();
    const Vector3 d = (generator ? generator->Centre() : Point3()) - eye;
    // Each record keeps the list's index and bucket (0 camera-facing, 1 fixed), the squared
    // distance from the eye to its generator's centre (the default point without a generator) and
    // its order number. Squared distances keep the order of true distances.
    records.push_back({static_cast<int32_t>(i), bucket, vec::Dot(d, d), list.Geometry().OrderNumber()});
  }
}

}  // namespace

// A list without a generator has no plane to place it by.
bool PrimitiveTreeNode3D::HasPlaneNormal(const TriangleList& list) {
  const auto& generator = list.Geometry().Generator();
  return generator && !IsDegenerateNormal(generator->Normal());
}

PrimitiveTreeNode3D::PrimitiveTreeNode3D() = default;

// A list without a usable normal (NaN, or a layer squashed to a line) would
// be a plane nothing can be placed against, dropping every later list of the
// group: the node starts without one and the next list takes its place.
PrimitiveTreeNode3D::PrimitiveTreeNode3D(const std::shared_ptr<TriangleList>& plane) {
  if (plane && IsPartitionType(*plane) && HasPlaneNormal(*plane)) plane_ = plane;
}

bool PrimitiveTreeNode3D::IsEmpty() const {
  // Empty only when no list, no splitter and no child is left; RemoveWorldGrid relies on this to
  // prune children.
  return frontFixed_.empty() && backFixed_.empty() && frontCameraFacing_.empty() && backCameraFacing_.empty() &&
         coplanarFixed_.empty() && coplanarCameraFacing_.empty() && frontModelPieces_.empty() &&
         backModelPieces_.empty() && !plane_ && !front_ && !back_;
}

int32_t PrimitiveTreeNode3D::Classify(const TriangleList& list, const TriangleList& plane) {
  const auto& planeCorners = plane.Geometry().PlacedCorners();
  const auto& corners = list.Geometry().PlacedCorners();
  // An unknown side sends the caller to SplitPolygon, which refuses fewer than three corners, so
  // such a list is dropped.
  if (planeCorners.size() < 3 || corners.empty()) return kPlaneSideUnknown;
  if (!plane.Geometry().Generator()) return kPlaneSideUnknown;
  const Vector3 n = plane.Geometry().Generator()->Normal();
  const Point3 o = planeCorners[0];
  return ClassifyPoints(corners, n, o);
}

bool PrimitiveTreeNode3D::SplitPolygon(const TriangleList& list, const TriangleList& plane, Lists& frontPieces,
                                       Lists& backPieces) {
  if (plane.Geometry().PlacedCorners().size() < 3 || list.Geometry().PlacedCorners().size() < 3) return false;
  if (!plane.Geometry().Generator()) return false;
  const Vector3 n = plane.Geometry().Generator()->Normal();
  const Point3 o = plane.Geometry().PlacedCorners()[0];
  std::vector<PolygonPiece> front, back;
  // On failure nothing has been appended, so the caller drops the whole list instead of placing
  // part of it.
  if (!SplitGeometryByPlane(list.Geometry(), n, o, front, back)) return false;
  for (const PolygonPiece& piece : front)
    frontPieces.push_back(MakeTriangleListPiece(list, piece.geometry, WithHalfPlane(list, piece.halfPlane)));
  for (const PolygonPiece& piece : back)
    backPieces.push_back(MakeTriangleListPiece(list, piece.geometry, WithHalfPlane(list, piece.halfPlane)));
  return true;
}

void PrimitiveTreeNode3D::InsertIntoChild(std::shared_ptr<PrimitiveTreeNode3D>& child,
                                          const std::shared_ptr<TriangleList>& list) {
  // A missing child is created with the list as its splitter; a list the constructor rejects
  // leaves the child planeless, and the child's next Insert fills it.
  if (child)
    child->Insert(list);
  else
    child = std::make_shared<PrimitiveTreeNode3D>(list);
}

void PrimitiveTreeNode3D::Insert(const std::shared_ptr<TriangleList>& list) {
  if (!list || !IsPartitionType(*list) || !HasPlaneNormal(*list)) return;
  // The first usable list becomes the splitter and is kept whole.
  if (!plane_) {
    plane_ = list;
    return;
  }
  if (!HasPlaneNormal(*plane_)) return;
  switch (Classify(*list, *plane_)) {
    case kPlaneSideFront:
      InsertIntoChild(front_, list);
      return;
    case kPlaneSideBack:
      InsertIntoChild(back_, list);
      return;
    case kPlaneSideInPlane:
      // Coplanar lists stay at this node and are emitted right after the splitter.
      coplanarFixed_.push_back(list);
      return;
    default: {
      // Each piece of a crossing list is inserted on its own side and may become a new child's
      // splitter there.
      Lists frontPieces, backPieces;
      if (!SplitPolygon(*list, *plane_, frontPieces, backPieces)) return;
      for (const auto& piece : frontPieces) InsertIntoChild(front_, piece);
      for (const auto& piece : backPieces) InsertIntoChild(back_, piece);
      return;
    }
  }
}

// After the build, fixed and camera-facing lists follow the same route; only the vector they land
// in differs.
void PrimitiveTreeNode3D::InsertFixed(const std::shared_ptr<TriangleList>& list) { Place(list, Leaf::kFixed); }

void PrimitiveTreeNode3D::InsertCameraFacing(const std::shared_ptr<TriangleList>& list) {
  Place(list, Leaf::kCameraFacing);
}

void PrimitiveTreeNode3D::PlaceOnSide(bool front, const std::shared_ptr<TriangleList>& list, Leaf leaf) {
  // Place never creates a child: a list goes down an existing child, or else stays in this node's
  // vector for that side.
  const auto& child = front ? front_ : back_;
  if (child) {
    child->Place(list, leaf);
    return;
  }
  if (leaf == Leaf::kFixed)
    (front ? frontFixed_ : backFixed_).push_back(list);
  else
    (front ? frontCameraFacing_ : backCameraFacing_).push_back(list);
}

void PrimitiveTreeNode3D::Place(const std::shared_ptr<TriangleList>& list, Leaf leaf) {
  if (!list || !HasPlaneNormal(*list)) return;
  if (!plane_) {
    // A node without a splitter keeps everything on its front side.
    PlaceOnSide(true, list, leaf);
    return;
  }
  Vector3 n;
  Point3 o;
  if (!PlaneOf(*plane_, n, o)) return;
  int32_t side;
  // Lists with the exclusion flag are classified by all their placed corners and may be split;
  // others by their generator's centre alone. The generator exists because HasPlaneNormal passed
  // above.
  if (list->ExclusionFlag()) {
    side = Classify(*list, *plane_);
  } else {
    side = ClassifyCentre(list->Geometry().Generator()->Centre(), n, o);
  }
  switch (side) {
    case kPlaneSideFront:
      PlaceOnSide(true, list, leaf);
      return;
    case kPlaneSideBack:
      PlaceOnSide(false, list, leaf);
      return;
    case kPlaneSideInPlane:
      (leaf == Leaf::kFixed ? coplanarFixed_ : coplanarCameraFacing_).push_back(list);
      return;
    default: {
      Lists frontPieces, backPieces;
      if (!SplitPolygon(*list, *plane_, frontPieces, backPieces)) return;
      for (const auto& piece : frontPieces) PlaceOnSide(true, piece, leaf);
      for (const auto& piece : backPieces) PlaceOnSide(false, piece, leaf);
      return;
    }
  }
}

void PrimitiveTreeNode3D::PlaceModelOnSide(bool front, const std::shared_ptr<TriangleList>& list) {
  const auto& child = front ? front_ : back_;
  if (child)
    child->InsertModelPieces(list);
  else
    (front ? frontModelPieces_ : backModelPieces_).push_back(list);
}

void PrimitiveTreeNode3D::InsertModelPieces(const std::shared_ptr<TriangleList>& list) {
  // Only model-3D lists with a model material, a plane normal and at least one bounding box are
  // placed; anything else is dropped.
  if (!list || list->BoundingBoxes().empty() || !HasPlaneNormal(*list) ||
      !HasMaterialKind(*list, MaterialKind_Model3D) || list->Type() != TriangleListType_Model3D)
    return;
  if (!plane_) {
    PlaceModelOnSide(true, list);
    return;
  }
  Vector3 n;
  Point3 o;
  if (!PlaneOf(*plane_, n, o)) return;
  TriangleListBoxes front, back;
  // A model whose boxes all lie in the plane comes back as front: it stays
  // whole instead of vanishing.
  switch (DivideModelBoxes(list->BoundingBoxes(), n, o, front, back)) {
    case kPlaneSideFront:
      PlaceModelOnSide(true, list);
      return;
    case kPlaneSideBack:
      PlaceModelOnSide(false, list);
      return;
    case kPlaneSideCrossing:
      break;
    // Any other answer drops the model.
    default:
      return;
  }
  // Pieces get a clipping half-plane only when the splitter's layer is visible; an invisible
  // splitter divides the boxes but clips nothing.
  const bool clip = plane_->Options().layerVisible != 0;
  // Both pieces keep the whole model geometry; they differ in their boxes and in the half-plane,
  // whose normal points to their own side: n for the front piece, -n for the back.
  const auto makePiece = [&](const TriangleListBoxes& boxes, const Vector3& normal) {
    std::shared_ptr<HalfPlane> half;
    if (clip) {
      half = std::make_shared<HalfPlane>();
      MakeEdgeRecord(*half, o, normal, Point3(), Point3());
    }
    auto piece = MakeTriangleListPiece(*list, list->Geometry(), WithHalfPlane(*list, half));
    piece->SetBoundingBoxes(boxes);
    return piece;
  };
  PlaceModelOnSide(true, makePiece(front, n));
  PlaceModelOnSide(false, makePiece(back, -n));
}

void PrimitiveTreeNode3D::EmitSortedLeaves(const Lists& cameraFacing, const Lists& fixed, const ViewFrustum* frustum,
                                           uint8_t cull, Lists& out) {
  // Without a frustum there is no eye to sort by: only the fixed lists are emitted, in stored
  // order, and camera-facing lists are left out.
  if (!frustum) {
    out.insert(out.end(), fixed.begin(), fixed.end());
    return;
  }
  std::vector<LeafDepthRecord> records;
  GatherDepthRecords(cameraFacing, 0, *frustum, cull, records);
  GatherDepthRecords(fixed, 1, *frustum, cull, records);
  SortLeafDepthRecords(records);
  // The sorted records are walked in reverse, each mapped back through its bucket and index to the
  // list in cameraFacing or fixed.
  for (auto it = records.rbegin(); it != records.rend(); ++it)
    out.push_back((it->bucket == 0 ? cameraFacing : fixed)[static_cast<size_t>(it->index)]);
}

void PrimitiveTreeNode3D::EmitModelPieces(const Lists& pieces, const ViewFrustum* frustum, Lists& out) {
  // This ignores cull: model pieces are never tested, other pieces only when a frustum is given.
  for (const auto& piece : pieces)
    if (!frustum || HasMaterialKind(*piece, MaterialKind_Model3D) || piece->Geometry().IntersectsFrustum(frustum))
      out.push_back(piece);
}

void PrimitiveTreeNode3D::EmitSplitter(const ViewFrustum* frustum, uint8_t cull, Lists& out) const {
  if (!plane_) return;
  // The splitter is emitted before its coplanar lists, and those are still emitted when the
  // splitter itself is culled.
  if (!frustum || IsTaken(*plane_, *frustum, cull)) out.push_back(plane_);
  EmitCoplanarLists(frustum, cull, out);
}

// Without a frustum the lists go untested, as the plane does.
void PrimitiveTreeNode3D::EmitCoplanarLists(const ViewFrustum* frustum, uint8_t cull, Lists& out) const {
  // Only the lists appended here are sorted, and stable_sort keeps fixed before camera-facing on
  // equal order numbers. Example: fixed lists numbered 3 and 1 and a camera-facing list numbered 1
  // come out as 1 fixed, 1 camera-facing, 3 fixed.
  const size_t first = out.size();
  for (const Lists* lists : {&coplanarFixed_, &coplanarCameraFacing_})
    for (const auto& list : *lists)
      if (!frustum || IsTaken(*list, *frustum, cull)) out.push_back(list);
  std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), [](const auto& a, const auto& b) {
    return a->Geometry().OrderNumber() < b->Geometry().OrderNumber();
  });
}

// Clears only the camera-facing vectors, through the whole subtree, so they can be turned and
// placed again each pass; fixed lists and the splitters stay.
void PrimitiveTreeNode3D::ClearCameraFacingLists() {
  frontCameraFacing_.clear();
  backCameraFacing_.clear();
  coplanarCameraFacing_.clear();
  if (front_) front_->ClearCameraFacingLists();
  if (back_) back_->ClearCameraFacingLists();
}

bool PrimitiveTreeNode3D::RemoveWorldGrid() {
  // A node without a splitter answers false without looking at its children.
  if (!plane_) return false;
  bool removed = false;
  const auto isGrid = [](const std::shared_ptr<TriangleList>& list) {
    return list && HasMaterialKind(*list, MaterialKind_WorldGrid);
  };
  // When the splitter is grid, it and every coplanar fixed list go, grid or not, while the
  // children stay.
  if (isGrid(plane_)) {
    plane_.reset();
    coplanarFixed_.clear();
    removed = true;
  } else {
    // Removing coplanar grid lists alone does not make the answer true.
    coplanarFixed_.erase(std::remove_if(coplanarFixed_.begin(), coplanarFixed_.end(), isGrid), coplanarFixed_.end());
  }
  if (front_ && front_->RemoveWorldGrid()) removed = true;
  if (back_ && back_->RemoveWorldGrid()) removed = true;
  // Children the removal left empty go too, on both sides: an empty child
  // would keep this node (and its group) from ever counting as empty.
  if (front_ && front_->IsEmpty()) front_.reset();
  if (back_ && back_->IsEmpty()) back_.reset();
  return removed;
}

}  // namespace kavo::lumo::lib
