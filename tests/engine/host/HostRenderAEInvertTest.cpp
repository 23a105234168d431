// The example After Effects-style effect through the example host's render
// job at each texture depth: the picture inverted by the amount of its
// slider, and the plug-in's own account of the smart-render passes.
#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/engine/support/HostRun.h"
#include "tests/platform/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using kavo::pendrel::enginetest::Host;
using kavo::pendrel::enginetest::HostRun;
using kavo::pendrel::enginetest::ReadFile;

// Channels spread over the range, opaque: the invert is exact at each depth.
QImage AEInvertPicture() {
  QImage image(12, 6, QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixelColor(x, y, QColor(x * 23, y * 51, (x * y * 7) % 256));
  return image;
}

TEST(HostRenderAEInvert, InvertsAtEachDepthThroughBothSmartPasses) {
  ::pendrel::test::TempDir dir;
  const std::string in = dir.File("in.png");
  const std::string log = dir.File("plugin.log");
  const QImage input = AEInvertPicture();
  ASSERT_TRUE(input.save(QString::fromStdString(in)));
  ::pendrel::test::ScopedEnv logEnv("AE_INVERT_LOG", log.c_str());
  struct Case {
    const char* depth;
    const char* amount;  // null: the default, 100
  } cases[] = {{"8", nullptr}, {"16", "50"}, {"32", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.depth) + (c.amount ? " at half" : ""));
    std::remove(log.c_str());
    const std::string out = dir.File(std::string("out") + c.depth + (c.amount ? "h" : "") + ".png");
    std::vector<std::string> args = {"render", "--in", in, "--out", out, "--effect", "AE Invert", "--depth", c.depth};
    if (c.amount) args.insert(args.end(), {"--set", std::string("Amount=") + c.amount});
    const HostRun run = Host(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    const QImage result = QImage(QString::fromStdString(out)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(result.size(), input.size());
    int wrong = 0;
    for (int y = 0; y < input.height(); ++y)
      for (int x = 0; x < input.width(); ++x) {
        const QColor a = input.pixelColor(x, y);
        const QColor b = result.pixelColor(x, y);
        // Half way every channel meets at mid-grey.
        const int r = c.amount ? 128 : 255 - a.red(), g = c.amount ? 128 : 255 - a.green(),
                  bl = c.amount ? 128 : 255 - a.blue();
        if (std::abs(b.red() - r) > 1 || std::abs(b.green() - g) > 1 || std::abs(b.blue() - bl) > 1 ||
            b.alpha() != 255)
          ++wrong;
      }
    EXPECT_EQ(wrong, 0);
    const std::string expected = std::string("smart pre-render bitdepth=") + c.depth +
                                 "\ncheckout input 12x6\nsmart render bitdepth=" + c.depth +
                                 (c.amount ? " amount=0.500" : " amount=1.000") + "\ndelete pre-render data\n";
    EXPECT_EQ(ReadFile(log), expected);
  }
}

TEST(HostRenderAEInvert, DepthMustBeEightSixteenOrThirtyTwo) {
  ::pendrel::test::TempDir dir;
  const std::string out = dir.File("out.png");
  for (const char* depth : {"24"}) {
    const HostRun run = Host(dir, {"render", "--out", out, "--depth", depth});
    EXPECT_EQ(run.status, 2) << depth;
    EXPECT_EQ(run.err, std::string("pendrel-host: render: --depth wants 8, 16 or 32 bits per channel, not '") +
                           depth + "'\n");
  }
}

// Each --set reaches the effect as a user's change, in order: turning
// Halve on makes the effect halve its amount, off doubles it again (at most
// 100), a later Amount stands; the picture shows the amount the effect
// wrote back last.
TEST(HostRenderAEInvert, TheHalveCheckboxRewritesTheAmountItIsToldOf) {
  ::pendrel::test::TempDir dir;
  const std::string in = dir.File("in.png");
  const std::string log = dir.File("plugin.log");
  const std::string out = dir.File("halved.png");
  const QImage input = AEInvertPicture();
  ASSERT_TRUE(input.save(QString::fromStdString(in)));
  ::pendrel::test::ScopedEnv logEnv("AE_INVERT_LOG", log.c_str());
  const HostRun run = Host(dir, {"render", "--in", in, "--out", out, "--effect", "AE Invert", "--set", "Halve=true",
                                 "--set", "Amount=70", "--set", "Halve=false", "--set", "Amount=60", "--set",
                                 "Halve=true"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Every value is in place before the first change is told of.
  EXPECT_EQ(ReadFile(log),
            "halve on: amount 60.000 -> 30.000\nhalve off: amount 70.000 -> 100.000\n"
            "halve on: amount 60.000 -> 30.000\nsmart pre-render bitdepth=8\ncheckout input 12x6\n"
            "smart render bitdepth=8 amount=0.300\ndelete pre-render data\n");
  const QImage result = QImage(QString::fromStdString(out)).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(result.size(), input.size());
  auto inverted = [](int v) { return static_cast<int>(v + (255 - 2 * v) * 0.3 + 0.5); };
  int wrong = 0;
  for (int y = 0; y < input.height(); ++y)
    for (int x = 0; x < input.width(); ++x) {
      const QColor a = input.pixelColor(x, y);
      const QColor b = result.pixelColor(x, y);
      if (std::abs(b.red() - inverted(a.red())) > 1 || std::abs(b.green() - inverted(a.green())) > 1 ||
          std::abs(b.blue() - inverted(a.blue())) > 1 || b.alpha() != 255)
        ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

}  // namespace

namespace {

// The effect's overlay drawn over the output at its size: a frame one pixel
// in from the edge and a handle at the centre, the picture elsewhere.
TEST(HostRenderAEInvert, TheOverlayDrawsItsFrameAndCentreHandle) {
  ::pendrel::test::TempDir dir;
  const std::string in = dir.File("in.png");
  const std::string out = dir.File("overlay.png");
  QImage input(40, 30, QImage::Format_ARGB32);
  input.fill(QColor(20, 40, 60));
  ASSERT_TRUE(input.save(QString::fromStdString(in)));
  const HostRun run =
      Host(dir, {"render", "--in", in, "--out", out, "--effect", "AE Invert", "--set", "Amount=0", "--overlay"});
  ASSERT_EQ(run.status, 0) << run.err;
  const QImage result = QImage(QString::fromStdString(out)).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(result.size(), input.size());
  const auto near = [](QColor c, int r, int g, int b) {
    return std::abs(c.red() - r) <= 2 && std::abs(c.green() - g) <= 2 && std::abs(c.blue() - b) <= 2;
  };
  EXPECT_TRUE(near(result.pixelColor(20, 1), 255, 217, 0)) << "the frame's top edge";
  EXPECT_TRUE(near(result.pixelColor(1, 15), 255, 217, 0)) << "its left edge";
  EXPECT_TRUE(near(result.pixelColor(20, 15), 0, 204, 255)) << "the handle";
  EXPECT_TRUE(near(result.pixelColor(16, 11), 0, 204, 255));
  EXPECT_TRUE(near(result.pixelColor(8, 8), 20, 40, 60)) << "the picture";
  EXPECT_TRUE(near(result.pixelColor(25, 15), 20, 40, 60));
}

TEST(HostRenderAEInvert, InfoShowsTheAboutTextAndTheOptionsButton) {
  ::pendrel::test::TempDir dir;
  const HostRun run = Host(dir, {"info", "AE Invert"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Options button: Reset Count...\n"
                         "About: AE Invert 1.0: inverts its input by its Amount; an example effect of Pendrel.\n"),
            std::string::npos)
      << run.out;
}

}  // namespace
