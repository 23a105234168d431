// The example host's render job, run as the user runs it: an image through
// the example invert effect, and the ways it refuses bad input (one line on
// standard error, a non-zero status, no output file).
#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/support/HostRun.h"
#include "tests/support/TempDir.h"

namespace {

using kavo::pendrel::enginetest::Host;
using kavo::pendrel::enginetest::HostRun;

// Four quadrants and a translucent corner, so that orientation and alpha show.
QImage Picture() {
  QImage image(6, 4, QImage::Format_RGBA8888);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      image.setPixelColor(x, y, QColor(x < 3 ? 200 : 10, y < 2 ? 100 : 250, 40 * x, 255));
  image.setPixelColor(0, 0, QColor(30, 60, 90, 128));
  return image;
}

TEST(Render2DDemoTest, InvertsTheImageKeepingSizeOrientationAndAlpha) {
  ::pendrel::test::TempDir dir;
  const std::string in = dir.File("in.png");
  const std::string out = dir.File("out.png");
  const QImage input = Picture();
  ASSERT_TRUE(input.save(QString::fromStdString(in)));
  const HostRun run = Host(dir, {"render", "--in", in, "--out", out, "--effect", "Invert", "--time", "40"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(out), std::string::npos);  // tells where it wrote
  QImage result(QString::fromStdString(out));
  ASSERT_FALSE(result.isNull());
  ASSERT_EQ(result.size(), input.size());
  for (int y = 0; y < input.height(); ++y) {
    for (int x = 0; x < input.width(); ++x) {
      const QColor a = input.pixelColor(x, y);
      const QColor b = result.pixelColor(x, y);
      EXPECT_NEAR(b.red(), 255 - a.red(), 1) << x << "," << y;
      EXPECT_NEAR(b.green(), 255 - a.green(), 1) << x << "," << y;
      EXPECT_NEAR(b.blue(), 255 - a.blue(), 1) << x << "," << y;
      EXPECT_EQ(b.alpha(), a.alpha()) << x << "," << y;
    }
  }
}

TEST(Render2DDemoTest, DefaultJobRendersTheBundledImage) {
  ::pendrel::test::TempDir dir;
  const std::string out = dir.File("bundled.png");
  const HostRun run = Host(dir, {"render", "--out", out});
  ASSERT_EQ(run.status, 0) << run.err;
  const QImage bundled(QString::fromStdString(std::string(PENDREL_TEST_APP_DATA_DIR) + "/example.png"));
  const QImage result(QString::fromStdString(out));
  ASSERT_FALSE(bundled.isNull());
  ASSERT_EQ(result.size(), bundled.size());
  const QColor a = bundled.pixelColor(bundled.width() - 1, bundled.height() - 1);
  const QColor b = result.pixelColor(result.width() - 1, result.height() - 1);
  EXPECT_NEAR(b.red(), 255 - a.red(), 1);
  EXPECT_NEAR(b.green(), 255 - a.green(), 1);
}

TEST(Render2DDemoTest, BadInputIsOneLineAndNoOutput) {
  ::pendrel::test::TempDir dir;
  const std::string in = dir.File("in.png");
  ASSERT_TRUE(Picture().save(QString::fromStdString(in)));
  const std::string garbage = dir.Write("garbage.png", "not an image");
  const std::string out = dir.File("out.png");
  const std::vector<std::vector<std::string>> cases = {
      {"render", "--in", dir.File("missing.png"), "--out", out},
      {"render", "--in", garbage, "--out", out},
      {"render", "--in", dir.Path(), "--out", out},
      {"render", "--in", in, "--out", out, "--effect", "No Such Effect"},
      {"render", "--in", in, "--out", out, "--effect", "00000000-0000-0000-0000-000000000001"},
      {"render", "--in", in, "--out", out, "--set", "amount=0.5"},
      {"render", "--in", in, "--out", out, "--set", "amount"},
      {"render", "--in", in, "--out", out, "--effect", "Curves", "--set", "mix=lots"},
      {"render", "--in", in, "--out", out, "--effect", "Curves", "--set", "channel=1.5"},
      {"render", "--in", in, "--out", out, "--effect", "Gain"},  // not a 2D effect
      {"render", "--in", in, "--out", out, "--time", "soon"},
      {"render", "--in", in, "--out", out, "--time", "-5"},
      {"render", "--in", in, "--out", dir.File("out.unknownformat")},
      {"render", "--in", in, "--out", dir.Path() + "/no/such/folder/out.png"},
      {"render", "--in", in, "--out", out, "--plugins", dir.Path() + "/nowhere"},
      {"render", "--in"},
  };
  for (const auto& args : cases) {
    const HostRun run = Host(dir, args);
    std::string line = args.back();
    EXPECT_NE(run.status, 0) << line;
    EXPECT_EQ(run.err.find("pendrel-host: "), 0u) << line << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << line << ": " << run.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << line;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.unknownformat"))) << line;
  }
  // Nothing but the files this test made is left behind.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"garbage.png", "in.png", "stderr.txt", "stdout.txt"}));
}

}  // namespace
