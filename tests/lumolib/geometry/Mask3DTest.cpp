/*
 * Exercises Mask3D, which takes the deflector and force shapes of a particle effect and keeps
 * those whose boolean "mask" property is true at a given time. It holds them as weak pointers and
 * stores the inverse of its placement matrix. HidesPoint maps a point and the eye into that
 * inverse space and asks the kept shapes. A placement or view that cannot be inverted makes the
 * mask inert. The last test checks ShapeGeometry::SegmentHits on spheres, boxes and planes,
 * running each case in both directions.
 */
#include <gtest/gtest.h>

#include <boost/variant/get.hpp>
#include <cmath>
#include <limits>

#include "modules/lumo/lumolib/geometry/Mask3D.h"

using kavo::lumo::lib::Mask3D;
using kavo::sarvo::DeflectorShape;
using kavo::sarvo::ForceShape;
using kavo::sarvo::Particle3DEffect;
using kavo::sarvo::ShapeGeometry;
using Matrix = zytl::matl::ZyMatrix<4, 4, float>;
using P3 = zytl::matl::ZyPoint<3, float>;

namespace {

// Remembers what the mask asks and answers as told.
class RecordingShape : public DeflectorShape {
 public:
  // The sphere geometry only satisfies the base constructor; the override below answers without
  // using it.
  explicit RecordingShape(bool answer) : DeflectorShape(ShapeGeometry::Sphere({0, 0, 0}, 1.0f)), answer_(answer) {}
  // Records the mask-space point and eye of every query, then returns the fixed answer; calls is
  // mutable because this override is const.
  bool HidesPoint(const P3& point, const P3& eye) const override {
    calls.push_back({point, eye});
    return answer_;
  }
  mutable std::vector<std::pair<P3, P3>> calls;

 private:
  bool answer_;
};

// Creates the "mask" property with the given value and returns the same pointer, so a shape can be
// built and masked in one expression.
template <class Shape>
std::shared_ptr<Shape> WithMask(std::shared_ptr<Shape> shape, bool on) {
  shape->Properties()->CreateProperty("mask", on);
  return shape;
}

std::shared_ptr<DeflectorShape> Sphere(const P3& centre, float radius) {
  return std::make_shared<DeflectorShape>(ShapeGeometry::Sphere(centre, radius));
}

// A pure translation; Mask3D stores its inverse, so a (1, 2, 3) shift reads back as -1, -2, -3 in
// elements 12 to 14.
Matrix MaskTranslation(float x, float y, float z) {
  Matrix m;
  m.Translate(x, y, z);
  return m;
}

void ExpectMaskPoint(const P3& p, float x, float y, float z) {
  EXPECT_NEAR(p.x, x, 1e-4f);
  EXPECT_NEAR(p.y, y, 1e-4f);
  EXPECT_NEAR(p.z, z, 1e-4f);
}

}  // namespace

// Only shapes whose mask is true at the given time are kept, in the effect's order. noProperty and
// off never are, and animated is kept only once its keyframe at 100 is reached: time 0 keeps one
// deflector, times 100 and 150 keep two. Of the two forces, only the one with a mask set true is
// kept.
TEST(Mask3D, CollectsTheShapesThatMaskAtItsTime) {
  Particle3DEffect effect;
  const auto noProperty = std::make_shared<DeflectorShape>(ShapeGeometry::Box({0, 0, 0}, {1, 1, 1}));
  const auto off = WithMask(Sphere({0, 0, 0}, 1), false);
  const auto on = WithMask(Sphere({0, 0, 0}, 2), true);
  const auto animated = WithMask(Sphere({0, 0, 0}, 3), false);
  animated->Properties()->KeyFrames("mask")->Set(0, false);
  animated->Properties()->KeyFrames("mask")->Set(100, true);
  for (const auto& s : {noProperty, off, on, animated}) effect.AddDeflector(s);
  const auto force = WithMask(std::make_shared<ForceShape>(ShapeGeometry::Plane({0, 0, 0}, 1, 1)), true);
  effect.AddForce(std::make_shared<ForceShape>(ShapeGeometry::Plane({0, 0, 0}, 1, 1)));
  effect.AddForce(force);

  const Matrix placement = MaskTranslation(1, 2, 3);
  const Mask3D early(placement, effect.Deflectors(), effect.Forces(), 0);
  EXPECT_TRUE(early.valid);
  EXPECT_EQ(early.time, 0);
  ASSERT_EQ(early.deflectorShapes.size(), 1u);
  EXPECT_EQ(early.deflectorShapes[0].lock(), on);
  ASSERT_EQ(early.forceShapes.size(), 1u);
  EXPECT_EQ(early.forceShapes[0].lock(), force);
  EXPECT_FLOAT_EQ(early.matrix[12], -1.0f);
  EXPECT_FLOAT_EQ(early.matrix[13], -2.0f);
  EXPECT_FLOAT_EQ(early.matrix[14], -3.0f);

  const Mask3D late(placement, effect.Deflectors(), effect.Forces(), 150);
  ASSERT_EQ(late.deflectorShapes.size(), 2u);
  EXPECT_EQ(late.deflectorShapes[0].lock(), on);
  EXPECT_EQ(late.deflectorShapes[1].lock(), animated);

  // Deflectors only.
  const Mask3D deflectorsOnly(placement, effect.Deflectors(), {}, 100);
  EXPECT_EQ(deflectorsOnly.deflectorShapes.size(), 2u);
  EXPECT_TRUE(deflectorsOnly.forceShapes.empty());

  // The mask keeps no shape alive.
  EXPECT_EQ(on.use_count(), 2);  // this test and the deflector
}

// Scaling y by zero leaves nothing to invert, so the mask is not valid, drops its shapes, keeps a
// default matrix and hides nothing.
TEST(Mask3D, SingularPlacementGivesAnInertMask) {
  Particle3DEffect effect;
  effect.AddDeflector(WithMask(Sphere({0, 0, 0}, 1), true));
  Matrix flat;
  flat.Scale(1.0f, 0.0f, 1.0f);
  const Mask3D mask(flat, effect.Deflectors(), effect.Forces(), 0);
  EXPECT_FALSE(mask.valid);
  EXPECT_TRUE(mask.deflectorShapes.empty());
  EXPECT_TRUE(mask.matrix == Matrix());
  EXPECT_FALSE(mask.HidesPoint(Matrix(), Matrix(), {0, 0, -10}));
}

// The mask property is read as a bool from a boost variant, so a float value makes the constructor
// throw boost::bad_get.
TEST(Mask3D, MaskOfAnotherTypeRaisesBadGet) {
  Particle3DEffect effect;
  const auto shape = Sphere({0, 0, 0}, 1);
  shape->Properties()->CreateProperty("mask", 1.0f);
  effect.AddDeflector(shape);
  EXPECT_THROW({ const Mask3D mask(Matrix(), effect.Deflectors(), effect.Forces(), 0); }, boost::bad_get);
}

TEST(Mask3D, HidesPointAsksTheShapesInMaskSpace) {
  Particle3DEffect effect;
  const auto recorder = WithMask(std::make_shared<RecordingShape>(false), true);
  const auto answering = WithMask(std::make_shared<RecordingShape>(true), true);
  effect.AddDeflector(recorder);
  effect.AddDeflector(answering);
  const Mask3D mask(MaskTranslation(10, 0, 0), effect.Deflectors(), effect.Forces(), 0);

  // The camera sits at world (0, 0, 100); the list is placed at x + 5.
  const Matrix view = MaskTranslation(0, 0, -100);
  // Traced: the list matrix moves (1, 2, 3) to world (6, 2, 3), and the inverse of the x + 10
  // placement gives (-4, 2, 3). The inverted view puts the eye at world (0, 0, 100), which becomes
  // (-10, 0, 100). The first shape's false does not end the query, and the second shape's true
  // makes the result true.
  EXPECT_TRUE(mask.HidesPoint(view, MaskTranslation(5, 0, 0), {1, 2, 3}));
  ASSERT_EQ(recorder->calls.size(), 1u);
  ExpectMaskPoint(recorder->calls[0].first, -4, 2, 3);
  ExpectMaskPoint(recorder->calls[0].second, -10, 0, 100);
  EXPECT_EQ(answering->calls.size(), 1u);

  // A view that cannot be inverted asks nobody.
  Matrix flat;
  flat.Scale(0, 1, 1);
  // The view is inverted before any shape is asked, so the recorder's count stays at one.
  EXPECT_FALSE(mask.HidesPoint(flat, Matrix(), {0, 0, 0}));
  EXPECT_EQ(recorder->calls.size(), 1u);
}

TEST(Mask3D, SphereHidesWhatLiesBehindIt) {
  Particle3DEffect effect;
  auto sphere = WithMask(Sphere({0, 0, 0}, 1), true);
  effect.AddDeflector(sphere);
  const Matrix placement = MaskTranslation(0, 0, -50);  // the layer's space sits 50 behind the origin
  const Mask3D mask(placement, effect.Deflectors(), effect.Forces(), 0);
  const Matrix view = MaskTranslation(0, 0, -100);  // eye at world z = 100
  struct Case {
    const char* name;
    P3 worldPoint;
    bool hidden;
  } cases[] = {
      {"behind the sphere", {0, 0, -60}, true},
      {"beside the sphere", {3, 0, -60}, false},
      {"in front of the sphere", {0, 0, -40}, false},
      {"inside the sphere", {0, 0.5f, -50}, true},
  };
  // In mask space world z gains 50, so the sphere is centred at world (0, 0, -50) and the eye
  // lands at mask z = 150. Behind maps to mask z -10, straight below the sphere. Beside starts at
  // x = 3; its path to the eye crosses mask z = 0 at x = 3 * 150 / 160, about 2.8, outside the
  // radius. In front, at mask z 10, never reaches the sphere. Inside maps to (0, 0.5, 0).
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mask.HidesPoint(view, Matrix(), c.worldPoint), c.hidden);
  }

  // Masks without shapes and masks whose shapes are gone hide nothing.
  const Mask3D empty(placement, {}, {}, 0);
  EXPECT_FALSE(empty.HidesPoint(view, Matrix(), {0, 0, -60}));
  // Replacing the effect and resetting the test's pointer remove the last owners, so the weak
  // pointer expires.
  effect = Particle3DEffect();
  sphere.reset();
  EXPECT_TRUE(mask.deflectorShapes[0].expired());
  EXPECT_FALSE(mask.HidesPoint(view, Matrix(), {0, 0, -60}));
}

// Both directions must agree. Touching a surface counts as a hit, and so does starting inside.
// Stopping short, lying in a plane's surface (edge-on) and a NaN coordinate at either end give a
// miss.
TEST(ParticleShapes, SegmentTests) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    ShapeGeometry shape;
    P3 a, b;
    bool hits;
  } cases[] = {
      {"sphere crossed", ShapeGeometry::Sphere({0, 0, 0}, 1), {0, 0, -5}, {0, 0, 5}, true},
      {"sphere passed", ShapeGeometry::Sphere({0, 0, 0}, 1), {1.1f, 0, -5}, {1.1f, 0, 5}, false},
      {"sphere short of", ShapeGeometry::Sphere({0, 0, 0}, 1), {0, 0, -5}, {0, 0, -1.5f}, false},
      {"sphere touched", ShapeGeometry::Sphere({0, 0, 0}, 1), {1, 0, -5}, {1, 0, 5}, true},
      {"sphere from inside", ShapeGeometry::Sphere({0, 0, 0}, 1), {0, 0, 0.5f}, {0, 0, 5}, true},
      {"box crossed", ShapeGeometry::Box({0, 0, 0}, {1, 2, 3}), {-5, 1.5f, 0}, {5, 1.5f, 0}, true},
      {"box passed", ShapeGeometry::Box({0, 0, 0}, {1, 2, 3}), {-5, 2.5f, 0}, {5, 2.5f, 0}, false},
      {"box diagonal miss", ShapeGeometry::Box({0, 0, 0}, {1, 1, 1}), {-3, 0, 0}, {0, 3, 0}, false},
      {"box short of", ShapeGeometry::Box({0, 0, 0}, {1, 1, 1}), {-3, 0, 0}, {-1.5f, 0, 0}, false},
      {"plane crossed", ShapeGeometry::Plane({0, 0, 1}, 2, 1), {1, 0.5f, 0}, {1, 0.5f, 4}, true},
      {"plane beside", ShapeGeometry::Plane({0, 0, 1}, 2, 1), {3, 0, 0}, {3, 0, 4}, false},
      {"plane not reached", ShapeGeometry::Plane({0, 0, 1}, 2, 1), {0, 0, 0}, {0, 0, 0.9f}, false},
      {"plane edge-on", ShapeGeometry::Plane({0, 0, 1}, 2, 1), {-5, 0, 1}, {5, 0, 1}, false},
      {"NaN end", ShapeGeometry::Box({0, 0, 0}, {1, 1, 1}), {nan, 0, 0}, {0, 0, 5}, false},
      {"NaN sphere end", ShapeGeometry::Sphere({0, 0, 0}, 1), {0, 0, 0}, {0, nan, 5}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.shape.SegmentHits(c.a, c.b), c.hits);
    EXPECT_EQ(c.shape.SegmentHits(c.b, c.a), c.hits);
  }
}
