// The two ways the scene builder makes a list: a layer's quad and a sized
// rectangle (effect-layer geometry, particles).
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"

namespace kavo::lumo::lib {

namespace {

// Groups the three records MakeSharedTriangleList takes, so both factories fill them through
// FillCommon and MakeFromRecords before a single constructor call; each list gets a fresh,
// default-initialised instance.
struct ListRecords {
  TriangleListDescription description;
  TriangleListSharedRecords shared;
  TriangleListVertexOptions options;
};

// Fills the per-factory part of the description and builds the list; the geometry is moved in, so
// the caller's object is left moved-from and must not be used again.
std::shared_ptr<TriangleList> MakeFromRecords(ListRecords& records, PrimitiveGeometry&& geometry, int32_t kind,
                                              int32_t type, int32_t upMode, int32_t orientationKind,
                                              uint8_t exclusionFlag) {
  // One empty half-plane vector shared by every list these factories make; being static it
  // outlives each list, so the raw pointer stored below stays valid.
  static const TriangleListHalfPlanes kNoHalfPlanes;
  TriangleListDescription& d = records.description;
  d.kind = kind;
  d.geometry = std::move(geometry);
  d.type = type;
  d.orientationUpMode = upMode;
  d.orientationKind = orientationKind;
  // A flat list never takes part in the reference-plane test.
  d.exclusionFlag = type == TriangleListType_Flat ? 0 : exclusionFlag;
  d.halfPlanes = &kNoHalfPlanes;
  return MakeSharedTriangleList(records.description, records.shared, records.options);
}

// Copies the fields both factories share into the records; the shared pointers are copied, so the
// records share ownership of texture mode, material, material properties and mask.
void FillCommon(ListRecords& records, const std::shared_ptr<TextureEnvMode>& textureMode,
                const std::shared_ptr<AbstractMaterial>& material, const zytl::ZyID& layerID,
                const std::wstring& name, const std::wstring& secondName,
                const std::shared_ptr<MaterialProperties>& materialProperties, const TriangleListOptionBytes& options,
                const zytl::ZyID& depthLayerID, uint8_t depthSourceFlag, const std::shared_ptr<Mask3D>& mask3D,
                const TriangleListCallerData& callerData) {
  records.description.layerID = layerID;
  records.description.name = name;
  records.description.secondName = secondName;
  records.shared.textureMode = textureMode;
  records.shared.material = material;
  records.shared.materialProperties = materialProperties;
  records.options.options = options;
  records.options.depthLayerID = depthLayerID;
  records.options.depthSourceFlag = depthSourceFlag;
  records.options.mask3D = mask3D;
  records.options.callerData = callerData;
}

}  // namespace

// Builds a layer's quad from the material's own corners. Unlike the polygon factory it needs a
// material, and it checks the material's kind for Model3D lists; kind and orientation up mode are
// fixed at 0, the kind UpdateTriangleListTask treats as a layer quad.
std::shared_ptr<TriangleList> CreateQuadTriangleList(
    Renderer* renderer, int32_t orderNumber, const Matrix4& layerMatrix, const Matrix4& placement,
    const PrimitiveGeometry::Matrices& samplePlacements, float rotationAngle,
    const std::shared_ptr<TextureEnvMode>& textureMode, const std::shared_ptr<AbstractMaterial>& material,
    const zytl::ZyID& layerID, const std::wstring& name, const std::wstring& secondName,
    const std::shared_ptr<MaterialProperties>& materialProperties, int32_t type,
    const TriangleListOptionBytes& options, const zytl::ZyID& depthLayerID, uint8_t depthSourceFlag,
    int32_t orientationKind, uint8_t exclusionFlag, const std::shared_ptr<Mask3D>& mask3D) {
  // The quad is the material's: without one there is nothing to place.
  if (!material) return nullptr;
  // Without a renderer the effect-chain sizes are not refreshed, and QuadCorners is read as the
  // material currently holds it.
  if (renderer) material->UpdateEffectChainSizes(*renderer, layerMatrix);
  QuadCornerList corners = material->QuadCorners();
  PrimitiveGeometry geometry(orderNumber, corners.data(), layerMatrix, placement, samplePlacements, rotationAngle);

  // 3D and Flat are accepted for any material, Model3D only when the material is itself a Model3D
  // material; any other type yields null, after the geometry was already built and the sizes
  // updated.
  switch (type) {
    case TriangleListType_3D:
      break;
    case TriangleListType_Model3D:
      if (material->Kind() != MaterialKind_Model3D) return nullptr;
      break;
    case TriangleListType_Flat:
      break;
    default:
      return nullptr;
  }
  ListRecords records;
  FillCommon(records, textureMode, material, layerID, name, secondName, materialProperties, options, depthLayerID,
             depthSourceFlag, mask3D, TriangleListCallerData{});
  return MakeFromRecords(records, std::move(geometry), 0, type, 0, orientationKind, exclusionFlag);
}

// Builds a width-by-height rectangle between lower and upper. The material may be null here
// because only the size refresh uses it, and no kind check is made, so Model3D is accepted for any
// material.
std::shared_ptr<TriangleList> CreatePolygonTriangleList(
    Renderer* renderer, int32_t kind, int32_t orderNumber, const Point2& lower, const Point2& upper, int32_t width,
    int32_t height, const Matrix4& layerMatrix, const Matrix4& placement,
    const PrimitiveGeometry::Matrices& samplePlacements, float rotationAngle,
    const std::shared_ptr<TextureEnvMode>& textureMode, const TriangleListCallerData& callerData,
    const std::shared_ptr<AbstractMaterial>& material, const zytl::ZyID& layerID, const std::wstring& name,
    const std::wstring& secondName, const std::shared_ptr<MaterialProperties>& materialProperties, int32_t type,
    const TriangleListOptionBytes& options, const zytl::ZyID& depthLayerID, uint8_t depthSourceFlag,
    int32_t orientationUpMode, int32_t orientationKind, uint8_t exclusionFlag, const std::shared_ptr<Mask3D>& mask3D) {
  PrimitiveGeometry geometry(orderNumber, width, height, lower, upper, layerMatrix, placement, samplePlacements,
                             rotationAngle);
  if (renderer && material) material->UpdateEffectChainSizes(*renderer, layerMatrix);
  // The type is checked only after the geometry and the size refresh, so a rejected type still has
  // both done.
  if (type != TriangleListType_Flat && type != TriangleListType_3D && type != TriangleListType_Model3D)
    return nullptr;
  ListRecords records;
  FillCommon(records, textureMode, material, layerID, name, secondName, materialProperties, options, depthLayerID,
             depthSourceFlag, mask3D, callerData);
  // Unlike the quad factory, kind, up mode and caller data come from the caller.
  return MakeFromRecords(records, std::move(geometry), kind, type, orientationUpMode, orientationKind, exclusionFlag);
}

}  // namespace kavo::lumo::lib
