#pragma once
// A layer's masks at every sampled time (one time per motion-blur sample),
// with samples whose outline did not move sharing one entry.
#include <cstddef>
#include <memory>
#include <vector>

namespace kavo::lumo::lib {

struct MaskData;

struct MaskDataList {
  struct Entry {
    std::shared_ptr<MaskData> data;
    size_t frame = 0;
  };
  // The distinct outlines.
  std::vector<Entry> entries;
  // Per mask of the layer, per sampled time: the index in `entries`.
  std::vector<std::vector<size_t>> maskEntryIndices;
  size_t maxUniqueShapes = 0;
  // Per sampled time, every mask in the layer's order.
  std::vector<std::vector<std::shared_ptr<MaskData>>> frames;
  bool built = false;

  // The number of samples the pass draws: 0 when there are no masks.
  size_t SampleCount() const { return maskEntryIndices.empty() ? 0 : maskEntryIndices.front().size(); }
};

// An empty list with room for 20 sampled times.
std::shared_ptr<MaskDataList> CreateMaskDataList();

}  // namespace kavo::lumo::lib
