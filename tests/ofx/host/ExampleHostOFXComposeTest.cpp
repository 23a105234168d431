// OpenFX effects on a layer of a composition the example host's compose job
// draws: the effect instance lives until the frame is drawn and is destroyed
// once afterwards, so the layer shows the effect's output (the Tint example
// at its defaults, once and chained twice; the "OFX Invert" bundle, whose
// trace on standard output tells the actions it was sent).
#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/support/HostRun.h"
#include "tests/ofx/support/BundleTree.h"
#include "tests/ofx/support/ScanFolders.h"

namespace kavo::pendrel {
namespace {

using enginetest::Host;
using enginetest::HostRun;
using ofxtest::CopyBundle;

constexpr int kOFXComposeW = 16;
constexpr int kOFXComposeH = 12;

class ExampleHostOFXCompose : public ::testing::Test, protected ofxtest::ScanFolders {
 protected:
  ExampleHostOFXCompose() { setenv("PENDREL_BUNDLE_TRACE", "1", 1); }
  ~ExampleHostOFXCompose() override { unsetenv("PENDREL_BUNDLE_TRACE"); }

  // An opaque picture of varied colour, as large as the composition.
  QImage Picture() const {
    QImage image(kOFXComposeW, kOFXComposeH, QImage::Format_ARGB32);
    for (int y = 0; y < kOFXComposeH; ++y)
      for (int x = 0; x < kOFXComposeW; ++x)
        image.setPixelColor(x, y, QColor((x * 17 + 3) % 256, (y * 23 + 40) % 256, (x * y * 5 + 90) % 256));
    return image;
  }

  // One composition showing the picture in one layer carrying `effects`
  // (plug-in identifiers, first applied first).
  std::string Project(const std::vector<std::string>& effects) const {
    EXPECT_TRUE(Picture().save(QString::fromStdString(dir.File("picture.png"))));
    std::string layerEffects;
    for (const std::string& id : effects) layerEffects += "<Effect Plugin=\"" + id + "\"/>";
    const std::string text =
        "<PendrelProject Version=\"1\" Name=\"Effects\"><Assets>"
        "<Image ID=\"11111111-2222-4333-8444-5555555555e1\" Name=\"Picture\" Path=\"picture.png\"/>"
        "<Composition ID=\"11111111-2222-4333-8444-5555555555e2\" Name=\"Main\" Width=\"" +
        std::to_string(kOFXComposeW) + "\" Height=\"" + std::to_string(kOFXComposeH) +
        "\" FrameRate=\"25\" Frames=\"10\"><Layers>"
        "<AssetLayer ID=\"11111111-2222-4333-8444-5555555555e3\" Name=\"Picture\" "
        "Asset=\"11111111-2222-4333-8444-5555555555e1\" Start=\"0\" End=\"10\">" +
        layerEffects + "</AssetLayer></Layers></Composition></Assets></PendrelProject>";
    const std::string path = dir.File("effects.pendrel");
    std::ofstream(path) << text;
    return path;
  }

  QImage Compose(const std::vector<std::string>& effects, const std::string& folder, HostRun& run) {
    const std::string out = dir.File("frame.png");
    std::remove(out.c_str());
    run = Host(dir, {"compose", Project(effects), "--plugins", folder, "--frame", "3", "--out", out});
    return QImage(QString::fromStdString(out)).convertToFormat(QImage::Format_ARGB32);
  }
};

// The Tint example at its defaults: amount 0.5 of the colour (1, 0.5, 0),
// alpha kept; `times` applied one after another.
int TintedChannel(int source, int channel, int times) {
  const double colour[3] = {1.0, 0.5, 0.0};
  double v = source;
  for (int i = 0; i < times; ++i) v = std::lround(v * 0.5 + colour[channel] * 255.0 * 0.5);
  return static_cast<int>(v);
}

TEST_F(ExampleHostOFXCompose, TintOnALayerOnceAndChainedTwiceShowsItsOutput) {
  for (const int times : {1, 2}) {
    SCOPED_TRACE(times == 1 ? "one Tint" : "two Tints chained");
    HostRun run;
    const QImage frame =
        Compose(std::vector<std::string>(times, "net.pendrel.example.tint"), PENDREL_EXAMPLES_DIR, run);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(frame.size(), QSize(kOFXComposeW, kOFXComposeH));
    const QImage picture = Picture();
    int wrong = 0;
    for (int y = 0; y < kOFXComposeH; ++y)
      for (int x = 0; x < kOFXComposeW; ++x) {
        const QColor s = picture.pixelColor(x, y), d = frame.pixelColor(x, y);
        const int want[3] = {TintedChannel(s.red(), 0, times), TintedChannel(s.green(), 1, times),
                             TintedChannel(s.blue(), 2, times)};
        const bool near = std::abs(d.red() - want[0]) <= 1 && std::abs(d.green() - want[1]) <= 1 &&
                          std::abs(d.blue() - want[2]) <= 1 && d.alpha() == 255;
        if (!near && ++wrong <= 4)
          ADD_FAILURE() << x << "," << y << ": " << d.red() << "," << d.green() << "," << d.blue() << ","
                        << d.alpha() << " for " << want[0] << "," << want[1] << "," << want[2] << ",255";
      }
    EXPECT_EQ(wrong, 0);
  }
}

// The actions a bundle traced, in order ("action=NAME" lines).
std::vector<std::string> TracedActions(const std::string& out) {
  std::vector<std::string> actions;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("action=", 0) == 0) actions.push_back(line.substr(7));
  return actions;
}

TEST_F(ExampleHostOFXCompose, AnEffectIsRenderedBeforeItsInstanceIsDestroyedOnce) {
  CopyBundle("invert", plugins, "invert");
  HostRun run;
  const QImage frame = Compose({"net.pendrel.test.invert"}, plugins, run);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> actions = TracedActions(run.out);
  const auto render = std::find(actions.begin(), actions.end(), "OfxImageEffectActionRender");
  const auto destroy = std::find(actions.begin(), actions.end(), "OfxActionDestroyInstance");
  ASSERT_NE(render, actions.end()) << run.out;
  ASSERT_NE(destroy, actions.end()) << run.out;
  EXPECT_LT(render - actions.begin(), destroy - actions.begin()) << run.out;
  EXPECT_EQ(std::count(actions.begin(), actions.end(), "OfxActionDestroyInstance"), 1) << run.out;
  EXPECT_EQ(std::count(actions.begin(), actions.end(), "OfxActionCreateInstance"), 1) << run.out;
  // And the layer shows what it rendered.
  ASSERT_EQ(frame.size(), QSize(kOFXComposeW, kOFXComposeH));
  const QImage picture = Picture();
  for (int y = 0; y < kOFXComposeH; y += 3)
    for (int x = 0; x < kOFXComposeW; x += 3) {
      const QColor s = picture.pixelColor(x, y), d = frame.pixelColor(x, y);
      EXPECT_TRUE(std::abs(d.red() - (255 - s.red())) <= 1 && std::abs(d.green() - (255 - s.green())) <= 1 &&
                  std::abs(d.blue() - (255 - s.blue())) <= 1 && d.alpha() == 255)
          << x << "," << y << ": " << d.red() << "," << d.green() << "," << d.blue() << "," << d.alpha();
    }
}

}  // namespace
}  // namespace kavo::pendrel
