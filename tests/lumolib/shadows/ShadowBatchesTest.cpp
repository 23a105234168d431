/*
 * Tests the helpers that split shadow maps into draw batches and vertex data into buffer-sized
 * chunks. FormShadowMapBatches is fed either bare entries built here or real maps whose receiver
 * material sets the model flag. It returns each batch as first index, last index and a third
 * value. The expectations set that value to the batch's last index when a reused channel, a model,
 * channel 4 or a target change closed the batch, and to -1 when the pass size or the end of the
 * list did. The chunk test checks sums and divisibility, not particular chunk sizes.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"
#include "modules/lumo/lumolib/shadows/ShadowCasterDraw.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"

namespace {

namespace lumo = kavo::lumo::lib;
using lumo::ShadowBatchEntry;
using lumo::ShadowMapBatch;

// Entries with the given channels, none of them flagged as a model.
std::vector<ShadowBatchEntry> Plain(std::vector<int> channels) {
  std::vector<ShadowBatchEntry> entries;
  for (int c : channels) entries.push_back({c, false});
  return entries;
}

TEST(ShadowBatches, MapsAreCutAtReusedChannelsOwnBatchReceiversAndThePassSize) {
  // An entry on channel 0 with the model flag set.
  const ShadowBatchEntry model{0, true};
  // Entries are {channel, model flag} with an optional third value that the case labels call the
  // target. Worked case: with channels 0, 1, 2, 3, 0 and five per pass, the first batch closes
  // after index 3 because channel 0 comes again, giving {0, 3, 3}. With four per pass the same cut
  // falls on the pass size and gives {0, 3, -1}.
  const struct {
    const char* what;
    std::vector<ShadowBatchEntry> maps;
    int perPass;
    std::vector<ShadowMapBatch> batches;
  } cases[] = {
      {"four channels then one", Plain({0, 1, 2, 3, 0}), 4, {{0, 3, -1}, {4, 4, -1}}},
      {"a reused channel cuts the batch", Plain({0, 1, 2, 3, 0}), 5, {{0, 3, 3}, {4, 4, -1}}},
      {"two per pass", Plain({0, 1, 2, 3, 0}), 2, {{0, 1, -1}, {2, 3, -1}, {4, 4, -1}}},
      {"a model first", {model, {1, false}, {2, false}}, 4, {{0, 0, 0}, {1, 2, -1}}},
      {"a model in the middle", {{0, false}, {1, false}, model, {3, false}}, 4,
       {{0, 1, 1}, {2, 2, 2}, {3, 3, -1}}},
      {"all channels take a batch alone", Plain({4, 0, 4}), 4, {{0, 0, 0}, {1, 1, 1}, {2, 2, -1}}},
      {"another target cuts the batch", {{0, false, 7}, {1, false, 7}, {2, false, 9}, {3, false, 9}}, 4,
       {{0, 1, 1}, {2, 3, -1}}},
      {"nothing", {}, 4, {}},
      {"a pass size below one counts as one", Plain({0, 1}), 0, {{0, 0, -1}, {1, 1, -1}}},
  };
  // A pass size of 0 behaves like 1, so every map gets its own batch; an empty list gives no
  // batches.
  for (const auto& c : cases) EXPECT_EQ(lumo::FormShadowMapBatches(c.maps, c.perPass), c.batches) << c.what;
}

TEST(ShadowBatches, ReceiversDecideFromTheirFirstLayersMaterial) {
  // Builds a 10 × 10 polygon list whose material is of the given kind.
  auto listOfKind = [](int32_t kind) {
    pendrel::test::PolygonArgs args;
    args.width = 10;
    args.height = 10;
    args.motionBlur = false;
    args.material = std::make_shared<pendrel::test::TestMaterial>(kind, 10, 10);
    return pendrel::test::MakePolygonList(args);
  };
  auto modelList = listOfKind(lumo::MaterialKind_Model3D);
  auto imageList = listOfKind(lumo::MaterialKind_Image);
  ASSERT_TRUE(modelList && imageList);
  // A map needs only its receiver and channel here; camera, textures and pool are null.
  auto map = [](const std::shared_ptr<lumo::TriangleList>& list, int channel) {
    return std::make_shared<lumo::AlphaShadowMap>(L"r", list, lumo::ShadowPlane{}, nullptr, nullptr, nullptr, channel,
                                                  6, nullptr);
  };
  // The map whose receiver is a model is cut off on both sides, just as the model flag did with
  // bare entries.
  EXPECT_EQ(lumo::FormShadowMapBatches({map(imageList, 0), map(modelList, 1), map(imageList, 2)}, 4),
            (std::vector<ShadowMapBatch>{{0, 0, 0}, {1, 1, 1}, {2, 2, -1}}));
}

TEST(ShadowBatches, ProgramIndicesAndChunksOfWholeTriangles) {
  // Pairs of (input, expected index): inputs 0 and 1 give 0, 2 gives 1, 3 and 4 give 2.
  const int indices[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}};
  for (const auto& c : indices) EXPECT_EQ(lumo::ShadowProgramIndex(c[0]), c[1]) << c[0];

  for (int64_t triangles : {0, 1, 2, 7, 100}) {
    for (int64_t buffer : {41, 42, 43, 100, 217, 4200, 100000}) {
      const int64_t floats = triangles * lumo::kShadowTriangleFloats;
      // A buffer smaller than one triangle's floats must give no chunks. Otherwise each chunk must
      // hold whole triangles, fit the buffer and be non-empty, and the chunks must add up to all
      // the floats.
      const std::vector<int64_t> chunks = lumo::ShadowVertexChunks(floats, buffer);
      if (buffer < lumo::kShadowTriangleFloats) {
        EXPECT_TRUE(chunks.empty());
        continue;
      }
      int64_t sum = 0;
      for (int64_t chunk : chunks) {
        EXPECT_EQ(chunk % lumo::kShadowTriangleFloats, 0) << "a triangle split";
        EXPECT_LE(chunk, buffer);
        EXPECT_GT(chunk, 0);
        sum += chunk;
      }
      // With zero triangles the sum must be 0 while every chunk is positive, so the list must be
      // empty.
      EXPECT_EQ(sum, floats) << triangles << " in " << buffer;
    }
  }
}

}  // namespace
