// Lit 3D scenes through the example host's compose job, as a user writes
// them: a model layer goes where its own transform puts it, a mirror model
// reflects each side of the scene on that side, and ambient occlusion
// darkens 3D layers where they meet.
#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/support/HostRun.h"
#include "tests/support/TempDir.h"

namespace {

using kavo::pendrel::enginetest::Host;
using kavo::pendrel::enginetest::HostRun;

constexpr int kW = 640;
constexpr int kH = 360;
constexpr double kPi = 3.14159265358979323846;

// One property of a project file's property list, by its value's tag:
// "f" float, "b" bool, "i" int, "p3" point, "s3" scale.
std::string Prop(const std::string& name, const std::string& tag, const std::string& value) {
  // A bool is written under the code of a text (and a text under a bool's).
  const int kind = tag == "i" ? 0 : tag == "f" ? 2 : tag == "b" ? 14 : tag == "s3" ? 5 : 9;
  const std::string v = "<" + tag + ">" + value + "</" + tag + ">";
  const std::string k = "V=\"" + std::to_string(kind) + "\"";
  return "<Prop><Name>" + name + "</Name><Default " + k + ">" + v + "</Default><Static " + k + ">" + v +
         "</Static></Prop>";
}

std::string Props(const std::vector<std::string>& props) {
  std::string out = "<PropertyManager Version=\"1\">";
  for (const auto& p : props) out += p;
  return out + "</PropertyManager>";
}

std::string Id(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "0e5a1c2d-3b4f-4a60-8172-9a8b7c6d%04x", n);
  return text;
}

// A project of one 640 x 360 composition "Main" holding `layers`, with
// `assets` before it.
std::string WriteProject(const ::pendrel::test::TempDir& dir, const std::string& name, const std::string& assets,
                         const std::string& layers) {
  const std::string path = dir.File(name);
  std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PendrelProject Version=\"1\" Name=\"Lit\">"
                      << "<Assets>" << assets << "<Composition ID=\"" << Id(1) << "\" Name=\"Main\" Width=\"" << kW
                      << "\" Height=\"" << kH << "\" FrameRate=\"25\" Frames=\"10\"><Layers>" << layers
                      << "</Layers></Composition></Assets></PendrelProject>\n";
  return path;
}

std::string Camera(double z) {
  std::ostringstream position;
  position << "0 0 " << z;
  return "<CameraLayer ID=\"" + Id(2) + "\" Name=\"camera\" Start=\"0\" End=\"10\">" +
         Props({Prop("position", "p3", position.str()), Prop("zoom", "f", std::to_string(z))}) + "</CameraLayer>";
}

std::string Light(int n, const std::string& type, const std::string& position, float intensity = 100.0f) {
  return "<LightLayer ID=\"" + Id(n) + "\" Name=\"light" + std::to_string(n) + "\" Start=\"0\" End=\"10\" Type=\"" +
         type + "\">" +
         Props({Prop("position", "p3", position.empty() ? "0 0 0" : position),
                Prop("intensity", "f", std::to_string(intensity))}) +
         "</LightLayer>";
}

// A sphere of radius `radius` about the origin with smooth normals.
void WriteSphereObj(const std::string& path, double radius) {
  std::ofstream out(path);
  const int stacks = 32, slices = 48;
  for (int i = 0; i <= stacks; ++i)
    for (int j = 0; j <= slices; ++j) {
      const double t = kPi * i / stacks, p = 2 * kPi * j / slices;
      const double n[3] = {std::sin(t) * std::cos(p), std::cos(t), -std::sin(t) * std::sin(p)};
      out << "v " << radius * n[0] << " " << radius * n[1] << " " << radius * n[2] << "\n";
      out << "vn " << n[0] << " " << n[1] << " " << n[2] << "\n";
    }
  auto at = [&](int i, int j) { return i * (slices + 1) + j + 1; };
  for (int i = 0; i < stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      const int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      out << "f " << a << "//" << a << " " << b << "//" << b << " " << c << "//" << c << "\n";
      out << "f " << a << "//" << a << " " << c << "//" << c << " " << d << "//" << d << "\n";
    }
}

struct Box {
  double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
  int count = 0;
  double CentreX() const { return (x0 + x1) / 2; }
  double CentreY() const { return (y0 + y1) / 2; }
  double Width() const { return x1 - x0; }
  double Height() const { return y1 - y0; }
};

// The opaque pixels' box, in pixel edges.
Box OpaqueBox(const QImage& frame) {
  Box b;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x)
      if (frame.pixelColor(x, y).alpha() > 128) {
        b.x0 = std::min<double>(b.x0, x);
        b.x1 = std::max<double>(b.x1, x + 1);
        b.y0 = std::min<double>(b.y0, y);
        b.y1 = std::max<double>(b.y1, y + 1);
        ++b.count;
      }
  return b;
}

// A model layer's placement in the scene: its parent's offset, its
// position, scale and turn about y (degrees; +x turns toward -z).
struct Placement {
  double parent[3] = {0, 0, 0};
  double position[3] = {0, 0, 0};
  double scale = 1.0;
  double rotationY = 0.0;
};

// Where a pinhole camera on +z at `distance` (focal length `distance`
// pixels, y up in the scene, down in the picture) shows a point placed by
// `p` from its layer's space.
std::array<double, 2> Project(const Placement& p, const double m[3], double distance) {
  const double c = std::cos(p.rotationY * kPi / 180), s = std::sin(p.rotationY * kPi / 180);
  const double v[3] = {m[0] * p.scale, m[1] * p.scale, m[2] * p.scale};
  const double world[3] = {p.parent[0] + p.position[0] + c * v[0] + s * v[2], p.parent[1] + p.position[1] + v[1],
                           p.parent[2] + p.position[2] - s * v[0] + c * v[2]};
  const double depth = distance - world[2];
  return {kW / 2.0 + distance * world[0] / depth, kH / 2.0 - distance * world[1] / depth};
}

// The box of the projected surface points of a sphere of `radius` placed
// by `p`. With `plane`, only what shows through the picture of the layer's
// rectangle (from the layer's origin along its +x and +y, kW x kH) counts.
Box ProjectedSphere(const Placement& p, double radius, double distance, bool plane) {
  std::array<double, 2> window[4];
  const double corners[4][3] = {{0, 0, 0}, {kW, 0, 0}, {kW, kH, 0}, {0, kH, 0}};
  for (int k = 0; k < 4; ++k) window[k] = Project(p, corners[k], distance);
  auto inside = [&](const std::array<double, 2>& q) {
    int sign = 0;
    for (int k = 0; k < 4; ++k) {
      const auto& a = window[k];
      const auto& b = window[(k + 1) % 4];
      const double cross = (b[0] - a[0]) * (q[1] - a[1]) - (b[1] - a[1]) * (q[0] - a[0]);
      const int side = cross > 1e-9 ? 1 : cross < -1e-9 ? -1 : 0;
      if (side != 0 && sign != 0 && side != sign) return false;
      if (side != 0) sign = side;
    }
    return true;
  };
  Box b;
  const int n = 400;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j < 2 * n; ++j) {
      const double t = kPi * i / n, q = kPi * j / n;
      const double m[3] = {radius * std::sin(t) * std::cos(q), radius * std::cos(t), radius * std::sin(t) * std::sin(q)};
      const auto at = Project(p, m, distance);
      if (plane && !inside(at)) continue;
      b.x0 = std::min(b.x0, at[0]);
      b.x1 = std::max(b.x1, at[0]);
      b.y0 = std::min(b.y0, at[1]);
      b.y1 = std::max(b.y1, at[1]);
      ++b.count;
    }
  return b;
}

std::string Triple(const double v[3]) {
  std::ostringstream out;
  out << v[0] << " " << v[1] << " " << v[2];
  return out.str();
}

// The sphere model of radius 100 in each dimension mode, at rest, moved,
// moved back, scaled, turned and carried by a moved parent, found where an
// independent projection of its surface puts it (a plane3d model shows
// through the picture of its layer's rectangle, which starts at the layer's
// origin).
class ExampleHostModelPlacement : public ::testing::TestWithParam<const char*> {};

// One mode per test, so that the runs spread over the test shards.
TEST_P(ExampleHostModelPlacement, AModelLayerFollowsItsOwnTransform) {
  struct Row {
    const char* name;
    Placement placement;
  };
  std::vector<Row> rows(6);
  rows[0].name = "at rest";
  rows[1].name = "moved";
  rows[1].placement.position[0] = 100;
  rows[1].placement.position[1] = 50;
  rows[2].name = "moved back";
  rows[2].placement.position[2] = -500;
  rows[3].name = "scaled";
  rows[3].placement.scale = 0.5;
  rows[4].name = "turned";
  rows[4].placement.rotationY = 60;
  rows[5].name = "parent moved";
  rows[5].placement.parent[0] = 100;
  const char* mode = GetParam();
  const double distance = 1000;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(mode) + ", " + row.name);
    ::pendrel::test::TempDir dir;
    WriteSphereObj(dir.File("sphere.obj"), 100);
    const Placement& p = row.placement;
    std::ostringstream scale;
    scale << p.scale << " " << p.scale << " " << p.scale;
    std::vector<std::string> props = {Prop("position", "p3", Triple(p.position)),
                                      Prop("scale", "s3", scale.str()),
                                      Prop("rotationY", "f", std::to_string(p.rotationY))};
    const std::string parent = "<AssetLayer ID=\"" + Id(20) + "\" Name=\"carrier\" Asset=\"" + Id(21) +
                               "\" Start=\"0\" End=\"10\" Visible=\"0\">" +
                               Props({Prop("position", "p3", Triple(p.parent))}) + "</AssetLayer>";
    const std::string model = "<ModelLayer ID=\"" + Id(22) + "\" Name=\"ball\" Start=\"0\" End=\"10\" Width=\"" +
                              std::to_string(kW) + "\" Height=\"" + std::to_string(kH) + "\" Dimension=\"" + mode +
                              "\" Parent=\"" + Id(20) + "\"><Model Path=\"sphere.obj\"/>" + Props(props) +
                              "</ModelLayer>";
    const std::string file = WriteProject(
        dir, "ball.pendrel", "<Solid ID=\"" + Id(21) + "\" Name=\"dot\" Width=\"4\" Height=\"4\" Color=\"1 1 1 1\"/>",
        Camera(distance) + Light(3, "directional", "") + Light(4, "ambient", "") + model + parent);
    const std::string out = dir.File("ball.png");
    const HostRun run = Host(dir, {"compose", file, "--out", out});
    ASSERT_EQ(run.status, 0) << run.err;
    const QImage frame(QString::fromStdString(out));
    ASSERT_FALSE(frame.isNull());
    const Box seen = OpaqueBox(frame);
    const Box expected = ProjectedSphere(p, 100, distance, std::string(mode) == "plane3d");
    ASSERT_GT(seen.count, 50) << "the model is drawn";
    EXPECT_NEAR(seen.CentreX(), expected.CentreX(), 2.0);
    EXPECT_NEAR(seen.CentreY(), expected.CentreY(), 2.0);
    EXPECT_NEAR(seen.Width(), expected.Width(), 0.03 * expected.Width() + 1);
    EXPECT_NEAR(seen.Height(), expected.Height(), 0.03 * expected.Height() + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ExampleHostModelPlacement, ::testing::Values("flat", "unrolled", "plane3d"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

struct Mean {
  double r = 0, g = 0, b = 0;
};

// The mean colour of the (2k + 1)^2 pixels about (x, y).
Mean Patch(const QImage& frame, int x, int y, int k = 6) {
  Mean m;
  int n = 0;
  for (int j = y - k; j <= y + k; ++j)
    for (int i = x - k; i <= x + k; ++i) {
      const QColor c = frame.pixelColor(i, j);
      m.r += c.red();
      m.g += c.green();
      m.b += c.blue();
      ++n;
    }
  m.r /= n;
  m.g /= n;
  m.b /= n;
  return m;
}

std::string MeanText(const Mean& m) {
  std::ostringstream out;
  out << "(" << m.r << ", " << m.g << ", " << m.b << ")";
  return out.str();
}

// A mirror sphere between four cards turned toward it: red at -x, green at
// +x, blue at +y (above) and yellow at -y. A mirror shows what lies on a
// side on that side: each quarter of the sphere's picture takes the colour
// of the card beside it, at quality 2 and 3.
TEST(ExampleHostLit3D, AMirrorModelReflectsEachCardOnItsOwnSide) {
  struct Card {
    const char* name;
    const char* colour;
    const char* position;
    const char* axis;
    float angle;
  } cards[] = {{"red", "1 0 0 1", "-250 0 0", "rotationY", 60},
               {"green", "0 1 0 1", "250 0 0", "rotationY", -60},
               {"blue", "0 0 1 1", "0 250 0", "rotationX", 60},
               {"yellow", "1 1 0 1", "0 -250 0", "rotationX", -60}};
  std::string assets, layers;
  int n = 30;
  for (const Card& card : cards) {
    assets += "<Solid ID=\"" + Id(n) + "\" Name=\"" + card.name + "\" Width=\"300\" Height=\"300\" Color=\"" +
              card.colour + "\"/>";
    layers += "<AssetLayer ID=\"" + Id(n + 1) + "\" Name=\"" + card.name + "\" Asset=\"" + Id(n) +
              "\" Start=\"0\" End=\"10\" Dimension=\"plane3d\">" +
              Props({Prop("position", "p3", card.position), Prop(card.axis, "f", std::to_string(card.angle)),
                     Prop("castReflections", "b", "1")}) +
              "</AssetLayer>";
    n += 2;
  }
  const std::string model = "<ModelLayer ID=\"" + Id(22) +
                            "\" Name=\"mirror\" Start=\"0\" End=\"10\" Dimension=\"unrolled\">"
                            "<Model Path=\"sphere.obj\"/>" +
                            Props({Prop("receiveReflections", "b", "1"), Prop("specularReflectivity", "f", "90")}) +
                            "</ModelLayer>";
  for (const int quality : {2, 3}) {
    SCOPED_TRACE("quality " + std::to_string(quality));
    ::pendrel::test::TempDir dir;
    WriteSphereObj(dir.File("sphere.obj"), 100);
    const std::string file = WriteProject(dir, "mirror.pendrel", assets,
                                          Camera(900) + Light(3, "point", "0 0 600", 20) + Light(4, "ambient", "") +
                                              model + layers);
    const std::string out = dir.File("mirror.png");
    const HostRun run = Host(dir, {"compose", file, "--quality", std::to_string(quality), "--out", out});
    ASSERT_EQ(run.status, 0) << run.err;
    const QImage frame(QString::fromStdString(out));
    ASSERT_FALSE(frame.isNull());
    // The sphere covers a disc of radius 100 about the centre; the patches
    // lie 70 pixels out, where the mirror looks sideways.
    const Mean left = Patch(frame, kW / 2 - 70, kH / 2), right = Patch(frame, kW / 2 + 70, kH / 2);
    const Mean top = Patch(frame, kW / 2, kH / 2 - 70), bottom = Patch(frame, kW / 2, kH / 2 + 70);
    EXPECT_TRUE(left.r > left.g + 20 && left.r > left.b + 20) << "left shows red: " << MeanText(left);
    EXPECT_TRUE(right.g > right.r + 20 && right.g > right.b + 20) << "right shows green: " << MeanText(right);
    EXPECT_TRUE(top.b > top.r + 20 && top.b > top.g + 20) << "top shows blue: " << MeanText(top);
    EXPECT_TRUE(bottom.r > bottom.b + 20 && bottom.g > bottom.b + 20) << "bottom shows yellow: " << MeanText(bottom);
  }
}

// A floor (its far edge on the seam) and a wall standing behind it, both
// 3D solids casting and receiving ambient occlusion, lit by a point and an
// ambient light that leave the floor mid-grey; the camera on +z at 900
// looks across the floor. A small depth scale lets the occlusion show.
std::string WriteCorner(const ::pendrel::test::TempDir& dir, bool occlusion, bool floorReceives) {
  auto occluding = [&](bool receives) {
    if (!occlusion) return std::vector<std::string>{};
    return std::vector<std::string>{Prop("castAmbientOcclusion", "b", "1"),
                                    Prop("receiveAmbientOcclusion", "b", receives ? "1" : "0"),
                                    Prop("aoSampleRadius", "i", "30"), Prop("aoIntensity", "f", "200"),
                                    Prop("aoDepthScale", "f", "5")};
  };
  std::vector<std::string> floor = {Prop("position", "p3", "0 -100 0"), Prop("rotationX", "f", "-90")};
  std::vector<std::string> wall = {Prop("position", "p3", "0 0 -300")};
  for (const auto& p : occluding(floorReceives)) floor.push_back(p);
  for (const auto& p : occluding(true)) wall.push_back(p);
  const std::string assets =
      "<Solid ID=\"" + Id(40) + "\" Name=\"floor\" Width=\"600\" Height=\"600\" Color=\"0.8 0.8 0.8 1\"/>" +
      "<Solid ID=\"" + Id(41) + "\" Name=\"wall\" Width=\"600\" Height=\"300\" Color=\"0.8 0.8 0.8 1\"/>";
  const std::string layers =
      Camera(900) + Light(3, "point", "0 200 300", 40) + Light(4, "ambient", "", 50) + "<AssetLayer ID=\"" + Id(42) +
      "\" Name=\"floor\" Asset=\"" + Id(40) + "\" Start=\"0\" End=\"10\" Dimension=\"plane3d\">" + Props(floor) +
      "</AssetLayer><AssetLayer ID=\"" + Id(43) + "\" Name=\"wall\" Asset=\"" + Id(41) +
      "\" Start=\"0\" End=\"10\" Dimension=\"plane3d\">" + Props(wall) + "</AssetLayer>";
  return WriteProject(dir, std::string("corner-") + (occlusion ? "on" : "off") + (floorReceives ? "" : "-floor-off") +
                               ".pendrel",
                      assets, layers);
}

// How far the floor's pixels darken with occlusion on against off, by
// rows below the seam: the largest darkening per row over the middle of
// the floor.
std::vector<int> FloorDarkening(const QImage& off, const QImage& on, int seamRow, int frontRow) {
  std::vector<int> rows;
  for (int y = seamRow + 1; y < frontRow; ++y) {
    int most = 0;
    for (int x = kW / 2 - 150; x <= kW / 2 + 150; ++x)
      most = std::max(most, off.pixelColor(x, y).red() - on.pixelColor(x, y).red());
    rows.push_back(most);
  }
  return rows;
}

// Occlusion darkens a receiving 3D layer next to another 3D layer: the
// floor darkens within the sample radius of the seam with the wall and
// nowhere beyond twice that; a floor that does not receive keeps its
// picture. At quality 2 and 3.
TEST(ExampleHostLit3D, AmbientOcclusionDarkensAReceivingLayerAlongTheSeam) {
  // Seam (floor's far edge, y -100 at z -300) and front edge (z 300), by an
  // independent projection: row = 180 + 900 * 100 / depth.
  const int seamRow = kH / 2 + 900 * 100 / 1200;
  const int frontRow = kH / 2 + 900 * 100 / 600;
  for (const int quality : {2, 3}) {
    SCOPED_TRACE("quality " + std::to_string(quality));
    ::pendrel::test::TempDir dir;
    QImage frames[3];
    const bool settings[3][2] = {{false, true}, {true, true}, {true, false}};
    for (int i = 0; i < 3; ++i) {
      const std::string out = dir.File("corner" + std::to_string(i) + ".png");
      const HostRun run = Host(dir, {"compose", WriteCorner(dir, settings[i][0], settings[i][1]), "--quality",
                                     std::to_string(quality), "--out", out});
      ASSERT_EQ(run.status, 0) << run.err;
      frames[i] = QImage(QString::fromStdString(out));
      ASSERT_FALSE(frames[i].isNull());
    }
    const std::vector<int> receiving = FloorDarkening(frames[0], frames[1], seamRow, frontRow);
    const std::vector<int> refusing = FloorDarkening(frames[0], frames[2], seamRow, frontRow);
    ASSERT_GT(receiving.size(), 61u);
    int nearSeam = 0;
    for (size_t r = 0; r < 30; ++r) nearSeam = std::max(nearSeam, receiving[r]);
    EXPECT_GT(nearSeam, 8) << "the floor darkens beside the wall";
    for (size_t r = 60; r < receiving.size(); ++r) EXPECT_LE(receiving[r], 2) << "row " << r << " below the seam";
    for (size_t r = 0; r < refusing.size(); ++r) EXPECT_LE(refusing[r], 2) << "not receiving, row " << r;
  }
}

}  // namespace
