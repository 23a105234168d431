// The Light, Layer Mask and Mask Outline suites through the probe plug-in
// (layers named by their position, the probe's own layer first), and the
// Text Layer suite over outlines handed in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ae/handles/AEHandles.h"
#include "ae/host/AEGPLightMaskSuites.h"
#include "ae/host/AESuiteDispatcher.h"
#include "ae/host/PFProg.h"
#include "siblings/project/layers/LightLayer.h"
#include "siblings/project/layers/PointLayer.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/masks/MotionPath.h"
#include "siblings/project/masks/PathPoint.h"
#include "tests/ae/AERenderFixture.h"

namespace {

namespace ae = kavo::pendrel;
namespace project = kavo::project;

// The probe in a 30 fps composition of 100 x 50 whose first layer shows a
// 100 x 50 image.
class MaskSuiteProbe {
 public:
  // The probe loads at 30 fps, and Run hands back the lines it logs, so every expectation below is
  // a list of those lines.
  MaskSuiteProbe() : f("ae_aegp_probe", 30.0, GL_RGBA8, "PENDREL_AE_AEGP_PROBE_LOG") {}
  std::vector<std::string> Run(const std::string& requests) {
    // The log is cleared first so the result holds only the lines written for this one call.
    f.ClearLog();
    // Value 0 over a scale of 30720 is time zero, the first frame.
    const A_Time time{0, 30720};
    // The probe gets the whole request string in one generic call and answers each request
    // separated by ';' with one or more lines.
    f.File().EffectCallGeneric(&f.Instance(), &time, PF_Cmd_COMPLETELY_GENERAL, const_cast<char*>(requests.c_str()));
    return f.Log();
  }
  std::string RunOne(const std::string& request) {
    const std::vector<std::string> log = Run(request);
    // If the count is wrong, e.g. two lines, the result is "lines: 2", and the comparison shows
    // that instead of a single line.
    return log.size() == 1 ? log[0] : "lines: " + std::to_string(log.size());
  }
  template <class L>
  std::shared_ptr<L> Add(std::shared_ptr<L> layer) {
    // Hands back the same pointer so tests can add masks to the layer after it joins the
    // composition.
    f.Composition()->AddLayer(layer);
    return layer;
  }
  pendrel::test::AERenderFixture f;
};

// Builds a 10 x 10 square of four linear points from (0, 0), closed or open as asked.
std::shared_ptr<project::Mask> MaskSuiteSquare(bool closed) {
  std::vector<std::shared_ptr<project::PathPoint>> points;
  for (auto [x, y] : {std::pair{0.f, 0.f}, {10.f, 0.f}, {10.f, 10.f}, {0.f, 10.f}}) {
    points.push_back(std::make_shared<project::PathPoint>(project::Point2D(x, y)));
  }
  return std::make_shared<project::Mask>(std::make_shared<project::MotionPath>(points, closed));
}

TEST(AEGPLightSuite, LightTypesAndOtherLayersAnswer3Untouched) {
  MaskSuiteProbe probe;
  // The layers take positions 2 to 6 after the probe's layer 1, and the text layer comes at 7; the
  // unknown type 7 still answers err=0 but type=-1.
  for (int type : {int{project::LightSpot}, int{project::LightPoint}, int{project::LightAmbient}, int{project::LightDirectional}, 7}) {
    probe.Add(project::LightLayer::Create(L"Light", 0, 250, type));
  }
  probe.Add(project::TextLayer::Create(L"Title", 0, 250, nullptr));
  // Spot, point, ambient and directional map to 1, 2, 3 and 0; the probe's media layer, the text
  // layer and index 40 are refused with err=3, and the type is left at the probe's 99.
  EXPECT_EQ(probe.Run("light 2;light 3;light 4;light 5;light 6;light 7;light 1;light 40"),
            (std::vector<std::string>{"light 2 err=0 type=1", "light 3 err=0 type=2", "light 4 err=0 type=3",
                                      "light 5 err=0 type=0", "light 6 err=0 type=-1", "light 7 err=3 type=99",
                                      "light 1 err=3 type=99", "light 40 err=3 type=99"}));
}

TEST(AEGPLayerMaskSuite, CountAndIndexesOutsideTheList) {
  MaskSuiteProbe probe;
  auto masked = probe.Add(project::PointLayer::Create(L"Masked"));
  masked->AddMask(MaskSuiteSquare(true));
  masked->AddMask(MaskSuiteSquare(false));
  // Layer 2 holds two masks, so only index 0 is found among 0, -1 and 2; the probe's layer has
  // none, and layer 9 does not exist, so its count stays -1.
  EXPECT_EQ(probe.Run("masks 2;masks 1;masks 9"),
            (std::vector<std::string>{"masks 2 err=0 count=2 [-1] err=3 null=1 [2] err=3 null=1 [0] err=0 null=0",
                                      "masks 1 err=0 count=0 [-1] err=3 null=1 [0] err=3 null=1",
                                      "masks 9 err=3 count=-1 [-1] err=3 null=1 [-1] err=3 null=1"}));
}

TEST(AEGPMaskOutlineSuite, ClosedAndOpenOutlinesCountEveryPoint) {
  MaskSuiteProbe probe;
  auto masked = probe.Add(project::PointLayer::Create(L"Masked"));
  masked->AddMask(MaskSuiteSquare(true));
  masked->AddMask(MaskSuiteSquare(false));
  // One header line, then vertices 0 to 4, where the fifth lookup falls outside the four points.
  const std::vector<std::string> closed = probe.Run("outline 2 0");
  ASSERT_EQ(closed.size(), 6u);
  EXPECT_EQ(closed[0], "outline err=0 open=0 err=0 segments=4");
  // A point layer in the 100 x 50 composition: its centre is (50, 25).
  EXPECT_EQ(closed[1], "vertex 0 err=0 50 25 in 0 0 out 0 0");
  // Point (10, 10) lands at (50 + 10, 25 - 10) = (60, 15), so y points up in the suite's frame.
  EXPECT_EQ(closed[3], "vertex 2 err=0 60 15 in 0 0 out 0 0");
  EXPECT_EQ(closed[5], "vertex 4 err=3 0 0 in 0 0 out 0 0");
  // The open mask answers open=1 but still reports 4 segments.
  EXPECT_EQ(probe.Run("outline 2 1")[0], "outline err=0 open=1 err=0 segments=4");
}

struct MaskSuiteVertexCase {
  project::PathPoint point;
  const char* expected;
};

TEST(AEGPMaskOutlineSuite, VerticesInTheFrameOfALayerWithoutComposition) {
  const MaskSuiteVertexCase cases[] = {
      {project::PathPoint(project::Point2D(0, 0)), "vertex 0 err=0 960 540 in 0 0 out 0 0"},
      {project::PathPoint(project::Point2D(100, 50), project::Vector2D(-10, 0), project::Vector2D(0, 4), false),
       "vertex 0 err=0 1060 490 in -10 0 out 0 -4"},
      // A linear point ignores its handles.
      {project::PathPoint(project::Point2D(100, 50), project::Vector2D(-10, 0), project::Vector2D(0, 4), true),
       "vertex 0 err=0 1060 490 in 0 0 out 0 0"},
  };
  // Each case gets a new probe, so the layer is always at index 2.
  for (const MaskSuiteVertexCase& c : cases) {
    MaskSuiteProbe probe;
    auto layer = probe.Add(project::PointLayer::Create(L"Loose"));
    layer->AddMask(std::make_shared<project::Mask>(std::make_shared<project::MotionPath>(
        std::vector<std::shared_ptr<project::PathPoint>>{std::make_shared<project::PathPoint>(c.point)}, false)));
    // Listed in the composition, but its composition is not found from it.
    layer->SetParentComposition(std::weak_ptr<project::CompositionAsset>(), probe.f.Composition()->ID());
    const std::vector<std::string> log = probe.Run("outline 2 0");
    // Header, vertex 0, and a refused vertex 1 of the one-point path.
    ASSERT_EQ(log.size(), 3u);
    // Without a composition the origin is (960, 540); (100, 50) becomes (1060, 490), and the out
    // handle (0, 4) flips to (0, -4).
    EXPECT_EQ(log[1], c.expected);
  }
}

TEST(AEGPMaskOutlineSuite, AMediaLayerUsesItsSourceSize) {
  MaskSuiteProbe probe;
  // Layer 1 is the probe's own layer, which shows the 100 x 50 image, so its centre (50, 25) comes
  // from the source and not from the composition.
  probe.f.Layer()->AddMask(MaskSuiteSquare(true));
  const std::vector<std::string> log = probe.Run("outline 1 0");
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[1], "vertex 0 err=0 50 25 in 0 0 out 0 0");
}

TEST(AEGPTextLayerSuite, OutlinesByIndexWithinTheirCount) {
  ae::PFProg call(PF_Cmd_COMPLETELY_GENERAL, nullptr, nullptr, nullptr);
  auto projectObject = std::make_shared<project::Project>(L"Text");
  std::shared_ptr<project::AbstractLayer> text = project::TextLayer::Create(L"Title", 0, 250, nullptr);
  ae::TextOutlinesHandle outlines(&call, projectObject, text, A_Time{0, 1});
  // The contours get 1, 2 and 3 vertices, so the outlines differ from one another.
  for (int contour = 0; contour < 3; ++contour) {
    outlines.outlines.push_back(std::make_unique<ae::PathOutlineHandle>(
        &call, projectObject, text, std::vector<kavo::lumo::TextBoxOutlineVertex>(static_cast<size_t>(contour + 1))));
  }
  // The suites take the handle base pointer cast to the opaque outlines type.
  const auto h = reinterpret_cast<AEGP_TextOutlinesH>(static_cast<ae::AEHandle*>(&outlines));
  A_long count = 0;
  ASSERT_EQ(ae::AEGP_GetNumTextOutlines(h, &count), A_Err_NONE);
  EXPECT_EQ(count, 3);
  for (A_long i = 0; i < 3; ++i) {
    PF_PathOutlinePtr path = nullptr;
    ASSERT_EQ(ae::AEGP_GetIndexedTextOutline(h, i, &path), A_Err_NONE);
    // The suite hands out each contour's own handle, found by index.
    EXPECT_EQ(reinterpret_cast<void*>(path),
              static_cast<void*>(static_cast<ae::AEHandle*>(outlines.outlines[static_cast<size_t>(i)].get())));
  }
  for (A_long outside : {-1, 3, 1000}) {
    // The path starts out non-null, so the check below shows that a refused index writes null.
    PF_PathOutlinePtr path = reinterpret_cast<PF_PathOutlinePtr>(&count);
    EXPECT_EQ(ae::AEGP_GetIndexedTextOutline(h, outside, &path), A_Err_PARAMETER) << outside;
    EXPECT_EQ(path, nullptr);
  }
  // Not outlines: refused.
  int notAHandle = 0;
  // A plain int passed in place of a handle is refused with A_Err_PARAMETER.
  EXPECT_EQ(ae::AEGP_GetNumTextOutlines(reinterpret_cast<AEGP_TextOutlinesH>(&notAHandle), &count), A_Err_PARAMETER);
}

}  // namespace
