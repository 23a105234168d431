#pragma once
// The drawable primitives and lights of one composition, in drawing order.
// Consecutive flat layers form a 2D group drawn in layer order; consecutive
// 3D layers form a 3D group ordered back to front by partitioning space with
// their planes. Each group has one node, one light set and the 3D lists
// placed into its node only after the build (deferred lists). A collection
// gives one ordered list per group; callers draw the groups in order and
// light each with its own lights, pairing them by index.
//
// One thread at a time: a collection rewrites the camera-facing lists of
// the nodes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTreeGroup.h"

namespace kavo::lumo::lib {

class Camera;
class PrimitiveTreeNode;
class PrimitiveTreeNode3D;
class TriangleList;
class ViewFrustum;

class PrimitiveTree {
 public:
  using Lists = std::vector<std::shared_ptr<TriangleList>>;
  using ListGroups = std::vector<Lists>;
  using NodePtr = std::shared_ptr<PrimitiveTreeNode>;

  // --- Build, in this order: Clear, lists and lights in layer order,
  // InsertAll, FinishBuild ---

  void Clear();
  // Lists that cannot be placed (fewer than three placed corners, no
  // generator or a zero normal, another type) are ignored. `separate` gives
  // a visible 3D list a group of its own and forces the next 3D list into a
  // new one; an invisible separate list is deferred.
  void AddTriangleList(const std::shared_ptr<TriangleList>& list, uint8_t separate);
  // Into the 3D group open at this point of the layer order (a new empty
  // one after a flat layer); a second light of the same layer is ignored.
  void AddLight(const std::shared_ptr<LightData>& light);
  // Places every deferred list into its group's node.
  void InsertAll();
  // Shares lights between neighbouring groups: a flat effect or model layer
  // and the groups around it up to a 2D or grade group, a 2D group and the
  // groups after it.
  void FinishBuild();

  // --- Queries ---

  // One ordered list per group into `result`. A null `stopID` collects
  // everything; otherwise each group keeps the lists before the first list
  // of that layer and the groups after it are empty (the group count stays).
  // `passKind`: 0 depth maps, 1 drawing, 2 dynamic and 3 planar reflections
  // (restricted to what the `selection` sees).
  void CollectTriangleLists(const zytl::ZyID& stopID, const std::shared_ptr<Camera>& mainCamera,
                            const std::shared_ptr<Camera>& passCamera, uint8_t faceMainCamera,
                            uint8_t keepAllDrawLists, int32_t passKind, uint8_t cull, const Lists& selection,
                            ListGroups& result);
  // The first group whose lists hold a list of the layer; false for a null ID
  // (nothing is collected then) or when no group does.
  bool FindGroupOfLayer(const std::shared_ptr<Camera>& camera, const zytl::ZyID& layerID, size_t& groupIndex);

  // --- World grid, around the drawing of the grid planes ---

  // Into the last 3D group that is not a flat layer's; a new group at the
  // end when there is none.
  void InsertIntoLast3DNode(const std::shared_ptr<TriangleList>& list);
  // Into a new 3D group in front of all others.
  void PrependTriangleList(const std::shared_ptr<TriangleList>& list);
  // Takes grid planes out again, one group per call, erasing a group the
  // grid alone made; true when a grid plane was removed. Callers repeat
  // until it answers false.
  bool RemoveWorldGrid();

  // --- Reads ---

  size_t GroupCount() const { return nodes_.size(); }
  const std::vector<NodePtr>& Nodes() const { return nodes_; }
  const std::vector<PrimitiveTreeGroup>& Groups() const { return groups_; }
  const ListGroups& DeferredLists() const { return deferred_; }

  // A 3D node with a splitting plane and no children whose plane belongs to
  // an effect-3D or model-3D layer drawn flat. A layer that is gone is not
  // flat.
  static bool IsFlatLayerNode(const NodePtr& node);
  // True when some 3D group holds lists (lights alone do not count).
  bool Has3DContent() const;
  // The first and last group whose lights a flat layer at `group` shares:
  // up to (not including) the nearest non-empty 2D or grade group.
  size_t LightRangeStart(size_t group) const;
  size_t LightRangeEnd(size_t group) const;
  static void TruncateAtLayer(const zytl::ZyID& stopID, const ListGroups& collected, ListGroups& result);

 private:
  void StartGroup(NodePtr node);
  friend struct PrimitiveTreeTestAccess;

  void CollectWithCamera(ListGroups& out, const std::shared_ptr<Camera>& mainCamera,
                         const std::shared_ptr<Camera>& passCamera, uint8_t faceMainCamera, int32_t passKind,
                         uint8_t cull);
  // `frustum` is the main camera's; it may be null.
  void CollectWithFrustum(ListGroups& out, const ViewFrustum* frustum, const std::shared_ptr<Camera>& mainCamera,
                          const std::shared_ptr<Camera>& passCamera, uint8_t faceMainCamera, int32_t passKind,
                          uint8_t cull);
  void CollectWithoutCamera(ListGroups& out);
  // Turns the group's camera-facing lists toward their cameras and places
  // them into the node again.
  void RefreshCameraFacingLists(size_t group, PrimitiveTreeNode3D& node, const std::shared_ptr<Camera>& mainCamera,
                                const std::shared_ptr<Camera>& passCamera, uint8_t faceMainCamera, int32_t passKind);
  // Appends the node's painter's order for the eye of `frustum`; without a
  // frustum the eye counts as in front of every plane and nothing is culled.
  void TraverseNode(const PrimitiveTreeNode3D& node, const ViewFrustum* frustum, uint8_t cull);
  // True for a non-empty 2D group or a 3D group split by a grade layer.
  bool EndsLightRange(size_t group) const;

  uint8_t breakPending_ = 0;
  std::vector<NodePtr> nodes_;
  std::vector<PrimitiveTreeGroup> groups_;
  ListGroups deferred_;
  Lists working_;
};

// The parallel body that turns camera-facing lists (3D and model lists
// whose orientation kind is not 0) toward the camera each one faces in the
// pass. Lists that share a texture-coordinate generator are turned by one
// task in list order: turning a list re-frames the shared generator, so
// the last of them decides it, as it would in a plain loop.
class OrientTriangleListTask {
 public:
  OrientTriangleListTask(std::shared_ptr<Camera> mainCamera, std::shared_ptr<Camera> passCamera,
                         uint8_t faceMainCamera, int32_t passKind);

  // Pass 3, and pass 0 for lists with billboarded shadows: the main camera;
  // otherwise the pass camera for kind-0 lists and, for other kinds, the main
  // camera when `faceMainCamera` is set.
  static const std::shared_ptr<Camera>& ChooseCamera(const TriangleList& list,
                                                     const std::shared_ptr<Camera>& mainCamera,
                                                     const std::shared_ptr<Camera>& passCamera,
                                                     uint8_t faceMainCamera, int32_t passKind);
  // One list; lists that do not turn, and lists whose camera has no
  // frustum, are left alone.
  void operator()(TriangleList& list) const;
  // All of `lists`, in parallel where they do not share a generator.
  void Run(const std::vector<std::shared_ptr<TriangleList>>& lists) const;

 private:
  std::shared_ptr<Camera> mainCamera_;
  std::shared_ptr<Camera> passCamera_;
  uint8_t faceMainCamera_;
  int32_t passKind_;
};

}  // namespace kavo::lumo::lib
