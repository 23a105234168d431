// Prebuilt glyph meshes: the triangle list DrawGlyphGeometry draws (placed
// vertices, back faces, dropped triangles, its order), the opacity order as
// a strict weak order, and the pixels of back-face culling and material
// colours with the GL error check on.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "modules/lumo/lumolib/text/GlyphGeometryDraw.h"
#include "modules/lumo/lumolib/text/LumoTextData.h"
#include "modules/lumo/lumolib/text/TextBoxGeometry.h"
#include "tests/lumolib/text/support/GlyphDrawRig.h"
#include "tests/support/GLCheckSwitch.h"

namespace glyphgeometrydrawtest {

using kavo::lumo::lib::BuildGlyphTriangles;
using kavo::lumo::lib::GeometryPart;
using kavo::lumo::lib::GlyphMaterials;
using kavo::lumo::lib::GlyphTriangle;
using kavo::lumo::lib::GlyphTriangleBefore;
using kavo::lumo::lib::TextBoxGeometry;
using pendrel::test::GlyphMatrix;

std::shared_ptr<zytl::geometry::ZyMaterial> ColourMaterial(float r, float g, float b, float a) {
  auto m = std::make_shared<zytl::geometry::ZyMaterial>();
  m->kind = 1;
  m->colors.push_back({0, r, g, b, a});
  return m;
}

tagKavoGeometryVertex MeshVertex(float x, float y, float z = 0.0f) {
  return {{x, y, z}, {0.0f, 0.0f, 1.0f}, {x * 0.1f, y * 0.1f}};
}

tagKavoGeometryTriangle MeshTriangle(int32_t a, int32_t b, int32_t c, int32_t front, int32_t back) {
  return {{a, b, c}, front, back};
}

TEST(GlyphGeometryDraw, TheTriangleListAddsBackFacesDropsDegenerateOnesAndSortsByOpacity) {
  TextBoxGeometry geometry;
  geometry.built = 1;
  // 0 opaque, 1 half transparent, 2 invisible, 3 without colours.
  geometry.materials = {ColourMaterial(1, 0, 0, 1), ColourMaterial(0, 0, 1, 0.5f), ColourMaterial(0, 1, 0, 0),
                        std::make_shared<zytl::geometry::ZyMaterial>()};
  GeometryPart first;
  first.vertices = {MeshVertex(0, 0), MeshVertex(4, 0), MeshVertex(0, 4), MeshVertex(4, 4), MeshVertex(4, 0)};
  first.triangles = {
      MeshTriangle(0, 1, 2, 1, 0),  // both faces
      MeshTriangle(1, 3, 2, 0, 2),  // front only: the back is invisible
      MeshTriangle(0, 1, 4, 0, 1),  // vertices 1 and 4 coincide: dropped
      MeshTriangle(0, 1, 2, 7, 3),  // front outside the list (opaque); back without colour
      MeshTriangle(5, 1, 2, 0, 0),  // names a vertex the part lacks
      MeshTriangle(2, 3, 0, 2, 1),  // back only
  };
  // x' = (x + 10) / 2: the projective divide.
  first.transform[12] = 10.0f;
  first.transform[15] = 2.0f;
  GeometryPart second;
  second.vertices = {MeshVertex(0, 0, 1), MeshVertex(1, 0, 1), MeshVertex(0, 1, 1)};
  second.triangles = {MeshTriangle(0, 1, 2, 0, 0)};
  geometry.parts.push_back(std::move(first));
  geometry.parts.push_back(std::move(second));

  const auto list = BuildGlyphTriangles(geometry);
  ASSERT_EQ(list.vertices.size(), 8u);
  EXPECT_FLOAT_EQ(list.vertices[1].position[0], 7.0f);
  EXPECT_FLOAT_EQ(list.vertices[2].position[1], 2.0f);
  EXPECT_FLOAT_EQ(list.vertices[5].position[2], 1.0f);
  EXPECT_FLOAT_EQ(list.vertices[3].texCoord[0], 0.4f);
  EXPECT_FLOAT_EQ(list.vertices[3].normal[2], 1.0f);
  struct Expected {
    std::array<int32_t, 3> v;
    int32_t material, back;
    bool backFace;
  };
  const std::vector<Expected> expected = {
      {{2, 1, 0}, 0, 0, true},  {{7, 6, 5}, 0, 0, true},  {{1, 3, 2}, 0, 2, false}, {{5, 6, 7}, 0, 0, false},
      {{0, 1, 2}, 7, 3, false}, {{0, 3, 2}, 1, 1, true},  {{0, 1, 2}, 1, 0, false},
  };
  ASSERT_EQ(list.triangles.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const GlyphTriangle& t = list.triangles[i];
    EXPECT_EQ((std::array<int32_t, 3>{t.vertices[0], t.vertices[1], t.vertices[2]}), expected[i].v) << i;
    EXPECT_EQ(t.material, expected[i].material) << i;
    EXPECT_EQ(t.backMaterial, expected[i].back) << i;
    EXPECT_EQ(t.backFace != 0, expected[i].backFace) << i;
  }
}

TEST(GlyphGeometryDraw, TheOpacityOrderIsAStrictWeakOrder) {
  // Opacities a little apart, each within the fuzzy tolerance of its
  // neighbour but not of the one after: a fuzzy equality would chain them
  // into a cycle with the material order.
  GlyphMaterials materials;
  std::vector<GlyphTriangle> triangles;
  for (int i = 0; i < 8; ++i) {
    materials.push_back(ColourMaterial(1, 1, 1, 0.5f + 0.9e-5f * static_cast<float>(i)));
    for (uint8_t back : {0, 1}) {
      GlyphTriangle t;
      t.material = i;
      t.backFace = back;
      triangles.push_back(t);
    }
  }
  auto before = [&](const GlyphTriangle& a, const GlyphTriangle& b) { return GlyphTriangleBefore(a, b, materials); };
  auto same = [&](const GlyphTriangle& a, const GlyphTriangle& b) { return !before(a, b) && !before(b, a); };
  for (const auto& a : triangles) {
    EXPECT_FALSE(before(a, a));
    for (const auto& b : triangles) {
      if (before(a, b)) {
        EXPECT_FALSE(before(b, a));
      }
      for (const auto& c : triangles) {
        if (before(a, b) && before(b, c)) {
          EXPECT_TRUE(before(a, c)) << a.material << b.material << c.material;
        }
        if (same(a, b) && same(b, c)) {
          EXPECT_TRUE(same(a, c));
        }
      }
    }
  }
  // Clearly different opacities: the more opaque first.
  materials.push_back(ColourMaterial(1, 1, 1, 0.9f));
  GlyphTriangle opaque;
  opaque.material = 8;
  EXPECT_TRUE(before(opaque, triangles.front()));
}

TEST(GlyphGeometryDraw, BackFacesAreCulledAndRunsTakeTheirMaterialsColour) {
  pendrel::test::RunWithGLCheckOn([] {
    TextBoxGeometry geometry;
    geometry.built = 1;
    // 0 red, 1 green, 2 invisible, 3 blue, 4 white at half opacity.
    geometry.materials = {ColourMaterial(1, 0, 0, 1), ColourMaterial(0, 1, 0, 1), ColourMaterial(0, 0, 0, 0),
                          ColourMaterial(0, 0, 1, 1), ColourMaterial(1, 1, 1, 0.5f)};
    GeometryPart part;
    // Four squares of 24 px: two facing the viewer (counter-clockwise), two
    // facing away.
    auto square = [&](float x, float y, bool towards, int32_t front, int32_t back) {
      const int32_t base = static_cast<int32_t>(part.vertices.size());
      part.vertices.insert(part.vertices.end(),
                           {MeshVertex(x, y), MeshVertex(x + 24, y), MeshVertex(x + 24, y + 24), MeshVertex(x, y + 24)});
      if (towards) {
        part.triangles.push_back(MeshTriangle(base, base + 1, base + 2, front, back));
        part.triangles.push_back(MeshTriangle(base, base + 2, base + 3, front, back));
      } else {
        part.triangles.push_back(MeshTriangle(base, base + 2, base + 1, front, back));
        part.triangles.push_back(MeshTriangle(base, base + 3, base + 2, front, back));
      }
    };
    square(4, 4, true, 0, 2);     // red
    square(36, 4, false, 1, 2);   // green, facing away: culled
    square(4, 36, false, 1, 3);   // its blue back
    square(36, 36, true, 4, 2);   // white at half opacity, the draw at half again
    geometry.parts.push_back(std::move(part));

    pendrel::test::GlyphDrawTarget target(64, 64);
    const kavo::lumo::TextProgram& p = pendrel::test::GlyphTestProgram();
    const GlyphMatrix projection = zytl::gl::PixelOrthoMatrix(64, 64, 64, 64, 1.0f);
    glUseProgram(p.program->Name());
    glUniformMatrix4fv(p.locations.viewProjection, 1, GL_FALSE, projection.Data());
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    kavo::lumo::LumoTextData data(nullptr);
    EXPECT_NO_THROW(data.DrawTextBoxGlyphs(false, geometry, nullptr, nullptr, GlyphMatrix(), p.locations.mode,
                                           p.locations.normal, p.locations.model, p.locations.colour, GlyphMatrix(),
                                           nullptr, {}, 0.5f));
    glDisable(GL_BLEND);
    glUseProgram(0);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    const auto pixels = target.Read();
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * 64 + x)]; };
    // Premultiplied, times the draw's opacity 0.5.
    EXPECT_EQ(at(16, 16), (pendrel::test::RGBA8{128, 0, 0, 128}));
    EXPECT_EQ(at(48, 16), (pendrel::test::RGBA8{0, 0, 0, 0}));
    EXPECT_EQ(at(16, 48), (pendrel::test::RGBA8{0, 0, 128, 128}));
    EXPECT_NEAR(at(48, 48)[0], 64, 1);
    EXPECT_NEAR(at(48, 48)[3], 64, 1);
  });
}

}  // namespace glyphgeometrydrawtest
