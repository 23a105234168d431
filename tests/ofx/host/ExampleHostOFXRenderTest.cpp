// The example host rendering pictures through OpenFX bundles, run as a user
// runs it: "OFX Invert" on CPU images with its rows over worker threads,
// "OFX Rectangle" drawing what --set asks for, "OFX GL Invert" through
// clipLoadTexture and GL, the Tint example and the Wipe transition. The bundles trace on
// standard output when PENDREL_BUNDLE_TRACE is set.
#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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

// An overlay drawn as most published ones draw, with glColor3f and GL_LINES
// and no texture of its own: its line comes out in its own colour, opaque,
// on its row only, over the render's output, whatever texture state the
// render left. An effect without an overlay is refused.
TEST_F(ExampleHostOFXRender, OverlayLinesComeOutInTheirOwnColour) {
  CopyBundle("invert_red_line", plugins, "redline");
  CopyBundle("invert", plugins, "invert");
  const int width = 16, height = 10;
  const std::string in = dir.File("grey.png");
  QImage grey(width, height, QImage::Format_ARGB32);
  grey.fill(QColor(128, 128, 128, 255));
  ASSERT_TRUE(grey.save(QString::fromStdString(in)));
  struct Case {
    std::vector<std::string> extra;
    bool line;
  };
  for (const Case& c : {Case{{"--overlay"}, true}, Case{{}, false}, Case{{"--depth", "32", "--overlay"}, true}}) {
    const std::string out = dir.File("line.png");
    std::vector<std::string> args = {"render", "--plugins", plugins, "--effect", "OFX Red Line", "--in", in,
                                     "--out", out};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const HostRun run = Host(dir, args);
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    const QImage result = Read(out);
    ASSERT_EQ(result.size(), QSize(width, height));
    // The canonical row y = 2.5 is the third from the bottom; the file's
    // rows go down.
    const int lineRow = height - 1 - 2;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const QColor expected = c.line && y == lineRow ? QColor(255, 0, 0, 255) : QColor(127, 127, 127, 255);
        EXPECT_EQ(result.pixelColor(x, y), expected) << x << "," << y << " " << c.extra.size();
      }
    }
  }
  const HostRun none = Host(dir, {"render", "--plugins", plugins, "--effect", "OFX Invert", "--in", in, "--out",
                                  dir.File("none.png"), "--overlay"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "pendrel-host: render: OFX Invert has no overlay to draw\n");
}

// An overlay that sets its own blending, GL_SRC_ALPHA and
// GL_ONE_MINUS_SRC_ALPHA for alpha too, over an opaque picture: its
// three-quarters red line and blue column show as a viewer shows them, and
// every pixel stays opaque, where they cross too.
TEST_F(ExampleHostOFXRender, OverlaysThatBlendThemselvesLeaveOpaquePicturesOpaque) {
  CopyBundle("invert_blended_lines", plugins, "blended");
  const int width = 16, height = 10;
  const std::string in = dir.File("grey.png");
  QImage grey(width, height, QImage::Format_ARGB32);
  grey.fill(QColor(128, 128, 128, 255));
  ASSERT_TRUE(grey.save(QString::fromStdString(in)));
  for (const char* depth : {"8", "32"}) {
    SCOPED_TRACE(depth);
    const std::string out = dir.File("blended.png");
    const HostRun run = Host(dir, {"render", "--plugins", plugins, "--effect", "OFX Blended Lines", "--in", in,
                                   "--out", out, "--overlay", "--depth", depth});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    const QImage result = Read(out);
    ASSERT_EQ(result.size(), QSize(width, height));
    const int lineRow = height - 1 - 2, column = 2;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const QColor got = result.pixelColor(x, y);
        EXPECT_EQ(got.alpha(), 255) << x << "," << y;
        // The inverted grey, with the lines blended over it at 3/4.
        QColor want(127, 127, 127);
        if (y == lineRow) want = QColor(223, 32, 32);
        if (x == column) want = QColor(want.red() / 4, want.green() / 4, 191 + want.blue() / 4);
        EXPECT_NEAR(got.red(), want.red(), 2) << x << "," << y;
        EXPECT_NEAR(got.green(), want.green(), 2) << x << "," << y;
        EXPECT_NEAR(got.blue(), want.blue(), 2) << x << "," << y;
      }
    }
  }
}

// A plug-in that says why its render fails, through a persistent error
// message or a posted one: its words follow the code on the one error line.
// Saying nothing gives the bare line.
TEST_F(ExampleHostOFXRender, AFailingPlugInsOwnMessageIsShown) {
  CopyBundle("invert_complains", plugins, "complains");
  const std::string in = Input();
  const std::string said = "pendrel-host: render: OFX Complains failed with code -7: needs a background input\n";
  struct Case {
    const char* complaint;
    std::string err;
  };
  for (const Case& c : {Case{"complaint=1", said}, Case{"complaint=2", said},
                        Case{"complaint=0", "pendrel-host: render: OFX Complains failed with code -7\n"}}) {
    const HostRun run = Render("OFX Complains", in, dir.File("out.png"), {c.complaint});
    EXPECT_EQ(run.status, 1) << c.complaint;
    EXPECT_EQ(run.err, c.err) << c.complaint;
    EXPECT_NE(run.out.find("complaint="), std::string::npos) << "the render ran: " << run.out;
  }
  // A transition, the same.
  CopyBundle("crossfade_complains", plugins, "crossfade");
  const HostRun run = Host(dir, {"render", "--plugins", plugins, "--effect", "OFX Crossfade Complains", "--in", in,
                                 "--to", in, "--time", "500", "--out", dir.File("out.png")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "pendrel-host: render: OFX Crossfade Complains failed with code -7: needs a background input\n");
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

// 40 x 30: rows 0 to 2 opaque, below them alpha ramping from 64 at the
// left to 220 at the right; colours vary along both axes.
QImage OFXAlphaRampPicture() {
  QImage image(40, 30, QImage::Format_ARGB32);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      image.setPixelColor(x, y, QColor((x * 6 + y) % 256, (y * 8) % 256, 200 - x * 4, y < 3 ? 255 : 64 + x * 4));
  return image;
}

// An effect's straight result for a straight input pixel.
using StraightEffect = QColor (*)(const QColor&);

// The engine hands effects premultiplied pictures and writes their results
// straight: filters that honour that (a published OpenFX filter
// un-premultiplying, the native Invert drawing a - c, Tint mixing straight
// colour) give the straight answer wherever alpha is not tiny, and the same
// bytes as ever where the picture is opaque.
TEST_F(ExampleHostOFXRender, FiltersOverTranslucentPicturesGiveTheirStraightAnswer) {
  CopyBundle("invert_premultiplied", plugins, "invert_premultiplied");
  const std::string in = dir.File("ramp.png");
  ASSERT_TRUE(OFXAlphaRampPicture().save(QString::fromStdString(in)));
  const QImage input = Read(in);
  const StraightEffect invert = [](const QColor& c) {
    return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue(), c.alpha());
  };
  // Tint at half its amount towards red, as a straight mix.
  const StraightEffect tint = [](const QColor& c) {
    const auto mix = [](int v, double to) { return static_cast<int>(v * 0.5 + to * 255.0 * 0.5 + 0.5); };
    return QColor(mix(c.red(), 1.0), mix(c.green(), 0.0), mix(c.blue(), 0.0), c.alpha());
  };
  struct Case {
    const char* effect;
    bool examples;  // from the examples folder, else the test bundles
    std::vector<std::string> settings;
    StraightEffect expected;
  } cases[] = {
      {"OFX Premultiplied Invert", false, {}, invert},
      {"Invert", true, {}, invert},
      {"Tint", true, {"amount=0.5", "colour=1,0,0"}, tint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    const std::string out = dir.File("result.png");
    std::filesystem::remove(out);
    std::vector<std::string> args = {"render", "--plugins", c.examples ? PENDREL_EXAMPLES_DIR : plugins, "--effect",
                                     c.effect, "--in", in, "--out", out};
    for (const std::string& setting : c.settings) {
      args.push_back("--set");
      args.push_back(setting);
    }
    const HostRun run = Host(dir, args);
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    const QImage result = Read(out);
    ASSERT_EQ(result.size(), input.size());
    for (int y = 0; y < input.height(); ++y) {
      for (int x = 0; x < input.width(); ++x) {
        const QColor want = c.expected(input.pixelColor(x, y)), got = result.pixelColor(x, y);
        const int tolerance = want.alpha() == 255 ? 0 : 3;
        EXPECT_EQ(got.alpha(), want.alpha()) << x << "," << y;
        EXPECT_NEAR(got.red(), want.red(), tolerance) << x << "," << y;
        EXPECT_NEAR(got.green(), want.green(), tolerance) << x << "," << y;
        EXPECT_NEAR(got.blue(), want.blue(), tolerance) << x << "," << y;
      }
    }
  }
}

// Faint pictures through an effect that changes nothing (an identity
// answer, which the host copies): at 16 and 32 bits the picture is
// multiplied by alpha and divided again in float, so its straight colour
// comes back within a level wherever alpha is at least 2; at 8 bits within
// what 8-bit premultiplied storage holds.
TEST_F(ExampleHostOFXRender, DeepRendersKeepTheStraightColourOfFaintPixels) {
  CopyBundle("invert_identity", plugins, "identity");
  const int alphas[] = {255, 64, 13, 2};
  const int width = 24, height = 4;
  QImage input(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      input.setPixelColor(x, y, QColor((x * 37 + 11) % 256, (x * 91 + 40) % 256, 255 - x * 9, alphas[y]));
  const std::string in = dir.File("faint.png");
  ASSERT_TRUE(input.save(QString::fromStdString(in)));
  for (const char* depth : {"8", "16", "32"}) {
    SCOPED_TRACE(depth);
    const std::string out = dir.File(std::string("faint") + depth + ".png");
    const HostRun run = Host(dir, {"render", "--plugins", plugins, "--effect", "OFX Invert", "--in", in, "--out", out,
                                   "--depth", depth});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    // The host's own lines only: no empty shader logs among them.
    EXPECT_EQ(run.out.find("\n\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.front(), '\n') << run.out;
    const QImage result = Read(out);
    ASSERT_EQ(result.size(), input.size());
    for (int y = 0; y < height; ++y) {
      const int a = alphas[y];
      // Rounding to a premultiplied byte and back: half a step of 255 / a,
      // then the rounding of the straight value.
      const double bound = std::string(depth) == "8" ? 0.5 * 255.0 / a + 1.0 : 1.0;
      for (int x = 0; x < width; ++x) {
        const QColor want = input.pixelColor(x, y), got = result.pixelColor(x, y);
        EXPECT_EQ(got.alpha(), a) << x << "," << y;
        EXPECT_LE(std::abs(got.red() - want.red()), bound) << x << "," << y;
        EXPECT_LE(std::abs(got.green() - want.green()), bound) << x << "," << y;
        EXPECT_LE(std::abs(got.blue() - want.blue()), bound) << x << "," << y;
      }
    }
  }
}

// What an OpenFX filter reads of a picture with alpha 128 is its colour
// premultiplied, and the image says so.
TEST_F(ExampleHostOFXRender, SourceImagesHoldPremultipliedColourAsLabelled) {
  CopyBundle("invert_premultiplied", plugins, "invert_premultiplied");
  const std::string in = dir.File("half.png");
  QImage half(6, 4, QImage::Format_ARGB32);
  half.fill(QColor(200, 101, 30, 128));
  ASSERT_TRUE(half.save(QString::fromStdString(in)));
  const HostRun run = Render("OFX Premultiplied Invert", in, dir.File("out.png"));
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  EXPECT_NE(run.out.find("source.premultiplication=OfxImageAlphaPremultiplied\n"), std::string::npos) << run.out;
  const size_t at = run.out.find("source.first=");
  ASSERT_NE(at, std::string::npos) << run.out;
  int r = -1, g = -1, b = -1, a = -1;
  ASSERT_EQ(std::sscanf(run.out.c_str() + at, "source.first=%d,%d,%d,%d", &r, &g, &b, &a), 4);
  EXPECT_NEAR(r, 200 * 128 / 255.0, 1);
  EXPECT_NEAR(g, 101 * 128 / 255.0, 1);
  EXPECT_NEAR(b, 30 * 128 / 255.0, 1);
  EXPECT_EQ(a, 128);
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

// Whether `got` is `want` within what 8-bit premultiplied storage holds of
// its colour (one level where opaque).
void ExpectSamePicture(const QImage& want, const QImage& got, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (int y = 0; y < want.height(); ++y) {
    for (int x = 0; x < want.width(); ++x) {
      const QColor a = want.pixelColor(x, y), b = got.pixelColor(x, y);
      const double bound = a.alpha() == 255 ? 1.0 : 0.5 * 255.0 / a.alpha() + 1.0;
      EXPECT_LE(std::abs(b.alpha() - a.alpha()), 1) << what << " at " << x << "," << y;
      EXPECT_LE(std::abs(b.red() - a.red()), bound) << what << " at " << x << "," << y;
      EXPECT_LE(std::abs(b.green() - a.green()), bound) << what << " at " << x << "," << y;
      EXPECT_LE(std::abs(b.blue() - a.blue()), bound) << what << " at " << x << "," << y;
    }
  }
}

// What `render` promises an effect of a still picture, row by row: the
// picture at every frame it asks for (averaging time - 1, time and time + 1
// gives the picture, whether the frames were announced or asked for during
// the render, at the first frame too); nothing outside the region the
// effect declares, whatever it left there; the depths the effect chose for
// its output and its source, converted both ways, at each texture depth.
TEST_F(ExampleHostOFXRender, StillPicturesRegionsAndClipDepthsAsPromised) {
  for (const char* bundle : {"checks_frames", "checks_frames_on_demand", "checks_region", "checks_depth"})
    CopyBundle(bundle, plugins, bundle);
  const int width = 12, height = 8;
  const std::string in = Input(width, height);
  const QImage input = Read(in);
  // Region rows: the effect's rectangle, x1, y1, x2, y2 in canonical pixels
  // (rows from the bottom); everything else transparent.
  struct Region {
    int x1, y1, x2, y2;
  };
  struct Case {
    const char* effect;
    std::vector<std::string> options;
    Region region;  // the whole picture unless given
  };
  const Region whole{0, 0, width, height};
  std::vector<Case> cases = {
      {"OFX Frame Average", {"--time", "1000"}, whole},
      {"OFX Frame Average", {"--time", "0"}, whole},
      {"OFX Frame Average", {"--time", "1000", "--depth", "32"}, whole},
      {"OFX Frame Average On Demand", {"--time", "1000"}, whole},
      {"OFX Region", {}, {3, 2, 9, 6}},
      {"OFX Region", {"--depth", "32"}, {3, 2, 9, 6}},
      {"OFX Region", {"--set", "x1=-4", "--set", "y1=5", "--set", "x2=7", "--set", "y2=20"}, {0, 5, 7, 8}},
      {"OFX Region", {"--set", "x1=20", "--set", "x2=30"}, {0, 0, 0, 0}},
  };
  for (const char* output : {"8", "16", "32"})
    for (const char* depth : {"8", "16", "32"})
      cases.push_back({"OFX Depth Converter", {"--set", std::string("output=") + output, "--depth", depth}, whole});
  for (const char* source : {"8", "16", "32"}) {
    cases.push_back(
        {"OFX Depth Converter", {"--set", "output=8", "--set", std::string("source=") + source, "--depth", "16"}, whole});
  }
  for (const Case& c : cases) {
    std::string what = c.effect;
    for (const std::string& o : c.options) what += " " + o;
    const std::string out = dir.File("checked.png");
    std::filesystem::remove(out);
    std::vector<std::string> args = {"render", "--plugins", plugins, "--effect", c.effect, "--in", in, "--out", out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const HostRun run = Host(dir, args);
    ASSERT_EQ(run.status, 0) << what << "\n" << run.err << run.out;
    QImage want = input;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int up = height - 1 - y;
        if (x < c.region.x1 || x >= c.region.x2 || up < c.region.y1 || up >= c.region.y2)
          want.setPixelColor(x, y, QColor(0, 0, 0, 0));
      }
    }
    const QImage got = Read(out);
    // Transparent pixels have no colour to compare.
    QImage seen = got;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (want.pixelColor(x, y).alpha() == 0 && got.pixelColor(x, y).alpha() == 0)
          seen.setPixelColor(x, y, QColor(0, 0, 0, 0));
    ExpectSamePicture(want, seen, what);
    if (std::string(c.effect) == "OFX Depth Converter") {
      // The images carried the depths asked for: the source the texture's
      // unless the effect asked for its own, the output the effect's.
      const std::string option = c.options[1];
      const std::string texture = c.options.back();
      std::string source = texture;
      if (c.options.size() == 6) source = c.options[3].substr(std::string("source=").size());
      const std::string depths = "depths=" + source + "," + option.substr(std::string("output=").size()) + "\n";
      EXPECT_NE(run.out.find(depths), std::string::npos) << what << "\n" << run.out;
    }
  }

  // The region on a composition layer: the same pixels, nothing beside them.
  ASSERT_TRUE(input.save(QString::fromStdString(dir.File("picture.png"))));
  const std::string project = dir.File("region.pendrel");
  std::ofstream(project)
      << "<PendrelProject Version=\"1\" Name=\"Region\"><Assets>"
         "<Image ID=\"11111111-2222-4333-8444-5555555555e1\" Name=\"Picture\" Path=\"picture.png\"/>"
         "<Composition ID=\"11111111-2222-4333-8444-5555555555e2\" Name=\"Main\" Width=\"12\" Height=\"8\" "
         "FrameRate=\"25\" Frames=\"10\"><Layers>"
         "<AssetLayer ID=\"11111111-2222-4333-8444-5555555555e3\" Name=\"Picture\" "
         "Asset=\"11111111-2222-4333-8444-5555555555e1\" Start=\"0\" End=\"10\">"
         "<Effect Plugin=\"net.pendrel.test.checks.region\"><PropertyManager Version=\"7\"></PropertyManager>"
         "</Effect></AssetLayer></Layers></Composition></Assets></PendrelProject>";
  const std::string composed = dir.File("composed.png");
  const HostRun run = Host(dir, {"compose", project, "--plugins", plugins, "--frame", "0", "--out", composed});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  QImage want = input;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (x < 3 || x >= 9 || height - 1 - y < 2 || height - 1 - y >= 6) want.setPixelColor(x, y, QColor(0, 0, 0, 0));
    }
  }
  ExpectSamePicture(want, Read(composed), "compose");
}

// A transition that averages each of its clips at time - 1, time and
// time + 1 and mixes the two halves: each still picture at every frame, at
// both depths and whether the frame is in the middle of the transition or
// near its ends.
TEST_F(ExampleHostOFXRender, TransitionsGetEachStillPictureAtEveryFrame) {
  CopyBundle("checks_frames_transition", plugins, "transition");
  const int width = 12, height = 8;
  const std::string from = dir.File("from.png"), to = dir.File("to.png");
  ASSERT_TRUE(OFXWipePicture(width, height, 0).save(QString::fromStdString(from)));
  ASSERT_TRUE(OFXWipePicture(width, height, 100).save(QString::fromStdString(to)));
  const QImage a = Read(from), b = Read(to);
  QImage want = a;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
      want.setPixelColor(x, y, QColor((p.red() + q.red() + 1) / 2, (p.green() + q.green() + 1) / 2,
                                      (p.blue() + q.blue() + 1) / 2, 255));
    }
  }
  for (const char* time : {"500", "40", "960"}) {
    for (const char* depth : {"8", "32"}) {
      const std::string what = std::string(time) + " ms, depth " + depth;
      const std::string out = dir.File("mixed.png");
      std::filesystem::remove(out);
      const HostRun run = Host(dir, {"render", "--plugins", plugins, "--effect", "OFX Frame Average Transition",
                                     "--in", from, "--to", to, "--time", time, "--depth", depth, "--out", out});
      ASSERT_EQ(run.status, 0) << what << "\n" << run.err << run.out;
      ExpectSamePicture(want, Read(out), what);
    }
  }
}

// A parameter the plug-in declares secret is listed, marked "(hidden)", and
// --set still reaches it.
TEST_F(ExampleHostOFXRender, InfoMarksSecretParametersHiddenAndSetStillTakesThem) {
  CopyBundle("checks_secret", plugins, "secret");
  const HostRun info = Host(dir, {"info", "--plugins", plugins, "OFX Secret"});
  ASSERT_EQ(info.status, 0) << info.err << info.out;
  std::map<std::string, std::string> rows;
  std::istringstream lines(info.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    rows[name] = line;
  }
  ASSERT_TRUE(rows.count("amount")) << info.out;
  EXPECT_EQ(rows["amount"].find("(hidden)"), std::string::npos) << info.out;
  ASSERT_TRUE(rows.count("centreChanged")) << info.out;
  EXPECT_NE(rows["centreChanged"].find("bool (hidden)"), std::string::npos) << info.out;
  ASSERT_TRUE(rows.count("format")) << info.out;
  EXPECT_NE(rows["format"].find("float (hidden)"), std::string::npos) << info.out;

  const std::string in = Input(4, 2);
  const HostRun run = Render("OFX Secret", in, dir.File("secret.png"), {"centreChanged=true", "format=5"});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  EXPECT_NE(run.out.find("centreChanged=1 format=5\n"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace kavo::pendrel
