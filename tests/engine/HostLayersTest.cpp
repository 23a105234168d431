// Layers, transforms and timeline as a native plug-in sees them: the test
// plug-in calls the callbacks through its own host table from inside a
// "Notify" call, over the stand-in's sample project.
#include "tests/engine/HostLayersFixture.h"

namespace kavo::pendrel {
namespace {

// --- finding the object -----------------------------------------------------------------

TEST_F(HostLayersTest, StatusCallbacksAnswerTheFindingCodesAndClearTheirRecords) {
  auto onChild = OnChild();
  auto onClip = OnClip();
  // The child exists, but the effect's timeline does not, so the lookup has no composition or
  // sequence to search.
  auto nowhere = Effect(s_.child->ID(), project::NewObjectID());  // neither composition nor sequence
  const std::string missing = project::NewObjectID().ToString();
  // A missing object gives -4 on either timeline. A reference that is no identifier, or an effect
  // with no usable timeline, gives -10. No current project gives -5.
  struct Case {
    const char* what;
    EffectInstance* effect;
    std::string reference;
    int expected;
    bool withProject;
  } cases[] = {
      {"a missing layer", onChild.get(), missing, -4, true},
      {"a missing clip", onClip.get(), missing, -4, true},
      {"no identifier", onChild.get(), "not-an-identifier", -10, true},
      {"no usable timeline", nowhere.get(), LayersRef(s_.child), -10, true},
      {"no project", onChild.get(), LayersRef(s_.child), -5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set again for every case, because the last case clears it.
    manager_->SetCurrentUIProject(c.withProject ? s_.project : nullptr);
    InPlugin(*c.effect, [&](KavoHost* h, const tagKavoAPI& api) {
      const char* ref = c.reference.c_str();
      tagLayerInfo old;
      // Filled with 0xAB first, so an all-zero result proves the failing call cleared every byte.
      std::memset(&old, 0xAB, sizeof old);
      EXPECT_EQ(api.GetLayerInfo(h, ref, 0, &old), c.expected);
      EXPECT_TRUE(AllZero(reinterpret_cast<const uint8_t*>(&old), 0, sizeof old));  // 84 zero bytes
      tagKavoLayerInfo info;
      // The V2 record is cleared in full on failure as well.
      std::memset(&info, 0xAB, sizeof info);
      EXPECT_EQ(api.GetLayerInfoV2(h, ref, 0, &info), c.expected);
      EXPECT_TRUE(AllZero(reinterpret_cast<const uint8_t*>(&info), 0, sizeof info));
      // The rest leave their outputs alone.
      float m[16] = {7.0f};
      double d[3] = {7.0, 7.0, 7.0};
      EXPECT_EQ(api.GetOriginTransformation(h, ref, 0, m), c.expected);
      EXPECT_EQ(api.GetPreBehaviorEffectTransformation(h, ref, 0, m), c.expected);
      EXPECT_EQ(api.GetLayerPixelTransform(h, ref, 0, m), c.expected);
      EXPECT_EQ(api.GetLayerEularAngles(h, ref, 0, m), c.expected);
      EXPECT_EQ(api.GetLayerOrientation(h, ref, 0, m), c.expected);
      EXPECT_EQ(api.GetLayerPosition(h, ref, 0, m), c.expected);
      EXPECT_EQ(api.GetLayerAnchorPoint(h, ref, 0, m), c.expected);
      // Scale is the one reader that writes doubles, so it gets its own buffer.
      EXPECT_EQ(api.GetLayerScale(h, ref, 0, d), c.expected);
      EXPECT_EQ(m[0], 7.0f);
      EXPECT_EQ(d[0], 7.0);
    });
  }
}

TEST_F(HostLayersTest, MissingOutputsAnswerInvalidRequest) {
  auto effect = OnChild();
  InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    const std::string ref = LayersRef(s_.child);
    // The layer exists here; only the missing output produces -10.
    EXPECT_EQ(api.GetLayerInfo(h, ref.c_str(), 0, nullptr), -10);
    EXPECT_EQ(api.GetLayerInfoV2(h, ref.c_str(), 0, nullptr), -10);
    EXPECT_EQ(api.GetOriginTransformation(h, ref.c_str(), 0, nullptr), -10);
    EXPECT_EQ(api.GetPreBehaviorEffectTransformation(h, ref.c_str(), 0, nullptr), -10);
    EXPECT_EQ(api.GetLayerPixelTransform(h, ref.c_str(), 0, nullptr), -10);
    EXPECT_EQ(api.GetLayerEularAngles(h, ref.c_str(), 0, nullptr), -10);
    EXPECT_EQ(api.GetLayerOrientation(h, ref.c_str(), 0, nullptr), -10);
    EXPECT_EQ(api.GetLayerScale(h, ref.c_str(), 0, nullptr), -10);
    EXPECT_EQ(api.GetLayerPosition(h, ref.c_str(), 0, nullptr), -10);
    EXPECT_EQ(api.GetLayerAnchorPoint(h, ref.c_str(), 0, nullptr), -10);
    EXPECT_EQ(api.GetTimelineInfo(h, nullptr), -10);
    // Both the reference and the output are null, and the answer is still -10.
    EXPECT_EQ(api.GetLayerInfo(h, nullptr, 0, nullptr), -10);
  });
}

// --- layer information ------------------------------------------------------------------

TEST_F(HostLayersTest, LayerInfoDescribesTheLayerAndItsWorldTransformation) {
  auto effect = OnChild();
  // A 36-character identifier plus a 16-character suffix makes 52 characters. That is longer than
  // the record's layer field.
  const std::string tooLong = LayersRef(s_.child) + ":IgnoreInvisible";
  ASSERT_EQ(tooLong.size(), 52u);
  InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    tagKavoLayerInfo info;
    // The suffix does not stop the lookup: the call succeeds with the full string.
    ASSERT_EQ(api.GetLayerInfoV2(h, tooLong.c_str(), 1300, &info), 0);
    // Cut to the field: 39 characters and the terminator.
    EXPECT_EQ(std::string(info.layer), tooLong.substr(0, 39));
    EXPECT_EQ(info.kind, 0);
    // Start frame 20 at 40 ms a frame gives the start time of 800 ms; the length is 100 frames.
    EXPECT_EQ(info.startFrame, 20);
    EXPECT_EQ(info.startTime, 800);
    EXPECT_EQ(info.length, 100);
    EXPECT_EQ(info.hasVideo, 1);
    EXPECT_EQ(info.hasAudio, 1);
    EXPECT_EQ(info.is3D, 0);
    EXPECT_EQ(info.motionBlur, 0);
    EXPECT_EQ(info.visible, 1);
    EXPECT_EQ(info.muted, 0);
    // The child hangs below parent, and the record carries the parent's identifier as a string.
    EXPECT_EQ(info.hasParent, 1);
    EXPECT_EQ(std::string(info.parentID), LayersRef(s_.parent));
    EXPECT_EQ(info.width, 1920);
    EXPECT_EQ(info.height, 1080);
    // World includes the origin and starts from 1300 minus the child's start.
    EXPECT_TRUE(MatrixNear(World(*s_.child, 1300), info.worldTransform));

    tagLayerInfo old;
    // The older record is asked with the plain identifier and shares the same world transform.
    ASSERT_EQ(api.GetLayerInfo(h, LayersRef(s_.child).c_str(), 1300, &old), 0);
    EXPECT_EQ(old.kind, 0);
    EXPECT_EQ(old.length, 100);
    EXPECT_EQ(old.is3D, 0);
    EXPECT_EQ(old.width, 1920);
    EXPECT_EQ(old.height, 1080);
    EXPECT_TRUE(MatrixNear(World(*s_.child, 1300), old.worldTransform));
  });
}

TEST_F(HostLayersTest, LayerKindsReportTheirOwnSizesAndFlags) {
  // Muted and motion blur are set, so these flags are tested away from their defaults.
  s_.fillLight->SetMuted(true);
  s_.grade->SetMotionBlurEnabled(true);
  struct Case {
    std::shared_ptr<AbstractLayer> layer;
    int kind, width, height, is3D, visible, muted, motionBlur, hasVideo;
  } cases[] = {
      {s_.camera, 2, 0, 0, 1, 1, 0, 0, 0},
      {s_.fillLight, 3, 0, 0, 1, 0, 1, 0, 0},
      {s_.grade, 4, 1920, 1080, 0, 1, 0, 1, 1},
      {s_.grandparent, 5, 0, 0, 0, 1, 0, 0, 0},
      {s_.title, 6, static_cast<int>(s_.title->Width()), static_cast<int>(s_.title->Height()), 0, 1, 0, 0, 1},
      {s_.precomp, 0, 800, 600, 0, 1, 0, 0, 1},
  };
  auto effect = OnChild();
  InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.kind);
      tagKavoLayerInfo info;
      // All six layers are asked at composition time 1200.
      ASSERT_EQ(api.GetLayerInfoV2(h, LayersRef(c.layer).c_str(), 1200, &info), 0);
      EXPECT_EQ(info.kind, c.kind);
      EXPECT_EQ(info.width, c.width);
      EXPECT_EQ(info.height, c.height);
      EXPECT_EQ(info.is3D, c.is3D);
      EXPECT_EQ(info.visible, c.visible);
      EXPECT_EQ(info.muted, c.muted);
      EXPECT_EQ(info.motionBlur, c.motionBlur);
      EXPECT_EQ(info.hasVideo, c.hasVideo);
      EXPECT_EQ(info.hasParent, 0);
      // With no parent, the bytes between offsets 68 and 108 of the record must stay zero.
      EXPECT_TRUE(AllZero(reinterpret_cast<const uint8_t*>(&info), 68, 108));
      EXPECT_TRUE(MatrixNear(World(*c.layer, 1200), info.worldTransform));
    }
  });
  // The title's width is positive, so its case above is not just comparing 0 with 0.
  EXPECT_GT(s_.title->Width(), 0.0f);
}

TEST_F(HostLayersTest, ClipsReportTheirKindSizeAndPlacement) {
  // A sound clip that plays the 1920 x 1080 footage.
  auto sound = project::AssetAudioObject::Create(L"Sound", s_.footage->ID(), 30, 90);
  s_.sequence->AddAudioObject(sound);
  auto effect = OnClip();
  InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    tagKavoLayerInfo info;
    ASSERT_EQ(api.GetLayerInfoV2(h, LayersRef(sound).c_str(), 2000, &info), 0);
    EXPECT_EQ(info.kind, 0);
    EXPECT_EQ(info.startFrame, 30);
    EXPECT_EQ(info.startTime, 1000);
    EXPECT_EQ(info.length, 60);
    EXPECT_EQ(info.hasVideo, 0);
    EXPECT_EQ(info.hasAudio, 1);
    EXPECT_EQ(info.visible, 1);
    EXPECT_EQ(info.is3D, 0);
    EXPECT_EQ(info.width, 1920);
    EXPECT_EQ(info.height, 1080);
    // (-960, -540) is half of 1920 × 1080, the centring origin. The sound clip adds no transform
    // of its own.
    EXPECT_TRUE(MatrixNear(Translation(-960.0f, -540.0f, 0.0f), info.worldTransform));

    ASSERT_EQ(api.GetLayerInfoV2(h, LayersRef(s_.videoClip).c_str(), 2000, &info), 0);
    EXPECT_EQ(info.kind, 0);
    EXPECT_EQ(info.startTime, 333);
    EXPECT_EQ(info.hasVideo, 1);
    EXPECT_EQ(info.hasAudio, 0);
    EXPECT_EQ(info.width, 1920);
    // The clip's own time is 2000 − 333 = 1667.
    const int local = 2000 - 333;
    EXPECT_TRUE(MatrixNear(s_.videoClip->WorldTransformationAtTime(*s_.project, local, true, zytl::ZyID()),
                           info.worldTransform));

    ASSERT_EQ(api.GetLayerInfoV2(h, LayersRef(s_.textClip).c_str(), 2000, &info), 0);
    // A text clip reports kind 6, the code a text layer gets in the layer list.
    EXPECT_EQ(info.kind, 6);
    EXPECT_EQ(info.width, s_.textClip->PictureWidth(*s_.project));
    EXPECT_GT(info.width, 0);

    // Origins: an asset's centre; a text clip shows no asset.
    float m[16];
    // The sound clip's origin centres its 1920 × 1080 footage.
    ASSERT_EQ(api.GetOriginTransformation(h, LayersRef(sound).c_str(), 0, m), 0);
    EXPECT_TRUE(MatrixNear(Translation(-960.0f, -540.0f, 0.0f), m));
    ASSERT_EQ(api.GetOriginTransformation(h, LayersRef(s_.textClip).c_str(), 0, m), 0);
    // A text clip shows no asset, so its origin is the identity.
    EXPECT_TRUE(MatrixNear(Matrix4(), m));
    ASSERT_EQ(api.GetPreBehaviorEffectTransformation(h, LayersRef(sound).c_str(), 0, m), 0);
    // For the sound clip, the pre-behaviour transformation matches the origin translation.
    EXPECT_TRUE(MatrixNear(Translation(-960.0f, -540.0f, 0.0f), m));
  });
}

TEST_F(HostLayersTest, OriginAndPreBehaviourTransformationsOfALayer) {
  // A behaviour on the child that translates by (3, 4, 0). The caller is not one of the child's
  // behaviours, so this one counts in the pre-behaviour result.
  auto before = std::make_shared<project::testing::MatrixBehaviorPlugin>(Translation(3.0f, 4.0f, 0.0f));
  s_.child->AddBehaviorEffect(project::testing::MatrixBehaviorPlugin::MakeEffect(before, s_.child->ID(), s_.main->ID()));
  auto effect = OnChild();
  InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    float m[16];
    ASSERT_EQ(api.GetOriginTransformation(h, LayersRef(s_.child).c_str(), 1300, m), 0);
    // The origin centres the 1920 × 1080 layer.
    EXPECT_TRUE(MatrixNear(Translation(-960.0f, -540.0f, 0.0f), m));
    // Without origin, without the parents' behaviours, up to the calling
    // effect (which is not among the child's behaviours: all of them).
    ASSERT_EQ(api.GetPreBehaviorEffectTransformation(h, LayersRef(s_.child).c_str(), 1300, m), 0);
    EXPECT_TRUE(MatrixNear(
        s_.child->WorldTransformationAtTime(500, *s_.project, true, false, effect->ID(), false), m));
  });
}

// --- transform properties ---------------------------------------------------------------

TEST_F(HostLayersTest, TransformReadersReadTheLayersPropertiesAtItsOwnTime) {
  auto& p = *s_.child->Properties();
  p.SetStaticValue("rotationX", 11.0f);
  p.SetStaticValue("rotationY", 12.0f);
  p.SetStaticValue("orientation", project::Orientation3D(1.0f, 2.0f, 3.0f));
  s_.videoClip->Properties()->SetStaticValue("position", project::Point2D(30.0f, 40.0f));
  auto sound = project::AssetAudioObject::Create(L"Sound", s_.footage->ID(), 30, 90);
  s_.sequence->AddAudioObject(sound);
  auto onChild = OnChild();
  InPlugin(*onChild, [&](KavoHost* h, const tagKavoAPI& api) {
    const std::string ref = LayersRef(s_.child);
    float v[3];
    double d[3];
    ASSERT_EQ(api.GetLayerEularAngles(h, ref.c_str(), 500, v), 0);
    EXPECT_FLOAT_EQ(v[0], 11.0f);
    EXPECT_FLOAT_EQ(v[1], 12.0f);
    EXPECT_FLOAT_EQ(v[2], 30.0f);  // keyed 10 -> 50 over 1000 ms
    ASSERT_EQ(api.GetLayerOrientation(h, ref.c_str(), 500, v), 0);
    EXPECT_EQ((std::vector<float>{v[0], v[1], v[2]}), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    ASSERT_EQ(api.GetLayerPosition(h, ref.c_str(), 500, v), 0);
    EXPECT_EQ((std::vector<float>{v[0], v[1], v[2]}), (std::vector<float>{7.0f, -3.0f, 0.0f}));
    ASSERT_EQ(api.GetLayerAnchorPoint(h, ref.c_str(), 500, v), 0);
    EXPECT_EQ((std::vector<float>{v[0], v[1], v[2]}), (std::vector<float>{2.0f, 1.0f, 0.0f}));
    ASSERT_EQ(api.GetLayerScale(h, ref.c_str(), 500, d), 0);
    EXPECT_EQ((std::vector<double>{d[0], d[1], d[2]}), (std::vector<double>{1.5, 1.5, 1.5}));
  });
  auto onClip = OnClip();
  InPlugin(*onClip, [&](KavoHost* h, const tagKavoAPI& api) {
    // Prefilled with 9, so the zeros below show that the callback wrote them.
    float v[3] = {9.0f, 9.0f, 9.0f};
    // A clip has 2D points and fewer angles.
    ASSERT_EQ(api.GetLayerPosition(h, LayersRef(s_.videoClip).c_str(), 0, v), 0);
    EXPECT_EQ((std::vector<float>{v[0], v[1], v[2]}), (std::vector<float>{30.0f, 40.0f, 0.0f}));
    ASSERT_EQ(api.GetLayerEularAngles(h, LayersRef(s_.videoClip).c_str(), 0, v), 0);
    // A clip's x and y angles read as 0; the third value is not checked.
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 0.0f);
    ASSERT_EQ(api.GetLayerOrientation(h, LayersRef(s_.videoClip).c_str(), 0, v), 0);
    EXPECT_EQ((std::vector<float>{v[0], v[1], v[2]}), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    // A sound clip reads as zeros.
    double d[3] = {9.0, 9.0, 9.0};
    // Even the scale reads 0, not 1, for a clip with no picture.
    ASSERT_EQ(api.GetLayerScale(h, LayersRef(sound).c_str(), 0, d), 0);
    EXPECT_EQ((std::vector<double>{d[0], d[1], d[2]}), (std::vector<double>{0.0, 0.0, 0.0}));
  });
  // A transform property of another type: the project's error becomes -10
  // and the output stays as it was.
  s_.videoClip->Properties()->CreateProperty("rotationX", 5);
  InPlugin(*onClip, [&](KavoHost* h, const tagKavoAPI& api) {
    float v[3] = {9.0f, 9.0f, 9.0f};
    EXPECT_EQ(api.GetLayerEularAngles(h, LayersRef(s_.videoClip).c_str(), 0, v), -10);
    // The failed read left the prefilled value in place.
    EXPECT_EQ(v[0], 9.0f);
  });
}

// --- timeline ---------------------------------------------------------------------------

TEST_F(HostLayersTest, TimelineInfoDescribesTheEffectsCompositionOrSequence) {
  project::testing::ProjectBuilder b;
  struct Case {
    double rate;
    int rounded;
  } cases[] = {{29.97, 30}, {23.976, 24}, {25.0, 25}, {59.94, 60}, {12.5, 13}, {0.5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    auto composition = project::CompositionAsset::Create(
        L"Rate", project::AudioVideoSettings(720, 480, c.rate, 900, project::AudioSampling44100, 0.9));
    s_.project->Assets().Add(composition);
    // The parent names no layer. Only the composition given as the timeline matters for this call.
    auto effect = Effect(project::NewObjectID(), composition->ID());
    InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
      tagKavoTimelineInfo info;
      // Filled with 0xAB, so the check of bytes 44 to 48 proves the callback wrote them.
      std::memset(&info, 0xAB, sizeof info);
      ASSERT_EQ(api.GetTimelineInfo(h, &info), 0);
      // Read by raw offset, so any change to the record's layout fails these checks.
      const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
      EXPECT_EQ(At<int32_t>(bytes, 0), 720);
      EXPECT_EQ(At<int32_t>(bytes, 4), 480);
      EXPECT_EQ(At<double>(bytes, 8), 0.9);
      EXPECT_EQ(At<int32_t>(bytes, 16), 900);
      EXPECT_EQ(At<int32_t>(bytes, 20), c.rounded);
      EXPECT_EQ(At<double>(bytes, 24), c.rate);
      EXPECT_EQ(At<int32_t>(bytes, 32), 44100);
      EXPECT_EQ(At<int32_t>(bytes, 36), 2);
      EXPECT_EQ(At<int32_t>(bytes, 40), 16);
      EXPECT_TRUE(AllZero(bytes, 44, 48));
    });
  }
  // On a clip, and as a transition: the editor sequence (1280 x 720, 30 fps).
  auto onClip = OnClip();
  // A transition whose timeline names nothing still gets the editor sequence.
  auto transition = Effect(project::NewObjectID(), project::NewObjectID(), AbstractPluginInstance::KindTransition);
  for (EffectInstance* effect : {onClip.get(), transition.get()}) {
    InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
      tagKavoTimelineInfo info;
      ASSERT_EQ(api.GetTimelineInfo(h, &info), 0);
      EXPECT_EQ(info.width, 1280);
      EXPECT_EQ(info.frameRateRounded, 30);
      // 300 frames are 10 seconds at 30 fps.
      EXPECT_EQ(info.frameCount, 300);
    });
  }
  // No such timeline.
  auto lost = Effect(project::NewObjectID(), project::NewObjectID());
  InPlugin(*lost, [&](KavoHost* h, const tagKavoAPI& api) {
    tagKavoTimelineInfo info;
    std::memset(&info, 0xAB, sizeof info);
    // An effect whose timeline can't be found gets -5 and a record that is all zeros.
    EXPECT_EQ(api.GetTimelineInfo(h, &info), -5);
    EXPECT_TRUE(AllZero(reinterpret_cast<const uint8_t*>(&info), 0, sizeof info));
  });
}

TEST_F(HostLayersTest, LayersAreCountedAndNamedInListOrder) {
  auto edit = project::CompositionAsset::Create(L"Edit", project::AudioVideoSettings(1920, 1080, 25.0, 100));
  s_.project->Assets().Add(edit);
  auto clip = project::AssetLayer::Create(L"Clip", s_.footage, 0, 100);
  // é is two bytes in UTF-8, which the size cuts below rely on.
  auto named = project::TextLayer::Create(L"Cl\u00e9 de sol", 0, 100, nullptr);
  edit->AddLayer(clip);
  edit->AddLayer(named);
  auto effect = Effect(clip->ID(), edit->ID());
  InPlugin(*effect, [&](KavoHost* h, const tagKavoAPI& api) {
    EXPECT_EQ(api.GetNumberOfLayers(h), 2);
    char id[40];
    char name[64];
    int kind = -1;
    // The name is prefixed with the layer's position in the list, counting from 1.
    api.GetLayerID(h, 0, id, name, sizeof name, &kind);
    EXPECT_EQ(std::string(id), LayersRef(clip));
    EXPECT_STREQ(name, "1 - Clip");
    EXPECT_EQ(kind, 0);
    api.GetLayerID(h, 1, id, name, sizeof name, &kind);
    EXPECT_STREQ(name, "2 - Cl\xc3\xa9 de sol");
    EXPECT_EQ(kind, 6);

    struct Cut {
      int size;
      const char* name;
    } cuts[] = {
        {8, "2 - Cl"},         // the two-byte letter does not fit whole: left out
        {9, "2 - Cl\xc3\xa9"},
        {1, ""},
    };
    for (const Cut& c : cuts) {
      std::memset(name, 'x', sizeof name);
      api.GetLayerID(h, 1, id, name, c.size, &kind);
      EXPECT_STREQ(name, c.name) << c.size;
    }
    // A size below 1 writes no name; null outputs are skipped.
    std::memset(name, 'x', sizeof name);
    // A size of 0 leaves even the first byte as it was.
    api.GetLayerID(h, 1, id, name, 0, &kind);
    EXPECT_EQ(name[0], 'x');
    // Null outputs are skipped; passing them must not crash.
    api.GetLayerID(h, 0, nullptr, nullptr, 64, nullptr);

    // Outside the list: the zero identifier, nothing else.
    kind = 99;
    std::strcpy(name, "kept");
    // Index 2 is one past the end, and -1 is before the start.
    for (int index : {2, -1}) {
      api.GetLayerID(h, index, id, name, sizeof name, &kind);
      EXPECT_STREQ(id, "00000000-0000-0000-0000-000000000000");
      EXPECT_STREQ(name, "kept");
      EXPECT_EQ(kind, 99);
    }
  });
  // On the sequence there is no layer list.
  auto onClip = OnClip();
  InPlugin(*onClip, [&](KavoHost* h, const tagKavoAPI& api) {
    // The sequence has no layer list, so the count is 0.
    EXPECT_EQ(api.GetNumberOfLayers(h), 0);
    char id[40] = "kept";
    // Even index 0 gives the zero identifier, because the list is empty.
    api.GetLayerID(h, 0, id, nullptr, 0, nullptr);
    EXPECT_STREQ(id, "00000000-0000-0000-0000-000000000000");
  });
}

}  // namespace
}  // namespace kavo::pendrel
