#pragma once
// One drawable batch of a 3D model: interleaved vertices in the project's
// fixed layout (position xyz, texture coordinates uv, tangent xyz, normal
// xyz: 11 floats), three vertices per face.
#include <cstddef>
#include <memory>
#include <vector>

namespace kavo::project {

// A batch's box: centre (x, y, z), then size (x, y, z).
struct GeometryBoundingBox {
  float centre[3] = {0.0f, 0.0f, 0.0f};
  float size[3] = {0.0f, 0.0f, 0.0f};
};

class GeometryBatch {
 public:
  static constexpr int kFloatsPerVertex = 11;

  GeometryBatch() = default;
  // `vertices` holds whole vertices; a trailing partial vertex is dropped.
  GeometryBatch(std::vector<float> vertices, int materialIndex);

  // A deep copy (vertex data and box); null for null.
  static std::shared_ptr<GeometryBatch> Copy(const std::shared_ptr<GeometryBatch>& batch);

  // First float of the vertex data, owned by the batch; null when empty.
  const float* Data() const { return data_.empty() ? nullptr : data_.data(); }
  float* Data() { return data_.empty() ? nullptr : data_.data(); }
  int VertexCount() const { return static_cast<int>(data_.size() / kFloatsPerVertex); }
  // Bytes from one vertex to the next.
  int Stride() const { return kFloatsPerVertex * static_cast<int>(sizeof(float)); }
  // Byte offsets within a vertex: the same for every batch.
  static constexpr size_t OffsetToPositionData() { return 0; }
  static constexpr size_t OffsetToTextureCoordData() { return 3 * sizeof(float); }
  static constexpr size_t OffsetToTangentData() { return 5 * sizeof(float); }
  static constexpr size_t OffsetToNormalData() { return 8 * sizeof(float); }
  int FaceCount() const { return VertexCount() / 3; }
  // Index among the owning asset's materials.
  int MaterialIndex() const { return materialIndex_; }
  const std::vector<float>& FloatData() const { return data_; }

  // The box of the positions as last recomputed (all zero for no vertices).
  const GeometryBoundingBox& BoundingBox() const { return box_; }
  void RecomputeBoundingBox();
  // Per face, the tangent along increasing u from positions and texture
  // coordinates; faces without a usable u direction get one perpendicular
  // to their normal.
  void GenerateAllFaceTangents();

 private:
  std::vector<float> data_;
  int materialIndex_ = 0;
  GeometryBoundingBox box_;
};

}  // namespace kavo::project
