/*
 * Works on non-indexed batches where each face is three consecutive vertices of kFloatsPerVertex
 * floats, with position at floats 0 to 2 and the normal at 8 to 10. ProcessNormals rewrites the
 * normals in place. IdentifyLargestPlanarSurface buckets faces by rounded plane and returns the
 * bucket with the most area.
 */
#include "siblings/project/assets/Model3DPostProcessor.h"

#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace kavo::project {

namespace {

using Vec = std::array<float, 3>;

// The edge cross product has length twice the triangle's area. For example, corners (0,0,0),
// (1,0,0) and (0,1,0) give normal (0,0,1) and area 0.5. A degenerate face keeps its near-zero,
// unnormalised vector.
Vec FaceNormal(const float* a, const float* b, const float* c, float& area) {
  const Vec e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const Vec e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  Vec n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  area = len * 0.5f;
  if (len > 1e-20f)
    for (float& v : n) v /= len;
  return n;
}

}  // namespace

// Modes other than 1, 2 and 3 keep the existing normals, so only the flip applies to them. Modes 1
// and 3 are handled alike here.
void Model3DPostProcessor::ProcessNormals(bool flip, int mode, float angleDegrees, bool, GeometryBatch& batch) {
  const int faces = batch.FaceCount();
  float* data = batch.Data();
  const int stride = GeometryBatch::kFloatsPerVertex;
  if (mode == 1 || mode == 2 || mode == 3) {
    std::vector<Vec> faceNormals(static_cast<size_t>(faces));
    for (int f = 0; f < faces; ++f) {
      float area = 0.0f;
      faceNormals[static_cast<size_t>(f)] =
          FaceNormal(data + (f * 3) * stride, data + (f * 3 + 1) * stride, data + (f * 3 + 2) * stride, area);
    }
    // Vertices by position, so smoothing crosses faces that share a corner.
    std::map<Vec, std::vector<int>> byPosition;
    // Positions are matched exactly, float for float, so corners that differ in the last bit are
    // not smoothed together.
    if (mode != 2)
      for (int v = 0; v < faces * 3; ++v) byPosition[{data[v * stride], data[v * stride + 1], data[v * stride + 2]}].push_back(v);
    // For 45 degrees cosLimit is about 0.707: a neighbour at 60 degrees (dot 0.5) is left out,
    // while one at 30 degrees (dot 0.866) counts. The 1e-6 lets the face itself pass despite
    // rounding.
    const float cosLimit = std::cos(angleDegrees * 3.14159265358979f / 180.0f);
    for (int v = 0; v < faces * 3; ++v) {
      const Vec& own = faceNormals[static_cast<size_t>(v / 3)];
      Vec sum = own;
      if (mode != 2) {
        sum = {0.0f, 0.0f, 0.0f};
        // Each neighbouring face counts once per shared vertex, with equal weight whatever its
        // area.
        for (int other : byPosition[{data[v * stride], data[v * stride + 1], data[v * stride + 2]}]) {
          const Vec& n = faceNormals[static_cast<size_t>(other / 3)];
          if (n[0] * own[0] + n[1] * own[1] + n[2] * own[2] + 1e-6f >= cosLimit)
            for (int k = 0; k < 3; ++k) sum[k] += n[k];
        }
        // If the summed normals cancel, the vertex falls back to its own face normal.
        const float len = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
        if (len > 1e-20f)
          for (float& c : sum) c /= len;
        else
          sum = own;
      }
      for (int k = 0; k < 3; ++k) data[v * stride + 8 + k] = sum[k];
    }
  }
  // The flip runs after any regeneration, in every mode.
  if (flip)
    for (int v = 0; v < faces * 3; ++v)
      for (int k = 0; k < 3; ++k) data[v * stride + 8 + k] = -data[v * stride + 8 + k];
}

PlaneWithSupport Model3DPostProcessor::IdentifyLargestPlanarSurface(const GeometryBatch& batch) {
  // Faces are grouped by their plane (normal and offset, rounded).
  struct Accum {
    PlaneWithSupport plane;
  };
  std::map<std::array<long, 4>, Accum> planes;
  const float* data = batch.Data();
  const int stride = GeometryBatch::kFloatsPerVertex;
  for (int f = 0; f < batch.FaceCount(); ++f) {
    const float* a = data + (f * 3) * stride;
    float area = 0.0f;
    const Vec n = FaceNormal(a, a + stride, a + 2 * stride, area);
    // Degenerate faces are skipped, as are faces with NaN or infinite area; the negated test also
    // rejects NaN.
    if (!(area > 0.0f) || !std::isfinite(area)) continue;
    const float d = n[0] * a[0] + n[1] * a[1] + n[2] * a[2];
    // Normal components and offset are rounded to thousandths. For example, normal (0,0,1) with d
    // 2.0003 gives key (0,0,1000,2000).
    const std::array<long, 4> key{std::lround(n[0] * 1000.0f), std::lround(n[1] * 1000.0f),
                                  std::lround(n[2] * 1000.0f), std::lround(d * 1000.0f)};
    Accum& acc = planes[key];
    // A support of 0 marks a new bucket, so the first face in it supplies the plane's point and
    // normal.
    if (acc.plane.support == 0.0f)
      for (int k = 0; k < 3; ++k) {
        acc.plane.point[k] = a[k];
        acc.plane.normal[k] = n[k];
      }
    acc.plane.support += area;
  }
  // With no usable faces, the zero plane with support 0 is returned. On a tie, the first bucket in
  // key order wins, since only a strictly larger support replaces it.
  PlaneWithSupport best;
  for (const auto& entry : planes)
    if (entry.second.plane.support > best.support) best = entry.second.plane;
  return best;
}

}  // namespace kavo::project
