#pragma once
// Drawing a text box's prebuilt meshes: every part's triangles in one list,
// back faces added where the back material shows, coincident-vertex
// triangles dropped, opaque materials first and back faces first within a
// material, culled at back faces, one draw per material run.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/zytl/matl/ZyMatrix.h"
#include "modules/lumo/lumolib/text/geometry/ZyMaterial.h"

namespace kavo::lumo::lib {

class TextBoxGeometry;

struct GlyphTriangle {
  // Into the combined vertices.
  int32_t vertices[3] = {0, 0, 0};
  int32_t material = 0;
  // The source triangle's back material.
  int32_t backMaterial = 0;
  uint8_t backFace = 0;
};

// A combined vertex as the draw streams it: position (after its part's
// transform), texture coordinates, normal.
struct GlyphMeshVertex {
  float position[3];
  float texCoord[2];
  float normal[3];
};

struct GlyphTriangleList {
  std::vector<GlyphMeshVertex> vertices;
  std::vector<GlyphTriangle> triangles;
};

using GlyphMaterials = std::vector<std::shared_ptr<zytl::geometry::ZyMaterial>>;

// The first colour entry's alpha, 0 without entries; 1 for an index outside
// the list.
float GlyphMaterialOpacity(const GlyphMaterials& materials, int32_t index);

// Its first vertex coincides with another (fuzzily, component by component).
bool IsDegenerateTriangle(const GlyphTriangle& triangle, const std::vector<GlyphMeshVertex>& vertices);

// Strict weak order: more opaque first (opacities compared in steps of
// 1/65536, so that near-equal ones are one class), then by material, then
// back faces first.
bool GlyphTriangleBefore(const GlyphTriangle& a, const GlyphTriangle& b, const GlyphMaterials& materials);

// The list DrawGlyphGeometry draws, in its order. Triangles naming vertices
// their part lacks are left out.
GlyphTriangleList BuildGlyphTriangles(const TextBoxGeometry& geometry);

// Draws `geometry` with the current program: `modelMatrix` to the model
// location, the normal matrix of view x model to `normalLocation` unless it
// is -1, each run's material colour (premultiplied, alpha times `opacity`)
// to `colourLocation`.
void DrawGlyphGeometry(bool linearColour, const TextBoxGeometry& geometry,
                       const zytl::matl::ZyMatrix<4, 4, float>& viewMatrix, int32_t normalLocation,
                       int32_t modelLocation, int32_t colourLocation,
                       const zytl::matl::ZyMatrix<4, 4, float>& modelMatrix, float opacity);

}  // namespace kavo::lumo::lib
