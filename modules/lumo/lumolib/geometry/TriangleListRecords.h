#pragma once
// The three short-lived records a TriangleList is made from. The factories
// fill them, hand them to the constructor and drop them afterwards; the
// list keeps copies of what it needs.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/geometry/PrimitiveGeometry.h"

namespace kavo::lumo::lib {

class AbstractMaterial;
class HalfPlane;
class Mask3D;
struct MaterialProperties;
struct TextureEnvMode;

using TriangleListHalfPlanes = std::vector<std::shared_ptr<HalfPlane>>;
// Passed through for the caller; nothing in the renderer reads it.
using TriangleListCallerData = std::array<uint8_t, 16>;

// The five per-list switches, in this order.
struct TriangleListOptionBytes {
  // One quad per motion-blur sample, with per-vertex positions and skip flags.
  uint8_t motionBlur = 0;
  uint8_t layerVisible = 1;
  uint8_t castShadowsIfLayerDisabled = 0;
  uint8_t castReflectionsIfLayerDisabled = 0;
  uint8_t includeInDepthMap = 0;
};

struct TriangleListDescription {
  int32_t kind = 0;
  PrimitiveGeometry geometry;
  int32_t type = 0;
  zytl::ZyID layerID;
  std::wstring name;
  std::wstring secondName;
  int32_t orientationUpMode = 0;
  int32_t orientationKind = 0;
  uint8_t exclusionFlag = 0;
  // May be null: no half planes.
  const TriangleListHalfPlanes* halfPlanes = nullptr;

  // Drops the names and the geometry.
  static void Destroy(TriangleListDescription& record);
};

struct TriangleListSharedRecords {
  std::shared_ptr<TextureEnvMode> textureMode;
  std::shared_ptr<AbstractMaterial> material;
  std::shared_ptr<MaterialProperties> materialProperties;

  static void Destroy(TriangleListSharedRecords& record);
};

struct TriangleListVertexOptions {
  TriangleListOptionBytes options;
  zytl::ZyID depthLayerID;
  uint8_t depthSourceFlag = 0;
  std::shared_ptr<Mask3D> mask3D;
  TriangleListCallerData callerData{};

  static void Destroy(TriangleListVertexOptions& record);
};

}  // namespace kavo::lumo::lib
