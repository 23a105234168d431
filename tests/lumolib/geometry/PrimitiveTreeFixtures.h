/*
 * Builders for the primitive-tree tests. MakeTreeList turns a TreeListArgs record into a polygon
 * triangle list, copies the visibility and disabled-layer shadow and reflection flags into option
 * bytes, and supplies a 100 by 50 image material when none is given. QuadAtZ, MaterialOfKind and
 * the layer-holding material build on these defaults, and LayerID lets tests name layers by small
 * numbers. CameraAt, CollectAll and GroupSizes set up a camera, run the tree's collection and
 * reduce the resulting groups to sizes for comparison.
 */
#pragma once
// Builders of the primitive-tree tests: layer lists placed by a matrix with
// every field the tree reads settable, materials of any kind (one that holds
// its layer weakly), cameras looking at the origin and readers of a tree's
// groups.
#include <memory>
#include <string>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTreeNode3D.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialListSources.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "siblings/project/layers/Effect3DLayer.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"

namespace pendrel::test {

using TreeListPtr = std::shared_ptr<lumo::TriangleList>;
using TreeLists = std::vector<TreeListPtr>;
using TreeGroups = std::vector<TreeLists>;

// 0 gives the default ID, matching the "null ID" note in TreeListArgs. Any other n gives an ID
// built from n with the remaining fields fixed, so different numbers give different IDs.
inline zytl::ZyID LayerID(uint32_t n) {
  const uint8_t tail[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  return n == 0 ? zytl::ZyID() : zytl::ZyID(n, 0, 0, tail);
}

// The defaults give a visible 3D list of 100 by 50 under an identity placement, with no mask,
// properties or custom material.
struct TreeListArgs {
  int32_t type = lumo::TriangleListType_3D;
  int32_t kind = 0;
  uint32_t layer = 0;  // 0: the null ID
  lumo::Matrix4 placement;
  int32_t width = 100;
  int32_t height = 50;
  int32_t order = 0;
  int32_t orientationKind = 0;
  uint8_t visible = 1;
  uint8_t castShadowsIfDisabled = 0;
  uint8_t castReflectionsIfDisabled = 0;
  uint8_t exclusion = 0;
  std::shared_ptr<lumo::AbstractMaterial> material;
  std::shared_ptr<lumo::MaterialProperties> properties;
  std::shared_ptr<lumo::Mask3D> mask;
  std::wstring name = L"layer";
};

inline TreeListPtr MakeTreeList(const TreeListArgs& a) {
  lumo::TriangleListOptionBytes options;
  // Motion blur is always off, so placement alone decides where a list lies.
  options.motionBlur = 0;
  options.layerVisible = a.visible;
  options.castShadowsIfLayerDisabled = a.castShadowsIfDisabled;
  options.castReflectionsIfLayerDisabled = a.castReflectionsIfDisabled;
  // The fallback material's 100 by 50 size matches the default width and height.
  auto material = a.material ? a.material : std::make_shared<TestMaterial>(lumo::MaterialKind_Image, 100, 50);
  // Only the placement matrix varies. The other matrix is the identity and the texture spans (0,0)
  // to (1,1).
  return lumo::CreatePolygonTriangleList(nullptr, a.kind, a.order, {0.0f, 0.0f}, {1.0f, 1.0f}, a.width, a.height,
                                         lumo::Matrix4(), a.placement, {}, 0.0f, Mode(1, 1.0f, 0.0f),
                                         lumo::TriangleListCallerData{}, material, LayerID(a.layer), a.name,
                                         L"second", a.properties, a.type, options, zytl::ZyID(), 0, 0,
                                         a.orientationKind, a.exclusion, a.mask);
}

// A 100 x 50 quad centred on the Z axis in the plane z = `z`.
inline TreeListPtr QuadAtZ(float z, uint32_t layer = 0, int32_t type = lumo::TriangleListType_3D, int32_t order = 0) {
  TreeListArgs a;
  a.type = type;
  a.layer = layer;
  a.order = order;
  // Shifting by half of 100 by 50 puts the quad's centre on the Z axis.
  a.placement = Translation(-50.0f, -25.0f, z);
  return MakeTreeList(a);
}

inline std::shared_ptr<TestMaterial> MaterialOfKind(int32_t kind) {
  return std::make_shared<TestMaterial>(kind, 100, 50);
}

// An effect-3D or model-3D material that holds its layer weakly.
class LayerHoldingMaterial : public TestMaterial, public lumo::WeakLayerHolder {
 public:
  LayerHoldingMaterial(int32_t kind, std::shared_ptr<kavo::project::AbstractLayer> layer)
      : TestMaterial(kind, 100, 50), layer_(layer) {}
  // lock() returns null once the layer is gone, so the material never keeps its layer alive.
  std::shared_ptr<kavo::project::AbstractLayer> HeldLayer() const override { return layer_.lock(); }

 private:
  std::weak_ptr<kavo::project::AbstractLayer> layer_;
};

inline std::shared_ptr<kavo::project::Effect3DLayer> LayerWithDimension(int mode) {
  auto layer = kavo::project::Effect3DLayer::Create(L"effect", 0, 100);
  layer->SetDimensionMode(mode);
  return layer;
}

// A camera at `eye` looking at the origin.
inline std::shared_ptr<lumo::Camera> CameraAt(const lumo::Point3& eye,
                                              const lumo::Point3& target = lumo::Point3{0.0f, 0.0f, 0.0f}) {
  return MakeCamera(InverseOf(LookAtEye(eye, target)));
}

inline std::shared_ptr<lumo::LightData> Light(uint32_t id, float intensity = 1.0f) {
  auto light = std::make_shared<lumo::LightData>();
  light->id = LayerID(id);
  light->intensity = intensity;
  return light;
}

// Collects everything for the pass with culling off.
inline TreeGroups CollectAll(lumo::PrimitiveTree& tree, const std::shared_ptr<lumo::Camera>& camera,
                             int32_t passKind = 1, uint8_t keepAll = 1) {
  TreeGroups result;
  // Passes the same camera for both camera parameters, a default ID and an empty final argument,
  // and collects into a fresh result.
  tree.CollectTriangleLists(zytl::ZyID(), camera, camera, 1, keepAll, passKind, 0, {}, result);
  return result;
}

// Keeps one size per group, in group order, so one comparison checks both the group count and each
// group's size.
inline std::vector<size_t> GroupSizes(const TreeGroups& groups) {
  std::vector<size_t> sizes;
  for (const auto& group : groups) sizes.push_back(group.size());
  return sizes;
}

}  // namespace pendrel::test
