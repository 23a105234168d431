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
#include <functional>
#include <optional>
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


// --- effects on layers as users apply them --------------------------------------
//
// A composition holding one opaque picture as an image layer with the
// effect, its values stored as the project keeps them (2D positions from
// the middle of the stored project size), drawn by `compose`; the same
// effect through `render`; both against this file's own arithmetic.

constexpr int kLayerW = 640;
constexpr int kLayerH = 360;

// Opaque; red and blue vary independently, so a channel mixed into another
// shows.
QImage LayerPicture(int width, int height, int seed) {
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixelColor(x, y, QColor((x * 7 + y * 3 + seed) % 256, (y * 5 + x + seed * 3) % 256,
                                       (x * 3 + y * 11 + seed * 7) % 256));
  return image;
}

// By canonical coordinates: from the bottom-left, the file's rows go down.
QColor LayerUpAt(const QImage& image, int x, int up) { return image.pixelColor(x, image.height() - 1 - up); }

bool LayerNear(const QColor& a, const QColor& b) {
  if (a.alpha() == 0 && b.alpha() == 0) return true;
  return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
         std::abs(a.blue() - b.blue()) <= 1 && std::abs(a.alpha() - b.alpha()) <= 1;
}

// Pixels unlike, with the first few named; a pixel `want` has no answer for
// is not counted.
int LayerUnlike(const QImage& got, const std::function<std::optional<QColor>(int x, int up)>& want,
                const std::string& what) {
  if (got.size() != QSize(kLayerW, kLayerH) && got.width() * got.height() == 0) {
    ADD_FAILURE() << what << ": no picture";
    return -1;
  }
  int unlike = 0;
  for (int up = 0; up < got.height(); ++up)
    for (int x = 0; x < got.width(); ++x) {
      const std::optional<QColor> wanted = want(x, up);
      if (!wanted) continue;
      const QColor g = LayerUpAt(got, x, up), w = *wanted;
      if (LayerNear(g, w)) continue;
      if (++unlike <= 3)
        ADD_FAILURE() << what << " at " << x << "," << up << ": " << g.name(QColor::HexArgb).toStdString()
                      << " for " << w.name(QColor::HexArgb).toStdString();
    }
  return unlike;
}

std::string LayerNumber(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

std::string LayerFloatProperty(const std::string& name, double v) {
  return "<Prop Spatial=\"0\" CanInterpT=\"1\" Type=\"0\"><Name>" + name +
         "</Name><Default V=\"2\"><f>0</f></Default><Static V=\"2\"><f>" + LayerNumber(v) + "</f></Static></Prop>";
}

// A position as the project stores it: from the middle of the project size.
std::string LayerPointProperty(const std::string& name, double x, double y) {
  return "<Prop Spatial=\"0\" CanInterpT=\"1\" Type=\"0\"><Name>" + name +
         "</Name><Default V=\"8\"><p2>0 0</p2></Default><Static V=\"8\"><p2>" + LayerNumber(x - kLayerW / 2.0) +
         " " + LayerNumber(y - kLayerH / 2.0) + "</p2></Static></Prop>";
}

std::string LayerProjectSize() {
  return "<Prop Spatial=\"0\" CanInterpT=\"1\" Type=\"0\"><Name>OFX_Properties_Current_ProjectSize</Name>"
         "<Default V=\"8\"><p2>0 0</p2></Default><Static V=\"8\"><p2>" +
         std::to_string(kLayerW) + " " + std::to_string(kLayerH) + "</p2></Static></Prop>";
}

std::string LayerBoolProperty(const std::string& name, bool v) {
  return "<Prop Spatial=\"0\" CanInterpT=\"0\" Type=\"0\"><Name>" + name +
         "</Name><Default V=\"14\"><b>0</b></Default><Static V=\"14\"><b>" + (v ? "1" : "0") + "</b></Static></Prop>";
}

std::string LayerPicker(const std::string& clip, const std::string& layer) {
  return "<Prop Spatial=\"0\" CanInterpT=\"0\" Type=\"0\"><Name>" + clip +
         "</Name><Default V=\"12\"><id>00000000-0000-0000-0000-000000000000</id></Default><Static V=\"12\"><id>" +
         layer + "</id></Static></Prop>";
}

const char kLayerPictureID[] = "11111111-2222-4333-8444-5555555555a1";
const char kLayerOtherID[] = "11111111-2222-4333-8444-5555555555a2";
const char kLayerEffectLayerID[] = "11111111-2222-4333-8444-5555555555a4";
const char kLayerHiddenID[] = "11111111-2222-4333-8444-5555555555a5";

// `placed`: as the application saved it after placing the effect, with the
// size its positions are kept against (every position stored then); else as
// a project that never placed it, the plug-in's defaults.
std::string LayerEffect(const std::string& plugin, const std::string& properties, bool placed = true) {
  return "<Effect Plugin=\"" + plugin + "\"><PropertyManager Version=\"7\">" +
         (placed ? LayerProjectSize() : std::string()) + properties + "</PropertyManager></Effect>";
}

class ExampleHostOFXLayerEffects : public ::testing::Test, protected ofxtest::ScanFolders {
 protected:
  ExampleHostOFXLayerEffects() {
    setenv("PENDREL_BUNDLE_TRACE", "1", 1);
    for (const char* name : {"average", "over", "transform", "cornerpin", "box", "dual", "timeoffset", "pinfromto",
                             "key", "straightkey", "glstraightkey", "relabel", "premultfromsource", "margin", "sheet"})
      CopyBundle(name, plugins, name);
  }
  ~ExampleHostOFXLayerEffects() override { unsetenv("PENDREL_BUNDLE_TRACE"); }

  static QImage Read(const std::string& path) {
    return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_ARGB32);
  }

  std::string SavePicture(const std::string& name, const QImage& image) {
    const std::string path = dir.File(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path)));
    return path;
  }

  // A composition of `width` x `height`: the picture's layer carrying
  // `effect` (first listed, so in front of them), then `more` layers.
  QImage Compose(int width, int height, const std::string& effect, const std::string& more, HostRun& run,
                 int frame = 0) {
    const std::string text =
        "<PendrelProject Version=\"1\" Name=\"Layers\"><Assets>"
        "<Image ID=\"" + std::string(kLayerPictureID) + "\" Name=\"Picture\" Path=\"picture.png\"/>"
        "<Image ID=\"" + std::string(kLayerOtherID) + "\" Name=\"Other\" Path=\"other.png\"/>"
        "<Composition ID=\"11111111-2222-4333-8444-5555555555a3\" Name=\"Main\" Width=\"" + std::to_string(width) +
        "\" Height=\"" + std::to_string(height) + "\" FrameRate=\"25\" Frames=\"10\"><Layers>"
        "<AssetLayer ID=\"" + std::string(kLayerEffectLayerID) + "\" Name=\"Picture\" Asset=\"" + kLayerPictureID +
        "\" " + layerTimes + ">" + effect + "</AssetLayer>" + more +
        "</Layers></Composition></Assets></PendrelProject>";
    const std::string project = dir.File("layers.pendrel");
    std::ofstream(project) << text;
    const std::string out = dir.File("compose.png");
    std::remove(out.c_str());
    // Unmultisampled, a layer's edges are the pixels `render` gives.
    run = Host(dir, {"compose", project, "--plugins", plugins, "--frame", std::to_string(frame), "--quality", "2",
                     "--out", out});
    return Read(out);
  }

  // The frames of the effect's layer in the composition.
  std::string layerTimes = "Start=\"0\" End=\"10\"";

  QImage Render(const std::string& effect, const std::vector<std::string>& settings, HostRun& run,
                const std::vector<std::string>& more = {}) {
    const std::string out = dir.File("render.png");
    std::remove(out.c_str());
    std::vector<std::string> args = {"render", "--plugins", plugins, "--effect", effect,
                                     "--in",   dir.File("picture.png"), "--out", out};
    args.insert(args.end(), more.begin(), more.end());
    for (const std::string& setting : settings) args.insert(args.end(), {"--set", setting});
    run = Host(dir, args);
    return Read(out);
  }
};

bool LayerTraced(const HostRun& run, const std::string& line) {
  return ("\n" + run.out).find("\n" + line + "\n") != std::string::npos;
}

// An effect that reads its source at time - 1, time and time + 1 gets the
// layer's picture at each (a still picture: the picture), never its own
// output: no render inside its own render.
TEST_F(ExampleHostOFXLayerEffects, AnEffectReadingOtherFramesGetsTheLayerBelowIt) {
  const QImage picture = LayerPicture(kLayerW, kLayerH, 0);
  SavePicture("picture.png", picture);
  SavePicture("other.png", picture);
  const auto same = [&](int x, int up) { return std::optional<QColor>(LayerUpAt(picture, x, up)); };
  HostRun composed;
  const QImage byCompose = Compose(kLayerW, kLayerH, LayerEffect("net.pendrel.test.average", ""), "", composed, 3);
  ASSERT_EQ(composed.status, 0) << composed.err;
  EXPECT_TRUE(LayerTraced(composed, "average=3")) << composed.out;
  EXPECT_EQ(composed.err, "");
  EXPECT_EQ(LayerUnlike(byCompose, same, "compose"), 0);
}

// A second clip picking another, hidden, opaque layer: "Matte" over the
// source shows that layer's picture exactly.
TEST_F(ExampleHostOFXLayerEffects, APickedLayerArrivesUnchanged) {
  for (const QSize size : {QSize(640, 360), QSize(320, 180)}) {
    SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
    const QImage picture = LayerPicture(size.width(), size.height(), 0);
    const QImage other = LayerPicture(size.width(), size.height(), 101);
    SavePicture("picture.png", picture);
    SavePicture("other.png", other);
    const std::string hidden = "<AssetLayer ID=\"" + std::string(kLayerHiddenID) + "\" Name=\"Other\" Asset=\"" +
                               kLayerOtherID + "\" Start=\"0\" End=\"10\" Visible=\"0\"/>";
    HostRun run;
    const QImage frame = Compose(size.width(), size.height(),
                                 LayerEffect("net.pendrel.test.over", LayerPicker("Matte", kLayerHiddenID)), hidden,
                                 run);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(LayerTraced(run, "over=1,1")) << run.out;
    EXPECT_EQ(LayerUnlike(frame, [&](int x, int up) { return std::optional<QColor>(LayerUpAt(other, x, up)); },
                          "compose"),
              0);
  }
}

struct LayerPlacementCase {
  const char* label;
  const char* effect;                 // name for render
  const char* plugin;                 // identifier for compose
  std::vector<std::string> settings;  // render --set
  std::string stored;                 // compose properties
  // The canonical source point of output pixel (x, up); false: transparent.
  // A point on a pixel's edge may round either way: not counted.
  std::function<bool(int x, int up, double& sx, double& sy)> source;
  int tolerance;  // pixels that may round the other way against the arithmetic
  double centre[2] = {0, 0};  // the centre a transform turns about
};

bool LayerOnEdge(double v) { return std::fabs(v - std::round(v)) < 1e-6; }

// Turned by `angle` (quarter turns: exact) about (cx, cy), then moved.
std::function<bool(int, int, double&, double&)> LayerTurn(double angle, double cx, double cy, double tx, double ty) {
  return [=](int x, int up, double& sx, double& sy) {
    const double px = x + 0.5 - tx - cx, py = up + 0.5 - ty - cy;
    const int quarter = static_cast<int>(angle / 90.0) % 4;
    if (angle == quarter * 90.0) {
      const double c[4] = {1, 0, -1, 0}, s[4] = {0, 1, 0, -1};
      sx = c[quarter] * px + s[quarter] * py + cx;
      sy = -s[quarter] * px + c[quarter] * py + cy;
    } else {
      const double a = angle * M_PI / 180.0;
      sx = std::cos(a) * px + std::sin(a) * py + cx;
      sy = -std::sin(a) * px + std::cos(a) * py + cy;
    }
    return true;
  };
}

// The picture onto the rectangle (x1, y1)-(x2, y2).
std::function<bool(int, int, double&, double&)> LayerPin(double x1, double y1, double x2, double y2) {
  return [=](int x, int up, double& sx, double& sy) {
    const double u = (x + 0.5 - x1) / (x2 - x1), v = (up + 0.5 - y1) / (y2 - y1);
    if (u < 0 || u >= 1 || v < 0 || v >= 1) return false;
    sx = u * kLayerW;
    sy = v * kLayerH;
    return true;
  };
}

std::string LayerPair(double x, double y) { return LayerNumber(x) + "," + LayerNumber(y); }

// Outputs whose region of definition differs from the layer's rectangle
// (moved, turned, pinned, generated) land where the plug-in drew them, one
// pixel to one pixel, alike on both roads and as this file computes them;
// the plug-in is told the picture's own region for its source.
TEST_F(ExampleHostOFXLayerEffects, OutputsLandWhereThePlugInDrewThem) {
  const QImage picture = LayerPicture(kLayerW, kLayerH, 0);
  SavePicture("picture.png", picture);
  SavePicture("other.png", picture);
  const auto transform = [](double tx, double ty, double angle, bool centreSet, double cx, double cy) {
    std::vector<std::string> settings = {"translate=" + LayerPair(tx, ty), "angle=" + LayerNumber(angle)};
    if (centreSet) settings.push_back("centre=" + LayerPair(cx, cy));
    // The default centre, the middle of the picture, stored as placed.
    const std::string stored = LayerPointProperty("translate", tx, ty) + LayerFloatProperty("angle", angle) +
                               LayerPointProperty("centre", cx, cy);
    return std::make_pair(settings, stored);
  };
  std::vector<LayerPlacementCase> cases;
  const auto addTransform = [&](const char* label, double tx, double ty, double angle, bool centreSet, double cx,
                                double cy) {
    const auto [settings, stored] = transform(tx, ty, angle, centreSet, cx, cy);
    cases.push_back({label, "OFX Transform", "net.pendrel.test.transform", settings, stored,
                     LayerTurn(angle, cx, cy, tx, ty), 0, {cx, cy}});
  };
  addTransform("translate (50, 30)", 50, 30, 0, false, 320, 180);
  addTransform("translate (1, 1)", 1, 1, 0, false, 320, 180);
  addTransform("translate (-20, -15)", -20, -15, 0, false, 320, 180);
  addTransform("90 about (200, 100)", 0, 0, 90, true, 200, 100);
  addTransform("180 about (200, 100)", 0, 0, 180, true, 200, 100);
  addTransform("90 about the default centre", 0, 0, 90, false, 320, 180);
  addTransform("180 about the default centre", 0, 0, 180, false, 320, 180);
  addTransform("30 about (200, 100), moved (15, -10)", 15, -10, 30, true, 200, 100);
  cases.back().tolerance = kLayerW * kLayerH / 100;
  // The middle of the source's region of definition: the picture's.
  addTransform("90 about the source's middle", 0, 0, 90, false, 320, 180);
  cases.back().settings.push_back("onSource=true");
  cases.back().stored += LayerBoolProperty("onSource", true);
  {
    std::vector<std::string> settings;
    std::string stored;
    const char* names[4] = {"bottomLeft", "bottomRight", "topRight", "topLeft"};
    const double corners[4][2] = {{100, 50}, {300, 50}, {300, 150}, {100, 150}};
    for (int i = 0; i < 4; ++i) {
      settings.push_back(std::string(names[i]) + "=" + LayerPair(corners[i][0], corners[i][1]));
      stored += LayerPointProperty(names[i], corners[i][0], corners[i][1]);
    }
    // Sampling lands on pixel edges: a few pixels may round the other way.
    cases.push_back({"corner pin to (100, 50)-(300, 150)", "OFX Corner Pin", "net.pendrel.test.cornerpin", settings,
                     stored, LayerPin(100, 50, 300, 150), kLayerW * kLayerH / 1000});
  }
  // Only the turn stored: the move keeps its default, (0, 0) in canonical
  // coordinates, which the project does not store.
  cases.push_back({"90 about (200, 100), the move at its default", "OFX Transform", "net.pendrel.test.transform",
                   {"angle=90", "centre=200,100"},
                   LayerFloatProperty("angle", 90) + LayerPointProperty("centre", 200, 100),
                   LayerTurn(90, 200, 100, 0, 0), 0, {200, 100}});
  {
    // Only the corners it goes to stored: the ones it comes from keep their
    // normalised defaults, the picture's corners.
    std::vector<std::string> settings;
    std::string stored;
    const char* names[4] = {"to1", "to2", "to3", "to4"};
    const double corners[4][2] = {{100, 50}, {300, 50}, {300, 150}, {100, 150}};
    for (int i = 0; i < 4; ++i) {
      settings.push_back(std::string(names[i]) + "=" + LayerPair(corners[i][0], corners[i][1]));
      stored += LayerPointProperty(names[i], corners[i][0], corners[i][1]);
    }
    cases.push_back({"pin from its default corners to (100, 50)-(300, 150)", "OFX Pin From To",
                     "net.pendrel.test.pinfromto", settings, stored, LayerPin(100, 50, 300, 150),
                     kLayerW * kLayerH / 1000});
  }
  cases.push_back({"box of the picture's size (its default)", "OFX Box", "net.pendrel.test.box", {}, "",
                   [](int, int, double& sx, double& sy) {
                     sx = sy = -1;  // the box's colour, below
                     return true;
                   },
                   0});

  const QColor box = QColor::fromRgbF(0.2, 0.6, 1.0, 1.0);
  for (const LayerPlacementCase& c : cases) {
    SCOPED_TRACE(c.label);
    const auto want = [&](int x, int up) -> std::optional<QColor> {
      double sx = 0, sy = 0;
      if (!c.source(x, up, sx, sy)) return QColor(0, 0, 0, 0);
      if (sx == -1 && sy == -1) return box;
      if (LayerOnEdge(sx) || LayerOnEdge(sy)) return std::nullopt;
      const int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
      if (ix < 0 || ix >= kLayerW || iy < 0 || iy >= kLayerH) return QColor(0, 0, 0, 0);
      return LayerUpAt(picture, ix, iy);
    };
    HostRun rendered;
    const QImage byRender = Render(c.effect, c.settings, rendered);
    ASSERT_EQ(rendered.status, 0) << rendered.err << rendered.out;
    HostRun composed;
    const bool placed = !c.stored.empty();
    const QImage byCompose = Compose(kLayerW, kLayerH, LayerEffect(c.plugin, c.stored, placed), "", composed);
    ASSERT_EQ(composed.status, 0) << composed.err << composed.out;
    ASSERT_EQ(byRender.size(), QSize(kLayerW, kLayerH));
    ASSERT_EQ(byCompose.size(), QSize(kLayerW, kLayerH));
    EXPECT_EQ(LayerUnlike(byCompose, [&](int x, int up) { return std::optional<QColor>(LayerUpAt(byRender, x, up)); },
                          "compose to render"),
              0);
    EXPECT_LE(LayerUnlike(byRender, want, "render to the arithmetic"), c.tolerance);
    if (std::string(c.plugin) != "net.pendrel.test.box") {
      EXPECT_TRUE(LayerTraced(composed, "source=0,0,640,360")) << composed.out;
      EXPECT_TRUE(LayerTraced(rendered, "source=0,0,640,360")) << rendered.out;
    }
    if (std::string(c.plugin) == "net.pendrel.test.transform") {
      const std::string centre = "centre=" + LayerPair(c.centre[0], c.centre[1]);
      EXPECT_TRUE(LayerTraced(composed, centre)) << composed.out;
      EXPECT_TRUE(LayerTraced(rendered, centre)) << rendered.out;
    }
  }
}

// The layer connects the effect's source as a user does, in a composition
// and under `render`: "OfxChangeUserEdited". A corner pin that sets its
// points up from its source on that connection does so, and the corners the
// project stores (or --set gives) are taken after it, so they stay.
TEST_F(ExampleHostOFXLayerEffects, TheSourceIsConnectedAsAUserDoesAndStoredValuesWinAfterIt) {
  const QImage picture = LayerPicture(kLayerW, kLayerH, 0);
  SavePicture("picture.png", picture);
  SavePicture("other.png", picture);
  HostRun composed;
  Compose(kLayerW, kLayerH, LayerEffect("net.pendrel.test.pinfromto", LayerPointProperty("to1", 100, 50)), "",
          composed);
  ASSERT_EQ(composed.status, 0) << composed.err << composed.out;
  EXPECT_TRUE(LayerTraced(composed, "change=Source,OfxChangeUserEdited")) << composed.out;
  EXPECT_FALSE(LayerTraced(composed, "change=Source,OfxChangePluginEdited")) << composed.out;
  EXPECT_TRUE(LayerTraced(composed, "reset")) << composed.out;
  EXPECT_TRUE(LayerTraced(composed, "to=100,50,640,360")) << composed.out;
  HostRun rendered;
  Render("OFX Pin From To", {"to1=100,50"}, rendered);
  ASSERT_EQ(rendered.status, 0) << rendered.err << rendered.out;
  EXPECT_TRUE(LayerTraced(rendered, "change=Source,OfxChangeUserEdited")) << rendered.out;
  EXPECT_TRUE(LayerTraced(rendered, "change=to1,OfxChangeUserEdited")) << rendered.out;
  EXPECT_TRUE(LayerTraced(rendered, "reset")) << rendered.out;
  EXPECT_TRUE(LayerTraced(rendered, "to=100,50,640,360")) << rendered.out;
}

// A colour filter that takes its premultiplication from its source when the
// user connects it, as plug-in collections' filters do: it gets its setting
// in a composition and under `render`, and a stored (or given) value of
// that parameter wins over it.
TEST_F(ExampleHostOFXLayerEffects, AFilterSetsItselfUpFromItsSourceAndAStoredValueWins) {
  QImage picture = LayerPicture(kLayerW, kLayerH, 0);
  for (int y = 0; y < kLayerH; ++y)
    for (int x = 0; x < kLayerW; ++x) {
      QColor c = picture.pixelColor(x, y);
      c.setAlpha((x + y) % 256);
      picture.setPixelColor(x, y, c);
    }
  SavePicture("picture.png", picture);
  SavePicture("other.png", picture);
  struct Case {
    const char* label;
    std::string stored;                 // compose
    std::vector<std::string> settings;  // render
    const char* read;
  };
  const Case cases[] = {{"set up from the source", "", {}, "premult=1"},
                        {"stored off", LayerBoolProperty("premult", false), {"premult=false"}, "premult=0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HostRun composed;
    Compose(kLayerW, kLayerH, LayerEffect("net.pendrel.test.premultfromsource", c.stored, false), "", composed);
    ASSERT_EQ(composed.status, 0) << composed.err << composed.out;
    EXPECT_TRUE(LayerTraced(composed, "premult.set=1")) << composed.out;
    EXPECT_TRUE(LayerTraced(composed, c.read)) << composed.out;
    HostRun rendered;
    Render("OFX Premult From Source", c.settings, rendered);
    ASSERT_EQ(rendered.status, 0) << rendered.err << rendered.out;
    EXPECT_TRUE(LayerTraced(rendered, "premult.set=1")) << rendered.out;
    EXPECT_TRUE(LayerTraced(rendered, c.read)) << rendered.out;
  }
}

// An effect answering identity while declaring a region grown beyond its
// layer (3 left, 1 below, 5 right, 7 above): the layer's picture at its own
// place, unscaled, transparent around it; the same when its render fails
// and the picture below it stands in.
TEST_F(ExampleHostOFXLayerEffects, AnIdentityOverAGrownRegionPlacesTheSourceUnscaled) {
  constexpr int kW = 64, kH = 36, kMargin = 10;
  const QImage picture = LayerPicture(kW, kH, 0);
  SavePicture("picture.png", picture);
  SavePicture("other.png", picture);
  const auto placed = [&](int x, int up) -> std::optional<QColor> {
    const int px = x - kMargin, py = up - kMargin;
    if (px < 0 || py < 0 || px >= kW || py >= kH) return QColor(0, 0, 0, 0);
    return LayerUpAt(picture, px, py);
  };
  for (const bool identity : {true, false}) {
    SCOPED_TRACE(identity ? "identity" : "failed render");
    HostRun composed;
    const QImage frame =
        Compose(kW + 2 * kMargin, kH + 2 * kMargin,
                LayerEffect("net.pendrel.test.margin", identity ? "" : LayerBoolProperty("identity", false), false),
                "", composed);
    EXPECT_TRUE(LayerTraced(composed, identity ? "margin.identity" : "margin.render")) << composed.out;
    ASSERT_EQ(frame.size(), QSize(kW + 2 * kMargin, kH + 2 * kMargin)) << composed.err << composed.out;
    EXPECT_EQ(LayerUnlike(frame, placed, "compose"), 0);
  }
}

// A sheet larger than its layer, the source unscaled at its bottom-left
// corner, as contact sheets place their first cell: the part over the
// composition is the picture, pixel for pixel, and as `render` gives it, up
// to the size image layers report (the renderer's media size, 1920 x 1080
// unless the application sets another), beyond which an image layer's
// effects draw at a lower render scale.
TEST_F(ExampleHostOFXLayerEffects, ASheetLargerThanItsLayerShowsItsSourceUnscaled) {
  const QImage picture = LayerPicture(kLayerW, kLayerH, 0);
  SavePicture("picture.png", picture);
  SavePicture("other.png", picture);
  const auto same = [&](int x, int up) { return std::optional<QColor>(LayerUpAt(picture, x, up)); };
  for (const QSize sheet : {QSize(kLayerW, kLayerH), QSize(2 * kLayerW, 2 * kLayerH), QSize(1920, 1080)}) {
    SCOPED_TRACE(std::to_string(sheet.width()) + " x " + std::to_string(sheet.height()));
    const std::string values = "<Prop><Name>sheetWidth</Name><Default V=\"0\"><i>0</i></Default><Static V=\"0\"><i>" +
                               std::to_string(sheet.width()) +
                               "</i></Static></Prop><Prop><Name>sheetHeight</Name><Default V=\"0\"><i>0</i>"
                               "</Default><Static V=\"0\"><i>" +
                               std::to_string(sheet.height()) + "</i></Static></Prop>";
    HostRun composed;
    const QImage byCompose =
        Compose(kLayerW, kLayerH, LayerEffect("net.pendrel.test.sheet", values, false), "", composed);
    ASSERT_EQ(composed.status, 0) << composed.err << composed.out;
    EXPECT_TRUE(LayerTraced(composed, "sheet.scale=1,1")) << composed.out;
    EXPECT_EQ(LayerUnlike(byCompose, same, "compose"), 0);
    HostRun rendered;
    const QImage byRender =
        Render("OFX Sheet",
               {"sheetWidth=" + std::to_string(sheet.width()), "sheetHeight=" + std::to_string(sheet.height())},
               rendered);
    ASSERT_EQ(rendered.status, 0) << rendered.err << rendered.out;
    EXPECT_EQ(LayerUnlike(byRender, same, "render"), 0);
  }
}

// An effect asking for its source at a time outside the layer's frames gets
// nothing, one frame out or many, before the layer's start or after its end,
// as the layer itself shows nothing there (a still picture, which the
// renderer draws alike at every frame); inside, the picture.
TEST_F(ExampleHostOFXLayerEffects, AnImageOutsideTheLayersFramesIsTransparent) {
  const QImage picture = LayerPicture(kLayerW, kLayerH, 0);
  SavePicture("picture.png", picture);
  SavePicture("other.png", picture);
  // Composition frames 4 to 6 of 0 to 9: the layer's times 0 to 2.
  layerTimes = "Start=\"4\" End=\"7\"";
  struct Case {
    int frame, offset;
    bool shown;
  };
  const Case cases[] = {{4, 1, false}, {4, 2, false}, {5, 3, false}, {4, 4, false},  {5, 1, true},
                        {6, 2, true},  {4, 0, true},  {6, 0, true},  {6, -1, false}, {5, -4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("frame " + std::to_string(c.frame) + ", offset " + std::to_string(c.offset));
    HostRun run;
    const std::string offset = "<Prop Spatial=\"0\" CanInterpT=\"1\" Type=\"0\"><Name>offset</Name>"
                               "<Default V=\"0\"><i>1</i></Default><Static V=\"0\"><i>" +
                               std::to_string(c.offset) + "</i></Static></Prop>";
    const QImage frame =
        Compose(kLayerW, kLayerH, LayerEffect("net.pendrel.test.timeoffset", offset), "", run, c.frame);
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    const std::string time = "offset.time=" + std::to_string(c.frame - 4 - c.offset);
    EXPECT_TRUE(LayerTraced(run, time)) << run.out;
    EXPECT_EQ(LayerUnlike(frame,
                          [&](int x, int up) {
                            return std::optional<QColor>(c.shown ? LayerUpAt(picture, x, up) : QColor(0, 0, 0, 0));
                          },
                          "compose"),
              0);
  }
}

// Keyed by the source's red k: (r k, g k, b k, k) premultiplied, whether the
// plug-in writes it so or writes (r, g, b, k) and says its output is
// unpremultiplied; a relabelled output taken as its label says. On both
// roads, bytes and floats, CPU images and OpenGL.
TEST_F(ExampleHostOFXLayerEffects, AnOutputIsReadAsItsClipPreferencesSay) {
  const QImage picture = LayerPicture(kLayerW, kLayerH, 0);
  SavePicture("picture.png", picture);
  SavePicture("other.png", picture);
  enum Meaning { kKeyed, kOpaque, kTwice };
  struct Case {
    const char* effect;
    const char* plugin;
    int label;  // -1: none to set
    Meaning meaning;
  };
  const Case cases[] = {
      {"OFX Key", "net.pendrel.test.key", -1, kKeyed},
      {"OFX Straight Key", "net.pendrel.test.straightkey", -1, kKeyed},
      {"OFX GL Straight Key", "net.pendrel.test.glstraightkey", -1, kKeyed},
      {"OFX Relabel", "net.pendrel.test.relabel", 1, kKeyed},
      {"OFX Relabel", "net.pendrel.test.relabel", 0, kOpaque},
      {"OFX Relabel", "net.pendrel.test.relabel", 2, kTwice},
  };
  // Premultiplied, in levels: what the file's straight colour times its
  // alpha should come to.
  const auto wanted = [&](Meaning meaning, int x, int up, double out[4]) {
    const QColor s = LayerUpAt(picture, x, up);
    const double k = s.red() / 255.0;
    const double colour[3] = {static_cast<double>(s.red()), static_cast<double>(s.green()),
                              static_cast<double>(s.blue())};
    for (int c = 0; c < 3; ++c) out[c] = meaning == kTwice ? colour[c] * k * k : colour[c] * k;
    out[3] = meaning == kOpaque ? 255.0 : k * 255.0;
  };
  for (const Case& c : cases) {
    const std::string label = c.label < 0 ? "" : " labelled " + std::to_string(c.label);
    std::vector<std::pair<std::string, QImage>> pictures;
    for (const char* depth : {"8", "32"}) {
      SCOPED_TRACE(std::string(c.effect) + label + ", render --depth " + depth);
      HostRun run;
      std::vector<std::string> settings;
      if (c.label >= 0) settings.push_back("label=" + std::to_string(c.label));
      pictures.emplace_back(std::string("render --depth ") + depth, Render(c.effect, settings, run, {"--depth", depth}));
      ASSERT_EQ(run.status, 0) << run.err << run.out;
      EXPECT_TRUE(LayerTraced(run, "source.premultiplication=OfxImageAlphaPremultiplied")) << run.out;
      if (std::string(c.plugin) == "net.pendrel.test.glstraightkey") EXPECT_TRUE(LayerTraced(run, "opengl=1")) << run.out;
    }
    {
      SCOPED_TRACE(std::string(c.effect) + label + ", compose");
      HostRun run;
      const std::string stored =
          c.label < 0 ? std::string()
                      : "<Prop Spatial=\"0\" CanInterpT=\"1\" Type=\"0\"><Name>label</Name><Default V=\"0\"><i>1</i>"
                        "</Default><Static V=\"0\"><i>" + std::to_string(c.label) + "</i></Static></Prop>";
      pictures.emplace_back("compose", Compose(kLayerW, kLayerH, LayerEffect(c.plugin, stored), "", run));
      ASSERT_EQ(run.status, 0) << run.err << run.out;
    }
    for (const auto& [road, got] : pictures) {
      SCOPED_TRACE(std::string(c.effect) + label + ", " + road);
      ASSERT_EQ(got.size(), QSize(kLayerW, kLayerH));
      int unlike = 0;
      for (int up = 0; up < kLayerH; ++up)
        for (int x = 0; x < kLayerW; ++x) {
          double want[4];
          wanted(c.meaning, x, up, want);
          const QColor g = LayerUpAt(got, x, up);
          const double have[4] = {g.red() * g.alpha() / 255.0, g.green() * g.alpha() / 255.0,
                                  g.blue() * g.alpha() / 255.0, static_cast<double>(g.alpha())};
          bool near = true;
          for (int i = 0; i < 4; ++i) near = near && std::fabs(have[i] - want[i]) <= (i == 3 ? 1.0 : 2.5);
          if (near) continue;
          if (++unlike <= 3)
            ADD_FAILURE() << x << "," << up << ": " << have[0] << "," << have[1] << "," << have[2] << " @"
                          << have[3] << " for " << want[0] << "," << want[1] << "," << want[2] << " @" << want[3];
        }
      EXPECT_EQ(unlike, 0);
    }
  }
}

// One identifier registered as a 2D effect and as a video transition: the
// layer takes the 2D effect.
TEST_F(ExampleHostOFXLayerEffects, APlugInOfTwoKindsIsALayerEffect) {
  const QImage picture = LayerPicture(kLayerW, kLayerH, 0);
  SavePicture("picture.png", picture);
  SavePicture("other.png", picture);
  HostRun run;
  const QImage frame = Compose(kLayerW, kLayerH, LayerEffect("net.pendrel.test.dual", ""), "", run);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(LayerTraced(run, "dual=filter")) << run.out;
  EXPECT_EQ(LayerUnlike(frame,
                        [&](int x, int up) {
                          const QColor s = LayerUpAt(picture, x, up);
                          return std::optional<QColor>(QColor(255 - s.red(), 255 - s.green(), 255 - s.blue(), 255));
                        },
                        "compose"),
            0);
}

}  // namespace
}  // namespace kavo::pendrel
