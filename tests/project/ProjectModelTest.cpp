/*
 * Checks the basic contracts of the project model. A Project holds a name, settings, an optional
 * sequence and its assets, and a copy shares those objects while keeping its own sequence slot.
 * New object identifiers are never null and never repeat, and constructors keep an identifier they
 * are given. The builder's sample project has the parent chain, nesting, camera, lights and
 * sequence objects that other tests rely on.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"

namespace kavo::project {
namespace {

TEST(ProjectModelTest, ProjectHoldsAssetsSequenceAndSettings) {
  Project project(L"P");
  EXPECT_EQ(project.Name(), L"P");
  EXPECT_EQ(project.Sequence(), nullptr);
  EXPECT_FALSE(project.Settings().UseLinearColor());
  project.Settings().SetUseLinearColor(true);
  const auto sequence = EditorSequence::Create(AudioVideoSettings(640, 360, 25.0, 50));
  project.SetSequence(sequence);
  const auto image = ImageAsset::Create(L"i", 4, 4);
  project.Assets().Add(image);

  const Project copy(project);  // shares the objects
  EXPECT_EQ(copy.ID(), project.ID());
  EXPECT_TRUE(copy.Settings().UseLinearColor());
  EXPECT_EQ(copy.Sequence(), sequence);
  EXPECT_EQ(copy.Assets().GetByID(image->ID()), image);
  // Clearing the original's sequence must not reach the copy, which still points at the same
  // sequence object through its own slot.
  project.SetSequence(nullptr);
  EXPECT_EQ(project.Sequence(), nullptr);
  EXPECT_EQ(copy.Sequence(), sequence);
}

TEST(ProjectModelTest, NewIdentifiersAreNeverNullAndDiffer) {
  std::vector<zytl::ZyID> ids;
  for (int k = 0; k < 1000; ++k) ids.push_back(NewObjectID());
  for (const auto& id : ids) EXPECT_FALSE(id.IsNull());
  // Sorting puts any duplicate next to its twin, so adjacent_find finding nothing proves all 1000
  // identifiers differ.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  // Objects made without an identifier get a fresh one; given ones are kept.
  const zytl::ZyID given = NewObjectID();
  EXPECT_EQ(ImageAsset(given, L"x", 1, 1).ID(), given);
  EXPECT_FALSE(ImageAsset(zytl::ZyID(), L"x", 1, 1).ID().IsNull());
  EXPECT_FALSE(PointLayer::Create(L"p")->ID().IsNull());
}

TEST(ProjectModelTest, SampleProjectHasTheSceneTestsExpect) {
  const auto s = testing::BuildSampleProject();
  EXPECT_EQ(s.project->Sequence(), s.sequence);
  EXPECT_EQ(s.project->Assets().Count(), 7u);
  EXPECT_EQ(s.child->ParentLayer(), s.parent);
  EXPECT_EQ(s.parent->ParentLayer(), s.grandparent);
  EXPECT_FALSE(s.grandparent->HasParentLayer());
  EXPECT_EQ(s.precomp->SourceAsset(s.project->Assets()), s.nested);
  EXPECT_EQ(s.main->ActiveCameraLayer(0), s.camera);
  int lights = 0;
  // The comparison converts to 0 or 1, so the sum counts the light layers.
  for (const auto& layer : s.main->Layers()) lights += layer->Kind() == LayerKindLight;
  EXPECT_EQ(lights, 2);
  EXPECT_EQ(s.sequence->VisualObjects().size(), 2u);
  EXPECT_EQ(s.sequence->AudioObjects().size(), 1u);
  EXPECT_TRUE(testing::ProjectBuilder().LinearColor(true).Get()->Settings().UseLinearColor());
}

}  // namespace
}  // namespace kavo::project
