/*
 * Checks clips in the sample project's editor sequence: lookups by identifier for each media kind,
 * and that a clip belongs to at most one sequence. It also checks the timing, size and asset
 * answers each clip gives, and how a visual clip's world transform combines its placement with a
 * shift that centres its picture.
 */
#include <gtest/gtest.h>

#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/testing/ProjectBuilder.h"

namespace kavo::project {
namespace {

using testing::BuildSampleProject;

// Compares element by element with a 0.001 tolerance, naming the failing index from 0 to 15.
void ExpectSequenceMatrixNear(const Matrix4& actual, const Matrix4& expected) {
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(actual[k], expected[k], 1e-3f) << "element " << k;
}

TEST(SequenceObjectsTest, LookupsFindOnlyClipsOfTheirOwnMedia) {
  const auto s = BuildSampleProject();
  const EditorSequence& seq = *s.project->Sequence();
  EXPECT_EQ(seq.FindVisualObjectByID(s.videoClip->ID()), s.videoClip);
  EXPECT_EQ(seq.FindVisualObjectByID(s.textClip->ID()), s.textClip);
  EXPECT_EQ(seq.FindAudioObjectByID(s.audioClip->ID()), s.audioClip);
  EXPECT_EQ(seq.FindVisualObjectByID(s.audioClip->ID()), nullptr);
  EXPECT_EQ(seq.FindAudioObjectByID(s.videoClip->ID()), nullptr);
  // The null id, a fresh id, a layer's id and the sequence's own id are not clips, so both lookups
  // miss.
  for (const zytl::ZyID& id : {zytl::ZyID(), NewObjectID(), s.child->ID(), seq.ID()}) {
    EXPECT_EQ(seq.FindVisualObjectByID(id), nullptr);
    EXPECT_EQ(seq.FindAudioObjectByID(id), nullptr);
  }
  // A default Project has no sequence.
  EXPECT_EQ(Project().Sequence(), nullptr);
}

TEST(SequenceObjectsTest, ClipsBelongToOneSequence) {
  const auto s = BuildSampleProject();
  const auto other = EditorSequence::Create(AudioVideoSettings(640, 360, 25.0, 100));
  // Every sequence, its own included, refuses a clip that is already in a sequence until the clip
  // is removed.
  EXPECT_FALSE(other->AddVisualObject(s.videoClip));
  EXPECT_FALSE(s.sequence->AddVisualObject(s.videoClip));
  EXPECT_FALSE(s.sequence->AddAudioObject(nullptr));
  EXPECT_TRUE(s.sequence->RemoveObject(s.videoClip->ID()));
  // Removing the clip detaches it; another sequence can then take it, and a second removal from
  // the old sequence fails.
  EXPECT_EQ(s.videoClip->Sequence(), nullptr);
  EXPECT_TRUE(other->AddVisualObject(s.videoClip));
  EXPECT_EQ(s.videoClip->Sequence(), other);
  EXPECT_EQ(s.videoClip->StartTime(), 400);  // frame 10 at 25 fps
  EXPECT_FALSE(s.sequence->RemoveObject(s.videoClip->ID()));
}

// One clip's expected answers; width and height are those of the clip's picture, not of the
// sequence.
struct ClipCase {
  const char* what;
  std::shared_ptr<AbstractSequenceObject> clip;
  int objectKind;
  int mediaType;
  int startFrame;
  int length;
  int startTime;
  int width;
  int height;
};

TEST(SequenceObjectsTest, ClipsAnswerTheQueriesTheEngineAsks) {
  const auto s = BuildSampleProject();
  // The times 333 and 666 for frames 10 and 20 fit 30 fps with the fraction cut off (20 / 30 s is
  // 666.7 ms).
  const ClipCase cases[] = {
      {"video", s.videoClip, SequenceObjectAsset, SequenceMediaVideo, 10, 100, 333, 1920, 1080},
      {"text", s.textClip, SequenceObjectText, SequenceMediaVideo, 20, 60, 666, 112, 32},
      {"audio", s.audioClip, SequenceObjectAsset, SequenceMediaAudio, 0, 150, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.clip->ObjectKind(), c.objectKind);
    EXPECT_EQ(c.clip->MediaType(), c.mediaType);
    EXPECT_EQ(c.clip->StartFrame(), c.startFrame);
    EXPECT_EQ(c.clip->Length(), c.length);
    EXPECT_EQ(c.clip->EndFrame(), c.startFrame + c.length);
    EXPECT_EQ(c.clip->StartTime(*s.sequence), c.startTime);
    // Both forms of StartTime agree when the clip's own sequence is passed.
    EXPECT_EQ(c.clip->StartTime(), c.startTime);
    EXPECT_EQ(c.clip->PictureWidth(*s.project), c.width);
    EXPECT_EQ(c.clip->PictureHeight(*s.project), c.height);
  }
  // Only asset clips resolve a source asset; the video clip's reference also carries an offset of
  // 5 frames.
  EXPECT_EQ(s.videoClip->SourceAsset(s.project->Assets()), s.footage);
  ASSERT_NE(s.videoClip->Reference(), nullptr);
  EXPECT_EQ(s.videoClip->Reference()->OffsetFrames(), 5);
  EXPECT_EQ(s.audioClip->SourceAsset(s.project->Assets()), s.music);
  EXPECT_EQ(s.textClip->Reference(), nullptr);
  EXPECT_EQ(s.textClip->SourceAsset(s.project->Assets()), nullptr);
  EXPECT_EQ(s.textClip->Text()->Text(), L"Caption");
  EXPECT_EQ(s.sequence->Settings().Width(), 1280);
  EXPECT_EQ(s.sequence->CurrentTimeIndicator(), 0);
}

TEST(SequenceObjectsTest, VisualClipWorldIsItsPlacementOverItsCentredPicture) {
  const auto s = BuildSampleProject();
  PropertyManager& p = *s.videoClip->Properties();
  p.SetStaticValue("position", Point2D(100.0f, -50.0f));
  // Scale halves the picture, and rotationZ keyed from 0 to 180 degrees over 0 to 1000 ms gives 90
  // at 500 ms.
  p.SetStaticValue("scale", Scale3D(0.5, 0.5, 1.0));
  p.KeyFrames("rotationZ")->Set(0, 0.0f);
  p.KeyFrames("rotationZ")->Set(1000, 180.0f);
  const Matrix4 world = s.videoClip->WorldTransformationAtTime(*s.project, 500, true, zytl::ZyID());
  // At 500 ms the clip is turned by 90 degrees: the picture's top-right
  // corner (1920, 0) sits 960 px right, 540 px up of the centre before it.
  const auto corner = world.TransformPoint(Point3D(1920.0f, 0.0f, 0.0f));
  // The corner lies at (960, -540) from the centre. Scaling halves that to (480, -270), the
  // 90-degree turn gives (270, 480), and the position (100, -50) moves it to (370, 430).
  EXPECT_NEAR(corner.x, 100.0f + 0.5f * 540.0f, 1e-2f);
  EXPECT_NEAR(corner.y, -50.0f + 0.5f * 960.0f, 1e-2f);
  Matrix4 origin;
  origin.Translate(-960.0f, -540.0f, 0.0f);
  // The origin transform alone shifts the picture's centre (960, 540) to the origin.
  ExpectSequenceMatrixNear(s.videoClip->OriginTransformationAtTime(*s.project, 500), origin);
  // With the flag false, the world transform equals the local one.
  ExpectSequenceMatrixNear(s.videoClip->WorldTransformationAtTime(*s.project, 500, false, zytl::ZyID()),
                   s.videoClip->LocalTransformationAtTime(500));
  // Clips keep a 2D position; the other transform values are as on layers.
  EXPECT_THROW(ValueAtTimeAs<Point3D>(p, "position", 0), boost::bad_get);
  EXPECT_NO_THROW(ValueAtTimeAs<Scale3D>(p, "scale", 0));
  EXPECT_NO_THROW(ValueAtTimeAs<float>(*s.audioClip->Properties(), "volume", 0));
}

}  // namespace
}  // namespace kavo::project
