#pragma once
// The mesh form of a text box for geometry effects: one part per glyph with
// vertices, triangles and planar cap polygons, the interface view a native
// geometry plug-in reads, and the cap tessellation.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/zytl/matl/ZyMatrix.h"
#include "foundation/zytl/matl/ZyVector.h"
#include "kavo/KavoMessageRecords.h"
#include "modules/lumo/lumolib/text/geometry/ZyMaterial.h"
#include "modules/lumo/lumolib/text/geometry/ZyShape.h"

namespace kavo::project {
class EffectInstance;
class TextBox;
}  // namespace kavo::project

namespace kavo::lumo::lib {

struct OutlineMesh;
class Renderer;

// Polygon flags: the caps, then the contour's role.
constexpr int32_t kBackCapPolygon = 1;
constexpr int32_t kFrontCapPolygon = 2;
constexpr int32_t kInnerContourPolygon = 4;
constexpr int32_t kOuterContourPolygon = 8;

class GeometryPart {
 public:
  std::vector<tagKavoGeometryVertex> vertices;
  std::vector<tagKavoGeometryTriangle> triangles;
  std::vector<std::vector<int32_t>> polygons;
  std::vector<int32_t> polygonFlags;
  std::vector<int32_t> polygonMaterials;
  // The enclosing contour's material for inner contours, else the polygon's.
  std::vector<int32_t> polygonBackMaterials;
  zytl::matl::ZyMatrix<4, 4, float> transform;
  std::vector<tagKavoGeometryPolygon> nativePolygons;
  std::shared_ptr<tagKavoGeometryObject> nativeObject;

  // The part's interface record, pointing into its own vectors: valid until
  // they change. Replaces the previous one.
  const std::shared_ptr<tagKavoGeometryObject>& BuildNativeObject();
  // Called before anything changes the vectors the record points into.
  void ReleaseNativeObject();
};

class TextBoxGeometry {
 public:
  TextBoxGeometry() = default;
  TextBoxGeometry(TextBoxGeometry&& other) noexcept = default;
  TextBoxGeometry& operator=(TextBoxGeometry&& other) noexcept;
  TextBoxGeometry(const TextBoxGeometry&) = delete;
  TextBoxGeometry& operator=(const TextBoxGeometry&) = delete;

  // 1 once it holds a complete result.
  uint8_t built = 0;
  std::vector<GeometryPart> parts;
  std::vector<std::shared_ptr<tagKavoGeometryObject>> nativeObjects;
  std::vector<tagKavoGeometryObject> nativeObjectArray;
  std::shared_ptr<tagKavoGeometryShape> nativeShape;
  std::shared_ptr<tagKavoGeometryMC> nativeCall;
  std::vector<std::shared_ptr<zytl::geometry::ZyMaterial>> materials;

  // The call record a plug-in reads, built when absent: its shape points at
  // the parts, its callback is ReceivePluginGeometry. The caller fills the
  // times, frames and result context before each call.
  const std::shared_ptr<tagKavoGeometryMC>& BuildNativeView();
  void DropNativeView();
};

// While it lives, `record` is the call whose results ReceivePluginGeometry
// takes, into `result` (its result context is set to it). Results naming
// another record, or coming after the scope, are ignored.
class PluginGeometryCall {
 public:
  PluginGeometryCall(tagKavoGeometryMC* record, TextBoxGeometry* result);
  ~PluginGeometryCall();
  PluginGeometryCall(const PluginGeometryCall&) = delete;
  PluginGeometryCall& operator=(const PluginGeometryCall&) = delete;

 private:
  tagKavoGeometryMC* record_;
};

// Fills `geometry` (emptied first) from the laid-out glyphs of `box`: one
// part per drawn glyph with contours, the text's materials beside them.
void BuildTextBoxGeometry(TextBoxGeometry& geometry, Renderer& renderer, const std::shared_ptr<project::TextBox>& box,
                          const std::vector<std::weak_ptr<project::EffectInstance>>& behaviours, int32_t layerTime,
                          int32_t time);
// One part: a polygon per contour of the tree, placed by `transform`.
void BuildGeometryPart(GeometryPart& part, const zytl::geometry::ZyShape2f& shape,
                       const zytl::matl::ZyMatrix<4, 4, float>& transform);
// One contour as a front-and-back-cap polygon; `inner`: it lies inside
// another contour of the glyph, whose material is `parentMaterial`.
void AddShapePolygon(GeometryPart& part, const zytl::geometry::ZyShape2f& shape, bool inner, int32_t parentMaterial);
// The result callback of every call record. The result is plug-in memory:
// null arrays with positive counts and negative counts count as empty, and
// triangles and polygons naming vertices the part lacks are dropped.
void ReceivePluginGeometry(tagKavoGeometryMC* record, tagKavoGeometryShape* result);
// Replaces the cap polygons of every part by triangles on their planes.
void TessellateCaps(TextBoxGeometry& geometry);
// Two unit axes spanning the plane of the unit normal `n`.
void PlaneBasis(const zytl::matl::ZyVector<3, float>& n, zytl::matl::ZyVector<3, float>& e1,
                zytl::matl::ZyVector<3, float>& e2);
// One tessellated cap: its points placed on the plane, its triangles after
// the part's vertices.
void AppendCapTriangles(GeometryPart& part, const OutlineMesh& mesh, const zytl::matl::ZyVector<3, float>& origin,
                        const zytl::matl::ZyVector<3, float>& normal, const zytl::matl::ZyVector<3, float>& e1,
                        const zytl::matl::ZyVector<3, float>& e2);

}  // namespace kavo::lumo::lib
