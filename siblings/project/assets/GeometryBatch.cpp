/*
 * Holds one batch's interleaved vertex floats with its material index and bounding box, and
 * derives the box and the per-face tangents from those floats in place. The box is refreshed only
 * by RecomputeBoundingBox, which the constructor calls, so edits made through Data() leave it
 * stale until it is called again.
 */
#include "siblings/project/assets/GeometryBatch.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace kavo::project {

GeometryBatch::GeometryBatch(std::vector<float> vertices, int materialIndex)
    : data_(std::move(vertices)), materialIndex_(materialIndex) {
  // With 11 floats per vertex, 25 floats become 22, that is, two vertices.
  data_.resize(data_.size() - data_.size() % kFloatsPerVertex);
  RecomputeBoundingBox();
}

std::shared_ptr<GeometryBatch> GeometryBatch::Copy(const std::shared_ptr<GeometryBatch>& batch) {
  return batch ? std::make_shared<GeometryBatch>(*batch) : nullptr;
}

void GeometryBatch::RecomputeBoundingBox() {
  box_ = GeometryBoundingBox{};
  const int count = VertexCount();
  // With no vertices, the box stays all zero.
  if (count == 0) return;
  float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (int v = 0; v < count; ++v) {
    const float* p = &data_[static_cast<size_t>(v) * kFloatsPerVertex];
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
  for (int k = 0; k < 3; ++k) {
    // For example, x running from -1 to 3 gives a centre of 1 and a size of 4.
    box_.centre[k] = (lo[k] + hi[k]) * 0.5f;
    box_.size[k] = hi[k] - lo[k];
  }
}

void GeometryBatch::GenerateAllFaceTangents() {
  for (int f = 0; f < FaceCount(); ++f) {
    float* v[3];
    // Faces are consecutive vertex triples; vertices left over after the last whole triple get no
    // tangent.
    for (int k = 0; k < 3; ++k) v[k] = &data_[static_cast<size_t>(f * 3 + k) * kFloatsPerVertex];
    float e1[3], e2[3];
    for (int k = 0; k < 3; ++k) {
      e1[k] = v[1][k] - v[0][k];
      e2[k] = v[2][k] - v[0][k];
    }
    const float du1 = v[1][3] - v[0][3], dv1 = v[1][4] - v[0][4];
    const float du2 = v[2][3] - v[0][3], dv2 = v[2][4] - v[0][4];
    // Solves e1 = du1·T + dv1·B and e2 = du2·T + dv2·B for T; a near-zero determinant means the uv
    // coordinates give no u direction.
    const float det = du1 * dv2 - du2 * dv1;
    float t[3] = {0.0f, 0.0f, 0.0f};
    if (std::fabs(det) > 1e-12f) {
      for (int k = 0; k < 3; ++k) t[k] = (e1[k] * dv2 - e2[k] * dv1) / det;
    }
    float len = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    // The negated comparison also catches a NaN length.
    if (!(len > 1e-12f) || !std::isfinite(len)) {
      // Any direction in the face's plane will do.
      t[0] = e1[0];
      t[1] = e1[1];
      t[2] = e1[2];
      len = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
      if (!(len > 1e-12f)) {
        t[0] = 1.0f;
        t[1] = t[2] = 0.0f;
        len = 1.0f;
      }
    }
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 3; ++j) v[k][5 + j] = t[j] / len;
  }
}

}  // namespace kavo::project
