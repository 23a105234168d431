// The same 3D scene at every quality of the example host's compose job: a
// quality changes how finely a frame is sampled (a quarter, half, full
// size, full size multisampled), never which layers show, what hides what,
// or where ambient occlusion darkens.
#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/support/HostRun.h"
#include "tests/support/TempDir.h"

namespace {

using kavo::pendrel::enginetest::Host;
using kavo::pendrel::enginetest::HostRun;

constexpr int kQualityW = 640;
constexpr int kQualityH = 360;
constexpr double kQualityScale[4] = {0.25, 0.5, 1.0, 1.0};

// One property of a layer's property list by its value's tag: "f" float,
// "b" bool, "i" int, "p3" point.
std::string QualityProp(const std::string& name, const std::string& tag, const std::string& value) {
  const int kind = tag == "i" ? 0 : tag == "f" ? 2 : tag == "b" ? 14 : 9;
  const std::string v = "<" + tag + ">" + value + "</" + tag + ">";
  const std::string k = "V=\"" + std::to_string(kind) + "\"";
  return "<Prop><Name>" + name + "</Name><Default " + k + ">" + v + "</Default><Static " + k + ">" + v +
         "</Static></Prop>";
}

std::string QualityProps(const std::vector<std::string>& props) {
  std::string out = "<PropertyManager Version=\"1\">";
  for (const auto& p : props) out += p;
  return out + "</PropertyManager>";
}

std::string QualityId(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "5c1e9a7b-2d3f-4b81-9c6a-0f1e2d3c%04x", n);
  return text;
}

std::string QualitySolidAsset(int id, const std::string& name, int w, int h, const std::string& colour) {
  return "<Solid ID=\"" + QualityId(id) + "\" Name=\"" + name + "\" Width=\"" + std::to_string(w) + "\" Height=\"" +
         std::to_string(h) + "\" Color=\"" + colour + "\"/>";
}

// Shown from frame `start` until `end`.
std::string QualityLayer(int id, int asset, const std::string& name, const std::string& placing,
                         const std::vector<std::string>& props, int start = 0, int end = 10) {
  return "<AssetLayer ID=\"" + QualityId(id) + "\" Name=\"" + name + "\" Asset=\"" + QualityId(asset) +
         "\" Start=\"" + std::to_string(start) + "\" End=\"" + std::to_string(end) + "\" " + placing + ">" +
         QualityProps(props) + "</AssetLayer>";
}

// A project of one `width` x `height` composition holding `layers`.
std::string WriteQualityProjectSized(const ::pendrel::test::TempDir& dir, const std::string& name, int width,
                                     int height, const std::string& assets, const std::string& layers,
                                     int frames = 10) {
  const std::string path = dir.File(name);
  std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PendrelProject Version=\"1\" Name=\"Q\">"
                      << "<Assets>" << assets << "<Composition ID=\"" << QualityId(1) << "\" Name=\"Main\" Width=\""
                      << width << "\" Height=\"" << height << "\" FrameRate=\"25\" Frames=\"" << frames << "\"><Layers>" << layers
                      << "</Layers></Composition></Assets></PendrelProject>\n";
  return path;
}

// The same at 640 x 360.
std::string WriteQualityProject(const ::pendrel::test::TempDir& dir, const std::string& name,
                                const std::string& assets, const std::string& layers) {
  return WriteQualityProjectSized(dir, name, kQualityW, kQualityH, assets, layers);
}

// A camera at z 900 with zoom 900: a layer at z 0 shows at its own size.
std::string QualityCamera(int id = 2, int start = 0, int end = 10) {
  return "<CameraLayer ID=\"" + QualityId(id) + "\" Name=\"camera\" Start=\"" + std::to_string(start) +
         "\" End=\"" + std::to_string(end) + "\">" +
         QualityProps({QualityProp("position", "p3", "0 0 900"), QualityProp("zoom", "f", "900")}) + "</CameraLayer>";
}

QImage ComposeAtQuality(const ::pendrel::test::TempDir& dir, const std::string& project, int quality,
                        const std::string& tag) {
  const std::string out = dir.File(tag + "-q" + std::to_string(quality) + ".png");
  const HostRun run = Host(dir, {"compose", project, "--quality", std::to_string(quality), "--out", out});
  EXPECT_EQ(run.status, 0) << run.err;
  QImage frame(QString::fromStdString(out));
  EXPECT_FALSE(frame.isNull()) << out;
  return frame;
}

// Which layer a pixel shows, by its colour: 1 red, 2 blue, 3 green, else 0.
int LayerOfPixel(const QColor& c) {
  if (c.alpha() < 128) return 0;
  if (c.red() > 128 && c.green() < 100 && c.blue() < 100) return 1;
  if (c.blue() > 128 && c.red() < 100 && c.green() < 100) return 2;
  if (c.green() > 128 && c.red() < 100 && c.blue() < 100) return 3;
  return 0;
}

std::vector<int> LayerMap(const QImage& frame) {
  std::vector<int> map(static_cast<size_t>(frame.width() * frame.height()));
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x)
      map[static_cast<size_t>(y * frame.width() + x)] = LayerOfPixel(frame.pixelColor(x, y));
  return map;
}

struct Coverage {
  int pixels = 0;   // showing the layer
  int outline = 0;  // of those, next to a pixel that does not
};

Coverage CoverageOf(const std::vector<int>& map, int w, int h, int layer) {
  Coverage c;
  auto at = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h && map[static_cast<size_t>(y * w + x)] == layer;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!at(x, y)) continue;
      ++c.pixels;
      if (!at(x - 1, y) || !at(x + 1, y) || !at(x, y - 1) || !at(x, y + 1)) ++c.outline;
    }
  return c;
}

// Pixels whose layer differs between two pictures of one size that lie
// farther than one pixel from every outline of `reference`.
int DifferencesAwayFromOutlines(const std::vector<int>& reference, const std::vector<int>& other, int w, int h) {
  int count = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int here = reference[static_cast<size_t>(y * w + x)];
      if (here == other[static_cast<size_t>(y * w + x)]) continue;
      bool nearOutline = false;
      for (int dy = -2; dy <= 2 && !nearOutline; ++dy)
        for (int dx = -2; dx <= 2 && !nearOutline; ++dx) {
          const int xx = std::clamp(x + dx, 0, w - 1), yy = std::clamp(y + dy, 0, h - 1);
          nearOutline = reference[static_cast<size_t>(yy * w + xx)] != here;
        }
      if (!nearOutline) ++count;
    }
  return count;
}

struct TurnedScene {
  const char* name;
  double rotationY;
  bool nearFirst;
  bool roomCorner;
  bool lens = false;  // seen through a camera with depth of field
};

// Two 3D solids without light: "far" (red, 400 x 300 at z -300) and "near"
// (blue, 200 x 150 at (-100, 0, -100), turned about y), wholly in front of
// it, without a camera or through one with depth of field (sharp at the
// near layer); or a room corner: a red back wall and a green side wall
// turned 90 degrees whose edge touches it. Shown at frame `frame` only, its
// IDs from `base`; its solids are added to `assets`.
std::string TurnedSceneLayers(const TurnedScene& scene, int frame, int base, std::string* assets) {
  const int end = frame + 1;
  if (scene.roomCorner) {
    *assets += QualitySolidAsset(base, "back", 600, 300, "1 0 0 1") +
               QualitySolidAsset(base + 1, "side", 300, 300, "0 1 0 1");
    return QualityLayer(base + 2, base, "back", "ThreeD=\"1\"", {QualityProp("position", "p3", "0 0 -300")}, frame,
                        end) +
           QualityLayer(base + 3, base + 1, "side", "ThreeD=\"1\"",
                        {QualityProp("position", "p3", "-200 0 -150"), QualityProp("rotationY", "f", "90")}, frame,
                        end);
  }
  *assets += QualitySolidAsset(base, "far", 400, 300, "1 0 0 1") +
             QualitySolidAsset(base + 1, "near", 200, 150, "0 0 1 1");
  const std::string far =
      QualityLayer(base + 2, base, "far", "ThreeD=\"1\"", {QualityProp("position", "p3", "0 0 -300")}, frame, end);
  const std::string near = QualityLayer(
      base + 3, base + 1, "near", "ThreeD=\"1\"",
      {QualityProp("position", "p3", "-100 0 -100"), QualityProp("rotationY", "f", std::to_string(scene.rotationY))},
      frame, end);
  const std::string lens = "<CameraLayer ID=\"" + QualityId(base + 4) + "\" Name=\"camera\" Start=\"" +
                           std::to_string(frame) + "\" End=\"" + std::to_string(end) + "\" DepthOfField=\"1\">" +
                           QualityProps({QualityProp("position", "p3", "0 0 900"), QualityProp("zoom", "f", "900"),
                                         QualityProp("focusDistance", "f", "1000")}) +
                           "</CameraLayer>";
  return (scene.lens ? lens : std::string()) + (scene.nearFirst ? near + far : far + near);
}

// Each layer covers at quality 3 what it covers at quality 2 but for the
// pixels of its outline, and at qualities 0 and 1 the same scaled by the
// square of the quality's size factor, give or take its outline there.
// Scene i is frame i of one project: one run per quality draws them all.
TEST(ExampleHostComposeQuality, TurnedLayersShowAlikeAtEveryQuality) {
  const TurnedScene scenes[] = {
      {"rot0", 0, false, false},         {"rot0-near-first", 0, true, false},
      {"rot30", 30, false, false},       {"rot30-near-first", 30, true, false},
      {"rot60", 60, false, false},       {"rot60-near-first", 60, true, false},
      {"rot80", 80, false, false},       {"rot80-near-first", 80, true, false},
      {"room-corner", 90, false, true},  {"rot60-lens", 60, false, false, true},
  };
  constexpr int kScenes = static_cast<int>(std::size(scenes));
  ::pendrel::test::TempDir dir;
  std::string assets, layers;
  for (int i = 0; i < kScenes; ++i) layers += TurnedSceneLayers(scenes[i], i, 100 * (i + 1), &assets);
  const std::string project = WriteQualityProject(dir, "turned.pendrel", assets, layers);
  // frames[q][i]: scene i at quality q.
  std::array<std::vector<QImage>, 4> frames;
  for (int q = 0; q < 4; ++q) {
    const std::string pattern = dir.File("turned-q" + std::to_string(q) + "-#.png");
    const HostRun run = Host(dir, {"compose", project, "--frames", "0-" + std::to_string(kScenes - 1), "--quality",
                                   std::to_string(q), "--out", pattern});
    EXPECT_EQ(run.status, 0) << run.err;
    for (int i = 0; i < kScenes; ++i) {
      const std::string out = dir.File("turned-q" + std::to_string(q) + "-" + std::to_string(i) + ".png");
      frames[static_cast<size_t>(q)].emplace_back(QString::fromStdString(out));
      EXPECT_FALSE(frames[static_cast<size_t>(q)].back().isNull()) << out;
    }
  }
  for (int i = 0; i < kScenes; ++i) {
    const TurnedScene& scene = scenes[i];
    SCOPED_TRACE(scene.name);
    bool composed = true;
    for (int q = 0; q < 4; ++q) composed = composed && !frames[static_cast<size_t>(q)][static_cast<size_t>(i)].isNull();
    if (!composed) continue;
    std::array<std::vector<int>, 4> maps;
    for (int q = 0; q < 4; ++q)
      maps[static_cast<size_t>(q)] = LayerMap(frames[static_cast<size_t>(q)][static_cast<size_t>(i)]);
    const int layers[2] = {1, scene.roomCorner ? 3 : 2};
    for (const int layer : layers) {
      SCOPED_TRACE("layer " + std::to_string(layer));
      const Coverage full = CoverageOf(maps[2], kQualityW, kQualityH, layer);
      EXPECT_GT(full.pixels, 1000) << "the layer shows at quality 2";
      if (full.pixels <= 1000) continue;
      const Coverage multisampled = CoverageOf(maps[3], kQualityW, kQualityH, layer);
      EXPECT_LE(std::abs(multisampled.pixels - full.pixels), full.outline)
          << "quality 3 covers " << multisampled.pixels << " pixels, quality 2 " << full.pixels;
      for (int q = 0; q < 2; ++q) {
        const QImage& frame = frames[static_cast<size_t>(q)][static_cast<size_t>(i)];
        ASSERT_EQ(frame.width(), static_cast<int>(kQualityW * kQualityScale[q]));
        const Coverage scaled = CoverageOf(maps[static_cast<size_t>(q)], frame.width(), frame.height(), layer);
        const double expected = full.pixels * kQualityScale[q] * kQualityScale[q];
        EXPECT_LE(std::abs(scaled.pixels - expected), scaled.outline + 2.0)
            << "quality " << q << " covers " << scaled.pixels << " pixels, " << expected << " expected";
      }
    }
    // What hides what: the two full-size pictures differ only along outlines.
    EXPECT_EQ(DifferencesAwayFromOutlines(maps[2], maps[3], kQualityW, kQualityH), 0);
  }
}

// A 3D back wall (800 x 400 at z -300) and a second 3D wall that meets it
// along a seam, both casting and receiving ambient occlusion, seen by a
// camera at z 900 (zoom 900) and lit by a point and an ambient light.
struct CornerScene {
  const char* name;
  int width, height;
  const char* position;
  const char* rotationName;
  const char* rotation;
};

// Shown at frame `frame` only, its IDs from `base`; its solids are added to
// `assets`.
std::string CornerSceneLayers(const CornerScene& scene, bool occlusion, int frame, int base, std::string* assets) {
  const int end = frame + 1;
  std::vector<std::string> shared;
  if (occlusion)
    shared = {QualityProp("castAmbientOcclusion", "b", "1"), QualityProp("receiveAmbientOcclusion", "b", "1"),
              QualityProp("aoSampleRadius", "i", "30"), QualityProp("aoIntensity", "f", "200"),
              QualityProp("aoDepthScale", "f", "5")};
  std::vector<std::string> back = {QualityProp("position", "p3", "0 0 -300")};
  std::vector<std::string> other = {QualityProp("position", "p3", scene.position),
                                    QualityProp(scene.rotationName, "f", scene.rotation)};
  back.insert(back.end(), shared.begin(), shared.end());
  other.insert(other.end(), shared.begin(), shared.end());
  auto light = [&](int id, const std::string& type, const std::string& position, const std::string& intensity) {
    return "<LightLayer ID=\"" + QualityId(id) + "\" Name=\"light" + std::to_string(id) + "\" Start=\"" +
           std::to_string(frame) + "\" End=\"" + std::to_string(end) + "\" Type=\"" + type + "\">" +
           QualityProps({QualityProp("position", "p3", position), QualityProp("intensity", "f", intensity)}) +
           "</LightLayer>";
  };
  *assets += QualitySolidAsset(base, "back", 800, 400, "0.8 0.8 0.8 1") +
             QualitySolidAsset(base + 1, "other", scene.width, scene.height, "0.8 0.8 0.8 1");
  return QualityCamera(base + 2, frame, end) + light(base + 3, "point", "0 0 600", "40") +
         light(base + 4, "ambient", "0 0 0", "50") +
         QualityLayer(base + 5, base, "back", "Dimension=\"plane3d\"", back, frame, end) +
         QualityLayer(base + 6, base + 1, "other", "Dimension=\"plane3d\"", other, frame, end);
}

// The scene by ray casting, independently of the renderer: what a pixel
// centre of a picture at quality factor `s` sees, and how far that point
// lies from the seam (world units); -1 where it sees neither wall.
struct CornerGeometry {
  // The second wall: the axis its plane is normal to (0 x, 1 y) and where.
  int axis;
  double at;

  double SeamDistance(double px, double py, double s, bool& onBack) const {
    const double X = (px + 0.5) / s, Y = (py + 0.5) / s;
    const double dx = (X - kQualityW / 2.0) / 900.0, dy = -(Y - kQualityH / 2.0) / 900.0;
    // Rays from (0, 0, 900) along (dx, dy, -1).
    double best = -1, hit[3] = {0, 0, 0};
    const double tb = 1200.0;
    if (std::abs(dx * tb) <= 400 && std::abs(dy * tb) <= 200) {
      best = tb;
      hit[0] = dx * tb;
      hit[1] = dy * tb;
      hit[2] = -300;
      onBack = true;
    }
    const double d = axis == 0 ? dx : dy;
    if (d != 0) {
      const double t = at / d;
      const double z = 900 - t;
      const double across = (axis == 0 ? dy : dx) * t;
      if (t > 0 && z >= -300 && z <= 0 && std::abs(across) <= (axis == 0 ? 200 : 400) && (best < 0 || t < best)) {
        best = t;
        hit[0] = dx * t;
        hit[1] = dy * t;
        hit[2] = z;
        onBack = false;
      }
    }
    if (best < 0) return -1;
    // The seam: the line where the second wall meets z -300.
    const double off = (axis == 0 ? hit[0] : hit[1]) - at;
    return std::sqrt(off * off + (hit[2] + 300) * (hit[2] + 300));
  }
};

int RedLoss(const QImage& off, const QImage& on, int x, int y) {
  return off.pixelColor(x, y).red() - on.pixelColor(x, y).red();
}

// Occlusion darkens the back wall beside the seam alike at qualities 2 and
// 3 (and in proportion at 0 and 1), and nowhere farther than the sample
// radius from the seam: not along the outline of a nearer edge that does
// not meet the wall behind it.
TEST(ExampleHostComposeQuality, AmbientOcclusionAlikeAtEveryQuality) {
  const CornerScene scenes[] = {
      {"side-wall-left", 300, 400, "-250 0 -150", "rotationY", "90"},
      {"side-wall-right", 300, 400, "250 0 -150", "rotationY", "-90"},
      {"floor", 800, 300, "0 -200 -150", "rotationX", "-90"},
      {"ceiling", 800, 300, "0 200 -150", "rotationX", "90"},
  };
  const CornerGeometry geometry[] = {{0, -250}, {0, 250}, {1, -200}, {1, 200}};
  // Scene i without occlusion is frame 2i of one project, with it frame
  // 2i + 1: one run per quality draws them all.
  constexpr int kFrames = 2 * static_cast<int>(std::size(scenes));
  ::pendrel::test::TempDir dir;
  std::string assets, layers;
  for (int f = 0; f < kFrames; ++f) layers += CornerSceneLayers(scenes[f / 2], f % 2 == 1, f, 100 * (f + 1), &assets);
  const std::string project = WriteQualityProject(dir, "corners.pendrel", assets, layers);
  for (int q = 0; q < 4; ++q) {
    const HostRun run = Host(dir, {"compose", project, "--frames", "0-" + std::to_string(kFrames - 1), "--quality",
                                   std::to_string(q), "--out", dir.File("corners-q" + std::to_string(q) + "-#.png")});
    EXPECT_EQ(run.status, 0) << run.err;
  }
  auto frameAt = [&](int q, int f) {
    return QImage(QString::fromStdString(dir.File("corners-q" + std::to_string(q) + "-" + std::to_string(f) + ".png")));
  };
  for (size_t i = 0; i < std::size(scenes); ++i) {
    const CornerScene& scene = scenes[i];
    SCOPED_TRACE(scene.name);
    double band[4] = {0, 0, 0, 0};
    for (int q = 0; q < 4; ++q) {
      SCOPED_TRACE("quality " + std::to_string(q));
      const QImage plain = frameAt(q, 2 * static_cast<int>(i));
      const QImage occluded = frameAt(q, 2 * static_cast<int>(i) + 1);
      ASSERT_FALSE(plain.isNull() || occluded.isNull());
      ASSERT_EQ(plain.size(), occluded.size());
      const double s = kQualityScale[q];
      double sum = 0;
      int count = 0, far = 0, worst = 0;
      for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
          bool onBack = false;
          const double distance = geometry[i].SeamDistance(x, y, s, onBack);
          if (distance < 0) continue;
          const int loss = RedLoss(plain, occluded, x, y);
          // The sample radius is 30; the blur reaches two pixels farther, and
          // a pixel of a wall seen at a slant spans more of it.
          bool ignored = false;
          const double reach = std::max(std::abs(geometry[i].SeamDistance(x + 1, y, s, ignored) - distance),
                                        std::abs(geometry[i].SeamDistance(x, y + 1, s, ignored) - distance));
          if (distance > 30 + 4 * std::min(reach, 20.0)) {
            if (loss > 5) {
              ++far;
              worst = std::max(worst, loss);
            }
            continue;
          }
          // The band: the back wall within a third of the radius of the
          // seam, away from the seam's ends.
          const double along = std::abs((geometry[i].axis == 0 ? (y + 0.5) / s - kQualityH / 2.0
                                                                : (x + 0.5) / s - kQualityW / 2.0));
          if (onBack && distance < 10 && along < (geometry[i].axis == 0 ? 100 : 250)) {
            sum += loss;
            ++count;
          }
        }
      EXPECT_EQ(far, 0) << "pixels darker by more than 5 beyond the sample radius (worst " << worst << ")";
      ASSERT_GT(count, 0);
      band[q] = sum / count;
    }
    EXPECT_GE(band[2], 10.0) << "the corner darkens at quality 2";
    EXPECT_NEAR(band[2], band[3], 0.2 * band[3]) << "quality 2 against quality 3";
    for (int q = 0; q < 2; ++q) EXPECT_NEAR(band[q], band[3], 0.35 * band[3]) << "quality " << q;
  }
}

// Red along a line of the frame (composition units): at `fixed` across it,
// from `from` to `to` along x or y, sampled at the picture's pixel centres.
struct QualitySample {
  double at;
  double red;
};

std::vector<QualitySample> QualityRedLine(const QImage& frame, bool alongX, double fixed, double from, double to) {
  const double s = static_cast<double>(frame.width()) / kQualityW;
  const int across = static_cast<int>(fixed * s);
  const int count = alongX ? frame.width() : frame.height();
  std::vector<QualitySample> line;
  for (int i = 0; i < count; ++i) {
    const double at = (i + 0.5) / s;
    if (at < std::min(from, to) || at > std::max(from, to)) continue;
    const QColor c = alongX ? frame.pixelColor(i, across) : frame.pixelColor(across, i);
    line.push_back({at, static_cast<double>(c.red())});
  }
  if (from > to) std::reverse(line.begin(), line.end());
  return line;
}

// Where the line first falls through `level`, linearly between samples;
// NaN when it never does.
double QualityFallThrough(const std::vector<QualitySample>& line, double level) {
  for (size_t i = 1; i < line.size(); ++i) {
    const QualitySample& a = line[i - 1];
    const QualitySample& b = line[i];
    if (a.red >= level && b.red < level) return a.at + (b.at - a.at) * (a.red - level) / (a.red - b.red);
  }
  return std::nan("");
}

// The 10 %-90 % width and the middle of a lit-to-shadow line.
struct QualityPenumbra {
  double lit = 0, dark = 0, width = 0, middle = 0;
};

QualityPenumbra QualityPenumbraOf(const std::vector<QualitySample>& line) {
  QualityPenumbra p;
  if (line.size() < 2) return p;
  p.lit = line.front().red;
  p.dark = line.back().red;
  const double outer = QualityFallThrough(line, p.dark + 0.9 * (p.lit - p.dark));
  const double inner = QualityFallThrough(line, p.dark + 0.1 * (p.lit - p.dark));
  p.width = std::abs(inner - outer);
  p.middle = QualityFallThrough(line, p.dark + 0.5 * (p.lit - p.dark));
  return p;
}

// A light at (200, 150, 300), fully opaque shadows, and a 100 x 100 card at
// z -100 casting onto an 800 x 400 wall at z -300, through the camera.
struct QualityShadowScene {
  const char* name;
  const char* light;
  int diffusion;
};

// Shown at frame `frame` only, its IDs from `base`; its solids are added to
// `assets`.
std::string QualityShadowSceneLayers(const QualityShadowScene& scene, int frame, int base, std::string* assets) {
  const int end = frame + 1;
  std::vector<std::string> light = {QualityProp("position", "p3", "200 150 300"), QualityProp("castShadows", "b", "1"),
                                    QualityProp("shadowDiffusion", "f", std::to_string(scene.diffusion)),
                                    QualityProp("shadowOpacity", "f", "100")};
  if (std::string(scene.light) == "spot") light.push_back(QualityProp("spotlightAngle", "f", "120"));
  *assets += QualitySolidAsset(base, "wall", 800, 400, "0.8 0.8 0.8 1") +
             QualitySolidAsset(base + 1, "card", 100, 100, "0.8 0.8 0.8 1");
  return QualityCamera(base + 2, frame, end) + "<LightLayer ID=\"" + QualityId(base + 3) +
         "\" Name=\"light\" Start=\"" + std::to_string(frame) + "\" End=\"" + std::to_string(end) + "\" Type=\"" +
         scene.light + "\">" + QualityProps(light) + "</LightLayer>" +
         QualityLayer(base + 4, base, "wall", "Dimension=\"plane3d\"", {QualityProp("position", "p3", "0 0 -300")},
                      frame, end) +
         QualityLayer(base + 5, base + 1, "card", "Dimension=\"plane3d\"",
                      {QualityProp("position", "p3", "0 0 -100"), QualityProp("castShadows", "b", "1")}, frame, end);
}

// A soft shadow's penumbra spans as many composition pixels at every
// quality, give or take one pixel of that quality's picture, where the
// projection puts the edge, and its middle is as dark: the blur reaches
// over the scene, not over a count of the shadow map's texels.
TEST(ExampleHostComposeQuality, SoftShadowsAlikeAtEveryQuality) {
  // The card's left and lower edges (x, y -50) seen from the light on the
  // wall, then through the camera (zoom 900 at 1,200 from the wall).
  const double light[3] = {200, 150, 300};
  const double spread = (light[2] - -300.0) / (light[2] - -100.0);
  const double wallScale = 900.0 / (900.0 - -300.0);
  const double leftEdge = kQualityW / 2.0 + (light[0] + spread * (-50 - light[0])) * wallScale;
  const double lowerEdge = kQualityH / 2.0 - (light[1] + spread * (-50 - light[1])) * wallScale;
  ASSERT_DOUBLE_EQ(leftEdge, 188.75);
  ASSERT_DOUBLE_EQ(lowerEdge, 292.5);
  const QualityShadowScene scenes[] = {
      {"point-30", "point", 30}, {"point-300", "point", 300}, {"spot-30", "spot", 30}, {"spot-300", "spot", 300}};
  // Scene i is frame i of one project: one run per quality draws them all.
  constexpr int kScenes = static_cast<int>(std::size(scenes));
  ::pendrel::test::TempDir dir;
  std::string assets, layers;
  for (int i = 0; i < kScenes; ++i) layers += QualityShadowSceneLayers(scenes[i], i, 100 * (i + 1), &assets);
  const std::string project = WriteQualityProject(dir, "shadows.pendrel", assets, layers);
  for (int q = 0; q < 4; ++q) {
    const HostRun run = Host(dir, {"compose", project, "--frames", "0-" + std::to_string(kScenes - 1), "--quality",
                                   std::to_string(q), "--out", dir.File("shadows-q" + std::to_string(q) + "-#.png")});
    EXPECT_EQ(run.status, 0) << run.err;
  }
  for (int i = 0; i < kScenes; ++i) {
    const QualityShadowScene& scene = scenes[i];
    SCOPED_TRACE(scene.name);
    std::array<QualityPenumbra, 4> left, lower;
    std::array<int, 4> middle{};
    bool composed = true;
    for (int q = 0; q < 4; ++q) {
      const std::string out = dir.File("shadows-q" + std::to_string(q) + "-" + std::to_string(i) + ".png");
      const QImage frame(QString::fromStdString(out));
      EXPECT_FALSE(frame.isNull()) << out;
      if (frame.isNull()) {
        composed = false;
        continue;
      }
      // Across the left edge below the card, and across the lower edge.
      left[static_cast<size_t>(q)] = QualityPenumbraOf(QualityRedLine(frame, true, 260, 130, 245));
      lower[static_cast<size_t>(q)] = QualityPenumbraOf(QualityRedLine(frame, false, 240, 325, 250));
      // The middle of the shadow, away from every edge: its lightest pixel.
      const double s = kQualityScale[q];
      int lightest = 0;
      for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
          const double cx = (x + 0.5) / s, cy = (y + 0.5) / s;
          if (cx >= 215 && cx <= 275 && cy >= 245 && cy <= 275)
            lightest = std::max(lightest, frame.pixelColor(x, y).red());
        }
      middle[static_cast<size_t>(q)] = lightest;
    }
    if (!composed) continue;
    for (int q = 0; q < 4; ++q) {
      SCOPED_TRACE("quality " + std::to_string(q));
      const double pixel = 1.0 / kQualityScale[q];
      const QualityPenumbra& l = left[static_cast<size_t>(q)];
      const QualityPenumbra& b = lower[static_cast<size_t>(q)];
      EXPECT_GE(l.lit - l.dark, 100) << "the wall is lit and the shadow shows";
      EXPECT_NEAR(l.middle, leftEdge, pixel + 1) << "the left edge";
      EXPECT_NEAR(b.middle, lowerEdge, pixel + 1) << "the lower edge";
      // One pixel of this quality's picture, and a quarter more: read
      // between pixel centres, even a sharp edge spans 0.8 of a pixel.
      EXPECT_NEAR(l.width, left[3].width, 1.25 * pixel) << "left penumbra against quality 3's";
      EXPECT_NEAR(b.width, lower[3].width, 1.25 * pixel) << "lower penumbra against quality 3's";
      EXPECT_LE(middle[static_cast<size_t>(q)], middle[3] + 3) << "the shadow's middle is as dark as at quality 3";
    }
  }
}

// A composition one pixel wide or tall is drawn at every quality, at least
// one pixel a side, flat and through a camera.
TEST(ExampleHostComposeQuality, OnePixelSidesAtEveryQuality) {
  const struct {
    const char* name;
    int width, height;
    bool camera;
  } rows[] = {{"1x1000", 1, 1000, false},
              {"1000x1", 1000, 1, false},
              {"1x1000-camera", 1, 1000, true},
              {"1000x1-camera", 1000, 1, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ::pendrel::test::TempDir dir;
    const std::string layers =
        row.camera ? QualityCamera() + QualityLayer(12, 10, "s", "ThreeD=\"1\"", {})
                   : QualityLayer(12, 10, "s", "", {});
    const std::string project =
        WriteQualityProjectSized(dir, std::string(row.name) + ".pendrel", row.width, row.height,
                                 QualitySolidAsset(10, "s", row.width, row.height, "1 0 0 1"), layers);
    for (int q = 0; q < 4; ++q) {
      SCOPED_TRACE("quality " + std::to_string(q));
      const QImage frame = ComposeAtQuality(dir, project, q, row.name);
      if (frame.isNull()) continue;
      const auto side = [&](int n) { return std::max(1, static_cast<int>(std::lround(n * kQualityScale[q]))); };
      ASSERT_EQ(frame.width(), side(row.width));
      ASSERT_EQ(frame.height(), side(row.height));
      int shown = 0;
      for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) shown += LayerOfPixel(frame.pixelColor(x, y)) == 1 ? 1 : 0;
      EXPECT_EQ(shown, frame.width() * frame.height()) << "the layer fills the frame";
    }
  }
}

// The edges of a layer by its coverage (alpha) on the frame's middle row
// and column, in composition units: whatever a pixel is short of full
// coverage outside the layer's middle lies beyond its edge.
struct QualityEdges {
  double area = 0, left = 0, right = 0, top = 0, bottom = 0;
};

QualityEdges QualityEdgesOf(const QImage& frame, int width, int height) {
  const double rx = static_cast<double>(frame.width()) / width, ry = static_cast<double>(frame.height()) / height;
  const auto alpha = [&](int x, int y) { return frame.pixelColor(x, y).alpha() / 255.0; };
  QualityEdges e;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) e.area += alpha(x, y);
  e.area /= rx * ry;
  const int mx = frame.width() / 2, my = frame.height() / 2;
  for (int x = 0; x < mx; ++x) e.left += 1 - alpha(x, my);
  e.right = mx;
  for (int x = mx; x < frame.width(); ++x) e.right += alpha(x, my);
  for (int y = 0; y < my; ++y) e.top += 1 - alpha(mx, y);
  e.bottom = my;
  for (int y = my; y < frame.height(); ++y) e.bottom += alpha(mx, y);
  e.left /= rx;
  e.right /= rx;
  e.top /= ry;
  e.bottom /= ry;
  return e;
}

// A 100 x 60 layer covers 6,000 pixels of area wherever its edges fall, the
// same on all four sides: in the middle of a 641 x 359 frame its edges lie
// on pixel centres, of a 640 x 360 one on pixel edges; moved by a fraction
// of a pixel (position y points up) they lie between.
TEST(ExampleHostComposeQuality, LayerEdgesCoverTheLayersAreaAtEveryQuality) {
  const struct {
    const char* name;
    int width, height;
    double dx, dy;  // the layer's position
  } rows[] = {{"641", 641, 359, 0, 0},
              {"640", 640, 360, 0, 0},
              {"641-moved", 641, 359, 0.25, 0.3},
              {"640-moved", 640, 360, -0.7, 0.2}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ::pendrel::test::TempDir dir;
    char position[64];
    std::snprintf(position, sizeof position, "%g %g 0", row.dx, row.dy);
    const std::string layer = QualityLayer(12, 10, "s", "", {QualityProp("position", "p3", position)});
    const std::string project = WriteQualityProjectSized(dir, std::string(row.name) + ".pendrel", row.width,
                                                         row.height, QualitySolidAsset(10, "s", 100, 60, "1 0 0 1"),
                                                         layer);
    const double left = (row.width - 100) / 2.0 + row.dx, top = (row.height - 60) / 2.0 - row.dy;
    for (int q = 0; q < 4; ++q) {
      SCOPED_TRACE("quality " + std::to_string(q));
      const QImage frame = ComposeAtQuality(dir, project, q, row.name);
      if (frame.isNull()) continue;
      const QualityEdges e = QualityEdgesOf(frame, row.width, row.height);
      // A quarter of a pixel of this quality's picture (its grid is the
      // composition's scaled by a factor that need not divide the sides);
      // at full size the edges are exact but for 8-bit coverage.
      const double tolerance = q >= 2 ? 0.05 : 0.25 * row.width / frame.width();
      if (q >= 2) {
        EXPECT_NEAR(e.area, 6000, 60) << "pixels of area";
      }
      EXPECT_NEAR(e.right - e.left, 100, 2 * tolerance);
      EXPECT_NEAR(e.bottom - e.top, 60, 2 * tolerance);
      EXPECT_NEAR(e.left, left, tolerance);
      EXPECT_NEAR(e.right, left + 100, tolerance);
      EXPECT_NEAR(e.top, top, tolerance);
      EXPECT_NEAR(e.bottom, top + 60, tolerance);
    }
  }
}


// One red solid per frame of an edge scene, and how it lies: its size, its
// centre (composition units from the frame's middle, y up, z toward the
// viewer) and its turns in degrees about x, then y, then z.
struct EdgeScene {
  const char* name;
  bool threeD;
  bool camera;  // seen through a camera at z 900 with zoom 900
  double width, height;
  double x, y, z;
  double turnX, turnY, turnZ;
};

// The layer's outline by ray casting, independently of the renderer: how
// much of the composition-unit square at (X, Y) (y down, from the frame's
// top left) it covers, from 16 x 16 rays through it. Flat layers and 3D
// layers at z 0 facing the viewer need no camera: a unit there is a pixel.
struct EdgeOracle {
  const EdgeScene& scene;
  double r[3][3];  // the turns, layer axes to world

  explicit EdgeOracle(const EdgeScene& s) : scene(s) {
    const double k = 3.14159265358979323846 / 180.0;
    const double cx = std::cos(s.turnX * k), sx = std::sin(s.turnX * k);
    const double cy = std::cos(s.turnY * k), sy = std::sin(s.turnY * k);
    const double cz = std::cos(s.turnZ * k), sz = std::sin(s.turnZ * k);
    const double rx[3][3] = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
    const double ry[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
    const double rz[3][3] = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
    double xy[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        xy[i][j] = 0;
        for (int m = 0; m < 3; ++m) xy[i][j] += rx[i][m] * ry[m][j];
      }
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        r[i][j] = 0;
        for (int m = 0; m < 3; ++m) r[i][j] += xy[i][m] * rz[m][j];
      }
  }

  // Whether the ray through the frame point (X, Y) meets the layer.
  bool Hits(double X, double Y) const {
    const double wx = X - kQualityW / 2.0, wy = kQualityH / 2.0 - Y;
    double origin[3], direction[3];
    if (scene.camera) {
      origin[0] = 0, origin[1] = 0, origin[2] = 900;
      direction[0] = wx / 900.0, direction[1] = wy / 900.0, direction[2] = -1;
    } else {
      origin[0] = wx, origin[1] = wy, origin[2] = 900;
      direction[0] = 0, direction[1] = 0, direction[2] = -1;
    }
    const double normal[3] = {r[0][2], r[1][2], r[2][2]};
    const double toCentre[3] = {scene.x - origin[0], scene.y - origin[1], scene.z - origin[2]};
    const double along = normal[0] * direction[0] + normal[1] * direction[1] + normal[2] * direction[2];
    if (std::abs(along) < 1e-12) return false;
    const double t = (normal[0] * toCentre[0] + normal[1] * toCentre[1] + normal[2] * toCentre[2]) / along;
    if (t <= 0) return false;
    double offset[3];
    for (int i = 0; i < 3; ++i) offset[i] = origin[i] + t * direction[i] - (i == 0 ? scene.x : i == 1 ? scene.y : scene.z);
    const double u = r[0][0] * offset[0] + r[1][0] * offset[1] + r[2][0] * offset[2];
    const double v = r[0][1] * offset[0] + r[1][1] * offset[1] + r[2][1] * offset[2];
    return std::abs(u) <= scene.width / 2 && std::abs(v) <= scene.height / 2;
  }

  // The share of output pixel (px, py) of a picture at size factor `s`.
  double Coverage(int px, int py, double s) const {
    int hits = 0;
    for (int j = 0; j < 16; ++j)
      for (int i = 0; i < 16; ++i) hits += Hits((px + (i + 0.5) / 16) / s, (py + (j + 0.5) / 16) / s) ? 1 : 0;
    return hits / 256.0;
  }
};

// A layer of an edge scene shown at frame `frame` only.
std::string EdgeSceneLayer(const EdgeScene& scene, int frame, int base, std::string* assets) {
  char size[64], position[96];
  std::snprintf(size, sizeof size, "%g", scene.width);
  std::snprintf(position, sizeof position, "%.17g %.17g %.17g", scene.x, scene.y, scene.z);
  *assets += "<Solid ID=\"" + QualityId(base) + "\" Name=\"s" + std::to_string(frame) + "\" Width=\"" +
             std::to_string(static_cast<int>(scene.width)) + "\" Height=\"" +
             std::to_string(static_cast<int>(scene.height)) + "\" Color=\"1 0 0 1\"/>";
  std::vector<std::string> props = {QualityProp("position", "p3", position)};
  const auto turn = [&](const char* name, double degrees) {
    if (degrees != 0) props.push_back(QualityProp(name, "f", std::to_string(degrees)));
  };
  turn("rotationX", scene.turnX);
  turn("rotationY", scene.turnY);
  turn("rotationZ", scene.turnZ);
  return (scene.camera ? QualityCamera(base + 2, frame, frame + 1) : std::string()) +
         QualityLayer(base + 1, base, "s" + std::to_string(frame), scene.threeD ? "ThreeD=\"1\"" : "", props, frame,
                      frame + 1);
}

// How far the layer's edges lie from the oracle's, in output pixels: along
// each row and column through the layer's middle, the coverage before and
// after the middle against the oracle's.
struct EdgeErrors {
  double worstPixel = 0;  // per-pixel coverage, away from the corners
  double worstEdge = 0;   // an edge's place along a row or column
  double meanPixel = 0;   // over the pixels the outline crosses
  int edgePixels = 0;
  int strays = 0;  // covered pixels beyond the layer's bounds
};

EdgeErrors EdgeErrorsOf(const QImage& frame, const EdgeScene& scene, double s) {
  const EdgeOracle oracle(scene);
  const int w = frame.width(), h = frame.height();
  // The layer's corners on the frame (output pixels), and the pixels
  // around them: only there does the oracle cast rays.
  std::array<std::array<double, 2>, 4> corners;
  double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  for (int k = 0; k < 4; ++k) {
    const double u = (k & 1 ? 0.5 : -0.5) * scene.width, v = (k & 2 ? 0.5 : -0.5) * scene.height;
    double p[3];
    for (int i = 0; i < 3; ++i) p[i] = oracle.r[i][0] * u + oracle.r[i][1] * v + (i == 0 ? scene.x : i == 1 ? scene.y : scene.z);
    const double toPixels = scene.camera ? 900.0 / (900.0 - p[2]) : 1.0;
    corners[static_cast<size_t>(k)] = {(kQualityW / 2.0 + p[0] * toPixels) * s, (kQualityH / 2.0 - p[1] * toPixels) * s};
    left = std::min(left, corners[static_cast<size_t>(k)][0]);
    right = std::max(right, corners[static_cast<size_t>(k)][0]);
    top = std::min(top, corners[static_cast<size_t>(k)][1]);
    bottom = std::max(bottom, corners[static_cast<size_t>(k)][1]);
  }
  const int x0 = std::max(0, static_cast<int>(left) - 2), x1 = std::min(w - 1, static_cast<int>(right) + 2);
  const int y0 = std::max(0, static_cast<int>(top) - 2), y1 = std::min(h - 1, static_cast<int>(bottom) + 2);
  std::vector<double> expected(static_cast<size_t>(w * h), 0.0), shown(static_cast<size_t>(w * h), 0.0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) shown[static_cast<size_t>(y * w + x)] = frame.pixelColor(x, y).alpha() / 255.0;
  // A pixel whose corners the layer covers alike lies wholly inside or
  // outside it (its outline is convex) unless a pixel beside it is crossed:
  // those and their neighbours are supersampled.
  const int cw = x1 - x0 + 2, ch = y1 - y0 + 2;
  std::vector<char> hit(static_cast<size_t>(cw * ch), 0);
  for (int j = 0; j < ch; ++j)
    for (int i = 0; i < cw; ++i) hit[static_cast<size_t>(j * cw + i)] = oracle.Hits((x0 + i) / s, (y0 + j) / s);
  const auto crossed = [&](int x, int y) {
    if (x < x0 || y < y0 || x > x1 || y > y1) return false;
    const int i = x - x0, j = y - y0;
    const char a = hit[static_cast<size_t>(j * cw + i)];
    return a != hit[static_cast<size_t>(j * cw + i + 1)] || a != hit[static_cast<size_t>((j + 1) * cw + i)] ||
           a != hit[static_cast<size_t>((j + 1) * cw + i + 1)];
  };
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) near = crossed(x + dx, y + dy);
      expected[static_cast<size_t>(y * w + x)] =
          near ? oracle.Coverage(x, y, s) : hit[static_cast<size_t>((y - y0) * cw + (x - x0))] ? 1.0 : 0.0;
    }
  const auto at = [&](const std::vector<double>& v, int x, int y) {
    return x < 0 || y < 0 || x >= w || y >= h ? 0.0 : v[static_cast<size_t>(y * w + x)];
  };
  // Where two edges meet in a pixel, one share per edge is not the area.
  const auto nearCorner = [&](int x, int y) {
    for (const auto& c : corners)
      if (std::abs(x + 0.5 - c[0]) < 1.5 && std::abs(y + 0.5 - c[1]) < 1.5) return true;
    return false;
  };
  EdgeErrors e;
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double want = at(expected, x, y), got = at(shown, x, y);
      if (x < x0 - 1 || x > x1 + 1 || y < y0 - 1 || y > y1 + 1) {
        if (got > 0) ++e.strays;
        continue;
      }
      if (want > 0 && want < 1) {
        sum += std::abs(got - want);
        ++e.edgePixels;
      }
      if (!nearCorner(x, y)) e.worstPixel = std::max(e.worstPixel, std::abs(got - want));
    }
  e.meanPixel = e.edgePixels > 0 ? sum / e.edgePixels : 0;
  const double cx = (kQualityW / 2.0 + scene.x) * s, cy = (kQualityH / 2.0 - scene.y) * s;
  const int mx = std::clamp(static_cast<int>(cx), 0, w - 1), my = std::clamp(static_cast<int>(cy), 0, h - 1);
  for (int y = y0; y <= y1; ++y) {
    if (at(expected, mx, y) < 1) continue;
    double before = 0, after = 0;
    for (int x = x0 - 1; x <= x1 + 1; ++x) (x < mx ? before : after) += at(shown, x, y) - at(expected, x, y);
    e.worstEdge = std::max({e.worstEdge, std::abs(before), std::abs(after)});
  }
  for (int x = x0; x <= x1; ++x) {
    if (at(expected, x, my) < 1) continue;
    double before = 0, after = 0;
    for (int y = y0 - 1; y <= y1 + 1; ++y) (y < my ? before : after) += at(shown, x, y) - at(expected, x, y);
    e.worstEdge = std::max({e.worstEdge, std::abs(before), std::abs(after)});
  }
  return e;
}

// Flat and 3D layers cover each pixel by their area over it at every
// quality, wherever their edges fall and however a 3D layer is turned: per
// pixel within 1/16 of the oracle at full size (but where two edges meet in
// one pixel), and each edge within a quarter of an output pixel at every
// quality. Multisampled, quality 3 draws a turned 3D layer's edge nearer
// the oracle than quality 2. Scene i is frame i of one project: one run per
// quality draws them all.
TEST(ExampleHostComposeQuality, EdgesCoverTheLayersAreaAtEveryQuality) {
  const EdgeScene scenes[] = {
      {"flat", false, false, 100, 60, 0.25, 0.3, 0, 0, 0, 0},
      {"flat-small", false, false, 12, 8, -0.7, 0.2, 0, 0, 0, 0},
      {"flat-turned-z20", false, false, 100, 60, -0.4, 0.35, 0, 0, 0, 20},
      {"3d", true, false, 100, 60, 0.25, 0.3, 0, 0, 0, 0},
      {"3d-small", true, false, 12, 8, 0.25, 0.3, 0, 0, 0, 0},
      {"3d-camera", true, true, 100, 60, -0.7, 0.2, 0, 0, 0, 0},
      {"3d-x5", true, true, 100, 60, 0.25, 0.3, 0, 5, 0, 0},
      {"3d-y30", true, true, 100, 60, -0.4, 0.35, 0, 0, 30, 0},
      {"3d-z45", true, true, 100, 60, 0.6, -0.15, 0, 0, 0, 45},
      {"3d-x60", true, true, 100, 60, 0.1, -0.45, -50, 60, 0, 0},
      {"3d-y60", true, true, 100, 60, 0.33, 0.1, 100, 0, 60, 0},
      {"3d-z15", true, true, 100, 60, -0.25, 0.4, 0, 0, 0, 15},
  };
  constexpr int kScenes = static_cast<int>(std::size(scenes));
  ::pendrel::test::TempDir dir;
  std::string assets, layers;
  for (int i = 0; i < kScenes; ++i) layers += EdgeSceneLayer(scenes[i], i, 100 * (i + 1), &assets);
  const std::string project = WriteQualityProjectSized(dir, "edges.pendrel", kQualityW, kQualityH, assets, layers,
                                                       kScenes);
  std::array<std::vector<QImage>, 4> frames;
  for (int q = 0; q < 4; ++q) {
    const std::string pattern = dir.File("edges-q" + std::to_string(q) + "-#.png");
    const HostRun run = Host(dir, {"compose", project, "--frames", "0-" + std::to_string(kScenes - 1), "--quality",
                                   std::to_string(q), "--out", pattern});
    EXPECT_EQ(run.status, 0) << run.err;
    for (int i = 0; i < kScenes; ++i)
      frames[static_cast<size_t>(q)].emplace_back(
          QString::fromStdString(dir.File("edges-q" + std::to_string(q) + "-" + std::to_string(i) + ".png")));
  }
  for (int i = 0; i < kScenes; ++i) {
    const EdgeScene& scene = scenes[i];
    SCOPED_TRACE(scene.name);
    std::array<EdgeErrors, 4> errors;
    for (int q = 0; q < 4; ++q) {
      SCOPED_TRACE("quality " + std::to_string(q));
      const QImage& frame = frames[static_cast<size_t>(q)][static_cast<size_t>(i)];
      ASSERT_FALSE(frame.isNull());
      const double s = static_cast<double>(frame.width()) / kQualityW;
      const EdgeErrors e = EdgeErrorsOf(frame, scene, s);
      errors[static_cast<size_t>(q)] = e;
      EXPECT_GT(e.edgePixels, 0);
      EXPECT_EQ(e.strays, 0) << "covered pixels more than a pixel beyond the layer's bounds";
      EXPECT_LE(e.worstEdge, 0.25) << "an edge's place, output pixels";
      if (q >= 2) {
        EXPECT_LE(e.worstPixel, 1.0 / 16 + 1.0 / 255) << "a pixel's coverage";
      }
    }
    // Multisampled, an edge slanted on the frame takes its exact area;
    // otherwise a one-pixel ramp across it, short of the area by up to 1/24.
    if (scene.threeD && scene.turnZ != 0) {
      const QImage& full = frames[2][static_cast<size_t>(i)];
      const QImage& multisampled = frames[3][static_cast<size_t>(i)];
      EXPECT_NE(full, multisampled) << "quality 3 is quality 2";
      EXPECT_LT(errors[3].meanPixel, errors[2].meanPixel) << "quality 3 is no nearer the layer's area";
    }
  }
}

// A flat layer moving with motion blur covers, averaged over its samples,
// what it covers still: its whole area at every quality, and along the
// edges its motion leaves in place the rows it covers still.
TEST(ExampleHostComposeQuality, MotionBlurredFlatLayerCoversItsArea) {
  ::pendrel::test::TempDir dir;
  // 60 x 60, moving right 0.25 units a millisecond from x -50 at 0 ms; y
  // 0.3 up; and a second turning 1 degree a millisecond.
  const auto keyed = [](const std::string& name, const std::string& tag, const std::string& first,
                        const std::string& last) {
    const int kind = tag == "f" ? 2 : 9;
    const std::string k = "V=\"" + std::to_string(kind) + "\"";
    return "<Prop><Name>" + name + "</Name><Default " + k + "><" + tag + ">" + first + "</" + tag + "></Default><Key " +
           k + " T=\"0\"><" + tag + ">" + first + "</" + tag + "></Key><Key " + k + " T=\"400\"><" + tag + ">" +
           last + "</" + tag + "></Key></Prop>";
  };
  const std::string assets = QualitySolidAsset(10, "s", 60, 60, "1 0 0 1");
  const std::string layers =
      "<AssetLayer ID=\"" + QualityId(12) + "\" Name=\"moving\" Asset=\"" + QualityId(10) +
      "\" Start=\"0\" End=\"1\" MotionBlur=\"1\">" +
      QualityProps({keyed("position", "p3", "-50 0.3 0", "50 0.3 0")}) + "</AssetLayer>" + "<AssetLayer ID=\"" +
      QualityId(13) + "\" Name=\"turning\" Asset=\"" + QualityId(10) + "\" Start=\"1\" End=\"2\" MotionBlur=\"1\">" +
      QualityProps({QualityProp("position", "p3", "0.25 0.3 0"), keyed("rotationZ", "f", "0", "400")}) +
      "</AssetLayer>";
  const std::string path = dir.File("blur.pendrel");
  std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PendrelProject Version=\"1\" Name=\"Q\">"
                      << "<Assets>" << assets << "<Composition ID=\"" << QualityId(1) << "\" Name=\"Main\" Width=\""
                      << kQualityW << "\" Height=\"" << kQualityH << "\" FrameRate=\"25\" Frames=\"10\">"
                      << "<RenderSettings MotionBlur=\"1\" ShutterAngle=\"180\" Samples=\"16\"/><Layers>" << layers
                      << "</Layers></Composition></Assets></PendrelProject>\n";
  for (int q = 0; q < 4; ++q) {
    SCOPED_TRACE("quality " + std::to_string(q));
    const std::string pattern = dir.File("blur-q" + std::to_string(q) + "-#.png");
    const HostRun run =
        Host(dir, {"compose", path, "--frames", "0-1", "--quality", std::to_string(q), "--out", pattern});
    EXPECT_EQ(run.status, 0) << run.err;
    for (int f = 0; f < 2; ++f) {
      SCOPED_TRACE(f == 0 ? "moving" : "turning");
      const QImage frame(QString::fromStdString(dir.File("blur-q" + std::to_string(q) + "-" + std::to_string(f) + ".png")));
      ASSERT_FALSE(frame.isNull());
      const double s = static_cast<double>(frame.width()) / kQualityW;
      double area = 0;
      int widest = 0;
      for (int y = 0; y < frame.height(); ++y) {
        double row = 0;
        int covered = 0;
        for (int x = 0; x < frame.width(); ++x) {
          const double a = frame.pixelColor(x, y).alpha() / 255.0;
          row += a;
          covered += a > 0 ? 1 : 0;
        }
        area += row;
        widest = std::max(widest, covered);
        if (f == 0) {
          // The still layer covers rows 149.7 to 209.7 (composition units):
          // a row covers 60 units times its share of that span.
          const double top = (y / s), bottom = (y + 1) / s;
          const double share = std::max(0.0, std::min(bottom, 209.7) - std::max(top, 149.7)) * s;
          EXPECT_NEAR(row / s, 60 * share, 0.6) << "row " << y;
        }
      }
      EXPECT_GT(widest / s, 62) << "the layer is blurred along its motion";
      EXPECT_NEAR(area / (s * s), 3600, 36) << "pixels of area";
    }
  }
}

}  // namespace
