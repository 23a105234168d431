/*
 * Tests the project's asset list and the asset classes it holds: lookups by identifier, typed
 * lookups that give nullptr on a type mismatch, refusal of null and duplicate-identifier
 * additions, and the addition order kept in step with an identifier index through removals, copies
 * and assignment. Further tests check what each asset kind reports (kind code, size, video and
 * audio), pixel aspect ratio, tracked features stored per frame, the fixed 11-float vertex layout
 * of model geometry batches, and material percentages and texture map slots. Several tests start
 * from BuildSampleProject, whose members supply the expected values.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "siblings/project/assets/AssetList.h"
#include "siblings/project/assets/Model3DAnimationAsset.h"
#include "siblings/project/assets/Model3DAssetInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"

namespace kavo::project {
namespace {

using testing::BuildSampleProject;

TEST(AssetListTest, LookupsOfUnknownAndNullIdentifiersAreEmpty) {
  const auto s = BuildSampleProject();
  const AssetList& assets = s.project->Assets();
  EXPECT_EQ(assets.GetByID(s.footage->ID()), s.footage);
  // A default-constructed identifier and one just made by NewObjectID are held by no asset, so
  // both lookups miss.
  EXPECT_EQ(assets.GetByID(zytl::ZyID()), nullptr);
  EXPECT_EQ(assets.GetByID(NewObjectID()), nullptr);
  // The editor sequence is no asset.
  EXPECT_EQ(assets.GetByID(s.sequence->ID()), nullptr);
  // Layers are not assets either.
  EXPECT_EQ(assets.GetByID(s.child->ID()), nullptr);
}

TEST(AssetListTest, TypedLookupIsACheckedDowncast) {
  const auto s = BuildSampleProject();
  const AssetList& assets = s.project->Assets();
  // With no type argument the free function finds the composition; the template form and the
  // member GetByIDAs name the type instead.
  EXPECT_EQ(GetAssetByIDAs(assets, s.main->ID()), s.main);
  // A media asset asked for as a composition: empty, never a wrong pointer.
  EXPECT_EQ(GetAssetByIDAs(assets, s.footage->ID()), nullptr);
  EXPECT_EQ(GetAssetByIDAs(assets, s.sequence->ID()), nullptr);
  EXPECT_EQ(GetAssetByIDAs<MediaAsset>(assets, s.footage->ID()), s.footage);
  EXPECT_EQ(GetAssetByIDAs<MediaAsset>(assets, s.main->ID()), nullptr);
  EXPECT_EQ(assets.GetByIDAs<Model3DAsset>(s.cube->ID()), s.cube);
}

TEST(AssetListTest, RefusesNullAndDuplicateAssetsAndRemoves) {
  AssetList assets;
  const auto image = ImageAsset::Create(L"a", 10, 10);
  EXPECT_TRUE(assets.Add(image));
  // The same pointer twice, another object carrying the same identifier, and nullptr are each
  // refused, so the count stays at 1.
  EXPECT_FALSE(assets.Add(image));
  EXPECT_FALSE(assets.Add(std::make_shared<ImageAsset>(image->ID(), L"same id", 5, 5)));
  EXPECT_FALSE(assets.Add(nullptr));
  EXPECT_EQ(assets.Count(), 1u);
  // Taken before the removal: the copy still finds the image afterwards, so copies do not share
  // entries.
  const AssetList copy(assets);
  EXPECT_TRUE(assets.Remove(image->ID()));
  // A second removal of the same identifier finds nothing and returns false.
  EXPECT_FALSE(assets.Remove(image->ID()));
  EXPECT_EQ(assets.GetByID(image->ID()), nullptr);
  EXPECT_EQ(copy.GetByID(image->ID()), image);
}

// The list keeps the order of its additions while its lookups go by an
// index: both agree after removals, re-additions and copies.
TEST(AssetListTest, OrderAndLookupsAgreeThroughRemovalsAndCopies) {
  AssetList assets;
  std::vector<std::shared_ptr<AbstractAsset>> made;
  for (int i = 0; i < 6; ++i) {
    made.push_back(ImageAsset::Create(L"i" + std::to_wstring(i), 4, 4));
    ASSERT_TRUE(assets.Add(made.back()));
  }
  EXPECT_TRUE(assets.Remove(made[1]->ID()));
  EXPECT_TRUE(assets.Remove(made[4]->ID()));
  // Trace: i0..i5 added, i1 and i4 removed leaves i0 i2 i3 i5, and i1 re-added goes to the end,
  // giving the order checked below.
  EXPECT_TRUE(assets.Add(made[1]));  // back, at the end
  AssetList assigned;
  assigned = assets;
  const std::vector<std::shared_ptr<AbstractAsset>> order{made[0], made[2], made[3], made[5], made[1]};
  for (const AssetList* list : {&assets, &assigned}) {
    EXPECT_EQ(list->Assets(), order);
    for (const auto& asset : order) EXPECT_EQ(list->GetByID(asset->ID()), asset);
    EXPECT_EQ(list->GetByID(made[4]->ID()), nullptr);
  }
  // A copy has its own index: what one list removes, the other keeps.
  EXPECT_TRUE(assigned.Remove(made[3]->ID()));
  EXPECT_EQ(assets.GetByID(made[3]->ID()), made[3]);
  // Refused because made[0]'s identifier is still in the assigned list; made[4] was removed from
  // both lists earlier, so it is accepted.
  EXPECT_FALSE(assigned.Add(std::make_shared<ImageAsset>(made[0]->ID(), L"same id", 4, 4)));
  EXPECT_TRUE(assigned.Add(made[4]));
  // The assigned list went from 5 to 4 by the removal and back to 5 by adding made[4]; the
  // original is still at 5.
  EXPECT_EQ(assigned.Count(), 5u);
  EXPECT_EQ(assets.Count(), 5u);
}

// One row per asset: a name for the trace, the asset, its expected kind code, width, height and
// whether it has video and audio.
struct KindCase {
  const char* what;
  std::shared_ptr<AbstractAsset> asset;
  int kind;
  int width;
  int height;
  bool video;
  bool audio;
};

TEST(AssetListTest, AssetsReportKindSizeAndStreams) {
  const auto s = BuildSampleProject();
  // A media asset made from a video stream alone, so the table expects video but no audio.
  const auto silent = MediaAsset::Create(L"silent", std::make_shared<MediaVideoStream>(320, 240, 10, 25.0));
  // Built from the cube's own batches and materials, so it needs no second model.
  const auto animation = std::make_shared<Model3DAnimationAsset>(zytl::ZyID(), L"anim",
                                                                  s.cube->GeometryBatches(), s.cube->Materials());
  // Music has no video and reports 0 by 0; both model kinds also report 0 by 0 yet count as video.
  const KindCase cases[] = {
      {"footage", s.footage, AssetKindMedia, 1920, 1080, true, true},
      {"music", s.music, AssetKindMedia, 0, 0, false, true},
      {"silent", silent, AssetKindMedia, 320, 240, true, false},
      {"image", s.image, AssetKindImage, 640, 480, true, false},
      {"solid", s.solid, AssetKindSolid, 800, 600, true, false},
      {"composition", s.nested, AssetKindComposition, 800, 600, true, false},
      {"model", s.cube, AssetKindModel3D, 0, 0, true, false},
      {"animation", animation, AssetKindModel3DAnimation, 0, 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.asset->Kind(), c.kind);
    EXPECT_EQ(c.asset->Width(), c.width);
    EXPECT_EQ(c.asset->Height(), c.height);
    EXPECT_EQ(c.asset->HasVideo(), c.video);
    EXPECT_EQ(c.asset->HasAudio(), c.audio);
  }
  // The main composition plays the footage's sound.
  EXPECT_TRUE(s.main->HasAudio());
  EXPECT_EQ(s.footage->VideoStream()->FrameCount(), 250);
  EXPECT_EQ(s.footage->VideoStream()->FrameRate(), 25.0);
  EXPECT_EQ(s.music->VideoStream(), nullptr);
  // A zero or negative rate given to the stream reads back as 0.0.
  EXPECT_EQ(MediaVideoStream(10, 10, 5, 0.0).FrameRate(), 0.0);
  EXPECT_EQ(MediaVideoStream(10, 10, 5, -3.0).FrameRate(), 0.0);
}

TEST(AssetListTest, PixelAspectRatioIsOneUnlessSet) {
  const auto image = ImageAsset::Create(L"a", 10, 10);
  EXPECT_EQ(image->PixelAspectRatioValue(), 1.0);
  image->SetPixelAspectRatio(2.0);
  EXPECT_EQ(image->PixelAspectRatioValue(), 2.0);
}

TEST(AssetListTest, TrackedFeaturesAreStoredPerFrame) {
  const auto image = ImageAsset::Create(L"tracked", 100, 100);
  // A frame with nothing stored gives empty point lists and the 3 by 3 identity matrix.
  const TrackedFeatures none = image->GetTrackedFeatures(7);
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_TRUE(none.SecondPoints.empty());
  EXPECT_EQ(none.Matrix, (std::array<float, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));

  TrackedFeatures features;
  features.FirstPoints = {{1.0f, 2.0f}, {3.0f, 4.0f}};
  features.SecondPoints = {{5.0f, 6.0f}, {7.0f, 8.0f}};
  features.Matrix = {2, 0, 0, 0, 2, 0, 10, 20, 1};
  image->SetTrackedFeatures(int64_t{7}, features);
  const TrackedFeatures read = image->GetTrackedFeatures(7);
  EXPECT_EQ(read.FirstPoints, features.FirstPoints);
  EXPECT_EQ(read.SecondPoints, features.SecondPoints);
  EXPECT_EQ(read.Matrix, features.Matrix);
  // Only frame 7 was set, so frame 8 is still empty and one frame is counted.
  EXPECT_TRUE(image->GetTrackedFeatures(8).IsEmpty());
  EXPECT_EQ(image->TrackedFrameCount(), 1u);
}

TEST(AssetListTest, ModelBatchesUseTheFixedVertexLayout) {
  const auto s = BuildSampleProject();
  const auto& batches = s.cube->GeometryBatches();
  ASSERT_EQ(batches.size(), 2u);
  ASSERT_EQ(s.cube->Materials().size(), 2u);
  int faces = 0;
  for (size_t b = 0; b < batches.size(); ++b) {
    const GeometryBatch& batch = *batches[b];
    // Strides and offsets are in bytes: 44 is 11 floats of 4 bytes, with position at float 0,
    // texture coordinates at 3, tangent at 5 and normal at 8.
    EXPECT_EQ(batch.Stride(), 44);
    EXPECT_EQ(batch.OffsetToPositionData(), 0u);
    EXPECT_EQ(batch.OffsetToTextureCoordData(), 12u);
    EXPECT_EQ(batch.OffsetToTangentData(), 20u);
    EXPECT_EQ(batch.OffsetToNormalData(), 32u);
    EXPECT_EQ(batch.VertexCount(), 3 * batch.FaceCount());
    // Each batch uses the material at its own position in the model's list.
    EXPECT_EQ(batch.MaterialIndex(), static_cast<int>(b));
    ASSERT_NE(batch.Data(), nullptr);
    // Every normal is a unit axis vector.
    for (int v = 0; v < batch.VertexCount(); ++v) {
      // Float offset 8 is the byte offset 32 checked above, so n points at the normal.
      const float* n = batch.Data() + v * 11 + 8;
      EXPECT_FLOAT_EQ(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f);
    }
    faces += batch.FaceCount();
  }
  // Both batches together must hold 12 faces.
  EXPECT_EQ(faces, 12);
  // A trailing partial vertex is dropped; an empty batch has no data pointer.
  EXPECT_EQ(GeometryBatch(std::vector<float>(11 * 3 + 4, 0.0f), 0).VertexCount(), 3);
  EXPECT_EQ(GeometryBatch().Data(), nullptr);

  const Model3DMaterial& material = *s.cube->Materials()[1];
  // Material 1 has only its slot 0 map set; unset slots and the out-of-range index -1 both give an
  // empty string.
  EXPECT_STREQ(material.TextureMapFilename(0), L"/textures/Cube_1.png");
  EXPECT_STREQ(material.TextureMapFilename(1), L"");
  EXPECT_STREQ(material.TextureMapFilename(2), L"");
  EXPECT_STREQ(material.TextureMapFilename(-1), L"");
  EXPECT_FALSE(material.IsSemiTransparent());
  Model3DMaterial glass;
  glass.SetOpacity(50.0f);
  EXPECT_TRUE(glass.IsSemiTransparent());

  const auto instances = s.model->Model3DAssetInstances();
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_EQ(instances[0]->Model(), s.cube);
  EXPECT_EQ(instances[0]->Asset(), s.cube);
}

TEST(AssetListTest, MaterialOpacityAndReflectivitiesArePercentagesAndFourMapsAreKept) {
  const Model3DMaterial plain;
  // Any opacity below 100 counts as semi-transparent, as 99 shows below.
  EXPECT_EQ(plain.Opacity(), 100.0f);  // opaque: the renderer reads Opacity() / 100
  EXPECT_FALSE(plain.IsSemiTransparent());
  EXPECT_EQ(plain.DiffuseReflectivity(), 100.0f);
  EXPECT_EQ(plain.SpecularReflectivity(), 0.0f);
  Model3DMaterial nearly;
  nearly.SetOpacity(99.0f);
  EXPECT_TRUE(nearly.IsSemiTransparent());

  // Diffuse, specular, bump and normal maps by their codes.
  EXPECT_EQ(Model3DMaterial::kTextureMapCount, 4);
  EXPECT_EQ(Model3DMaterial::DiffuseMap, 0);
  EXPECT_EQ(Model3DMaterial::SpecularMap, 1);
  EXPECT_EQ(Model3DMaterial::BumpMap, 2);
  EXPECT_EQ(Model3DMaterial::NormalMap, 3);
  Model3DMaterial mapped;
  const wchar_t* paths[] = {L"/d.png", L"/s.png", L"/b.png", L"/n.png", L"/beyond.png"};
  // Index 4 lies past kTextureMapCount; the read below shows it is not stored.
  for (int map = 0; map < 5; ++map) mapped.SetTextureMapFilename(map, paths[map]);
  for (int map = 0; map < 4; ++map) EXPECT_STREQ(mapped.TextureMapFilename(map), paths[map]) << map;
  EXPECT_STREQ(mapped.TextureMapFilename(4), L"");
}

}  // namespace
}  // namespace kavo::project
