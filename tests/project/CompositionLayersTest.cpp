/*
 * Exercises a composition's layer list and the layer kinds made by the sample project: lookup by
 * ID, membership and parent links, the per-kind queries, timing in frames and milliseconds, the
 * active camera, typed properties, settings and the light codes. Most tests start from
 * BuildSampleProject, whose fields name the compositions and layers it made; the rest build their
 * own with ProjectBuilder. The camera tests take the front of Layers() as the top. After every
 * kind of list edit they compare ActiveCameraLayer with a plain walk over the list, so any cached
 * answer has to follow inserts, removals, visibility and frame changes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/testing/ProjectBuilder.h"

namespace kavo::project {
namespace {

using testing::BuildSampleProject;
using testing::ProjectBuilder;

// FindLayerByID searches only the list it is called on, never the compositions that its layers
// show.
TEST(CompositionLayersTest, FindsLayersOfItsOwnOnly) {
  const auto s = BuildSampleProject();
  EXPECT_EQ(s.main->FindLayerByID(s.child->ID()), s.child);
  EXPECT_EQ(s.main->FindLayerByID(s.inner->ID()), nullptr);  // lives in the nested composition
  EXPECT_EQ(s.nested->FindLayerByID(s.inner->ID()), s.inner);
  // A default-constructed ID and a freshly generated one match no layer.
  EXPECT_EQ(s.main->FindLayerByID(zytl::ZyID()), nullptr);
  EXPECT_EQ(s.main->FindLayerByID(NewObjectID()), nullptr);
  // A composition's own ID is not among its layers.
  EXPECT_EQ(s.main->FindLayerByID(s.main->ID()), nullptr);

  const auto layers = s.main->Layers();
  // The sample's main composition holds eleven layers, with the camera at the front and the
  // precomp layer at the back; edits to BuildSampleProject must keep this count and these ends.
  ASSERT_EQ(layers.size(), 11u);
  EXPECT_EQ(layers.front(), s.camera);
  EXPECT_EQ(layers.back(), s.precomp);
  // Adding a layer sets both the parent pointer and the parent ID.
  EXPECT_EQ(s.child->ParentComposition(), s.main);
  EXPECT_EQ(s.child->ParentCompositionID(), s.main->ID());
  EXPECT_EQ(s.inner->ParentComposition(), s.nested);
}

// A layer sits in at most one list at a time. AddLayer returns false for a layer already in any
// composition, for a repeat, or for null, and the list stays unchanged.
TEST(CompositionLayersTest, ALayerBelongsToOneCompositionOnce) {
  const auto s = BuildSampleProject();
  EXPECT_FALSE(s.nested->AddLayer(s.child));  // already in Main
  EXPECT_FALSE(s.main->AddLayer(s.child));    // already here
  EXPECT_FALSE(s.main->AddLayer(nullptr));
  // The refused add left Nested with its single layer.
  EXPECT_EQ(s.nested->LayerCount(), 1u);

  // Removal clears both parent links, which is what lets the same layer be inserted into another
  // composition afterwards.
  EXPECT_TRUE(s.main->RemoveLayer(s.child->ID()));
  EXPECT_EQ(s.child->ParentComposition(), nullptr);
  EXPECT_TRUE(s.child->ParentCompositionID().IsNull());
  // InsertLayer at index 0 puts the layer at the front of the list.
  EXPECT_TRUE(s.nested->InsertLayer(0, s.child));
  EXPECT_EQ(s.nested->Layers().front(), s.child);
  // Removing an ID that is no longer in the list gives false.
  EXPECT_FALSE(s.main->RemoveLayer(s.child->ID()));
}

// One row of the per-kind table: the expected kind code, video, audio, 3D, and picture size as
// measured in the project. A size of 0 means the query answers 0 for that kind.
struct LayerCase {
  const char* what;
  std::shared_ptr<AbstractLayer> layer;
  int kind;
  bool video;
  bool audio;
  bool is3D;
  int width;
  int height;
};

TEST(CompositionLayersTest, EveryKindAnswersTheQueriesTheEngineAsks) {
  const auto s = BuildSampleProject();
  const Project& p = *s.project;
  // Asset layers take their picture size from their asset, and the precomp row reports the shown
  // composition's 800 by 600 with no audio. The text row takes its expected size from the layer's
  // own Width and Height, cast to int.
  const LayerCase cases[] = {
      {"asset", s.child, LayerKindAsset, true, true, false, 1920, 1080},
      {"precomp", s.precomp, LayerKindAsset, true, false, false, 800, 600},
      {"effect3D", s.effect3D, LayerKindEffect3D, true, false, true, 0, 0},
      {"camera", s.camera, LayerKindCamera, false, false, true, 0, 0},
      {"light", s.keyLight, LayerKindLight, false, false, true, 0, 0},
      {"grade", s.grade, LayerKindGrade, true, false, false, 1920, 1080},
      {"point", s.parent, LayerKindPoint, false, false, false, 0, 0},
      {"text", s.title, LayerKindText, true, false, false, static_cast<int>(s.title->Width()),
       static_cast<int>(s.title->Height())},
      {"model", s.model, LayerKindModel3D, true, false, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.layer->Kind(), c.kind);
    EXPECT_EQ(c.layer->HasVideo(), c.video);
    EXPECT_EQ(c.layer->HasAudio(), c.audio);
    EXPECT_EQ(c.layer->Is3D(), c.is3D);
    EXPECT_EQ(c.layer->PictureWidth(p), c.width);
    EXPECT_EQ(c.layer->PictureHeight(p), c.height);
  }
  EXPECT_EQ(s.title->Width(), 2.5f * 40.0f);  // "Hello", "World": five characters of 40 px
  EXPECT_EQ(s.title->Height(), 80.0f);          // two lines of 40 px
  // For the grade layer, Width() and PictureWidth() agree at 1920.
  EXPECT_EQ(s.grade->Width(), 1920);
  EXPECT_EQ(s.keyLight->LightSourceType(), LightPoint);
  EXPECT_EQ(s.fillLight->LightSourceType(), LightSpot);

  // An asset layer whose asset is not in the project has no size.
  const auto stray = ImageAsset::Create(L"stray", 50, 50);
  const auto orphan = AssetLayer::Create(L"orphan", stray, 0, 10);
  EXPECT_EQ(orphan->PictureWidth(p), 0);
  // SourceAsset resolves the reference through the asset list passed in. An asset that is not in
  // that list gives null, even though the layer was created from it.
  EXPECT_EQ(orphan->SourceAsset(p.Assets()), nullptr);
  EXPECT_EQ(s.child->SourceAsset(p.Assets()), s.footage);
  // A camera has no asset reference, so both the reference and the source asset are null.
  EXPECT_EQ(s.camera->Reference(), nullptr);
  EXPECT_EQ(s.camera->SourceAsset(p.Assets()), nullptr);
  // Pointing the layer at another asset moves its sound and picture along.
  s.child->SetReference(AssetReference(s.image->ID(), 0, 10), s.image);
  EXPECT_FALSE(s.child->HasAudio());
  EXPECT_EQ(s.child->PictureWidth(p), 640);
  // With a null asset ID and no asset object, the layer has neither video nor a source asset.
  s.child->SetReference(AssetReference(zytl::ZyID(), 0, 10));
  EXPECT_FALSE(s.child->HasVideo());
  EXPECT_EQ(s.child->SourceAsset(p.Assets()), nullptr);
}

// A composition that shows itself, directly or through another, must answer
// rather than recurse until the stack runs out; its sound is its other
// layers'.
TEST(CompositionLayersTest, HasAudioEndsOnCompositionsThatShowThemselves) {
  // A layer that shows its own composition adds no sound. A, holding only such a layer, is silent,
  // and the A to C to A loop stays silent until C gets a real audio layer; from then on, both
  // report audio.
  ProjectBuilder b;
  const auto music = b.AudioOnly(L"music");
  const auto a = b.Composition(L"a", 100, 100, 25.0, 100);
  const auto c = b.Composition(L"c", 100, 100, 25.0, 100);
  b.Add(a, AssetLayer::Create(L"self", a, 0, 100));
  EXPECT_FALSE(a->HasAudio());
  b.Add(a, AssetLayer::Create(L"c", c, 0, 100));
  b.Add(c, AssetLayer::Create(L"a", a, 0, 100));
  EXPECT_FALSE(a->HasAudio());
  EXPECT_FALSE(c->HasAudio());
  b.Add(c, AssetLayer::Create(L"music", music, 0, 100));
  // A hears the music through its layer that shows C.
  EXPECT_TRUE(a->HasAudio());
  EXPECT_TRUE(c->HasAudio());

  // A deep but finite chain whose bottom sounds: silent beyond the mixer's
  // nesting limit, audible within it.
  std::vector<std::shared_ptr<CompositionAsset>> chain{b.Composition(L"0", 10, 10, 25.0, 10)};
  b.Add(chain.back(), AssetLayer::Create(L"music", music, 0, 10));
  // Each composition from 1 to 199 shows the one before it, so chain[i] sits i levels above the
  // composition that holds the music.
  for (int i = 1; i < 200; ++i) {
    chain.push_back(b.Composition(std::to_wstring(i), 10, 10, 25.0, 10));
    b.Add(chain.back(), AssetLayer::Create(L"inner", chain[chain.size() - 2], 0, 10));
  }
  // Sound 63 levels up is still heard and sound 199 levels up is not. Any change to the nesting
  // limit has to keep 63 within it and 199 beyond it.
  EXPECT_TRUE(chain[63]->HasAudio());
  EXPECT_FALSE(chain[199]->HasAudio());
}

TEST(CompositionLayersTest, TimingFollowsTheCompositionFrameRate) {
  ProjectBuilder b;
  const auto footage = b.Media(L"f", 100, 100, 29.97, 1000);
  const auto composition = b.Composition(L"c", 100, 100, 29.97, 1000);
  // The fifth argument, 12, becomes the reference offset. Source frames then run from 12 to 12
  // plus the 60-frame length, that is 72.
  const auto layer = b.Add(composition, AssetLayer::Create(L"l", footage, 30, 90, 12));
  EXPECT_EQ(layer->StartFrame(), 30);
  EXPECT_EQ(layer->EndFrame(), 90);
  EXPECT_EQ(layer->Length(), 60);
  EXPECT_EQ(layer->StartTime(b.Get()->Assets()), 1001);  // 30 x 33.3667 ms, truncated
  // The argument-free StartTime gives the same 1001 ms for a layer that is inside a composition.
  EXPECT_EQ(layer->StartTime(), 1001);
  EXPECT_EQ(layer->Reference()->OffsetFrames(), 12);
  EXPECT_EQ(layer->Reference()->FirstFrame(), 12);
  EXPECT_EQ(layer->Reference()->SecondFrame(), 72);

  // Outside a composition a layer starts at 0 ms; an end before the start
  // makes an empty layer.
  const auto loose = PointLayer::Create(L"loose");
  // With the end before the start, EndFrame keeps the 40 as given while Length clamps to 0.
  loose->SetFrames(40, 10);
  EXPECT_EQ(loose->StartTime(b.Get()->Assets()), 0);
  EXPECT_EQ(loose->Length(), 0);
  EXPECT_EQ(loose->EndFrame(), 40);
}

// A camera counts only when it is visible and the frame lies in its half-open range [start, end).
// Among overlapping cameras, the one nearer the front wins.
TEST(CompositionLayersTest, ActiveCameraIsTheTopVisibleCameraAtTheFrame) {
  ProjectBuilder b;
  const auto c = b.Composition(L"c", 100, 100, 25.0, 300);
  EXPECT_EQ(c->ActiveCameraLayer(0), nullptr);  // no camera at all
  const auto early = b.Add(c, CameraLayer::Create(L"early", 0, 100));
  const auto late = b.Add(c, CameraLayer::Create(L"late", 50, 200));
  const auto hidden = CameraLayer::Create(L"hidden", 0, 300);
  hidden->SetVisible(false);
  // At index 0 and spanning every frame, this camera would win at every frame if hidden cameras
  // counted.
  c->InsertLayer(0, hidden);
  struct Case {
    int frame;
    std::shared_ptr<CameraLayer> camera;
  } cases[] = {{-1, nullptr}, {0, early}, {60, early}, {99, early}, {100, late}, {199, late}, {200, nullptr}};
  for (const auto& k : cases) EXPECT_EQ(c->ActiveCameraLayer(k.frame), k.camera) << k.frame;
}

// The active camera after every kind of edit of the layer list, against a
// walk over the whole list done here: cameras added at the bottom, put on
// top and among other layers, removed, hidden and moved in time, and the
// list copied into another composition.
TEST(CompositionLayersTest, ActiveCameraFollowsEveryEditOfTheLayers) {
  ProjectBuilder b;
  const auto c = b.Composition(L"c", 100, 100, 25.0, 300);
  // Reference answer: the first camera in list order that is visible and whose frame lies in
  // [StartFrame, EndFrame).
  auto walked = [](const CompositionAsset& composition, int frame) -> std::shared_ptr<CameraLayer> {
    for (const auto& layer : composition.Layers()) {
      auto camera = std::dynamic_pointer_cast<CameraLayer>(layer);
      if (camera && camera->IsVisible() && frame >= camera->StartFrame() && frame < camera->EndFrame())
        return camera;
    }
    return nullptr;
  };
  // Points span all 300 frames, so they take up positions in the list without ever being an
  // answer.
  auto point = [](const wchar_t* name) {
    auto layer = PointLayer::Create(name);
    layer->SetFrames(0, 300);
    return layer;
  };
  std::vector<std::shared_ptr<CameraLayer>> cameras;
  // Keeps every created camera in creation order: cameras[0] is bottom, [1] top, [2] middle and
  // [3] second. The later edits index cameras by these positions.
  auto camera = [&](const wchar_t* name, int start, int end) {
    cameras.push_back(CameraLayer::Create(name, start, end));
    return cameras.back();
  };
  // The frames sit on both sides of every start and end that the edits use, plus -1 and 300 just
  // outside the composition.
  const int frames[] = {-1, 0, 49, 50, 99, 100, 149, 150, 199, 200, 299, 300};
  struct Edit {
    const char* what;
    std::function<void()> apply;
  } edits[] = {
      {"points only", [&] { for (int i = 0; i < 4; ++i) c->AddLayer(point(L"p")); }},
      {"camera at the bottom", [&] { c->AddLayer(camera(L"bottom", 0, 300)); }},
      {"camera on top", [&] { c->InsertLayer(0, camera(L"top", 100, 200)); }},
      {"camera among the points", [&] { c->InsertLayer(3, camera(L"middle", 50, 150)); }},
      {"camera in the second place", [&] { c->InsertLayer(1, camera(L"second", 0, 60)); }},
      {"points above every camera", [&] { c->InsertLayer(0, point(L"p0")); c->InsertLayer(0, point(L"p1")); }},
      {"top camera hidden", [&] { cameras[1]->SetVisible(false); }},
      {"middle camera moved later", [&] { cameras[2]->SetFrames(180, 250); }},
      {"top camera shown again", [&] { cameras[1]->SetVisible(true); }},
      {"second camera removed", [&] { ASSERT_TRUE(c->RemoveLayer(cameras[3]->ID())); }},
      {"a point removed", [&] { ASSERT_TRUE(c->RemoveLayer(c->Layers()[0]->ID())); }},
      {"top camera removed", [&] { ASSERT_TRUE(c->RemoveLayer(cameras[1]->ID())); }},
      {"removed camera back at the bottom", [&] { EXPECT_TRUE(c->AddLayer(cameras[1])); }},
      {"removed camera back on top", [&] { EXPECT_TRUE(c->InsertLayer(0, cameras[3])); }},
      {"a camera added twice", [&] { EXPECT_FALSE(c->AddLayer(cameras[0])); }},
  };
  // Edits accumulate; each one is checked at every frame before the next is applied.
  for (const auto& edit : edits) {
    SCOPED_TRACE(edit.what);
    edit.apply();
    for (int frame : frames) EXPECT_EQ(c->ActiveCameraLayer(frame), walked(*c, frame)) << frame;
  }
  // Some frame has each kind of answer, so the comparison above tells them apart.
  std::set<std::shared_ptr<CameraLayer>> seen;
  for (int frame : frames) seen.insert(c->ActiveCameraLayer(frame));
  // Null counts as one answer here, so at least two different cameras must win at some frame.
  EXPECT_GE(seen.size(), 3u);

  // A copy answers from the layers it shares, its own edits apart.
  CompositionAsset copy(*c);
  // The copy holds the same layer objects, so it is checked against the original's walk.
  for (int frame : frames) EXPECT_EQ(copy.ActiveCameraLayer(frame), walked(*c, frame)) << frame;
  const auto onlyInCopy = CameraLayer::Create(L"copy", 0, 300);
  // Inserting into the copy's list leaves the original's list and its active camera as they were.
  copy.InsertLayer(0, onlyInCopy);
  EXPECT_EQ(copy.ActiveCameraLayer(10), onlyInCopy);
  EXPECT_EQ(c->ActiveCameraLayer(10), walked(*c, 10));
  EXPECT_NE(c->ActiveCameraLayer(10), onlyInCopy);
}

TEST(CompositionLayersTest, CameraAndLightPropertiesAreThereWithTheirTypes) {
  const auto s = BuildSampleProject();
  const PropertyManager& camera = *s.camera->Properties();
  // A read of the wrong type throws, so EXPECT_NO_THROW here stands for each name being readable
  // as a float.
  for (const char* name : {"aperture", "zoom", "blurDoF"}) EXPECT_NO_THROW(ValueAtTimeAs<float>(camera, name, 0)) << name;
  EXPECT_FLOAT_EQ(s.camera->NearClip(0), 1.0f);
  EXPECT_FLOAT_EQ(s.camera->FarClip(0), 100000.0f);
  s.camera->Properties()->KeyFrames("focusDistance")->Set(0, 100.0f);
  s.camera->Properties()->KeyFrames("focusDistance")->Set(1000, 300.0f);
  // With keys of 100 at 0 and 300 at 1000, time 250 is a quarter of the way, so 100 + 0.25 × 200 =
  // 150.
  EXPECT_FLOAT_EQ(s.camera->FocusDistance(250), 150.0f);

  const PropertyManager& light = *s.keyLight->Properties();
  for (const char* name : {"intensity", "reach", "shadowOpacity", "shadowDiffusion", "spotlightAngle", "spotlightFeather"})
    EXPECT_NO_THROW(ValueAtTimeAs<float>(light, name, 0)) << name;
  EXPECT_NO_THROW(boost::get<KavoColor>(light.ValueAtTime("color", true, 0)));
  EXPECT_NO_THROW(boost::get<KavoColor>(light.ValueAtTime("shadowColor", false, 0)));
  EXPECT_FALSE(StaticValueBool(light, "castShadows"));
  EXPECT_EQ(StaticValueInt(light, "falloff"), LightFalloffNone);
  // castShadows and falloff are not animatable, which is why the StaticValue helpers read them.
  EXPECT_EQ(light.PropertyType("castShadows"), PropertyManager::NotAnimatable);
  EXPECT_EQ(light.PropertyType("falloff"), PropertyManager::NotAnimatable);
  // A typed read of the wrong alternative is the variant's bad_get.
  EXPECT_THROW(StaticValueInt(light, "castShadows"), boost::bad_get);
}

TEST(CompositionLayersTest, TransformPropertiesHaveTheTypesTheHostReads) {
  const auto s = BuildSampleProject();
  // Every layer of the main composition, whatever its kind, carries the same transform properties
  // with these value types.
  for (const auto& layer : s.main->Layers()) {
    const PropertyManager& p = *layer->Properties();
    EXPECT_NO_THROW(ValueAtTimeAs<Point3D>(p, "position", 0));
    EXPECT_NO_THROW(ValueAtTimeAs<Point3D>(p, "anchorPoint", 0));
    EXPECT_NO_THROW(ValueAtTimeAs<Scale3D>(p, "scale", 0));
    EXPECT_NO_THROW(ValueAtTimeAs<Orientation3D>(p, "orientation", 0));
    for (const char* name : {"rotationX", "rotationY", "rotationZ", "opacity"})
      EXPECT_NO_THROW(ValueAtTimeAs<float>(p, name, 0)) << name;
  }
  // A point layer made the way the host makes one, with keyed values.
  const auto point = PointLayer::Create(L"Tracker");
  // The frames are copied from the child layer, which gives the point layer a length of 100.
  point->SetFrames(s.child->StartFrame(), s.child->EndFrame());
  point->Properties()->KeyFrames("scale")->Set(0, Scale3D(2.0, 2.0, 2.0));
  point->Properties()->KeyFrames("scale")->Set(100, Scale3D(4.0, 4.0, 4.0));
  // Halfway between the keys at 0 and 100, each axis is the mean of 2 and 4.
  const auto scale = ValueAtTimeAs<Scale3D>(*point->Properties(), "scale", 50);
  EXPECT_DOUBLE_EQ(scale.x, 3.0);
  EXPECT_DOUBLE_EQ(scale.y, 3.0);
  EXPECT_DOUBLE_EQ(scale.z, 3.0);
  EXPECT_EQ(point->Name(), L"Tracker");
  EXPECT_EQ(point->Length(), 100);
}

TEST(CompositionLayersTest, SettingsRenderSettingsAndCurrentTime) {
  const auto s = BuildSampleProject();
  EXPECT_EQ(s.main->Settings().Width(), 1920);
  EXPECT_EQ(s.main->Settings().FrameRate(), 25.0);
  EXPECT_EQ(s.main->Settings().FrameCount(), 250);
  EXPECT_EQ(s.main->Width(), 1920);
  s.main->SetCurrentTimeIndicator(42);
  EXPECT_EQ(s.main->CurrentTimeIndicator(), 42);
  CompositionRenderSettings& r = s.main->RenderSettings();
  EXPECT_FALSE(r.MotionBlurEnabled());
  r.SetMotionBlurEnabled(true);
  r.SetShutterAngle(270.0f);
  r.SetShutterPhase(-90.0f);
  r.SetMaxNumOfSamples(0);
  r.SetUseAdaptiveSamples(true);
  // Reads through the const overload, so both accessors are shown to reach the same settings.
  const CompositionRenderSettings& read = static_cast<const CompositionAsset&>(*s.main).RenderSettings();
  EXPECT_TRUE(read.MotionBlurEnabled());
  EXPECT_EQ(read.ShutterAngle(), 270.0f);
  EXPECT_EQ(read.ShutterPhase(), -90.0f);
  // A sample count of 0 reads back as 1; the stored count never drops below one.
  EXPECT_EQ(read.MaxNumOfSamples(), 1);
  EXPECT_TRUE(read.UseAdaptiveSamples());
}

TEST(CompositionLayersTest, LightCodesAreTheOnesTheRendererAndHostsRead) {
  // Type: 1 ambient, 2 point, 3 spot, 4 directional; falloff: 1 none,
  // 2 linear, 3 quadratic. 0 is neither.
  EXPECT_EQ(LightAmbient, 1);
  EXPECT_EQ(LightPoint, 2);
  EXPECT_EQ(LightSpot, 3);
  EXPECT_EQ(LightDirectional, 4);
  EXPECT_EQ(LightFalloffNone, 1);
  EXPECT_EQ(LightFalloffLinear, 2);
  EXPECT_EQ(LightFalloffQuadratic, 3);

  const auto light = LightLayer::Create(L"Light", 0, 10);
  EXPECT_EQ(light->LightSourceType(), 2);  // a point light unless told otherwise
  const PropertyManager& p = *light->Properties();
  // A new light's falloff starts at 1, the none code, and the property's range covers exactly the
  // three falloff codes.
  EXPECT_EQ(StaticValueInt(p, "falloff"), 1);
  EXPECT_EQ(p.Range("falloff"), PropertyValueRange(1, 3));
  // The optional fourth argument to Create sets the light type.
  EXPECT_EQ(LightLayer::Create(L"Sun", 0, 10, LightDirectional)->LightSourceType(), 4);
}

}  // namespace
}  // namespace kavo::project
