#pragma once
// The drawing order of the lists in a leaf of the primitive tree: by their
// centre's distance from the eye, farthest first, lists at (fuzzily) equal
// distances by ascending order number.
#include <cstdint>
#include <vector>

namespace kavo::lumo::lib {

struct LeafDepthRecord {
  int32_t index = 0;         // in its leaf
  int32_t bucket = 0;        // 0 camera-facing leaf, 1 fixed leaf
  float distanceSquared = 0.0f;  // eye to the list's centre
  int32_t orderNumber = 0;
};

// Sorts ascending by distance; distances equal under FuzzyEqualFloat order by
// order number, higher first. Fuzzy ties are not transitive, so the sort is
// one that stays within the range for any comparator; distances that are not
// a number count as the farthest. Emitting the records from the last to the
// first gives the drawing order.
void SortLeafDepthRecords(std::vector<LeafDepthRecord>& records);

}  // namespace kavo::lumo::lib
