/*
 * Supports planar reflections on model render groups. One part wraps the reflection maps cached
 * for a model's planar-reflection materials as canvases, keyed by the triangle list's name plus
 * the material's ID. The other builds a unit quad lying on the largest planar surface among the
 * batches that use a material. That plane is moved into world space with the matrix that batch is
 * drawn with in the group's node tree. PivotRotation turns the quad's +Z normal onto the surface
 * normal while keeping the plane's point fixed.
 */
#include <algorithm>
#include <cmath>

#include "foundation/zytl/matl/Fuzzy.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/DynamicReflectionsMapCache.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderGroup.h"
#include "siblings/project/assets/Model3DAsset.h"
#include "siblings/project/assets/Model3DPostProcessor.h"

namespace kavo::lumo::lib {

using namespace kavo::project;

Matrix4 PivotRotation(const Point3& pivot, const Vector3& from, const Vector3& to, const Vector3& axis) {
  using zytl::matl::FuzzyEqualFloat;
  // Equal directions need no turn.
  if (FuzzyEqualFloat(from.x, to.x) && FuzzyEqualFloat(from.y, to.y) && FuzzyEqualFloat(from.z, to.z))
    return Matrix4();
  // The clamp keeps acos from returning NaN when rounding pushes the dot product just past ±1.
  float angle = std::acos(std::clamp(vec::Dot(from, to), -1.0f, 1.0f));
  if (angle == 0.0f) return Matrix4();
  // The angle is made negative when axis × from points away from `to`.
  if (vec::Dot(vec::Cross(axis, from), to) < 0.0f) angle = -angle;
  // A near-zero axis is left as it is rather than divided by its tiny length.
  const Vector3 u = vec::NearZero(axis) ? axis : vec::Normalised(axis);
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  const float x = u.x, y = u.y, z = u.z;
  Matrix4 r;
  // Axis-angle (Rodrigues) rotation in the upper 3×3. The elements are stored column by column,
  // with the translation at 12–14.
  r[0] = t * x * x + c;
  r[1] = t * x * y + s * z;
  r[2] = t * x * z - s * y;
  r[4] = t * x * y - s * z;
  r[5] = t * y * y + c;
  r[6] = t * y * z + s * x;
  r[8] = t * x * z + s * y;
  r[9] = t * y * z - s * x;
  r[10] = t * z * z + c;
  // The translation is pivot − R·pivot, so the pivot maps to itself: R·p + (p − R·p) = p.
  const Point3 turned = r.TransformPoint(pivot);
  r[12] = pivot.x - turned.x;
  r[13] = pivot.y - turned.y;
  r[14] = pivot.z - turned.z;
  return r;
}

namespace {

// The matrix the first node holding batch `index` draws it with, depth
// first as the draw collects them; null when no node holds it.
const Matrix4* FindBatchMatrix(const Model3DRenderGroupNode* node, uint64_t index) {
  if (!node) return nullptr;
  // The smaller size guards against index and matrix lists of unequal length.
  const size_t count = std::min(node->batchIndices.size(), node->batchMatrices.size());
  for (size_t j = 0; j < count; ++j)
    if (node->batchIndices[j] == index) return &node->batchMatrices[j];
  for (const auto& child : node->children)
    if (const Matrix4* m = FindBatchMatrix(child.get(), index)) return m;
  return nullptr;
}

Matrix4 RootWorldMatrix(const Model3DRenderGroupNode* root) {
  // Falls back to identity when there is no root or it holds no matrices.
  return root && !root->batchMatrices.empty() ? root->batchMatrices.front() : Matrix4();
}

// A batch no node draws gets the instance's own placement.
Matrix4 BatchWorldMatrix(const Model3DRenderGroupNode* root, uint64_t index) {
  const Matrix4* m = FindBatchMatrix(root, index);
  return m ? *m : RootWorldMatrix(root);
}

// Through the normal matrix, so that scaling and mirroring keep it at right
// angles to the surface; a flattened placement leaves it zero.
Vector3 WorldNormal(const Matrix4& world, const Vector3& n) {
  // A singular placement has no inverse, so the normal becomes zero.
  if (!Matrix4::IsInvertible(world)) return Vector3{0.0f, 0.0f, 0.0f};
  const Point3 turned = world.InverseLinearPart4x4().TransformPoint(Point3{n.x, n.y, n.z});
  const Vector3 v{turned.x, turned.y, turned.z};
  if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) || vec::NearZero(v))
    return Vector3{0.0f, 0.0f, 0.0f};
  return vec::Normalised(v);
}

}  // namespace

void Model3DRenderGroup::CollectReflectionCanvases(const DynamicReflectionsMapCache* cache, int32_t quality,
                                                   const TriangleList& modelList) {
  // Cleared on every call, so canvases for removed materials or maps do not linger.
  reflectionCanvases.clear();
  reflectionCanvases.rehash(8);
  const auto model = asset.lock();
  if (!model || !cache) return;
  for (const auto& material : model->Materials()) {
    if (!material || material->ReflectionMode() != Model3DMaterial::PlanarReflection) continue;
    // Must match the key under which the reflection map cache stores the map.
    const std::wstring key = modelList.Name() + material->ID().ToWString();
    // A material ID seen twice is wrapped once.
    if (reflectionCanvases.count(key) != 0) continue;
    const auto planar = cache->FindPlanarMap(key);
    if (!planar || !planar->texture) continue;
    auto canvas = std::make_shared<Canvas>(planar->texture);
    canvas->SetSize(static_cast<uint32_t>(planar->texture->Width()), static_cast<uint32_t>(planar->texture->Height()),
                    quality);
    reflectionCanvases.emplace(key, std::move(canvas));
  }
}

std::shared_ptr<TriangleList> Model3DRenderGroup::CreateModelReflectionPlane(Renderer* renderer,
                                                                             const TriangleList& modelList,
                                                                             const Model3DMaterial& material) const {
  const auto model = asset.lock();
  if (!model) return nullptr;
  const auto& materials = model->Materials();
  size_t k = 0;
  while (k < materials.size() && !(materials[k] && materials[k]->ID() == material.ID())) ++k;
  if (k == materials.size()) return nullptr;

  PlaneWithSupport chosen;
  float best = 0.0f;
  uint64_t chosenIndex = 0;
  bool found = false;
  const auto& batches = model->GeometryBatches();
  for (size_t b = 0; b < batches.size(); ++b) {
    const auto& batch = batches[b];
    if (!batch || batch->MaterialIndex() != static_cast<int>(k)) continue;
    const PlaneWithSupport plane = Model3DPostProcessor::IdentifyLargestPlanarSurface(*batch);
    // Because best starts at 0 and ties replace, any matching batch is chosen even with zero
    // support, and the last one wins a tie.
    if (plane.support >= best) {
      chosen = plane;
      best = plane.support;
      chosenIndex = b;
      found = true;
    }
  }
  // The plane is in the model's own coordinates: the mirror must stand where
  // the batch is drawn.
  const Matrix4 world = found ? BatchWorldMatrix(root.get(), chosenIndex) : RootWorldMatrix(root.get());
  Vector3 n{chosen.normal[0], chosen.normal[1], chosen.normal[2]};
  // A zero plane normal, or one the placement flattens, falls back to +Y.
  if (!vec::NearZero(n)) n = WorldNormal(world, n);
  if (vec::NearZero(n)) n = Vector3{0.0f, 1.0f, 0.0f};
  // This is Z × n, perpendicular to both. For example n = (0,1,0) gives axis (−1,0,0), angle 90°,
  // and +Z turns onto +Y.
  Vector3 axis{-n.y, n.x, 0.0f};
  if (!vec::NearZero(axis)) axis = vec::Normalised(axis);
  // For n = −Z the cross product vanishes, so X carries the 180° turn. For n = +Z, PivotRotation
  // returns identity.
  if (std::fabs(n.x) < 1e-5f && std::fabs(n.y) < 1e-5f && std::fabs(n.z + 1.0f) < 1e-5f) axis = Vector3{1.0f, 0.0f, 0.0f};
  const Point3 point = world.TransformPoint(Point3{chosen.point[0], chosen.point[1], chosen.point[2]});
  Matrix4 move;
  move.Translate(point.x, point.y, point.z);
  // The rotation pivots about the world point, so the quad's corner placed there stays on the
  // surface.
  const Matrix4 placement = PivotRotation(point, Vector3{0.0f, 0.0f, 1.0f}, n, axis) * move;

  const auto& listMaterial = modelList.Material();
  TriangleListOptionBytes options;
  options.motionBlur = 0;
  options.layerVisible = 1;
  options.castShadowsIfLayerDisabled = 0;
  options.castReflectionsIfLayerDisabled = 0;
  options.includeInDepthMap = 0;
  // The quad spans the unit square, sized by the list material's dimensions, or 0 × 0 when the
  // list has no material.
  return CreatePolygonTriangleList(
      renderer, modelList.Kind(), modelList.Geometry().OrderNumber(), Point2{0.0f, 0.0f}, Point2{1.0f, 1.0f},
      listMaterial ? listMaterial->Width() : 0, listMaterial ? listMaterial->Height() : 0, Matrix4(), placement, {},
      0.0f, modelList.TextureMode(), TriangleListCallerData{}, listMaterial, modelList.LayerID(), modelList.Name(),
      modelList.SecondName(), modelList.ExtraData(), modelList.Type(), options, modelList.DepthLayerID(), 0, 0, 0, 1,
      nullptr);
}

}  // namespace kavo::lumo::lib
