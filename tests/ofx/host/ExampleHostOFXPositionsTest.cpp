// Positions of OpenFX parameters on the example host's two roads: "OFX
// Turn" turns and moves a picture about a centre whose default is the
// middle of the project given in normalised coordinates, as `render` and as
// the effect of the only layer of a composition of the picture's size; the
// pixels must be those of the picture turned by this file's own arithmetic,
// and the same on both roads. `info` shows positions as the plug-in reads
// them (pixels from the picture's bottom-left) and `--set` takes them so;
// "OFX Marker" draws its overlay's square at its normalised-default point.
#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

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

constexpr int kTurnW = 64;
constexpr int kTurnH = 48;

// Opaque, and no two pixels alike.
QImage TurnPicture() {
  QImage image(kTurnW, kTurnH, QImage::Format_ARGB32);
  for (int y = 0; y < kTurnH; ++y)
    for (int x = 0; x < kTurnW; ++x) image.setPixelColor(x, y, QColor(x * 4, y * 5, (x * 7 + y * 13) % 256));
  return image;
}

// A pixel by canonical coordinates (from the bottom-left; the file's rows
// go down).
QColor TurnUpAt(const QImage& image, int x, int up) { return image.pixelColor(x, image.height() - 1 - up); }

struct TurnCase {
  const char* label;
  double angle;
  bool centreSet;  // (20, 30), else the default
  int tx, ty;      // translate
};

// The source pixel the output pixel (x, up) shows, by the turn of `c`:
// exact for quarter turns about a whole-pixel centre; false outside the
// picture.
bool TurnSourceOf(const TurnCase& c, int x, int up, int& sx, int& sy) {
  const int cx = c.centreSet ? 20 : kTurnW / 2, cy = c.centreSet ? 30 : kTurnH / 2;
  if (c.angle == 0) {
    sx = x - c.tx;
    sy = up - c.ty;
  } else if (c.angle == 90) {
    sx = up - c.ty - cy + cx;
    sy = cx + cy + c.tx - x - 1;
  } else if (c.angle == 180) {
    sx = 2 * cx + c.tx - x - 1;
    sy = 2 * cy + c.ty - up - 1;
  } else {
    const double a = c.angle * M_PI / 180.0;
    const double dx = x + 0.5 - c.tx - cx, dy = up + 0.5 - c.ty - cy;
    sx = static_cast<int>(std::floor(std::cos(a) * dx + std::sin(a) * dy + cx));
    sy = static_cast<int>(std::floor(-std::sin(a) * dx + std::cos(a) * dy + cy));
  }
  return sx >= 0 && sx < kTurnW && sy >= 0 && sy < kTurnH;
}

bool TurnNear(const QColor& a, const QColor& b) {
  if (a.alpha() == 0 && b.alpha() == 0) return true;
  return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
         std::abs(a.blue() - b.blue()) <= 1 && std::abs(a.alpha() - b.alpha()) <= 1;
}

// Pixels of `result` unlike the picture turned as `c` says.
int UnlikeTheTurn(const TurnCase& c, const QImage& picture, const QImage& result) {
  int unlike = 0;
  for (int up = 0; up < kTurnH; ++up)
    for (int x = 0; x < kTurnW; ++x) {
      int sx = 0, sy = 0;
      const QColor want = TurnSourceOf(c, x, up, sx, sy) ? TurnUpAt(picture, sx, sy) : QColor(0, 0, 0, 0);
      if (!TurnNear(TurnUpAt(result, x, up), want)) ++unlike;
    }
  return unlike;
}

int TurnUnlike(const QImage& a, const QImage& b) {
  int unlike = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) unlike += TurnNear(a.pixelColor(x, y), b.pixelColor(x, y)) ? 0 : 1;
  return unlike;
}

std::string TurnNumber(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// One property of a project file's effect: a float, or a point.
std::string TurnFloatProperty(const std::string& name, double v) {
  return "<Prop Spatial=\"0\" CanInterpT=\"1\" Type=\"0\"><Name>" + name + "</Name><Default V=\"2\"><f>0</f></Default>"
         "<Static V=\"2\"><f>" + TurnNumber(v) + "</f></Static></Prop>";
}
std::string TurnPointProperty(const std::string& name, double x, double y) {
  return "<Prop Spatial=\"0\" CanInterpT=\"1\" Type=\"0\"><Name>" + name + "</Name><Default V=\"8\"><p2>0 0</p2>"
         "</Default><Static V=\"8\"><p2>" + TurnNumber(x) + " " + TurnNumber(y) + "</p2></Static></Prop>";
}

class ExampleHostOFXPositions : public ::testing::Test, protected ofxtest::ScanFolders {
 protected:
  ExampleHostOFXPositions() {
    setenv("PENDREL_BUNDLE_TRACE", "1", 1);
    CopyBundle("turn", plugins, "turn");
    EXPECT_TRUE(TurnPicture().save(QString::fromStdString(dir.File("picture.png"))));
  }
  ~ExampleHostOFXPositions() override { unsetenv("PENDREL_BUNDLE_TRACE"); }

  static QImage Read(const std::string& path) {
    return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_ARGB32);
  }

  QImage Render(const TurnCase& c, HostRun& run) {
    const std::string out = dir.File("render.png");
    std::remove(out.c_str());
    std::vector<std::string> args = {"render", "--plugins", plugins, "--effect", "OFX Turn", "--in",
                                     dir.File("picture.png"), "--out", out, "--set", "angle=" + TurnNumber(c.angle)};
    if (c.centreSet) args.insert(args.end(), {"--set", "centre=20,30"});
    if (c.tx != 0 || c.ty != 0) args.insert(args.end(), {"--set", "translate=" + TurnNumber(c.tx) + "," + TurnNumber(c.ty)});
    run = Host(dir, args);
    return Read(out);
  }

  // The picture as the only layer of a composition of its size, the effect
  // on it with the values of `c` in the project's stored form: `placed`,
  // as a project the application saved after placing the effect (pixels
  // from the picture's centre, with the size they are kept against), else
  // as one that never placed it (fractions of the picture from its centre;
  // whole pixels less a half for canonical positions).
  QImage Compose(const TurnCase& c, bool placed, HostRun& run) {
    std::string properties = TurnFloatProperty("angle", c.angle);
    const double cx = 20, cy = 30;
    if (placed) {
      properties += TurnPointProperty("OFX_Properties_Current_ProjectSize", kTurnW, kTurnH);
      properties += TurnPointProperty("centre", (c.centreSet ? cx : kTurnW / 2) - kTurnW / 2.0,
                                  (c.centreSet ? cy : kTurnH / 2) - kTurnH / 2.0);
      properties += TurnPointProperty("translate", c.tx - kTurnW / 2.0, c.ty - kTurnH / 2.0);
    } else {
      if (c.centreSet) properties += TurnPointProperty("centre", cx / kTurnW - 0.5, cy / kTurnH - 0.5);
      if (c.tx != 0 || c.ty != 0) properties += TurnPointProperty("translate", c.tx - 0.5, c.ty - 0.5);
    }
    const std::string text =
        "<PendrelProject Version=\"1\" Name=\"Turn\"><Assets>"
        "<Image ID=\"11111111-2222-4333-8444-5555555555f1\" Name=\"Picture\" Path=\"picture.png\"/>"
        "<Composition ID=\"11111111-2222-4333-8444-5555555555f2\" Name=\"Main\" Width=\"" +
        std::to_string(kTurnW) + "\" Height=\"" + std::to_string(kTurnH) +
        "\" FrameRate=\"25\" Frames=\"10\"><Layers>"
        "<AssetLayer ID=\"11111111-2222-4333-8444-5555555555f3\" Name=\"Picture\" "
        "Asset=\"11111111-2222-4333-8444-5555555555f1\" Start=\"0\" End=\"10\">"
        "<Effect Plugin=\"net.pendrel.test.turn\"><PropertyManager Version=\"7\">" +
        properties + "</PropertyManager></Effect></AssetLayer></Layers></Composition></Assets></PendrelProject>";
    const std::string project = dir.File("turn.pendrel");
    std::ofstream(project) << text;
    const std::string out = dir.File("compose.png");
    std::remove(out.c_str());
    run = Host(dir, {"compose", project, "--plugins", plugins, "--frame", "0", "--out", out});
    return Read(out);
  }
};

bool TurnTraced(const HostRun& run, const std::string& line) {
  return ("\n" + run.out).find("\n" + line + "\n") != std::string::npos;
}

TEST_F(ExampleHostOFXPositions, TurnsAndMovesAlikeOnBothRoadsAboutTheCentreTheyMean) {
  const TurnCase cases[] = {
      {"0 about the default centre", 0, false, 0, 0},    {"90 about the default centre", 90, false, 0, 0},
      {"180 about the default centre", 180, false, 0, 0}, {"30 about the default centre", 30, false, 0, 0},
      {"90 about (20, 30)", 90, true, 0, 0},              {"180 about (20, 30)", 180, true, 0, 0},
      {"30 about (20, 30)", 30, true, 0, 0},              {"translate (10, 5)", 0, false, 10, 5},
  };
  const QImage picture = TurnPicture();
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(c.label);
    HostRun rendered;
    const QImage byRender = Render(c, rendered);
    ASSERT_EQ(rendered.status, 0) << rendered.err << rendered.out;
    ASSERT_EQ(byRender.size(), QSize(kTurnW, kTurnH));
    // What the plug-in was told, before its first action and at render.
    EXPECT_TRUE(TurnTraced(rendered, "create.projectSize=64,48")) << rendered.out;
    EXPECT_TRUE(TurnTraced(rendered, "projectSize=64,48")) << rendered.out;
    const std::string turn = "turn=" + std::string(c.centreSet ? "20,30," : "32,24,") + TurnNumber(c.angle) + "," +
                             TurnNumber(c.tx) + "," + TurnNumber(c.ty);
    EXPECT_TRUE(TurnTraced(rendered, turn)) << rendered.out;
    // Quarter turns map pixel centres onto pixel centres: exact; other
    // angles may round the other way at a few pixels.
    const bool exact = std::fmod(c.angle, 90.0) == 0;
    const int unlike = UnlikeTheTurn(c, picture, byRender);
    if (exact)
      EXPECT_EQ(unlike, 0);
    else
      EXPECT_LE(unlike, kTurnW * kTurnH / 50);
    for (const bool placed : {false, true}) {
      SCOPED_TRACE(placed ? "compose, as placed and saved" : "compose, never placed");
      HostRun composed;
      const QImage byCompose = Compose(c, placed, composed);
      ASSERT_EQ(composed.status, 0) << composed.err << composed.out;
      ASSERT_EQ(byCompose.size(), QSize(kTurnW, kTurnH));
      EXPECT_TRUE(TurnTraced(composed, "create.projectSize=64,48")) << composed.out;
      EXPECT_TRUE(TurnTraced(composed, turn)) << composed.out;
      EXPECT_EQ(TurnUnlike(byRender, byCompose), 0);
    }
  }
}

// The centre's default as the middle of the project in pixels (320 x 240
// for info), absolute defaults as declared, the declared range of a point
// in the same units, and a value outside it refused.
TEST_F(ExampleHostOFXPositions, InfoShowsAndSetTakesPositionsAsThePlugInReadsThem) {
  HostRun run = Host(dir, {"info", "OFX Turn", "--plugins", plugins});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto row = [&](const std::string& name) { return enginetest::InfoRow(run.out, name); };
  EXPECT_EQ(row("centre"), "centre point (x,y) 160,120 -1000,-1000 to 1000,2000") << run.out;
  EXPECT_EQ(row("translate"), "translate point (x,y) 0,0 -") << run.out;
  EXPECT_EQ(row("mark"), "mark point (x,y) 0.25,0.75 -") << run.out;
  EXPECT_EQ(row("level"), "level float 10 0 to 500") << run.out;
  // Each absolute position marked with how a project stores it; other
  // values (a size, an angle) not.
  const auto marked = [&](const std::string& line) { return ("\n" + run.out).find("\n" + line + "\n") != std::string::npos; };
  const std::string stored = ": a project stores it from the middle of the effect's picture, y up: ";
  for (const char* point : {"centre", "translate", "mark"})
    EXPECT_TRUE(marked(std::string("Position ") + point + stored + "x - width/2, y - height/2")) << run.out;
  EXPECT_TRUE(marked("Position level" + stored + "y - height/2")) << run.out;
  for (const char* other : {"size", "angle", "grid"})
    EXPECT_EQ(run.out.find(std::string("Position ") + other + ":"), std::string::npos) << run.out;

  const std::string out = dir.File("out.png");
  const std::string picture = dir.File("picture.png");
  for (const char* inside : {"centre=1000,2000", "centre=-1000,-1000", "centre=0.25,0.75"}) {
    run = Host(dir, {"render", "--plugins", plugins, "--effect", "OFX Turn", "--in", picture, "--out", out, "--set",
                     inside});
    EXPECT_EQ(run.status, 0) << inside << ": " << run.err;
    const std::string value = std::string(inside).substr(7);
    EXPECT_TRUE(TurnTraced(run, "turn=" + value + ",0,0,0")) << run.out;
  }
  // A position along one axis alike.
  for (const char* level : {"level=0", "level=30", "level=500"}) {
    run = Host(dir, {"render", "--plugins", plugins, "--effect", "OFX Turn", "--in", picture, "--out", out, "--set",
                     level});
    EXPECT_EQ(run.status, 0) << level << ": " << run.err;
    EXPECT_TRUE(TurnTraced(run, level)) << run.out;
  }
  for (const char* outside : {"centre=1000.5,0", "centre=0,2001", "centre=-1001,5", "level=-1", "level=501"}) {
    run = Host(dir, {"render", "--plugins", plugins, "--effect", "OFX Turn", "--in", picture, "--out", out, "--set",
                     outside});
    EXPECT_EQ(run.status, 2) << outside;
    const std::string setting = outside;
    const std::string name = setting.substr(0, setting.find('='));
    EXPECT_EQ(run.err, "pendrel-host: render: bad value '" + setting.substr(name.size() + 1) + "' for parameter '" +
                           name + "'\n");
  }
}

// The overlay's square around the middle of the picture at the point's
// default, and where --set puts it.
TEST_F(ExampleHostOFXPositions, AnOverlayDrawsAtItsNormalisedDefaultPoint) {
  CopyBundle("marker", plugins, "marker");
  const std::string in = dir.File("grey.png");
  QImage grey(kTurnW, kTurnH, QImage::Format_ARGB32);
  grey.fill(QColor(128, 128, 128, 255));
  ASSERT_TRUE(grey.save(QString::fromStdString(in)));
  struct Case {
    std::vector<std::string> set;
    int x, y;  // the point, canonical
  };
  for (const Case& c : {Case{{}, 32, 24}, Case{{"--set", "point=30,20"}, 30, 20}}) {
    const std::string out = dir.File("marker.png");
    std::vector<std::string> args = {"render", "--plugins", plugins, "--effect", "OFX Marker",
                                     "--in",    in,      "--out",   out, "--overlay"};
    args.insert(args.end(), c.set.begin(), c.set.end());
    const HostRun run = Host(dir, args);
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_TRUE(TurnTraced(run, "marker=" + std::to_string(c.x) + "," + std::to_string(c.y))) << run.out;
    const QImage result = Read(out);
    ASSERT_EQ(result.size(), QSize(kTurnW, kTurnH));
    int wrong = 0;
    for (int up = 0; up < kTurnH; ++up)
      for (int x = 0; x < kTurnW; ++x) {
        const bool inside = x >= c.x - 4 && x < c.x + 4 && up >= c.y - 4 && up < c.y + 4;
        const QColor want = inside ? QColor(255, 0, 0, 255) : QColor(127, 127, 127, 255);
        if (!TurnNear(TurnUpAt(result, x, up), want) && ++wrong <= 4)
          ADD_FAILURE() << x << "," << up << ": " << TurnUpAt(result, x, up).name(QColor::HexArgb).toStdString();
      }
    EXPECT_EQ(wrong, 0) << c.set.size();
  }
}

}  // namespace
}  // namespace kavo::pendrel
