// The 3D extension's clip transforms, made through the running action as the
// suite will ask for them, read through the property suite.
#include <gtest/gtest.h>

#include <functional>

#include "ofx/host/ClipTransform.h"
#include "tests/ofx/support/ClipWorld.h"

namespace OFX = kavo::pendrel::OFX;
namespace project = kavo::project;
using kavo::pendrel::ofxtest::ClipWorld;
using Matrix4 = zytl::matl::ZyMatrix<4, 4, float>;

namespace {

// Builds the matrix expected for clips that get no layer transformation. It translates by minus
// half the width and height, which puts the frame's centre at the origin. For 1920 by 1080 that is
// a move of (-960, -540, 0).
Matrix4 ClipCentring(float width, float height) {
  Matrix4 m;
  m.Translate(-width / 2, -height / 2, 0);
  return m;
}

// One row of the table test. The loop makes a fresh ClipWorld for each case, so keys and picks
// from one case never reach the next.
struct TransformCase {
  const char* name;
  // Prepares the world; answers the clip and the matrix expected.
  std::function<OFX::ClipInstance&(ClipWorld&, Matrix4&)> setup;
  // The value expected for the transform's Is3D property. Only the first case expects 1, even
  // though the grade case also sets its layer to 3D.
  int is3D;
  // The frame time at which each case begins the render action and asks for the transform.
  double time = 10.0;
};

TEST(ClipTransform, MatricesRowByRowAtTheActionsTime) {
  const TransformCase cases[] = {
      {"3D layer: its world transformation", [](ClipWorld& w, Matrix4& expected) -> OFX::ClipInstance& {
         w.own->Set3D(true);
         // Keys at 0 and 1000 ms put the action's time between them. The expected matrix therefore
         // comes from the layer's own call at that time, not from fixed numbers.
         auto keys = w.own->Properties()->KeyFrames("position");
         keys->Set(0, project::Point3D(0, 0, 0));
         keys->Set(1000, project::Point3D(1000, 500, 250));
         w.own->Properties()->SetStaticValue("rotationZ", 30.0f);
         // 10 frames at 25 fps: 400 ms of the layer.
         expected = w.own->WorldTransformationAtTime(400, *w.builder.Get(), true, true, zytl::ZyID(), true);
         return *w.source;
       },
       1},
      {"picked 2D layer later in the composition", [](ClipWorld& w, Matrix4& expected) -> OFX::ClipInstance& {
         w.later->Properties()->KeyFrames("position")->Set(0, project::Point3D(0, 0, 0));
         w.later->Properties()->KeyFrames("position")->Set(2000, project::Point3D(-200, 100, 0));
         // Picking the later layer is what connects the matte clip to it.
         w.Pick(w.later->ID());
         // Frame 20 of the effect's layer (starting at frame 20) is frame 40
         // of the composition, 400 ms into the picked layer (starting at 30).
         expected = w.later->WorldTransformationAtTime(400, *w.builder.Get(), true, true, zytl::ZyID(), true);
         return *w.matte;
       },
       0, 20.0},
      {"picked grade", [](ClipWorld& w, Matrix4& expected) -> OFX::ClipInstance& {
         w.grade->Set3D(true);
         w.Pick(w.grade->ID());
         expected = ClipCentring(1920, 1080);
         return *w.matte;
       },
       0},
      {"picked 3D effect layer", [](ClipWorld& w, Matrix4& expected) -> OFX::ClipInstance& {
         // The picked grade, effect 3D, text and model layers all expect only the centring of the
         // 1920 by 1080 frame, with Is3D 0.
         w.Pick(w.builder.Add(w.main, project::Effect3DLayer::Create(L"E", 0, 200))->ID());
         expected = ClipCentring(1920, 1080);
         return *w.matte;
       },
       0},
      {"picked text layer", [](ClipWorld& w, Matrix4& expected) -> OFX::ClipInstance& {
         w.Pick(w.builder.Add(w.main, project::TextLayer::Create(L"T", 0, 200, nullptr))->ID());
         expected = ClipCentring(1920, 1080);
         return *w.matte;
       },
       0},
      {"picked model layer", [](ClipWorld& w, Matrix4& expected) -> OFX::ClipInstance& {
         w.Pick(w.builder.Add(w.main, project::Model3DLayer::Create(L"M", 0, 200))->ID());
         expected = ClipCentring(1920, 1080);
         return *w.matte;
       },
       0},
      {"effect on a sequence clip", [](ClipWorld& w, Matrix4& expected) -> OFX::ClipInstance& {
         w.videoClip->Properties()->KeyFrames("position")->Set(0, project::Point2D(0, 0));
         w.videoClip->Properties()->KeyFrames("position")->Set(1000, project::Point2D(300, -60));
         // OnSequenceClip moves the effect onto the video clip. At 30 fps, frame 10 is 10/30 s,
         // about 333 ms, and that is the time given to the clip's overload, which takes the
         // builder first.
         w.OnSequenceClip(w.videoClip);
         w.instance->SetFrameRate(30);
         expected = w.videoClip->WorldTransformationAtTime(*w.builder.Get(), 333, true, zytl::ZyID());
         return *w.source;
       },
       0},
      {"transition: the sequence's frame centred", [](ClipWorld& w, Matrix4& expected) -> OFX::ClipInstance& {
         // MakeTransition answers the clip to test. Its expected centring uses 1280 by 720, not
         // the 1920 by 1080 that the loop gives to Update.
         OFX::ClipInstance& clip = w.MakeTransition();
         expected = ClipCentring(1280, 720);
         return clip;
       },
       0},
  };
  for (const TransformCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClipWorld w;
    Matrix4 expected;
    // Setup runs before Update, so the clip is connected with its picks and keys already in place.
    OFX::ClipInstance& clip = c.setup(w, expected);
    w.Update(clip, 1920, 1080, 1.0);
    ASSERT_TRUE(clip.IsConnected());
    // The action is held in `action` for the rest of the iteration. Outside an action
    // ClipTransformAt answers none, as the second test shows.
    auto action = w.instance->BeginPluginAction(w.effect.get(), kOfxImageEffectActionRender, c.time, true);
    const std::shared_ptr<OFX::ClipTransform> transform = w.instance->ClipTransformAt(&clip, c.time);
    ASSERT_TRUE(transform);
    // A second call for the same clip and time inside the action must give back the very same
    // shared object.
    EXPECT_EQ(w.instance->ClipTransformAt(&clip, c.time), transform) << "one per clip and time in an action";
    const OfxPropertySetHandle h = OFX::PropertySetHandleOf(transform.get());
    double values[16] = {};
    // The matrix arrives as 16 doubles in row order, so element (row, column) is values[row * 4 +
    // column]; for example, (1, 3) is values[7].
    ASSERT_EQ(w.propertySuite.propGetDoubleN(h, kOfxKelvroProp3DTransformMatrix, 16, values), kOfxStatOK);
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 4; ++column)
        EXPECT_NEAR(values[row * 4 + column], expected(row, column), 1e-3) << row << ", " << column;
    int is3D = -1;
    ASSERT_EQ(w.propertySuite.propGetInt(h, kOfxKelvroImageClipPropIs3D, 0, &is3D), kOfxStatOK);
    EXPECT_EQ(is3D, c.is3D);
    char* type = nullptr;
    ASSERT_EQ(w.propertySuite.propGetString(h, kOfxPropType, 0, &type), kOfxStatOK);
    EXPECT_STREQ(type, kOfxTypeKelvroClipTransform);
    // Writing through the suite is refused: the transform's property set answers the bad-handle
    // status.
    EXPECT_EQ(w.propertySuite.propSetDouble(h, kOfxKelvroProp3DTransformMatrix, 0, 2.0), kOfxStatErrBadHandle);
  }
}

TEST(ClipTransform, NoneForAnUnconnectedClipOrOutsideAnAction) {
  ClipWorld w;
  // The matte gets a size, but nothing is picked for it, so it stays unconnected.
  w.Update(*w.matte, 1920, 1080, 1.0);
  ASSERT_FALSE(w.matte->IsConnected());
  w.Update(*w.source, 1920, 1080, 1.0);
  // No action has begun yet, so even the connected source gets no transform.
  EXPECT_FALSE(w.instance->ClipTransformAt(w.source.get(), 1.0)) << "no action";
  auto action = w.instance->BeginPluginAction(w.effect.get(), kOfxImageEffectActionRender, 1.0, true);
  EXPECT_FALSE(w.instance->ClipTransformAt(w.matte.get(), 1.0));
  EXPECT_TRUE(w.instance->ClipTransformAt(w.source.get(), 1.0));
  // A sequence clip that is gone: the identity, still valid.
  w.OnSequenceClip(w.videoClip);
  // Giving the effect a parent ID that names no object leaves its sequence clip unfound. The
  // answer is then the identity: element 0 is 1, and element 3 (row 0, column 3) is 0.
  w.effect->SetParentID(project::NewObjectID());
  const auto transform = w.instance->ClipTransformAt(w.source.get(), 2.0);
  ASSERT_TRUE(transform);
  EXPECT_EQ(transform->MatrixElement(0), 1.0);
  EXPECT_EQ(transform->MatrixElement(3), 0.0);
  // No sequence at all: none.
  w.builder.Get()->SetSequence(nullptr);
  EXPECT_FALSE(w.instance->ClipTransformAt(w.source.get(), 3.0));
}

}  // namespace
