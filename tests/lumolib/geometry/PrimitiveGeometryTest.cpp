// Primitive geometry and its texture-coordinate generator: corner setting,
// strip order of polygons, barycentric weights, the affine reproduction of
// the texture map on rotated quads, the camera-facing orientation and the
// sharing of the generator between copies.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "modules/lumo/lumolib/geometry/PrimitiveGeometry.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"

namespace kavo::lumo::lib {
namespace {

::testing::AssertionResult NearPoint(const Point3& a, const Point3& b, float eps = 1e-3f) {
  // Compares each axis on its own against the tolerance rather than using a distance, so an error
  // of up to eps on every axis still passes. The failure message prints both points so a mismatch
  // shows which axis drifted.
  if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

::testing::AssertionResult Near2(const Point2& a, const Point2& b, float eps = 1e-4f) {
  // The same per-axis check in two dimensions, with a tighter default tolerance, because texture
  // coordinates lie on the unit scale.
  if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ") vs (" << b.x << ", " << b.y << ")";
}

// Builds a random placement of translations of up to 500 per axis and rotations of up to 3 radians
// about X, Y and Z, with no scaling. The area checks further down can therefore compare against
// the unplaced width times height.
Matrix4 RandomPlacement(std::mt19937& rng) {
  std::uniform_real_distribution<float> angle(-3.0f, 3.0f), shift(-500.0f, 500.0f);
  Matrix4 m;
  m.Translate(shift(rng), shift(rng), shift(rng));
  m.RotateX(angle(rng));
  m.RotateY(angle(rng));
  m.RotateZ(angle(rng));
  return m;
}

// Runs the same checks with an identity placement and a translate-then-scale placement. The
// generator's Width of 200 and Height of 100 must therefore come from the corners before
// placement; the scaled corners would span 400 by 300.
TEST(PrimitiveGeometry, SetCornersMeasuresBeforePlacingAndRewritesTheCallersCorners) {
  struct Case {
    const char* name;
    Matrix4 placement;
  };
  Matrix4 scaling;
  scaling.Translate(10.0f, 20.0f, 30.0f);
  scaling.Scale(2.0f, 3.0f, 1.0f);
  for (const Case& c : {Case{"identity", Matrix4()}, Case{"scaling", scaling}}) {
    SCOPED_TRACE(c.name);
    // Corners in strip order: 0 and 1 run along x and 2 and 3 sit one row up, matching the texture
    // coordinates (0,0), (1,0), (0,1), (1,1) expected below.
    Point3 corners[4] = {{0, 0, 0}, {200, 0, 0}, {0, 100, 0}, {200, 100, 0}};
    // Kept separately because the constructor writes the placed positions back into `corners`, as
    // the first check in the loop expects.
    const Point3 original[4] = {corners[0], corners[1], corners[2], corners[3]};
    PrimitiveGeometry g(7, corners, Matrix4(), c.placement, {}, 0.0f);
    ASSERT_TRUE(g.Generator());
    EXPECT_EQ(g.Generator()->Width(), 200.0f);
    EXPECT_EQ(g.Generator()->Height(), 100.0f);
    ASSERT_EQ(g.PlacedCorners().size(), 4u);
    ASSERT_EQ(g.TextureCoords().size(), 4u);
    const Point2 tex[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
      // The expected position is the original corner put through the placement. The caller's
      // array, the placed corners and the source corners must all equal it.
      const Point3 placed = c.placement.TransformPoint(original[i]);
      EXPECT_TRUE(NearPoint(corners[i], placed));
      EXPECT_TRUE(NearPoint(g.PlacedCorners()[i], placed));
      EXPECT_TRUE(NearPoint(g.SourceCorners()[i], placed));
      EXPECT_TRUE(Near2(g.TextureCoords()[i], tex[i]));
    }
    // A freshly built geometry reports no need for subdivision.
    EXPECT_EQ(g.NeedsSubdivision(), 0);
  }
}

// Polygons of 3 to 7 corners reuse the quad's generator as their source. Their placed corners must
// come out in zigzag order: after the first two corners, the next comes alternately from the end
// and from the front of the outline, e.g. 0, 1, 6, 2, 5, 3, 4 for seven corners.
TEST(PrimitiveGeometry, PolygonConstructorZigzagOrder) {
  const PrimitiveGeometry quad(1, 100, 100, {0, 0}, {1, 1}, Matrix4(), Matrix4(), {}, 0.0f);
  // A flat quad at z = 0: the plane frame is the world shifted to its centre.
  const Point3 centre = quad.Generator()->Centre();
  // A 100 by 100 quad with identity matrices spans (0,0) to (100,100), so its centre is (50,50,0).
  EXPECT_TRUE(NearPoint(centre, {50, 50, 0}));
  struct Case {
    int n;
    std::vector<int> order;
  } cases[] = {{3, {0, 1, 2}},          {4, {0, 1, 3, 2}},          {5, {0, 1, 4, 2, 3}},
               {6, {0, 1, 5, 2, 4, 3}}, {7, {0, 1, 6, 2, 5, 3, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    std::vector<Point2> points;
    for (int i = 0; i < c.n; ++i) {
      // Builds a regular n-gon of radius 40 about the plane origin, with point 0 on the +x axis.
      // The constant is 2π.
      const float a = 6.2831853f * i / c.n;
      points.push_back({40.0f * std::cos(a), 40.0f * std::sin(a)});
    }
    // The points are read in the source generator's plane frame, so they land shifted by the
    // quad's centre in world space, as the expectations add.
    const PrimitiveGeometry poly(3, points, Matrix4(), Matrix4(), {}, quad.Generator());
    EXPECT_EQ(poly.Generator(), quad.Generator());
    ASSERT_EQ(poly.PlacedCorners().size(), c.order.size());
    for (size_t k = 0; k < c.order.size(); ++k) {
      const Point2& p = points[c.order[k]];
      // For n = 4 the points are (40,0), (0,40), (-40,0), (0,-40) and the order is 0, 1, 3, 2.
      // Slot k = 2 therefore holds point 3, expected at world (50,10,0) with texture coordinate
      // (0.5,0.1).
      EXPECT_TRUE(NearPoint(poly.PlacedCorners()[k], {p.x + 50.0f, p.y + 50.0f, 0.0f})) << k;
      // The quad maps (0,0)-(1,1) across its full 100 by 100 extent from the origin, so a texture
      // coordinate is the world position divided by 100.
      EXPECT_TRUE(Near2(poly.TextureCoords()[k], {(p.x + 50.0f) / 100.0f, (p.y + 50.0f) / 100.0f})) << k;
    }
  }
  // Without a source generator nothing is placed.
  const PrimitiveGeometry none(3, {{0, 0}, {1, 0}, {0, 1}}, Matrix4(), Matrix4(), {}, nullptr);
  EXPECT_TRUE(none.PlacedCorners().empty());
}

// Corners 0, 1 and 2 of the 2 by 2 square form the reference triangle, and each of these plane
// corners gets weight 1 on itself. The last case expects 0, 0.5, 0.5 at the plane origin. That
// holds when the origin is halfway between plane corners 1 and 2, as it is when the frame is
// centred on the square.
TEST(AffineCoordGenerator, BarycentricWeightsAtCornersAndDegenerateTriangles) {
  const AffineCoordGenerator g(2, 2, {Point3{0, 0, 0}, Point3{2, 0, 0}, Point3{0, 2, 0}, Point3{2, 2, 0}},
                               {Point2{0, 0}, Point2{1, 0}, Point2{0, 1}, Point2{1, 1}});
  const auto& q = g.PlaneCorners();
  struct Case {
    Point2 p;
    float w0, w1, w2;
  } cases[] = {{q[0], 1, 0, 0}, {q[1], 0, 1, 0}, {q[2], 0, 0, 1}, {{0, 0}, 0, 0.5f, 0.5f}};
  for (const Case& c : cases) {
    // EXPECT_FLOAT_EQ allows a few units in the last place. The exact comparison below checks that
    // corner 1 gets no rounding at all.
    const BarycentricTriple w = g.BarycentricWeights(c.p);
    EXPECT_FLOAT_EQ(w.w0, c.w0);
    EXPECT_FLOAT_EQ(w.w1, c.w1);
    EXPECT_FLOAT_EQ(w.w2, c.w2);
  }
  // Exact at Q1 (no rounding through the division).
  const BarycentricTriple at1 = g.BarycentricWeights(q[1]);
  EXPECT_EQ(at1.w0, 0.0f);
  EXPECT_EQ(at1.w1, 1.0f);
  EXPECT_EQ(at1.w2, 0.0f);
  // Collinear corners 0, 1, 2 fall back to corner 2's weights.
  const AffineCoordGenerator line(1, 1, {Point3{0, 0, 0}, Point3{1, 0, 0}, Point3{2, 0, 0}, Point3{3, 0, 0}},
                                  {Point2{0, 0}, Point2{1, 0}, Point2{0, 1}, Point2{1, 1}});
  // Four corners on the x axis give a triangle of zero area. The test expects the whole weight on
  // corner 2 for a point off that line.
  const BarycentricTriple w = line.BarycentricWeights({0.3f, 0.7f});
  EXPECT_EQ(w.w0, 0.0f);
  EXPECT_EQ(w.w1, 0.0f);
  EXPECT_EQ(w.w2, 1.0f);
  // Only checks that a finite value comes out of the degenerate triangle. Any NaN would spread
  // into every interpolated attribute.
  EXPECT_FALSE(std::isnan(line.InterpolateValue({0.3f, 0.7f}, 1, 2, 3)));
}

// For 50 random sizes, texture ranges and placements, a point c0 + a(c1 - c0) + b(c2 - c0) must
// map to lower + a(upper - lower) in x and lower + b(upper - lower) in y. This shows the map is
// affine across the whole quad and not only exact at its corners.
TEST(AffineCoordGenerator, ReproducesTheAffineTextureMapOnRotatedQuads) {
  std::mt19937 rng(30102);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), tex(-2.0f, 2.0f);
  std::uniform_int_distribution<int> size(1, 1920);
  for (int trial = 0; trial < 50; ++trial) {
    // Each side is drawn independently from 1 to 1920, so aspect ratios as extreme as 1 to 1920
    // occur.
    const int w = size(rng), h = size(rng);
    // Both bounds are drawn from -2 to 2, so the texture range may be negative or reversed (upper
    // below lower).
    const Point2 lower{tex(rng), tex(rng)}, upper{tex(rng), tex(rng)};
    const PrimitiveGeometry g(0, w, h, lower, upper, Matrix4(), RandomPlacement(rng), {}, 0.0f);
    const auto& gen = *g.Generator();
    const auto& t = gen.CornerTexCoords();
    const auto& c = g.PlacedCorners();
    for (int k = 0; k < 20; ++k) {
      const float a = unit(rng), b = unit(rng);
      // a and b are fractions along edges 0→1 and 0→2. For example, a = 0.25 and b = 0.5 on a map
      // from (0,0) to (1,1) expects texture coordinate (0.25,0.5).
      const Point3 world = c[0] + (c[1] - c[0]) * a + (c[2] - c[0]) * b;
      const Point2 expected{lower.x + a * (upper.x - lower.x), lower.y + b * (upper.y - lower.y)};
      EXPECT_TRUE(Near2(gen.TextureCoordAt(gen.ToPlane(world), t[0], t[1], t[2]), expected, 2e-3f))
          << "trial " << trial;
      // With values 0, 10 and 20 at corners 0, 1 and 2, the interpolated value is 10a + 20b; for a
      // = b = 0.5 that is 15. The looser tolerance covers float error at positions up to hundreds
      // of units from the origin.
      EXPECT_NEAR(gen.InterpolateValue(gen.ToPlane(world), 0.0f, 10.0f, 20.0f), 10.0f * a + 20.0f * b, 2e-2f);
    }
    // The plane-to-world matrix takes plane corners back to the corners.
    const Matrix4 back = gen.PlaneToWorldMatrix();
    for (int i = 0; i < 4; ++i) {
      const Point2 q = gen.PlaneCorners()[i];
      // Maps each plane corner, at z = 0, back through the inverse frame. The tolerance matches
      // the large world offsets of the random placement.
      EXPECT_TRUE(NearPoint(back.TransformPoint({q.x, q.y, 0.0f}), c[i], 2e-2f));
    }
  }
}

TEST(MakeQuadOrientationMatrix, KindsPassesAndTheAngle) {
  auto frustum = PerspectiveViewFrustum::ConstructWithEye({100, 200, 1500}, 0.3f, -0.2f, 0.1f, Vector3(), 1.0f,
                                                          10000.0f, 0.8f, 1.7777778f);
  const Point3 centre{960, 540, 0};
  const Vector3 normal{0, 0, 1}, tangent{0, 1, 0};
  // Checks all 16 entries against the identity. Flattened index k is on the diagonal exactly when
  // k % 5 == 0, that is 0, 5, 10 and 15.
  auto identity = [](const Matrix4& m) {
    for (int k = 0; k < 16; ++k)
      if (std::fabs(m[k] - ((k % 5 == 0) ? 1.0f : 0.0f)) > 1e-6f) return false;
    return true;
  };
  // Orientation kind 0 must give the identity for every tested angle and pass, whatever the
  // centre, normal and tangent.
  for (float angle : {0.0f, 0.7f, -2.0f})
    for (int pass : {0, 1, 4}) EXPECT_TRUE(identity(MakeQuadOrientationMatrix(*frustum, 0, 0, centre, normal, tangent, angle, pass)));
  // A shadow-map pass turns kind 1 into kind 2.
  EXPECT_EQ(MakeQuadOrientationMatrix(*frustum, 0, 1, centre, normal, tangent, 0.4f, 0),
            MakeQuadOrientationMatrix(*frustum, 0, 2, centre, normal, tangent, 0.4f, 0));
  // In pass 1 the two kinds must stay distinct, so the merge checked above applies to pass 0 only.
  EXPECT_NE(MakeQuadOrientationMatrix(*frustum, 0, 1, centre, normal, tangent, 0.4f, 1),
            MakeQuadOrientationMatrix(*frustum, 0, 2, centre, normal, tangent, 0.4f, 1));
  // The angle turns about the normal through the centre: the centre and the
  // normal end where they end without it; other points move.
  for (int kind : {1, 2}) {
    const Matrix4 plain = MakeQuadOrientationMatrix(*frustum, 0, kind, centre, normal, tangent, 0.0f, 4);
    const Matrix4 turned = MakeQuadOrientationMatrix(*frustum, 0, kind, centre, normal, tangent, 1.1f, 4);
    EXPECT_TRUE(NearPoint(turned.TransformPoint(centre), plain.TransformPoint(centre)));
    const Point3 tip{centre.x + normal.x * 50, centre.y + normal.y * 50, centre.z + normal.z * 50};
    EXPECT_TRUE(NearPoint(turned.TransformPoint(tip), plain.TransformPoint(tip)));
    // A point 100 units along x lies off the normal axis, so a 1.1-radian turn must move it.
    const Point3 side{centre.x + 100, centre.y, centre.z};
    EXPECT_FALSE(NearPoint(turned.TransformPoint(side), plain.TransformPoint(side)));
    // Keep-up mode in passes 1 to 3 skips the angle.
    EXPECT_EQ(MakeQuadOrientationMatrix(*frustum, 1, kind, centre, normal, tangent, 1.1f, 2),
              MakeQuadOrientationMatrix(*frustum, 1, kind, centre, normal, tangent, 0.0f, 2));
  }
}

// CopyConstruct copies the order number, sample matrices, angle and subdivision flag and shares
// the generator pointer. Project on the original then turns the shared generator for both objects,
// while the copy keeps its own placed corners. SetCorners on the copy detaches it with a new
// generator and resets the flag.
TEST(PrimitiveGeometry, CopiesShareTheGeneratorUntilCornersAreSet) {
  auto frustum = PerspectiveViewFrustum::ConstructWithEye({-900, 540, 2000}, 0.0f, 0.9f, 0.0f, Vector3(), 1.0f,
                                                          10000.0f, 0.8f, 1.7777778f);
  Matrix4 sample;
  sample.Translate(1, 2, 3);
  PrimitiveGeometry g(4, 1920, 1080, {0, 0}, {1, 1}, Matrix4(), Matrix4(), {sample, sample}, 0.25f);
  // Set to 1 so the copy can be seen to carry it and SetCorners can be seen to reset it to 0.
  g.SetNeedsSubdivision(1);
  PrimitiveGeometry copy;
  PrimitiveGeometry::CopyConstruct(copy, g);
  EXPECT_EQ(copy.OrderNumber(), 4);
  EXPECT_EQ(copy.SamplePlacementMatrices().size(), 2u);
  EXPECT_EQ(copy.RotationAngle(), 0.25f);
  EXPECT_EQ(copy.NeedsSubdivision(), 1);
  EXPECT_EQ(copy.Generator(), g.Generator());
  const Vector3 before = g.Generator()->Normal();
  // Projection turns the generator's normal and rewrites the original's placed corners to the
  // generator's transformed corners, as the loop below checks.
  g.Project(*frustum, 0, 2, 4);
  // The shared generator turned for both; the copy's own corners did not.
  EXPECT_EQ(copy.Generator()->Normal(), g.Generator()->Normal());
  EXPECT_NE(before, g.Generator()->Normal());
  // Corner 1 of a 1920-wide quad under identity matrices, untouched by the original's projection.
  EXPECT_TRUE(NearPoint(copy.PlacedCorners()[1], {1920, 0, 0}));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(NearPoint(g.PlacedCorners()[i], g.Generator()->TransformedCorners()[i]));
  Point3 corners[4] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}};
  copy.SetCorners(corners);
  EXPECT_NE(copy.Generator(), g.Generator());
  EXPECT_EQ(copy.NeedsSubdivision(), 0);
}

TEST(PrimitiveGeometry, FrustumTestQuadTransformAndZeroVectors) {
  auto frustum = PerspectiveViewFrustum::ConstructWithEye({960, 540, 2000}, 0.0f, 0.0f, 0.0f, Vector3(), 1.0f,
                                                          10000.0f, 0.8f, 1.7777778f);
  const PrimitiveGeometry seen(0, 1920, 1080, {0, 0}, {1, 1}, Matrix4(), Matrix4(), {}, 0.0f);
  EXPECT_TRUE(seen.IntersectsFrustum(frustum.get()));
  // A null frustum never counts as an intersection.
  EXPECT_FALSE(seen.IntersectsFrustum(nullptr));
  Matrix4 behind;
  // Moves the quad to z = 5000, past the eye at z = 2000, so it lies behind the camera.
  behind.Translate(0, 0, 5000);
  const PrimitiveGeometry hidden(0, 1920, 1080, {0, 0}, {1, 1}, Matrix4(), behind, {}, 0.0f);
  EXPECT_FALSE(hidden.IntersectsFrustum(frustum.get()));
  // A default-constructed geometry has no corners and so never intersects.
  EXPECT_FALSE(PrimitiveGeometry().IntersectsFrustum(frustum.get()));

  Matrix4 centred;
  // 460 = (1920 - 1000) / 2 and 240 = (1080 - 600) / 2, so the 1000 by 600 quad sits centred in a
  // 1920 by 1080 target.
  centred.Translate(460, 240, 0);
  const PrimitiveGeometry quad(0, 1000, 600, {0, 0}, {1, 1}, Matrix4(), centred, {}, 0.0f);
  EXPECT_EQ(quad.NeedsQuadTransform(1000, 600, 1920, 1080), 0);
  // A height of 601 no longer matches the quad's 600. With a target of 1082 the centring offset
  // would be (1082 - 600) / 2 = 241, not the 240 used, so both cases need a transform.
  EXPECT_EQ(quad.NeedsQuadTransform(1000, 601, 1920, 1080), 1);
  EXPECT_EQ(quad.NeedsQuadTransform(1000, 600, 1920, 1082), 1);

  // Negative zero counts as zero. A value as small as 1e-30 does not, so the test uses no epsilon.
  EXPECT_TRUE(IsZeroVector({0.0f, -0.0f, 0.0f}));
  EXPECT_FALSE(IsZeroVector({0.0f, 1e-30f, 0.0f}));
}

// NaN or infinite corners, and four coincident corners, must still build a generator that can be
// queried. Only surviving the calls is checked.
TEST(PrimitiveGeometry, NonFiniteCornersDoNotCrash) {
  const float nan = std::nanf(""), inf = INFINITY;
  Point3 corners[4] = {{nan, 0, 0}, {inf, 0, 0}, {0, nan, 0}, {0, 0, -inf}};
  PrimitiveGeometry g(0, corners, Matrix4(), Matrix4(), {}, 0.0f);
  ASSERT_TRUE(g.Generator());
  const auto& t = g.Generator()->CornerTexCoords();
  (void)g.Generator()->TextureCoordAt({1, 1}, t[0], t[1], t[2]);
  (void)g.Generator()->PlaneToWorldMatrix();
  Point3 flat[4] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  PrimitiveGeometry point(0, flat, Matrix4(), Matrix4(), {}, 0.0f);
  // Coincident corners span no area, so the normal has no direction and comes out near zero.
  EXPECT_TRUE(vec::NearZero(point.Generator()->Normal()));
}

// Corners that leave the plane matrix without an inverse (non-finite, or
// finite but overflowing at the centre) give the identity plane-to-world
// matrix instead of one full of NaNs.
TEST(TextureCoordGenerator, PlaneToWorldIsTheIdentityWithoutAnInverse) {
  // 3e38 is close to the largest float, so combining the four corners toward a centre overflows to
  // infinity even though each corner is finite.
  const float nan = std::nanf(""), inf = INFINITY, big = 3e38f;
  Matrix4 nanPlacement;
  // A NaN translation turns every placed corner into NaN, whatever the input corners are.
  nanPlacement.Translate(nan, 0.0f, 0.0f);
  struct Case {
    const char* name;
    std::array<Point3, 4> corners;
    Matrix4 placement;
  } cases[] = {
      {"NaN corner", {{{nan, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}}, Matrix4()},
      {"infinite corner", {{{0, 0, 0}, {inf, 0, 0}, {0, 1, 0}, {1, 1, 0}}}, Matrix4()},
      {"overflowing centre", {{{big, 0, 0}, {big, 1, 0}, {big, 0, 1}, {big, 1, 1}}}, Matrix4()},
      {"NaN placement", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}}, nanPlacement},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Point3 corners[4] = {c.corners[0], c.corners[1], c.corners[2], c.corners[3]};
    const PrimitiveGeometry g(0, corners, Matrix4(), c.placement, {}, 0.0f);
    ASSERT_TRUE(g.Generator());
    EXPECT_FALSE(Matrix4::IsInvertible(g.Generator()->PlaneMatrix()));
    EXPECT_TRUE(g.Generator()->PlaneToWorldMatrix() == Matrix4());
    std::array<Point3, 4> placed;
    for (int i = 0; i < 4; ++i) placed[i] = c.placement.TransformPoint(c.corners[i]);
    // Builds the generator directly from the already-placed corners, so the identity fallback is
    // checked on both construction paths.
    const AffineCoordGenerator direct(1, 1, placed, {Point2{0, 0}, Point2{1, 0}, Point2{0, 1}, Point2{1, 1}});
    EXPECT_TRUE(direct.PlaneToWorldMatrix() == Matrix4());
  }
  // A sound frame has a real inverse.
  Point3 corners[4] = {{0, 0, 5}, {2, 0, 5}, {0, 1, 5}, {2, 1, 5}};
  const PrimitiveGeometry g(0, corners, Matrix4(), Matrix4(), {}, 0.0f);
  EXPECT_FALSE(g.Generator()->PlaneToWorldMatrix() == Matrix4());
}

// Area of the triangles of an array with `words` floats per vertex.
double EmittedArea(const std::vector<float>& out, int words) {
  double area = 0;
  // Steps one whole triangle (3 × words floats) at a time and ignores any trailing partial
  // triangle. Only the first three floats of each vertex are read, as its position.
  for (size_t k = 0; k + 3 * words <= out.size(); k += 3 * words) {
    const Point3 a{out[k], out[k + 1], out[k + 2]};
    const Point3 b{out[k + words], out[k + words + 1], out[k + words + 2]};
    const Point3 c{out[k + 2 * words], out[k + 2 * words + 1], out[k + 2 * words + 2]};
    const Vector3 n = vec::Cross(b - a, c - a);
    // The triangle's area is half the length of the cross product, summed in double to keep
    // rounding small over many triangles.
    area += std::sqrt(static_cast<double>(vec::Dot(n, n))) / 2;
  }
  return area;
}

// Shoelace formula; the modulo closes the outline with the edge from the last point back to the
// first.
double PolygonArea(const std::vector<Point2>& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i)
    a += static_cast<double>(p[i].x) * p[(i + 1) % p.size()].y - static_cast<double>(p[(i + 1) % p.size()].x) * p[i].y;
  // The absolute value makes the result independent of winding direction.
  return std::fabs(a) / 2;
}

TEST(PrimitiveGeometry, StripsOfSeededPolygonsAndScaledQuads) {
  std::mt19937 rng(7102);
  std::uniform_real_distribution<float> radius(50.0f, 400.0f), scale(0.2f, 3.0f), unit(0.0f, 1.0f);
  for (int trial = 0; trial < 30; ++trial) {
    const PrimitiveGeometry quad(0, 800, 600, {0, 0}, {1, 1}, Matrix4(), RandomPlacement(rng), {}, 0.0f);
    const auto& gen = *quad.Generator();
    // A convex polygon: sorted angles on a circle about the quad's centre.
    const int n = 3 + trial % 6;
    std::vector<float> angles;
    // Each angle stays within its own 1/n slice of the circle, jittered by up to 80% of the slice.
    // The angles therefore remain sorted and the polygon convex.
    for (int i = 0; i < n; ++i) angles.push_back(6.2831853f * (i + 0.8f * unit(rng)) / n);
    const float r = radius(rng);
    std::vector<Point2> points;
    for (float a : angles) points.push_back({r * std::cos(a), r * std::sin(a)});
    const PrimitiveGeometry poly(0, points, Matrix4(), Matrix4(), {}, quad.Generator());
    std::vector<float> out;
    // With the seventh flag off, each vertex holds 5 floats. n corners give n - 2 triangles of 3
    // vertices each, so 6 corners give 12 vertices.
    const int written = poly.EmitStrip(false, false, 0, 1, 1, out, false, nullptr, nullptr, false, false);
    EXPECT_EQ(written, 3 * (n - 2));
    ASSERT_EQ(out.size(), static_cast<size_t>(written) * 5);
    // The emitted triangles must cover the polygon's area to within 0.1%, so the zigzag triangles
    // neither overlap nor leave gaps.
    EXPECT_NEAR(EmittedArea(out, 5), PolygonArea(points), 1e-3 * PolygonArea(points)) << trial;

    // Scaled quads: s^2 times the area, texture coordinates still the map.
    const float s = scale(rng);
    std::vector<float> scaled;
    EXPECT_EQ(quad.EmitColoredQuads(false, false, 0, s, 1, 1, scaled, nullptr, nullptr, false, false), 6);
    ASSERT_EQ(scaled.size(), 6u * 8u);  // position, texture coordinate, normal
    // Scaling by s multiplies the area by s squared; s = 2 would give 4 × 480000.
    EXPECT_NEAR(EmittedArea(scaled, 8), s * s * 800.0 * 600.0, 2e-3 * s * s * 800.0 * 600.0) << trial;
    const auto& t = gen.CornerTexCoords();
    Point2 centroid{0, 0};
    for (size_t k = 0; k < scaled.size(); k += 8) {
      const Point2 expected = gen.TextureCoordAt(gen.ToPlane({scaled[k], scaled[k + 1], scaled[k + 2]}), t[0], t[1], t[2]);
      EXPECT_TRUE(Near2({scaled[k + 3], scaled[k + 4]}, expected, 2e-3f)) << trial;
      // Vertices 3 and 4 repeat corners, so 0, 1, 2 and 5 are the four distinct ones. Because the
      // map is affine, their mean texture coordinate is (0.5,0.5) only if scaling keeps the quad's
      // centre fixed.
      if (k / 8 == 0 || k / 8 == 1 || k / 8 == 2 || k / 8 == 5)  // the four distinct corners
        centroid = {centroid.x + scaled[k + 3] / 4, centroid.y + scaled[k + 4] / 4};
    }
    EXPECT_TRUE(Near2(centroid, {0.5f, 0.5f}, 2e-3f)) << trial;
    std::vector<float> plain;
    // The plain polygon writes 3 floats per vertex, its position only.
    EXPECT_EQ(quad.EmitColoredPolygon(false, false, s, plain, false, 1, 1), 6);
    EXPECT_EQ(plain.size(), 6u * 3u);
  }
  // Five corners: three triangles.
  const PrimitiveGeometry square(0, 100, 100, {0, 0}, {1, 1}, Matrix4(), Matrix4(), {}, 0.0f);
  const PrimitiveGeometry five(0, {{0, -40}, {40, -10}, {25, 35}, {-25, 35}, {-40, -10}}, Matrix4(), Matrix4(), {},
                               square.Generator());
  std::vector<float> out;
  // With the seventh flag on, each vertex widens to 8 floats. Five corners give three triangles,
  // or 9 vertices.
  EXPECT_EQ(five.EmitStrip(false, false, 0, 1, 1, out, true, nullptr, nullptr, false, false), 9);
  EXPECT_EQ(out.size(), 9u * 8u);
  // A geometry with no corners writes nothing and returns 0.
  EXPECT_EQ(PrimitiveGeometry().EmitColoredQuads(false, false, 0, 1, 1, 1, out, nullptr, nullptr, false, false), 0);
  // Quad triangles: the second texture-mode word says whether the quad is
  // centred in the target unscaled.
  auto mode = TextureEnvMode::Create(2);
  Matrix4 centred;
  // 910 = (1920 - 100) / 2 and 490 = (1080 - 100) / 2, which centres the 100 by 100 square in the
  // target.
  centred.Translate(910, 490, 0);
  std::vector<float> quadOut;
  EXPECT_EQ(square.EmitQuadTriangles(false, false, 1920, 1080, 1, 1, quadOut, 100, 100, mode.get()), 6);
  EXPECT_EQ(quadOut.size(), 6u * 10u);
  // Index 5 of the first 10-float vertex holds the flag. It is 1 for the square at the origin,
  // which is not centred, and 0 for the centred copy below, matching NeedsQuadTransform's results.
  EXPECT_EQ(quadOut[5], 1.0f);
  const PrimitiveGeometry inPlace(0, 100, 100, {0, 0}, {1, 1}, Matrix4(), centred, {}, 0.0f);
  quadOut.clear();
  inPlace.EmitQuadTriangles(false, false, 1920, 1080, 1, 1, quadOut, 100, 100, mode.get());
  EXPECT_EQ(quadOut[5], 0.0f);
}

}  // namespace
}  // namespace kavo::lumo::lib
