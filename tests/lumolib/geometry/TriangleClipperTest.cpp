// Triangle clipper: vertex layouts, the 2D segment and overlap tests, the
// frustum clip of segments, the window projection and the subdivision
// oracle (pieces clipped to the window sum to the parent, keep its winding,
// and carry the generator's texture coordinates and colours).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "modules/lumo/lumolib/geometry/Segments2D.h"
#include "modules/lumo/lumolib/geometry/TriangleClipper.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"

namespace kavo::lumo::lib {
namespace {

using Color = kavo::project::KavoColor;

// This is the window size in pixels, matched by the aspect ratio and the 540-pixel half height
// that PixelCamera uses.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A 1920x1080 camera whose z = 0 plane maps one unit to one pixel.
std::shared_ptr<PerspectiveViewFrustum> PixelCamera() {
  const float fov = 0.8f;
  // At this distance the half height of 540 subtends half the field of view: tan(0.4) ≈ 0.4228
  // gives about 1277.2. The eye sits over the window centre (960, 540).
  const float distance = 540.0f / std::tan(fov / 2);
  return PerspectiveViewFrustum::ConstructWithEye({960, 540, distance}, 0, 0, 0, Vector3(), 1.0f, 10000.0f, fov,
                                                  1920.0f / 1080.0f);
}

TEST(TriangleClipper, WordCountsPerLayout) {
  auto mode = TextureEnvMode::Create(3);
  MaterialProperties material;
  struct Case {
    const char* name;
    TriangleClipper clipper;
    int words;
  };
  // Case holds its clipper by value, so each push_back copies c. Later Init calls on c therefore
  // leave the cases already stored unchanged.
  std::vector<Case> cases;
  TriangleClipper c;
  c.Init(false, 200, false, false);
  // Each expected count is the sum of the blocks the layout enables. For example, '3d tex colour'
  // is the five words of '3d tex' plus four, and 'ctor normal' is three more than 'ctor'.
  cases.push_back({"2d", c, 2});
  c.Init(false, 200, true, false);
  cases.push_back({"3d", c, 3});
  c.Init(true, 200, true, true);
  cases.push_back({"3d tex", c, 5});
  c.writeColors = 1;
  cases.push_back({"3d tex colour", c, 9});
  c.InitForQuad(false, true, nullptr, 0);
  cases.push_back({"quad", c, 4});
  c.InitForQuad(false, true, mode.get(), 1);
  cases.push_back({"quad mode", c, 10});
  cases.push_back({"ctor", TriangleClipper(false, true, 0, Vector3(), nullptr, nullptr, true, true), 5});
  cases.push_back({"ctor normal", TriangleClipper(false, true, 0, Vector3(0, 0, 1), nullptr, nullptr, true, true), 8});
  cases.push_back({"ctor all", TriangleClipper(false, true, 0, Vector3(0, 0, 1), mode.get(), &material, true, true), 24});
  TriangleClipper full(false, true, 0, Vector3(0, 0, 1), mode.get(), &material, true, true);
  full.writeColors = 1;
  cases.push_back({"everything", full, 28});
  const Point3 v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const Point2 t[3] = {{0, 0}, {1, 0}, {0, 1}};
  const Color col[3];
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.clipper.WordsPerVertex(), k.words);
    std::vector<float> out;
    // Every layout emits the three vertices of the unclipped triangle, so the output is exactly
    // three times that layout's width.
    EXPECT_EQ(k.clipper.EmitTriangle(false, v, t, col, 2.0f, 3.0f, out), 3);
    EXPECT_EQ(out.size(), static_cast<size_t>(3 * k.words));
  }
  // Mode 3 is the integer word 3; the texture coordinate is scaled.
  std::vector<float> out;
  c.InitForQuad(false, false, mode.get(), 1);
  c.EmitTriangle(false, v, t, col, 2.0f, 3.0f, out);
  int32_t word;
  // The mode is stored as the bits of an int32 in a float slot, so it is read back with memcpy
  // rather than by converting the float.
  std::memcpy(&word, &out[4], sizeof word);
  EXPECT_EQ(word, 3);
  EXPECT_EQ(out[5], 1.0f);
  EXPECT_EQ(out[12], 2.0f);  // second vertex u = 1 x 2
}

TEST(TriangleClipper, LightingAndShadowWords) {
  struct Case {
    bool illuminated, billboarded, lighting, receive, shadow;
    int kind;
    float lightingWord, shadowWord;
  } cases[] = {
      {true, false, true, true, true, 0, 1.0f, 1.0f},   {true, false, true, true, false, 1, 0.4f, 0.0f},
      {true, true, true, false, true, 0, 0.8f, 0.0f},   {true, true, true, true, true, 2, 0.6f, 1.0f},
      {true, false, false, true, true, 0, 0.0f, 1.0f},  {false, true, true, false, false, 0, 0.0f, 0.0f},
  };
  // In these rows shadowWord is 1 only when receiveShadows and the shadow flag are both set.
  // lightingWord is 0 whenever the material is not illuminated or the lighting flag is off;
  // otherwise it varies with kind and billboarding. Ambient is copied in every row.
  for (const Case& c : cases) {
    MaterialProperties m;
    m.illuminated = c.illuminated;
    m.billboardedLights = c.billboarded;
    m.receiveShadows = c.receive;
    m.ambient = 0.25f;
    const TriangleClipper clipper(false, false, c.kind, Vector3(), nullptr, &m, c.lighting, c.shadow);
    EXPECT_EQ(clipper.lightingWord, c.lightingWord);
    EXPECT_EQ(clipper.shadowWord, c.shadowWord);
    EXPECT_EQ(clipper.ambient, 0.25f);
  }
}

TEST(Segments2D, IntersectSegmentsTable) {
  struct Case {
    const char* name;
    Point2 a0, a1, b0, b1;
    int result;
    Point2 at;
    bool segmentsIntersect;
  } cases[] = {
      {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 1, {1, 1}, true},
      {"T-touch", {0, 0}, {2, 0}, {1, 0}, {1, 2}, 1, {1, 0}, true},
      {"miss", {0, 0}, {1, 1}, {3, 0}, {2, 1}, 0, {}, false},
      {"collinear overlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, 2, {}, true},
      {"collinear end touch", {0, 0}, {1, 0}, {1, 0}, {3, 0}, 2, {}, true},
      {"collinear apart", {0, 0}, {1, 0}, {2, 0}, {3, 0}, 0, {}, false},
      {"parallel apart", {0, 0}, {2, 0}, {0, 1}, {2, 1}, 0, {}, false},
      {"degenerate on segment", {0, 0}, {2, 0}, {1, 0}, {1, 0}, 2, {}, false},
      {"degenerate apart", {0, 0}, {2, 0}, {1, 1}, {1, 1}, 0, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This is a sentinel. For every result other than 1, the point must be left untouched, which
    // the else branch checks through x.
    Point2 out{-7, -7};
    // Result 1 is one crossing point written to out. Result 2 is collinear contact, including a
    // point-like segment lying on the other, and 0 is no contact.
    EXPECT_EQ(IntersectSegments(c.a0, c.a1, c.b0, c.b1, &out), c.result);
    if (c.result == 1) {
      EXPECT_NEAR(out.x, c.at.x, 1e-5f);
      EXPECT_NEAR(out.y, c.at.y, 1e-5f);
    } else {
      EXPECT_EQ(out.x, -7.0f);
    }
    EXPECT_EQ(Point::SegmentsIntersect(c.a0, c.a1, c.b0, c.b1), c.segmentsIntersect);
  }
  // (3, 4) lies past the end (2, 0), so the distance is to that end: sqrt(1 + 16) ≈ 4.1231056. (1,
  // -3) projects inside the segment, giving the perpendicular distance 3.
  EXPECT_NEAR(PointSegmentDistance({0, 0}, {2, 0}, {3, 4}), 4.1231056f, 1e-5f);
  EXPECT_NEAR(PointSegmentDistance({0, 0}, {2, 0}, {1, -3}), 3.0f, 1e-5f);
}

TEST(Segments2D, OrientationToleranceAndNaN) {
  const Point2 a{0, 0}, b{1, 0};
  struct Case {
    Point2 p;
    int side;
  } cases[] = {{{0.5f, 0.00001f}, 0},  {{0.5f, -0.00001f}, 0}, {{0.5f, 0.00002f}, 1},
               {{0.5f, -0.00002f}, 2}, {{0.5f, std::nanf("")}, 0}, {{INFINITY, INFINITY}, 0}};
  // With a = (0, 0) and b = (1, 0), a point 1e-5 off the line still counts as on it (0). A point
  // 2e-5 above is side 1 and 2e-5 below is side 2. NaN and infinite points also give 0.
  for (const Case& c : cases) EXPECT_EQ(Point::Orientation(c.p, a, b), c.side) << c.p.x << " " << c.p.y;
}

TEST(Segments2D, TriangleOverlapsQuadTable) {
  const Point2 quad[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  struct Case {
    const char* name;
    Point2 t[3];
    bool overlaps;
  } cases[] = {
      {"inside", {{1, 1}, {5, 1}, {1, 5}}, true},
      {"around", {{-100, -100}, {100, -100}, {0, 100}}, true},
      {"edges cross only", {{-5, 4}, {15, 4}, {5, 30}}, true},
      {"corner touch", {{10, 10}, {20, 10}, {20, 20}}, true},
      {"apart", {{20, 20}, {30, 20}, {20, 30}}, false},
      {"point inside", {{5, 5}, {5, 5}, {5, 5}}, true},
      {"point outside", {{50, 5}, {50, 5}, {50, 5}}, false},
      {"NaN", {{std::nanf(""), 1}, {5, 1}, {1, 5}}, true},
  };
  // Touching at a corner, enclosing the quad, crossing edges with no vertex inside, and a
  // point-like triangle inside all count as overlap. The NaN row expects true.
  for (const Case& c : cases) EXPECT_EQ(TriangleOverlapsQuad(c.t, quad), c.overlaps) << c.name;
}

TEST(TriangleClipper, SegmentClipAndWindowProjection) {
  // With an identity eye matrix the camera looks down -z, with near 1, far 100, aspect 1 and a
  // 90-degree field, so the side planes are |x| = -z and |y| = -z.
  const auto f = PerspectiveViewFrustum::Construct(Matrix4(), 1.0f, 100.0f, 1.0f, 3.14159265f / 2);
  Point3 a{0, 0, -10}, b{0, 0, 5};
  // The two flags say which ends lie inside. a at z = -10 is inside, and b behind the eye is moved
  // onto the near plane at z = -1.
  EXPECT_TRUE(ClipSegmentToFrustum(*f, true, false, a, b));
  EXPECT_NEAR(b.z, -1.0f, 1e-4f);
  EXPECT_NEAR(a.z, -10.0f, 1e-6f);
  // Both outside: each end moves to the plane nearest it.
  Point3 c{0, 0, -200}, d{0, 0, -0.7f};
  EXPECT_TRUE(ClipSegmentToFrustum(*f, false, false, c, d));
  EXPECT_NEAR(c.z, -100.0f, 1e-2f);
  EXPECT_NEAR(d.z, -1.0f, 1e-4f);
  Point3 e{0, 0, -5}, g{0, 0, -6};
  // With both ends flagged inside, the call returns false.
  EXPECT_FALSE(ClipSegmentToFrustum(*f, true, true, e, g));

  // A point on the axis lands at the window centre, which is (50, 25) for a 100 by 50 window.
  const Point3 front = ProjectToWindow(100, 50, f->ClipMatrix(), {0, 0, -10});
  EXPECT_NEAR(front.x, 50.0f, 1e-4f);
  EXPECT_NEAR(front.y, 25.0f, 1e-4f);
  // A point behind the eye lands far outside the window instead of near its centre.
  const Point3 behind = ProjectToWindow(100, 50, f->ClipMatrix(), {0.5f, 0.5f, 10});
  EXPECT_GT(std::fabs(behind.x), 1e4f);
  EXPECT_GT(std::fabs(behind.y), 1e4f);
  EXPECT_NEAR(PointLineDistance({0, 3, 0}, {-1, 0, 0}, {1, 0, 0}), 3.0f, 1e-5f);
  // When both line points coincide the result is 0, not the distance to that point, which would be
  // sqrt(10).
  EXPECT_EQ(PointLineDistance({0, 3, 0}, {1, 0, 0}, {1, 0, 0}), 0.0f);
}

// A segment lying within 0.001 of a plane is not cut by that plane (its ends
// count as inside there); the other planes still clip it. One lying farther
// out is outside and clipped to nothing visible.
TEST(TriangleClipper, SegmentClipInPlaneTolerance) {
  const auto f = PerspectiveViewFrustum::Construct(Matrix4(), 1.0f, 100.0f, 1.0f, 3.14159265f / 2);
  struct Case {
    const char* name;
    float outside;  // distance outside the near plane, along its outward normal
    bool aInside;
  } cases[] = {
      {"on the plane", 0.0f, true},          {"just outside", 0.0005f, true},  {"just inside", -0.0005f, true},
      {"inside, clear of it", -0.002f, true}, {"beyond the tolerance", 0.002f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The near plane is z = -1 with outward normal +z, so a positive offset moves the ends toward
    // the eye. For example, 'beyond the tolerance' puts them at z = -0.998.
    const float z = -1.0f + c.outside;
    // The point test of the subdivision agrees about the first end.
    EXPECT_EQ(f->TestPointsAgainstPlanes({0, 0, z}, 0.001f), c.aInside);
    // b at x = 5 is far outside the right plane x = -z, which lies at x ≈ 1 at this depth.
    Point3 a{0, 0, z}, b{5, 0, z};
    ASSERT_FALSE(f->TestPointsAgainstPlanes(b, 0.001f));
    EXPECT_TRUE(ClipSegmentToFrustum(*f, c.aInside, false, a, b));
    // The right plane x = -z cuts it.
    EXPECT_NEAR(b.x, -z, 1e-4f);
    EXPECT_NEAR(b.z, z, 1e-6f);
    // An end flagged inside stays at x = 0. An end outside the near plane is moved onto the right
    // plane too, so the segment shrinks to the single point x = -z.
    EXPECT_NEAR(a.x, c.aInside ? 0.0f : -z, 1e-4f);
    EXPECT_NEAR(a.z, z, 1e-6f);
  }
}

// ---- subdivision oracle ----

struct Vertex {
  Point3 p;
  Point2 t;
  float rgba[4];
};

std::vector<Vertex> ReadVertices(const std::vector<float>& out) {
  std::vector<Vertex> v;
  // Each vertex is nine words, the '3d tex colour' layout: position 3, texture 2, colour 4. A
  // trailing partial vertex is ignored.
  for (size_t i = 0; i + 9 <= out.size(); i += 9)
    v.push_back({{out[i], out[i + 1], out[i + 2]}, {out[i + 3], out[i + 4]}, {out[i + 5], out[i + 6], out[i + 7], out[i + 8]}});
  return v;
}

using Poly = std::vector<Point2>;

Poly ClipToWindow(Poly poly) {
  // This is one pass of polygon clipping against a single window edge. Each inside vertex is kept
  // and each edge crossing the bound adds its crossing point, so the output stays in boundary
  // order.
  auto clipEdge = [](const Poly& in, int axis, float bound, bool keepBelow) {
    Poly out;
    auto value = [&](const Point2& p) { return axis == 0 ? p.x : p.y; };
    auto inside = [&](const Point2& p) { return keepBelow ? value(p) <= bound : value(p) >= bound; };
    for (size_t i = 0; i < in.size(); ++i) {
      const Point2& a = in[i];
      // With an empty polygon the loop body never runs, so the modulo by zero is never evaluated.
      const Point2& b = in[(i + 1) % in.size()];
      if (inside(a)) out.push_back(a);
      if (inside(a) != inside(b)) {
        // inside(a) differs from inside(b), so value(b) - value(a) is not zero here. t is the
        // fraction from a to b: for example, a.x = -10 and b.x = 30 against bound 0 give t = 0.25.
        const float t = (bound - value(a)) / (value(b) - value(a));
        out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
      }
    }
    return out;
  };
  // The four passes keep 0 ≤ x ≤ 1920 and 0 ≤ y ≤ 1080, inclusive at each edge.
  poly = clipEdge(poly, 0, 0.0f, false);
  poly = clipEdge(poly, 0, static_cast<float>(kWidth), true);
  poly = clipEdge(poly, 1, 0.0f, false);
  return clipEdge(poly, 1, static_cast<float>(kHeight), true);
}

double SignedArea(const Poly& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const Point2& u = p[i];
    const Point2& w = p[(i + 1) % p.size()];
    // The shoelace sum is kept in double so products of large pixel coordinates keep their
    // precision. (0,0), (1,0), (0,1) gives +0.5, and reversing the order flips the sign, which is
    // how the tests compare winding.
    a += static_cast<double>(u.x) * w.y - static_cast<double>(w.x) * u.y;
  }
  return a / 2;
}

Poly Window(const Matrix4& m, const Point3* v) {
  Poly p;
  for (int i = 0; i < 3; ++i) {
    // The projected depth is dropped; only window x and y enter the area and winding checks.
    const Point3 q = ProjectToWindow(kWidth, kHeight, m, v[i]);
    p.push_back({q.x, q.y});
  }
  return p;
}

TEST(TriangleClipper, RightTriangleOf400PxEndsWithEdgesOf200Px) {
  const auto camera = PixelCamera();
  const Matrix4 m = camera->ClipMatrix();
  TriangleClipper clipper;
  // This layout is position plus texture coordinates, five words per vertex. The 200 is the edge
  // bound in pixels that the checks below apply.
  clipper.Init(true, 200, true, true);
  const Point3 v[3] = {{700, 300, 0}, {1100, 300, 0}, {700, 700, 0}};
  const Point2 t[3] = {{0, 0}, {1, 0}, {0, 1}};
  const Color c[3];
  // The fourth corner completes the parallelogram, v1 + (v2 - v0) = (1100, 700), with texture
  // coordinate (1, 1). The generator therefore agrees with t at the three vertices.
  const AffineCoordGenerator gen(1, 1, {v[0], v[1], v[2], v[1] + (v[2] - v[0])},
                                 {Point2{0, 0}, Point2{1, 0}, Point2{0, 1}, Point2{1, 1}});
  const Poly parent = Window(m, v);
  // The whole triangle is in view, so subdividing with the camera's frustum or with none must meet
  // the same bounds.
  for (const ViewFrustum* f : {static_cast<const ViewFrustum*>(camera.get()), static_cast<const ViewFrustum*>(nullptr)}) {
    SCOPED_TRACE(f ? "frustum" : "window");
    std::vector<float> out;
    const int n = clipper.Subdivide(false, 0, m, kWidth, kHeight, f, v, t, c, 1, 1, &gen, out);
    // At least four pieces with legs of 200 px, each cut across its 283-px
    // edge; legs that round a hair over 200 px are cut once more.
    EXPECT_GE(n, 24);
    EXPECT_LE(n, 48);
    ASSERT_EQ(out.size(), static_cast<size_t>(n) * 5);
    double area = 0;
    for (int k = 0; k < n; k += 3) {
      Point3 piece[3];
      for (int i = 0; i < 3; ++i) piece[i] = {out[(k + i) * 5], out[(k + i) * 5 + 1], out[(k + i) * 5 + 2]};
      const Poly w = Window(m, piece);
      const double s = SignedArea(w);
      // Every piece must keep the parent's winding, and the signed areas must add back to the
      // parent's within 0.1 percent.
      EXPECT_EQ(s > 0, SignedArea(parent) > 0);
      area += s;
      for (int e = 0; e < 3; ++e) {
        const Point3 a = ProjectToWindow(kWidth, kHeight, m, piece[e]);
        const Point3 b = ProjectToWindow(kWidth, kHeight, m, piece[(e + 1) % 3]);
        EXPECT_LE(std::sqrt(vec::Dot(b - a, b - a)), 200.0f + 1e-3f) << "piece " << k / 3 << " edge " << e;
      }
    }
    EXPECT_NEAR(area, SignedArea(parent), 1e-3 * std::fabs(SignedArea(parent)));
  }
}

TEST(TriangleClipper, SubdivisionOracleOnSeededTriangles) {
  const auto camera = PixelCamera();
  const Matrix4 m = camera->ClipMatrix();
  const Matrix4 eye = camera->EyeMatrix();
  std::mt19937 rng(30103);
  std::uniform_real_distribution<float> nd(-1.6f, 1.6f), depth(2.0f, 9000.0f), moderate(500.0f, 3000.0f);
  int split = 0;
  for (int trial = 0; trial < 60; ++trial) {
    // Even trials pass the frustum; odd ones clip only to the window.
    const bool withFrustum = trial % 2 == 0;
    // Over a depth ratio of thousands, halving in world space cannot bring
    // the far pieces under the limit within ten levels: the edge check only
    // runs on moderate depth ranges.
    const bool moderateDepth = trial % 4 >= 2;
    // Vertices in eye space between near and far, spread beyond the view.
    Point3 v[3];
    for (Point3& p : v) {
      const float z = moderateDepth ? moderate(rng) : depth(rng);
      // 0.75 and 0.42 are close to the view's half width and half height per unit depth: tan 0.4 ≈
      // 0.423, and times the aspect 1.78 ≈ 0.75. So nd in ±1.6 places vertices up to 1.6 times
      // beyond each edge.
      p = eye.TransformPoint({nd(rng) * z * 0.75f, nd(rng) * z * 0.42f, -z});
    }
    const AffineCoordGenerator gen(1, 1, {v[0], v[1], v[2], v[1] + (v[2] - v[0])},
                                   {Point2{0, 0}, Point2{1, 0}, Point2{0, 1}, Point2{1, 1}});
    TriangleClipper clipper;
    clipper.Init(true, 200, true, true);
    // Colours add four words per vertex, nine in all, which is what ReadVertices expects.
    clipper.writeColors = 1;
    clipper.cornerColors[0] = Color(1, 0, 0, 1);
    clipper.cornerColors[1] = Color(0, 1, 0, 0.5f);
    clipper.cornerColors[2] = Color(0, 0, 1, 0);
    const Point2 t[3] = {{0, 0}, {1, 0}, {0, 1}};
    const Color c[3] = {clipper.cornerColors[0], clipper.cornerColors[1], clipper.cornerColors[2]};
    std::vector<float> out;
    const int n = clipper.Subdivide(false, 0, m, kWidth, kHeight, withFrustum ? camera.get() : nullptr, v, t, c, 1,
                                    1, &gen, out);
    ASSERT_EQ(n % 3, 0);
    ASSERT_EQ(out.size(), static_cast<size_t>(n) * 9);
    if (n > 3) ++split;
    const std::vector<Vertex> vs = ReadVertices(out);
    const double parentSigned = SignedArea(Window(m, v));
    // Pieces wholly off screen may be dropped, so visible areas are compared: each piece and the
    // parent are clipped to the window.
    const double parentVisible = std::fabs(SignedArea(ClipToWindow(Window(m, v))));
    double sum = 0;
    for (size_t k = 0; k < vs.size(); k += 3) {
      const Point3 piece[3] = {vs[k].p, vs[k + 1].p, vs[k + 2].p};
      const Poly w = Window(m, piece);
      const double s = SignedArea(w);
      // The sign of a piece with almost no area is unreliable. Winding is checked only above 0.1
      // percent of the parent's area plus a small absolute floor.
      if (std::fabs(s) > 1e-3 * std::fabs(parentSigned) + 1e-6) {
        EXPECT_EQ(s > 0, parentSigned > 0) << trial;
      }
      sum += std::fabs(SignedArea(ClipToWindow(w)));
      bool inView = true;
      for (const Point2& p : w) inView &= p.x >= 0 && p.x <= kWidth && p.y >= 0 && p.y <= kHeight;
      if (inView && moderateDepth) {
        // A piece is a sliver when any vertex lies within 0.04 of the line through the other two.
        // Such pieces are not split, so their edges are exempt from the length check.
        const bool sliver = PointLineDistance(piece[0], piece[1], piece[2]) <= 0.04f ||
                            PointLineDistance(piece[1], piece[0], piece[2]) <= 0.04f ||
                            PointLineDistance(piece[2], piece[1], piece[0]) <= 0.04f;
        for (int e = 0; e < 3 && !sliver; ++e) {
          const Point3 a = ProjectToWindow(kWidth, kHeight, m, piece[e]);
          const Point3 b = ProjectToWindow(kWidth, kHeight, m, piece[(e + 1) % 3]);
          // Half a pixel over 200 allows for rounding in the projection.
          EXPECT_LE(std::sqrt(vec::Dot(b - a, b - a)), 200.5f) << trial;
        }
      }
      for (int i = 0; i < 3; ++i) {
        const Vertex& x = vs[k + i];
        // Expected values are rebuilt from the generator's plane coordinates. The per-corner
        // channel values come from cornerColors: red 1, 0, 0; green 0, 1, 0; blue 0, 0, 1; alpha
        // 1, 0.5, 0.
        const Point2 q = gen.ToPlane(x.p);
        const Point2 expected = gen.TextureCoordAt(q, t[0], t[1], t[2]);
        EXPECT_NEAR(x.t.x, expected.x, 2e-3f) << trial;
        EXPECT_NEAR(x.t.y, expected.y, 2e-3f) << trial;
        EXPECT_NEAR(x.rgba[0], gen.InterpolateValue(q, 1, 0, 0), 2e-3f) << trial;
        EXPECT_NEAR(x.rgba[1], gen.InterpolateValue(q, 0, 1, 0), 2e-3f) << trial;
        EXPECT_NEAR(x.rgba[2], gen.InterpolateValue(q, 0, 0, 1), 2e-3f) << trial;
        EXPECT_NEAR(x.rgba[3], gen.InterpolateValue(q, 1, 0.5f, 0), 2e-3f) << trial;
      }
    }
    EXPECT_NEAR(sum, parentVisible, 1e-3 * parentVisible + 1.0) << "trial " << trial << (withFrustum ? " frustum" : "");
  }
  // More than 10 of the 60 trials must split, so the area and edge checks are not passed only by
  // unsplit triangles.
  EXPECT_GT(split, 10);
}

TEST(TriangleClipper, SubdivisionEdgeCases) {
  const auto camera = PixelCamera();
  const Matrix4 m = camera->ClipMatrix();
  TriangleClipper clipper;
  clipper.Init(true, 200, true, true);
  const Point2 t[3] = {{0, 0}, {1, 0}, {0, 1}};
  const Color c[3];
  // Each call builds its own generator from the triangle passed in, so the texture mapping follows
  // those vertices.
  auto run = [&](const Point3 (&v)[3], int depth, const ViewFrustum* f) {
    const AffineCoordGenerator gen(1, 1, {v[0], v[1], v[2], v[1] + (v[2] - v[0])},
                                   {Point2{0, 0}, Point2{1, 0}, Point2{0, 1}, Point2{1, 1}});
    std::vector<float> out;
    const int n = clipper.Subdivide(false, depth, m, kWidth, kHeight, f, v, t, c, 1, 1, &gen, out);
    EXPECT_EQ(out.size(), static_cast<size_t>(n) * 5);
    return n;
  };
  // Three 150-px edges: unsplit.
  const Point3 small[3] = {{900, 500, 0}, {1050, 500, 0}, {975, 500 + 129.9038f, 0}};
  // 129.9038 is 150 × sqrt(3) / 2, the height of an equilateral triangle, so every edge is 150 px,
  // under the 200 limit.
  EXPECT_EQ(run(small, 0, camera.get()), 3);
  EXPECT_EQ(run(small, 0, nullptr), 3);
  // Legs of 400 px: split into four, then each again (edges of 200 and 283).
  const Point3 right[3] = {{700, 300, 0}, {1100, 300, 0}, {700, 700, 0}};
  const int pieces = run(right, 0, nullptr);
  EXPECT_GT(pieces, 12);
  // The triangle lies fully in view, so the frustum removes nothing and the count matches the
  // window-only run.
  EXPECT_EQ(run(right, 0, camera.get()), pieces);
  // A 0.04 sliver is never split, however long.
  const Point3 sliver[3] = {{0, 540, 0}, {1920, 540, 0}, {960, 540.04f, 0}};
  EXPECT_EQ(run(sliver, 0, nullptr), 3);
  // Past depth 10 only the drop test runs.
  const Point3 huge[3] = {{-5000, -5000, 0}, {5000, -5000, 0}, {0, 5000, 0}};
  // At depth 11 a triangle reaching far beyond the window is still written whole, as one triangle.
  EXPECT_EQ(run(huge, 11, nullptr), 3);
  EXPECT_EQ(run(huge, 11, camera.get()), 3);
  const Point3 off[3] = {{5000, 5000, 0}, {5100, 5000, 0}, {5000, 5100, 0}};
  // The triangle near (5000, 5000) lies entirely off screen and is dropped at depth 1 and at depth
  // 11.
  EXPECT_EQ(run(off, 11, nullptr), 0);
  EXPECT_EQ(run(off, 1, nullptr), 0);
  EXPECT_EQ(run(off, 1, camera.get()), 0);
  // Depth 0 writes an off-screen triangle without the drop test.
  EXPECT_EQ(run(off, 0, nullptr), 3);
  // Non-finite and degenerate input stays bounded.
  const float nan = std::nanf(""), inf = INFINITY;
  const Point3 bad[3] = {{nan, 0, 0}, {inf, 0, 0}, {0, -inf, 0}};
  // Only a bound is asserted: at most the one input triangle comes out.
  EXPECT_LE(run(bad, 0, camera.get()), 3);
  EXPECT_LE(run(bad, 0, nullptr), 3);
  const Point3 line[3] = {{0, 540, 0}, {960, 540, 0}, {1920, 540, 0}};
  // Three collinear points have no area and come out as one unsplit triangle.
  EXPECT_EQ(run(line, 0, nullptr), 3);
}

}  // namespace
}  // namespace kavo::lumo::lib
