// Text box geometry: parts built from DejaVu glyphs, the interface view, the
// plug-in result callback (faithful and hostile results), cap tessellation
// against the contours' own area, and glyph stroke bands nested by location.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/GlyphShapeCollector.h"
#include "modules/lumo/lumolib/text/LayoutGlyph.h"
#include "modules/lumo/lumolib/text/LumoTextData.h"
#include "modules/lumo/lumolib/text/TextBoxGeometry.h"
#include "modules/lumo/lumolib/text/TextBoxLayout.h"
#include "modules/lumo/lumolib/text/tessellation/CharacterOutline.h"
#include "modules/lumo/lumolib/text/tessellation/OutlineMesh.h"
#include "siblings/lumofactory/FontFactory.h"
#include "siblings/project/text/TextBox.h"
#include "tests/lumolib/text/support/FixtureFonts.h"
#include "tests/lumolib/text/support/GlyphOutlines.h"

namespace {

using kavo::lumo::lib::GeometryPart;
using kavo::lumo::lib::TextBoxGeometry;
using kavo::project::KavoColor;
using kavo::project::TextBox;
using kavo::project::TextTokenFormat;
using zytl::geometry::ZyShape2f;
using GeoVec = zytl::matl::ZyVector<3, float>;

// Fixture with a renderer whose text data is a FreeType font over DejaVu Sans alone; Build turns a
// string into text box geometry with one fixed format, so every glyph in a test shares one size
// and one colour.
struct GeometryFixtureText {
  std::shared_ptr<kavo::lumo::lib::Renderer> renderer =
      std::make_shared<kavo::lumo::lib::Renderer>(nullptr, nullptr);
  GeometryFixtureText() {
    // Build hands this renderer to BuildTextBoxGeometry, so the font is installed here, once,
    // before any Build call.
    renderer->SetTextData(std::make_shared<kavo::lumo::LumoTextData>(kavo::lumo::CreateFreeTypeFont(
        pendrel::test::MakeFontCache({pendrel::test::DejaVuFontPath("DejaVuSans.ttf")}), 4096)));
  }
  TextBoxGeometry Build(const std::wstring& text) {
    auto format = TextTokenFormat::Create(40, L"DejaVu Sans");
    format->SetPostScriptName(L"DejaVuSans");
    format->SetFullName(L"DejaVu Sans");
    // This colour becomes the single material checked in the first test, which compares its green
    // channel 0.4.
    format->SetColor(KavoColor(0.2f, 0.4f, 0.6f, 1.0f));
    auto box = TextBox::FromText(text, format);
    TextBoxGeometry geometry;
    kavo::lumo::lib::BuildTextBoxGeometry(geometry, *renderer, box, {}, 0, 0);
    return geometry;
  }
};

// Shoelace sum over the polygon's x and y, wrapping from the last index back to the first; it is
// positive for counter-clockwise winding, so a hole wound the other way subtracts. Example:
// (0,0),(4,0),(4,4),(0,4) sums 0 + 16 + 16 + 0 = 32, halved to 16.
double GeometryPolygonArea(const GeometryPart& part, const std::vector<int32_t>& polygon) {
  double area = 0.0;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const auto& a = part.vertices[static_cast<size_t>(polygon[i])].position;
    const auto& b = part.vertices[static_cast<size_t>(polygon[(i + 1) % polygon.size()])].position;
    area += static_cast<double>(a[0]) * b[1] - static_cast<double>(b[0]) * a[1];
  }
  return area * 0.5;
}

// Half the z of the cross product of b − a and c − a, positive when the triangle turns
// counter-clockwise in x and y. Example: (0,0),(1,0),(0,1) gives 0.5 × (1 × 1 − 0 × 0) = 0.5.
double GeometryTriangleArea(const GeometryPart& part, const tagKavoGeometryTriangle& t) {
  const auto& a = part.vertices[static_cast<size_t>(t.indices[0])].position;
  const auto& b = part.vertices[static_cast<size_t>(t.indices[1])].position;
  const auto& c = part.vertices[static_cast<size_t>(t.indices[2])].position;
  return 0.5 * ((static_cast<double>(b[0]) - a[0]) * (static_cast<double>(c[1]) - a[1]) -
                (static_cast<double>(c[0]) - a[0]) * (static_cast<double>(b[1]) - a[1]));
}

template <typename T>
bool GeometrySameBytes(const std::vector<T>& a, const std::vector<T>& b) {
  // The empty check keeps memcmp from seeing a possibly null data pointer; otherwise equal means
  // identical bit patterns, so padding bytes and −0 against 0 also count as differences.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Vertices and triangles are compared as raw bytes, index lists by value, and the transform as its
// first 64 bytes.
bool GeometryPartsEqual(const GeometryPart& a, const GeometryPart& b) {
  return GeometrySameBytes(a.vertices, b.vertices) && GeometrySameBytes(a.triangles, b.triangles) &&
         a.polygons == b.polygons && a.polygonFlags == b.polygonFlags && a.polygonMaterials == b.polygonMaterials &&
         a.polygonBackMaterials == b.polygonBackMaterials &&
         std::memcmp(a.transform.Data(), b.transform.Data(), 64) == 0;
}

TEST(TextBoxGeometryTest, GlyphsBecomePartsWithOnePolygonPerContour) {
  GeometryFixtureText text;
  // "B": an outline and two holes; "i": two outlines; the space: no part.
  const TextBoxGeometry g = text.Build(L"B i");
  ASSERT_EQ(g.built, 1);
  ASSERT_EQ(g.parts.size(), 2u);
  // One colour: one material shared by both glyphs.
  ASSERT_EQ(g.materials.size(), 1u);
  EXPECT_EQ(g.materials[0]->kind, 1);
  EXPECT_FLOAT_EQ(g.materials[0]->colors[0].g, 0.4f);
  const GeometryPart& b = g.parts[0];
  ASSERT_EQ(b.polygons.size(), 3u);
  // Holes and outlines at the top: both caps and role 8.
  EXPECT_EQ(b.polygonFlags, (std::vector<int32_t>{11, 11, 11}));
  EXPECT_EQ(g.parts[1].polygonFlags, (std::vector<int32_t>{11, 11}));
  // Each contour point gets a vertex of its own, so the vertex count equals the summed polygon
  // lengths, with nothing shared between contours.
  size_t points = 0;
  for (const auto& polygon : b.polygons) points += polygon.size();
  EXPECT_EQ(b.vertices.size(), points);
  // Glyph caps lie flat at z = 0 and face +z.
  for (const auto& v : b.vertices) {
    EXPECT_EQ(v.position[2], 0.0f);
    EXPECT_EQ(v.normal[2], 1.0f);
    EXPECT_EQ(v.texCoord[1], 1.0f);
  }
  // Element 12 is the x translation, as the Translate(7, 0, 0) check in the next test shows; "i"
  // comes after "B", so it sits further right.
  EXPECT_GT(g.parts[1].transform[12], b.transform[12]);

  // The interface view points into the parts.
  TextBoxGeometry view = text.Build(L"B i");
  // BuildNativeView returns a reference to a stored pointer; calling it again yields that same
  // stored object, as checked below.
  const auto& call = view.BuildNativeView();
  ASSERT_NE(call->shape, nullptr);
  ASSERT_EQ(call->shape->objectCount, 2);
  const tagKavoGeometryObject& o = call->shape->objects[0];
  // Objects point straight at the parts' own vectors rather than at copies.
  EXPECT_EQ(o.vertices, view.parts[0].vertices.data());
  EXPECT_EQ(o.polygonCount, 3);
  EXPECT_EQ(o.polygons[1].flags, 11);
  EXPECT_EQ(o.polygons[1].indices, view.parts[0].polygons[1].data());
  EXPECT_EQ(o.transform[12], view.parts[0].transform[12]);
  EXPECT_EQ(call->result, &kavo::lumo::lib::ReceivePluginGeometry);
  EXPECT_EQ(&view.BuildNativeView(), &call);
  // A move into itself changes nothing.
  TextBoxGeometry& same = view;
  // Self-move through an alias: the assignment must leave the parts in place rather than clearing
  // them.
  view = std::move(same);
  EXPECT_EQ(view.parts.size(), 2u);
}

// Declared ahead because the tests below use it before its definition further down.
ZyShape2f GeometrySquare(float half);

TEST(TextBoxGeometryTest, NestedOutlinesTakeRole4AndTheirParentsMaterialOnTheBack) {
  // A stroke band (material 1) around its glyph's outline (material 0),
  // and a second glyph outline beside them (material 2).
  ZyShape2f band = GeometrySquare(10.0f).children[0];
  band.materialIndex = 1;
  ZyShape2f inner = GeometrySquare(5.0f).children[0];
  inner.materialIndex = 0;
  band.children.push_back(inner);
  ZyShape2f beside = GeometrySquare(3.0f).children[0];
  // Shifting x by 30 puts this square at 27 to 33, clear of the band's −10 to 10.
  for (auto& p : beside.points) p.x += 30.0f;
  beside.materialIndex = 2;
  ZyShape2f root;
  root.children = {band, beside};
  zytl::matl::ZyMatrix<4, 4, float> at;
  at.Translate(7.0f, 0.0f, 0.0f);
  GeometryPart part;
  // Polygons come out depth first: the band, the outline inside it, then the square beside.
  kavo::lumo::lib::BuildGeometryPart(part, root, at);
  ASSERT_EQ(part.polygons.size(), 3u);
  // Each polygon has its own role: the later outline is not marked inner.
  EXPECT_EQ(part.polygonFlags, (std::vector<int32_t>{11, 7, 11}));
  EXPECT_EQ(part.polygonMaterials, (std::vector<int32_t>{1, 0, 2}));
  // The nested outline's back takes its parent band's material 1 while its front keeps its own 0;
  // top-level contours use one material on both sides.
  EXPECT_EQ(part.polygonBackMaterials, (std::vector<int32_t>{1, 1, 2}));
  // Three squares of four points each, one vertex per point.
  EXPECT_EQ(part.vertices.size(), 12u);
  EXPECT_EQ(part.transform[12], 7.0f);
}

TEST(TextBoxGeometryTest, PluginResultsAreCopiedAndHostileOnesRefused) {
  GeometryFixtureText text;
  TextBoxGeometry input = text.Build(L"Bo");
  const auto call = input.BuildNativeView();

  TextBoxGeometry output;
  {
    // For the scope's lifetime resultContext names output; the callback writes only into the
    // record named there.
    kavo::lumo::lib::PluginGeometryCall scope(call.get(), &output);
    EXPECT_EQ(call->resultContext, &output);
    // Feeding the input's own shape back must give byte-equal parts, so the data is copied out of
    // the plug-in's arrays into output.
    call->result(call.get(), call->shape);
  }
  ASSERT_EQ(output.built, 1);
  ASSERT_EQ(output.parts.size(), input.parts.size());
  for (size_t i = 0; i < input.parts.size(); ++i) EXPECT_TRUE(GeometryPartsEqual(output.parts[i], input.parts[i]));

  // Outside its call, or naming another record: ignored.
  TextBoxGeometry late;
  // Setting resultContext by hand after the scope has ended is not enough: with no call in
  // progress the result is dropped.
  call->resultContext = &late;
  kavo::lumo::lib::ReceivePluginGeometry(call.get(), call->shape);
  EXPECT_EQ(late.built, 0);
  tagKavoGeometryMC other;
  std::memset(&other, 0, sizeof other);
  other.resultContext = &late;
  {
    // Inside an active scope, a result from another record, a null shape or a null record is
    // ignored as well; output keeps the parts from the first delivery.
    kavo::lumo::lib::PluginGeometryCall scope(call.get(), &output);
    kavo::lumo::lib::ReceivePluginGeometry(&other, call->shape);
    kavo::lumo::lib::ReceivePluginGeometry(call.get(), nullptr);
    kavo::lumo::lib::ReceivePluginGeometry(nullptr, call->shape);
  }
  EXPECT_EQ(late.built, 0);
  EXPECT_EQ(output.parts.size(), input.parts.size());

  // Hostile objects, one per case.
  tagKavoGeometryVertex vertices[3] = {
      {{0, 0, 0}, {0, 0, 1}, {0, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 0}}, {{0, 1, 0}, {0, 0, 1}, {0, 0}}};
  // Against three vertices, the second triangle names index 3 and the third −1, so only the first
  // is in range.
  tagKavoGeometryTriangle triangles[3] = {{{0, 1, 2}, 0, 0}, {{0, 1, 3}, 0, 0}, {{-1, 1, 2}, 0, 0}};
  // bad names vertex 5 of three; polygons[2] has a count of 4 but no index array.
  int32_t good[3] = {0, 1, 2}, bad[3] = {0, 5, 2};
  tagKavoGeometryPolygon polygons[3] = {{good, 3, 0, 0, 3}, {bad, 3, 0, 0, 3}, {nullptr, 4, 0, 0, 3}};
  struct Case {
    const char* what;
    tagKavoGeometryObject object;
    size_t vertices, triangles, polygons;
  };
  const auto object = [&](tagKavoGeometryVertex* v, int32_t nv, tagKavoGeometryTriangle* t, int32_t nt,
                          tagKavoGeometryPolygon* p, int32_t np) {
    // Zeroing first leaves every field not set below defined.
    tagKavoGeometryObject o;
    std::memset(&o, 0, sizeof o);
    o.vertices = v;
    o.vertexCount = nv;
    o.triangles = t;
    o.triangleCount = nt;
    o.polygons = p;
    o.polygonCount = np;
    return o;
  };
  // Expected kept counts: out-of-range triangles and polygons are dropped one by one, null
  // vertices with a positive count leave the object empty, negative counts keep nothing, and a
  // polygon with null indices is still kept as one polygon.
  const Case cases[] = {
      {"faithful", object(vertices, 3, triangles, 1, polygons, 1), 3, 1, 1},
      {"out-of-range indices dropped", object(vertices, 3, triangles, 3, polygons, 2), 3, 1, 1},
      {"null vertices, positive count", object(nullptr, 3, triangles, 1, polygons, 1), 0, 0, 0},
      {"negative counts", object(vertices, -1, triangles, -2, polygons, -3), 0, 0, 0},
      {"null triangles and polygons", object(vertices, 3, nullptr, 5, nullptr, 5), 3, 0, 0},
      {"null polygon indices", object(vertices, 3, nullptr, 0, polygons + 2, 1), 3, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tagKavoGeometryObject o = c.object;
    tagKavoGeometryShape shape{&o, 1, 0};
    TextBoxGeometry result;
    // Each case gets its own result and scope, so a refusal in one case cannot leak parts into the
    // next.
    kavo::lumo::lib::PluginGeometryCall scope(call.get(), &result);
    kavo::lumo::lib::ReceivePluginGeometry(call.get(), &shape);
    // Even when every array is refused, the one object still yields one part and the result is
    // marked built.
    ASSERT_EQ(result.built, 1);
    ASSERT_EQ(result.parts.size(), 1u);
    EXPECT_EQ(result.parts[0].vertices.size(), c.vertices);
    EXPECT_EQ(result.parts[0].triangles.size(), c.triangles);
    EXPECT_EQ(result.parts[0].polygons.size(), c.polygons);
    // Flags stay one per polygon in every case, so the two vectors can be walked together.
    EXPECT_EQ(result.parts[0].polygonFlags.size(), c.polygons);
  }
  // A null object array gives no parts whether its count is negative or positive, yet the result
  // is still marked built.
  for (const int32_t count : {-1, 3}) {
    tagKavoGeometryShape shape{nullptr, count, 0};
    TextBoxGeometry result;
    kavo::lumo::lib::PluginGeometryCall scope(call.get(), &result);
    kavo::lumo::lib::ReceivePluginGeometry(call.get(), &shape);
    EXPECT_EQ(result.built, 1);
    EXPECT_TRUE(result.parts.empty());
  }
}

TEST(TextBoxGeometryTest, CapsCoverTheGlyphsAndTheBackCapUsesTheMirroredBasis) {
  GeometryFixtureText text;
  TextBoxGeometry g = text.Build(L"BO8");
  ASSERT_EQ(g.parts.size(), 3u);
  std::vector<double> fill;
  // The reference area per glyph is the signed contour sum, so the holes in B, O and 8 are
  // subtracted.
  for (const GeometryPart& part : g.parts) {
    double area = 0.0;
    for (const auto& polygon : part.polygons) area += GeometryPolygonArea(part, polygon);
    fill.push_back(area);
  }
  g.BuildNativeView();
  kavo::lumo::lib::TessellateCaps(g);
  // Caps replace the polygons, so the view built just above, which points into them, is dropped.
  EXPECT_EQ(g.nativeCall, nullptr);
  for (size_t i = 0; i < g.parts.size(); ++i) {
    const GeometryPart& part = g.parts[i];
    EXPECT_TRUE(part.polygons.empty());
    EXPECT_TRUE(part.polygonFlags.empty());
    double area = 0.0;
    for (const auto& t : part.triangles) {
      const double a = GeometryTriangleArea(part, t);
      // Up to rounding, every cap triangle must wind counter-clockwise seen from +z.
      EXPECT_GE(a, -1e-4);
      area += a;
      EXPECT_EQ(part.vertices[static_cast<size_t>(t.indices[0])].normal[2], 1.0f);
    }
    EXPECT_GT(fill[i], 10.0);
    // Triangle areas must add up to the contour area within one part in ten thousand, so the holes
    // stay open and no triangles overlap.
    EXPECT_NEAR(area, fill[i], 1e-4 * fill[i]) << i;
  }

  // The bases: front (0, 0, 1) and mirrored back (0, 0, -1), and for other
  // normals two unit axes at right angles spanning the plane.
  GeoVec e1, e2;
  // For +z, e1 = x and e2 = y; for −z, e1 turns to −x, so e1 × e2 = (−1,0,0) × (0,1,0) = (0,0,−1)
  // still equals the normal.
  kavo::lumo::lib::PlaneBasis({0, 0, 1}, e1, e2);
  EXPECT_EQ(e1.x, 1.0f);
  EXPECT_EQ(e2.y, 1.0f);
  kavo::lumo::lib::PlaneBasis({0, 0, -1}, e1, e2);
  EXPECT_EQ(e1.x, -1.0f);
  EXPECT_EQ(e2.y, 1.0f);
  // All four normals are unit length: 0.36 + 0.64 = 1 and 0.2304 + 0.36 + 0.4096 = 1.
  const GeoVec normals[] = {{1, 0, 0}, {0, 1, 0}, {0.6f, 0, 0.8f}, {0.48f, 0.6f, 0.64f}};
  for (const GeoVec& n : normals) {
    kavo::lumo::lib::PlaneBasis(n, e1, e2);
    // Both axes must be unit length and perpendicular to each other, and e1 perpendicular to the
    // normal.
    EXPECT_NEAR(e1.x * e1.x + e1.y * e1.y + e1.z * e1.z, 1.0, 1e-6);
    EXPECT_NEAR(e2.x * e2.x + e2.y * e2.y + e2.z * e2.z, 1.0, 1e-6);
    EXPECT_NEAR(e1.x * e2.x + e1.y * e2.y + e1.z * e2.z, 0.0, 1e-6);
    EXPECT_NEAR(e1.x * n.x + e1.y * n.y + e1.z * n.z, 0.0, 1e-6);
  }

  // A plug-in part whose square carries flag 1 only, wound counter-clockwise
  // seen from behind: on the back plane, at its own points, facing back.
  TextBoxGeometry back;
  back.parts.emplace_back();
  GeometryPart& p = back.parts[0];
  // A 4 by 4 square shifted to x 10 to 14 at z = 2; seen from +z, the order (0,0), (0,4), (4,4),
  // (4,0) runs clockwise.
  for (const auto& xy : {std::pair<float, float>{0, 0}, {0, 4}, {4, 4}, {4, 0}})
    p.vertices.push_back({{xy.first + 10.0f, xy.second, 2.0f}, {0, 0, -1}, {0, 0}});
  // The empty second polygon must be skipped without triangles and without error.
  p.polygons = {{0, 1, 2, 3}, {}};
  p.polygonFlags = {1, 1};
  p.polygonMaterials = {5, 5};
  p.polygonBackMaterials = {5, 5};
  kavo::lumo::lib::TessellateCaps(back);
  // Two triangles for the square and none for the empty polygon.
  ASSERT_EQ(p.triangles.size(), 2u);
  double area = 0.0;
  for (const auto& t : p.triangles) {
    EXPECT_EQ(t.frontMaterial, 5);
    area += std::abs(GeometryTriangleArea(p, t));
    for (int32_t k : t.indices) {
      const auto& v = p.vertices[static_cast<size_t>(k)];
      // Cap vertices are appended after the four originals, which stay untouched.
      EXPECT_GE(k, 4);
      EXPECT_EQ(v.normal[2], -1.0f);
      EXPECT_NEAR(v.position[2], 2.0f, 1e-6);
      EXPECT_TRUE(v.position[0] > 9.99f && v.position[0] < 14.01f) << v.position[0];
    }
  }
  // Together the triangles cover exactly the 4 × 4 = 16 square.
  EXPECT_NEAR(area, 16.0, 1e-4);

  // Fewer than three indices: vertices but no triangles.
  GeometryPart small;
  kavo::lumo::lib::OutlineMesh two;
  two.vertices = {{0, 0}, {1, 1}};
  // Only two mesh vertices and no indices: the vertices are still copied into the part, but no
  // triangle can form.
  kavo::lumo::lib::AppendCapTriangles(small, two, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0});
  EXPECT_EQ(small.vertices.size(), 2u);
  EXPECT_TRUE(small.triangles.empty());
}

// Counter-clockwise square centred on the origin with sides of 2 × half, placed as the only child
// of an empty root.
ZyShape2f GeometrySquare(float half) {
  zytl::geometry::ZyPath2f path;
  path.points = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  path.orientation = zytl::geometry::kCounterClockwise;
  zytl::geometry::UpdatePolygonBounds(path);
  ZyShape2f root;
  root.children.emplace_back(path);
  return root;
}

// Down the first-child chain from the root's first child: (half width,
// material) per level.
std::vector<std::pair<float, int32_t>> GeometryChain(const ZyShape2f& root) {
  std::vector<std::pair<float, int32_t>> chain;
  const ZyShape2f* s = root.children.empty() ? nullptr : &root.children[0];
  while (s) {
    float half = 0.0f;
    // For a square centred on the origin, the largest x is its half width.
    for (const auto& p : s->points) half = std::max(half, p.x);
    chain.push_back({half, s->materialIndex});
    // Only the first child at each level is followed, so a sibling band is not listed.
    s = s->children.empty() ? nullptr : &s->children[0];
  }
  return chain;
}

TEST(TextBoxGeometryTest, StrokeBandsNestByLocationAndColoursShareMaterials) {
  const KavoColor fillColour(1, 1, 1, 1), c1(1, 0, 0, 1), c2(0, 0, 1, 1);
  struct Row {
    int32_t location;
    // Half widths (square of half 10) and materials: 0 fill, 1 c1, 2 c2.
    std::vector<std::pair<float, int32_t>> chain;
  };
  // Stroke widths give each band's outer distance from the glyph edge, so c2's band is 3 wide.
  // Location 0: c1 10 to 12, c2 12 to 15. Location 1: c1 8 to 10, c2 5 to 8, fill inside 5.
  // Location 2: c1 straddles the edge at 9 to 11, and c2 lies at 11 to 14 outside and 6 to 9
  // inside.
  const Row rows[] = {
      {0, {{15, 2}, {12, 1}, {10, 0}}},
      {1, {{10, 1}, {8, 2}, {5, 0}}},
      {2, {{14, 2}, {11, 1}, {9, 2}, {6, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.location);
    kavo::lumo::lib::Materials materials;
    // The fill takes material 0, and the colours are added in order, so c1 and c2 get 1 and 2
    // before stacking.
    const int32_t t = kavo::lumo::lib::FindOrAddColorMaterial(materials, fillColour);
    ASSERT_EQ(kavo::lumo::lib::FindOrAddColorMaterial(materials, c1), 1);
    ASSERT_EQ(kavo::lumo::lib::FindOrAddColorMaterial(materials, c2), 2);
    ZyShape2f fill = GeometrySquare(10.0f);
    fill.SetMaterialIndex(t);
    const ZyShape2f nested =
        kavo::lumo::lib::StackGlyphStrokes(fill, t, fillColour, {{2.0f, c1}, {5.0f, c2}}, row.location, materials);
    EXPECT_EQ(materials.size(), 3u);  // every colour found again, none added
    const auto chain = GeometryChain(nested);
    ASSERT_EQ(chain.size(), row.chain.size());
    for (size_t i = 0; i < chain.size(); ++i) {
      EXPECT_NEAR(chain[i].first, row.chain[i].first, 0.01f) << i;
      EXPECT_EQ(chain[i].second, row.chain[i].second) << i;
    }
  }
  // An outline colour equal to the fill's: at location 0 its band takes the
  // fill's place.
  kavo::lumo::lib::Materials materials;
  const int32_t t = kavo::lumo::lib::FindOrAddColorMaterial(materials, fillColour);
  ZyShape2f fill = GeometrySquare(10.0f);
  fill.SetMaterialIndex(t);
  // One level of half width 10 + 3 = 13 is left, and the band's material is the fill's own, found
  // again rather than added.
  const auto chain = GeometryChain(
      kavo::lumo::lib::StackGlyphStrokes(fill, t, fillColour, {{3.0f, fillColour}}, 0, materials));
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_NEAR(chain[0].first, 13.0f, 0.01f);
  EXPECT_EQ(materials.size(), 1u);
}

// Recursive exact comparison of points, material, orientation and children; float equality is
// exact, so both sides must come from the same contours.
bool GeometrySameShape(const ZyShape2f& a, const ZyShape2f& b) {
  if (a.points.size() != b.points.size() || a.children.size() != b.children.size() ||
      a.materialIndex != b.materialIndex || a.orientation != b.orientation)
    return false;
  for (size_t i = 0; i < a.points.size(); ++i)
    if (a.points[i].x != b.points[i].x || a.points[i].y != b.points[i].y) return false;
  for (size_t i = 0; i < a.children.size(); ++i)
    if (!GeometrySameShape(a.children[i], b.children[i])) return false;
  return true;
}

// Widens x0 and x1 over every point in the tree; callers seed them with 1e9 and −1e9, so the first
// point sets both.
void GeometryXExtent(const ZyShape2f& s, float& x0, float& x1) {
  for (const auto& p : s.points) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
  for (const auto& c : s.children) GeometryXExtent(c, x0, x1);
}

// The shapes handed to geometry effects and plug-ins nest a glyph's stroke
// outlines at its format's stroke location, as the flat drawing does: a
// laid-out "O" collected through CollectGlyphShapes equals its fill stacked
// by StackGlyphStrokes at that location, and reaches as far out as the
// outlines lie outside its edge there (all 5 px of them, none, or all but
// half the first).
TEST(TextBoxGeometryTest, CollectedGlyphsStackTheirStrokesAtTheFormatsLocation) {
  using kavo::lumo::lib::GlyphStroke;
  using kavo::lumo::lib::Materials;
  auto font = kavo::lumo::CreateFreeTypeFont(
      pendrel::test::MakeFontCache({pendrel::test::DejaVuFontPath("DejaVuSans.ttf")}), 4096);
  const KavoColor fillColour(0.2f, 0.4f, 0.6f, 1.0f), c1(1, 0, 0, 1), c2(0, 0, 1, 0.5f);
  const struct {
    const char* what;
    bool formatted;
    int32_t location;
    float reach;
  } rows[] = {
      {"under", true, 0, 5.0f},
      {"inside", true, 1, 0.0f},
      {"centred", true, 2, 4.0f},
      {"no format", false, 0, 0.0f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto format = TextTokenFormat::Create(64, L"DejaVu Sans");
    format->SetPostScriptName(L"DejaVuSans");
    format->SetFullName(L"DejaVu Sans");
    format->SetColor(fillColour);
    // The outlines are given by their own widths 2 and 3; the expected stack below uses 2 and 5,
    // the distances those widths add up to.
    format->SetOutlines({{2.0f, c1}, {3.0f, c2}});
    format->SetStroke(static_cast<TextTokenFormat::StrokeLocation>(row.location));
    auto box = TextBox::FromText(L"O", format);
    kavo::lumo::lib::TextBoxLayout layout(*font, box, nullptr);
    const zytl::matl::ZyMatrix<4, 4, float> identity;
    layout.PlaceGlyphs(box, {}, identity, identity, 0, 0);
    ASSERT_EQ(layout.paragraphs.size(), 1u);
    ASSERT_EQ(layout.paragraphs[0].lines.size(), 1u);
    ASSERT_EQ(layout.paragraphs[0].lines[0].runs.size(), 1u);
    ASSERT_EQ(layout.paragraphs[0].lines[0].runs[0].glyphs.size(), 1u);
    kavo::lumo::lib::LayoutGlyph glyph = layout.paragraphs[0].lines[0].runs[0].glyphs[0];
    // With no format, the collector uses no strokes and a fill colour of (0, 0, 0, 0), as the
    // expected values below assume.
    if (!row.formatted) glyph.format = nullptr;

    std::vector<ZyShape2f> shapes;
    std::vector<zytl::matl::ZyMatrix<4, 4, float>> matrices;
    Materials materials;
    kavo::lumo::lib::GlyphShapeCollector collector;
    // The collector writes shapes, matrices and materials through these pointers, so the vectors
    // must outlive the call.
    collector.freeTypeFont = font.get();
    collector.modelMatrix = &identity;
    collector.glyphMatrices = &matrices;
    collector.materials = &materials;
    collector.shapes = &shapes;
    kavo::lumo::lib::CollectGlyphShapes(collector, glyph);
    ASSERT_EQ(shapes.size(), 1u);

    Materials expectedMaterials;
    const KavoColor colour = row.formatted ? fillColour : KavoColor(0, 0, 0, 0);
    const int32_t t = kavo::lumo::lib::FindOrAddColorMaterial(expectedMaterials, colour);
    // The expected tree starts from the same outline the collector reads, so the points can be
    // compared exactly.
    ZyShape2f fill = glyph.outline->ContourTree();
    fill.SetMaterialIndex(t);
    const std::vector<GlyphStroke> strokes =
        row.formatted ? std::vector<GlyphStroke>{{2.0f, c1}, {5.0f, c2}} : std::vector<GlyphStroke>{};
    const ZyShape2f expected =
        kavo::lumo::lib::StackGlyphStrokes(fill, t, colour, strokes, row.location, expectedMaterials);
    EXPECT_TRUE(GeometrySameShape(shapes[0], expected));
    ASSERT_EQ(materials.size(), expectedMaterials.size());
    // Green is left out; red, blue and alpha alone already tell the fill, c1, c2 and the
    // transparent colour apart.
    for (size_t i = 0; i < materials.size(); ++i) {
      ASSERT_EQ(materials[i]->colors.size(), 1u);
      EXPECT_FLOAT_EQ(materials[i]->colors[0].r, expectedMaterials[i]->colors[0].r) << i;
      EXPECT_FLOAT_EQ(materials[i]->colors[0].b, expectedMaterials[i]->colors[0].b) << i;
      EXPECT_FLOAT_EQ(materials[i]->colors[0].a, expectedMaterials[i]->colors[0].a) << i;
    }

    // The extents are seeded far outside any glyph, so the first point sets them.
    float f0 = 1e9f, f1 = -1e9f, s0 = 1e9f, s1 = -1e9f;
    GeometryXExtent(fill, f0, f1);
    GeometryXExtent(shapes[0], s0, s1);
    // The stack's reach past the fill on each side: all 5 px under, none inside, 5 − 2 / 2 = 4
    // centred, and none with no format.
    EXPECT_NEAR(f0 - s0, row.reach, 0.1f);
    EXPECT_NEAR(s1 - f1, row.reach, 0.1f);
  }
}

}  // namespace
