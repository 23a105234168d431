#pragma once
// The node of a 3D group: a splitting plane (one list's plane), the lists in
// front of it under the front child, those behind under the back child, those
// in it beside it, and lists crossing it cut into a front and a back piece.
// Lists that must not cut space (camera-facing lists, effect geometry,
// models, hidden layers) are placed into the finished partition and stay in
// the leaves where their descent ends.
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/geometry/PrimitiveTreeNode.h"

namespace kavo::lumo::lib {

class ViewFrustum;

class PrimitiveTreeNode3D : public PrimitiveTreeNode {
 public:
  using Lists = std::vector<std::shared_ptr<TriangleList>>;

  // No splitting plane.
  PrimitiveTreeNode3D();
  // `plane` becomes the splitting plane when it is a 3D or model list whose
  // normal is not degenerate (nor NaN).
  explicit PrimitiveTreeNode3D(const std::shared_ptr<TriangleList>& plane);

  bool Is3D() const override { return true; }
  // May create children and cut the list.
  void Insert(const std::shared_ptr<TriangleList>& list) override;
  bool IsEmpty() const override;

  // Place a list into the existing partition; never create nodes.
  void InsertFixed(const std::shared_ptr<TriangleList>& list);
  void InsertCameraFacing(const std::shared_ptr<TriangleList>& list);

  // Places a model list by its bounding boxes; a model straddling the plane
  // becomes a front and a back piece sharing its geometry.
  void InsertModelPieces(const std::shared_ptr<TriangleList>& list);

  // The list has a generator whose normal is neither degenerate nor NaN:
  // only such a list takes part in placement.
  static bool HasPlaneNormal(const TriangleList& list);

  // 0 in the plane, 1 in front, 2 behind, 3 crossing, 4 cannot tell.
  static int32_t Classify(const TriangleList& list, const TriangleList& plane);
  // True when the list was cut (a side may still have made no piece).
  static bool SplitPolygon(const TriangleList& list, const TriangleList& plane, Lists& frontPieces,
                           Lists& backPieces);

  // Empties the camera-facing lists here and below.
  void ClearCameraFacingLists();
  // Drops world-grid planes and lists here and below; true when a grid
  // plane was dropped. Children left empty are released.
  bool RemoveWorldGrid();

  // --- Emitting (appending to `out`); without a frustum nothing is tested ---

  // The leaves by eye distance, farthest first, equal distances by ascending
  // order number.
  static void EmitSortedLeaves(const Lists& cameraFacing, const Lists& fixed, const ViewFrustum* frustum,
                               uint8_t cull, Lists& out);
  static void EmitModelPieces(const Lists& pieces, const ViewFrustum* frustum, Lists& out);
  // The splitting plane, then the coplanar lists by ascending order number.
  void EmitSplitter(const ViewFrustum* frustum, uint8_t cull, Lists& out) const;

  const Lists& FrontFixedLeaf() const { return frontFixed_; }
  const Lists& BackFixedLeaf() const { return backFixed_; }
  const Lists& FrontCameraFacingLeaf() const { return frontCameraFacing_; }
  const Lists& BackCameraFacingLeaf() const { return backCameraFacing_; }
  const Lists& CoplanarFixedLists() const { return coplanarFixed_; }
  const Lists& CoplanarCameraFacingLists() const { return coplanarCameraFacing_; }
  const std::shared_ptr<TriangleList>& SplittingPlane() const { return plane_; }
  const Lists& FrontModelPieces() const { return frontModelPieces_; }
  const Lists& BackModelPieces() const { return backModelPieces_; }

 private:
  enum class Leaf { kFixed, kCameraFacing };
  void InsertIntoChild(std::shared_ptr<PrimitiveTreeNode3D>& child, const std::shared_ptr<TriangleList>& list);
  void Place(const std::shared_ptr<TriangleList>& list, Leaf leaf);
  void PlaceOnSide(bool front, const std::shared_ptr<TriangleList>& list, Leaf leaf);
  void PlaceModelOnSide(bool front, const std::shared_ptr<TriangleList>& list);
  void EmitCoplanarLists(const ViewFrustum* frustum, uint8_t cull, Lists& out) const;

  Lists frontFixed_;
  Lists backFixed_;
  Lists frontCameraFacing_;
  Lists backCameraFacing_;
  Lists coplanarFixed_;
  Lists coplanarCameraFacing_;
  std::shared_ptr<TriangleList> plane_;
  Lists frontModelPieces_;
  Lists backModelPieces_;
};

}  // namespace kavo::lumo::lib
