// Cameras and light sets of an effect instance, their refresh before an
// action and the transforms the 3D extension suite hands out for them,
// read through the suites as a plug-in reads them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "modules/lumo/lumolib/camera/Camera.h"
#include "ofx/host/CameraDescriptor.h"
#include "ofx/host/CameraInstance.h"
#include "ofx/host/CameraTransform.h"
#include "ofx/host/ClipDescriptor.h"
#include "ofx/host/ClipInstance.h"
#include "ofx/host/LightTransform.h"
#include "ofx/host/LightsDescriptor.h"
#include "ofx/host/LightsInstance.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/plugin/HandleCasts.h"
#include "ofx/suites/SuiteTables.h"
#include "ofxKelvro.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/LightLayer.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "siblings/project/ui/PluginUINode.h"
#include "tests/ofx/support/FakePluginManager.h"

namespace OFX = kavo::pendrel::OFX;
namespace project = kavo::project;
using Cam3DMatrix = zytl::matl::ZyMatrix<4, 4, float>;

namespace {

// Converts radians to degrees, so the atan field-of-view terms compare with the degrees the suite
// reports.
constexpr double kCam3DDegrees = 180.0 / 3.14159265358979323846;

// A 1920 x 1080, 25 fps composition "Main" holding the effect's layer
// (frames 20 to 120), nested in "Outer" through a layer starting at frame
// 10. The effect instance has the default camera, a required camera "Hero",
// the default light set and a set "Rim".
struct Cam3DWorld {
  // The steps run in dependency order: the project is handed to the manager before the effect is
  // made, and the cameras and lights are built only once instance exists, because each takes
  // instance.get().
  Cam3DWorld() {
    footage = builder.Media(L"Footage", 1920, 1080, 25.0, 250);
    main = builder.Composition(L"Main", 1920, 1080, 25.0, 200);
    outer = builder.Composition(L"Outer", 1920, 1080, 25.0, 300);
    // The effect's layer shows the footage from frame 20 to 120 of "Main", the start that every
    // time conversion in these tests counts from.
    own = builder.Add(main, project::AssetLayer::Create(L"Own", footage, 20, 120));
    nest = builder.Add(outer, project::AssetLayer::Create(L"Nest", main, 10, 210));
    manager.currentProject = builder.Get();
    // The effect is bound to the layer "Own" and to "Main"; later, SetParentTimelineID moves it
    // elsewhere and disconnects every camera.
    effect = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                       project::NewObjectID(), nullptr, &manager, own->ID(),
                                                       main->ID(), properties);
    effect->SetInComposition(true);
    instance = std::make_shared<OFX::PluginContextInstance>(&manager, &manager, effect.get());
    // The default camera is made optional, "Hero" required, which gives "Hero" a label with a star
    // in the picker test.
    defaultCamera = MakeCamera(kOfxKelvroDefaultCamera, true);
    hero = MakeCamera("Hero", false);
    defaultLights = std::make_shared<OFX::LightsInstance>(instance.get(), OFX::LightsDescriptor(kOfxKelvroDefaultLights));
    rim = std::make_shared<OFX::LightsInstance>(instance.get(), OFX::LightsDescriptor("Rim"));
    OFX::FillPropertySuite(propertySuite);
    OFX::FillKelvro3DSuite(suite);
  }

  // Every camera is given a picker, yet PickerAndConnection finds no control for the default
  // camera, only for named ones; a required camera has kOfxKelvroCameraPropOptional set to 0
  // before its picker is added.
  std::shared_ptr<OFX::CameraInstance> MakeCamera(const char* name, bool optional) {
    OFX::CameraDescriptor descriptor(name);
    if (!optional) descriptor.SetInt(kOfxKelvroCameraPropOptional, 0, 0);
    descriptor.AddCameraPicker(properties, controls);
    return std::make_shared<OFX::CameraInstance>(instance.get(), descriptor);
  }

  // All four objects are updated against the same chain; the empty default reaches only the
  // effect's own composition, while {nest} also reaches "Outer".
  void Refresh(const OFX::SceneLayerList& chain = {}) {
    for (auto* camera : {defaultCamera.get(), hero.get()}) camera->Update(effect.get(), chain);
    for (auto* lights : {defaultLights.get(), rim.get()}) lights->Update(effect.get(), chain);
  }

  // Transform requests are answered only while an action is open, so callers keep the returned
  // helper alive for as long as they read transforms.
  std::shared_ptr<OFX::PluginActionHelper> Render(double time, int width = 1920, int height = 1080) {
    return instance->BeginPluginAction(effect.get(), kOfxImageEffectActionRender, time, true, width, height);
  }

  // The sentinel -12345 makes a failed read obvious beside the failed status.
  double Double(OfxPropertySetHandle h, const char* name, int index = 0) {
    double value = -12345;
    EXPECT_EQ(propertySuite.propGetDouble(h, name, index, &value), kOfxStatOK) << name;
    return value;
  }
  // A property counts as present only when its dimension can be read; the count itself is ignored.
  bool Has(OfxPropertySetHandle h, const char* name) {
    int count = 0;
    return propertySuite.propGetDimension(h, name, &count) == kOfxStatOK;
  }
  // The 16 values are read row-major, so value row * 4 + column is compared with expected(row,
  // column), within 1e-3.
  void ExpectRows(OfxPropertySetHandle h, const char* name, const Cam3DMatrix& expected) {
    double values[16] = {};
    ASSERT_EQ(propertySuite.propGetDoubleN(h, name, 16, values), kOfxStatOK) << name;
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 4; ++column)
        EXPECT_NEAR(values[row * 4 + column], expected(row, column), 1e-3) << name << " " << row << ", " << column;
  }

  // The suite takes an opaque handle made from the instance's KelvroCameraHandle base, hence the
  // static_cast before the reinterpret_cast.
  OfxPropertySetHandle CameraAt(OFX::CameraInstance& camera, double time, OfxStatus expected = kOfxStatOK) {
    OfxPropertySetHandle h = nullptr;
    EXPECT_EQ(suite.cameraGetTransform(reinterpret_cast<OfxKelvroCameraHandle>(
                                           static_cast<OFX::KelvroCameraHandle*>(&camera)),
                                       time, &h),
              expected);
    return h;
  }
  // Light handles are made the same way, from the KelvroLightsHandle base of the light set.
  OfxStatus LightAt(OFX::LightsInstance& lights, int index, double time, OfxPropertySetHandle* h) {
    return suite.lightsGetTransform(
        reinterpret_cast<OfxKelvroLightsHandle>(static_cast<OFX::KelvroLightsHandle*>(&lights)), index, time, h);
  }

  project::testing::ProjectBuilder builder;
  kavo::pendrel::ofxtest::FakePluginManager manager;
  std::shared_ptr<project::MediaAsset> footage;
  std::shared_ptr<project::CompositionAsset> main, outer;
  std::shared_ptr<project::AssetLayer> own, nest;
  // The effect and each camera picker share this manager, so a test picks a layer for "Hero" by
  // setting the static value "Hero" here.
  std::shared_ptr<project::PropertyManager> properties = std::make_shared<project::PropertyManager>();
  project::AbstractPluginUITreeNode::Ptr controls = project::PluginUINode::CreateRoot();
  std::shared_ptr<project::EffectInstance> effect;
  std::shared_ptr<OFX::PluginContextInstance> instance;
  std::shared_ptr<OFX::CameraInstance> defaultCamera, hero;
  std::shared_ptr<OFX::LightsInstance> defaultLights, rim;
  OfxPropertySuiteV1 propertySuite{};
  OfxKelvro3DSuiteV1 suite{};
};

// D = 540 / tan(0.2815982995) for a composition 1080 high.
constexpr double kCam3DDefaultDistance = 1866.67;

// Each case falls back to the same default view at distance D: 11 is row 2, column 3 of the
// row-major matrix, and it holds +D in the transform but -D in the view matrix.
TEST(CameraTransform3D, DefaultViewWithoutAUsableCameraLayer) {
  struct Case {
    const char* name;
    bool invisibleCamera;
    int width, height;
  } cases[] = {{"no camera layer", false, 1920, 1080},
               {"an active but invisible camera layer", true, 1920, 1080},
               {"no output size", false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cam3DWorld w;
    // The camera layer spans all of "Main" but is hidden, which is not enough to be used.
    if (c.invisibleCamera) w.builder.Add(w.main, project::CameraLayer::Create(L"Off", 0, 200))->SetVisible(false);
    w.Refresh();
    ASSERT_TRUE(w.defaultCamera->IsConnected());
    auto action = w.Render(5.0, c.width, c.height);
    const OfxPropertySetHandle h = w.CameraAt(*w.defaultCamera, 5.0);
    ASSERT_NE(h, nullptr);
    EXPECT_NEAR(w.Double(h, kOfxKelvroProp3DTransformMatrix, 11), kCam3DDefaultDistance, 0.01);
    EXPECT_NEAR(w.Double(h, kOfxKelvroCameraPropMatrix, 11), -kCam3DDefaultDistance, 0.01);
    EXPECT_EQ(w.Double(h, kOfxKelvroCameraPropMatrix, 0), 1.0);
    EXPECT_EQ(w.Double(h, kOfxKelvroCameraPropAperture), 17.719999313354492);
    EXPECT_EQ(w.Double(h, kOfxKelvroCameraPropBlurLevel), 100.0);
    EXPECT_NEAR(w.Double(h, kOfxKelvroCameraPropZoom), kCam3DDefaultDistance, 0.01);
    EXPECT_NEAR(w.Double(h, kOfxKelvroCameraPropFocusDistance), kCam3DDefaultDistance, 0.01);
    // With 1920 x 1080, the FOVs are 2 atan(960 / 1866.67) = 54.43 and 2 atan(540 / 1866.67) =
    // 32.27 degrees; without an output size, both are 0.
    const double fovX = c.width == 0 ? 0.0 : 54.43, fovY = c.width == 0 ? 0.0 : 32.27;
    EXPECT_NEAR(w.Double(h, kOfxKelvroCameraPropFOV, 0), fovX, 0.01);
    EXPECT_NEAR(w.Double(h, kOfxKelvroCameraPropFOV, 1), fovY, 0.01);
    EXPECT_EQ(w.Double(h, kOfxPropTime), 5.0);
    // The transform set refuses writes from the plug-in side with kOfxStatErrBadHandle.
    EXPECT_EQ(w.propertySuite.propSetDouble(h, kOfxKelvroCameraPropZoom, 0, 2.0), kOfxStatErrBadHandle);
  }
}

// The camera layer starts at frame 50 and ends at 100 of "Main"; the
// effect's layer starts at 20, so OpenFX time T is composition time
// 40 T + 800 ms and camera time 40 T - 1200 ms.
TEST(CameraTransform3D, CameraLayerValuesAtItsClampedLocalTime) {
  // Worked times: T = 10 gives -800 ms, clamped to 0; T = 200 gives 6800 ms, clamped to the
  // layer's length of 50 frames, 2000 ms; T = 35.5 gives 220.
  struct Case {
    const char* name;
    double time;
    int localTime;
    bool picked;  // through "Hero", else as the active camera
  } cases[] = {{"before its start", 10.0, 0, true},
               {"inside", 40.0, 400, true},
               {"after its end", 200.0, 2000, true},
               {"active camera, inside", 35.5, 220, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cam3DWorld w;
    auto camera = w.builder.Add(w.main, project::CameraLayer::Create(L"Cam", 50, 100));
    auto& p = *camera->Properties();
    p.KeyFrames("position")->Set(0, project::Point3D(100, -50, -1200));
    p.KeyFrames("position")->Set(2000, project::Point3D(-300, 80, -900));
    // A key at 4000 ms would only be reached past the 2000 ms clamp, so it must not show.
    p.KeyFrames("position")->Set(4000, project::Point3D(500, 500, -500));  // never reached: past its end
    p.KeyFrames("zoom")->Set(0, 1200.0f);
    p.KeyFrames("zoom")->Set(2000, 2400.0f);
    p.SetStaticValue("rotationY", 20.0f);
    p.SetStaticValue("aperture", 30.0f);
    p.SetStaticValue("blurDoF", 40.0f);
    // Without a pick, "Hero" stays unconnected and the default camera follows the active camera
    // layer instead.
    if (c.picked) w.properties->SetStaticValue("Hero", camera->ID());
    w.Refresh();
    ASSERT_TRUE(w.hero->IsConnected() == c.picked);
    auto action = w.Render(c.time);
    const OfxPropertySetHandle h = w.CameraAt(c.picked ? *w.hero : *w.defaultCamera, c.time);
    ASSERT_NE(h, nullptr);
    const project::Project& project = *w.builder.Get();
    // The expected view comes from the same layer at the clamped local time, so the matrices are
    // compared with lumo's camera rather than with numbers worked by hand.
    const auto view = kavo::lumo::lib::Camera::ConstructFromCameraLayer(1920, 1080, 1.0f, *camera, project, c.localTime);
    w.ExpectRows(h, kOfxKelvroCameraPropMatrix, view->ViewMatrix());
    w.ExpectRows(h, kOfxKelvroProp3DTransformMatrix,
                 camera->WorldTransformationAtTime(c.localTime, project, true, true, zytl::ZyID(), true));
    // For example, at 400 ms the zoom is 1200 + 1200 * 400 / 2000 = 1440.
    const double zoom = 1200.0 + 1200.0 * c.localTime / 2000.0;  // linear keys
    EXPECT_NEAR(w.Double(h, kOfxKelvroCameraPropZoom), zoom, 0.01);
    EXPECT_NEAR(w.Double(h, kOfxKelvroCameraPropFOV, 0), 2 * std::atan(960.0 / zoom) * kCam3DDegrees, 1e-3);
    EXPECT_NEAR(w.Double(h, kOfxKelvroCameraPropFOV, 1), 2 * std::atan(540.0 / zoom) * kCam3DDegrees, 1e-3);
    EXPECT_EQ(w.Double(h, kOfxKelvroCameraPropAperture), 30.0);
    EXPECT_EQ(w.Double(h, kOfxKelvroCameraPropBlurLevel), 40.0);
    EXPECT_NEAR(w.Double(h, kOfxKelvroCameraPropFocusDistance), camera->FocusDistance(c.localTime), 1e-3);
  }
}

TEST(CameraTransform3D, PickerAndConnection) {
  Cam3DWorld w;
  // Only "Hero" has a control, marked as required.
  ASSERT_EQ(w.controls->Children().size(), 1u);
  // The star marks "Hero" as required.
  EXPECT_EQ(w.controls->Children()[0]->Label(), L"Hero *");
  auto optional = w.MakeCamera("Side", true);
  ASSERT_EQ(w.controls->Children().size(), 2u);
  EXPECT_EQ(w.controls->Children()[1]->Label(), L"Side");

  auto light = w.builder.Add(w.main, project::LightLayer::Create(L"Light", 0, 200));
  auto camera = w.builder.Add(w.main, project::CameraLayer::Create(L"Cam", 0, 200));
  struct Case {
    const char* name;
    zytl::ZyID picked;
    bool connected;
  } cases[] = {{"left empty", zytl::ZyID(), false},
               {"a light layer", light->ID(), false},
               {"a camera layer", camera->ID(), true},
               {"a layer that is gone", project::NewObjectID(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same pick: only an existing camera layer connects, and an
    // unconnected camera turns transform requests into kOfxStatErrUnknown.
    w.properties->SetStaticValue("Hero", c.picked);
    w.Refresh();
    EXPECT_EQ(w.hero->IsConnected(), c.connected);
    int connected = -1;
    EXPECT_EQ(w.propertySuite.propGetInt(OFX::PropertySetHandleOf(w.hero.get()), kOfxKelvroCameraPropConnected, 0,
                                         &connected),
              kOfxStatOK);
    EXPECT_EQ(connected, c.connected ? 1 : 0);
    auto action = w.Render(1.0);
    w.CameraAt(*w.hero, 1.0, c.connected ? kOfxStatOK : kOfxStatErrUnknown);
  }
  // Without its composition nothing is connected, not even the default.
  w.effect->SetParentTimelineID(project::NewObjectID());
  w.Refresh();
  EXPECT_FALSE(w.defaultCamera->IsConnected());
  EXPECT_FALSE(w.hero->IsConnected());
}

TEST(CameraTransform3D, SuiteRequestsPerAction) {
  Cam3DWorld w;
  w.Refresh();
  // No action is open, so the request fails.
  w.CameraAt(*w.defaultCamera, 1.0, kOfxStatErrUnknown);  // no action
  {
    auto action = w.Render(1.0);
    const OfxPropertySetHandle first = w.CameraAt(*w.defaultCamera, 1.0);
    // Within one action, the same camera and time give the same handle, and another time gives a
    // new one.
    EXPECT_EQ(w.CameraAt(*w.defaultCamera, 1.0), first);
    EXPECT_NE(w.CameraAt(*w.defaultCamera, 2.0), first);
    w.CameraAt(*w.defaultCamera, std::nan(""), kOfxStatErrUnknown);
    w.CameraAt(*w.defaultCamera, INFINITY, kOfxStatErrUnknown);
    // Negative times convert as the parameters convert theirs.
    EXPECT_EQ(w.Double(w.CameraAt(*w.defaultCamera, -3.7), kOfxPropTime), -3.7);
    // Only times 1.0, 2.0 and -3.7 were stored; the NaN and infinite requests were refused without
    // adding an entry.
    EXPECT_EQ(action->cameraTransforms.size(), 3u);
    const auto camera = reinterpret_cast<OfxKelvroCameraHandle>(static_cast<OFX::KelvroCameraHandle*>(w.hero.get()));
    // A null out-pointer is refused with kOfxStatErrBadHandle, in each suite call checked here.
    EXPECT_EQ(w.suite.cameraGetTransform(camera, 1.0, nullptr), kOfxStatErrBadHandle);
    EXPECT_EQ(w.suite.cameraGetPropertySet(camera, nullptr), kOfxStatErrBadHandle);
    OfxPropertySetHandle h = nullptr;
    EXPECT_EQ(w.LightAt(*w.defaultLights, 0, 1.0, nullptr), kOfxStatErrBadHandle);
    EXPECT_EQ(w.suite.lightsGetPropertySet(
                  reinterpret_cast<OfxKelvroLightsHandle>(static_cast<OFX::KelvroLightsHandle*>(w.rim.get())), nullptr),
              kOfxStatErrBadHandle);
    // The project has no light layers, so index 0 is already out of range.
    EXPECT_EQ(w.LightAt(*w.defaultLights, 0, 1.0, &h), kOfxStatErrBadIndex) << "no lights";
    OFX::ClipDescriptor sourceDescriptor(kOfxImageEffectSimpleSourceClipName);
    OFX::ClipInstance clip(w.instance.get(), sourceDescriptor, {});
    const auto clipHandle = reinterpret_cast<OfxImageClipHandle>(OFX::PropertySetHandleOf(&clip));
    EXPECT_EQ(w.suite.clipGetTransform(clipHandle, 1.0, nullptr), kOfxStatErrBadHandle);
  }
  // A camera that is gone is refused without being read.
  const auto stale =
      reinterpret_cast<OfxKelvroCameraHandle>(static_cast<OFX::KelvroCameraHandle*>(w.defaultCamera.get()));
  w.defaultCamera.reset();
  auto action = w.Render(1.0);
  OfxPropertySetHandle h = nullptr;
  EXPECT_EQ(w.suite.cameraGetTransform(stale, 1.0, &h), kOfxStatErrBadHandle);
}

// The flags say which property groups a light's set must carry for its type and falloff.
struct Cam3DLightCase {
  const char* name;
  int type;     // the project's code
  int falloff;  // the project's code
  const char* typeString;
  bool matrix, cone, shadows, falloffRange;
};

// Unknown codes 9 and 7 give no type string but the properties of a point light; intensity 150
// reads as 1.5, and a shadow opacity of 40 becomes shadow alpha 0.4.
TEST(LightTransform3D, PropertiesByTypeAndFalloff) {
  const Cam3DLightCase cases[] = {
      {"ambient", project::LightAmbient, project::LightFalloffNone, kOfxKelvroLightAmbient, false, false, false, false},
      {"point", project::LightPoint, project::LightFalloffLinear, kOfxKelvroLightPoint, true, false, true, true},
      {"spot", project::LightSpot, project::LightFalloffQuadratic, kOfxKelvroLightSpot, true, true, true, true},
      {"directional", project::LightDirectional, project::LightFalloffNone, kOfxKelvroLightDirectional, true, false,
       true, false},
      {"unknown code", 9, 7, nullptr, true, false, true, true},
  };
  for (const Cam3DLightCase& c : cases) {
    SCOPED_TRACE(c.name);
    Cam3DWorld w;
    auto light = w.builder.Add(w.main, project::LightLayer::Create(L"L", 0, 200, c.type));
    auto& p = *light->Properties();
    p.SetStaticValue("falloff", c.falloff);
    p.SetStaticValue("intensity", 150.0f);
    p.SetStaticValue("castShadows", true);
    p.SetStaticValue("reach", 800.0f);
    p.SetStaticValue("spotlightAngle", 45.0f);
    p.SetStaticValue("shadowOpacity", 40.0f);
    p.SetStaticValue("shadowDiffusion", 12.0f);
    p.SetStaticValue("position", project::Point3D(10, 20, 30));
    w.Refresh();
    ASSERT_EQ(w.defaultLights->NumberOfLights(), 1);
    auto action = w.Render(2.0);
    OfxPropertySetHandle h = nullptr;
    ASSERT_EQ(w.LightAt(*w.defaultLights, 0, 2.0, &h), kOfxStatOK);
    char* type = nullptr;
    ASSERT_EQ(w.propertySuite.propGetString(h, kOfxKelvroLightPropType, 0, &type), kOfxStatOK);
    if (c.typeString == nullptr) {
      EXPECT_EQ(type, nullptr);
    } else {
      EXPECT_STREQ(type, c.typeString);
    }
    EXPECT_NEAR(w.Double(h, kOfxKelvroLightPropIntensity), 1.5, 1e-6);
    EXPECT_EQ(w.Has(h, kOfxKelvroProp3DTransformMatrix), c.matrix);
    EXPECT_EQ(w.Has(h, kOfxKelvroLightPropConeAngle), c.cone);
    EXPECT_EQ(w.Has(h, kOfxKelvroLightPropConeFeather), c.cone);
    for (const char* shadow : {kOfxKelvroLightPropCastsShadows, kOfxKelvroLightPropShadowColor,
                               kOfxKelvroLightPropShadowDiffusion, kOfxKelvroLightPropFalloffType})
      EXPECT_EQ(w.Has(h, shadow), c.shadows) << shadow;
    EXPECT_EQ(w.Has(h, kOfxKelvroLightPropFalloffStart), c.falloffRange);
    EXPECT_EQ(w.Has(h, kOfxKelvroLightPropFalloffDistance), c.falloffRange);
    if (c.cone) {
      EXPECT_EQ(w.Double(h, kOfxKelvroLightPropConeAngle), 45.0);
    }
    if (c.falloffRange) {
      EXPECT_EQ(w.Double(h, kOfxKelvroLightPropFalloffDistance), 800.0);
      EXPECT_EQ(w.Double(h, kOfxKelvroLightPropFalloffStart), 0.0);
    }
    if (c.shadows) {
      EXPECT_NEAR(w.Double(h, kOfxKelvroLightPropShadowColor, 3), 0.4, 1e-6);
      EXPECT_EQ(w.Double(h, kOfxKelvroLightPropShadowDiffusion), 12.0);
      int casts = -1;
      EXPECT_EQ(w.propertySuite.propGetInt(h, kOfxKelvroLightPropCastsShadows, 0, &casts), kOfxStatOK);
      EXPECT_EQ(casts, 1);
    }
    if (c.matrix) {
      // 2 frames into the effect's layer at frame 20: 880 ms of the light.
      w.ExpectRows(h, kOfxKelvroProp3DTransformMatrix,
                   light->WorldTransformationAtTime(880, *w.builder.Get(), true, true, zytl::ZyID(), true));
      // Index 3 of the row-major matrix is the x translation, the 10 of the light's position.
      EXPECT_EQ(w.Double(h, kOfxKelvroProp3DTransformMatrix, 3), 10.0);
    }
  }
}

// sRGB to linear light, from the published transfer function.
double Cam3DSrgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

TEST(LightTransform3D, ColoursFollowTheLinearSwitch) {
  for (bool linear : {false, true}) {
    SCOPED_TRACE(linear ? "linear" : "display");
    Cam3DWorld w;
    w.builder.LinearColor(linear);
    auto light = w.builder.Add(w.main, project::LightLayer::Create(L"L", 0, 200));
    light->Properties()->SetStaticValue("color", project::KavoColor(0.5f, 0.25f, 1.0f, 0.75f));
    light->Properties()->SetStaticValue("shadowColor", project::KavoColor(0.2f, 0.6f, 0.0f, 1.0f));
    w.Refresh();
    auto action = w.Render(0.0);
    OfxPropertySetHandle h = nullptr;
    ASSERT_EQ(w.LightAt(*w.defaultLights, 0, 0.0, &h), kOfxStatOK);
    const auto expect = [&](double display) { return linear ? Cam3DSrgbToLinear(display) : display; };
    EXPECT_NEAR(w.Double(h, kOfxKelvroLightPropColor, 0), expect(0.5), 1e-4);
    EXPECT_NEAR(w.Double(h, kOfxKelvroLightPropColor, 1), expect(0.25), 1e-4);
    EXPECT_NEAR(w.Double(h, kOfxKelvroLightPropColor, 2), 1.0, 1e-4);
    EXPECT_NEAR(w.Double(h, kOfxKelvroLightPropColor, 3), 0.75, 1e-6);
    EXPECT_NEAR(w.Double(h, kOfxKelvroLightPropShadowColor, 0), expect(0.2), 1e-4);
    EXPECT_NEAR(w.Double(h, kOfxKelvroLightPropShadowColor, 1), expect(0.6), 1e-4);
    EXPECT_NEAR(w.Double(h, kOfxKelvroLightPropShadowColor, 3), 0.5, 1e-6) << "alpha x 50% opacity";
  }
}

// "Main" holds one light from frame 30 to 60; "Outer" two, counted through
// the layer "Nest" (starting at frame 10) that shows "Main".
TEST(LightTransform3D, LightsOfEnclosingCompositionsThroughTheLayerChain) {
  Cam3DWorld w;
  auto inner = w.builder.Add(w.main, project::LightLayer::Create(L"Inner", 30, 60, project::LightSpot));
  auto first = w.builder.Add(w.outer, project::LightLayer::Create(L"First", 0, 300, project::LightAmbient));
  auto second = w.builder.Add(w.outer, project::LightLayer::Create(L"Second", 40, 100, project::LightPoint));
  second->Properties()->KeyFrames("position")->Set(0, project::Point3D(0, 0, 0));
  second->Properties()->KeyFrames("position")->Set(1000, project::Point3D(1000, 0, 0));
  w.Refresh();
  // The light in "Main" is counted first, then the two in "Outer", at indices 1 and 2.
  EXPECT_EQ(w.defaultLights->NumberOfLights(), 1) << "no chain";
  w.Refresh({w.nest});
  ASSERT_EQ(w.defaultLights->NumberOfLights(), 3);
  // "Rim" counts no lights, though the layers in reach are the same.
  EXPECT_EQ(w.rim->NumberOfLights(), 0);

  struct Case {
    int index;
    double time;
    const char* type;
    bool enabled;
  } cases[] = {
      {0, 5.0, kOfxKelvroLightSpot, false},   // frame 25 of Main: before it starts
      {0, 15.0, kOfxKelvroLightSpot, true},   // frame 35
      {0, 45.0, kOfxKelvroLightSpot, false},  // frame 65: past its end
      {1, 0.0, kOfxKelvroLightAmbient, true},
      {2, 15.0, kOfxKelvroLightPoint, true},  // frame 45 of Outer: 200 ms into Second
  };
  // One action serves all the requests below, at their different times.
  auto action = w.Render(0.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    SCOPED_TRACE(c.time);
    OfxPropertySetHandle h = nullptr;
    ASSERT_EQ(w.LightAt(*w.defaultLights, c.index, c.time, &h), kOfxStatOK);
    char* type = nullptr;
    ASSERT_EQ(w.propertySuite.propGetString(h, kOfxKelvroLightPropType, 0, &type), kOfxStatOK);
    EXPECT_STREQ(type, c.type);
    int enabled = -1;
    EXPECT_EQ(w.propertySuite.propGetInt(h, kOfxKelvroLightPropEnabled, 0, &enabled), kOfxStatOK);
    EXPECT_EQ(enabled, c.enabled ? 1 : 0);
  }
  OfxPropertySetHandle h = nullptr;
  ASSERT_EQ(w.LightAt(*w.defaultLights, 2, 15.0, &h), kOfxStatOK);
  // "Outer" frame = 10 + 20 + T, so T = 15 is frame 45, 5 frames or 200 ms into "Second", whose x
  // moves 0 to 1000 over 1000 ms: x = 200.
  EXPECT_NEAR(w.Double(h, kOfxKelvroProp3DTransformMatrix, 3), 200.0, 1e-3);
  OfxPropertySetHandle again = nullptr;
  ASSERT_EQ(w.LightAt(*w.defaultLights, 2, 15.0, &again), kOfxStatOK);
  EXPECT_EQ(again, h);
  ASSERT_EQ(w.LightAt(*w.defaultLights, 1, 15.0, &again), kOfxStatOK);
  EXPECT_NE(again, h);
  // With three lights, -1 and 3 both fall outside 0 to 2.
  for (int index : {-1, 3}) EXPECT_EQ(w.LightAt(*w.defaultLights, index, 1.0, &h), kOfxStatErrBadIndex) << index;
  EXPECT_EQ(w.LightAt(*w.rim, 0, 1.0, &h), kOfxStatErrBadIndex);
  EXPECT_EQ(w.LightAt(*w.defaultLights, 0, std::nan(""), &h), kOfxStatErrUnknown);
  // A light removed since the count: the initial values, still valid.
  w.outer->RemoveLayer(second->ID());
  ASSERT_EQ(w.LightAt(*w.defaultLights, 2, 3.0, &h), kOfxStatOK);
  char* type = nullptr;
  ASSERT_EQ(w.propertySuite.propGetString(h, kOfxKelvroLightPropType, 0, &type), kOfxStatOK);
  EXPECT_EQ(type, nullptr);
  EXPECT_EQ(w.Double(h, kOfxKelvroLightPropIntensity), 0.0);
  EXPECT_TRUE(w.Has(h, kOfxKelvroLightPropFalloffStart));
}

// A plug-in in one thread's action reads a camera's connection and the
// light count while refreshes for another thread's actions rewrite them.
TEST(LightTransform3D, ConnectionAndCountReadConcurrentlyWithRefreshes) {
  Cam3DWorld w;
  w.builder.Add(w.main, project::LightLayer::Create(L"Inner", 0, 200, project::LightSpot));
  w.builder.Add(w.outer, project::LightLayer::Create(L"Outer", 0, 300, project::LightAmbient));
  auto camera = w.builder.Add(w.main, project::CameraLayer::Create(L"Cam", 0, 200));
  // The last pass, i = 1999, is odd: it clears the pick and drops the chain, leaving "Hero"
  // unconnected and one light, as checked after the join.
  constexpr int kRefreshes = 2000;
  std::thread refreshes([&] {
    for (int i = 0; i < kRefreshes; ++i) {
      w.properties->SetStaticValue("Hero", i % 2 == 0 ? camera->ID() : zytl::ZyID());
      w.Refresh(i % 2 == 0 ? OFX::SceneLayerList{w.nest} : OFX::SceneLayerList{});
    }
  });
  const OfxPropertySetHandle hero = OFX::PropertySetHandleOf(w.hero.get());
  const OfxPropertySetHandle lights = OFX::PropertySetHandleOf(w.defaultLights.get());
  int bad = 0;
  for (int i = 0; i < kRefreshes; ++i) {
    int connected = -1, count = -1;
    // A failed read or a value other than 0 or 1 counts as bad.
    if (w.propertySuite.propGetInt(hero, kOfxKelvroCameraPropConnected, 0, &connected) != kOfxStatOK ||
        (connected != 0 && connected != 1))
      ++bad;
    // 0 before the first refresh, 1 without the chain, 2 through it.
    if (w.propertySuite.propGetInt(lights, kOfxKelvroLightsPropNumberOfLights, 0, &count) != kOfxStatOK || count < 0 ||
        count > 2)
      ++bad;
  }
  refreshes.join();
  EXPECT_EQ(bad, 0);
  EXPECT_FALSE(w.hero->IsConnected());
  EXPECT_EQ(w.defaultLights->NumberOfLights(), 1);
}

}  // namespace
