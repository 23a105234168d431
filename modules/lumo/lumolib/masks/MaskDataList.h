#pragma once
// The masks of one layer over the sampled times of a render: the material
// fills one list of records per sampled frame, and BuildMaskGeometry merges
// the samples of a mask whose outline did not move.
#include <cstddef>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/masks/MaskData.h"

namespace kavo::lumo::lib {

class MaskDataList {
 public:
  struct Entry {
    MaskDataPtr data;
    // Index of the sampled frame the entry was taken from.
    size_t frame = 0;
  };

  // The distinct outlines.
  std::vector<Entry> entries;
  // Per mask, per sampled frame: the index in entries to draw.
  std::vector<std::vector<size_t>> maskEntryIndices;
  // The most entries any one mask owns.
  size_t maxUniqueShapes = 0;
  // Per sampled frame, the records of every mask in the layer's mask order.
  std::vector<std::vector<MaskDataPtr>> frames;
  bool built = false;

  // Number of sampled frames (0 without masks).
  size_t SampleCount() const { return maskEntryIndices.empty() ? 0 : maskEntryIndices.front().size(); }
};

using MaskDataListPtr = std::shared_ptr<MaskDataList>;

// Empty, with room for 20 frame lists.
MaskDataListPtr CreateMaskDataList();

// Fills entries, maskEntryIndices and maxUniqueShapes from frames. Every
// frame list must hold as many records as the first, none of them null
// (std::invalid_argument, nothing built).
void BuildMaskGeometry(MaskDataList& list);

}  // namespace kavo::lumo::lib
