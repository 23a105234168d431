/*
 * Orders a leaf's depth records with a stable sort, nearest first. Emitting them from the last
 * record to the first draws the farthest first.
 */
#include "modules/lumo/lumolib/geometry/LeafDepthOrder.h"

#include <algorithm>
#include <cmath>

#include "foundation/zytl/matl/Fuzzy.h"

namespace kavo::lumo::lib {

void SortLeafDepthRecords(std::vector<LeafDepthRecord>& records) {
  std::stable_sort(records.begin(), records.end(), [](const LeafDepthRecord& a, const LeafDepthRecord& b) {
    // NaN compares false both ways and would break the strict ordering, so NaN records go after
    // all finite ones and among themselves by descending order number.
    const bool nanA = std::isnan(a.distanceSquared), nanB = std::isnan(b.distanceSquared);
    if (nanA || nanB) {
      if (nanA && nanB) return a.orderNumber > b.orderNumber;
      return nanB;
    }
    // Near-equal distances fall back to the order number so that coplanar lists keep a fixed
    // order.
    if (zytl::matl::FuzzyEqualFloat(a.distanceSquared, b.distanceSquared)) return a.orderNumber > b.orderNumber;
    return a.distanceSquared < b.distanceSquared;
  });
}

}  // namespace kavo::lumo::lib
