// The Keyframe suite on layer, mask and effect-parameter streams: keys
// counted, inserted and set through the application's edit route.
#include <gtest/gtest.h>

#include "ae/handles/AEHandleManager.h"
#include "ae/handles/AEHandles.h"
#include "ae/host/AEGPKeyframeSuite.h"
#include "ae/host/AEGPSuites.h"
#include "ae/host/PFProg.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/LightLayer.h"
#include "siblings/project/layers/PointLayer.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/masks/MotionPath.h"
#include "siblings/project/plugins/EditLink.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "tests/ae/AERenderFixture.h"

namespace {

namespace ae = kavo::pendrel;
namespace project = kavo::project;

// A linked plug-in call of the probe (or its camera-tracker copy) on the
// fixture's composition (25 fps, 100 x 50).
class KeyframeCall {
 public:
  // Attaches the active edit link to the instance before any suite call, so edits go to the
  // application, and gives the call object the fixture's manager and file.
  explicit KeyframeCall(const char* plugin = "ae_aegp_probe")
      : f(plugin, 25.0, GL_RGBA8, "PENDREL_AE_AEGP_PROBE_LOG") {
    f.Instance().SetEditLink(&link);
    prog.manager = &f.Manager();
    prog.file = &f.File();
  }
  // Disposes every stream recorded in `streams`; tests that open streams directly push them here
  // too.
  ~KeyframeCall() {
    for (AEGP_StreamRefH s : streams) ae::AEGP_DisposeStream(s);
  }

  // Opens the stream on this call's handle for the layer and records it for disposal by the
  // destructor.
  AEGP_StreamRefH LayerStream(const std::shared_ptr<project::AbstractLayer>& layer, AEGP_LayerStream stream) {
    AEGP_StreamRefH s = nullptr;
    auto* handle = prog.handleManager->LayerHandleFor(f.TheProject(), layer);
    EXPECT_EQ(ae::AEGP_GetNewLayerStream(0, reinterpret_cast<AEGP_LayerH>(static_cast<ae::AEHandle*>(handle)),
                                         stream, &s),
              0);
    streams.push_back(s);
    return s;
  }
  std::vector<std::string> Calls() {
    std::vector<std::string> calls = f.Callbacks().Calls();
    calls.erase(std::remove(calls.begin(), calls.end(), "PluginsLoaded()"), calls.end());
    return calls;
  }

  // Declared before link and prog, because prog's initializer takes f's instance.
  pendrel::test::AERenderFixture f;
  project::EditLink link{true};
  ae::PFProg prog{PF_Cmd_COMPLETELY_GENERAL, nullptr, nullptr, &f.Instance()};
  std::vector<AEGP_StreamRefH> streams;
};

// A null layer over frames 0–250 with position keys at 0, 1000 and 2000 ms whose x equals the
// key's time in ms. An interpolated x therefore reads as the time: 1500 at 1500 ms.
std::shared_ptr<project::PointLayer> KeyframedNull(KeyframeCall& call) {
  auto layer = project::PointLayer::Create(L"Null");
  layer->SetFrames(0, 250);
  call.f.Composition()->AddLayer(layer);
  const auto keys = layer->Properties()->KeyFrames("position");
  for (int ms : {0, 1000, 2000}) keys->Set(ms, project::Point3D(static_cast<float>(ms), 0.0f, 0.0f));
  return layer;
}

TEST(AEGPKeyframeSuite, InsertTakesTheIndexOfItsTimeAndTheValueThere) {
  KeyframeCall call;
  const auto layer = KeyframedNull(call);
  // Layer stream 1 is the position; the application log below names it as such.
  const AEGP_StreamRefH position = call.LayerStream(layer, 1);
  A_long count = -1, index = -1;
  EXPECT_EQ(ae::AEGP_GetStreamNumKFs(position, &count), 0);
  EXPECT_EQ(count, 3);
  const A_Time at{1500, 1000};
  // 1500 ms falls between the keys at 1000 and 2000, so the new key takes index 2 of the four keys
  // at 0, 1000, 1500 and 2000.
  EXPECT_EQ(ae::AEGP_InsertKeyframe(position, AEGP_LTimeMode_CompTime, &at, &index), 0);
  EXPECT_EQ(index, 2);
  // The insert goes to the application as one keyed SetPropertyValue at 1500 ms.
  EXPECT_EQ(call.Calls(),
            std::vector<std::string>{"SetPropertyValue(" + layer->ID().ToString() + ", position, 1500, key, 0)"});
  // The new key holds what the property showed at 1500 ms.
  EXPECT_FLOAT_EQ(project::ValueAtTimeAs<project::Point3D>(*layer->Properties(), "position", 1500).x, 1500.0f);
  EXPECT_EQ(ae::AEGP_GetStreamNumKFs(position, &count), 0);
  EXPECT_EQ(count, 4);
  // A stream with no property of its own counts no keys.
  count = -1;
  EXPECT_EQ(ae::AEGP_GetStreamNumKFs(call.LayerStream(layer, 5), &count), 0);
  EXPECT_EQ(count, 0);
}

TEST(AEGPKeyframeSuite, SettingAKeyPastTheLastChangesNothing) {
  KeyframeCall call;
  const auto layer = KeyframedNull(call);
  const AEGP_StreamRefH position = call.LayerStream(layer, 1);
  AEGP_StreamValue2 v{};
  v.streamH = position;
  v.val.three_d = AEGP_ThreeDVal{60.0, 25.0, 0.0};
  // With three keys only indexes 0–2 are valid; 3, 4 and -1 all answer 3 and send nothing.
  for (A_long past : {3, 4, -1}) EXPECT_EQ(ae::AEGP_SetKeyframeValue(position, past, &v), 3) << past;
  EXPECT_TRUE(call.Calls().empty());
  // The middle key: composition centre (50, 25) is the project's origin.
  EXPECT_EQ(ae::AEGP_SetKeyframeValue(position, 1, &v), 0);
  EXPECT_EQ(call.Calls(),
            std::vector<std::string>{"SetPropertyValue(" + layer->ID().ToString() + ", position, 1000, key, 0)"});
  const auto p = project::ValueAtTimeAs<project::Point3D>(*layer->Properties(), "position", 1000);
  EXPECT_FLOAT_EQ(p.x, 10.0f);
  EXPECT_FLOAT_EQ(p.y, 0.0f);
  EXPECT_EQ(layer->Properties()->KeyFrames("position")->Count(), 3);
}

TEST(AEGPKeyframeSuite, CameraRotationFollowsTheTrackerConvention) {
  // The same written 30 degrees is stored as 150 through the tracker copy and as 30 through the
  // probe.
  for (const auto& [plugin, stored] : {std::pair<const char*, float>{"ae_aegp_tracker", 150.0f}, {"ae_aegp_probe", 30.0f}}) {
    SCOPED_TRACE(plugin);
    KeyframeCall call(plugin);
    auto camera = project::CameraLayer::Create(L"Camera", 0, 250);
    call.f.Composition()->AddLayer(camera);
    // One key at 0 ms, so that index 0 exists to be set.
    camera->Properties()->KeyFrames("rotationZ")->Set(0, 0.0f);
    const AEGP_StreamRefH rotation = call.LayerStream(camera, 3);
    AEGP_StreamValue2 v{};
    v.val.one_d = 30.0;
    EXPECT_EQ(ae::AEGP_SetKeyframeValue(rotation, 0, &v), 0);
    EXPECT_FLOAT_EQ(project::ValueAtTimeAs<float>(*camera->Properties(), "rotationZ", 0), stored);
  }
}

TEST(AEGPKeyframeSuite, StreamsWithoutAConversionAreRefused) {
  KeyframeCall call;
  auto light = project::LightLayer::Create(L"Light", 0, 250);
  call.f.Composition()->AddLayer(light);
  const project::KavoColor red(1.0f, 0.0f, 0.0f, 1.0f);
  light->Properties()->KeyFrames("color")->Set(0, red);
  // Layer stream 17 on a light is its colour.
  const AEGP_StreamRefH colour = call.LayerStream(light, 17);
  A_long count = -1;
  EXPECT_EQ(ae::AEGP_GetStreamNumKFs(colour, &count), 0);
  EXPECT_EQ(count, 1);
  AEGP_StreamValue2 v{};
  v.val.color = AEGP_ColorVal{1.0, 0.0, 1.0, 0.0};
  // Colour keys are counted, but a colour value has no conversion here: the set answers 1 and
  // nothing goes to the application.
  EXPECT_EQ(ae::AEGP_SetKeyframeValue(colour, 0, &v), 1);
  EXPECT_TRUE(call.Calls().empty());
  // Still a colour: typed reads keep working.
  EXPECT_NO_THROW(project::ValueAtTimeAs<project::KavoColor>(*light->Properties(), "color", false, 0));
}

TEST(AEGPKeyframeSuite, MaskStreamsAreLeftAlone) {
  KeyframeCall call;
  // A mask on the fixture's own layer, with a fresh motion path as its outline.
  auto mask = std::make_shared<project::Mask>(std::make_shared<project::MotionPath>());
  call.f.Layer()->AddMask(mask);
  auto* handle = call.prog.handleManager->MaskHandleFor(call.f.TheProject(), call.f.Layer(), mask);
  AEGP_StreamRefH s = nullptr;
  ASSERT_EQ(ae::AEGP_GetNewMaskStream(0, reinterpret_cast<AEGP_MaskRefH>(static_cast<ae::AEHandle*>(handle)),
                                      AEGP_MaskStream_OUTLINE, &s),
            0);
  call.streams.push_back(s);
  A_long index = 77, count = 77;
  const A_Time at{1500, 1000};
  // Inserting on a mask outline answers 0 but writes no index, and counting keeps the seeded 77,
  // so both outputs stay untouched; nothing is sent.
  EXPECT_EQ(ae::AEGP_InsertKeyframe(s, AEGP_LTimeMode_CompTime, &at, &index), 0);
  EXPECT_EQ(index, 77);
  EXPECT_EQ(ae::AEGP_GetStreamNumKFs(s, &count), 0);
  EXPECT_EQ(count, 77);
  EXPECT_TRUE(call.Calls().empty());
}

TEST(AEGPKeyframeSuite, EffectParameterKeysAndScaleZero) {
  KeyframeCall call;
  AEGP_StreamRefH amount = nullptr;
  // The probe's float slider, parameter 4.
  ASSERT_EQ(ae::AEGP_GetNewEffectStreamByIndex(0, call.prog.Ref(), 4, &amount), 0);
  call.streams.push_back(amount);
  A_long count = -1, index = -1;
  EXPECT_EQ(ae::AEGP_GetStreamNumKFs(amount, &count), 0);
  // The slider starts with no keys.
  EXPECT_EQ(count, 0);
  const A_Time at{1000, 1000}, zero{1000, 0};
  // A time with scale 0 is refused with 3 and index -1; 1000/1000 is one second and makes the
  // first key, index 0.
  EXPECT_EQ(ae::AEGP_InsertKeyframe(amount, AEGP_LTimeMode_CompTime, &zero, &index), 3);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(ae::AEGP_InsertKeyframe(amount, AEGP_LTimeMode_CompTime, &at, &index), 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(ae::AEGP_GetStreamNumKFs(amount, &count), 0);
  EXPECT_EQ(count, 1);
  AEGP_StreamValue2 v{};
  v.val.one_d = 7.5;
  // Only one key exists, so index 1 answers 3 and index 0 succeeds.
  EXPECT_EQ(ae::AEGP_SetKeyframeValue(amount, 1, &v), 3);
  EXPECT_EQ(ae::AEGP_SetKeyframeValue(amount, 0, &v), 0);
}

}  // namespace
