// The example host's render job, run as the user runs it: an image through
// the example invert effect, and the ways it refuses bad input (one line on
// standard error, a non-zero status, no output file).
#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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
  // The top-left pixel is half transparent (alpha 128), so the alpha check below would catch an
  // effect that touched alpha.
  image.setPixelColor(0, 0, QColor(30, 60, 90, 128));
  return image;
}

TEST(Render2DDemoTest, InvertsTheImageKeepingSizeOrientationAndAlpha) {
  ::pendrel::test::TempDir dir;
  const std::string in = dir.File("in.png");
  const std::string out = dir.File("out.png");
  const QImage input = Picture();
  ASSERT_TRUE(input.save(QString::fromStdString(in)));
  // The image runs through the Invert effect at time 40.
  const HostRun run = Host(dir, {"render", "--in", in, "--out", out, "--effect", "Invert", "--time", "40"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The host prints the output path on standard output.
  EXPECT_NE(run.out.find(out), std::string::npos);  // tells where it wrote
  QImage result(QString::fromStdString(out));
  ASSERT_FALSE(result.isNull());
  ASSERT_EQ(result.size(), input.size());
  for (int y = 0; y < input.height(); ++y) {
    for (int x = 0; x < input.width(); ++x) {
      const QColor a = input.pixelColor(x, y);
      const QColor b = result.pixelColor(x, y);
      // Each colour channel may be off by 1 from 255 minus the input, which allows for rounding in
      // format conversion; alpha must match exactly.
      EXPECT_NEAR(b.red(), 255 - a.red(), 1) << x << "," << y;
      EXPECT_NEAR(b.green(), 255 - a.green(), 1) << x << "," << y;
      EXPECT_NEAR(b.blue(), 255 - a.blue(), 1) << x << "," << y;
      EXPECT_EQ(b.alpha(), a.alpha()) << x << "," << y;
    }
  }
}

// Pictures reach the effect in whichever layout they were stored: with and
// without alpha, grey, palette, and as JPEG; each comes back inverted the
// right way up at every PNG compression level.
TEST(Render2DDemoTest, InvertsEveryStoredLayoutAtEveryCompressionLevel) {
  ::pendrel::test::TempDir dir;
  // Large enough for compression to show.
  const QImage picture = Picture().scaled(60, 40);
  struct Case {
    const char* name;
    QImage stored;
    const char* suffix;
  };
  const std::vector<Case> cases = {
      {"rgba", picture, "png"},
      {"rgb", picture.convertToFormat(QImage::Format_RGB32), "png"},
      {"grey", picture.convertToFormat(QImage::Format_Grayscale8), "png"},
      {"palette", picture.convertToFormat(QImage::Format_Indexed8), "png"},
      {"jpeg", picture.convertToFormat(QImage::Format_RGB32), "jpg"},
  };
  for (const Case& c : cases) {
    const std::string in = dir.File(std::string(c.name) + "." + c.suffix);
    // 100 is passed as the save quality, which keeps the JPEG case as close to the picture as the
    // format allows.
    ASSERT_TRUE(c.stored.save(QString::fromStdString(in), nullptr, 100)) << c.name;
    // What the host should have read: the file as Qt decodes it (JPEG is lossy).
    const QImage input = QImage(QString::fromStdString(in)).convertToFormat(QImage::Format_ARGB32);
    // "0" and "9" pass --png-compression explicitly, and "" omits the flag to use the host's
    // default.
    for (const char* level : {"0", "9", ""}) {
      const std::string out = dir.File(std::string(c.name) + "-" + level + ".png");
      std::vector<std::string> args = {"render", "--in", in, "--out", out, "--effect", "Invert"};
      if (*level) args.insert(args.end(), {"--png-compression", level});
      const HostRun run = Host(dir, args);
      ASSERT_EQ(run.status, 0) << c.name << " " << level << ": " << run.err;
      const QImage result = QImage(QString::fromStdString(out)).convertToFormat(QImage::Format_ARGB32);
      ASSERT_EQ(result.size(), input.size()) << c.name;
      // Mismatching pixels are counted rather than reported one by one, so each case and level
      // fails with at most one message.
      int wrong = 0;
      for (int y = 0; y < input.height(); ++y) {
        for (int x = 0; x < input.width(); ++x) {
          const QColor a = input.pixelColor(x, y);
          const QColor b = result.pixelColor(x, y);
          if (std::abs(b.red() - (255 - a.red())) > 1 || std::abs(b.green() - (255 - a.green())) > 1 ||
              std::abs(b.blue() - (255 - a.blue())) > 1 || b.alpha() != a.alpha())
            ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0) << c.name << " at level '" << level << "'";
    }
    // Level 0 stores the pixels as they are, level 9 compresses them.
    EXPECT_GT(std::filesystem::file_size(dir.File(std::string(c.name) + "-0.png")),
              std::filesystem::file_size(dir.File(std::string(c.name) + "-9.png")))
        << c.name;
  }
}

// With no --in, the host renders the bundled example.png, the same file this test loads for
// comparison.
TEST(Render2DDemoTest, DefaultJobRendersTheBundledImage) {
  ::pendrel::test::TempDir dir;
  const std::string out = dir.File("bundled.png");
  const HostRun run = Host(dir, {"render", "--out", out});
  ASSERT_EQ(run.status, 0) << run.err;
  const QImage bundled(QString::fromStdString(std::string(PENDREL_TEST_APP_DATA_DIR) + "/example.png"));
  const QImage result(QString::fromStdString(out));
  ASSERT_FALSE(bundled.isNull());
  ASSERT_EQ(result.size(), bundled.size());
  // Only the bottom-right pixel's red and green are compared, enough to show the bundled image was
  // inverted.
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
  // Each case is one bad input: a missing, non-image or folder input, an unknown effect name or
  // id, a bad --set, a non-2D effect, a bad time, an unwritable output, a missing plug-in folder,
  // missing or empty arguments, or a PNG compression that is out of range, not a number or given
  // for a JPEG output.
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
      {"render", "--in", "", "--out", out},
      {"render", "--in", in, "--out", out, "--png-compression", "10"},
      {"render", "--in", in, "--out", out, "--png-compression", "fast"},
      {"render", "--in", in, "--out", dir.File("out.jpg"), "--png-compression", "9"},
  };
  for (const auto& args : cases) {
    const HostRun run = Host(dir, args);
    // The last argument labels each failure message.
    std::string line = args.back();
    EXPECT_NE(run.status, 0) << line;
    // Standard error must start with the "pendrel-host: " prefix, and by the next check hold
    // exactly one newline, so a refusal is one line.
    EXPECT_EQ(run.err.find("pendrel-host: "), 0u) << line << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << line << ": " << run.err;
    // No output is left under any of the output names the cases use.
    EXPECT_FALSE(std::filesystem::exists(out)) << line;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.unknownformat"))) << line;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.jpg"))) << line;
  }
  // Nothing but the files this test made is left behind.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  // After all the cases the folder holds only these four names, so no failed run leaves a partial
  // or temporary file behind.
  EXPECT_EQ(left, (std::vector<std::string>{"garbage.png", "in.png", "stderr.txt", "stdout.txt"}));
}

}  // namespace
