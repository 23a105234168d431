#pragma once
// One drawable primitive of a composition: a layer's quad, the geometry of
// an effect layer placed in 3D, a model's reflection plane or a piece the
// primitive tree cut out of another list. It owns its geometry and shares
// its texture mode, material, material properties and 3D mask. Lists are
// always held by shared pointer.
//
// A motion-blurred list (option byte `motionBlur`) carries one quad per
// sample placement matrix: four per-vertex positions per sample, stored from
// the last sample to the first, and one skip flag per sample. Lists without
// that byte have neither, and every reader here checks for them.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/camera/MotionBlurCameraSample.h"
#include "modules/lumo/lumolib/geometry/PrimitiveGeometry.h"
#include "modules/lumo/lumolib/geometry/TriangleListRecords.h"

namespace kavo::project {
class AbstractLayer;
class Project;
}

namespace kavo::lumo::lib {

class Camera;
class OrientedBoundingBox;
struct ClipPlane;
class Renderer;
class TriangleList;

using TriangleListPtr = std::shared_ptr<TriangleList>;
using TriangleListVector = std::vector<std::shared_ptr<TriangleList>>;
using TriangleListBoxes = std::vector<std::shared_ptr<OrientedBoundingBox>>;

enum TriangleListType : int32_t {
  TriangleListType_Flat = 0,
  TriangleListType_3D = 1,
  TriangleListType_Model3D = 2,
};

// A copy of a list of shared pointers (the pointees are shared, not copied).
template <class T>
std::vector<std::shared_ptr<T>> CopyPointList(const std::vector<std::shared_ptr<T>>& list) {
  return std::vector<std::shared_ptr<T>>(list.begin(), list.end());
}

class TriangleList {
 public:
  TriangleList(const TriangleListDescription& description, const TriangleListSharedRecords& shared,
               const TriangleListVertexOptions& options);
  TriangleList(const TriangleList&) = delete;
  TriangleList& operator=(const TriangleList&) = delete;

  // --- Reads ---
  int32_t Kind() const { return kind_; }
  const PrimitiveGeometry& Geometry() const { return geometry_; }
  PrimitiveGeometry& Geometry() { return geometry_; }
  int32_t Type() const { return type_; }
  const std::shared_ptr<TextureEnvMode>& TextureMode() const { return textureMode_; }
  // Replaces the texture mode record (the old one is released).
  void SetTextureEnvMode(std::shared_ptr<TextureEnvMode> mode) { textureMode_ = std::move(mode); }
  // May be empty for lists made by the polygon factory.
  const std::shared_ptr<AbstractMaterial>& Material() const { return material_; }
  const zytl::ZyID& LayerID() const { return layerID_; }
  const std::wstring& Name() const { return name_; }
  const std::wstring& SecondName() const { return secondName_; }
  // The material properties; may be empty.
  const std::shared_ptr<MaterialProperties>& ExtraData() const { return materialProperties_; }
  int32_t OrientationUpMode() const { return orientationUpMode_; }
  int32_t OrientationKind() const { return orientationKind_; }
  uint8_t ExclusionFlag() const { return exclusionFlag_; }
  const TriangleListHalfPlanes& HalfPlanes() const { return halfPlanes_; }
  const std::shared_ptr<Mask3D>& Mask() const { return mask3D_; }
  const TriangleListCallerData& CallerData() const { return callerData_; }
  void SetCallerData(const TriangleListCallerData& data) { callerData_ = data; }
  // Planes that model lists merged into this one for a single draw brought
  // along; the draw that appends them takes them out again.
  std::vector<std::shared_ptr<ClipPlane>>& ChildEntries() { return childEntries_; }
  const std::vector<std::shared_ptr<ClipPlane>>& ChildEntries() const { return childEntries_; }
  uint8_t HiddenByMask3D() const { return hiddenByMask3D_; }
  const TriangleListOptionBytes& Options() const { return options_; }
  zytl::ZyID DepthLayerID() const { return depthLayerID_; }
  // Set when the layer is the depth layer of a 3D layer of its composition.
  uint8_t OptionFlag() const { return depthSourceFlag_; }
  const PrimitiveGeometry::Matrices& SampleMatrices() const { return geometry_.SamplePlacementMatrices(); }
  // Slot k holds the quad of sample N-1-k; empty without the motion-blur byte.
  const std::vector<Point3>& VertexPositions() const { return vertexPositions_; }
  // Written by the vertex update; pieces cut from a list take their parent's.
  std::vector<Point3>& VertexPositions() { return vertexPositions_; }
  const std::vector<int32_t>& SkipFlags() const { return skipFlags_; }
  const TriangleListBoxes& BoundingBoxes() const { return boundingBoxes_; }

  // More than two placed corners and a generator whose normal is not exactly zero.
  bool IsRenderablePolygon() const;

  // Moves `nearest` / `farthest` to any corner whose view z (through the
  // camera's frustum) lies strictly below / above theirs. Model and
  // effect-3D materials answer for their own geometry.
  void DepthRange(const Camera& camera, Point3& nearest, Point3& farthest) const;
  // Widens the box (min, max) by the list; true when any component changed.
  bool ExtendBounds(const ViewFrustum& frustum, Point3& min, Point3& max) const;

  // For the layer kinds whose effects shape the quad (asset, effect-3D,
  // grade, text and model layers) the material takes the layer's current
  // effects and this list's geometry gets the new quad.
  void RefreshMaterial(Renderer& renderer, const kavo::project::AbstractLayer& layer);
  // The material gets a new mask list of the layer's masks over frames
  // first to last, sized by the layer's content; the old list is released.
  // Nothing happens without a material. Property reads of another type
  // throw boost::bad_get, with the old list kept.
  void RebuildMasks(const kavo::project::AbstractLayer& layer, const Renderer& renderer,
                    const kavo::project::Project& project, int32_t firstFrame, int32_t lastFrame);
  // Whether the layer's 3D mask hides the centre of a kind-1 list; 0 for
  // every other list.
  void TestMask3D(const ViewFrustum& frustum);
  // One box around every part of a 3D model; empty for other materials.
  void UpdateModelBoundingBoxes();
  void SetBoundingBoxes(const TriangleListBoxes& boxes);

  // --- Motion-blur quads (one per sample placement matrix) ---

  // The placement of quad `quadIndex` turned toward the camera of sample
  // `sampleIndex` (render-pass kind 1) or of sample 0. Flat lists and
  // samples without a camera keep the plain placement; an index past the
  // matrices takes the last one.
  Matrix4 QuadTextureMatrix(int32_t passKind, const MotionBlurSampleList& samples, size_t sampleIndex,
                            size_t quadIndex, const Point3 (&corners)[4]) const;
  // The view of sample `index`'s camera for 3D lists; else the identity.
  Matrix4 SampleViewMatrix(const MotionBlurSampleList& samples, size_t index) const;
  // Places every sample quad. In render-pass kind 1 with one sample per
  // matrix, a 3D list is seen by each sample's camera and brought back into
  // the main camera's view, so that the main camera shows what that sample
  // camera saw.
  void UpdateVertices(int32_t passKind, const std::shared_ptr<Camera>& camera, const MotionBlurSampleList& samples);
  // One matrix per sample that places the layer's mask quads; empty when
  // there are no samples or no placement matrices.
  std::vector<Matrix4> MaskQuadMatricesPerSample(int32_t passKind, const std::shared_ptr<Camera>& camera,
                                                 const MotionBlurSampleList& samples, bool perSampleCamera,
                                                 bool perSampleQuad) const;
  // Hands those matrices to the material's mask quads.
  void UpdateMaskQuadsPerSample(int32_t passKind, const std::shared_ptr<Camera>& camera,
                                const MotionBlurSampleList& samples, bool perSampleCamera, bool perSampleQuad);
  // Flags the slots whose first three positions all lie within 0.5 of the
  // last kept slot; returns the number of slots kept (0 without slots).
  int MarkDegenerateQuads();

  // --- Emission (vertex layout of TriangleClipper) ---

  // Two triangles per kept sample quad, each sample faded so that together
  // they keep the layer's opacity. Returns the number of vertices written.
  int EmitTriangles(bool linear, bool skipRepeated, bool subdivide, const std::shared_ptr<Camera>& camera,
                    int32_t passKind, const MotionBlurSampleList& samples, const Matrix4& projection,
                    bool useTextureMode, bool useMaterialProperties, bool writeNormals, float texScaleX,
                    float texScaleY, std::vector<float>& out, bool lighting, bool shadow,
                    const ScreenEdgeOutset& screen = {});
  // The same with two-component positions for drawing into a canvas; split
  // triangles are culled against the target rectangle only.
  int EmitTrianglesPerCanvas(bool linear, bool skipRepeated, bool subdivide, const MotionBlurSampleList& samples,
                             const Matrix4& projection, int32_t targetWidth, int32_t targetHeight, float texScaleX,
                             float texScaleY, std::vector<float>& out, const PictureEdgeOutset& outset = {});
  // The placed corners as a strip.
  int EmitPolygon(bool linear, bool subdivide, bool useTextureMode, bool useMaterialProperties, bool writeNormals,
                  float texScaleX, float texScaleY, std::vector<float>& out, bool lighting, bool shadow,
                  const ScreenEdgeOutset& screen = {}) const;

 private:
  // The quad every sample places: the material's quad for layer lists,
  // else the generator's size.
  void BaseCorners(Point3 (&corners)[4]) const;
  void GeneratorRectangle(Point3 (&corners)[4]) const;
  // Number of slots when the per-vertex arrays are whole; else 0.
  size_t SlotCount() const;
  // The sample placement matrix `index`, the last one past the end, the
  // geometry's placement without any.
  const Matrix4& PlacementOf(size_t index) const;
  // The camera of sample `index` when it has one with a frustum.
  static const Camera* SampleCamera(const MotionBlurSampleList& samples, size_t index);
  bool Is3D() const { return type_ == TriangleListType_3D || type_ == TriangleListType_Model3D; }

  int32_t kind_;
  PrimitiveGeometry geometry_;
  int32_t type_;
  std::shared_ptr<TextureEnvMode> textureMode_;
  std::shared_ptr<AbstractMaterial> material_;
  zytl::ZyID layerID_;
  std::wstring name_;
  std::wstring secondName_;
  std::shared_ptr<MaterialProperties> materialProperties_;
  int32_t orientationUpMode_;
  int32_t orientationKind_;
  uint8_t exclusionFlag_;
  TriangleListHalfPlanes halfPlanes_;
  std::shared_ptr<Mask3D> mask3D_;
  TriangleListCallerData callerData_;
  std::vector<std::shared_ptr<ClipPlane>> childEntries_;
  uint8_t hiddenByMask3D_ = 0;
  TriangleListOptionBytes options_;
  zytl::ZyID depthLayerID_;
  uint8_t depthSourceFlag_;
  std::vector<Point3> vertexPositions_;
  std::vector<int32_t> skipFlags_;
  TriangleListBoxes boundingBoxes_;
};

// A new list made by the constructor.
std::shared_ptr<TriangleList> MakeSharedTriangleList(const TriangleListDescription& description,
                                                     const TriangleListSharedRecords& shared,
                                                     const TriangleListVertexOptions& options);

// A new list with every field of `source` but the geometry and half planes;
// it keeps the source's sample quads when they fit (a piece is drawn where
// its source was).
std::shared_ptr<TriangleList> MakeTriangleListPiece(const TriangleList& source, const PrimitiveGeometry& geometry,
                                                    const TriangleListHalfPlanes& halfPlanes);

// A layer's quad: the material's quad (after its effect chain, recomputed
// first when a renderer is given) placed by `placement`. Type 0 flat, 1 3D,
// 2 3D model (only for a model-3D material); empty for any other type and
// without a material.
std::shared_ptr<TriangleList> CreateQuadTriangleList(
    Renderer* renderer, int32_t orderNumber, const Matrix4& layerMatrix, const Matrix4& placement,
    const PrimitiveGeometry::Matrices& samplePlacements, float rotationAngle,
    const std::shared_ptr<TextureEnvMode>& textureMode, const std::shared_ptr<AbstractMaterial>& material,
    const zytl::ZyID& layerID, const std::wstring& name, const std::wstring& secondName,
    const std::shared_ptr<MaterialProperties>& materialProperties, int32_t type,
    const TriangleListOptionBytes& options, const zytl::ZyID& depthLayerID, uint8_t depthSourceFlag,
    int32_t orientationKind, uint8_t exclusionFlag, const std::shared_ptr<Mask3D>& mask3D);

// The rectangle (0, 0)-(width, height) textured from `lower` to `upper` and
// placed by `placement`. Types 0, 1 and 2; empty for any other. The material
// may be empty.
std::shared_ptr<TriangleList> CreatePolygonTriangleList(
    Renderer* renderer, int32_t kind, int32_t orderNumber, const Point2& lower, const Point2& upper, int32_t width,
    int32_t height, const Matrix4& layerMatrix, const Matrix4& placement,
    const PrimitiveGeometry::Matrices& samplePlacements, float rotationAngle,
    const std::shared_ptr<TextureEnvMode>& textureMode, const TriangleListCallerData& callerData,
    const std::shared_ptr<AbstractMaterial>& material, const zytl::ZyID& layerID, const std::wstring& name,
    const std::wstring& secondName, const std::shared_ptr<MaterialProperties>& materialProperties, int32_t type,
    const TriangleListOptionBytes& options, const zytl::ZyID& depthLayerID, uint8_t depthSourceFlag,
    int32_t orientationUpMode, int32_t orientationKind, uint8_t exclusionFlag, const std::shared_ptr<Mask3D>& mask3D);

}  // namespace kavo::lumo::lib
