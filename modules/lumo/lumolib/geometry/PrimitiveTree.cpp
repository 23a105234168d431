/*
 * Builds and walks a partition of triangle lists, split into groups, and yields them group by
 * group in drawing order for a pass. Three vectors run in step by group index: nodes_ holds a 2D
 * node or a 3D partition node, deferred_ holds the 3D lists held back from cutting that partition,
 * and groups_ holds the group's lights. Building goes through AddTriangleList and AddLight, then
 * InsertAll places the held-back lists, then FinishBuild shares lights across ranges of groups.
 * Collection walks each 3D group with the eye-less half first, after re-orienting its
 * camera-facing lists, and then filters the result for the pass kind. The world-grid members add
 * or remove one splitting list afterwards.
 */
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"

#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/geometry/ListsByGenerator.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTreeFilters.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTreeNode2D.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTreeNode3D.h"
#include "modules/lumo/lumolib/geometry/ReferencePlaneTest.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/geometry/TriangleListProcessing.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialListSources.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/layers/LayerKind.h"

namespace kavo::lumo::lib {

namespace {

// A list counts only when it exists and reports itself as a renderable polygon; the adders ignore
// everything else.
bool IsUsable(const std::shared_ptr<TriangleList>& list) { return list && list->IsRenderablePolygon(); }

bool Is3DType(const TriangleList& list) {
  return list.Type() == TriangleListType_3D || list.Type() == TriangleListType_Model3D;
}

int32_t MaterialKindOf(const TriangleList& list) { return list.Material() ? list.Material()->Kind() : -1; }

bool IsModelList(const TriangleList& list) {
  // Both the material kind and the list type must be model-3D; a model-typed list with any other
  // material is handled as an ordinary 3D list.
  return MaterialKindOf(list) == MaterialKind_Model3D && list.Type() == TriangleListType_Model3D;
}

// Lists that are placed into the finished partition rather than cutting it.
bool IsDeferred(const TriangleList& list, uint8_t separate, uint8_t visible) {
  // Example: a separate list on a hidden layer (separate 1, visible 0) is deferred, while the same
  // list on a visible layer instead starts its own group and cuts it.
  return list.Kind() == 1 || list.OrientationKind() != 0 || IsModelList(list) || (separate && !visible);
}

PrimitiveTreeNode3D* As3D(const PrimitiveTree::NodePtr& node) {
  // Null for a missing node or a 2D one, so callers test and downcast in one step.
  return node && node->Is3D() ? static_cast<PrimitiveTreeNode3D*>(node.get()) : nullptr;
}

// The splitting plane belongs to an effect-3D or model-3D layer that is
// itself drawn flat. A layer that no longer exists is not flat.
bool IsFlatLayerPlane(const std::shared_ptr<TriangleList>& plane) {
  if (!plane) return false;
  const int32_t kind = MaterialKindOf(*plane);
  if (kind != MaterialKind_Effect3DLayer && kind != MaterialKind_Model3D) return false;
  // Only a material that holds its layer through WeakLayerHolder can name a layer; any other
  // material yields false.
  const auto* holder = dynamic_cast<const WeakLayerHolder*>(plane->Material().get());
  if (!holder) return false;
  const auto layer = holder->HeldLayer();
  return layer && layer->DimensionMode() == project::DimensionFlat;
}

void GatherLights(const PrimitiveTreeGroup& from, PrimitiveTreeGroup& into) {
  // Lights already present by equality are skipped, so the repeated gathering in FinishBuild adds
  // no duplicates.
  for (const auto& light : from.Lights())
    if (!into.HasEqualLight(*light)) into.AddLight(light);
}

}  // namespace

// --- Build ---

void PrimitiveTree::Clear() {
  // All four are reset together; the three vectors must keep one length because every member
  // indexes them by group.
  nodes_.clear();
  deferred_.clear();
  working_.clear();
  groups_.clear();
  breakPending_ = 0;
}

void PrimitiveTree::StartGroup(NodePtr node) {
  // Every new group appends to all three vectors at once; only Clear, PrependTriangleList and
  // RemoveWorldGrid otherwise change their lengths.
  nodes_.push_back(std::move(node));
  deferred_.emplace_back();
  groups_.emplace_back();
}

void PrimitiveTree::AddTriangleList(const std::shared_ptr<TriangleList>& list, uint8_t separate) {
  if (!IsUsable(list)) return;
  if (list->Type() == TriangleListType_Flat) {
    // Consecutive flat lists share one 2D node; a flat list after a 3D group, or as the first
    // list, opens a new 2D group.
    if (nodes_.empty() || nodes_.back()->Is3D()) {
      auto node = std::make_shared<PrimitiveTreeNode2D>();
      node->Insert(list);
      StartGroup(std::move(node));
    } else {
      nodes_.back()->Insert(list);
    }
    // A flat list drops any pending break, since the next 3D list opens a new group after a 2D
    // node anyway.
    breakPending_ = 0;
    return;
  }
  if (!Is3DType(*list)) return;
  const uint8_t visible = list->Options().layerVisible;
  // A new 3D group starts after a 2D group, for a separate list on a visible layer, or right after
  // such a list (breakPending_).
  const bool newGroup =
      nodes_.empty() || !nodes_.back()->Is3D() || (separate && visible) || breakPending_;
  if (IsDeferred(*list, separate, visible)) {
    if (newGroup) StartGroup(std::make_shared<PrimitiveTreeNode3D>());
    // A deferred list that opens a group gets an empty 3D node, so deferred_.back() belongs to
    // that new group.
    deferred_.back().push_back(list);
  } else if (newGroup) {
    StartGroup(std::make_shared<PrimitiveTreeNode3D>(list));
  } else {
    nodes_.back()->Insert(list);
  }
  // A visible separate list also isolates itself from the next 3D list: separate 1 with visible 1
  // sets breakPending_ to 1, while a hidden layer leaves it 0.
  breakPending_ = visible ? separate : 0;
}

void PrimitiveTree::AddLight(const std::shared_ptr<LightData>& light) {
  if (!light) return;
  // Lights attach to the latest 3D group, opening an empty one when the last group is 2D or none
  // exists; an id already in the group is skipped.
  if (nodes_.empty() || !nodes_.back()->Is3D()) StartGroup(std::make_shared<PrimitiveTreeNode3D>());
  PrimitiveTreeGroup& group = groups_.back();
  if (!group.HasLightWithID(light->id)) group.AddLight(light);
}

void PrimitiveTree::InsertAll() {
  for (size_t g = 0; g < nodes_.size(); ++g) {
    PrimitiveTreeNode3D* node = As3D(nodes_[g]);
    if (!node) continue;
    // Run once the adding is done, this places each group's held-back lists into its partition:
    // model lists by pieces, oriented lists as camera-facing, the rest as fixed.
    for (const auto& list : deferred_[g]) {
      if (!Is3DType(*list)) continue;
      if (IsModelList(*list))
        node->InsertModelPieces(list);
      else if (list->OrientationKind() != 0)
        node->InsertCameraFacing(list);
      else
        node->InsertFixed(list);
    }
  }
}

bool PrimitiveTree::IsFlatLayerNode(const NodePtr& node) {
  const PrimitiveTreeNode3D* node3D = As3D(node);
  return node3D && node3D->SplittingPlane() && !node3D->FrontChild() && !node3D->BackChild() &&
         IsFlatLayerPlane(node3D->SplittingPlane());
}

bool PrimitiveTree::Has3DContent() const {
  for (size_t g = 0; g < nodes_.size(); ++g)
    if (As3D(nodes_[g]) && (!nodes_[g]->IsEmpty() || !deferred_[g].empty())) return true;
  return false;
}

bool PrimitiveTree::EndsLightRange(size_t group) const {
  const NodePtr& node = nodes_[group];
  // A null or empty group never bounds a range; a non-empty 2D group always does, and a 3D group
  // does only when its splitter has the grade material kind.
  if (!node || node->IsEmpty()) return false;
  const PrimitiveTreeNode3D* node3D = As3D(node);
  if (!node3D) return true;
  const auto& plane = node3D->SplittingPlane();
  return plane && MaterialKindOf(*plane) == MaterialKind_Grade;
}

size_t PrimitiveTree::LightRangeStart(size_t group) const {
  // Scans down from group - 1 and never tests group itself; with non-empty nodes [2D, 3D, 3D],
  // LightRangeStart(2) stops at 0 and returns 1.
  for (size_t k = group; k-- > 0;)
    if (EndsLightRange(k)) return k + 1;
  return 0;
}

size_t PrimitiveTree::LightRangeEnd(size_t group) const {
  // Scans up from group + 1; with non-empty nodes [2D, 3D, 3D, 2D], LightRangeEnd(0) stops at 3
  // and returns 2. Without a bound it returns the last index.
  for (size_t k = group + 1; k < nodes_.size(); ++k)
    if (EndsLightRange(k)) return k - 1;
  return nodes_.empty() ? 0 : nodes_.size() - 1;
}

void PrimitiveTree::FinishBuild() {
  for (size_t a = 0; a < nodes_.size(); ++a) {
    const NodePtr& node = nodes_[a];
    if (!node || node->IsEmpty()) continue;
    if (const PrimitiveTreeNode3D* node3D = As3D(node)) {
      // A flat effect or model layer is lit like the layers around it.
      if (!IsFlatLayerPlane(node3D->SplittingPlane())) continue;
      // In two passes, the flat layer first gathers every light of its range and then hands that
      // union back to each group in it, so every group of the range ends with the same set.
      const size_t first = LightRangeStart(a), last = LightRangeEnd(a);
      for (size_t k = first; k <= last; ++k)
        if (k != a) GatherLights(groups_[k], groups_[a]);
      for (size_t k = first; k <= last; ++k)
        if (k != a) GatherLights(groups_[a], groups_[k]);
    } else {
      // A 2D group takes the lights of the groups after it up to the next bound and gives none
      // back; with [2D, 3D, 3D, 2D], group 0 receives the lights of groups 1 and 2.
      const size_t last = LightRangeEnd(a);
      for (size_t k = a + 1; k <= last; ++k) GatherLights(groups_[k], groups_[a]);
    }
  }
}

// --- Collection ---

void PrimitiveTree::CollectTriangleLists(const zytl::ZyID& stopID, const std::shared_ptr<Camera>& mainCamera,
                                         const std::shared_ptr<Camera>& passCamera, uint8_t faceMainCamera,
                                         uint8_t keepAllDrawLists, int32_t passKind, uint8_t cull,
                                         const Lists& selection, ListGroups& result) {
  // Both collectors push one entry per group, possibly empty, so entries stay aligned with
  // groups_.
  ListGroups collected;
  if (mainCamera)
    CollectWithCamera(collected, mainCamera, passCamera, faceMainCamera, passKind, cull);
  else
    CollectWithoutCamera(collected);
  // Effect projection and the pass filters below see only what survives the cut.
  TruncateAtLayer(stopID, collected, result);

  for (const auto& group : result)
    for (const auto& list : group) {
      if (!list || MaterialKindOf(*list) != MaterialKind_Effect3DLayer) continue;
      if (auto* source = dynamic_cast<EffectTriangleListSource*>(list->Material().get()))
        ProjectEffectTriangleListsParallel(*source, passKind, mainCamera, passCamera, selection);
    }

  // Kind 1 drops hidden lists unless keepAllDrawLists is set, kind 0 drops lists excluded from
  // depth maps, and kinds 2 and 3 apply the reflection filters; any other kind, or kind 1 with
  // keepAllDrawLists set, keeps everything.
  if (keepAllDrawLists == 0 && passKind == 1) {
    RemoveListsIf(result, IsHiddenInDrawPass);
  } else if (passKind == 0) {
    RemoveListsIf(result, IsExcludedFromDepthMaps);
  } else if (passKind == 2 || passKind == 3) {
    RemoveListsIf(result, IsExcludedFromReflections);
    // Each selected list narrows the groups in turn.
    for (const auto& selected : selection) {
      if (!selected) continue;
      for (auto& group : result) KeepReflectionCasters(group, *selected);
    }
    // Grid lists leave reflection passes whatever the selection.
    RemoveListsIf(result, IsWorldGridList);
    if (passKind == 3) {
      // Kind 3 also drops every list that the reference test, built from the selection and the
      // main camera, reports as in front.
      const InFrontOfReferenceList inFront(selection, mainCamera);
      RemoveListsIf(result, [&inFront](const std::shared_ptr<TriangleList>& list) { return inFront(list); });
    }
  }
}

void PrimitiveTree::TruncateAtLayer(const zytl::ZyID& stopID, const ListGroups& collected, ListGroups& result) {
  // A null stop id keeps everything as collected.
  if (stopID.IsNull()) {
    result = collected;
    return;
  }
  ListGroups cut;
  cut.reserve(collected.size());
  bool stopped = false;
  for (const auto& group : collected) {
    // After the stop, every remaining group still gets an empty entry so the count matches:
    // [[A,B],[C,S,D],[E]] with S on the stop layer becomes [[A,B],[C],[]].
    cut.emplace_back();
    for (size_t i = 0; i < group.size() && !stopped; ++i) {
      if (group[i] && group[i]->LayerID() == stopID)
        stopped = true;
      else
        cut.back().push_back(group[i]);
    }
  }
  result = std::move(cut);
}

void PrimitiveTree::RefreshCameraFacingLists(size_t group, PrimitiveTreeNode3D& node,
                                             const std::shared_ptr<Camera>& mainCamera,
                                             const std::shared_ptr<Camera>& passCamera, uint8_t faceMainCamera,
                                             int32_t passKind) {
  // Earlier camera-facing placements are dropped first, so each collection inserts those lists
  // once, for the current camera.
  node.ClearCameraFacingLists();
  const Lists& deferred = deferred_[group];
  // Orientation needs a pass camera with a frustum; without one, the lists go back in with their
  // last projection.
  if (passCamera && passCamera->Frustum() && !deferred.empty())
    OrientTriangleListTask(mainCamera, passCamera, faceMainCamera, passKind).Run(deferred);
  // Models were placed by their boxes once; only the lists the build placed
  // as camera-facing go back in.
  for (const auto& list : deferred)
    if (Is3DType(*list) && list->OrientationKind() != 0 && !IsModelList(*list)) node.InsertCameraFacing(list);
}

void PrimitiveTree::CollectWithCamera(ListGroups& out, const std::shared_ptr<Camera>& mainCamera,
                                      const std::shared_ptr<Camera>& passCamera, uint8_t faceMainCamera,
                                      int32_t passKind, uint8_t cull) {
  const std::shared_ptr<ViewFrustum> frustum = mainCamera->Frustum();
  CollectWithFrustum(out, frustum.get(), mainCamera, passCamera, faceMainCamera, passKind, cull);
}

void PrimitiveTree::CollectWithFrustum(ListGroups& out, const ViewFrustum* frustum,
                                       const std::shared_ptr<Camera>& mainCamera,
                                       const std::shared_ptr<Camera>& passCamera, uint8_t faceMainCamera,
                                       int32_t passKind, uint8_t cull) {
  // Without a frustum every 3D group is still walked, eye in front of each
  // plane and nothing culled, and every group keeps its entry: the caller
  // pairs the entries with the groups' lights by index.
  for (size_t g = 0; g < nodes_.size(); ++g) {
    // working_ is scratch shared by every group; it is reset here and copied into out.
    working_.clear();
    if (PrimitiveTreeNode3D* node = As3D(nodes_[g])) {
      RefreshCameraFacingLists(g, *node, mainCamera, passCamera, faceMainCamera, passKind);
      TraverseNode(*node, frustum, cull);
    } else if (nodes_[g] && (mainCamera == passCamera || cull == 0)) {
      // A 2D group is drawn only when the pass uses the main camera or culling is off; otherwise
      // its entry stays empty.
      static_cast<const PrimitiveTreeNode2D&>(*nodes_[g]).AppendTo(working_);
    }
    out.push_back(working_);
  }
}

void PrimitiveTree::CollectWithoutCamera(ListGroups& out) {
  for (const NodePtr& node : nodes_) {
    working_.clear();
    if (const PrimitiveTreeNode3D* node3D = As3D(node)) {
      // Without a camera, a 3D group contributes only a flat layer's splitting plane; every other
      // 3D group gives an empty entry.
      if (IsFlatLayerNode(node)) working_.push_back(node3D->SplittingPlane());
    } else if (node) {
      static_cast<const PrimitiveTreeNode2D&>(*node).AppendTo(working_);
    }
    out.push_back(working_);
  }
}

void PrimitiveTree::TraverseNode(const PrimitiveTreeNode3D& node, const ViewFrustum* frustum, uint8_t cull) {
  bool eyeInFront = true;
  const auto& plane = node.SplittingPlane();
  // With no frustum, splitter, generator or placed corners, the eye counts as in front, so the
  // back half is emitted first.
  if (frustum && plane && plane->Geometry().Generator() && !plane->Geometry().PlacedCorners().empty())
    eyeInFront = ClassifyPointAgainstPlane(plane->Geometry().Generator()->Normal(),
                                           plane->Geometry().PlacedCorners()[0], frustum->Position()) == 1;
  // Each side recurses into its child subtree before this node's sorted leaves, then appends that
  // side's model pieces.
  const auto emitSide = [&](bool front) {
    const auto& child = front ? node.FrontChild() : node.BackChild();
    if (child) TraverseNode(*child, frustum, cull);
    const Lists& cameraFacing = front ? node.FrontCameraFacingLeaf() : node.BackCameraFacingLeaf();
    const Lists& fixed = front ? node.FrontFixedLeaf() : node.BackFixedLeaf();
    PrimitiveTreeNode3D::EmitSortedLeaves(cameraFacing, fixed, frustum, cull, working_);
    // Without an eye there is no depth order, but the camera-facing lists
    // are drawn all the same.
    if (!frustum) working_.insert(working_.end(), cameraFacing.begin(), cameraFacing.end());
    PrimitiveTreeNode3D::EmitModelPieces(front ? node.FrontModelPieces() : node.BackModelPieces(), frustum,
                                         working_);
  };
  // The half space without the eye first.
  emitSide(!eyeInFront);
  // The splitter sits between the two halves, so lists on the eye's side, emitted last, come after
  // it.
  node.EmitSplitter(frustum, cull, working_);
  emitSide(eyeInFront);
}

bool PrimitiveTree::FindGroupOfLayer(const std::shared_ptr<Camera>& camera, const zytl::ZyID& layerID,
                                     size_t& groupIndex) {
  // A null id fails at once without collecting; on failure groupIndex is left as it was.
  if (layerID.IsNull()) return false;
  ListGroups groups;
  // Collects as kind 1 from one camera with everything kept and no stop layer, so no pass filter
  // runs; like any collection, it also re-orients the camera-facing lists.
  CollectTriangleLists(zytl::ZyID(), camera, camera, 1, 1, 1, 1, Lists(), groups);
  for (size_t g = 0; g < groups.size(); ++g)
    for (const auto& list : groups[g])
      if (list && list->LayerID() == layerID) {
        groupIndex = g;
        return true;
      }
  return false;
}

// --- World grid ---

// A grid plane without a usable normal could only make a group of nothing.
void PrimitiveTree::InsertIntoLast3DNode(const std::shared_ptr<TriangleList>& list) {
  if (!IsUsable(list) || !PrimitiveTreeNode3D::HasPlaneNormal(*list)) return;
  // Searches from the last group down, skipping flat layer groups; when none is left, the grid
  // opens a new group at the end with itself as splitter.
  for (size_t g = nodes_.size(); g-- > 0;)
    if (As3D(nodes_[g]) && !IsFlatLayerNode(nodes_[g])) {
      nodes_[g]->Insert(list);
      return;
    }
  StartGroup(std::make_shared<PrimitiveTreeNode3D>(list));
}

void PrimitiveTree::PrependTriangleList(const std::shared_ptr<TriangleList>& list) {
  if (!IsUsable(list) || !PrimitiveTreeNode3D::HasPlaneNormal(*list)) return;
  // The new group goes in front of all others with no deferred lists and no lights, keeping the
  // three vectors aligned.
  nodes_.insert(nodes_.begin(), std::make_shared<PrimitiveTreeNode3D>(list));
  deferred_.insert(deferred_.begin(), Lists());
  groups_.insert(groups_.begin(), PrimitiveTreeGroup());
}

bool PrimitiveTree::RemoveWorldGrid() {
  // Every 3D group is a candidate, the last first: a grid inserted behind a
  // flat layer's group lies in neither the last nor the first 3D group.
  // Camera-facing lists go first so that nodes the grid made can empty out
  // (the next collection places those lists again).
  bool removed = false;
  // Stops after the first group that reports a removal; erasing at g while counting down leaves
  // the lower indices valid.
  for (size_t g = nodes_.size(); g-- > 0 && !removed;) {
    PrimitiveTreeNode3D* node = As3D(nodes_[g]);
    if (!node) continue;
    node->ClearCameraFacingLists();
    removed = node->RemoveWorldGrid();
    // A 3D group found empty, with nothing deferred and no lights, is dropped whether or not the
    // grid was in it.
    if (node->IsEmpty() && deferred_[g].empty() && !groups_[g].HasLights()) {
      nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(g));
      deferred_.erase(deferred_.begin() + static_cast<std::ptrdiff_t>(g));
      groups_.erase(groups_.begin() + static_cast<std::ptrdiff_t>(g));
    }
  }
  return removed;
}

// --- Orientation ---

OrientTriangleListTask::OrientTriangleListTask(std::shared_ptr<Camera> mainCamera, std::shared_ptr<Camera> passCamera,
                                               uint8_t faceMainCamera, int32_t passKind)
    : mainCamera_(std::move(mainCamera)),
      passCamera_(std::move(passCamera)),
      faceMainCamera_(faceMainCamera),
      passKind_(passKind) {}

const std::shared_ptr<Camera>& OrientTriangleListTask::ChooseCamera(const TriangleList& list,
                                                                   const std::shared_ptr<Camera>& mainCamera,
                                                                   const std::shared_ptr<Camera>& passCamera,
                                                                   uint8_t faceMainCamera, int32_t passKind) {
  // Kind 3 always faces the main camera, as does kind 0 for lists with billboarded shadows;
  // otherwise a list of kind 0 follows the pass camera, and the rest pick by faceMainCamera.
  if (passKind == 3) return mainCamera;
  if (passKind == 0 && list.ExtraData() && list.ExtraData()->billboardedShadows) return mainCamera;
  if (list.Kind() == 0) return passCamera;
  return faceMainCamera ? mainCamera : passCamera;
}

void OrientTriangleListTask::operator()(TriangleList& list) const {
  // Flat and unoriented lists keep their geometry; a missing camera or frustum also leaves the
  // list unchanged.
  if (!Is3DType(list) || list.OrientationKind() == 0) return;
  const std::shared_ptr<Camera>& camera = ChooseCamera(list, mainCamera_, passCamera_, faceMainCamera_, passKind_);
  const std::shared_ptr<ViewFrustum> frustum = camera ? camera->Frustum() : nullptr;
  if (!frustum) return;
  // Project rewrites the placed corners and re-frames the generator in place, which every geometry
  // sharing that generator sees.
  list.Geometry().Project(*frustum, list.OrientationUpMode(), list.OrientationKind(), passKind_);
}

void OrientTriangleListTask::Run(const std::vector<std::shared_ptr<TriangleList>>& lists) const {
  ForEachListByGenerator(lists, [this](TriangleList& list) { (*this)(list); });
}

}  // namespace kavo::lumo::lib
