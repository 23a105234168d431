// The example host rendering pictures through OpenFX bundles, run as a user
// runs it: "OFX Invert" on CPU images with its rows over worker threads,
// "OFX Rectangle" drawing what --set asks for, "OFX GL Invert" through
// clipLoadTexture and GL, the Tint example and the Wipe transition. The bundles trace on
// standard output when PENDREL_BUNDLE_TRACE is set.
#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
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

// Rows of varied colour with a translucent column, so that orientation and
// alpha show.
QImage OFXRenderPicture(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixelColor(x, y, QColor((x * 23) % 256, (y * 41) % 256, (x * y * 7) % 256, x == 0 ? 128 : 255));
  return image;
}

class ExampleHostOFXRender : public ::testing::Test, protected ofxtest::ScanFolders {
 protected:
  ExampleHostOFXRender() { setenv("PENDREL_BUNDLE_TRACE", "1", 1); }
  ~ExampleHostOFXRender() override { unsetenv("PENDREL_BUNDLE_TRACE"); }

  std::string Input(int width = 12, int height = 8) {
    const std::string in = dir.File("in.png");
    EXPECT_TRUE(OFXRenderPicture(width, height).save(QString::fromStdString(in)));
    return in;
  }
  HostRun Render(const std::string& effect, const std::string& in, const std::string& out,
                 const std::vector<std::string>& settings = {}) {
    std::vector<std::string> args = {"render", "--plugins", plugins, "--effect", effect, "--in", in, "--out", out};
    for (const std::string& s : settings) {
      args.push_back("--set");
      args.push_back(s);
    }
    return Host(dir, args);
  }
  static QImage Read(const std::string& path) {
    return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_ARGB32);
  }
};

// Opaque pixels, where premultiplication changes nothing.
void ExpectInvertedOpaque(const QImage& input, const QImage& result) {
  ASSERT_EQ(result.size(), input.size());
  for (int y = 0; y < input.height(); ++y) {
    for (int x = 1; x < input.width(); ++x) {
      const QColor a = input.pixelColor(x, y), b = result.pixelColor(x, y);
      EXPECT_NEAR(b.red(), 255 - a.red(), 1) << x << "," << y;
      EXPECT_NEAR(b.green(), 255 - a.green(), 1) << x << "," << y;
      EXPECT_NEAR(b.blue(), 255 - a.blue(), 1) << x << "," << y;
      EXPECT_EQ(b.alpha(), 255) << x << "," << y;
    }
    EXPECT_NEAR(result.pixelColor(0, y).alpha(), 128, 1) << "alpha kept, row " << y;
  }
}

TEST_F(ExampleHostOFXRender, InvertOnWorkerThreadsEqualsOneWorker) {
  CopyBundle("invert", plugins, "invert");
  const std::string in = Input();
  HostRun run = Render("OFX Invert", in, dir.File("four.png"));
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  ExpectInvertedOpaque(Read(in), Read(dir.File("four.png")));
  // Four workers, each on a thread of its own.
  std::set<std::string> threads;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("worker=", 0) == 0) threads.insert(line.substr(line.find(" thread=")));
  EXPECT_EQ(threads.size(), 4u) << run.out;

  run = Render("OFX Invert", in, dir.File("one.png"), {"workers=1"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("worker=0 "), std::string::npos);
  EXPECT_EQ(run.out.find("worker=1 "), std::string::npos) << run.out;
  EXPECT_EQ(Read(dir.File("one.png")), Read(dir.File("four.png")));
}

TEST_F(ExampleHostOFXRender, RectangleAsSet) {
  CopyBundle("rectangle", plugins, "rectangle");
  const int width = 16, height = 10;
  const std::string in = Input(width, height);
  const HostRun run =
      Render("OFX Rectangle", in, dir.File("rect.png"), {"colour=0,0,1,1", "position=3,2", "size:_x=5", "size:_y=4"});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  const QImage result = Read(dir.File("rect.png"));
  ASSERT_EQ(result.size(), QSize(width, height));
  // Lower-left corner at (3, 2) from the bottom (the host hands the plug-in
  // the pixel centre, 3.5, 2.5), 5 x 4; the file's rows go down.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int up = height - 1 - y;
      const bool inside = x >= 3 && x < 8 && up >= 2 && up < 6;
      EXPECT_EQ(result.pixelColor(x, y), inside ? QColor(0, 0, 255, 255) : QColor(0, 0, 0, 0)) << x << "," << y;
    }
  }
}

TEST_F(ExampleHostOFXRender, GLInvertEqualsTheCPUInvert) {
  CopyBundle("invert", plugins, "invert");
  CopyBundle("glinvert", plugins, "glinvert");
  const std::string in = Input();
  HostRun run = Render("OFX GL Invert", in, dir.File("gl.png"));
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  EXPECT_NE(run.out.find("opengl=1\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("clipLoadTexture=0\n"), std::string::npos) << run.out;
  run = Render("OFX Invert", in, dir.File("cpu.png"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Read(dir.File("gl.png")), Read(dir.File("cpu.png")));
}

TEST_F(ExampleHostOFXRender, TintMakesARedPictureWithTheInputsAlpha) {
  const std::string in = Input();
  const std::string out = dir.File("tinted.png");
  const HostRun run = Host(dir, {"render", "--plugins", PENDREL_EXAMPLES_DIR, "--effect", "Tint", "--in", in,
                                 "--out", out, "--set", "amount=1", "--set", "colour=1,0,0"});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  const QImage input = Read(in), result = Read(out);
  ASSERT_EQ(result.size(), input.size());
  for (int y = 0; y < input.height(); ++y) {
    for (int x = 0; x < input.width(); ++x) {
      const QColor c = result.pixelColor(x, y);
      EXPECT_EQ(c.alpha(), input.pixelColor(x, y).alpha()) << x << "," << y;
      EXPECT_NEAR(c.red(), 255, 1) << x << "," << y;
      EXPECT_EQ(c.green(), 0) << x << "," << y;
      EXPECT_EQ(c.blue(), 0) << x << "," << y;
    }
  }
}

// Multiply mode, chosen by its text: each channel scaled by the colour's.
TEST_F(ExampleHostOFXRender, TintMultipliesThePictureByTheColour) {
  QImage input(12, 5, QImage::Format_ARGB32);
  for (int y = 0; y < input.height(); ++y)
    for (int x = 0; x < input.width(); ++x) input.setPixelColor(x, y, QColor(x * 21, 40 + y * 50, 200, 255));
  const std::string in = dir.File("opaque.png"), out = dir.File("multiplied.png");
  ASSERT_TRUE(input.save(QString::fromStdString(in)));
  const HostRun run = Host(dir, {"render", "--plugins", PENDREL_EXAMPLES_DIR, "--effect", "Tint", "--in", in, "--out",
                                 out, "--set", "amount=1", "--set", "colour=1,0.5,0", "--set", "mode=Multiply"});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  const QImage result = Read(out);
  ASSERT_EQ(result.size(), input.size());
  for (int y = 0; y < input.height(); ++y) {
    for (int x = 0; x < input.width(); ++x) {
      const QColor a = input.pixelColor(x, y), c = result.pixelColor(x, y);
      EXPECT_NEAR(c.red(), a.red(), 1) << x << "," << y;
      EXPECT_NEAR(c.green(), a.green() * 0.5, 1) << x << "," << y;
      EXPECT_EQ(c.blue(), 0) << x << "," << y;
      EXPECT_EQ(c.alpha(), 255) << x << "," << y;
    }
  }
}

// Opaque, so that the file's premultiplication changes nothing.
QImage OFXWipePicture(int width, int height, int seed) {
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixelColor(x, y, QColor((x * 23 + seed) % 256, (y * 41 + seed) % 256, (x * y * 7 + seed) % 256, 255));
  return image;
}

TEST_F(ExampleHostOFXRender, WipeShowsTheIncomingPictureLeftOfItsEdge) {
  const int width = 16, height = 6;
  const std::string from = dir.File("from.png"), to = dir.File("to.png");
  ASSERT_TRUE(OFXWipePicture(width, height, 0).save(QString::fromStdString(from)));
  ASSERT_TRUE(OFXWipePicture(width, height, 100).save(QString::fromStdString(to)));
  const QImage a = Read(from), b = Read(to);
  struct Case {
    const char* timeMs;
    int edge;  // first column of the outgoing picture
  };
  for (const Case& c : {Case{"500", width / 2}, Case{"250", width / 4}}) {
    const std::string out = dir.File(std::string("wipe") + c.timeMs + ".png");
    const HostRun run = Host(dir, {"render", "--plugins", PENDREL_EXAMPLES_DIR, "--effect", "Wipe", "--in", from,
                                   "--to", to, "--time", c.timeMs, "--set", "softness=0", "--out", out});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    const QImage result = Read(out);
    ASSERT_EQ(result.size(), a.size());
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        EXPECT_EQ(result.pixelColor(x, y), x < c.edge ? b.pixelColor(x, y) : a.pixelColor(x, y))
            << c.timeMs << " ms at " << x << "," << y;
  }
}

// The sequence runs at 25 frames a second: the action time is the frame
// within the transition nearest --time, the progress that frame's share of
// the transition's 25 frames.
TEST_F(ExampleHostOFXRender, TransitionActionTimeIsTheFrameWithinTheTransition) {
  CopyBundle("crossfade", plugins, "crossfade");
  const std::string from = Input(4, 2), to = dir.File("to.png");
  ASSERT_TRUE(OFXRenderPicture(4, 2).save(QString::fromStdString(to)));
  struct Case {
    const char* timeMs;
    const char* frame;
    const char* progress;
  };
  for (const Case& c : {Case{"0", "0", "0"}, Case{"500", "13", "0.52"}, Case{"260", "7", "0.28"},
                        Case{"1000", "25", "1"}}) {
    const HostRun run = Host(dir, {"render", "--plugins", plugins, "--effect", "OFX Crossfade", "--in", from, "--to",
                                   to, "--time", c.timeMs, "--out", dir.File("fade.png")});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_NE(run.out.find(std::string("time.OfxImageEffectActionRender=") + c.frame + "\n"), std::string::npos)
        << c.timeMs << " ms:\n" << run.out;
    EXPECT_NE(run.out.find(std::string("transition=") + c.progress + "\n"), std::string::npos)
        << c.timeMs << " ms:\n" << run.out;
  }
}

}  // namespace
}  // namespace kavo::pendrel
