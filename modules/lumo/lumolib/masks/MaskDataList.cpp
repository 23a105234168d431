/*
 * Collapses the per-frame samples of each mask into distinct outlines. A sample reuses the entry
 * of the frame before it when every control point lies within half a pixel of that entry, so a
 * mask that holds still over a render keeps one entry for all its frames. All records are checked
 * before anything is written.
 */
#include "modules/lumo/lumolib/masks/MaskDataList.h"

#include <algorithm>
#include <stdexcept>

namespace kavo::lumo::lib {

namespace {

constexpr size_t kReservedFrames = 20;
// Half a pixel, squared.
constexpr float kSameOutline = 0.25f;

// Squared, so no square root is needed to compare against kSameOutline.
float DistanceSquared(const BezierCurve::Point2& a, const BezierCurve::Point2& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy;
}

bool SameOutline(const BezierPath& a, const BezierPath& b) {
  // Outlines with different curve counts are never merged.
  if (a.curves.size() != b.curves.size()) return false;
  float largest = 0.0f;
  for (size_t k = 0; k < a.curves.size(); ++k) {
    const BezierCurve& x = *a.curves[k];
    const BezierCurve& y = *b.curves[k];
    // Tracks the worst control-point offset. Example: an offset of (0.3, 0.4) gives 0.09 + 0.16 =
    // 0.25, which still counts as the same outline.
    largest = std::max({largest, DistanceSquared(x.p0, y.p0), DistanceSquared(x.p1, y.p1),
                        DistanceSquared(x.p2, y.p2), DistanceSquared(x.p3, y.p3)});
  }
  return largest <= kSameOutline;
}

}  // namespace

MaskDataListPtr CreateMaskDataList() {
  auto list = std::make_shared<MaskDataList>();
  list->frames.reserve(kReservedFrames);
  return list;
}

void BuildMaskGeometry(MaskDataList& list) {
  const size_t nFrames = list.frames.size();
  // With no frames there are no masks, so the list is marked built with zero shapes.
  if (nFrames == 0) {
    list.built = true;
    list.maxUniqueShapes = 0;
    return;
  }
  const size_t nMasks = list.frames.front().size();
  for (const auto& frame : list.frames) {
    // All records are validated before any field of the list is touched.
    if (frame.size() != nMasks) throw std::invalid_argument("Mask frame lists differ in length");
    for (const MaskDataPtr& data : frame)
      if (!data || !data->path) throw std::invalid_argument("Mask frame list holds an empty record");
  }
  list.built = true;
  list.maskEntryIndices.clear();
  for (size_t m = 0; m < nMasks; ++m) {
    size_t unique = 0;
    std::vector<size_t> indices;
    indices.reserve(nFrames);
    for (size_t f = 0; f < nFrames; ++f) {
      const MaskDataPtr& data = list.frames[f][m];
      // Compares against the entry the previous frame used, not the previous frame's own record.
      // Slow drift is therefore measured from the kept outline, and a new entry starts once the
      // drift passes half a pixel.
      const bool reuse = f > 0 && SameOutline(*list.entries[indices[f - 1]].data->path, *data->path);
      if (!reuse) {
        list.entries.push_back({data, f});
        ++unique;
      }
      // A reused frame points at the same entry as the frame before it.
      indices.push_back(list.entries.size() - 1);
    }
    list.maskEntryIndices.push_back(std::move(indices));
    list.maxUniqueShapes = std::max(list.maxUniqueShapes, unique);
  }
}

}  // namespace kavo::lumo::lib
