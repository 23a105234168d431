/*
 * Keys are kept in a map ordered by frame and guarded by one mutex. DisplacementsAtFrame blends
 * the two keys around a frame, and AddDisplacements adds a scaled copy of that blend to the
 * positions of the target batches.
 */
#include "siblings/project/assets/Model3DAnimationAsset.h"

#include <algorithm>
#include <cmath>

namespace kavo::project {

void Model3DAnimationAsset::SetDisplacements(double frame, Displacements displacements) {
  // NaN or infinite frames are dropped because they cannot be ordered as map keys; a key at a
  // frame already keyed replaces it.
  if (!std::isfinite(frame)) return;
  std::lock_guard<std::mutex> guard(lock_);
  keys_[frame] = std::move(displacements);
}

size_t Model3DAnimationAsset::BatchCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return keys_.empty() ? 0 : keys_.begin()->second.size();
}

Model3DAnimationAsset::Displacements Model3DAnimationAsset::DisplacementsAtFrame(double frame) const {
  std::lock_guard<std::mutex> guard(lock_);
  if (keys_.empty()) return {};
  auto after = keys_.lower_bound(frame);
  // At or before the first key, that key holds; past the last key, the last one holds.
  if (after == keys_.begin()) return after->second;
  if (after == keys_.end()) return std::prev(after)->second;
  auto before = std::prev(after);
  // t runs from 0 at `before` to 1 at `after`: with keys at 10 and 20 and frame 15, t is 0.5, so a
  // value moving from 2 to 6 becomes 4.
  const double t = (frame - before->first) / (after->first - before->first);
  Displacements out = before->second;
  // Only batches and floats that both keys have are blended; the rest keep the earlier key's
  // values.
  for (size_t b = 0; b < out.size() && b < after->second.size(); ++b) {
    const auto& next = after->second[b];
    for (size_t k = 0; k < out[b].size() && k < next.size(); ++k)
      out[b][k] = static_cast<float>(out[b][k] + (next[k] - out[b][k]) * t);
  }
  return out;
}

void Model3DAnimationAsset::AddDisplacements(const Model3DImportOptions& options, double assetFrame,
                                             const std::vector<std::shared_ptr<GeometryBatch>>& frame0,
                                             float strength, std::vector<std::shared_ptr<GeometryBatch>>& target,
                                             Model3DAnimationCache*, bool) const {
  {
    // The inner scope releases the lock before DisplacementsAtFrame takes it again, because
    // std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> guard(lock_);
    lastOptions_ = options;
  }
  const Displacements d = DisplacementsAtFrame(assetFrame);
  const size_t batches = std::min({d.size(), target.size(), frame0.size()});
  for (size_t b = 0; b < batches; ++b) {
    if (!target[b]) continue;
    float* data = target[b]->Data();
    // A batch with fewer displacement floats than it has vertices moves only its first size/3
    // vertices, at offsets 0 to 2 of each vertex's kFloatsPerVertex floats.
    const size_t vertices = std::min(static_cast<size_t>(target[b]->VertexCount()), d[b].size() / 3);
    for (size_t v = 0; v < vertices; ++v)
      for (size_t k = 0; k < 3; ++k) data[v * GeometryBatch::kFloatsPerVertex + k] += strength * d[b][v * 3 + k];
  }
}

Model3DImportOptions Model3DAnimationAsset::LastDisplacementOptions() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lastOptions_;
}

}  // namespace kavo::project
