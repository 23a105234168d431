/*
 * Turns triangles into a flat float vertex array whose per-vertex layout is fixed by the write
 * flags that the constructor, Init or InitForQuad set. Subdivide is the entry point. Below the top
 * call it culls pieces, then asks NeedsSubdivision which edges are longer than the limit in window
 * pixels once their outside parts are clipped away by ClipSegmentToFrustum. It splits those edges
 * at their midpoints, takes the new attributes from the generator through InterpolateAtPoints, and
 * hands each final piece to EmitTriangle.
 */
#include "modules/lumo/lumolib/geometry/TriangleClipper.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "modules/lumo/lumolib/geometry/Segments2D.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"

namespace kavo::lumo::lib {

namespace {

// Subdivide keeps splitting while depth is at most 10, so a call at depth 0 can halve an edge at
// most eleven times (a factor of 2048) before pieces are emitted whatever their size.
constexpr int kMaxDepth = 10;

float LengthSquared(const Vector3& v) { return vec::Dot(v, v); }

Point3 Midpoint(const Point3& a, const Point3& b) {
  return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
}

// Copies the integer's bit pattern into a float instead of converting its value, so mode 3 is
// stored as the float whose bits are 3, not as 3.0; memcpy keeps this defined where a pointer cast
// would not be.
float IntBitsAsFloat(int32_t value) {
  float word;
  std::memcpy(&word, &value, sizeof word);
  return word;
}

}  // namespace

TriangleClipper::TriangleClipper(bool linear, bool subdivide, int32_t listKind, const Vector3& n,
                                 const TextureEnvMode* mode, const MaterialProperties* material, bool lighting,
                                 bool shadow) {
  subdivisionEnabled = subdivide ? 1 : 0;
  limit = 200;
  writeTexCoords = 1;
  threeComponentPositions = 1;
  // A zero normal turns the normal block off, so vertices get no normal words rather than three
  // zeros.
  if (!IsZeroVectorOf(n)) {
    normal = n;
    writeNormal = 1;
  }
  if (mode) {
    writeTextureMode = 1;
    textureMode = mode->mode;
    textureModeSecondWord = 1.0f;
    textureColor[0] = mode->color.R(linear);
    textureColor[1] = mode->color.G(linear);
    textureColor[2] = mode->color.B(linear);
    textureColor[3] = mode->color.A();
  }
  if (material) {
    writeMaterial = 1;
    ambient = material->ambient;
    diffuse = material->diffuse;
    specular = material->specular;
    shininess = material->shininess;
    emissiveColor[0] = material->emissiveColor.R(linear);
    emissiveColor[1] = material->emissiveColor.G(linear);
    emissiveColor[2] = material->emissiveColor.B(linear);
    emissiveColor[3] = material->emissiveColor.A();
    // The lighting word keeps its default 0 unless the material is illuminated and lighting is on.
    if (material->illuminated && lighting) {
      if (material->billboardedLights)
        lightingWord = listKind == 0 ? 0.8f : 0.6f;
      else
        lightingWord = listKind == 0 ? 1.0f : 0.4f;
    }
    shadowWord = (material->receiveShadows && shadow) ? 1.0f : 0.0f;
  }
}

bool TriangleClipper::IsZeroVectorOf(const Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// Resetting to a default-constructed clipper first clears every flag, block and corner colour left
// by an earlier use, so only the four given settings remain.
void TriangleClipper::Init(bool subdivide, int32_t newLimit, bool threeComponent, bool texCoords) {
  *this = TriangleClipper();
  subdivisionEnabled = subdivide ? 1 : 0;
  limit = newLimit;
  threeComponentPositions = threeComponent ? 1 : 0;
  writeTexCoords = texCoords ? 1 : 0;
}

void TriangleClipper::InitForQuad(bool linear, bool subdivide, const TextureEnvMode* mode, int32_t secondWord) {
  *this = TriangleClipper();
  subdivisionEnabled = subdivide ? 1 : 0;
  limit = 200;
  writeTexCoords = 1;
  if (mode) {
    writeTextureMode = 1;
    textureMode = mode->mode;
    textureModeSecondWord = static_cast<float>(secondWord);
    textureColor[0] = mode->color.R(linear);
    textureColor[1] = mode->color.G(linear);
    textureColor[2] = mode->color.B(linear);
    textureColor[3] = mode->color.A();
  }
}

// Counts the same blocks in the same sizes that EmitTriangle appends, so the two must change
// together or a reader strides wrongly. Example: a normal, a mode and a material with
// three-component positions give 3 + 2 + 3 + 6 + 10 = 24; adding colours makes 28.
int TriangleClipper::WordsPerVertex() const {
  return (threeComponentPositions ? 3 : 2) + (writeTexCoords ? 2 : 0) + (writeColors ? 4 : 0) +
         (writeNormal ? 3 : 0) + (writeTextureMode ? 6 : 0) + (writeMaterial ? 10 : 0);
}

// Each vertex is written as position, scaled texture coordinates, colour, normal, mode block and
// material block, skipping blocks that are off. The normal, mode and material words are the same
// for all three vertices.
int TriangleClipper::EmitTriangle(bool linear, const Point3 (&v)[3], const Point2 (&t)[3], const Color (&c)[3],
                                  float scaleX, float scaleY, std::vector<float>& out) const {
  for (int i = 0; i < 3; ++i) {
    const Point3 p = transformPositions ? positionMatrix.TransformPoint(v[i]) : v[i];
    out.push_back(p.x);
    out.push_back(p.y);
    if (threeComponentPositions) out.push_back(p.z);
    if (writeTexCoords) {
      out.push_back(t[i].x * scaleX);
      out.push_back(t[i].y * scaleY);
    }
    if (writeColors) {
      out.push_back(c[i].R(linear));
      out.push_back(c[i].G(linear));
      out.push_back(c[i].B(linear));
      out.push_back(c[i].A());
    }
    if (writeNormal) {
      out.push_back(normal.x);
      out.push_back(normal.y);
      out.push_back(normal.z);
    }
    if (writeTextureMode) {
      // The shader reads the mode as an integer attribute.
      out.push_back(IntBitsAsFloat(textureMode));
      out.push_back(textureModeSecondWord);
      out.insert(out.end(), textureColor, textureColor + 4);
    }
    if (writeMaterial) {
      out.push_back(ambient);
      out.push_back(diffuse);
      out.push_back(specular);
      out.push_back(shininess);
      out.insert(out.end(), emissiveColor, emissiveColor + 4);
      out.push_back(lightingWord);
      out.push_back(shadowWord);
    }
  }
  return 3;
}

// Returns with the outputs untouched when neither block is written. Otherwise each point is mapped
// onto the generator's plane, and its texture coordinate and every colour channel are interpolated
// from the generator's corner values and cornerColors, not from the parent triangle's attributes.
void TriangleClipper::InterpolateAtPoints(bool linear, const TextureCoordGenerator& generator,
                                          const Point3 (&points)[3], Point2 (&texCoords)[3],
                                          Color (&colors)[3]) const {
  if (!writeTexCoords && !writeColors) return;
  const auto& t = generator.CornerTexCoords();
  for (int i = 0; i < 3; ++i) {
    const Point2 p = generator.ToPlane(points[i]);
    texCoords[i] = generator.TextureCoordAt(p, t[0], t[1], t[2]);
    const Color* k = cornerColors;
    colors[i] = Color(generator.InterpolateValue(p, k[0].R(linear), k[1].R(linear), k[2].R(linear)),
                      generator.InterpolateValue(p, k[0].G(linear), k[1].G(linear), k[2].G(linear)),
                      generator.InterpolateValue(p, k[0].B(linear), k[1].B(linear), k[2].B(linear)),
                      generator.InterpolateValue(p, k[0].A(), k[1].A(), k[2].A()), linear);
  }
}

bool TriangleClipper::NeedsSubdivision(const Matrix4& projection, int32_t width, int32_t height,
                                       const ViewFrustum* frustum, const Point3 (&v)[3], bool (&edges)[3]) const {
  edges[0] = edges[1] = edges[2] = false;
  if (!subdivisionEnabled) return false;
  bool inside[3] = {true, true, true};
  if (frustum)
    for (int i = 0; i < 3; ++i) inside[i] = frustum->TestPointsAgainstPlanes(v[i], 0.001f);
  bool any = false;
  for (int k = 0; k < 3; ++k) {
    Point3 a = v[k], b = v[(k + 1) % 3];
    const bool aIn = inside[k], bIn = inside[(k + 1) % 3];
    // Only edges at least one world unit long with an end outside are clipped, on copies, so an
    // edge running out of view is measured by its visible part. Example: with limit 200, a visible
    // part spanning 250 window pixels marks the edge.
    if (frustum && (!aIn || !bIn) && LengthSquared(b - a) >= 1.0f) ClipSegmentToFrustum(*frustum, aIn, bIn, a, b);
    const Vector3 d = ProjectToWindow(width, height, projection, b) - ProjectToWindow(width, height, projection, a);
    edges[k] = std::sqrt(LengthSquared(d)) > static_cast<float>(limit);
    any |= edges[k];
  }
  if (!any) return false;
  // If any corner lies within 0.04 of the line through the other two, the triangle counts as a
  // sliver and is emitted whole, however long its edges are.
  if (PointLineDistance(v[0], v[1], v[2]) <= 0.04f || PointLineDistance(v[1], v[0], v[2]) <= 0.04f ||
      PointLineDistance(v[2], v[1], v[0]) <= 0.04f) {
    edges[0] = edges[1] = edges[2] = false;
    return false;
  }
  return true;
}

int TriangleClipper::Subdivide(bool linear, int depth, const Matrix4& projection, int32_t width, int32_t height,
                               const ViewFrustum* frustum, const Point3 (&v)[3], const Point2 (&t)[3],
                               const Color (&c)[3], float scaleX, float scaleY,
                               const TextureCoordGenerator* generator, std::vector<float>& out) const {
  // A call at depth 0 never culls. Deeper pieces are tested against the frustum planes, or without
  // a frustum their window projection must overlap the rectangle (0, 0)-(width, height); a culled
  // piece writes nothing and counts 0.
  if (depth > 0) {
    if (frustum) {
      if (!frustum->TestTriangleAgainstPlanes(v[0], v[1], v[2])) return 0;
    } else {
      const float w = static_cast<float>(width), h = static_cast<float>(height);
      Point2 tri[3];
      for (int i = 0; i < 3; ++i) {
        const Point3 q = ProjectToWindow(width, height, projection, v[i]);
        tri[i] = {q.x, q.y};
      }
      const Point2 quad[4] = {{0.0f, 0.0f}, {w, 0.0f}, {w, h}, {0.0f, h}};
      if (!TriangleOverlapsQuad(tri, quad)) return 0;
    }
  }
  bool e[3] = {false, false, false};
  // Splitting needs the generator for midpoint attributes, so without one the triangle is emitted
  // unsplit.
  if (!subdivisionEnabled || depth > kMaxDepth || !generator ||
      !NeedsSubdivision(projection, width, height, frustum, v, e))
    return EmitTriangle(linear, v, t, c, scaleX, scaleY, out);

  // The parent's attributes stay in locals: each child gets its own arrays,
  // so a later child never reads what an earlier one was given.
  const Point3 mids[3] = {Midpoint(v[0], v[1]), Midpoint(v[1], v[2]), Midpoint(v[2], v[0])};
  Point2 midTex[3] = {t[0], t[1], t[2]};
  Color midColor[3] = {c[0], c[1], c[2]};
  // Pre-filled with corners 0 to 2 so the arrays hold values even when InterpolateAtPoints returns
  // early; in that case neither block is written.
  InterpolateAtPoints(linear, *generator, mids, midTex, midColor);

  // Indices 0-2 the corners, 3-5 the midpoints M01, M12, M20.
  const Point3* pos[6] = {&v[0], &v[1], &v[2], &mids[0], &mids[1], &mids[2]};
  const Point2* tex[6] = {&t[0], &t[1], &t[2], &midTex[0], &midTex[1], &midTex[2]};
  const Color* col[6] = {&c[0], &c[1], &c[2], &midColor[0], &midColor[1], &midColor[2]};
  int total = 0;
  auto child = [&](int a, int b, int k) {
    const Point3 cv[3] = {*pos[a], *pos[b], *pos[k]};
    const Point2 ct[3] = {*tex[a], *tex[b], *tex[k]};
    const Color cc[3] = {*col[a], *col[b], *col[k]};
    total += Subdivide(linear, depth + 1, projection, width, height, frustum, cv, ct, cc, scaleX, scaleY, generator,
                       out);
  };
  enum { V0, V1, V2, M01, M12, M20 };
  // Bit 0 marks edge V0-V1 (split at M01), bit 1 marks V1-V2 (M12) and bit 2 marks V2-V0 (M20).
  // Each pattern cuts only the marked edges, and every child keeps the parent's corner order, so
  // the winding is unchanged. Example: mask 3 gives three children and leaves V2-V0 whole.
  const int mask = (e[0] ? 1 : 0) | (e[1] ? 2 : 0) | (e[2] ? 4 : 0);
  switch (mask) {
    case 7:
      child(V0, M01, M20), child(M01, V1, M12), child(M20, M12, V2), child(M01, M12, M20);
      break;
    case 3:
      child(V0, M12, V2), child(V0, M01, M12), child(M01, V1, M12);
      break;
    case 5:
      child(V0, M01, M20), child(M01, V1, M20), child(V1, V2, M20);
      break;
    case 6:
      child(V0, V1, M20), child(V1, M12, M20), child(M12, V2, M20);
      break;
    case 1:
      child(V0, M01, V2), child(M01, V1, V2);
      break;
    case 2:
      child(V0, V1, M12), child(V0, M12, V2);
      break;
    case 4:
      child(V0, V1, M20), child(V1, V2, M20);
      break;
    default:
      return EmitTriangle(linear, v, t, c, scaleX, scaleY, out);
  }
  return total;
}

bool ClipSegmentToFrustum(const ViewFrustum& frustum, bool aInside, bool bInside, Point3& a, Point3& b) {
  if (aInside && bInside) return false;
  Point3 candidates[6];
  int count = 0;
  const Vector3 ab = b - a;
  // Each plane with a non-zero normal is taken through the frustum corner kPlaneCorner gives it.
  // Solving Dot(a + t·ab − corner, n) = 0 yields t = −o / w, and crossings with t in [0, 1], with
  // a little slack, become candidates.
  for (int i = 0; i < 6; ++i) {
    const Vector3& n = frustum.PlaneNormals()[i];
    if (vec::NearZero(n)) continue;
    const Point3& onPlane = frustum.CornerPoints()[ViewFrustum::kPlaneCorner[i]];
    const float w = vec::Dot(ab, n);
    const float o = vec::Dot(a - onPlane, n);
    // A segment lying in a plane (within 0.001, the tolerance of the
    // inside test) is not cut by it. Offering its own ends as clip points
    // would pull the outside end back onto the inside one and measure a
    // long visible edge as zero.
    if (std::fabs(w) > 0.001f) {
      const float t = -o / w;
      if (t >= -1e-6f && t <= 1.000001f) candidates[count++] = a + ab * t;
    }
  }
  auto nearest = [&](const Point3& to, Point3& result) {
    float best = std::numeric_limits<float>::infinity();
    bool found = false;
    for (int i = 0; i < count; ++i) {
      const float d = LengthSquared(candidates[i] - to);
      if (d < best) best = d, result = candidates[i], found = true;
    }
    return found;
  };
  // An inside end stays, and the other end moves to the crossing nearest the inside end. Example:
  // a inside with crossings at t = 0.4 and 0.7 moves b to a + 0.4·ab. With both ends outside, each
  // end takes its own nearest crossing, so one crossing collapses the segment to a point. With no
  // crossing, nothing moves and the result is false.
  const Point3 originalA = a, originalB = b;
  bool moved = false;
  if (aInside) {
    moved = nearest(originalA, b);
  } else if (bInside) {
    moved = nearest(originalB, a);
  } else {
    moved = nearest(originalA, a);
    moved = nearest(originalB, b) || moved;
  }
  return moved;
}

Point3 ProjectToWindow(int32_t width, int32_t height, const Matrix4& m, const Point3& p) {
  float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
  float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
  float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
  const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
  if (w != 0.0f) x /= w, y /= w, z /= w;
  // Dividing by a negative w has already flipped the signs; multiplying by minus a million flips
  // them back and pushes the point about a million times farther out.
  if (w < 0.0f) x *= -1000000.0f, y *= -1000000.0f, z *= -1000000.0f;
  return {(x + 1.0f) * static_cast<float>(width) * 0.5f, (y + 1.0f) * static_cast<float>(height) * 0.5f,
          (z + 1.0f) * 0.5f};
}

// The length of (p − a) × (p − b) is twice the area of triangle p-a-b, and dividing by the base |b
// − a| gives the height. Example: a = (0,0,0), b = (2,0,0), p = (1,1,0) gives 2 / 2 = 1. The
// negated test also returns 0 for a NaN length.
float PointLineDistance(const Point3& p, const Point3& a, const Point3& b) {
  const float g = std::sqrt(LengthSquared(b - a));
  if (!(g > 0.0f)) return 0.0f;
  return std::sqrt(LengthSquared(vec::Cross(p - a, p - b))) / g;
}

}  // namespace kavo::lumo::lib
