// A project of many assets, each layer showing its own: read and drawn by
// the example host, every layer finding its asset by its identifier. Each
// of 16,000 layers shows a one-pixel solid of its own colour on a pixel of
// its own, so a layer that found another's asset (or none) shows.
#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "siblings/project/project/ProjectFile.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/engine/support/HostRun.h"
#include "tests/support/TempDir.h"

namespace {

namespace project = kavo::project;
using kavo::pendrel::enginetest::Host;
using kavo::pendrel::enginetest::HostRun;

constexpr int kGridW = 160;
constexpr int kGridH = 100;  // 16,000 layers

// The colour of the asset of layer `i`, distinct for every layer.
QColor AssetColor(int i) { return QColor(i & 255, (i >> 8) * 4, 200); }

TEST(ExampleHostComposeManyAssets, EachOf16000LayersShowsItsOwnAsset) {
  ::pendrel::test::TempDir dir;
  {
    project::testing::ProjectBuilder builder;
    auto main = builder.Composition(L"Grid", kGridW, kGridH, 25.0, 1);
    for (int i = 0; i < kGridW * kGridH; ++i) {
      const QColor c = AssetColor(i);
      auto solid = builder.Solid(L"s" + std::to_wstring(i), 1, 1,
                                 project::KavoColor(c.redF(), c.greenF(), c.blueF(), 1.0));
      auto layer = builder.Add(main, project::AssetLayer::Create(L"l" + std::to_wstring(i), solid, 0, 1));
      // The position counts from the composition's centre, y upwards.
      const int x = i % kGridW, y = i / kGridW;
      layer->Properties()->SetStaticValue(
          "position", project::PropertyValue(project::Point3D(x + 0.5f - kGridW / 2.0f, kGridH / 2.0f - y - 0.5f, 0)));
    }
    project::SaveProjectFile(*builder.Get(), dir.File("grid.pendrel"));
  }
  const std::string out = dir.File("grid.png");
  const HostRun run = Host(dir, {"compose", dir.File("grid.pendrel"), "--out", out});
  ASSERT_EQ(run.status, 0) << run.err;
  const QImage frame(QString::fromStdString(out));
  ASSERT_EQ(frame.size(), QSize(kGridW, kGridH));
  int wrong = 0;
  for (int i = 0; i < kGridW * kGridH; ++i) {
    const QColor got = frame.pixelColor(i % kGridW, i / kGridW), want = AssetColor(i);
    if ((std::abs(got.red() - want.red()) > 1 || std::abs(got.green() - want.green()) > 1 ||
         std::abs(got.blue() - want.blue()) > 1) &&
        ++wrong <= 4)
      ADD_FAILURE() << "layer " << i << ": " << got.red() << "," << got.green() << "," << got.blue() << " for "
                    << want.red() << "," << want.green() << "," << want.blue();
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
