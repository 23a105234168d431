/*
 * Holds a planar primitive as a triangle strip of corners with texture coordinates and a
 * texture-coordinate generator, and emits its triangles through a TriangleClipper. The
 * constructors build the strip from a placed quad, from a size with a texture rectangle, or from a
 * convex outline in a generator's plane frame. sourceCorners_ keeps the unprojected positions, so
 * Project can re-orient placedCorners_ for any view without compounding. The Emit methods feed the
 * corners to EmitStripWith. Before that, they may push the picture's border vertices outward along
 * its texture axes by a fixed amount, an amount rounded to whole pixels, or an amount measured on
 * screen.
 */
#include "modules/lumo/lumolib/geometry/PrimitiveGeometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "modules/lumo/lumolib/geometry/TriangleClipper.h"

namespace kavo::lumo::lib {

// This is an exact comparison with no tolerance, so (1e-20, 0, 0) is not zero.
bool IsZeroVector(const Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

namespace {

// Only the translation column is written over the default-constructed matrix.
Matrix4 TranslationMatrix(float x, float y, float z) {
  Matrix4 t;
  t(0, 3) = x;
  t(1, 3) = y;
  t(2, 3) = z;
  return t;
}

// Right-handed turn by `angle` about the axis `n` through `c`.
Matrix4 RotationAboutAxis(const Point3& c, const Vector3& n, float angle) {
  // This is Rodrigues' rotation formula with k = 1 − cos. It is a pure rotation only when n has
  // unit length.
  const float co = std::cos(angle), si = std::sin(angle), k = 1.0f - co;
  Matrix4 r;
  r(0, 0) = co + n.x * n.x * k;
  r(0, 1) = n.x * n.y * k - n.z * si;
  r(0, 2) = n.x * n.z * k + n.y * si;
  r(1, 0) = n.y * n.x * k + n.z * si;
  r(1, 1) = co + n.y * n.y * k;
  r(1, 2) = n.y * n.z * k - n.x * si;
  r(2, 0) = n.z * n.x * k - n.y * si;
  r(2, 1) = n.z * n.y * k + n.x * si;
  r(2, 2) = co + n.z * n.z * k;
  // Rightmost first: the product moves c to the origin, turns, then moves it back.
  return TranslationMatrix(c.x, c.y, c.z) * r * TranslationMatrix(-c.x, -c.y, -c.z);
}

TextureCoordGenerator::Corners FourCorners(const std::vector<Point3>& v) {
  TextureCoordGenerator::Corners c{};
  // Missing corners keep their default value, and corners beyond the fourth are ignored.
  for (size_t i = 0; i < 4 && i < v.size(); ++i) c[i] = v[i];
  return c;
}

int EmitStripWith(const TriangleClipper& clipper, bool linear, const std::vector<Point3>& corners,
                  const std::vector<Point2>& texCoords, float texScaleX, float texScaleY, std::vector<float>& out) {
  // Three default colours are shared by every emitted triangle.
  const TriangleClipper::Color colors[3];
  int written = 0;
  // Triangle j uses entries j-2 to j. The loop stops at the shorter of the two arrays, so n
  // matching entries give n-2 triangles. The result is the sum of EmitTriangle's counts.
  for (size_t j = 2; j < corners.size() && j < texCoords.size(); ++j) {
    const Point3 v[3] = {corners[j - 2], corners[j - 1], corners[j]};
    const Point2 t[3] = {texCoords[j - 2], texCoords[j - 1], texCoords[j]};
    written += clipper.EmitTriangle(linear, v, t, colors, texScaleX, texScaleY, out);
  }
  return written;
}

// World change per unit of u and of v of the plane through three corners
// and their texture coordinates; false when the coordinates are degenerate.
bool PictureAxes(const Point3& c0, const Point3& c1, const Point3& c2, const Point2& t0, const Point2& t1,
                 const Point2& t2, Vector3& perU, Vector3& perV) {
  const Vector3 e1 = c1 - c0, e2 = c2 - c0;
  const float d1u = t1.x - t0.x, d1v = t1.y - t0.y;
  const float d2u = t2.x - t0.x, d2v = t2.y - t0.y;
  // Solves e1 = d1u·perU + d1v·perV and e2 = d2u·perU + d2v·perV by Cramer's rule. For example,
  // edges (2,0,0) and (0,3,0) with texture steps (1,0) and (0,1) give det = 1, perU = (2,0,0) and
  // perV = (0,3,0).
  const float det = d1u * d2v - d1v * d2u;
  // Written with ! so that a NaN determinant also fails.
  if (!(std::fabs(det) > 1e-12f)) return false;
  perU = (e1 * d2v - e2 * d1v) * (1.0f / det);
  perV = (e2 * d1u - e1 * d2u) * (1.0f / det);
  return true;
}

// The outset widened to its whole pixels, at most the picture's span.
PictureEdgeOutset WithWholePixels(const PictureEdgeOutset& outset, const Vector3& perU, const Vector3& perV,
                                  float uSpan, float vSpan) {
  PictureEdgeOutset reach = outset;
  // A zero, negative or NaN pixel count or scale returns the outset unchanged.
  if (!(outset.pixels > 0.0f) || !(outset.pixelsPerUnit > 0.0f)) return reach;
  const float uLength = std::sqrt(perU.x * perU.x + perU.y * perU.y + perU.z * perU.z) * outset.pixelsPerUnit;
  const float vLength = std::sqrt(perV.x * perV.x + perV.y * perV.y + perV.z * perV.z) * outset.pixelsPerUnit;
  // For example, |perU| = 2 and 100 pixels per unit give 200 pixels per u. One pixel is then 0.005
  // u, capped at uSpan and raised to the existing u.
  if (uLength > 0.0f) reach.u = std::max(reach.u, std::min(outset.pixels / uLength, uSpan));
  if (vLength > 0.0f) reach.v = std::max(reach.v, std::min(outset.pixels / vLength, vSpan));
  return reach;
}

// The extreme texture coordinates of a picture's border.
void TextureBox(const Point2* border, size_t borderCount, float& uMin, float& uMax, float& vMin, float& vMax) {
  // Reads border[0], so the border must hold at least one point.
  uMin = uMax = border[0].x;
  vMin = vMax = border[0].y;
  for (size_t i = 1; i < borderCount; ++i) {
    uMin = std::min(uMin, border[i].x);
    uMax = std::max(uMax, border[i].x);
    vMin = std::min(vMin, border[i].y);
    vMax = std::max(vMax, border[i].y);
  }
}

// Where the k-th vertex of a strip of `count` (p0, p1, p(n-1), p2, ...)
// lies along the polygon's outline.
size_t OutlineIndex(size_t k, size_t count) { return k == 0 ? 0 : k % 2 == 1 ? (k + 1) / 2 : count - k / 2; }

// Moves the vertices that lie on the picture's border (the extreme texture
// coordinates of `border`) out by `outset` along the picture's axes,
// texture coordinates with them. A piece cut from a picture has a vertex
// where a cut meets the border: it moves along the cut instead, so that
// the cut stays one line for every piece along it (pieces cut again meet
// it at vertices in its middle, which do not move).
void OutsetBorderVertices(const Vector3& perU, const Vector3& perV, const Point2* border, size_t borderCount,
                          const PictureEdgeOutset& outset, Point3* corners, Point2* texCoords, size_t count) {
  // The tolerances are 1e-5 relative to each span, with a floor of 1e-5 in absolute terms.
  float uMin, uMax, vMin, vMax;
  TextureBox(border, borderCount, uMin, uMax, vMin, vMax);
  const float uTolerance = 1e-5f * std::max(1.0f, uMax - uMin);
  const float vTolerance = 1e-5f * std::max(1.0f, vMax - vMin);
  // The original coordinates are copied so that the neighbour tests see unmoved values while
  // texCoords is rewritten in the loop.
  const std::vector<Point2> original(texCoords, texCoords + count);
  // The move of a vertex at texture coordinates `tc` toward its border.
  const auto borderMove = [&](const Point2& tc, float& du, float& dv) {
    du = 0.0f;
    dv = 0.0f;
    // A picture with no extent in u gets no u move, and likewise for v.
    if (uMax > uMin) {
      if (std::fabs(tc.x - uMin) <= uTolerance) du = -outset.u;
      else if (std::fabs(tc.x - uMax) <= uTolerance) du = outset.u;
    }
    if (vMax > vMin) {
      if (std::fabs(tc.y - vMin) <= vTolerance) dv = -outset.v;
      else if (std::fabs(tc.y - vMax) <= vTolerance) dv = outset.v;
    }
  };
  std::vector<size_t> stripAt(count);
  // stripAt inverts OutlineIndex, mapping a position along the outline to a strip index. For 5
  // vertices, strip indices 0 to 4 sit at outline positions 0, 1, 4, 2 and 3, matching the order
  // the outline constructor adds them.
  for (size_t k = 0; k < count; ++k) stripAt[OutlineIndex(k, count) % count] = k;
  for (size_t i = 0; i < count; ++i) {
    const Point2 tc = original[i];
    float du = 0.0f, dv = 0.0f;
    borderMove(tc, du, dv);
    if (du == 0.0f && dv == 0.0f) continue;
    // Only vertices on exactly one border are redirected. A vertex on two borders, which is a
    // picture corner, keeps its move along both axes.
    if ((du == 0.0f) != (dv == 0.0f) && count >= 3) {
      // On one border only: the neighbour off that border ends the cut.
      const size_t h = OutlineIndex(i, count) % count;
      // These are the vertex's two neighbours along the outline, as strip indices.
      const size_t around[2] = {stripAt[(h + count - 1) % count], stripAt[(h + 1) % count]};
      int off = 0;
      Point2 inner;
      for (size_t n : around) {
        float nu = 0.0f, nv = 0.0f;
        borderMove(original[n], nu, nv);
        // A neighbour is off when it lacks this vertex's move on the moved axis. `off` counts such
        // neighbours, and `inner` keeps the last one found.
        if ((du != 0.0f && nu != du) || (dv != 0.0f && nv != dv)) {
          ++off;
          inner = original[n];
        }
      }
      const float along = du != 0.0f ? tc.x - inner.x : tc.y - inner.y;
      const float step = du != 0.0f ? du : dv;
      const float scale = std::fabs(along) > 0.0f ? step / along : 0.0f;
      // The vector from inner to this vertex is scaled so its component on the moved axis equals
      // step. For example, tc = (1, 0.5), inner = (0.8, 0.3) and du = 0.01 give scale = 0.05 and a
      // move of (0.01, 0.01).
      const float cu = (tc.x - inner.x) * scale, cv = (tc.y - inner.y) * scale;
      // A cut nearly along the border would run far out: the axis then.
      if (off == 1 && scale > 0.0f && std::fabs(cu) <= 8.0f * std::max(outset.u, 1e-12f) + std::fabs(du) &&
          std::fabs(cv) <= 8.0f * std::max(outset.v, 1e-12f) + std::fabs(dv)) {
        du = cu;
        dv = cv;
      }
    }
    // The world position and the texture coordinate move by the same (du, dv), so the texture
    // stays in place on the surface.
    corners[i] = corners[i] + perU * du + perV * dv;
    texCoords[i] = {tc.x + du, tc.y + dv};
  }
}

// The outset that moves each edge of the picture spanned by `corners` at
// least `screen.pixels` across itself on the screen, at the corner where it
// moves least; nothing for a corner behind the eye. Grazing edges reach at
// most the picture's own extent.
PictureEdgeOutset OutsetOnScreen(const Vector3& perU, const Vector3& perV, const Point3* corners, size_t count,
                                 float uSpan, float vSpan, const ScreenEdgeOutset& screen) {
  PictureEdgeOutset outset;
  if (!screen.Active()) return outset;
  // The matrix is read column-major: the translation sits at 12 to 14 and the w row at 3, 7, 11
  // and 15.
  const float* m = screen.clip.Data();
  // Window position and its change per unit of u and of v at a point.
  auto project = [&](const Point3& p, float& x, float& y, float& w) {
    const float cx = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    const float cy = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    // This gives the position in pixels from the window centre. The sign of w is checked by the
    // caller.
    x = cx / w * screen.halfWidth;
    y = cy / w * screen.halfHeight;
  };
  for (size_t i = 0; i < count; ++i) {
    float x = 0, y = 0, w = 0;
    project(corners[i], x, y, w);
    // A corner on or behind the eye plane is skipped, as are NaN values.
    if (!(w > 1e-6f)) continue;
    // The finite-difference step is 1/1000 of the span.
    const float hu = 1e-3f * std::max(uSpan, 1e-6f), hv = 1e-3f * std::max(vSpan, 1e-6f);
    float xu = 0, yu = 0, wu = 0, xv = 0, yv = 0, wv = 0;
    project(corners[i] + perU * hu, xu, yu, wu);
    project(corners[i] + perV * hv, xv, yv, wv);
    if (!(wu > 1e-6f) || !(wv > 1e-6f)) continue;
    // These are the screen pixels moved per unit of u and per unit of v at this corner.
    const double ux = (xu - x) / hu, uy = (yu - y) / hu, vx = (xv - x) / hv, vy = (yv - y) / hv;
    const double cross = std::fabs(ux * vy - uy * vx);
    // cross is the screen area of the unit u-v parallelogram. Dividing it by one side's length
    // gives the height across that side.
    const double uLength = std::hypot(ux, uy), vLength = std::hypot(vx, vy);
    // Across a u edge (a line along v) per unit of u, and the reverse.
    const double acrossU = vLength > 0 ? cross / vLength : 0, acrossV = uLength > 0 ? cross / uLength : 0;
    // For example, u = (100, 0) and v = (0, 50) pixels give acrossU = 100 and acrossV = 50. Two
    // pixels then need 0.02 u and 0.04 v. A zero rate counts as grazing and takes the full span.
    const float needU = acrossU > 0 ? static_cast<float>(screen.pixels / acrossU) : uSpan;
    const float needV = acrossV > 0 ? static_cast<float>(screen.pixels / acrossV) : vSpan;
    // Taking the maximum over corners lets the corner where an edge moves least decide the outset.
    outset.u = std::max(outset.u, std::min(needU, uSpan));
    outset.v = std::max(outset.v, std::min(needV, vSpan));
  }
  return outset;
}

// Moves the border vertices among `count` corners out by `outset`, widened
// to its whole pixels and to what `screen` asks at `reachCorners` (the
// whole picture's, so that the pieces cut from one picture move the ends
// of the chords they share alike); `border` holds the texture coordinates
// of the picture's corners, the first three with `axes`.
void OutsetCorners(const PictureEdgeOutset& outset, const ScreenEdgeOutset& screen, const Point3 (&axes)[3],
                   const Point2* border, size_t borderCount, const Point3* reachCorners, size_t reachCount,
                   Point3* corners, Point2* texCoords, size_t count) {
  Vector3 perU, perV;
  // With degenerate texture axes, nothing is moved.
  if (!PictureAxes(axes[0], axes[1], axes[2], border[0], border[1], border[2], perU, perV)) return;
  float uMin, uMax, vMin, vMax;
  TextureBox(border, borderCount, uMin, uMax, vMin, vMax);
  PictureEdgeOutset reach = WithWholePixels(outset, perU, perV, uMax - uMin, vMax - vMin);
  if (screen.Active()) {
    const PictureEdgeOutset seen =
        OutsetOnScreen(perU, perV, reachCorners, reachCount, uMax - uMin, vMax - vMin, screen);
    reach.u = std::max(reach.u, seen.u);
    reach.v = std::max(reach.v, seen.v);
  }
  // Nothing to move, so the border pass is skipped.
  if (reach.u == 0.0f && reach.v == 0.0f) return;
  OutsetBorderVertices(perU, perV, border, borderCount, reach, corners, texCoords, count);
}

void OutsetPictureEdges(const TextureCoordGenerator& generator, const PictureEdgeOutset& outset,
                        const ScreenEdgeOutset& screen, std::vector<Point3>& corners, std::vector<Point2>& texCoords) {
  const auto& c = generator.TransformedCorners();
  const auto& t = generator.CornerTexCoords();
  const Point3 axes[3] = {c[0], c[1], c[2]};
  // Only as many vertices as the shorter of the two arrays are moved.
  OutsetCorners(outset, screen, axes, t.data(), t.size(), c.data(), c.size(), corners.data(), texCoords.data(),
                std::min(corners.size(), texCoords.size()));
}

int EmitOutsetStrip(const TriangleClipper& clipper, bool linear, const std::vector<Point3>& corners,
                    const std::vector<Point2>& texCoords, const TextureCoordGenerator* generator,
                    const PictureEdgeOutset& outset, float texScaleX, float texScaleY, std::vector<float>& out,
                    const ScreenEdgeOutset& screen = {}) {
  // With nothing to move, the strip is emitted straight from the caller's arrays without copying.
  if (!generator || (outset.u == 0.0f && outset.v == 0.0f && !screen.Active()))
    return EmitStripWith(clipper, linear, corners, texCoords, texScaleX, texScaleY, out);
  // The strip is copied because the outset rewrites it, and the geometry's own corners must stay
  // as they are.
  std::vector<Point3> movedCorners = corners;
  std::vector<Point2> movedCoords = texCoords;
  OutsetPictureEdges(*generator, outset, screen, movedCorners, movedCoords);
  return EmitStripWith(clipper, linear, movedCorners, movedCoords, texScaleX, texScaleY, out);
}

}  // namespace

void OutsetQuadEdges(const PictureEdgeOutset& outset, const ScreenEdgeOutset& screen, Point3 (&corners)[4],
                     Point2 (&texCoords)[4]) {
  if (outset.u == 0.0f && outset.v == 0.0f && !screen.Active()) return;
  const Point3 axes[3] = {corners[0], corners[1], corners[2]};
  const Point2 border[4] = {texCoords[0], texCoords[1], texCoords[2], texCoords[3]};
  const Point3 reach[4] = {corners[0], corners[1], corners[2], corners[3]};
  // The quad's four corners serve as the axes, the border and the reach all at once. The outset
  // edits them in place.
  OutsetCorners(outset, screen, axes, border, 4, reach, 4, corners, texCoords, 4);
}

PictureEdgeOutset HalfTexelOutset(uint32_t pixelWidth, uint32_t pixelHeight) {
  PictureEdgeOutset outset;
  // For example, 256 pixels wide gives 0.5/256 u, which is half a texel. A zero size leaves that
  // axis at its default.
  if (pixelWidth > 0) outset.u = 0.5f / static_cast<float>(pixelWidth);
  if (pixelHeight > 0) outset.v = 0.5f / static_cast<float>(pixelHeight);
  return outset;
}

Matrix4 MakeQuadOrientationMatrix(const ViewFrustum& frustum, int32_t upMode, int32_t kind, const Point3& centre,
                                  const Vector3& normal, const Vector3& tangent, float angle, int32_t passKind) {
  // Kind 0 gets the default matrix and no orientation.
  if (kind == 0) return Matrix4();
  bool skipAngle = false;
  if (upMode == 1) {
    // upMode 1 is kept only on pass kinds 1 to 3, and there the spin by angle is then left out.
    // Any other pass falls back to upMode 0.
    if (passKind == 1 || passKind == 2 || passKind == 3)
      skipAngle = true;
    else
      upMode = 0;
  }
  // Kind 1 is raised to kind 2 on pass kind 0.
  if (kind == 1 && passKind == 0) kind = 2;
  const Matrix4& eye = frustum.EyeMatrix();
  const Vector3 up = TransformDirection(eye, Vector3(0.0f, 1.0f, 0.0f));
  const Vector3 right = TransformDirection(eye, Vector3(1.0f, 0.0f, 0.0f));
  // The eye's up, right and forward (−z) axes are taken into world directions.
  const Vector3 forward = TransformDirection(eye, Vector3(0.0f, 0.0f, -1.0f));
  Matrix4 m = MakeOrientationMatrix(centre, normal, tangent, frustum.Position(), forward, right, up, upMode, kind);
  // Rightmost first: the spin about the source normal through the centre comes before the
  // orientation.
  if (!skipAngle) m = m * RotationAboutAxis(centre, normal, angle);
  return m;
}

PrimitiveGeometry::PrimitiveGeometry(int32_t orderNumber, Point3* corners, const Matrix4& layerMatrix,
                                     const Matrix4& placement, const Matrices& samplePlacements, float rotationAngle)
    : orderNumber_(orderNumber),
      layerMatrix_(layerMatrix),
      placementMatrix_(placement),
      samplePlacements_(samplePlacements),
      rotationAngle_(rotationAngle) {
  // SetCorners overwrites the caller's array with the placed points.
  SetCorners(corners);
}

PrimitiveGeometry::PrimitiveGeometry(int32_t orderNumber, int32_t width, int32_t height, const Point2& lower,
                                     const Point2& upper, const Matrix4& layerMatrix, const Matrix4& placement,
                                     const Matrices& samplePlacements, float rotationAngle)
    : orderNumber_(orderNumber),
      layerMatrix_(layerMatrix),
      placementMatrix_(placement),
      samplePlacements_(samplePlacements),
      rotationAngle_(rotationAngle) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  // These are the layer's own rectangle at z = 0, in strip order: (0,0), (w,0), (0,h), (w,h).
  const Point3 corners[4] = {{0.0f, 0.0f, 0.0f}, {w, 0.0f, 0.0f}, {0.0f, h, 0.0f}, {w, h, 0.0f}};
  for (const Point3& c : corners) placedCorners_.push_back(placement.TransformPoint(c));
  sourceCorners_ = placedCorners_;
  // The texture rectangle's corners follow the same strip order as the corners.
  texCoords_ = {{lower.x, lower.y}, {upper.x, lower.y}, {lower.x, upper.y}, {upper.x, upper.y}};
  generator_ = std::make_shared<AffineCoordGenerator>(
      w, h, FourCorners(placedCorners_),
      TextureCoordGenerator::TexCoords{texCoords_[0], texCoords_[1], texCoords_[2], texCoords_[3]});
}

PrimitiveGeometry::PrimitiveGeometry(int32_t orderNumber, const std::vector<Point2>& points,
                                     const Matrix4& layerMatrix, const Matrix4& placement,
                                     const Matrices& samplePlacements, std::shared_ptr<TextureCoordGenerator> source)
    : orderNumber_(orderNumber),
      layerMatrix_(layerMatrix),
      placementMatrix_(placement),
      samplePlacements_(samplePlacements),
      generator_(std::move(source)) {
  // A null generator or no points leaves the geometry without corners.
  if (!generator_ || points.empty()) return;
  const Matrix4 toWorld = generator_->PlaneToWorldMatrix();
  const auto& t = generator_->CornerTexCoords();
  auto add = [&](const Point2& p) {
    const Point3 world = toWorld.TransformPoint(Point3(p.x, p.y, 0.0f));
    placedCorners_.push_back(world);
    sourceCorners_.push_back(world);
    texCoords_.push_back(generator_->TextureCoordAt(p, t[0], t[1], t[2]));
  };
  // p0, p1, p(n-1), p2, p(n-2), ...: a convex polygon as a triangle strip.
  add(points[0]);
  size_t lo = 1, hi = points.size() - 1;
  bool fromLow = true;
  // For example, 5 points add 1, 4, 2 and 3 after point 0, then stop at lo = 3, hi = 2. The hi > 0
  // test stops a single point from adding more, since hi starts at 0 there.
  while (lo <= hi && hi > 0) {
    add(points[fromLow ? lo++ : hi--]);
    fromLow = !fromLow;
  }
}

PrimitiveGeometry::~PrimitiveGeometry() = default;

void PrimitiveGeometry::CopyConstruct(PrimitiveGeometry& target, const PrimitiveGeometry& source) {
  // A member-wise copy that shares generator_, so a later Project or UpdateFrame on either copy
  // changes the frame both use.
  target = source;
}

void PrimitiveGeometry::SetCorners(Point3* c) {
  needsSubdivision_ = 0;
  placedCorners_.clear();
  sourceCorners_.clear();
  texCoords_.clear();
  placedCorners_.reserve(4);
  sourceCorners_.reserve(4);
  texCoords_.reserve(4);
  // The size is the layer's, before the placement scales it.
  const float width = std::sqrt(vec::Dot(c[1] - c[0], c[1] - c[0]));
  const float height = std::sqrt(vec::Dot(c[2] - c[0], c[2] - c[0]));
  // The caller's array is rewritten in place with the placed points.
  for (int i = 0; i < 4; ++i) c[i] = placementMatrix_.TransformPoint(c[i]);
  placedCorners_.assign(c, c + 4);
  sourceCorners_ = placedCorners_;
  // The texture always spans the whole unit square here.
  texCoords_ = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
  generator_ = std::make_shared<AffineCoordGenerator>(
      width, height, FourCorners(placedCorners_),
      TextureCoordGenerator::TexCoords{texCoords_[0], texCoords_[1], texCoords_[2], texCoords_[3]});
}

void PrimitiveGeometry::Project(const ViewFrustum& frustum, int32_t upMode, int32_t kind, int32_t passKind) {
  if (!generator_) return;
  const Matrix4 m = MakeQuadOrientationMatrix(frustum, upMode, kind, generator_->SourceCentre(),
                                              generator_->SourceNormal(), generator_->SourceTangent(),
                                              rotationAngle_, passKind);
  // Each call starts from sourceCorners_, so repeated projections do not compound.
  placedCorners_.resize(sourceCorners_.size());
  for (size_t i = 0; i < sourceCorners_.size(); ++i) placedCorners_[i] = m.TransformPoint(sourceCorners_[i]);
  TextureCoordGenerator::Corners turned = generator_->SourceCorners();
  for (Point3& p : turned) p = m.TransformPoint(p);
  // The shared generator's frame follows the turned source corners.
  generator_->UpdateFrame(turned);
}

bool PrimitiveGeometry::IntersectsFrustum(const ViewFrustum* frustum) const {
  // One strip triangle passing the frustum test is enough.
  if (!frustum || placedCorners_.size() < 3) return false;
  for (size_t j = 2; j < placedCorners_.size(); ++j)
    if (frustum->TestTriangleAgainstPlanes(placedCorners_[j - 2], placedCorners_[j - 1], placedCorners_[j]))
      return true;
  return false;
}

int32_t PrimitiveGeometry::NeedsQuadTransform(int32_t quadWidth, int32_t quadHeight, int32_t targetWidth,
                                              int32_t targetHeight) const {
  if (!generator_) return 1;
  const float g = static_cast<float>(quadWidth), h = static_cast<float>(quadHeight);
  // The generator's size is compared exactly against the quad's size.
  if (generator_->Width() != g || generator_->Height() != h) return 1;
  const Matrix4 centred = TranslationMatrix((static_cast<float>(targetWidth) - g) / 2.0f,
                                            (static_cast<float>(targetHeight) - h) / 2.0f, 0.0f);
  // Returns 0 only when the placement is exactly the centring translation. For example, a 100×50
  // quad in a 200×100 target needs a translation of (50, 25, 0).
  return placementMatrix_ == centred ? 0 : 1;
}

int PrimitiveGeometry::EmitStrip(bool linear, bool subdivide, int32_t listKind, float texScaleX, float texScaleY,
                                 std::vector<float>& out, bool writeNormals, const TextureEnvMode* mode,
                                 const MaterialProperties* material, bool lighting, bool shadow,
                                 const ScreenEdgeOutset& screen) const {
  TriangleClipper clipper(linear, subdivide, listKind, generator_ ? generator_->Normal() : Vector3(), mode, material,
                          lighting, shadow);
  clipper.writeNormal = writeNormals ? 1 : 0;
  // Edge modes are passed on only when the screen outset is active.
  if (screen.Active()) clipper.textureModeSecondWord = EdgeModeWord(screen.edgeModes);
  // No fixed outset is given here, so only the screen outset can move the edges.
  return EmitOutsetStrip(clipper, linear, placedCorners_, texCoords_, generator_.get(), {}, texScaleX, texScaleY, out,
                         screen);
}

int PrimitiveGeometry::EmitQuadTriangles(bool linear, bool subdivide, int32_t targetWidth, int32_t targetHeight,
                                         float texScaleX, float texScaleY, std::vector<float>& out,
                                         int32_t quadWidth, int32_t quadHeight, const TextureEnvMode* mode,
                                         const PictureEdgeOutset& outset) const {
  TriangleClipper clipper;
  clipper.InitForQuad(linear, subdivide, mode, NeedsQuadTransform(quadWidth, quadHeight, targetWidth, targetHeight));
  // Only the fixed outset moves the edges here; no screen outset is given.
  return EmitOutsetStrip(clipper, linear, placedCorners_, texCoords_, generator_.get(), outset, texScaleX, texScaleY,
                         out);
}

bool PrimitiveGeometry::ScaledCorners(float scale, std::vector<Point3>& corners,
                                      std::vector<Point2>& texCoords) const {
  if (!generator_ || placedCorners_.empty()) return false;
  Point3 sum;
  for (const Point3& p : placedCorners_) sum = sum + vec::FromPoint(p);
  const float n = static_cast<float>(placedCorners_.size());
  const Matrix4& plane = generator_->PlaneMatrix();
  const Point3 g = plane.TransformPoint({sum.x / n, sum.y / n, sum.z / n});
  Matrix4 scaling;
  scaling(0, 0) = scale;
  scaling(1, 1) = scale;
  // Scales about the centroid, which is mapped into the plane frame, along that frame's x and y
  // only. For example, at scale 0.5 a corner 2 units from the centroid ends up 1 unit from it.
  const Matrix4 a = TranslationMatrix(g.x, g.y, g.z) * scaling * TranslationMatrix(-g.x, -g.y, -g.z) * plane;
  const Matrix4 toWorld = generator_->PlaneToWorldMatrix();
  const auto& t = generator_->CornerTexCoords();
  for (const Point3& p : placedCorners_) {
    const Point3 q = a.TransformPoint(p);
    // Texture coordinates are recomputed at the scaled positions, so the picture is sampled there
    // and not squeezed.
    texCoords.push_back(generator_->TextureCoordAt({q.x, q.y}, t[0], t[1], t[2]));
    corners.push_back(toWorld.TransformPoint({q.x, q.y, 0.0f}));
  }
  return true;
}

int PrimitiveGeometry::EmitColoredQuads(bool linear, bool subdivide, int32_t listKind, float scale, float texScaleX,
                                        float texScaleY, std::vector<float>& out, const TextureEnvMode* mode,
                                        const MaterialProperties* material, bool lighting, bool shadow) const {
  std::vector<Point3> corners;
  std::vector<Point2> texCoords;
  // No generator or no corners emits nothing.
  if (!ScaledCorners(scale, corners, texCoords)) return 0;
  const TriangleClipper clipper(linear, subdivide, listKind, generator_->Normal(), mode, material, lighting, shadow);
  return EmitStripWith(clipper, linear, corners, texCoords, texScaleX, texScaleY, out);
}

int PrimitiveGeometry::EmitColoredPolygon(bool linear, bool subdivide, float scale, std::vector<float>& out,
                                          bool texCoords, float texScaleX, float texScaleY) const {
  std::vector<Point3> corners;
  std::vector<Point2> coords;
  if (!ScaledCorners(scale, corners, coords)) return 0;
  TriangleClipper clipper;
  clipper.Init(subdivide, 200, true, texCoords);
  return EmitStripWith(clipper, linear, corners, coords, texScaleX, texScaleY, out);
}

}  // namespace kavo::lumo::lib
