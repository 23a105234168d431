// Keyed effect values in the example host's compose job: each kind of
// plug-in reads its value at the frame's time through its own interface
// (a native value read, OpenFX paramGetValueAtTime, an After Effects
// parameter checkout), blended between the keys as layer properties are,
// from the layer's start; a key on a value that cannot be animated is said
// in one line and its static value taken.
#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/support/HostRun.h"
#include "tests/support/TempDir.h"

namespace {

using kavo::pendrel::enginetest::Host;
using kavo::pendrel::enginetest::HostRun;

constexpr int kKeysW = 16;
constexpr int kKeysH = 12;
// The layer starts at frame 4 of a 25 fps composition: frame 4 + n is n x 40 ms
// of the layer's time.
constexpr int kKeysStart = 4;

QImage KeysPicture() {
  QImage image(kKeysW, kKeysH, QImage::Format_ARGB32);
  for (int y = 0; y < kKeysH; ++y)
    for (int x = 0; x < kKeysW; ++x)
      image.setPixelColor(x, y, QColor((x * 17 + 3) % 256, (y * 23 + 40) % 256, (x * y * 5 + 90) % 256));
  return image;
}

// A float value keyed from `from` at 0 ms to `to` at 200 ms of the layer.
std::string KeyedFloat(const std::string& name, double from, double to) {
  return "<Prop><Name>" + name + "</Name><Default V=\"2\"><f>0</f></Default><Key V=\"2\" T=\"0\"><f>" +
         std::to_string(from) + "</f></Key><Key V=\"2\" T=\"200\"><f>" + std::to_string(to) + "</f></Key></Prop>";
}

// One composition showing the picture on a layer from frame 4 that carries
// `plugin` with `values` (Prop elements).
std::string KeysProject(const pendrel::test::TempDir& dir, const std::string& plugin, const std::string& values) {
  EXPECT_TRUE(KeysPicture().save(QString::fromStdString(dir.File("picture.png"))));
  const std::string path = dir.File("keys.pendrel");
  std::ofstream(path) << "<PendrelProject Version=\"1\" Name=\"Keys\"><Assets>"
                         "<Image ID=\"11111111-2222-4333-8444-5555555555f1\" Name=\"Picture\" Path=\"picture.png\"/>"
                         "<Composition ID=\"11111111-2222-4333-8444-5555555555f2\" Name=\"Main\" Width=\""
                      << kKeysW << "\" Height=\"" << kKeysH
                      << "\" FrameRate=\"25\" Frames=\"20\"><Layers>"
                         "<AssetLayer ID=\"11111111-2222-4333-8444-5555555555f3\" Name=\"Picture\" "
                         "Asset=\"11111111-2222-4333-8444-5555555555f1\" Start=\""
                      << kKeysStart << "\" End=\"20\"><Effect Plugin=\"" << plugin
                      << "\"><PropertyManager Version=\"7\">" << values
                      << "</PropertyManager></Effect></AssetLayer></Layers></Composition></Assets></PendrelProject>";
  return path;
}

// The keys' value n frames into the layer: 0 to 1 over its first 5 frames.
double KeyedShare(int n) { return std::min(1.0, n * 40.0 / 200.0); }

// Frames 4 to 10 drawn in one run, as an application plays them.
HostRun ComposeKeyFrames(const pendrel::test::TempDir& dir, const std::string& project, const std::string& plugins) {
  std::vector<std::string> args = {"compose", project, "--frames", "4-10", "--out", dir.File("frame-##.png")};
  if (!plugins.empty()) args.insert(args.end(), {"--plugins", plugins});
  return Host(dir, args);
}

QImage KeyFrame(const pendrel::test::TempDir& dir, int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%02d.png", frame);
  return QImage(QString::fromStdString(dir.File(name))).convertToFormat(QImage::Format_ARGB32);
}

// Pixels of `frame` further than 1 from what `want` makes of the picture's.
int KeysUnlike(const QImage& frame, const std::function<double(int source, int channel)>& want) {
  if (frame.size() != QSize(kKeysW, kKeysH)) return kKeysW * kKeysH;
  const QImage picture = KeysPicture();
  int wrong = 0;
  for (int y = 0; y < kKeysH; ++y)
    for (int x = 0; x < kKeysW; ++x) {
      const QColor s = picture.pixelColor(x, y), d = frame.pixelColor(x, y);
      const int source[3] = {s.red(), s.green(), s.blue()}, drawn[3] = {d.red(), d.green(), d.blue()};
      bool near = d.alpha() == 255;
      for (int c = 0; c < 3; ++c) near = near && std::abs(drawn[c] - want(source[c], c)) <= 1.0;
      if (!near && ++wrong <= 3)
        ADD_FAILURE() << x << "," << y << ": " << drawn[0] << "," << drawn[1] << "," << drawn[2] << " for "
                      << want(source[0], 0) << "," << want(source[1], 1) << "," << want(source[2], 2);
    }
  return wrong;
}

TEST(ExampleHostEffectKeys, AnOpenFXValueIsReadAtEachFramesTime) {
  pendrel::test::TempDir dir;
  // The Tint example mixes towards (1, 0.5, 0) by its amount.
  const HostRun run =
      ComposeKeyFrames(dir, KeysProject(dir, "net.pendrel.example.tint", KeyedFloat("amount", 0, 1)), "");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const double colour[3] = {255, 127.5, 0};
  for (int n = 0; n <= 6; ++n) {
    SCOPED_TRACE("frame " + std::to_string(kKeysStart + n));
    const double a = KeyedShare(n);
    EXPECT_EQ(KeysUnlike(KeyFrame(dir, kKeysStart + n),
                         [&](int s, int c) { return s * (1 - a) + colour[c] * a; }),
              0);
  }
}

TEST(ExampleHostEffectKeys, AnAfterEffectsValueIsCheckedOutAtEachFramesTime) {
  pendrel::test::TempDir dir;
  // AE Invert's Amount (id 1), in percent, mixes towards the inverse.
  const HostRun run = ComposeKeyFrames(dir, KeysProject(dir, "com.example.aeinvert", KeyedFloat("1", 0, 100)), "");
  ASSERT_EQ(run.status, 0) << run.err;
  for (int n = 0; n <= 6; ++n) {
    SCOPED_TRACE("frame " + std::to_string(kKeysStart + n));
    const double a = KeyedShare(n);
    EXPECT_EQ(KeysUnlike(KeyFrame(dir, kKeysStart + n), [&](int s, int) { return s + (255 - 2.0 * s) * a; }), 0);
  }
}

// The values the native test plug-in read at each render, and the one line
// for the keys of its value that cannot be animated.
TEST(ExampleHostEffectKeys, ANativeValueIsReadAtEachFramesTimeAndKeysOfAFixedOneAreSaid) {
  pendrel::test::TempDir dir;
  std::filesystem::create_directories(dir.File("plugins"));
  std::filesystem::copy_file(std::string(PENDREL_TESTPLUGINS_DIR) + "/values/values.kvpl",
                             dir.File("plugins/values.kvpl"));
  const std::string fixed =
      "<Prop><Name>fixed</Name><Default V=\"2\"><f>5</f></Default><Static V=\"2\"><f>7</f></Static>"
      "<Key V=\"2\" T=\"0\"><f>1</f></Key><Key V=\"2\" T=\"200\"><f>2</f></Key></Prop>";
  const std::string log = dir.File("native.log");
  setenv("PENDREL_KVTEST_MESSAGE_LOG", log.c_str(), 1);
  const HostRun run = ComposeKeyFrames(
      dir, KeysProject(dir, "org.pendrel.tests.Values", KeyedFloat("level", 0, 100) + fixed), dir.File("plugins"));
  unsetenv("PENDREL_KVTEST_MESSAGE_LOG");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "pendrel-host: compose: warning: " + dir.File("keys.pendrel") +
                ": AssetLayer 'Picture': Effect org.pendrel.tests.Values: property fixed cannot be animated: "
                "its keys are left out, its Static value used\n");
  std::vector<std::string> read;
  std::istringstream lines(kavo::pendrel::enginetest::ReadFile(log));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("values=", 0) == 0) read.push_back(line.substr(7));
  std::vector<std::string> want;
  for (int n = 0; n <= 6; ++n) {
    char line[64];
    std::snprintf(line, sizeof line, "%d,%g,7", n * 40, KeyedShare(n) * 100);
    want.push_back(line);
  }
  EXPECT_EQ(read, want);
}

}  // namespace
