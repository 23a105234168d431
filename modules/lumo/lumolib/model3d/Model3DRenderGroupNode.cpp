/*
 * Builds a tree of render-group nodes that mirrors a group's child groups, and gives each node one
 * world matrix per geometry batch, plus one matrix list per motion-blur sample time. A node with a
 * transform node takes its matrices from that node at the build time and at each sample time. A
 * node without one inherits its parent's matrices. After construction the tree is read-only:
 * ExtendBounds and ViewDepthRange transform batch bounding boxes and keep those a corner-sphere
 * frustum test accepts, while CollectBoxCorners gathers every corner with no test. FirstGeometry
 * hands out the first sample's batch list, or a shared empty list.
 */
#include <cfloat>
#include <cmath>

#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderGroup.h"
#include "siblings/project/assets/Model3DAnimationCache.h"
#include "siblings/project/assets/Model3DAssetInstance.h"
#include "siblings/project/layers/Model3DLayer.h"

namespace kavo::lumo::lib {

using namespace kavo::project;

// id starts as the instance ID and is replaced by the transform node's ID when one is found;
// groupID stays the group's own.
Model3DRenderGroupNode::Model3DRenderGroupNode(const Model3DNodeBuildContext& context)
    : name(context.name),
      id(context.instance ? context.instance->ID() : zytl::ZyID()),
      groupID(context.group ? context.group->ID() : zytl::ZyID()) {
  // With no group, batchIndices stays empty, and the node still keeps one matrix per list below.
  if (context.group) batchIndices = context.group->GeometryBatches();
  // Until a transform node is found, the node reuses its parent's matrix and parent sample
  // matrices unchanged.
  Matrix4 own = context.parentMatrix;
  std::vector<Matrix4> samples = context.parentSampleMatrices;
  const auto node = context.FindTransformNode();
  const Project* project = context.project.get();
  const CompositionAsset* composition = context.composition.get();
  const AbstractLayer* layer = context.layer.get();
  if (node) {
    // The layer matrix is applied on top of the node's world transform at relativeTime, so the
    // layer's placement wraps the model's own hierarchy.
    own = context.layerMatrix *
          node->WorldTransformationAtTime(context.relativeTime, project, composition, layer, true, true, true);
    id = node->ID();
    // The inherited parent samples are discarded because the loop below recomputes one per sample
    // time from this node.
    samples.clear();
  }
  // At least one slot per list, so a node with no batches still carries its matrix; 3 batches give
  // 3 copies of own.
  const size_t perList = batchIndices.empty() ? 1 : batchIndices.size();
  batchMatrices.assign(perList, own);
  const std::vector<int32_t> times = context.sampleRange.SampleTimes(context.relativeTime);
  for (size_t i = 0; i < times.size(); ++i) {
    if (node) {
      // When there are fewer sample layer matrices than sample times, the remaining times use the
      // unsampled layer matrix.
      const Matrix4& layerAtSample =
          i < context.sampleLayerMatrices.size() ? context.sampleLayerMatrices[i] : context.layerMatrix;
      samples.push_back(layerAtSample *
                        node->WorldTransformationAtTime(times[i], project, composition, layer, true, true, true));
    }
    // Without a transform node, the parent may supply fewer samples than there are times; with 4
    // times and 2 parent samples, samples 2 and 3 fall back to own.
    sampleBatchMatrices.emplace_back(perList, i < samples.size() ? samples[i] : own);
  }
  if (!context.group) return;
  for (const auto& childGroup : context.group->ChildGroups()) {
    // Each child copies the whole context and inherits this node's matrices, which it uses only if
    // it has no transform node of its own.
    Model3DNodeBuildContext child = context;
    child.group = childGroup;
    child.parentMatrix = own;
    child.parentSampleMatrices = samples;
    // The copied context still points at this node's transform node, so the lookup is redone for
    // the child group.
    child.transformNode = child.FindTransformNode();
    children.push_back(std::make_shared<Model3DRenderGroupNode>(child));
  }
}

namespace {

// The eight corners in the order the box tests expect, and the radius of
// the sphere test.
void BoxCorners(const GeometryBoundingBox& box, Point3 (&corners)[8], float& radius) {
  // Half extents per axis, offset with the signs below from the box centre.
  const float h[3] = {box.size[0] * 0.5f, box.size[1] * 0.5f, box.size[2] * 0.5f};
  // The bottom face (z -1) comes first in winding order, then the top face in the same order.
  static const int signs[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                  {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  for (int c = 0; c < 8; ++c)
    corners[c] = Point3{box.centre[0] + static_cast<float>(signs[c][0]) * h[0],
                        box.centre[1] + static_cast<float>(signs[c][1]) * h[1],
                        box.centre[2] + static_cast<float>(signs[c][2]) * h[2]};
  // Half-diagonal length; only values above 1e-5 are square-rooted, so for a near-zero box the
  // squared length is used as the radius.
  radius = h[0] * h[0] + h[1] * h[1] + h[2] * h[2];
  if (radius > 1e-5f) radius = std::sqrt(radius);
}

// An index past the end of the list yields null, and callers skip that batch.
const GeometryBatch* BatchAt(const Model3DBatchList& batches, uint64_t index) {
  return index < batches.size() ? batches[static_cast<size_t>(index)].get() : nullptr;
}

// Calls `visit` with the transformed corners of every box that a corner
// sphere shows inside the frustum, under every matrix that applies.
template <class Visit>
void ForEachVisibleBox(const Model3DRenderGroupNode& node, const ViewFrustum* frustum,
                       const Model3DBatchList& batches, Visit visit) {
  // When the frustum is null no corner is counted, so visit is never called.
  for (size_t j = 0; j < node.batchIndices.size(); ++j) {
    const GeometryBatch* batch = BatchAt(batches, node.batchIndices[j]);
    if (!batch) continue;
    Point3 local[8];
    float radius = 0.0f;
    BoxCorners(batch->BoundingBox(), local, radius);
    auto test = [&](const Matrix4& m) {
      Point3 world[8];
      bool counted = false;
      for (int c = 0; c < 8; ++c) {
        world[c] = m.TransformPoint(local[c]);
        // All eight corners are transformed even after one passes, because visit receives the full
        // box.
        if (frustum && frustum->TestPointsAgainstPlanes(world[c], radius)) counted = true;
      }
      if (counted) visit(world);
    };
    // Sample matrices take precedence, so under motion blur a box can be visited once per sample.
    if (!node.sampleBatchMatrices.empty()) {
      for (const auto& sample : node.sampleBatchMatrices)
        if (j < sample.size()) test(sample[j]);
    } else if (j < node.batchMatrices.size()) {
      test(node.batchMatrices[j]);
    }
  }
}

}  // namespace

void Model3DRenderGroupNode::ExtendBounds(const ViewFrustum& frustum, const Model3DBatchList& batches, Point3& min,
                                          Point3& max) const {
  // The caller seeds min and max; each accepted corner widens them componentwise.
  ForEachVisibleBox(*this, &frustum, batches, [&](const Point3 (&world)[8]) {
    for (const Point3& p : world) {
      min = Point3{std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
      max = Point3{std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
  });
  for (const auto& child : children) {
    // Each child starts from an inverted empty box, so a child that accepts nothing leaves this
    // node's bounds unchanged.
    Point3 childMin{FLT_MAX, FLT_MAX, FLT_MAX}, childMax{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    child->ExtendBounds(frustum, batches, childMin, childMax);
    min = Point3{std::min(min.x, childMin.x), std::min(min.y, childMin.y), std::min(min.z, childMin.z)};
    max = Point3{std::max(max.x, childMax.x), std::max(max.y, childMax.y), std::max(max.z, childMax.z)};
  }
}

void Model3DRenderGroupNode::ViewDepthRange(const Model3DBatchList& batches, const Camera& camera, Point3& lowest,
                                            Point3& highest) const {
  // Without a frustum this node adds no corners, and the children are still merged.
  const std::shared_ptr<ViewFrustum> frustum = camera.Frustum();
  auto take = [&](const Point3& p) {
    // Points are ranked by view-space z, and the whole point is kept, not just its depth.
    if (p.z < lowest.z) lowest = p;
    if (p.z > highest.z) highest = p;
  };
  if (frustum) {
    const Matrix4& view = frustum->ViewMatrix();
    ForEachVisibleBox(*this, frustum.get(), batches, [&](const Point3 (&world)[8]) {
      for (const Point3& p : world) take(view.TransformPoint(p));
    });
  }
  for (const auto& child : children) {
    // The child's extreme points are merged through the same take, so its lowest and highest
    // compete with this node's corners.
    Point3 low{0.0f, 0.0f, FLT_MAX}, high{0.0f, 0.0f, -FLT_MAX};
    child->ViewDepthRange(batches, camera, low, high);
    take(low);
    take(high);
  }
}

void Model3DRenderGroupNode::CollectBoxCorners(const Model3DBatchList& batches, std::vector<Point3>& points) const {
  // Uses only the unsampled matrices and applies no frustum test, so every batch box of the
  // subtree contributes 8 points.
  for (size_t j = 0; j < batchIndices.size() && j < batchMatrices.size(); ++j) {
    const GeometryBatch* batch = BatchAt(batches, batchIndices[j]);
    if (!batch) continue;
    Point3 local[8];
    float radius = 0.0f;
    BoxCorners(batch->BoundingBox(), local, radius);
    for (const Point3& p : local) points.push_back(batchMatrices[j].TransformPoint(p));
  }
  for (const auto& child : children) child->CollectBoxCorners(batches, points);
}

// A function-local static keeps the returned reference valid when there is no sample geometry.
const Model3DBatchList& Model3DRenderGroup::FirstGeometry() const {
  static const Model3DBatchList empty;
  return sampleGeometry.empty() ? empty : sampleGeometry.front();
}

}  // namespace kavo::lumo::lib
