#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "modules/lumo/lumolib/geometry/LeafDepthOrder.h"

using kavo::lumo::lib::LeafDepthRecord;
using kavo::lumo::lib::SortLeafDepthRecords;

namespace {

LeafDepthRecord Record(int32_t index, float distance, int32_t order) {
  LeafDepthRecord r;
  r.index = index;
  r.bucket = 1;
  r.distanceSquared = distance;
  r.orderNumber = order;
  return r;
}

// The drawing order: the sorted records read from the last to the first.
std::vector<int32_t> DrawOrder(std::vector<LeafDepthRecord> records) {
  SortLeafDepthRecords(records);
  std::vector<int32_t> out;
  for (auto it = records.rbegin(); it != records.rend(); ++it) out.push_back(it->index);
  return out;
}

}  // namespace

TEST(LeafDepthOrderTest, FarthestFirstAndEqualDistancesByAscendingOrderNumber) {
  const std::vector<LeafDepthRecord> records = {
      Record(0, 25.0f, 3), Record(1, 25.00001f, 1), Record(2, 1.0f, 7), Record(3, 81.0f, 2), Record(4, 25.0f, 2)};
  EXPECT_EQ(DrawOrder(records), (std::vector<int32_t>{3, 1, 4, 0, 2}));
}

TEST(LeafDepthOrderTest, NotANumberCountsAsFarthest) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<LeafDepthRecord> records = {Record(0, 4.0f, 0), Record(1, nan, 5), Record(2, 9.0f, 1),
                                                Record(3, nan, 2)};
  EXPECT_EQ(DrawOrder(records), (std::vector<int32_t>{3, 1, 2, 0}));
}

// Hundreds of lists (a particle leaf) at distances whose neighbours are
// fuzzily equal while the ends are not: the ties are not transitive, and
// the sort must still stay within the records and keep every one of them.
TEST(LeafDepthOrderTest, ThousandNearlyEqualDistancesStayInBounds) {
  std::mt19937 rng(33);
  std::uniform_real_distribution<float> jitter(0.0f, 0.02f);
  std::uniform_int_distribution<int32_t> order(0, 50);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int round = 0; round < 5; ++round) {
    std::vector<LeafDepthRecord> records;
    for (int32_t i = 0; i < 1000; ++i)
      records.push_back(Record(i, i % 97 == 0 ? nan : 1000.0f + jitter(rng), order(rng)));
    std::shuffle(records.begin(), records.end(), rng);
    SortLeafDepthRecords(records);
    ASSERT_EQ(records.size(), 1000u);
    std::vector<int32_t> seen;
    for (const auto& r : records) seen.push_back(r.index);
    std::sort(seen.begin(), seen.end());
    for (int32_t i = 0; i < 1000; ++i) ASSERT_EQ(seen[i], i);
    // The distances that are not a number end up last (drawn first).
    const auto firstNaN = std::find_if(records.begin(), records.end(),
                                       [](const LeafDepthRecord& r) { return std::isnan(r.distanceSquared); });
    EXPECT_TRUE(std::all_of(firstNaN, records.end(),
                            [](const LeafDepthRecord& r) { return std::isnan(r.distanceSquared); }));
    EXPECT_EQ(records.end() - firstNaN, 11);
  }
}

TEST(LeafDepthOrderTest, ClearlyDifferentDistancesSortAscending) {
  std::mt19937 rng(7);
  std::vector<LeafDepthRecord> records;
  for (int32_t i = 0; i < 300; ++i) records.push_back(Record(i, float(i) * 3.0f, 300 - i));
  std::shuffle(records.begin(), records.end(), rng);
  SortLeafDepthRecords(records);
  for (int32_t i = 0; i < 300; ++i) EXPECT_EQ(records[i].index, i);
}
