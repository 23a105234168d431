#pragma once
// One drawable batch of a 3D model: interleaved vertices in the project's
// fixed layout (position xyz, texture coordinates uv, tangent xyz, normal
// xyz: 11 floats), three vertices per face.
#include <cstddef>
#include <vector>

namespace kavo::project {

class GeometryBatch {
 public:
  static constexpr int kFloatsPerVertex = 11;

  GeometryBatch() = default;
  // `vertices` holds whole vertices; a trailing partial vertex is dropped.
  GeometryBatch(std::vector<float> vertices, int materialIndex);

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

 private:
  std::vector<float> data_;
  int materialIndex_ = 0;
};

}  // namespace kavo::project
