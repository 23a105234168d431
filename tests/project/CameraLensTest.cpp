// The camera layer's lens values, layer times at composition frames and
// times from milliseconds: what the renderer's cameras and motion blur read.
#include <gtest/gtest.h>

#include <cmath>

#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/properties/KeyFrameList.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "siblings/project/values/KavoTime.h"

namespace kavo::project {
namespace {

TEST(CameraLens, PinholeRelationsHoldBothWays) {
  auto camera = CameraLayer::Create(L"Cam", 0, 10);
  camera->Properties()->SetStaticValue("zoom", PropertyValue(1000.0f));
  camera->Properties()->SetStaticValue("aperture", PropertyValue(20.0f));
  // Half the height over the zoom distance is tan of half the field of view.
  const float fov = camera->CalculateFOV(0, 1080);
  EXPECT_FLOAT_EQ(std::tan(fov / 2), 540.0f / 1000.0f);
  EXPECT_FLOAT_EQ(CameraLayer::CalculateFOV(1000.0f, 1080), fov);
  // A 50 mm lens on 36 mm film; its zoom gives its field of view back.
  const float hfov = CameraLayer::HorizontalFieldOfView(2);
  EXPECT_FLOAT_EQ(hfov, 2 * std::atan(18.0f / 50.0f));
  const float zoom = CameraLayer::CalculateLensZoom(hfov, 1920, 1.0);
  EXPECT_FLOAT_EQ(zoom, 960.0f * 50.0f / 18.0f);
  EXPECT_FLOAT_EQ(CameraLayer::CalculateLensZoom(hfov, 1920, 0.5), zoom / 2);
  EXPECT_EQ(CameraLayer::HorizontalFieldOfView(-1), hfov);
  EXPECT_EQ(CameraLayer::HorizontalFieldOfView(6), hfov);
  // Focal length from the zoom and the width; f-stop from the aperture.
  EXPECT_FLOAT_EQ(camera->CalculateFocalLength(0, 1920), 1000.0f * 36.0f / 1920.0f);
  EXPECT_EQ(camera->CalculateFocalLength(0, 0), 0.0f);
  EXPECT_FLOAT_EQ(camera->CalculateFStop(0, 50.0f), 2.5f);
  camera->Properties()->SetStaticValue("aperture", PropertyValue(0.0f));
  EXPECT_EQ(camera->CalculateFStop(0, 50.0f), 0.0f);
  // Refused scales keep the previous one.
  camera->SetPixelsPerMM(4.0f);
  camera->SetPixelsPerMM(0.0f);
  camera->SetPixelsPerMM(std::nanf(""));
  EXPECT_EQ(camera->GetPixelsPerMM(), 4.0f);
}

TEST(CameraLens, ViewMatrixIsTheInverseOfTheCamerasPlacement) {
  testing::ProjectBuilder b;
  auto main = b.Composition(L"Main", 640, 360, 25.0, 50);
  auto camera = b.Add(main, CameraLayer::Create(L"Cam", 0, 50));
  camera->Properties()->SetStaticValue("position", PropertyValue(Point3D(10.0f, 20.0f, 500.0f)));
  const Matrix4 view = camera->EyeMatrixView(*b.Get(), 0);
  const auto eye = view.TransformPoint({10.0f, 20.0f, 500.0f});
  EXPECT_NEAR(eye.x, 0.0f, 1e-4f);
  EXPECT_NEAR(eye.y, 0.0f, 1e-4f);
  EXPECT_NEAR(eye.z, 0.0f, 1e-4f);
  // A flattened camera has no view: the identity.
  camera->Properties()->SetStaticValue("scale", PropertyValue(Scale3D(1.0, 0.0, 1.0)));
  EXPECT_EQ(camera->EyeMatrixView(*b.Get(), 0), Matrix4());
}

TEST(CameraLens, LayerTimeAtACompositionFrameCountsFromTheLayersStart) {
  testing::ProjectBuilder b;
  auto main = b.Composition(L"Main", 640, 360, 25.0, 50);
  auto camera = b.Add(main, CameraLayer::Create(L"Cam", 10, 50));
  EXPECT_EQ(camera->GlobalFrameToRelativeTime(10, b.Get()->Assets()), 0);
  EXPECT_EQ(camera->GlobalFrameToRelativeTime(35, b.Get()->Assets()), 1000);
  EXPECT_EQ(camera->GlobalFrameToRelativeTime(0, b.Get()->Assets()), -400);
  auto loose = CameraLayer::Create(L"Loose", 10, 50);  // in no composition
  EXPECT_EQ(loose->GlobalFrameToRelativeTime(35, b.Get()->Assets()), 0);
}

TEST(CameraLens, TimeFromMillisecondsRoundsToTheNearestFrame) {
  const struct {
    double ms, rate;
    int64_t frame;
  } rows[] = {{0, 25, 0}, {19.9, 25, 0}, {20, 25, 1}, {33, 30, 1}, {1000, 29.97, 30}, {-40, 25, -1}, {500, 0, 0},
              {500, -25, 0}};
  for (const auto& r : rows) {
    const KavoTime t = KavoTime::FromMilliseconds(r.ms, r.rate, 44100);
    EXPECT_EQ(t.Frame, r.frame) << r.ms << " at " << r.rate;
    EXPECT_EQ(t.Milliseconds, r.ms);
    EXPECT_EQ(t.SampleRate, 44100);
  }
}

TEST(CameraLens, SequenceRenderSettingsTravelWithCopiesAndKeepOneSample) {
  auto sequence = EditorSequence::Create(AudioVideoSettings(1280, 720, 30.0, 300));
  sequence->RenderSettings().SetMotionBlurEnabled(true);
  sequence->RenderSettings().SetShutterAngle(90.0f);
  sequence->RenderSettings().SetMaxNumOfSamples(0);
  EXPECT_EQ(sequence->RenderSettings().MaxNumOfSamples(), 1);
  const EditorSequence copy(*sequence);
  EXPECT_TRUE(copy.RenderSettings().MotionBlurEnabled());
  EXPECT_EQ(copy.RenderSettings().ShutterAngle(), 90.0f);
}

}  // namespace
}  // namespace kavo::project
