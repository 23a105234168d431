// 3D layers that meet along an edge or cut through each other, composed by
// the example host at every quality: together they cover each pixel by the
// area of their union, so the frame never shows through where they meet,
// and a layer cut by another's plane shows no trace of the cut.
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/engine/support/HostRun.h"
#include "tests/support/TempDir.h"

namespace seamtest {

using kavo::pendrel::enginetest::Host;
using kavo::pendrel::enginetest::HostRun;

constexpr int kW = 640;
constexpr int kH = 360;
constexpr double kPi = 3.14159265358979323846;

using Rotation = std::array<std::array<double, 3>, 3>;

Rotation Multiply(const Rotation& a, const Rotation& b) {
  Rotation r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int m = 0; m < 3; ++m) r[i][j] += a[i][m] * b[m][j];
  return r;
}

// Turns about x, then y, then z (degrees), as a layer's rotation
// properties turn it: x applied last.
Rotation Turns(double x, double y, double z) {
  const double k = kPi / 180.0;
  const double cx = std::cos(x * k), sx = std::sin(x * k), cy = std::cos(y * k), sy = std::sin(y * k);
  const double cz = std::cos(z * k), sz = std::sin(z * k);
  const Rotation rx = {{{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}}};
  const Rotation ry = {{{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}}};
  const Rotation rz = {{{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}}};
  return Multiply(Multiply(rx, ry), rz);
}

// The three turns that make `r`, in degrees.
std::array<double, 3> TurnsOf(const Rotation& r) {
  const double k = 180.0 / kPi;
  const double y = std::asin(std::clamp(r[0][2], -1.0, 1.0));
  return {std::atan2(-r[1][2], r[2][2]) * k, y * k, std::atan2(-r[0][1], r[0][0]) * k};
}

// A solid placed in 3D: its size, its centre (composition units from the
// frame's middle, y up) and its turn.
struct Face {
  double width, height;
  std::array<double, 3> centre;
  Rotation turn;
  const char* colour = "1 1 1 1";
};

// `faces` as a whole turned by `turn` about the origin, then moved.
std::vector<Face> Placed(std::vector<Face> faces, const Rotation& turn, double dx, double dy, double dz) {
  for (Face& f : faces) {
    std::array<double, 3> c{};
    for (int i = 0; i < 3; ++i) c[i] = turn[i][0] * f.centre[0] + turn[i][1] * f.centre[1] + turn[i][2] * f.centre[2];
    f.centre = {c[0] + dx, c[1] + dy, c[2] + dz};
    f.turn = Multiply(turn, f.turn);
  }
  return faces;
}

Face MakeFace(double w, double h, double x, double y, double z, double tx, double ty, double tz,
              const char* colour = "1 1 1 1") {
  return {w, h, {x, y, z}, Turns(tx, ty, tz), colour};
}

// The union of the faces by ray casting from the camera at z 900 (zoom
// 900), independently of the renderer.
struct UnionOracle {
  std::vector<Face> faces;

  bool HitsFace(const Face& f, double X, double Y) const {
    const double wx = X - kW / 2.0, wy = kH / 2.0 - Y;
    const double origin[3] = {0, 0, 900}, direction[3] = {wx / 900.0, wy / 900.0, -1};
    const auto& r = f.turn;
    const double normal[3] = {r[0][2], r[1][2], r[2][2]};
    const double along = normal[0] * direction[0] + normal[1] * direction[1] + normal[2] * direction[2];
    if (std::abs(along) < 1e-12) return false;
    double toCentre = 0;
    for (int i = 0; i < 3; ++i) toCentre += normal[i] * (f.centre[i] - origin[i]);
    const double t = toCentre / along;
    if (t <= 0) return false;
    double offset[3];
    for (int i = 0; i < 3; ++i) offset[i] = origin[i] + t * direction[i] - f.centre[i];
    const double u = r[0][0] * offset[0] + r[1][0] * offset[1] + r[2][0] * offset[2];
    const double v = r[0][1] * offset[0] + r[1][1] * offset[1] + r[2][1] * offset[2];
    return std::abs(u) <= f.width / 2 && std::abs(v) <= f.height / 2;
  }
  bool Hits(double X, double Y) const {
    for (const Face& f : faces)
      if (HitsFace(f, X, Y)) return true;
    return false;
  }
  // The share of output pixel (px, py) of a picture at size factor `s`.
  double Coverage(int px, int py, double s) const {
    int hits = 0;
    for (int j = 0; j < 16; ++j)
      for (int i = 0; i < 16; ++i) hits += Hits((px + (i + 0.5) / 16) / s, (py + (j + 0.5) / 16) / s) ? 1 : 0;
    return hits / 256.0;
  }
  // Every face's corners on a frame at size factor `s`.
  std::vector<std::array<double, 2>> Corners(double s) const {
    std::vector<std::array<double, 2>> out;
    for (const Face& f : faces)
      for (int k = 0; k < 4; ++k) {
        const double u = (k & 1 ? 0.5 : -0.5) * f.width, v = (k & 2 ? 0.5 : -0.5) * f.height;
        double p[3];
        for (int i = 0; i < 3; ++i) p[i] = f.centre[i] + f.turn[i][0] * u + f.turn[i][1] * v;
        const double toPixels = 900.0 / (900.0 - p[2]);
        out.push_back({(kW / 2.0 + p[0] * toPixels) * s, (kH / 2.0 - p[1] * toPixels) * s});
      }
    return out;
  }
};

// The oracle's coverage of every pixel of a w x h frame at factor `s`: the
// pixels whose corners (and whose neighbours' corners) the union covers
// alike are taken as wholly in or out, the others supersampled.
std::vector<double> ExpectedCoverage(const UnionOracle& oracle, int w, int h, double s) {
  std::vector<char> corner(static_cast<size_t>((w + 1) * (h + 1)));
  for (int y = 0; y <= h; ++y)
    for (int x = 0; x <= w; ++x) corner[static_cast<size_t>(y * (w + 1) + x)] = oracle.Hits(x / s, y / s);
  const auto at = [&](int x, int y) { return corner[static_cast<size_t>(y * (w + 1) + x)]; };
  const auto crossed = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    return at(x, y) != at(x + 1, y) || at(x, y) != at(x, y + 1) || at(x, y) != at(x + 1, y + 1);
  };
  std::vector<double> expected(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) near = crossed(x + dx, y + dy);
      expected[static_cast<size_t>(y * w + x)] = near ? oracle.Coverage(x, y, s) : at(x, y) ? 1.0 : 0.0;
    }
  return expected;
}

std::string Prop(const std::string& name, const std::string& tag, const std::string& value) {
  const int kind = tag == "f" ? 2 : 9;
  const std::string v = "<" + tag + ">" + value + "</" + tag + ">";
  const std::string k = "V=\"" + std::to_string(kind) + "\"";
  return "<Prop><Name>" + name + "</Name><Default " + k + ">" + v + "</Default><Static " + k + ">" + v +
         "</Static></Prop>";
}

std::string Id(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "6d2f0b8c-3e4a-4c92-8d7b-1a2b3c4d%04x", n);
  return text;
}

// The faces of one scene as solids shown at frame `frame` only, with a
// camera at z 900, zoom 900.
std::string SceneLayers(const std::vector<Face>& faces, int frame, int* next, std::string* assets) {
  const std::string span = "Start=\"" + std::to_string(frame) + "\" End=\"" + std::to_string(frame + 1) + "\"";
  std::string layers = "<CameraLayer ID=\"" + Id((*next)++) + "\" Name=\"camera\" " + span +
                       "><PropertyManager Version=\"1\">" + Prop("position", "p3", "0 0 900") +
                       Prop("zoom", "f", "900") + "</PropertyManager></CameraLayer>";
  for (const Face& f : faces) {
    const int asset = (*next)++;
    *assets += "<Solid ID=\"" + Id(asset) + "\" Name=\"s" + std::to_string(asset) + "\" Width=\"" +
               std::to_string(static_cast<int>(f.width)) + "\" Height=\"" +
               std::to_string(static_cast<int>(f.height)) + "\" Color=\"" + f.colour + "\"/>";
    const auto turns = TurnsOf(f.turn);
    char position[128];
    std::snprintf(position, sizeof position, "%.9g %.9g %.9g", f.centre[0], f.centre[1], f.centre[2]);
    std::string props = Prop("position", "p3", position);
    const char* names[3] = {"rotationX", "rotationY", "rotationZ"};
    for (int i = 0; i < 3; ++i) {
      char value[40];
      std::snprintf(value, sizeof value, "%.9g", turns[static_cast<size_t>(i)]);
      if (std::abs(turns[static_cast<size_t>(i)]) > 1e-9) props += Prop(names[i], "f", value);
    }
    layers += "<AssetLayer ID=\"" + Id((*next)++) + "\" Name=\"f" + std::to_string(asset) + "\" Asset=\"" +
              Id(asset) + "\" " + span + " ThreeD=\"1\"><PropertyManager Version=\"1\">" + props +
              "</PropertyManager></AssetLayer>";
  }
  return layers;
}

struct Scene {
  std::string name;
  std::vector<Face> faces;
  std::vector<Face> floor;  // a face whose inner pixels must be opaque (floor tests)
};

// Every scene composed as a frame of one project, once per quality.
std::array<std::vector<QImage>, 4> Compose(const ::pendrel::test::TempDir& dir, const std::vector<Scene>& scenes) {
  std::string assets, layers;
  int next = 10;
  for (size_t i = 0; i < scenes.size(); ++i) layers += SceneLayers(scenes[i].faces, static_cast<int>(i), &next, &assets);
  const std::string path = dir.File("seams.pendrel");
  std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PendrelProject Version=\"1\" Name=\"S\">"
                      << "<Assets>" << assets << "<Composition ID=\"" << Id(1) << "\" Name=\"Main\" Width=\"" << kW
                      << "\" Height=\"" << kH << "\" FrameRate=\"25\" Frames=\"" << scenes.size() << "\"><Layers>"
                      << layers << "</Layers></Composition></Assets></PendrelProject>\n";
  std::array<std::vector<QImage>, 4> frames;
  for (int q = 0; q < 4; ++q) {
    const std::string pattern = dir.File("seams-q" + std::to_string(q) + "-#.png");
    const HostRun run = Host(dir, {"compose", path, "--frames", "0-" + std::to_string(scenes.size() - 1),
                                   "--quality", std::to_string(q), "--out", pattern});
    EXPECT_EQ(run.status, 0) << run.err;
    for (size_t i = 0; i < scenes.size(); ++i)
      frames[static_cast<size_t>(q)].emplace_back(
          QString::fromStdString(dir.File("seams-q" + std::to_string(q) + "-" + std::to_string(i) + ".png")));
  }
  return frames;
}

// The scenes composed, and each one's frame at each quality handed to
// `check` with the frame's scale to the composition, traced.
template <class Check>
void ForEachFrame(const std::vector<Scene>& scenes, Check check) {
  ::pendrel::test::TempDir dir;
  const auto frames = Compose(dir, scenes);
  for (size_t i = 0; i < scenes.size(); ++i) {
    SCOPED_TRACE(scenes[i].name);
    for (int q = 0; q < 4; ++q) {
      SCOPED_TRACE("quality " + std::to_string(q));
      const QImage& frame = frames[static_cast<size_t>(q)][i];
      if (frame.isNull()) {
        ADD_FAILURE() << "no frame";
        continue;
      }
      check(scenes[i], q, frame, static_cast<double>(frame.width()) / kW);
    }
  }
}

double Alpha(const QImage& frame, int x, int y) { return frame.pixelColor(x, y).alpha() / 255.0; }

// An open book of two 200 x 200 pages at right angles, its spine toward
// the viewer.
std::vector<Face> Book() {
  const double h = 100 / std::sqrt(2.0);
  return {MakeFace(200, 200, -h, 0, -h, 0, -45, 0), MakeFace(200, 200, h, 0, -h, 0, 45, 0)};
}

// A 300 x 300 floor with a 300 x 200 wall standing on its far edge.
std::vector<Face> FloorAndWall() {
  return {MakeFace(300, 300, 0, -100, -150, -90, 0, 0), MakeFace(300, 200, 0, 0, -300, 0, 0, 0)};
}

// A closed cube of side 160 about the origin.
std::vector<Face> Cube() {
  const double a = 80;
  return {MakeFace(160, 160, 0, 0, a, 0, 0, 0),   MakeFace(160, 160, 0, 0, -a, 0, 180, 0),
          MakeFace(160, 160, -a, 0, 0, 0, -90, 0), MakeFace(160, 160, a, 0, 0, 0, 90, 0),
          MakeFace(160, 160, 0, a, 0, -90, 0, 0),  MakeFace(160, 160, 0, -a, 0, 90, 0, 0)};
}

// Layers that meet along their edges cover every pixel wholly inside their
// union at every quality, wherever the seams fall, and each pixel of its
// outline by the union's area over it at full size (within 1/16, but where
// two edges meet in one pixel): the seams of an open book, of a floor and a
// wall, and of a closed cube seen from a corner, each moved by fractions of
// a pixel and turned.
TEST(ExampleHostComposeSeams, LayersMeetingAlongAnEdgeCoverTheirUnion) {
  const std::vector<Scene> scenes = {
      {"book", Placed(Book(), Turns(0, 0, 0), 0.5, 0.3, 0), {}},
      {"book-moved", Placed(Book(), Turns(0, 0, 0), 0.25, -0.1, 0), {}},
      {"book-turned", Placed(Book(), Turns(15, 20, 10), 0.1, 0.45, 0), {}},
      {"floor-wall", Placed(FloorAndWall(), Turns(0, 0, 0), 0.3, 0.2, 0), {}},
      {"floor-wall-turned", Placed(FloorAndWall(), Turns(8, 25, 0), -0.4, 0.15, 0), {}},
      {"cube-corner", Placed(Cube(), Turns(35.264, 45, 0), 0.5, 0.3, 0), {}},
      {"cube-corner-moved", Placed(Cube(), Turns(30, -40, 5), -0.15, 0.35, -50), {}},
  };
  ForEachFrame(scenes, [](const Scene& scene, int q, const QImage& frame, double s) {
    const UnionOracle oracle{scene.faces};
    const int w = frame.width(), h = frame.height();
    const std::vector<double> expected = ExpectedCoverage(oracle, w, h, s);
    const auto corners = oracle.Corners(s);
    const auto nearCorner = [&](int x, int y) {
      for (const auto& c : corners)
        if (std::abs(x + 0.5 - c[0]) < 1.5 && std::abs(y + 0.5 - c[1]) < 1.5) return true;
      return false;
    };
    int inside = 0, thin = 0, outline = 0, off = 0;
    double worstInside = 1, worstOutline = 0, area = 0, oracleArea = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double want = expected[static_cast<size_t>(y * w + x)], got = Alpha(frame, x, y);
        area += got;
        oracleArea += want;
        // Where a seam meets the outline, the outline bends within a
        // pixel of it, and a share of a pixel there is taken by each
        // side's own edge.
        if (want >= 1 && !nearCorner(x, y)) {
          ++inside;
          worstInside = std::min(worstInside, got);
          if (got < 0.98) ++thin;
        } else if (want > 0 && want < 1 && !nearCorner(x, y)) {
          ++outline;
          const double error = std::abs(got - want);
          worstOutline = std::max(worstOutline, error);
          if (error > 1.0 / 16 + 1.0 / 255) ++off;
        }
      }
    EXPECT_GT(inside, 1000);
    EXPECT_EQ(thin, 0) << "pixels wholly inside the union below 0.98 (the least " << worstInside << ")";
    if (q >= 2) {
      EXPECT_GT(outline, 0);
      EXPECT_EQ(off, 0) << "outline pixels more than 1/16 from the union's area over them (the worst "
                        << worstOutline << ")";
      EXPECT_NEAR(area, oracleArea, 0.002 * oracleArea) << "pixels of area";
    }
  });
}

// A layer cut along another's plane shows no trace of the cut: a floor
// with a card floating above it (the card's plane, extended, crosses the
// floor), with two cards, and with a card standing on it; every pixel of
// the floor one pixel inside its outline is opaque at every quality.
TEST(ExampleHostComposeSeams, AFloorCutByACardsPlaneShowsNoCut) {
  const Face floor = MakeFace(800, 800, 0, -100, -200, -90, 0, 0, "0.5 0.5 0.5 1");
  const std::vector<Scene> scenes = {
      {"floating-card", {floor, MakeFace(200, 200, 150, 150, -250, 0, 39.1, 0, "1 0 0 1")}, {floor}},
      {"two-cards",
       {floor, MakeFace(200, 200, 150, 150, -250, 0, 39.1, 0, "1 0 0 1"),
        MakeFace(120, 160, -180, 60, -350, 0, -62.3, 0, "0 0 1 1")},
       {floor}},
      {"standing-card", {floor, MakeFace(200, 150, -40.3, -25, -300.2, 0, 27.7, 0, "1 0 0 1")}, {floor}},
  };
  ForEachFrame(scenes, [](const Scene& scene, int, const QImage& frame, double s) {
    const UnionOracle floorOnly{scene.floor};
    const int w = frame.width(), h = frame.height();
    // A pixel one pixel inside the floor's outline: every corner of it
    // and of its neighbours on the floor.
    std::vector<char> corner(static_cast<size_t>((w + 1) * (h + 1)));
    for (int y = 0; y <= h; ++y)
      for (int x = 0; x <= w; ++x) corner[static_cast<size_t>(y * (w + 1) + x)] = floorOnly.Hits(x / s, y / s);
    int floorPixels = 0, thin = 0;
    double least = 1;
    for (int y = 1; y + 1 < h; ++y)
      for (int x = 1; x + 1 < w; ++x) {
        bool inner = true;
        for (int dy = -1; dy <= 2 && inner; ++dy)
          for (int dx = -1; dx <= 2 && inner; ++dx) inner = corner[static_cast<size_t>((y + dy) * (w + 1) + x + dx)];
        if (!inner) continue;
        ++floorPixels;
        const double a = Alpha(frame, x, y);
        least = std::min(least, a);
        if (a < 0.98) ++thin;
      }
    EXPECT_GT(floorPixels, 1000);
    EXPECT_EQ(thin, 0) << "floor pixels below 0.98 (the least " << least << ")";
  });
}

}  // namespace seamtest
