// A camera's depth of field through a project file and the example host's
// compose job: a card at the focus distance stays sharp, a card far behind
// it is blurred when the camera has depth of field, and sharp when not.
#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/project/ProjectFile.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/engine/support/HostRun.h"
#include "tests/support/TempDir.h"

namespace {

namespace project = kavo::project;
using kavo::pendrel::enginetest::Host;
using kavo::pendrel::enginetest::HostRun;

constexpr int kDofW = 96;
constexpr int kDofH = 64;
// The camera stands kDofEye in front of the plane z = 0, with a zoom of the
// same, so that a unit on that plane is a pixel; it focuses there.
constexpr float kDofEye = 120.0f;
constexpr float kDofFar = -600.0f;  // six times as far from the eye

// The width of the ramp around `edge` along row `y`: pixels whose red lies
// strictly between a tenth and nine tenths of the brightest red within
// `reach` of it.
int DofEdgeWidth(const QImage& frame, int y, int edge, int reach) {
  int brightest = 0;
  for (int x = std::max(0, edge - reach); x <= std::min(kDofW - 1, edge + reach); ++x)
    brightest = std::max(brightest, frame.pixelColor(x, y).red());
  int width = 0;
  for (int x = std::max(0, edge - reach); x <= std::min(kDofW - 1, edge + reach); ++x) {
    const int v = frame.pixelColor(x, y).red();
    width += v * 10 > brightest && v * 10 < brightest * 9;
  }
  return width;
}

std::string DofRow(const QImage& frame, int y) {
  std::ostringstream row;
  for (int x = 0; x < kDofW; ++x) row << frame.pixelColor(x, y).red() << ' ';
  return row.str();
}

TEST(ExampleHostComposeDepthOfField, AFarCardIsBlurredOnlyWhenTheCameraHasDepthOfField) {
  for (const bool depthOfField : {true, false}) {
    SCOPED_TRACE(depthOfField ? "depth of field" : "no depth of field");
    ::pendrel::test::TempDir dir;
    project::testing::ProjectBuilder builder;
    auto main = builder.Composition(L"Lens", kDofW, kDofH, 25.0, 10);
    auto camera = builder.Add(main, project::CameraLayer::Create(L"camera", 0, 10));
    camera->Properties()->SetStaticValue("position", project::PropertyValue(project::Point3D(0, 0, kDofEye)));
    camera->Properties()->SetStaticValue("zoom", project::PropertyValue(kDofEye));
    camera->Properties()->SetStaticValue("focusDistance", project::PropertyValue(kDofEye));
    camera->Properties()->SetStaticValue("aperture", project::PropertyValue(100.0f));
    camera->Properties()->SetStaticValue("blurDoF", project::PropertyValue(100.0f));
    std::static_pointer_cast<project::CameraLayer>(camera)->SetDepthOfField(depthOfField);
    // Both 24 pixels wide on the frame: the near one left of the centre, in
    // focus, the far one right of it (six times as large, six times as far).
    auto nearWhite = builder.Solid(L"Near", 24, 24, project::KavoColor(1, 1, 1, 1));
    auto farWhite = builder.Solid(L"Far", 144, 144, project::KavoColor(1, 1, 1, 1));
    auto black = builder.Solid(L"Black", kDofW, kDofH, project::KavoColor(0, 0, 0, 1));
    auto nearCard = builder.Add(main, project::AssetLayer::Create(L"near", nearWhite, 0, 10));
    nearCard->Set3D(true);
    nearCard->Properties()->SetStaticValue("position", project::PropertyValue(project::Point3D(-22, 0, 0)));
    auto farCard = builder.Add(main, project::AssetLayer::Create(L"far", farWhite, 0, 10));
    farCard->Set3D(true);
    farCard->Properties()->SetStaticValue("position", project::PropertyValue(project::Point3D(132, 0, kDofFar)));
    builder.Add(main, project::AssetLayer::Create(L"background", black, 0, 10));
    const std::string file = dir.File("lens.pendrel");
    project::SaveProjectFile(*builder.Get(), file);

    const std::string out = dir.File("lens.png");
    const HostRun run = Host(dir, {"compose", file, "--out", out});
    ASSERT_EQ(run.status, 0) << run.err;
    const QImage frame = QImage(QString::fromStdString(out)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(frame.size(), QSize(kDofW, kDofH));
    const int y = kDofH / 2;
    SCOPED_TRACE(DofRow(frame, y));
    // Edges at 14 and 38 (near), 58 and 82 (far).
    EXPECT_LE(DofEdgeWidth(frame, y, 14, 10), 2);
    EXPECT_LE(DofEdgeWidth(frame, y, 38, 9), 2);
    const int farEdge = DofEdgeWidth(frame, y, 82, 13);
    if (depthOfField)
      EXPECT_GE(farEdge, 5);
    else
      EXPECT_LE(farEdge, 2);
  }
}

}  // namespace
