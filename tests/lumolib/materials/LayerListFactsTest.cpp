// What the layer render reads of a layer's first triangle list.
#include <gtest/gtest.h>

#include "modules/lumo/lumolib/materials/LayerListFacts.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"

namespace {

namespace lumo = kavo::lumo::lib;

TEST(LayerListFacts, AListGivesItsNameKindMaterialAndMatrices) {
  lumo::LayerListFacts facts;
  facts.name = L"stale";
  // A null list still succeeds and resets every read field: the stale name is emptied, the kind is
  // 0 and there is no material.
  ASSERT_TRUE(lumo::ReadLayerListFacts(nullptr, facts));
  EXPECT_TRUE(facts.name.empty());
  EXPECT_EQ(facts.listKind, 0);
  EXPECT_EQ(facts.material, nullptr);

  pendrel::test::PolygonArgs args;
  args.placement = pendrel::test::Translation(5, 6, 7);
  args.name = L"Layer 3";
  const auto list = pendrel::test::MakePolygonList(args);
  ASSERT_TRUE(list);
  // The list is placed with a translation by (5, 6, 7). That translation lands in column 3 of the
  // world matrix while the local matrix keeps 0 there, and the list reports kind 1 with no
  // material and no reflections.
  ASSERT_TRUE(lumo::ReadLayerListFacts(list, facts));
  EXPECT_EQ(facts.name, L"Layer 3");
  EXPECT_EQ(facts.listKind, 1);
  EXPECT_EQ(facts.material, nullptr);
  EXPECT_FALSE(facts.receivesReflections);
  EXPECT_FLOAT_EQ(facts.worldMatrix(0, 3), 5.0f);
  EXPECT_FLOAT_EQ(facts.worldMatrix(2, 3), 7.0f);
  EXPECT_FLOAT_EQ(facts.localMatrix(0, 3), 0.0f);
}

}  // namespace
