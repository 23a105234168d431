// Titles as a user places them in the compose job: a text layer moved,
// scaled, turned, anchored, keyed and parented lands where that arithmetic
// puts its ink; a moving title blurs along its motion; masks cut a title
// where its laid-out text is, as they cut a solid of the text's size.
#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/support/HostRun.h"
#include "tests/support/TempDir.h"

namespace {

using kavo::pendrel::enginetest::Host;
using kavo::pendrel::enginetest::HostRun;

constexpr int kTitleW = 320;
constexpr int kTitleH = 180;

std::string TitleId(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "7a1c2e3d-4b5f-4a60-8172-9a8b7c6d%04x", n);
  return text;
}

// A static property: "f" float, "p3" point, "s3" scale.
std::string TitleProp(const std::string& name, const std::string& tag, const std::string& value) {
  const int kind = tag == "f" ? 2 : tag == "s3" ? 5 : 9;
  const std::string k = "V=\"" + std::to_string(kind) + "\"";
  const std::string v = "<" + tag + ">" + value + "</" + tag + ">";
  return "<Prop><Name>" + name + "</Name><Default " + k + ">" + v + "</Default><Static " + k + ">" + v +
         "</Static></Prop>";
}

// A point property keyed from `first` at 0 ms to `last` at 400 ms.
std::string TitleKeyed(const std::string& name, const std::string& first, const std::string& last) {
  return "<Prop><Name>" + name + "</Name><Default V=\"9\"><p3>" + first + "</p3></Default><Key V=\"9\" T=\"0\"><p3>" +
         first + "</p3></Key><Key V=\"9\" T=\"400\"><p3>" + last + "</p3></Key></Prop>";
}

std::string TitleProps(const std::vector<std::string>& props) {
  std::string out = "<PropertyManager Version=\"1\">";
  for (const auto& p : props) out += p;
  return out + "</PropertyManager>";
}

// "Review" in DejaVu Sans 24 px, white, shown at frame `frame` only.
std::string TitleLayer(int id, int frame, const std::vector<std::string>& props, const std::string& attributes = "",
                       const std::string& inside = "", const std::string& text = "Review") {
  return "<TextLayer ID=\"" + TitleId(id) + "\" Name=\"title" + std::to_string(id) + "\" Text=\"" + text +
         "\" Font=\"DejaVu Sans\" Size=\"24\" Color=\"1 1 1 1\" Start=\"" + std::to_string(frame) + "\" End=\"" +
         std::to_string(frame + 1) + "\" " + attributes + ">" + TitleProps(props) + inside + "</TextLayer>";
}

std::string WriteTitleProject(const ::pendrel::test::TempDir& dir, const std::string& name, const std::string& assets,
                              const std::string& layers, int frames, const std::string& settings = "") {
  const std::string path = dir.File(name);
  std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PendrelProject Version=\"1\" Name=\"T\">"
                      << "<Assets>" << assets << "<Composition ID=\"" << TitleId(1) << "\" Name=\"Main\" Width=\""
                      << kTitleW << "\" Height=\"" << kTitleH << "\" FrameRate=\"25\" Frames=\"" << frames << "\">"
                      << settings << "<Layers>" << layers << "</Layers></Composition></Assets></PendrelProject>\n";
  return path;
}

// Frames first..last of a project at `quality`, in order.
std::vector<QImage> ComposeTitleFrames(const ::pendrel::test::TempDir& dir, const std::string& project, int last,
                                       int quality, const std::string& tag) {
  const std::string pattern = dir.File(tag + "-q" + std::to_string(quality) + "-##.png");
  const HostRun run = Host(dir, {"compose", project, "--frames", "0-" + std::to_string(last), "--quality",
                                 std::to_string(quality), "--out", pattern});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<QImage> frames;
  for (int f = 0; f <= last; ++f) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", f);
    frames.emplace_back(QString::fromStdString(dir.File(tag + "-q" + std::to_string(quality) + "-" + number + ".png")));
    EXPECT_FALSE(frames.back().isNull()) << "frame " << f;
  }
  return frames;
}

double AlphaAt(const QImage& image, int x, int y) { return image.pixelColor(x, y).alpha() / 255.0; }

// The inked pixels' bounds, in composition units from the frame's top left.
struct InkBox {
  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
  double mass = 0, cx = 0, cy = 0;  // the ink's area and its centre
  bool Empty() const { return right < left; }
};

InkBox InkOf(const QImage& image, double threshold = 0.0) {
  InkBox b;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const double a = AlphaAt(image, x, y);
      if (a <= threshold) continue;
      b.left = std::min<double>(b.left, x);
      b.right = std::max<double>(b.right, x + 1);
      b.top = std::min<double>(b.top, y);
      b.bottom = std::max<double>(b.bottom, y + 1);
      b.mass += a;
      b.cx += a * (x + 0.5);
      b.cy += a * (y + 0.5);
    }
  if (b.mass > 0) {
    b.cx /= b.mass;
    b.cy /= b.mass;
  }
  return b;
}

// Where a layer's own point (x, y) lands (frame pixels, y down) under a
// flat placement: position, turn about z (degrees), scale, anchor.
struct Flat2D {
  double px = 0, py = 0, turn = 0, sx = 1, sy = 1, ax = 0, ay = 0;
  void Map(double x, double y, double& X, double& Y) const {
    const double k = 3.14159265358979323846 / 180.0;
    const double u = (x - ax) * sx, v = (y - ay) * sy;
    const double c = std::cos(turn * k), s = std::sin(turn * k);
    X = kTitleW / 2.0 + px + c * u - s * v;
    Y = kTitleH / 2.0 - (py + s * u + c * v);
  }
};

// The box the still title's ink takes once its corners (layer units from
// its origin, y up) are placed by `p`.
InkBox PlacedBox(const InkBox& still, const Flat2D& p) {
  InkBox b;
  const double xs[2] = {still.left - kTitleW / 2.0, still.right - kTitleW / 2.0};
  const double ys[2] = {kTitleH / 2.0 - still.top, kTitleH / 2.0 - still.bottom};
  for (double x : xs)
    for (double y : ys) {
      double X = 0, Y = 0;
      p.Map(x, y, X, Y);
      b.left = std::min(b.left, X);
      b.right = std::max(b.right, X);
      b.top = std::min(b.top, Y);
      b.bottom = std::max(b.bottom, Y);
    }
  return b;
}

void ExpectBoxNear(const InkBox& got, const InkBox& want, double tolerance) {
  ASSERT_FALSE(got.Empty()) << "no ink";
  EXPECT_NEAR(got.left, want.left, tolerance) << "left";
  EXPECT_NEAR(got.right, want.right, tolerance) << "right";
  EXPECT_NEAR(got.top, want.top, tolerance) << "top";
  EXPECT_NEAR(got.bottom, want.bottom, tolerance) << "bottom";
}

// A flat title lands where its position, turn, scale, anchor, keys and
// parent put it, and a 3D one at z 0 alike, with or without a camera that
// shows z 0 at its own size; the title at its origin is the measure.
TEST(ExampleHostComposeTitles, TitlesLandWhereTheirPlacementPutsThem) {
  struct Row {
    const char* name;
    Flat2D place;
    std::vector<std::string> props;
    std::string attributes;
    bool camera = false;
    bool parented = false;
  };
  const std::vector<Row> rows = {
      {"moved", {100, 70}, {TitleProp("position", "p3", "100 70 0")}, ""},
      {"moved left and down", {-90.5, -40.25}, {TitleProp("position", "p3", "-90.5 -40.25 0")}, ""},
      {"scaled", {20, 10, 0, 2, 1.5}, {TitleProp("position", "p3", "20 10 0"), TitleProp("scale", "s3", "2 1.5 1")}, ""},
      {"turned", {-30, 5, 90}, {TitleProp("position", "p3", "-30 5 0"), TitleProp("rotationZ", "f", "90")}, ""},
      {"turned 180 and anchored",
       {10, 0, 180, 1, 1, 20, 6},
       {TitleProp("position", "p3", "10 0 0"), TitleProp("rotationZ", "f", "180"),
        TitleProp("anchorPoint", "p3", "20 6 0")}, ""},
      {"anchored and scaled",
       {0, 0, 0, 0.5, 0.5, -40, 10},
       {TitleProp("anchorPoint", "p3", "-40 10 0"), TitleProp("scale", "s3", "0.5 0.5 1")}, ""},
      // Keyed from (30, -20) at 0 ms: the layer's own time starts with the
      // frame it is shown at.
      {"keyed", {30, -20}, {TitleKeyed("position", "30 -20 0", "100 -50 0")}, ""},
      {"with a camera", {100, 70}, {TitleProp("position", "p3", "100 70 0")}, "", true, false},
      {"3D with a camera", {100, 70}, {TitleProp("position", "p3", "100 70 0")}, "ThreeD=\"1\"", true, false},
      {"3D", {-60, 30}, {TitleProp("position", "p3", "-60 30 0")}, "ThreeD=\"1\"", false, false},
      // The parent sits at (50, 0) turned 90 degrees; the title at (40, 0)
      // in the parent's frame: at (50, 40) turned 90.
      {"parented", {50, 40, 90}, {TitleProp("position", "p3", "40 0 0")}, "", false, true},
  };
  ::pendrel::test::TempDir dir;
  std::string assets = "<Solid ID=\"" + TitleId(2) + "\" Name=\"pin\" Width=\"4\" Height=\"4\" Color=\"1 0 0 1\"/>";
  std::string layers = TitleLayer(10, 0, {});
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const int frame = static_cast<int>(i) + 1;
    const int id = 20 + 4 * static_cast<int>(i);
    std::string attributes = row.attributes;
    if (row.parented) {
      layers += "<AssetLayer ID=\"" + TitleId(id + 1) + "\" Name=\"parent\" Asset=\"" + TitleId(2) + "\" Start=\"" +
                std::to_string(frame) + "\" End=\"" + std::to_string(frame + 1) + "\" Visible=\"0\">" +
                TitleProps({TitleProp("position", "p3", "50 0 0"), TitleProp("rotationZ", "f", "90")}) +
                "</AssetLayer>";
      attributes += " Parent=\"" + TitleId(id + 1) + "\"";
    }
    if (row.camera)
      layers += "<CameraLayer ID=\"" + TitleId(id + 2) + "\" Name=\"camera\" Start=\"" + std::to_string(frame) +
                "\" End=\"" + std::to_string(frame + 1) + "\">" +
                TitleProps({TitleProp("position", "p3", "0 0 900"), TitleProp("zoom", "f", "900")}) + "</CameraLayer>";
    layers += TitleLayer(id, frame, row.props, attributes);
  }
  const int last = static_cast<int>(rows.size());
  const std::string project = WriteTitleProject(dir, "titles.pendrel", assets, layers, last + 1);
  for (int q : {2, 3}) {
    SCOPED_TRACE("quality " + std::to_string(q));
    const std::vector<QImage> frames = ComposeTitleFrames(dir, project, last, q, "titles");
    ASSERT_EQ(frames.size(), rows.size() + 1);
    const InkBox still = InkOf(frames[0]);
    ASSERT_FALSE(still.Empty());
    // The title at its origin stands about the frame's middle.
    EXPECT_NEAR((still.left + still.right) / 2, kTitleW / 2.0, 3);
    EXPECT_NEAR((still.top + still.bottom) / 2, kTitleH / 2.0, 3);
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(rows[i].name);
      const Flat2D& place = rows[i].place;
      const double scale = std::max({std::abs(place.sx), std::abs(place.sy), 1.0});
      ExpectBoxNear(InkOf(frames[i + 1]), PlacedBox(still, place), 1.0 * scale);
    }
  }
}

// Keys move a title from frame to frame: each frame where the keys put it.
TEST(ExampleHostComposeTitles, KeyedTitleMovesAlongItsKeys) {
  ::pendrel::test::TempDir dir;
  // One layer over frames 0-9 (40 ms each), from (-100, 40) to (100, -40)
  // over 400 ms, turning from 0 to 40 degrees.
  const std::string layer =
      "<TextLayer ID=\"" + TitleId(10) +
      "\" Name=\"title\" Text=\"Review\" Font=\"DejaVu Sans\" Size=\"24\" Start=\"0\" End=\"10\">" +
      TitleProps({TitleKeyed("position", "-100 40 0", "100 -40 0")}) + "</TextLayer>" + "<TextLayer ID=\"" +
      TitleId(11) + "\" Name=\"still\" Text=\"Review\" Font=\"DejaVu Sans\" Size=\"24\" Start=\"10\" End=\"11\"/>";
  const std::string project = WriteTitleProject(dir, "keyed.pendrel", "", layer, 11);
  const std::vector<QImage> frames = ComposeTitleFrames(dir, project, 10, 2, "keyed");
  const InkBox still = InkOf(frames[10]);
  ASSERT_FALSE(still.Empty());
  for (int f = 0; f < 10; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    const double t = f * 40.0 / 400.0;
    Flat2D place;
    place.px = -100 + 200 * t;
    place.py = 40 - 80 * t;
    ExpectBoxNear(InkOf(frames[static_cast<size_t>(f)]), PlacedBox(still, place), 1.0);
  }
}

// A title moving with motion blur is smeared along its motion from where
// the shutter opens; the same title without motion blur stays sharp where
// its keys put it.
TEST(ExampleHostComposeTitles, MovingTitleBlursAlongItsMotion) {
  ::pendrel::test::TempDir dir;
  // From x -100 to 100 over 400 ms: 0.5 pixels a millisecond; frame 0 only.
  const auto moving = [&](int id, int frame, const std::string& blur) {
    return "<TextLayer ID=\"" + TitleId(id) + "\" Name=\"t" + std::to_string(id) +
           "\" Text=\"Review\" Font=\"DejaVu Sans\" Size=\"24\" Start=\"" + std::to_string(frame) + "\" End=\"" +
           std::to_string(frame + 1) + "\" " + blur + ">" + TitleProps({TitleKeyed("position", "-100 0 0", "100 0 0")}) +
           "</TextLayer>";
  };
  const std::string layers = moving(10, 0, "MotionBlur=\"1\"") + moving(11, 1, "") +
                             "<TextLayer ID=\"" + TitleId(12) +
                             "\" Name=\"still\" Text=\"Review\" Font=\"DejaVu Sans\" Size=\"24\" Start=\"2\" "
                             "End=\"3\"/>";
  const std::string project = WriteTitleProject(dir, "blur.pendrel", "", layers, 3,
                                                "<RenderSettings MotionBlur=\"1\" ShutterAngle=\"180\" Samples=\"16\"/>");
  for (int q : {2, 3}) {
    SCOPED_TRACE("quality " + std::to_string(q));
    const std::vector<QImage> frames = ComposeTitleFrames(dir, project, 2, q, "blur");
    const InkBox blurred = InkOf(frames[0]), sharp = InkOf(frames[1]), still = InkOf(frames[2]);
    ASSERT_FALSE(blurred.Empty());
    ASSERT_FALSE(still.Empty());
    // Unblurred, the title stands at -100 at its time 0.
    Flat2D start;
    start.px = -100;
    ExpectBoxNear(sharp, PlacedBox(still, start), 1.0);
    // Blurred: spread over the shutter's travel (180 degrees at 25 frames a
    // second: 20 ms, up to 10 pixels) to the right of where it starts, no
    // ink lost, its middle moved along.
    EXPECT_GE(blurred.mass, 0.97 * still.mass) << "ink";
    EXPECT_GT(blurred.right - blurred.left, still.right - still.left + 3) << "smeared along its motion";
    EXPECT_LE(blurred.right - blurred.left, still.right - still.left + 11);
    EXPECT_NEAR(blurred.top, still.top, 1.0);
    EXPECT_NEAR(blurred.bottom, still.bottom, 1.0);
    EXPECT_NEAR(blurred.left, sharp.left, 1.0) << "the shutter opens where the keys put the title";
    EXPECT_GT(blurred.cx, sharp.cx + 1.0) << "the ink's middle moves with the shutter";
    EXPECT_LT(blurred.cx, sharp.cx + 10.0);
  }
}

// Motion blur spreads a title's ink along its motion without adding to it:
// each sample counts for its share, so the blurred title holds as much ink
// as the sharp one, flat or 3D, at 2 samples and at 16, and keeps the
// ratio to a solid moving the same way that the sharp ones have.
TEST(ExampleHostComposeTitles, BlurredTitleKeepsItsInk) {
  ::pendrel::test::TempDir dir;
  const std::string solid =
      "<Solid ID=\"" + TitleId(2) + "\" Name=\"card\" Width=\"40\" Height=\"20\" Color=\"1 1 1 1\"/>";
  // Frames 0-3 flat, 4-7 3D: blurred title, sharp title, blurred solid,
  // sharp solid; all moving 0.5 pixels a millisecond.
  std::string layers;
  for (int f = 0; f < 8; ++f) {
    const bool threeD = f >= 4, blurred = f % 2 == 0, title = f % 4 < 2;
    std::string attributes = std::string(threeD ? "ThreeD=\"1\" " : "") + (blurred ? "MotionBlur=\"1\"" : "");
    const std::string props = TitleProps({TitleKeyed("position", "-100 0 0", "100 0 0")});
    if (title) {
      layers += "<TextLayer ID=\"" + TitleId(10 + f) + "\" Name=\"t" + std::to_string(f) +
                "\" Text=\"Review\" Font=\"DejaVu Sans\" Size=\"24\" Start=\"" + std::to_string(f) + "\" End=\"" +
                std::to_string(f + 1) + "\" " + attributes + ">" + props + "</TextLayer>";
    } else {
      layers += "<AssetLayer ID=\"" + TitleId(10 + f) + "\" Name=\"s" + std::to_string(f) + "\" Asset=\"" + TitleId(2) +
                "\" Start=\"" + std::to_string(f) + "\" End=\"" + std::to_string(f + 1) + "\" " + attributes + ">" +
                props + "</AssetLayer>";
    }
  }
  for (int samples : {2, 16}) {
    const std::string tag = "ink" + std::to_string(samples);
    const std::string project =
        WriteTitleProject(dir, tag + ".pendrel", solid, layers, 8,
                          "<RenderSettings MotionBlur=\"1\" ShutterAngle=\"180\" Samples=\"" +
                              std::to_string(samples) + "\"/>");
    for (int q : {2, 3}) {
      if (samples == 2 && q == 3) continue;
      const std::vector<QImage> frames = ComposeTitleFrames(dir, project, 7, q, tag);
      for (int d : {0, 4}) {
        SCOPED_TRACE(std::to_string(samples) + " samples, quality " + std::to_string(q) + (d ? ", 3D" : ", flat"));
        const InkBox blurredTitle = InkOf(frames[static_cast<size_t>(d)]);
        const InkBox sharpTitle = InkOf(frames[static_cast<size_t>(d + 1)]);
        const InkBox blurredSolid = InkOf(frames[static_cast<size_t>(d + 2)]);
        const InkBox sharpSolid = InkOf(frames[static_cast<size_t>(d + 3)]);
        ASSERT_GT(sharpTitle.mass, 100);
        ASSERT_GT(sharpSolid.mass, 100);
        EXPECT_GT(blurredTitle.right - blurredTitle.left, sharpTitle.right - sharpTitle.left + 3) << "blurred";
        EXPECT_NEAR(blurredTitle.mass / sharpTitle.mass, 1.0, 0.03) << "title ink";
        EXPECT_NEAR(blurredSolid.mass / sharpSolid.mass, 1.0, 0.03) << "solid ink";
        EXPECT_NEAR(blurredTitle.mass / blurredSolid.mass, sharpTitle.mass / sharpSolid.mass,
                    0.03 * sharpTitle.mass / sharpSolid.mass)
            << "as a solid moving the same way";
      }
    }
  }
}

// The laid-out size of "Review" in DejaVu Sans 24 px as the text engine
// sets a point text: its line's width by its height.
void LaidOutTitleSize(const ::pendrel::test::TempDir& dir, double& width, double& height) {
  const HostRun run =
      Host(dir, {"layout", "Review", "--font", "DejaVu Sans", "--size", "24", "--mode", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  width = height = 0;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Text height: ", 0) == 0) height = std::stod(line.substr(13));
    const size_t at = line.find(", width ");
    if (line.find("Line 1:") != std::string::npos && at != std::string::npos) width = std::stod(line.substr(at + 8));
  }
  ASSERT_GT(width, 0) << run.out;
  ASSERT_GT(height, 0) << run.out;
}

// A closed rectangular mask, layer pixels from its centre, y up.
std::string RectMask(double x0, double y0, double x1, double y1, const std::string& attributes = "") {
  char text[512];
  std::snprintf(text, sizeof text,
                "<Mask Name=\"m\" %s><Point Position=\"%g %g\"/><Point Position=\"%g %g\"/><Point Position=\"%g "
                "%g\"/><Point Position=\"%g %g\"/></Mask>",
                attributes.c_str(), x0, y0, x1, y0, x1, y1, x0, y1);
  return text;
}

// A mask over a title's left half, or over the left 30 pixels of its
// laid-out box, shows its ink there only: flat, moved, turned, turned in
// 3D and through a camera, at qualities 2 and 3, the mask's edge within a
// pixel of where the laid-out box puts it, the ink beside it untouched.
TEST(ExampleHostComposeTitles, MasksCutTitlesWhereTheirTextIs) {
  ::pendrel::test::TempDir dir;
  double boxW = 0, boxH = 0;
  LaidOutTitleSize(dir, boxW, boxH);
  // The layer's size is the box's in whole pixels; its centre the origin.
  const double half = std::floor(boxW) / 2.0;
  struct Row {
    const char* name;
    double px, py;
    std::string turn;  // a property, or none
    bool threeD, camera;
    double edge;  // the mask's right edge, layer pixels from the centre
    bool turned90;  // turned 90 degrees about z: the edge runs across
  };
  const std::vector<Row> rows = {
      {"flat left half", 0, 0, "", false, false, 0, false},
      {"flat moved", 70.5, -30.25, "", false, false, 0, false},
      {"flat left 30 pixels", -20, 10, "", false, false, -half + 30, false},
      {"flat turned", 10, -5, TitleProp("rotationZ", "f", "90"), false, false, 0, true},
      {"3D turned", -40, 20, TitleProp("rotationY", "f", "35"), true, false, 0, false},
      {"3D through a camera", 30, 15, TitleProp("rotationY", "f", "-25"), true, true, -half + 30, false},
  };
  std::string layers;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    char position[64];
    std::snprintf(position, sizeof position, "%g %g 0", row.px, row.py);
    std::vector<std::string> props = {TitleProp("position", "p3", position)};
    if (!row.turn.empty()) props.push_back(row.turn);
    const std::string attributes = row.threeD ? "ThreeD=\"1\"" : "";
    const int frame = 2 * static_cast<int>(i);
    const int id = 10 + 4 * static_cast<int>(i);
    for (int f : {frame, frame + 1})
      if (row.camera)
        layers += "<CameraLayer ID=\"" + TitleId(id + 2 + f - frame) + "\" Name=\"camera\" Start=\"" +
                  std::to_string(f) + "\" End=\"" + std::to_string(f + 1) + "\">" +
                  TitleProps({TitleProp("position", "p3", "0 0 900"), TitleProp("zoom", "f", "900")}) +
                  "</CameraLayer>";
    layers += TitleLayer(id, frame, props, attributes);
    layers += TitleLayer(id + 1, frame + 1, props, attributes, RectMask(-200, -100, row.edge, 100));
  }
  const int last = 2 * static_cast<int>(rows.size()) - 1;
  const std::string project = WriteTitleProject(dir, "masked.pendrel", "", layers, last + 1);
  for (int q : {2, 3}) {
    SCOPED_TRACE("quality " + std::to_string(q));
    const std::vector<QImage> frames = ComposeTitleFrames(dir, project, last, q, "masked");
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& row = rows[i];
      SCOPED_TRACE(row.name);
      const QImage& whole = frames[2 * i];
      const QImage& masked = frames[2 * i + 1];
      ASSERT_FALSE(InkOf(whole).Empty());
      // Where the edge lies on the frame: a column, or for the turned
      // title a row (its left side turned downwards).
      const double edge = row.turned90 ? kTitleH / 2.0 - row.py + row.edge : kTitleW / 2.0 + row.px + row.edge;
      int kept = 0, cut = 0;
      double reach = -1e9;
      for (int y = 0; y < kTitleH; ++y)
        for (int x = 0; x < kTitleW; ++x) {
          const double a = AlphaAt(masked, x, y), b = AlphaAt(whole, x, y);
          // Distance past the edge into the masked-out side.
          const double past = row.turned90 ? edge - (y + 0.5) : (x + 0.5) - edge;
          if (past > 1.0) {
            EXPECT_EQ(a, 0.0) << "ink beyond the mask at " << x << ", " << y;
            cut += b > 0 ? 1 : 0;
          } else if (past < -1.0) {
            EXPECT_NEAR(a, b, 2.0 / 255) << "ink inside the mask at " << x << ", " << y;
            kept += b > 0 ? 1 : 0;
          }
          if (a > 0.5) reach = std::max(reach, past + 0.5);
        }
      EXPECT_GT(kept, 50) << "ink kept";
      EXPECT_GT(cut, 50) << "ink cut";
      EXPECT_GT(reach, -2.5) << "the ink reaches the mask's edge (but for a gap between letters)";
    }
  }
}

// Subtracted, intersected and feathered masks take from a title what the
// same masks take from a solid of its laid-out box's size: each pixel the
// title's own ink times the solid's masked coverage, within 2 levels, hard
// or feathered.
TEST(ExampleHostComposeTitles, TitleMasksCoverAsOnASolidOfTheBoxSize) {
  ::pendrel::test::TempDir dir;
  double boxW = 0, boxH = 0;
  LaidOutTitleSize(dir, boxW, boxH);
  const int w = static_cast<int>(boxW), h = static_cast<int>(boxH);
  struct Row {
    const char* name;
    std::string masks;
  };
  const std::vector<Row> rows = {
      {"subtract", RectMask(-60, -20, 60, 20) + RectMask(-20, -30, 10, 30, "Blend=\"subtract\"")},
      {"intersect", RectMask(-60, -30, 10, 30) + RectMask(-20, -5, 60, 30, "Blend=\"minimum\"")},
      {"feathered", RectMask(-30, -30, 25, 30, "Feather=\"6\"")},
      {"feathered and subtracted",
       RectMask(-60, -30, 60, 30) + RectMask(-10, -3, 15, 30, "Blend=\"subtract\" Feather=\"4\"")},
  };
  // Whole pixels under both: an odd size is moved half a pixel.
  char position[64];
  std::snprintf(position, sizeof position, "%g %g 0", (w % 2) * 0.5, (h % 2) * 0.5);
  const std::vector<std::string> props = {TitleProp("position", "p3", position)};
  const std::string assets = "<Solid ID=\"" + TitleId(2) + "\" Name=\"box\" Width=\"" + std::to_string(w) +
                             "\" Height=\"" + std::to_string(h) + "\" Color=\"1 1 1 1\"/>";
  std::string layers = TitleLayer(10, 0, props);
  for (size_t i = 0; i < rows.size(); ++i) {
    const int frame = 1 + 2 * static_cast<int>(i);
    const int id = 20 + 2 * static_cast<int>(i);
    layers += TitleLayer(id, frame, props, "", rows[i].masks);
    layers += "<AssetLayer ID=\"" + TitleId(id + 1) + "\" Name=\"solid\" Asset=\"" + TitleId(2) + "\" Start=\"" +
              std::to_string(frame + 1) + "\" End=\"" + std::to_string(frame + 2) + "\">" + TitleProps(props) +
              rows[i].masks + "</AssetLayer>";
  }
  const int last = 2 * static_cast<int>(rows.size());
  const std::string project = WriteTitleProject(dir, "modes.pendrel", assets, layers, last + 1);
  for (int q : {2, 3}) {
    const std::vector<QImage> frames = ComposeTitleFrames(dir, project, last, q, "modes");
    const QImage& title = frames[0];
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(std::string(rows[i].name) + ", quality " + std::to_string(q));
      const QImage& masked = frames[1 + 2 * i];
      const QImage& solid = frames[2 + 2 * i];
      double worst = 0, covered = 0, partly = 0;
      for (int y = 0; y < kTitleH; ++y)
        for (int x = 0; x < kTitleW; ++x) {
          const double want = AlphaAt(title, x, y) * AlphaAt(solid, x, y);
          worst = std::max(worst, std::abs(AlphaAt(masked, x, y) - want));
          covered += AlphaAt(solid, x, y);
          partly += AlphaAt(solid, x, y) > 0 && AlphaAt(solid, x, y) < 1 ? 1 : 0;
        }
      // The feather's ramp too: the title's mask is drawn on the frame's grid
      // and the solid's on its own, which here fall on the same pixels.
      const bool feathered = std::string(rows[i].name).find("feathered") != std::string::npos;
      EXPECT_LE(worst * 255, 2.5) << "levels";
      EXPECT_GT(covered, 100) << "the mask leaves some of the solid";
      EXPECT_LT(covered, 0.9 * w * h) << "the mask takes some of the solid";
      if (feathered) {
        EXPECT_GT(partly, 50) << "feathered";
      }
    }
  }
}

// At compose's default quality a title's outline covers each pixel by its
// share of the pixel, as a 4 x 4 supersampled picture of the same title
// (drawn four times larger, each output pixel the mean of its 16) does:
// outline pixels partly covered, their coverage near the oracle's, nearer
// than unmultisampled quality 2 comes, and as much ink in all.
TEST(ExampleHostComposeTitles, TitlesAreAntialiasedAtTheDefaultQuality) {
  ::pendrel::test::TempDir dir;
  const auto project = [&](const std::string& name, int scale) {
    const std::string path = dir.File(name);
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PendrelProject Version=\"1\" Name=\"T\">"
                        << "<Assets><Composition ID=\"" << TitleId(1) << "\" Name=\"Main\" Width=\"" << 640 * scale
                        << "\" Height=\"" << 360 * scale << "\" FrameRate=\"25\" Frames=\"1\"><Layers>"
                        << "<TextLayer ID=\"" << TitleId(10) << "\" Name=\"t\" Text=\"Wavy\" Font=\"DejaVu Sans\" Size=\""
                        << 110 * scale << "\" Start=\"0\" End=\"1\"/></Layers></Composition></Assets></PendrelProject>\n";
    return path;
  };
  const std::string normal = project("wavy.pendrel", 1), large = project("wavy4.pendrel", 4);
  const auto compose = [&](const std::string& file, const std::vector<std::string>& more, const std::string& out) {
    std::vector<std::string> args = {"compose", file, "--out", dir.File(out)};
    args.insert(args.end(), more.begin(), more.end());
    const HostRun run = Host(dir, args);
    EXPECT_EQ(run.status, 0) << run.err;
    return QImage(QString::fromStdString(dir.File(out)));
  };
  const QImage byDefault = compose(normal, {}, "default.png");
  const QImage plain = compose(normal, {"--quality", "2"}, "q2.png");
  const QImage big = compose(large, {"--quality", "2"}, "large.png");
  ASSERT_FALSE(byDefault.isNull());
  ASSERT_FALSE(plain.isNull());
  ASSERT_FALSE(big.isNull());
  ASSERT_EQ(byDefault.size(), QSize(640, 360));
  // The layer's size is whole pixels at either scale, so the two titles'
  // boxes may stand up to a pixel's fraction apart: the oracle's 4 x 4
  // windows move by the large picture's pixels that bring the two inks'
  // middles together.
  const InkBox small = InkOf(byDefault), large4 = InkOf(big);
  const int sx = static_cast<int>(std::lround(4 * small.cx - large4.cx));
  const int sy = static_cast<int>(std::lround(4 * small.cy - large4.cy));
  EXPECT_LE(std::abs(sx), 4);
  EXPECT_LE(std::abs(sy), 4);
  const auto bigAlpha = [&](int x, int y) {
    return x < 0 || y < 0 || x >= big.width() || y >= big.height() ? 0.0 : AlphaAt(big, x, y);
  };
  std::vector<double> oracle(640 * 360, 0.0);
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 640; ++x) {
      double sum = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) sum += bigAlpha(4 * x + i - sx, 4 * y + j - sy);
      oracle[static_cast<size_t>(y * 640 + x)] = sum / 16;
    }
  struct Errors {
    double mean = 0, ink = 0;
    int partly = 0, outline = 0;
  };
  const auto errorsOf = [&](const QImage& image) {
    Errors e;
    double sum = 0;
    int crossed = 0;
    for (int y = 0; y < 360; ++y)
      for (int x = 0; x < 640; ++x) {
        const double want = oracle[static_cast<size_t>(y * 640 + x)], got = AlphaAt(image, x, y);
        e.ink += got;
        if (want > 0 && want < 1) {
          sum += std::abs(got - want);
          ++crossed;
          ++e.outline;
          e.partly += got > 0 && got < 1 ? 1 : 0;
        }
      }
    e.mean = crossed ? sum / crossed : 0;
    return e;
  };
  double oracleInk = 0;
  for (double a : oracle) oracleInk += a;
  const Errors multisampled = errorsOf(byDefault), hard = errorsOf(plain);
  ASSERT_GT(multisampled.outline, 500);
  EXPECT_GT(multisampled.partly, multisampled.outline / 4) << "outline pixels partly covered by default";
  EXPECT_EQ(hard.partly, 0) << "quality 2 draws text unmultisampled";
  // Four samples give a pixel's share in quarters; the two sizes' outlines
  // differ a little besides (hinting, the eighth of a pixel left between
  // their middles).
  EXPECT_LT(multisampled.mean, 0.2) << "a pixel's coverage against the oracle's";
  EXPECT_LT(multisampled.mean, 0.7 * hard.mean)
      << "no nearer the oracle than unmultisampled: " << multisampled.mean << " against " << hard.mean;
  EXPECT_NEAR(multisampled.ink, oracleInk, 0.02 * oracleInk) << "ink";
}

}  // namespace
