// A geometry effect hands its result back as records in its own memory:
// counts that lie about null arrays or are negative, indices naming vertices
// the object lacks, any float. The copy must keep only what it can index,
// and the caps of what it kept must tessellate and come back as a native view.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/lumo/lumolib/text/TextBoxGeometry.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace kavo::lumo::lib;
using pendrel::fuzz::FuzzInput;

namespace {

// Arrays stay as long as the record says, unless the count is negative or
// the array null: a plug-in's lie the host can see.
int32_t FuzzCount(FuzzInput& in, size_t& length, uint32_t most) {
  const uint8_t mode = in.Byte() % 8;
  length = in.Below(most + 1);
  if (mode == 0) return -static_cast<int32_t>(in.Below(1000)) - 1;
  return static_cast<int32_t>(length);
}

struct FuzzObject {
  std::vector<tagKavoGeometryVertex> vertices;
  std::vector<tagKavoGeometryTriangle> triangles;
  std::vector<std::vector<int32_t>> polygonIndices;
  std::vector<tagKavoGeometryPolygon> polygons;
};

}  // namespace

PENDREL_FUZZ_TARGET(plugin_geometry) {
  FuzzInput in(data, size);
  const size_t objectCount = in.Below(5);
  std::vector<FuzzObject> kept(objectCount);
  std::vector<tagKavoGeometryObject> objects(objectCount);
  for (size_t i = 0; i < objectCount; ++i) {
    FuzzObject& f = kept[i];
    tagKavoGeometryObject& o = objects[i];
    o = tagKavoGeometryObject{};
    size_t n = 0;
    o.vertexCount = FuzzCount(in, n, 64);
    f.vertices.resize(n);
    for (auto& v : f.vertices) v = in.Take<tagKavoGeometryVertex>();
    o.vertices = in.Byte() % 16 == 0 ? nullptr : f.vertices.data();
    o.triangleCount = FuzzCount(in, n, 64);
    f.triangles.resize(n);
    for (auto& t : f.triangles) {
      for (int32_t& k : t.indices) k = static_cast<int32_t>(in.Below(80)) - 8;
      t.frontMaterial = in.Take<int32_t>();
      t.backMaterial = in.Take<int32_t>();
    }
    o.triangles = f.triangles.data();
    o.polygonCount = FuzzCount(in, n, 8);
    f.polygonIndices.resize(n);
    f.polygons.resize(n);
    for (size_t p = 0; p < n; ++p) {
      size_t m = 0;
      f.polygons[p] = tagKavoGeometryPolygon{};
      f.polygons[p].indexCount = FuzzCount(in, m, 48);
      f.polygonIndices[p].resize(m);
      for (int32_t& k : f.polygonIndices[p]) k = static_cast<int32_t>(in.Below(80)) - 8;
      f.polygons[p].indices = in.Byte() % 16 == 0 ? nullptr : f.polygonIndices[p].data();
      f.polygons[p].material = in.Take<int32_t>();
      f.polygons[p].backMaterial = in.Take<int32_t>();
      f.polygons[p].flags = in.Take<int32_t>();
    }
    o.polygons = f.polygons.data();
    for (float& m : o.transform) m = in.Take<float>();
  }
  tagKavoGeometryShape shape{};
  shape.objects = objects.data();
  shape.objectCount = in.Bool() ? -static_cast<int32_t>(objectCount) : static_cast<int32_t>(objectCount);

  TextBoxGeometry result;
  tagKavoGeometryMC record{};
  {
    PluginGeometryCall call(&record, &result);
    ReceivePluginGeometry(&record, &shape);
  }
  for (const GeometryPart& part : result.parts) {
    for (const tagKavoGeometryTriangle& t : part.triangles)
      for (int32_t k : t.indices) FUZZ_CHECK(k >= 0 && static_cast<size_t>(k) < part.vertices.size());
    for (const std::vector<int32_t>& polygon : part.polygons)
      for (int32_t k : polygon) FUZZ_CHECK(k >= 0 && static_cast<size_t>(k) < part.vertices.size());
  }
  TessellateCaps(result);
  for (const GeometryPart& part : result.parts)
    for (const tagKavoGeometryTriangle& t : part.triangles)
      for (int32_t k : t.indices) FUZZ_CHECK(k >= 0 && static_cast<size_t>(k) < part.vertices.size());
  result.BuildNativeView();
  // A result after its call has ended is ignored.
  const size_t parts = result.parts.size();
  ReceivePluginGeometry(&record, &shape);
  FUZZ_CHECK(result.parts.size() == parts);
  return 0;
}
