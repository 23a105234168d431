/*
 * Turns a text box's glyph outlines into geometry parts made of vertices, triangles and flagged
 * cap polygons, hands them to plug-ins as plain C records, and takes back a plug-in's replacement
 * geometry. BuildTextBoxGeometry collects outlines from the renderer's font and turns each shape
 * tree into a part whose contours become cap polygons. TessellateCaps later triangulates those
 * polygons into cap triangles and clears them. BuildNativeView builds a tagKavoGeometryMC record
 * whose pointers alias the parts' own vectors. A plug-in's answer arrives through
 * ReceivePluginGeometry, which writes only into geometries that a live PluginGeometryCall
 * registered, under one global mutex.
 */
#include "modules/lumo/lumolib/text/TextBoxGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/LumoTextData.h"
#include "modules/lumo/lumolib/text/tessellation/OutlineTessellator.h"
#include "siblings/project/text/TextBox.h"

namespace kavo::lumo::lib {

namespace {

using zytl::geometry::ZyPath2f;
using zytl::geometry::ZyShape2f;
using Matrix = zytl::matl::ZyMatrix<4, 4, float>;
using Vec3 = zytl::matl::ZyVector<3, float>;

// The calls whose results are being awaited, by record: a plug-in may hand
// its result from any thread, but only during its call.
std::mutex& ActiveCallsMutex() {
  // Function-local statics are created on first use, whatever the order of static initialisation.
  static std::mutex mutex;
  return mutex;
}
// Maps each registered call record to the geometry its result is written into; it is read and
// changed only under ActiveCallsMutex.
std::map<const tagKavoGeometryMC*, TextBoxGeometry*>& ActiveCalls() {
  static std::map<const tagKavoGeometryMC*, TextBoxGeometry*> calls;
  return calls;
}

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 Normalised(const Vec3& v) {
  const float length = std::sqrt(Dot(v, v));
  // A zero-length vector comes back unchanged rather than being divided by zero.
  return length > 0.0f ? v * (1.0f / length) : v;
}
Vec3 Position(const tagKavoGeometryVertex& v) { return {v.position[0], v.position[1], v.position[2]}; }
Vec3 Normal(const tagKavoGeometryVertex& v) { return {v.normal[0], v.normal[1], v.normal[2]}; }

// A shape's polygon is inner only when the shape itself and its parent are both non-clockwise and
// non-empty. Roots start with parentFlag false, so they are always outer. Children receive this
// shape's material as the source of their back material.
void WalkShape(GeometryPart& part, const ZyShape2f& shape, bool parentFlag, int32_t parentMaterial) {
  const bool own = shape.orientation != zytl::geometry::kClockwise && !shape.points.empty();
  AddShapePolygon(part, shape, own && parentFlag, parentMaterial);
  for (const ZyShape2f& child : shape.children) WalkShape(part, child, own, shape.materialIndex);
}

// Plug-in arrays: a count the plug-in got wrong reads as empty.
template <typename T>
size_t PluginCount(const T* array, int32_t count) {
  // A null array or a non-positive count gives 0; for example, a count of -3 reads as empty.
  return array && count > 0 ? static_cast<size_t>(count) : 0;
}

// Negative indices are rejected before the unsigned comparison, which would otherwise wrap them to
// huge values.
bool InRange(int32_t index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; }

// Deep-copies one plug-in object and drops each triangle or polygon that names a vertex outside
// the copied vertices, so later code indexes vertices without checks. The four polygon vectors
// stay parallel because all four are pushed together.
GeometryPart CopyPluginObject(const tagKavoGeometryObject& o) {
  GeometryPart part;
  const size_t vertexCount = PluginCount(o.vertices, o.vertexCount);
  part.vertices.assign(o.vertices, o.vertices + vertexCount);
  const size_t triangleCount = PluginCount(o.triangles, o.triangleCount);
  for (size_t i = 0; i < triangleCount; ++i) {
    const tagKavoGeometryTriangle& t = o.triangles[i];
    if (InRange(t.indices[0], vertexCount) && InRange(t.indices[1], vertexCount) && InRange(t.indices[2], vertexCount))
      part.triangles.push_back(t);
  }
  const size_t polygonCount = PluginCount(o.polygons, o.polygonCount);
  for (size_t i = 0; i < polygonCount; ++i) {
    const tagKavoGeometryPolygon& p = o.polygons[i];
    const size_t n = PluginCount(p.indices, p.indexCount);
    std::vector<int32_t> indices(p.indices, p.indices + n);
    // One out-of-range index drops the whole polygon along with its flags and materials.
    if (!std::all_of(indices.begin(), indices.end(), [&](int32_t k) { return InRange(k, vertexCount); })) continue;
    part.polygons.push_back(std::move(indices));
    part.polygonFlags.push_back(p.flags);
    part.polygonMaterials.push_back(p.material);
    part.polygonBackMaterials.push_back(p.backMaterial);
  }
  // These are the same 16 floats that BuildNativeObject copies out of transform.
  part.transform = Matrix(o.transform);
  return part;
}

}  // namespace

// Fills a fresh, zeroed C record whose pointers alias this part's vectors. The record stays valid
// only until those vectors reallocate, which is why every function here that appends to a part
// calls ReleaseNativeObject first. Missing per-polygon entries default to 0.
const std::shared_ptr<tagKavoGeometryObject>& GeometryPart::BuildNativeObject() {
  nativeObject = std::make_shared<tagKavoGeometryObject>();
  tagKavoGeometryObject& o = *nativeObject;
  std::memset(&o, 0, sizeof o);
  o.vertices = vertices.data();
  o.vertexCount = static_cast<int32_t>(vertices.size());
  o.triangles = triangles.data();
  o.triangleCount = static_cast<int32_t>(triangles.size());
  // nativePolygons holds the per-polygon records that the object's polygons pointer refers to.
  nativePolygons.resize(polygons.size());
  for (size_t i = 0; i < polygons.size(); ++i) {
    tagKavoGeometryPolygon& p = nativePolygons[i];
    std::memset(&p, 0, sizeof p);
    p.indices = polygons[i].data();
    p.indexCount = static_cast<int32_t>(polygons[i].size());
    p.material = i < polygonMaterials.size() ? polygonMaterials[i] : 0;
    p.backMaterial = i < polygonBackMaterials.size() ? polygonBackMaterials[i] : 0;
    p.flags = i < polygonFlags.size() ? polygonFlags[i] : 0;
  }
  o.polygons = nativePolygons.data();
  o.polygonCount = static_cast<int32_t>(nativePolygons.size());
  std::copy(transform.Data(), transform.Data() + 16, o.transform);
  return nativeObject;
}

void GeometryPart::ReleaseNativeObject() {
  if (!nativeObject) return;
  nativeObject.reset();
  nativePolygons.clear();
}

// Copies built and moves the parts, native records and materials, so a geometry can be replaced in
// place, as ReceivePluginGeometry and the builders do.
TextBoxGeometry& TextBoxGeometry::operator=(TextBoxGeometry&& other) noexcept {
  if (this == &other) return *this;
  built = other.built;
  parts = std::move(other.parts);
  nativeObjects = std::move(other.nativeObjects);
  nativeObjectArray = std::move(other.nativeObjectArray);
  nativeShape = std::move(other.nativeShape);
  nativeCall = std::move(other.nativeCall);
  materials = std::move(other.materials);
  return *this;
}

const std::shared_ptr<tagKavoGeometryMC>& TextBoxGeometry::BuildNativeView() {
  // The view is built once and returned until DropNativeView; TessellateCaps drops it before it
  // changes the parts.
  if (nativeCall) return nativeCall;
  nativeObjects.clear();
  nativeObjectArray.clear();
  for (GeometryPart& part : parts) {
    if (const auto& object = part.BuildNativeObject()) {
      nativeObjects.push_back(object);
      // The shape's objects pointer needs the records to be contiguous, so nativeObjectArray keeps
      // value copies of them; the copies still point into the same part vectors.
      nativeObjectArray.push_back(*object);
    }
  }
  nativeShape = std::make_shared<tagKavoGeometryShape>();
  std::memset(nativeShape.get(), 0, sizeof *nativeShape);
  nativeShape->objects = nativeObjectArray.data();
  nativeShape->objectCount = static_cast<int32_t>(nativeObjectArray.size());
  nativeCall = std::make_shared<tagKavoGeometryMC>();
  std::memset(nativeCall.get(), 0, sizeof *nativeCall);
  nativeCall->shape = nativeShape.get();
  // The plug-in answers through this callback; resultContext stays zero until a PluginGeometryCall
  // sets it.
  nativeCall->result = &ReceivePluginGeometry;
  return nativeCall;
}

void TextBoxGeometry::DropNativeView() {
  nativeCall.reset();
  nativeShape.reset();
  nativeObjectArray.clear();
  nativeObjects.clear();
}

// Registers the record for this object's lifetime, so results are accepted only while the call is
// in progress. A null record registers nothing, and registering the same record again replaces its
// target.
PluginGeometryCall::PluginGeometryCall(tagKavoGeometryMC* record, TextBoxGeometry* result) : record_(record) {
  if (!record_) return;
  record_->resultContext = result;
  std::lock_guard<std::mutex> lock(ActiveCallsMutex());
  ActiveCalls()[record_] = result;
}

// Once this returns, a late result for the record is no longer found and is ignored.
PluginGeometryCall::~PluginGeometryCall() {
  if (!record_) return;
  std::lock_guard<std::mutex> lock(ActiveCallsMutex());
  ActiveCalls().erase(record_);
}

// Copies the result into a local geometry while holding the lock, then moves it over the
// registered target. The target's materials are therefore replaced by the local geometry's empty
// ones.
void ReceivePluginGeometry(tagKavoGeometryMC* record, tagKavoGeometryShape* result) {
  if (!record || !result) return;
  // Called from plug-in code: nothing may be thrown back into it.
  try {
    std::lock_guard<std::mutex> lock(ActiveCallsMutex());
    const auto active = ActiveCalls().find(record);
    // An unregistered record or a null target means the result is dropped.
    if (active == ActiveCalls().end() || !active->second) return;
    TextBoxGeometry geometry;
    const size_t objectCount = PluginCount(result->objects, result->objectCount);
    geometry.parts.reserve(objectCount);
    for (size_t i = 0; i < objectCount; ++i) geometry.parts.push_back(CopyPluginObject(result->objects[i]));
    // A nonzero built value makes DrawTextBoxGlyphs draw these meshes instead of the glyph layout.
    geometry.built = 1;
    *active->second = std::move(geometry);
  } catch (...) {
  }
}

// Appends one contour as a polygon of new vertices in the z = 0 plane with normal +z. An inner
// contour takes its parent's material on the back when that material is non-negative; for example,
// a hole of material 2 inside a shape of material 5 gets back material 5.
void AddShapePolygon(GeometryPart& part, const ZyShape2f& shape, bool inner, int32_t parentMaterial) {
  if (shape.points.empty()) return;
  part.ReleaseNativeObject();
  // Each polygon carries its own role only.
  part.polygons.emplace_back();
  part.polygonFlags.push_back(kBackCapPolygon | kFrontCapPolygon |
                              (inner ? kInnerContourPolygon : kOuterContourPolygon));
  part.polygonMaterials.push_back(shape.materialIndex);
  part.polygonBackMaterials.push_back(inner && parentMaterial >= 0 ? parentMaterial : shape.materialIndex);
  std::vector<int32_t>& polygon = part.polygons.back();
  for (const auto& p : shape.points) {
    polygon.push_back(static_cast<int32_t>(part.vertices.size()));
    part.vertices.push_back({{p.x, p.y, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f}});
  }
}

// Resets the part, so each call rebuilds it from scratch; the root starts with no inner parent and
// parent material -1.
void BuildGeometryPart(GeometryPart& part, const ZyShape2f& shape, const Matrix& transform) {
  part = GeometryPart();
  WalkShape(part, shape, false, -1);
  part.transform = transform;
}

void BuildTextBoxGeometry(TextBoxGeometry& geometry, Renderer& renderer, const std::shared_ptr<project::TextBox>& box,
                          const std::vector<std::weak_ptr<project::EffectInstance>>& behaviours, int32_t layerTime,
                          int32_t time) {
  // Resetting first means nothing from an earlier build stays in parts or materials.
  geometry = TextBoxGeometry();
  Matrix boxMatrix;
  if (box->Mode() == project::TextBoxFrame) boxMatrix.Translate(box->MinX(), box->MinY(), 0.0f);
  std::vector<ZyShape2f> shapes;
  std::vector<Matrix> transforms;
  renderer.TextData()->Font()->CollectTextBoxOutlines(boxMatrix, Matrix(), box, behaviours, shapes, transforms,
                                                      geometry.materials, layerTime, time);
  // Shapes without a matching transform are dropped, and so are transforms without a matching
  // shape.
  const size_t n = std::min(shapes.size(), transforms.size());
  geometry.parts.resize(n);
  for (size_t i = 0; i < n; ++i) BuildGeometryPart(geometry.parts[i], shapes[i], transforms[i]);
  geometry.built = 1;
}

// Both candidates are perpendicular to n, and the longer one is taken, so it is zero only when n
// is. For n = (0,0,1): a = (1,0,0) and b = (0,0,0), so e1 = (1,0,0) and e2 = n × a = (0,1,0).
void PlaneBasis(const Vec3& n, Vec3& e1, Vec3& e2) {
  const Vec3 a{n.z, 0.0f, -n.x};
  const Vec3 b{-n.y, n.x, 0.0f};
  const Vec3 taken = Dot(a, a) >= Dot(b, b) ? a : b;
  e1 = Normalised(taken);
  e2 = Normalised(Cross(n, taken));
}

// Maps the 2D mesh back into space as origin + x·e1 + y·e2, with the side's normal on every
// vertex. Triangle indices are offset by the earlier vertex count. Each triangle takes its mesh
// tag as front and back material, or 0 when the tags run short.
void AppendCapTriangles(GeometryPart& part, const OutlineMesh& mesh, const Vec3& origin, const Vec3& normal,
                        const Vec3& e1, const Vec3& e2) {
  part.ReleaseNativeObject();
  const size_t base = part.vertices.size();
  for (const auto& p : mesh.vertices) {
    const Vec3 v = origin + e1 * p.x + e2 * p.y;
    part.vertices.push_back({{v.x, v.y, v.z}, {normal.x, normal.y, normal.z}, {0.0f, 0.0f}});
  }
  if (mesh.indices.size() < 3) return;
  // Trailing indices that do not make a whole triangle are ignored.
  for (size_t k = 0; k + 2 < mesh.indices.size(); k += 3) {
    const int32_t material = k / 3 < mesh.tags.size() ? mesh.tags[k / 3] : 0;
    tagKavoGeometryTriangle t;
    for (int c = 0; c < 3; ++c) t.indices[c] = static_cast<int32_t>(base + mesh.indices[k + static_cast<size_t>(c)]);
    t.frontMaterial = material;
    t.backMaterial = material;
    part.triangles.push_back(t);
  }
}

// Replaces every part's cap polygons with triangles. Each side's polygons are projected into that
// side's plane, added as contours to one tree, tessellated, and written back as triangles. The
// native view and records are dropped first because the vectors grow.
void TessellateCaps(TextBoxGeometry& geometry) {
  geometry.DropNativeView();
  for (GeometryPart& part : geometry.parts) {
    part.ReleaseNativeObject();
    if (part.polygons.empty()) continue;
    struct Side {
      Vec3 origin{0.0f, 0.0f, 0.0f};
      Vec3 normal;
      bool planeSet = false;
      std::vector<size_t> polygons;
      ZyShape2f root;
    } sides[2];
    sides[0].normal = {0.0f, 0.0f, 1.0f};
    sides[1].normal = {0.0f, 0.0f, -1.0f};
    const size_t count = std::min(part.polygons.size(), part.polygonFlags.size());
    for (size_t i = 0; i < count; ++i) {
      const std::vector<int32_t>& polygon = part.polygons[i];
      if (polygon.empty()) continue;
      const int32_t flags = part.polygonFlags[i];
      // Front wins when both flags are set, and AddShapePolygon always sets both, so polygons
      // built in this file all land on the front side.
      Side* side = (flags & kFrontCapPolygon) ? &sides[0] : (flags & kBackCapPolygon) ? &sides[1] : nullptr;
      if (!side) continue;
      // The first vertex of the side's first polygon gives the plane: its position becomes the
      // origin and its normal replaces the default ±z.
      if (!side->planeSet) {
        const tagKavoGeometryVertex& first = part.vertices[static_cast<size_t>(polygon[0])];
        side->origin = Position(first);
        side->normal = Normal(first);
        side->planeSet = true;
      }
      side->polygons.push_back(i);
    }
    for (Side& side : sides) {
      Vec3 e1, e2;
      PlaneBasis(side.normal, e1, e2);
      for (const size_t i : side.polygons) {
        ZyPath2f path;
        for (const int32_t k : part.polygons[i]) {
          // Each vertex is projected onto the plane basis, so a polygon that leaves the plane is
          // flattened onto it.
          const Vec3 d = Position(part.vertices[static_cast<size_t>(k)]) - side.origin;
          path.points.push_back({Dot(d, e1), Dot(d, e2)});
        }
        zytl::geometry::RemoveNonFinitePoints(path);
        zytl::geometry::RemoveDegeneratePoints(path);
        // A contour with fewer than three points left after cleaning is skipped.
        if (path.points.size() < 3) continue;
        path.orientation = zytl::geometry::PolygonOrientation(path);
        zytl::geometry::UpdatePolygonBounds(path);
        path.materialIndex = i < part.polygonMaterials.size() ? part.polygonMaterials[i] : 0;
        OutlineTessellator::AddContour(side.root, std::move(path));
      }
      const OutlineMesh mesh = OutlineTessellator::Tessellate(side.root);
      AppendCapTriangles(part, mesh, side.origin, side.normal, e1, e2);
    }
    // Clearing the polygons means a second call finds nothing left to cap, while the triangles
    // stay.
    part.polygons.clear();
    part.polygonFlags.clear();
    part.polygonMaterials.clear();
    part.polygonBackMaterials.clear();
  }
}

}  // namespace kavo::lumo::lib
