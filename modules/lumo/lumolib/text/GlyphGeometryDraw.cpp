/*
 * Gathers a text box's mesh parts into one list and draws it. BuildGlyphTriangles places each
 * part's vertices through that part's transform. It rebases the part's indices and keeps the front
 * faces whose material shows. It adds a reversed copy where the back material shows, then drops
 * triangles with coincident corners and stable-sorts the rest. DrawGlyphGeometry uploads the model
 * and normal matrices once and culls back faces. It then walks the sorted list one material run at
 * a time: it uploads that run's premultiplied colour and draws the run's indices against the whole
 * interleaved vertex array in client memory.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/text/GlyphGeometryDraw.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/util/ScopeExit.h"
#include "foundation/zytl/matl/Fuzzy.h"
#include "modules/lumo/lumolib/text/TextBoxGeometry.h"
#include "siblings/project/values/KavoColor.h"

namespace kavo::lumo::lib {

namespace {

using Matrix = zytl::matl::ZyMatrix<4, 4, float>;
using zytl::matl::FuzzyEqualFloat;

constexpr uint32_t kMeshNormalAttribute = 2;
// The attribute pointers below hard-code a 32-byte stride and float offsets 3 and 5 (bytes 12 and
// 20), so these checks stop the build if the vertex layout no longer matches them.
static_assert(sizeof(GlyphMeshVertex) == 32, "the vertex stream is 8 floats a vertex");
static_assert(offsetof(GlyphMeshVertex, texCoord) == 12 && offsetof(GlyphMeshVertex, normal) == 20,
              "attribute offsets of the vertex stream");

bool SameMeshPosition(const GlyphMeshVertex& a, const GlyphMeshVertex& b) {
  return FuzzyEqualFloat(a.position[0], b.position[0]) && FuzzyEqualFloat(a.position[1], b.position[1]) &&
         FuzzyEqualFloat(a.position[2], b.position[2]);
}

// Opacity classes for the sort: a fuzzy equality is no equivalence.
int32_t OpacityClass(float opacity) {
  // NaN counts as transparent and values are clamped to [0, 1] first, so classes run from 0 to
  // 65536, with 0.5 giving 32768. Integer classes compare exactly, which keeps the sort order
  // strict weak.
  const float o = std::isnan(opacity) ? 0.0f : std::min(std::max(opacity, 0.0f), 1.0f);
  return static_cast<int32_t>(std::lround(o * 65536.0f));
}

// Reads the matrix as column-major, with the translation in elements 12 to 14, and divides by w
// unless w is exactly 0. Texture coordinates and the normal are copied untransformed.
GlyphMeshVertex PlacedMeshVertex(const tagKavoGeometryVertex& v, const Matrix& t) {
  const float* m = t.Data();
  const float x = v.position[0], y = v.position[1], z = v.position[2];
  float px = m[0] * x + m[4] * y + m[8] * z + m[12];
  float py = m[1] * x + m[5] * y + m[9] * z + m[13];
  float pz = m[2] * x + m[6] * y + m[10] * z + m[14];
  const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
  if (w != 0.0f) {
    px /= w;
    py /= w;
    pz /= w;
  }
  return {{px, py, pz}, {v.texCoord[0], v.texCoord[1]}, {v.normal[0], v.normal[1], v.normal[2]}};
}

}  // namespace

float GlyphMaterialOpacity(const GlyphMaterials& materials, int32_t index) {
  // An index outside the list counts as opaque. An in-range entry that is null or has no colours
  // counts as transparent, so the build drops front faces that use it.
  if (index < 0 || static_cast<size_t>(index) >= materials.size()) return 1.0f;
  const auto& material = materials[static_cast<size_t>(index)];
  return material && !material->colors.empty() ? material->colors.front().a : 0.0f;
}

bool IsDegenerateTriangle(const GlyphTriangle& t, const std::vector<GlyphMeshVertex>& vertices) {
  const GlyphMeshVertex& a = vertices[static_cast<size_t>(t.vertices[0])];
  const GlyphMeshVertex& b = vertices[static_cast<size_t>(t.vertices[1])];
  const GlyphMeshVertex& c = vertices[static_cast<size_t>(t.vertices[2])];
  return SameMeshPosition(a, b) || SameMeshPosition(a, c) || SameMeshPosition(b, c);
}

bool GlyphTriangleBefore(const GlyphTriangle& a, const GlyphTriangle& b, const GlyphMaterials& materials) {
  const int32_t oa = OpacityClass(GlyphMaterialOpacity(materials, a.material));
  const int32_t ob = OpacityClass(GlyphMaterialOpacity(materials, b.material));
  // The higher class sorts first, so opaque runs are drawn before translucent ones; ties go to the
  // lower material index and then to the back face.
  if (oa != ob) return oa > ob;
  if (a.material != b.material) return a.material < b.material;
  return a.backFace && !b.backFace;
}

GlyphTriangleList BuildGlyphTriangles(const TextBoxGeometry& geometry) {
  GlyphTriangleList list;
  const GlyphMaterials& materials = geometry.materials;
  for (const GeometryPart& part : geometry.parts) {
    // Rebases this part's indices by the vertices already combined: after a first part of 10
    // vertices, index 2 of the second part becomes 12.
    const int32_t base = static_cast<int32_t>(list.vertices.size());
    const int32_t count = static_cast<int32_t>(part.vertices.size());
    for (const tagKavoGeometryVertex& v : part.vertices) list.vertices.push_back(PlacedMeshVertex(v, part.transform));
    for (const tagKavoGeometryTriangle& t : part.triangles) {
      const int32_t* i = t.indices;
      // A triangle naming a vertex outside its own part is skipped entirely, both front and back.
      if (std::min({i[0], i[1], i[2]}) < 0 || std::max({i[0], i[1], i[2]}) >= count) continue;
      const bool frontOutside = t.frontMaterial < 0 || static_cast<size_t>(t.frontMaterial) >= materials.size();
      if (frontOutside || GlyphMaterialOpacity(materials, t.frontMaterial) > 0.0f)
        list.triangles.push_back({{base + i[0], base + i[1], base + i[2]}, t.frontMaterial, t.backMaterial, 0});
      // The back copy reverses the winding (2, 1, 0), so back-face culling keeps it when seen from
      // behind.
      if (GlyphMaterialOpacity(materials, t.backMaterial) > 0.0f)
        list.triangles.push_back({{base + i[2], base + i[1], base + i[0]}, t.backMaterial, t.backMaterial, 1});
    }
  }
  auto& ts = list.triangles;
  // Compares the placed positions, so a triangle that its part's transform collapses is dropped as
  // well.
  ts.erase(std::remove_if(ts.begin(), ts.end(),
                          [&](const GlyphTriangle& t) { return IsDegenerateTriangle(t, list.vertices); }),
           ts.end());
  std::stable_sort(ts.begin(), ts.end(),
                   [&](const GlyphTriangle& a, const GlyphTriangle& b) { return GlyphTriangleBefore(a, b, materials); });
  return list;
}

void DrawGlyphGeometry(bool linearColour, const TextBoxGeometry& geometry, const Matrix& viewMatrix,
                       int32_t normalLocation, int32_t modelLocation, int32_t colourLocation,
                       const Matrix& modelMatrix, float opacity) {
  const GlyphTriangleList list = BuildGlyphTriangles(geometry);
  const GlyphMaterials& materials = geometry.materials;
  glUniformMatrix4fv(modelLocation, 1, GL_FALSE, modelMatrix.Data());
  zytl::gl::GLCheckRuntimeErrors();
  if (normalLocation != -1) {
    Matrix vm = viewMatrix;
    vm *= modelMatrix;
    const auto normal = vm.InverseLinearPart();
    glUniformMatrix3fv(normalLocation, 1, GL_FALSE, normal.data());
    zytl::gl::GLCheckRuntimeErrors();
  }
  glEnable(GL_CULL_FACE);
  zytl::ScopeExit noCulling([] { glDisable(GL_CULL_FACE); });
  glCullFace(GL_BACK);
  zytl::gl::GLCheckRuntimeErrors();

  // A run whose material index is outside the list keeps the colour of the run before it, or
  // opaque white if it is the first run.
  project::KavoColor colour(1.0f, 1.0f, 1.0f, 1.0f);
  std::vector<uint32_t> indices;
  const auto& ts = list.triangles;
  // Triangles of one material share one opacity class, so after the sort each material index forms
  // exactly one contiguous run.
  for (size_t first = 0; first < ts.size();) {
    const int32_t material = ts[first].material;
    size_t end = first;
    while (end < ts.size() && ts[end].material == material) ++end;
    if (material >= 0 && static_cast<size_t>(material) < materials.size()) {
      const auto& m = materials[static_cast<size_t>(material)];
      colour = m && !m->colors.empty() ? project::KavoColor(m->colors[0].r, m->colors[0].g, m->colors[0].b,
                                                             m->colors[0].a)
                                       : project::KavoColor(0.0f, 0.0f, 0.0f, 0.0f);
    }
    // Premultiplies the colour: alpha 0.5 at opacity 0.5 gives a = 0.25, and each colour channel
    // is multiplied by that 0.25.
    const float a = colour.A() * opacity;
    const float value[4] = {colour.R(linearColour) * a, colour.G(linearColour) * a, colour.B(linearColour) * a, a};
    glUniform4fv(colourLocation, 1, value);
    zytl::gl::GLCheckRuntimeErrors();
    indices.clear();
    for (size_t k = first; k < end; ++k)
      for (int32_t v : ts[k].vertices) indices.push_back(static_cast<uint32_t>(v));
    if (indices.size() >= 3 && !list.vertices.empty()) {
      // The indices point into the combined list, so every run binds the whole vertex array from
      // its first vertex.
      const float* stream = list.vertices.front().position;
      glEnableVertexAttribArray(zytl::gl::kPositionAttribute);
      glEnableVertexAttribArray(zytl::gl::kTexCoordAttribute);
      glEnableVertexAttribArray(kMeshNormalAttribute);
      zytl::ScopeExit disable([] {
        glDisableVertexAttribArray(zytl::gl::kPositionAttribute);
        glDisableVertexAttribArray(zytl::gl::kTexCoordAttribute);
        glDisableVertexAttribArray(kMeshNormalAttribute);
      });
      glVertexAttribPointer(zytl::gl::kPositionAttribute, 3, GL_FLOAT, GL_FALSE, 32, stream);
      glVertexAttribPointer(zytl::gl::kTexCoordAttribute, 2, GL_FLOAT, GL_FALSE, 32, stream + 3);
      glVertexAttribPointer(kMeshNormalAttribute, 3, GL_FLOAT, GL_FALSE, 32, stream + 5);
      zytl::gl::GLCheckRuntimeErrors();
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, indices.data());
      zytl::gl::GLCheckRuntimeErrors();
    }
    first = end;
  }
}

}  // namespace kavo::lumo::lib
