// Cameras and view frustums: projections, corners and planes, the point
// and triangle tests, equality, fitting, mirroring and the cameras made
// from camera layers, as one table of cases; then the clip-matrix round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "modules/lumo/lumolib/camera/Camera.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/properties/KeyFrameList.h"
#include "siblings/project/testing/ProjectBuilder.h"

namespace kavo::lumo::lib {
namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

// Passes only when every coordinate differs by at most eps, inclusive; on failure it prints both
// points, so the table case that returns it shows which values disagree.
AssertionResult Near(const Point3& a, const Point3& b, float eps = 1e-3f) {
  if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
    return AssertionSuccess();
  return AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", "
                            << b.z << ")";
}

// Walks all 16 elements through operator[] and reports the first one off by more than eps; with
// eps 0 any difference at all fails, which the clip-plane case uses to demand an unchanged matrix.
AssertionResult Same(const Matrix4& a, const Matrix4& b, float eps = 1e-4f) {
  for (int k = 0; k < 16; ++k)
    if (std::fabs(a[k] - b[k]) > eps) return AssertionFailure() << "element " << k << ": " << a[k] << " vs " << b[k];
  return AssertionSuccess();
}

// Exact float comparison with no tolerance, for values expected bit for bit, such as a clamped
// field of view or 1280.0f / 720.0f; `what` labels the failure.
AssertionResult Equal(float a, float b, const char* what) {
  if (a == b) return AssertionSuccess();
  return AssertionFailure() << what << " " << a << " vs " << b;
}

// Eye to world of an eye at `eye` looking at `target`, +Y up.
Matrix4 LookAtEye(const Point3& eye, const Point3& target) {
  // The eye's +Z points from the target back to the eye, so the eye looks down -Z at the target.
  const Vector3 z = vec::Normalised(eye - target);
  // The eye must not sit straight above or below the target, or this cross product with +Y is
  // zero; the mirror case offsets its eye by 0.001 in z for that reason.
  const Vector3 x = vec::Normalised(vec::Cross({0, 1, 0}, z));
  // Crossing z with x gives the y that makes x, y, z right-handed and orthonormal.
  const Vector3 y = vec::Cross(z, x);
  // Axes go into columns 0 to 2 and the eye into column 3; the untouched elements keep whatever
  // Matrix4() holds, which the other cases compare against as the identity.
  Matrix4 m;
  m(0, 0) = x.x, m(1, 0) = x.y, m(2, 0) = x.z;
  m(0, 1) = y.x, m(1, 1) = y.y, m(2, 1) = y.z;
  m(0, 2) = z.x, m(1, 2) = z.y, m(2, 2) = z.z;
  m(0, 3) = eye.x, m(1, 3) = eye.y, m(2, 3) = eye.z;
  return m;
}

// Takes its argument by value, so the caller's matrix is left alone; used to turn LookAtEye's
// eye-to-world matrix into a view matrix.
Matrix4 Inverse(Matrix4 m) {
  m.Invert();
  return m;
}

// A box of world points; eye space is world space for the identity view.
SceneBounds Box(const Point3& a, const Point3& b) {
  SceneBounds bounds;
  bounds.Extend(a);
  bounds.Extend(b);
  return bounds;
}

// With a 90-degree square view the half-width at depth d equals d, so at z = -50 the frustum spans
// x from -50 to 50.
std::shared_ptr<PerspectiveViewFrustum> StandardFrustum() {
  // At the origin looking down -Z, 90 degrees, square.
  return PerspectiveViewFrustum::Construct(Matrix4(), 1.0f, 100.0f, 1.0f, 3.14159265f / 2);
}

// One row of the table: the name is streamed on failure, and check returns the first assertion
// that fails or success.
struct Case {
  const char* name;
  std::function<AssertionResult()> check;
};

// Each entry becomes its own parameterised test, named by its position in this array.
const Case kCases[] = {
    {"field of view is clamped to (0.01, 3.1315928)",
     [] {
       // Each row pairs an input with the value FieldOfView must then return: 0 and -1 rise to
       // 0.01, 3.2 and 3.1415927 fall to 3.1315928, and 3.14 is kept.
       const struct {
         float in, stored;
       } rows[] = {{0.0f, 0.01f}, {3.2f, 3.1315928f}, {3.1415927f, 3.1315928f}, {3.14f, 3.14f}, {-1.0f, 0.01f}};
       // One frustum serves every row, so each SetFieldOfView overwrites the previous row's value.
       auto f = StandardFrustum();
       for (const auto& r : rows) {
         f->SetFieldOfView(r.in);
         if (auto e = Equal(f->FieldOfView(), r.stored, "field of view"); !e) return e << " for " << r.in;
       }
       return AssertionSuccess();
     }},
    {"near equal to far keeps an identity projection; clip equals view",
     [] {
       const Matrix4 view = Inverse(LookAtEye({10, 20, 30}, {0, 0, 0}));
       // Near and far are both 50, and the case expects the projection to stay the identity, so
       // the clip matrix must equal the view matrix alone.
       auto f = PerspectiveViewFrustum::Construct(view, 50.0f, 50.0f, 1.5f, 1.0f);
       if (auto r = Same(f->ProjectionMatrix(), Matrix4()); !r) return r;
       if (auto r = Same(f->ProjectionMatrixDouble().ToFloat(), Matrix4()); !r) return r;
       return Same(f->ClipMatrix(), f->ViewMatrix());
     }},
    {"the double projection matches the float one",
     [] {
       // A 16:9 frustum; the double projection, cast to float, must agree to 1e-5 in every
       // element.
       auto f = PerspectiveViewFrustum::Construct(Matrix4(), 3.0f, 5000.0f, 1.7777778f, 0.8f);
       return Same(f->ProjectionMatrixDouble().ToFloat(), f->ProjectionMatrix(), 1e-5f);
     }},
    {"fitting a scene behind the camera gives near 10 and far 1010",
     [] {
       // The box lies at z 100 to 200, behind a camera looking down -Z; the expected near is 10
       // and far is 1010, 1000 past near, as in the next case.
       const auto camera = Camera::CreateFitted(Matrix4(), 640, 480, Box({-5, -5, 100}, {5, 5, 200}), 1.0f, true);
       if (!camera) return AssertionFailure() << "no camera";
       if (auto r = Equal(camera->FrustumRef().Near(), 10.0f, "near"); !r) return r;
       return Equal(camera->FrustumRef().Far(), 1010.0f, "far");
     }},
    {"fitting bounds at near 50 and far 300 widens far to 1050",
     [] {
       // Eye-space z from -290 to -60, widened by 10: near 50, far 300.
       const auto camera = Camera::CreateFitted(Matrix4(), 640, 480, Box({-5, -5, -290}, {5, 5, -60}), 1.0f, true);
       if (!camera) return AssertionFailure() << "no camera";
       // Near 50 comes from -60 widened by 10; far is then 1050, again 1000 past near, not the 300
       // the bounds reach.
       if (auto r = Equal(camera->FrustumRef().Near(), 50.0f, "near"); !r) return r;
       return Equal(camera->FrustumRef().Far(), 1050.0f, "far");
     }},
    {"fitting without geometry finds nothing; without the fit flag near 1 and far 100000",
     [] {
       // With the fit flag set, empty bounds and empty groups both give no camera.
       if (Camera::CreateFitted(Matrix4(), 64, 64, SceneBounds{}, 1.0f, true)) return AssertionFailure() << "bounds";
       if (Camera::CreateFitted(Matrix4(), 64, 64, LayerGroups{}, 1.0f, true)) return AssertionFailure() << "groups";
       // Lists without geometry widen nothing either.
       if (Camera::CreateFitted(Matrix4(), 64, 64, LayerGroups{{nullptr}}, 1.0f, true))
         return AssertionFailure() << "empty lists";
       // Without the fit flag a camera exists even with no groups, using near 1 and far 100000;
       // the field of view of -1 is stored as 1, hence the label.
       const auto camera = Camera::CreateFitted(Matrix4(), 64, 64, LayerGroups{}, -1.0f, false);
       if (!camera) return AssertionFailure() << "no unfitted camera";
       if (auto r = Equal(camera->FrustumRef().Near(), 1.0f, "near"); !r) return r;
       if (auto r = Equal(camera->FrustumRef().Far(), 100000.0f, "far"); !r) return r;
       return Equal(camera->FrustumRef().FieldOfView(), 1.0f, "|field of view|");
     }},
    {"fitted cameras take the aspect in float and 0 for a zero height",
     [] {
       // The fit flag is off, so empty bounds still give a camera; 1920 / 1080 computed in float
       // is 1.7777778.
       const auto wide = Camera::CreateFitted(Matrix4(), 1920, 1080, SceneBounds{}, 1.0f, false);
       const auto* p = dynamic_cast<const PerspectiveViewFrustum*>(&wide->FrustumRef());
       if (auto r = Equal(p->Aspect(), 1.7777778f, "aspect"); !r) return r;
       // A zero height gives aspect 0 instead of dividing by zero, and that camera's projection is
       // the identity.
       const auto flat = Camera::CreateFitted(Matrix4(), 1920, 0, SceneBounds{}, 1.0f, false);
       const auto* q = dynamic_cast<const PerspectiveViewFrustum*>(&flat->FrustumRef());
       if (auto r = Equal(q->Aspect(), 0.0f, "aspect"); !r) return r;
       return Same(flat->ProjectionMatrix(), Matrix4());
     }},
    {"an empty scene gives no orthographic camera, fit flag or not",
     [] {
       // Unlike the perspective case without the fit flag, an empty scene gives no orthographic
       // camera for either flag value.
       for (bool fit : {false, true}) {
         if (Camera::CreateFittedOrthographic(Matrix4(), 64, 64, SceneBounds{}, fit))
           return AssertionFailure() << "fit " << fit;
         if (Camera::CreateFittedOrthographic(Matrix4(), 64, 64, LayerGroups{}, fit))
           return AssertionFailure() << "groups, fit " << fit;
       }
       return AssertionSuccess();
     }},
    {"an orthographic fit frames the widened bounds",
     [] {
       // The box spans x ±50, y ±20 and z -300 to -100; widening each side by 10 gives left -60,
       // right 60, bottom -30, top 30, near 90 and far 310.
       const auto camera = Camera::CreateFittedOrthographic(Matrix4(), 64, 64, Box({-50, -20, -300}, {50, 20, -100}), true);
       if (!camera) return AssertionFailure() << "no camera";
       const auto* o = dynamic_cast<const OrthographicViewFrustum*>(&camera->FrustumRef());
       if (!o) return AssertionFailure() << "not orthographic";
       if (o->Left() != -60 || o->Right() != 60 || o->Bottom() != -30 || o->Top() != 30)
         return AssertionFailure() << o->Left() << " " << o->Right() << " " << o->Bottom() << " " << o->Top();
       if (auto r = Equal(o->Near(), 90.0f, "near"); !r) return r;
       if (auto r = Equal(o->Far(), 310.0f, "far"); !r) return r;
       // Its corners are the box's corners.
       if (auto r = Near(o->CornerPoints()[0], {-60, -30, -90}); !r) return r;
       // Corner 0 is near bottom-left and corner 6 far top-right; the far corner gets the looser
       // 0.05 tolerance.
       return Near(o->CornerPoints()[6], {60, 30, -310}, 0.05f);
     }},
    {"clip planes change a perspective camera only",
     [] {
       // Without fitting, this orthographic camera reports near 0.01 and far 1000000, which
       // SetClipPlanes must leave in place.
       auto ortho = Camera::CreateFittedOrthographic(Matrix4(), 64, 64, Box({-50, -20, -300}, {50, 20, -100}), false);
       const Matrix4 before = ortho->ProjectionMatrix();
       ortho->SetClipPlanes(5.0f, 50.0f);
       if (ortho->FrustumRef().Near() != 0.01f || ortho->FrustumRef().Far() != 1000000.0f)
         return AssertionFailure() << "orthographic clip planes changed";
       if (auto r = Same(ortho->ProjectionMatrix(), before, 0.0f); !r) return r;
       auto persp = Camera::Construct(64, 64, 1.0f, StandardFrustum());
       persp->SetClipPlanes(5.0f, 50.0f);
       if (auto r = Equal(persp->FrustumRef().Near(), 5.0f, "near"); !r) return r;
       // The depth element of the perspective projection is (far + near) / (near - far): 55 / -45,
       // about -1.2222, for near 5 and far 50.
       return Equal(persp->ProjectionMatrix()(2, 2), (50.0f + 5.0f) / (5.0f - 50.0f), "depth scale");
     }},
    {"a point on a plane passes at margin 0, one 0.0001 outside fails, a margin accepts it",
     [] {
       auto f = StandardFrustum();
       // The near plane lies at z = -1, so this point sits exactly on it and passes at margin 0.
       if (!f->TestPointsAgainstPlanes({0, 0, -1}, 0.0f)) return AssertionFailure() << "on the near plane";
       // z = -0.9999 is 0.0001 nearer the eye than the near plane, so margin 0 rejects it while
       // margin 0.001 accepts it.
       if (f->TestPointsAgainstPlanes({0, 0, -0.9999f}, 0.0f)) return AssertionFailure() << "just in front";
       if (!f->TestPointsAgainstPlanes({0, 0, -0.9999f}, 0.001f)) return AssertionFailure() << "within margin";
       if (!f->TestPointsAgainstPlanes({0, 0, -50}, 0.0f)) return AssertionFailure() << "inside";
       // At z = -50 the frustum reaches x = 50, so x = 60 lies outside the right plane.
       if (f->TestPointsAgainstPlanes({60, 0, -50}, 0.0f)) return AssertionFailure() << "right of it";
       return AssertionSuccess();
     }},
    {"a triangle with one corner inside passes; one wholly outside a plane fails",
     [] {
       auto f = StandardFrustum();
       // Only the first corner is inside; the other two are far out, and the triangle still
       // passes.
       if (!f->TestTriangleAgainstPlanes({0, 0, -10}, {-1e6f, 0, -10}, {0, 1e6f, -10}))
         return AssertionFailure() << "straddling";
       // No corner is inside, yet no single plane has all three corners beyond it, so the triangle
       // is not rejected; the test rejects only when one plane has every corner outside.
       if (!f->TestTriangleAgainstPlanes({-1e4f, 0, -10}, {1e4f, 0, -10}, {0, 0, 1e4f}))
         return AssertionFailure() << "across every plane";
       // All three corners have z = 5, behind the near plane at z = -1, so that plane rejects the
       // triangle.
       if (f->TestTriangleAgainstPlanes({0, 0, 5}, {1, 0, 5}, {0, 1, 5})) return AssertionFailure() << "behind";
       return AssertionSuccess();
     }},
    {"perspective and orthographic frustums are never equal, either way",
     [] {
       // Both with identity projections and the same view: only the kind differs.
       auto p = PerspectiveViewFrustum::Construct(Matrix4(), 5.0f, 5.0f, 1.0f, 1.0f);
       // Arguments are view, near, far, left, right, bottom, top, as in the orthographic corner
       // case.
       auto o = OrthographicViewFrustum::Construct(Matrix4(), 5.0f, 5.0f, 1.0f, 1.0f, 1.0f, 1.0f);
       // Equals is called from each side, so both kinds must refuse the other.
       if (p->Equals(*o) || o->Equals(*p)) return AssertionFailure() << "kinds compared equal";
       auto p2 = PerspectiveViewFrustum::Construct(Matrix4(), 5.0f, 5.0f, 1.0f, 1.0f);
       if (!p->Equals(*p2)) return AssertionFailure() << "twins differ";
       p2->SetFieldOfView(1.2f);
       // Field of view takes part in equality: changing only it breaks the match.
       if (p->Equals(*p2)) return AssertionFailure() << "field of view ignored";
       return AssertionSuccess();
     }},
    {"the default camera of 1920 x 1080 has aspect 1.7777778 and stands at (0, 0, lens zoom)",
     [] {
       const auto camera = Camera::CreateDefault(1920, 1080, 1.0);
       // The expected distance comes from the same CameraLayer lens-zoom helpers at width 1920.
       const float zoom = project::CameraLayer::CalculateLensZoom(project::CameraLayer::HorizontalFieldOfView(2),
                                                                   1920, 1.0);
       const auto* p = dynamic_cast<const PerspectiveViewFrustum*>(&camera->FrustumRef());
       if (auto r = Equal(p->Aspect(), 1.7777778f, "aspect"); !r) return r;
       if (auto r = Near(p->Position(), {0, 0, zoom}); !r) return r;
       if (p->Near() != 1.0f || p->Far() != 100000.0f) return AssertionFailure() << "clip planes";
       // It looks at the origin: the origin projects to the centre.
       const Point3 centre = p->ClipMatrix().TransformPoint({0, 0, 0});
       // Only x and y must be zero; the origin's projected depth is not checked.
       if (std::fabs(centre.x) > 1e-6f || std::fabs(centre.y) > 1e-6f) return AssertionFailure() << "off centre";
       // The default camera has no depth of field, focal length 0 and the layer flag set.
       if (camera->HasDepthOfField() || camera->FocalLength() != 0 || !camera->LayerFlag())
         return AssertionFailure() << "lens values";
       const auto flat = Camera::CreateDefault(1920, 0, 1.0);
       return Equal(dynamic_cast<const PerspectiveViewFrustum&>(flat->FrustumRef()).Aspect(), 0.0f,
                    "aspect at height 0");
     }},
    {"mirroring (0, 5, 10) looking at the origin about y = 0 gives (0, -5, 10) looking at the origin",
     [] {
       // Mirroring about the plane y = 0 through the origin sends the eye at (0, 5, 10) to (0, -5,
       // 10).
       const Matrix4 view = Inverse(LookAtEye({0, 5, 10}, {0, 0, 0}));
       const auto camera = Camera::Construct(1280, 720, 1.0f, PerspectiveViewFrustum::Construct(view, 2, 900, 1.7f, 0.9f));
       const auto mirrored = camera->CreateMirrored({0, 0, 0}, {0, 1, 0});
       const ViewFrustum& f = mirrored->FrustumRef();
       if (auto r = Near(f.Position(), {0, -5, 10}); !r) return r;
       const Vector3 forward = TransformDirection(f.EyeMatrix(), {0, 0, -1});
       // Looking at the origin from (0, -5, 10) means looking along (0, 5, -10), normalised.
       if (auto r = Near(vec::ToPoint(forward), vec::ToPoint(vec::Normalised(Vector3{0, 5, -10}))); !r) return r;
       // Still a camera, not a mirror image: right-handed eye axes.
       const Matrix4& e = f.EyeMatrix();
       const Vector3 x{e(0, 0), e(1, 0), e(2, 0)}, y{e(0, 1), e(1, 1), e(2, 1)}, z{e(0, 2), e(1, 2), e(2, 2)};
       // For right-handed unit axes, cross(x, y) · z is 1; a plain reflection would give -1.
       if (vec::Dot(vec::Cross(x, y), z) < 0.99f) return AssertionFailure() << "handedness flipped";
       if (f.Near() != 2 || f.Far() != 900 || f.FieldOfView() != 0.9f) return AssertionFailure() << "lens";
       const auto* p = dynamic_cast<const PerspectiveViewFrustum*>(&f);
       // The frustum was built with aspect 1.7, but the mirrored camera reports 1280 / 720
       // computed in float, from the camera's width and height.
       return Equal(p->Aspect(), 1280.0f / 720.0f, "aspect in float");
     }},
    {"mirroring a camera looking straight at the mirror turns it around",
     [] {
       // The eye sits almost straight above the mirror, looking down; the 0.001 keeps LookAtEye
       // away from the +Y axis.
       const Matrix4 view = Inverse(LookAtEye({0, 10, 0.001f}, {0, 0, 0}));
       const auto camera = Camera::Construct(64, 64, 1.0f, PerspectiveViewFrustum::Construct(view, 1, 100, 1, 1));
       const auto mirrored = camera->CreateMirrored({0, 0, 0}, {0, 1, 0});
       const ViewFrustum& f = mirrored->FrustumRef();
       if (auto r = Near(f.Position(), {0, -10, 0.001f}); !r) return r;
       // After mirroring, the eye is below the plane and looks straight up along +Y.
       return Near(vec::ToPoint(TransformDirection(f.EyeMatrix(), {0, 0, -1})), {0, 1, 0});
     }},
    {"orthographic corners come back through the clip matrix",
     [] {
       // Arguments: near 1, far 101, left -100, right 100, bottom -50, top 50, with the identity
       // view.
       auto o = OrthographicViewFrustum::Construct(Matrix4(), 1.0f, 101.0f, -100.0f, 100.0f, -50.0f, 50.0f);
       // Corners 0 to 3 lie on the near plane at z = -1, and 4 to 7 on the far plane at z = -101,
       // each going round from bottom-left.
       const Point3 expected[8] = {{-100, -50, -1},  {100, -50, -1},  {100, 50, -1},  {-100, 50, -1},
                                   {-100, -50, -101}, {100, -50, -101}, {100, 50, -101}, {-100, 50, -101}};
       for (int k = 0; k < 8; ++k)
         if (auto r = Near(o->CornerPoints()[k], expected[k]); !r) return r << " corner " << k;
       // Outward planes: left faces -X, near faces +Z.
       if (auto r = Near(vec::ToPoint(o->PlaneNormals()[0]), {-1, 0, 0}); !r) return r;
       return Near(vec::ToPoint(o->PlaneNormals()[4]), {0, 0, 1});
     }},
    {"setting the position rebuilds the view from position and orientation",
     [] {
       // The second angle of π/2 gives the quarter turn about Y; near 1, far 100, aspect 1 and
       // field of view 1 follow.
       auto f = PerspectiveViewFrustum::ConstructWithEye({0, 0, 0}, 0, 3.14159265f / 2, 0, {}, 1, 100, 1, 1);
       // A quarter turn about Y: the eye looks down -X.
       if (auto r = Near(vec::ToPoint(TransformDirection(f->EyeMatrix(), {0, 0, -1})), {-1, 0, 0}); !r) return r;
       f->SetPosition({5, 6, 7});
       if (auto r = Near(f->Position(), {5, 6, 7}); !r) return r;
       // The orientation survives the move: (4, 6, 7), one unit along -X from the new eye, lands
       // straight ahead at eye-space (0, 0, -1).
       return Near(f->ViewMatrix().TransformPoint({4, 6, 7}), {0, 0, -1});
     }},
};

class Cameras : public ::testing::TestWithParam<Case> {};

// The case name is streamed so a failure shows which row broke.
TEST_P(Cameras, Case) { EXPECT_TRUE(GetParam().check()) << GetParam().name; }

// Tests are named by index, because gtest names allow only letters, digits and underscores, which
// the case names break.
INSTANTIATE_TEST_SUITE_P(Table, Cameras, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::to_string(info.index); });

// The eight corners of a perspective frustum, through its clip matrix, land
// on the corners of the normalised cube.
TEST(CameraRoundTrip, FrustumCornersMapToTheNormalisedCube) {
  // An arbitrary off-axis view, so the round trip is not tied to the identity.
  const Matrix4 view = Inverse(LookAtEye({120, -40, 800}, {10, 20, -30}));
  auto f = PerspectiveViewFrustum::Construct(view, 10.0f, 2000.0f, 1.6f, 0.7f);
  // The cube's corner order matches CornerPoints: the first four land at clip z = -1, the near
  // plane, and the last four at z = 1.
  const Point3 cube[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                          {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    // 2e-3 leaves room for float error at the far corners, 2000 units from the eye.
    EXPECT_TRUE(Near(f->ClipMatrix().TransformPoint(f->CornerPoints()[k]), cube[k], 2e-3f));
  }
  // Every corner lies on the planes that pass through it, and the centre
  // of the frustum is inside all of them.
  Point3 centre{0, 0, 0};
  // The mean of the eight corners lies strictly inside every plane.
  for (const Point3& c : f->CornerPoints()) centre = {centre.x + c.x / 8, centre.y + c.y / 8, centre.z + c.z / 8};
  EXPECT_TRUE(f->TestPointsAgainstPlanes(centre, 0.0f));
  // Corners lie on their planes, so rounding can put them just outside; the 0.05 margin absorbs
  // that.
  for (int k = 0; k < 8; ++k) EXPECT_TRUE(f->TestPointsAgainstPlanes(f->CornerPoints()[k], 0.05f)) << k;
}

// Cameras of camera layers: the lens values the layer gives and the time
// they are read at.
class CameraLayerCameras : public ::testing::Test {
 protected:
  // At time 1000, halfway between the zoom keys at 0 and 2000, the zoom interpolates to 2000; the
  // tests then expect focus distance 500 / 2 = 250, blur 40 / 100 = 0.4 and an f-stop of focal
  // length / 10.
  void SetUp() override {
    using namespace project;
    composition_ = builder_.Composition(L"Shot", 1280, 720, 25.0, 100);
    layer_ = builder_.Add(composition_, CameraLayer::Create(L"Cam", 0, 100));
    layer_->Properties()->SetStaticValue("position", Point3D(0.0f, 0.0f, 900.0f));
    layer_->Properties()->KeyFrames("zoom")->Set(0, PropertyValue(1000.0f));
    layer_->Properties()->KeyFrames("zoom")->Set(2000, PropertyValue(3000.0f));
    layer_->Properties()->SetStaticValue("aperture", PropertyValue(10.0f));
    layer_->Properties()->SetStaticValue("blurDoF", PropertyValue(40.0f));
    layer_->Properties()->SetStaticValue("focusDistance", PropertyValue(500.0f));
    layer_->SetPixelsPerMM(2.0f);
    layer_->SetDepthOfField(true);
    // With the camera flag cleared, the built camera's LayerFlag must read false.
    layer_->SetCameraFlag(false);
  }

  // Owns the project; composition_ and layer_ are filled in by SetUp and point into it.
  project::testing::ProjectBuilder builder_;
  std::shared_ptr<project::CompositionAsset> composition_;
  std::shared_ptr<project::CameraLayer> layer_;
};

TEST_F(CameraLayerCameras, LensValuesComeFromTheLayer) {
  const auto camera = Camera::ConstructFromCameraLayer(1280, 720, 1.0f, *layer_, *builder_.Get(), 1000);
  EXPECT_TRUE(camera->HasDepthOfField());
  EXPECT_FALSE(camera->LayerFlag());
  EXPECT_FLOAT_EQ(camera->FocusDistance(), 250.0f);  // 500 units at 2 per mm
  EXPECT_FLOAT_EQ(camera->BlurAmount(), 0.4f);
  // 2000 × 36 / 1280 = 56.25.
  EXPECT_FLOAT_EQ(camera->FocalLength(), 2000.0f * 36.0f / 1280.0f);  // zoom 2000 at 1 s
  EXPECT_FLOAT_EQ(camera->FStop(), camera->FocalLength() / 10.0f);
  const auto* p = dynamic_cast<const PerspectiveViewFrustum*>(&camera->FrustumRef());
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->Aspect(), 1280.0f / 720.0f);
  // The vertical field of view is 2 · atan(360 / 2000): half of the 720-pixel height, over the
  // zoom.
  EXPECT_FLOAT_EQ(p->FieldOfView(), 2.0f * std::atan(360.0f / 2000.0f));
  EXPECT_TRUE(Near(p->Position(), {0, 0, 900}));
  EXPECT_EQ(p->Near(), 1.0f);
  EXPECT_EQ(p->Far(), 100000.0f);
  // Half the picture height at the zoom distance reaches the top edge.
  EXPECT_NEAR(p->ClipMatrix().TransformPoint({0, 360, 900 - 2000}).y, 1.0f, 1e-4f);
}

TEST_F(CameraLayerCameras, CompositionCameraIsEvaluatedAtTheFrameOrAtZeroWithoutProject) {
  // Frame 25 is 1000 ms; the offset moves the evaluation time only.
  const auto at = Camera::CreateForComposition(*composition_, builder_.Get().get(), 25, 500);
  const auto expected = Camera::ConstructFromCameraLayer(1280, 720, 1.0f, *layer_, *builder_.Get(), 1500);
  ASSERT_TRUE(at);
  EXPECT_TRUE(at->FrustumRef().Equals(expected->FrustumRef()));
  // Without a project the layer is read at time 0, and since the zoom changes between keys, that
  // camera differs from the one at 1500 ms.
  const auto noProject = Camera::CreateForComposition(*composition_, nullptr, 25, 500);
  const auto atZero = Camera::ConstructFromCameraLayer(1280, 720, 1.0f, *layer_, *builder_.Get(), 0);
  ASSERT_TRUE(noProject);
  EXPECT_TRUE(noProject->FrustumRef().Equals(atZero->FrustumRef()));
  EXPECT_FALSE(noProject->FrustumRef().Equals(at->FrustumRef()));
  // No active camera at that frame: nothing.
  layer_->SetVisible(false);
  EXPECT_FALSE(Camera::CreateForComposition(*composition_, builder_.Get().get(), 25, 0));
}

}  // namespace
}  // namespace kavo::lumo::lib
