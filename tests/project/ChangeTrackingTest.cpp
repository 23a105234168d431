// What the project records of changes for the renderer: the effect and mask
// lists (which elements changed, whether the list itself did), each layer
// kind's change types and the composition's, all cleared after a frame.
#include <gtest/gtest.h>

#include <memory>

#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/GradeLayer.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/masks/MotionPath.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/ListChangeObserver.h"
#include "siblings/project/testing/ProjectBuilder.h"

namespace {

namespace project = kavo::project;

// Each call makes a new mask on its own motion path, so two calls give two distinct identifiers
// for the list to record.
std::shared_ptr<project::Mask> TrackedMask() {
  return std::make_shared<project::Mask>(std::make_shared<project::MotionPath>());
}

// Adding elements marks the list itself as changed but records no element identifiers.
TEST(ChangeTracking, ListRecordsItsOwnChangeAndItsElementsOnce) {
  project::MaskListObserver list;
  EXPECT_EQ(list.ObserverName(), "ListChangeObserver");
  EXPECT_FALSE(list.HasChanges());
  const auto first = TrackedMask(), second = TrackedMask();
  list.Add(first);
  list.Add(second);
  EXPECT_TRUE(list.ListChanged());
  EXPECT_TRUE(list.ChangedIDs().empty());
  list.ClearChanges();
  EXPECT_FALSE(list.HasChanges());
  second->Properties()->SetStaticValue("opacity", 40.0f);
  second->Properties()->SetStaticValue("feather", 3.0f);
  first->Properties()->SetStaticValue("opacity", 40.0f);
  EXPECT_FALSE(list.ListChanged());
  // Identifiers come in the order of each element's first change, once each: the second mask
  // changed twice yet appears once, ahead of the first.
  ASSERT_EQ(list.ChangedIDs().size(), 2u);
  EXPECT_EQ(list.ChangedIDs()[0], second->ID());
  EXPECT_EQ(list.ChangedIDs()[1], first->ID());
  // Connecting again does not record twice.
  list.ConnectItems(0);
  list.ClearChanges();
  first->Properties()->SetStaticValue("opacity", 30.0f);
  EXPECT_EQ(list.ChangedIDs().size(), 1u);

  // A copy holds the same elements and records on its own.
  list.ClearChanges();
  // The list was cleared before copying, so the copy starts clean; both then record the same
  // element change on their own.
  project::MaskListObserver copy(list);
  EXPECT_EQ(copy.Items(), list.Items());
  EXPECT_FALSE(copy.HasChanges());
  first->Properties()->SetStaticValue("opacity", 20.0f);
  EXPECT_EQ(copy.ChangedIDs().size(), 1u);
  EXPECT_EQ(list.ChangedIDs().size(), 1u);
}

TEST(ChangeTracking, LayerKindsReportTheirChangeTypes) {
  project::testing::ProjectBuilder builder;
  auto main = builder.Composition(L"Main", 64, 64, 25.0, 10);
  auto solid = builder.Solid(L"s", 8, 8, project::KavoColor(1, 0, 0, 1));
  auto asset = project::AssetLayer::Create(L"a", solid, 0, 10);
  // Material properties are added before the layer joins the composition.
  project::CreateLayerMaterialProperties(*asset->Properties());
  builder.Add(main, asset);
  auto grade = builder.Add(main, project::GradeLayer::Create(L"g", 0, 10, 8, 8));
  // Adding layers changes everything in the composition.
  EXPECT_TRUE(main->HasPixelDataChanged(1));
  builder.Get()->ClearPixelDataChanges();
  EXPECT_FALSE(main->HasPixelDataChanged());
  EXPECT_FALSE(main->HasPixelDataChanged(1));

  grade->AddMask(TrackedMask());
  EXPECT_TRUE(grade->HasPixelDataChanged(project::GradeLayer::ChangeType_Masks));
  EXPECT_FALSE(grade->HasPixelDataChanged(project::GradeLayer::ChangeType_Effects));
  EXPECT_FALSE(grade->HasPixelDataChanged(project::GradeLayer::ChangeType_Layer));
  EXPECT_TRUE(main->HasPixelDataChanged());
  EXPECT_FALSE(main->HasPixelDataChanged(1));
  builder.Get()->ClearPixelDataChanges();

  grade->SetBlendMode(4);
  EXPECT_TRUE(grade->HasPixelDataChanged(project::GradeLayer::ChangeType_Layer));
  builder.Get()->ClearPixelDataChanges();
  // Opacity is a layer property, so only the Layer change is set, not Content.
  asset->Properties()->SetStaticValue("opacity", 50.0f);
  EXPECT_TRUE(asset->HasPixelDataChanged(project::AssetLayer::ChangeType_Layer));
  EXPECT_FALSE(asset->HasPixelDataChanged(project::AssetLayer::ChangeType_Content));
  builder.Get()->ClearPixelDataChanges();
  // Changing the solid asset marks the layer that shows it as Content changed, and the composition
  // with it.
  solid->SetColor(project::KavoColor(0, 1, 0, 1));
  EXPECT_TRUE(asset->HasPixelDataChanged(project::AssetLayer::ChangeType_Content));
  EXPECT_FALSE(asset->HasPixelDataChanged(project::AssetLayer::ChangeType_Layer));
  EXPECT_TRUE(main->HasPixelDataChanged());
  builder.Get()->ClearPixelDataChanges();
  EXPECT_FALSE(asset->HasPixelDataChanged());

  // A nested composition that changed changes the layer showing it.
  auto inner = builder.Composition(L"Inner", 8, 8, 25.0, 10);
  auto showing = project::AssetLayer::Create(L"inner", inner, 0, 10);
  builder.Add(main, showing);
  // Cleared after adding the showing layer, so only the change made inside the nested composition
  // is seen below.
  builder.Get()->ClearPixelDataChanges();
  builder.Add(inner, project::GradeLayer::Create(L"g2", 0, 10, 8, 8));
  EXPECT_TRUE(showing->HasPixelDataChanged(project::AssetLayer::ChangeType_Content));
  EXPECT_TRUE(main->HasPixelDataChanged());
  EXPECT_FALSE(main->HasPixelDataChanged(1));
}

}  // namespace
