/*
 * Builds a primitive from three records and copies one into pieces that share the source's
 * records. For model and effect-3D materials, the depth range and bounds come from the material's
 * own scene geometry, with no fallback to the placed corners; every other list uses its corners.
 * The remaining methods push the layer's effects and masks into the shared material, test the 3D
 * mask and rebuild the model box.
 */
#include "modules/lumo/lumolib/geometry/TriangleList.h"

#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/geometry/AbstractSceneGeometry.h"
#include "modules/lumo/lumolib/geometry/Mask3D.h"
#include "modules/lumo/lumolib/geometry/OrientedBoundingBox.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/LayerContentSize.h"
#include "modules/lumo/lumolib/materials/MaskDataFrames.h"
#include "siblings/project/layers/AbstractLayer.h"

namespace kavo::lumo::lib {

namespace {

// The material's own geometry when its kind brings one (3D model, effect
// layer placed in 3D); `owns` tells whether the kind does.
const AbstractSceneGeometry* SceneGeometryOf(const AbstractMaterial* material, bool& owns) {
  // owns follows the kind alone, so it stays true when the cast fails. Callers then leave their
  // outputs alone rather than falling back to the corners.
  owns = material &&
         (material->Kind() == MaterialKind_Model3D || material->Kind() == MaterialKind_Effect3DLayer);
  return owns ? dynamic_cast<const AbstractSceneGeometry*>(material) : nullptr;
}

bool Lower(float candidate, float& value) {
  // The negated comparison keeps a NaN candidate from replacing the value.
  if (!(candidate < value)) return false;
  value = candidate;
  return true;
}

bool Higher(float candidate, float& value) {
  if (!(candidate > value)) return false;
  value = candidate;
  return true;
}

// Merges the box (lo, hi) into (min, max); true when a component moved.
bool MergeBox(const Point3& lo, const Point3& hi, Point3& min, Point3& max) {
  bool grew = false;
  // Uses |= rather than ||, so every component is merged even after one has moved.
  grew |= Lower(lo.x, min.x);
  grew |= Lower(lo.y, min.y);
  grew |= Lower(lo.z, min.z);
  grew |= Higher(hi.x, max.x);
  grew |= Higher(hi.y, max.y);
  grew |= Higher(hi.z, max.z);
  return grew;
}

}  // namespace

TriangleList::TriangleList(const TriangleListDescription& description, const TriangleListSharedRecords& shared,
                           const TriangleListVertexOptions& options)
    : kind_(description.kind),
      type_(description.type),
      textureMode_(shared.textureMode),
      material_(shared.material),
      layerID_(description.layerID),
      name_(description.name),
      secondName_(description.secondName),
      materialProperties_(shared.materialProperties),
      orientationUpMode_(description.orientationUpMode),
      orientationKind_(description.orientationKind),
      exclusionFlag_(description.exclusionFlag),
      mask3D_(options.mask3D),
      callerData_(options.callerData),
      options_(options.options),
      depthLayerID_(options.depthLayerID),
      depthSourceFlag_(options.depthSourceFlag) {
  PrimitiveGeometry::CopyConstruct(geometry_, description.geometry);
  if (description.halfPlanes) halfPlanes_ = CopyPointList(*description.halfPlanes);
  // Only motion-blurred lists get slots: four zero positions and a skip flag of 1 per sample
  // placement matrix, so 3 matrices give 12 points and 3 flags.
  if (options_.motionBlur) {
    const size_t samples = geometry_.SamplePlacementMatrices().size();
    vertexPositions_.assign(samples * 4, Point3{});
    skipFlags_.assign(samples, 1);
  }
}

std::shared_ptr<TriangleList> MakeSharedTriangleList(const TriangleListDescription& description,
                                                     const TriangleListSharedRecords& shared,
                                                     const TriangleListVertexOptions& options) {
  return std::make_shared<TriangleList>(description, shared, options);
}

std::shared_ptr<TriangleList> MakeTriangleListPiece(const TriangleList& source, const PrimitiveGeometry& geometry,
                                                    const TriangleListHalfPlanes& halfPlanes) {
  TriangleListDescription description;
  description.kind = source.Kind();
  description.geometry = geometry;
  description.type = source.Type();
  description.layerID = source.LayerID();
  description.name = source.Name();
  description.secondName = source.SecondName();
  description.orientationUpMode = source.OrientationUpMode();
  description.orientationKind = source.OrientationKind();
  description.exclusionFlag = source.ExclusionFlag();
  description.halfPlanes = &halfPlanes;
  TriangleListSharedRecords shared;
  shared.textureMode = source.TextureMode();
  shared.material = source.Material();
  shared.materialProperties = source.ExtraData();
  TriangleListVertexOptions options;
  options.options = source.Options();
  options.depthLayerID = source.DepthLayerID();
  options.depthSourceFlag = source.OptionFlag();
  options.mask3D = source.Mask();
  options.callerData = source.CallerData();
  // The piece's slots follow from its own geometry, so the copy below happens only when both lists
  // are motion-blurred with the same number of sample matrices.
  auto piece = MakeSharedTriangleList(description, shared, options);
  // The sample quads are the parent's: a piece is drawn where its parent was.
  if (piece->VertexPositions().size() == source.VertexPositions().size())
    piece->VertexPositions() = source.VertexPositions();
  return piece;
}

bool TriangleList::IsRenderablePolygon() const {
  const auto& generator = geometry_.Generator();
  return geometry_.PlacedCorners().size() > 2 && generator && !IsZeroVector(generator->Normal());
}

void TriangleList::DepthRange(const Camera& camera, Point3& nearest, Point3& farthest) const {
  bool owns = false;
  const AbstractSceneGeometry* own = SceneGeometryOf(material_.get(), owns);
  if (owns) {
    if (own) own->DepthRange(camera, nearest, farthest);
    return;
  }
  // Only view-space z decides, so the caller must seed nearest and farthest, and a corner that
  // ties either one is not taken.
  const auto frustum = camera.Frustum();
  if (!frustum) return;
  const Matrix4& view = frustum->ViewMatrix();
  for (const Point3& corner : geometry_.PlacedCorners()) {
    const Point3 p = view.TransformPoint(corner);
    if (p.z < nearest.z) nearest = p;
    if (p.z > farthest.z) farthest = p;
  }
}

bool TriangleList::ExtendBounds(const ViewFrustum& frustum, Point3& min, Point3& max) const {
  bool owns = false;
  const AbstractSceneGeometry* own = SceneGeometryOf(material_.get(), owns);
  if (owns) {
    if (!own) return false;
    // The inverted seed lets the first point added set each side; if none is added, the seed
    // cannot pass any real bound, so MergeBox reports no growth.
    constexpr float kBig = 3.4028235e38f;
    Point3 lo{kBig, kBig, kBig};
    Point3 hi{-kBig, -kBig, -kBig};
    own->GrowBounds(frustum, lo, hi);
    return MergeBox(lo, hi, min, max);
  }
  bool grew = false;
  for (const Point3& p : geometry_.PlacedCorners()) grew |= MergeBox(p, p, min, max);
  return grew;
}

void TriangleList::RefreshMaterial(Renderer& renderer, const kavo::project::AbstractLayer& layer) {
  if (!material_) return;
  // Other layer kinds leave the material's effects as they are.
  switch (layer.Kind()) {
    case kavo::project::LayerKindAsset:
    case kavo::project::LayerKindEffect3D:
    case kavo::project::LayerKindGrade:
    case kavo::project::LayerKindText:
    case kavo::project::LayerKindModel3D:
      material_->SetEffects(renderer, layer.Effects(), geometry_);
      break;
    default:
      break;
  }
}

void TriangleList::RebuildMasks(const kavo::project::AbstractLayer& layer, const Renderer& renderer,
                                const kavo::project::Project& project, int32_t firstFrame, int32_t lastFrame) {
  if (!material_) return;
  MaskDataListPtr masks = CreateMaskDataList();
  int32_t width = 0;
  int32_t height = 0;
  GetLayerContentSize(layer, project, width, height);
  BuildMaskDataForFrames(layer.Masks(), width, height, &renderer, firstFrame, lastFrame, masks.get());
  material_->SetMasks(std::move(masks));
}

void TriangleList::TestMask3D(const ViewFrustum& frustum) {
  // Cleared first so every early return leaves 0. The tested point is the material's centre, e.g.
  // 1920 × 1080 gives (960, 540, 0).
  hiddenByMask3D_ = 0;
  if (kind_ != 1 || !mask3D_ || !material_) return;
  const Point3 centre{static_cast<float>(material_->Width()) * 0.5f, static_cast<float>(material_->Height()) * 0.5f,
                      0.0f};
  hiddenByMask3D_ = mask3D_->HidesPoint(frustum.ViewMatrix(), geometry_.PlacementMatrix(), centre) ? 1 : 0;
}

void TriangleList::UpdateModelBoundingBoxes() {
  // Cleared first, so effect-3D lists, which own geometry but are not models, end with no boxes.
  boundingBoxes_.clear();
  bool owns = false;
  const AbstractSceneGeometry* own = SceneGeometryOf(material_.get(), owns);
  if (!own || material_->Kind() != MaterialKind_Model3D) return;
  std::vector<Point3> corners;
  own->CollectBoxCorners(corners);
  boundingBoxes_.push_back(std::make_shared<OrientedBoundingBox>(corners));
}

void TriangleList::SetBoundingBoxes(const TriangleListBoxes& boxes) { boundingBoxes_ = CopyPointList(boxes); }

}  // namespace kavo::lumo::lib
