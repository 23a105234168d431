#include "siblings/project/assets/GeometryBatch.h"

namespace kavo::project {

GeometryBatch::GeometryBatch(std::vector<float> vertices, int materialIndex)
    : data_(std::move(vertices)), materialIndex_(materialIndex) {
  data_.resize(data_.size() - data_.size() % kFloatsPerVertex);
}

}  // namespace kavo::project
