// A project of many assets, each layer showing its own: read and drawn by
// the example host, every layer finding its asset by its identifier. Each
// of 16,000 layers shows a one-pixel solid of its own colour on a pixel of
// its own, so a layer that found another's asset (or none) shows.
#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/engine/support/HostRun.h"
#include "tests/support/TempDir.h"

namespace {

using kavo::pendrel::enginetest::Host;
using kavo::pendrel::enginetest::HostRun;

constexpr int kGridW = 160;
constexpr int kGridH = 100;  // 16,000 layers

// The colour of the asset of layer `i`, distinct for every layer.
QColor AssetColor(int i) { return QColor(i & 255, (i >> 8) * 4, 200); }

// A project file of `kGridW` x `kGridH` solids, listed before the
// composition that shows each through a layer of its own.
std::string GridProjectText() {
  char id[40];
  const auto ID = [&id](int kind, int number) {
    std::snprintf(id, sizeof id, "9a1d0000-0000-4000-8000-%02d%010d", kind, number);
    return std::string(id);
  };
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PendrelProject Version=\"1\" Name=\"Grid\">\n<Assets>\n";
  char line[512];
  for (int i = 0; i < kGridW * kGridH; ++i) {
    const QColor c = AssetColor(i);
    std::snprintf(line, sizeof line, "<Solid ID=\"%s\" Name=\"s%d\" Width=\"1\" Height=\"1\" Color=\"%.9g %.9g %.9g 1\"/>\n",
                  ID(1, i).c_str(), i, c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0);
    text += line;
  }
  text += "<Composition ID=\"" + ID(2, 0) + "\" Name=\"Grid\" Width=\"" + std::to_string(kGridW) + "\" Height=\"" +
          std::to_string(kGridH) + "\" FrameRate=\"25\" Frames=\"1\">\n<Layers>\n";
  for (int i = 0; i < kGridW * kGridH; ++i) {
    // The position counts from the composition's centre, y upwards.
    const int x = i % kGridW, y = i / kGridW;
    std::snprintf(line, sizeof line,
                  "<AssetLayer ID=\"%s\" Name=\"l%d\" Asset=\"%s\" Start=\"0\" End=\"1\"><PropertyManager "
                  "Version=\"7\"><Prop><Name>position</Name><Default V=\"9\"><p3>0 0 0</p3></Default><Static "
                  "V=\"9\"><p3>%g %g 0</p3></Static></Prop></PropertyManager></AssetLayer>\n",
                  ID(3, i).c_str(), i, ID(1, i).c_str(), x + 0.5 - kGridW / 2.0, kGridH / 2.0 - y - 0.5);
    text += line;
  }
  return text + "</Layers>\n</Composition>\n</Assets>\n</PendrelProject>\n";
}

TEST(ExampleHostComposeManyAssets, EachOf16000LayersShowsItsOwnAsset) {
  ::pendrel::test::TempDir dir;
  std::ofstream(dir.File("grid.pendrel")) << GridProjectText();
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
