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
// The camera stands kDofEye in front of the plane z = 0 with a zoom of a
// tenth of that (a unit there is a tenth of a pixel) and focuses at that
// distance; the far plane lies six times as far from the eye.
constexpr float kDofEye = 950.0f;
constexpr float kDofFar = kDofEye - 6.0f * kDofEye;

// The mean width of the two edges of the one card within columns
// [first, last) of row `y`: the pixels whose red lies strictly between a
// tenth and nine tenths of the brightest red there, halved.
int DofEdgeWidth(const QImage& frame, int y, int first, int last) {
  int brightest = 0;
  for (int x = first; x < last; ++x) brightest = std::max(brightest, frame.pixelColor(x, y).red());
  int ramp = 0;
  for (int x = first; x < last; ++x) {
    const int v = frame.pixelColor(x, y).red();
    ramp += v * 10 > brightest && v * 10 < brightest * 9;
  }
  return (ramp + 1) / 2;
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
    camera->Properties()->SetStaticValue("zoom", project::PropertyValue(kDofEye / 10.0f));
    camera->Properties()->SetStaticValue("focusDistance", project::PropertyValue(kDofEye));
    camera->Properties()->SetStaticValue("aperture", project::PropertyValue(100.0f));
    camera->Properties()->SetStaticValue("blurDoF", project::PropertyValue(300.0f));
    std::static_pointer_cast<project::CameraLayer>(camera)->SetDepthOfField(depthOfField);
    // Both 24 pixels wide on the frame: the near one 22 pixels left of the
    // centre, in focus, the far one as far right of it (six times as large,
    // six times as far).
    auto nearWhite = builder.Solid(L"Near", 240, 240, project::KavoColor(1, 1, 1, 1));
    auto farWhite = builder.Solid(L"Far", 1440, 1440, project::KavoColor(1, 1, 1, 1));
    auto black = builder.Solid(L"Black", kDofW, kDofH, project::KavoColor(0, 0, 0, 1));
    auto nearCard = builder.Add(main, project::AssetLayer::Create(L"near", nearWhite, 0, 10));
    nearCard->Set3D(true);
    nearCard->Properties()->SetStaticValue("position", project::PropertyValue(project::Point3D(-220, 0, 0)));
    auto farCard = builder.Add(main, project::AssetLayer::Create(L"far", farWhite, 0, 10));
    farCard->Set3D(true);
    farCard->Properties()->SetStaticValue("position", project::PropertyValue(project::Point3D(1320, 0, kDofFar)));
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
    // The near card in the left half of the frame, the far one in the right.
    EXPECT_LE(DofEdgeWidth(frame, y, 0, kDofW / 2), 2);
    const int farEdge = DofEdgeWidth(frame, y, kDofW / 2, kDofW);
    if (depthOfField)
      EXPECT_GE(farEdge, 5);
    else
      EXPECT_LE(farEdge, 2);
  }
}

}  // namespace
