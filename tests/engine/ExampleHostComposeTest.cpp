// The example host's compose job as a user runs it: a project file the test
// writes (a solid, a PNG, an FFmpeg clip, a nested composition, the example
// Invert, a model file) becomes an upright PNG of the frame; mistakes are
// one line and a status, and leave no file.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "platform/text/Utf.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/layers/LightLayer.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ProjectFile.h"
#include "siblings/project/testing/MediaClipWriter.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/engine/support/HostRun.h"
#include "tests/support/NonFiniteModels.h"
#include "tests/support/TempDir.h"
#include "tests/support/TgaFile.h"

namespace {

namespace project = kavo::project;
using kavo::pendrel::enginetest::Host;
using kavo::pendrel::enginetest::HostRun;

constexpr int kComposeW = 64;
constexpr int kComposeH = 48;
constexpr int kComposeFrame = 3;

// The clip's colour at a frame (BGRA as the writer takes it).
std::array<uint8_t, 4> ComposeClipColor(int32_t frame) {
  return {200, 100, static_cast<uint8_t>(40 * frame), 255};
}

// Main, top to bottom: a white 8 x 8 solid through Invert in the middle, a
// nested composition holding a full-width clip stripe 8 rows high across
// the middle, a 32 x 24 picture red above and green below, a blue
// background. Layers are centred.
std::string WriteComposeProject(const ::pendrel::test::TempDir& dir, const std::string& name = "project.pendrel") {
  QImage picture(32, 24, QImage::Format_ARGB32);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) picture.setPixelColor(x, y, y < 12 ? QColor(255, 0, 0) : QColor(0, 255, 0));
  picture.save(QString::fromStdString(dir.File("media/picture.png")));
  const std::string clip = dir.File("media/stripe.mkv");
  EXPECT_TRUE(project::testing::WriteLosslessClip(clip, kComposeW, 8, 10, 25, false,
                                                  [](int32_t f, int32_t, int32_t) { return ComposeClipColor(f); }));

  project::testing::ProjectBuilder builder;
  auto& assets = builder.Get()->Assets();
  auto white = builder.Solid(L"White", 8, 8, project::KavoColor(1, 1, 1, 1));
  auto blue = builder.Solid(L"Blue", kComposeW, kComposeH, project::KavoColor(0, 0, 1, 1));
  auto image = project::ImageAsset::Create(kavo::platform::Utf8ToWide(dir.File("media/picture.png")));
  assets.Add(image);
  auto media = project::MediaAsset::CreateFromFile(kavo::platform::Utf8ToWide(clip));
  assets.Add(media);
  auto inner = builder.Composition(L"Inner", kComposeW, kComposeH, 25.0, 10);
  builder.Add(inner, project::AssetLayer::Create(L"stripe", media, 0, 10));
  auto main = builder.Composition(L"Main", kComposeW, kComposeH, 25.0, 10);
  builder.Add(main, project::AssetLayer::Create(L"inverted", white, 0, 10));
  builder.Add(main, project::AssetLayer::Create(L"nested", inner, 0, 10));
  builder.Add(main, project::AssetLayer::Create(L"picture", image, 0, 10));
  builder.Add(main, project::AssetLayer::Create(L"background", blue, 0, 10));
  const std::string path = dir.File(name);
  project::SaveProjectFile(*builder.Get(), path);
  // The effect by its identifier, as a user adds it to the file.
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string layer = "Name=\"inverted\"";
  const size_t at = text.find('>', text.find(layer));
  text.insert(at + 1, "<Effect Plugin=\"org.pendrel.examples.Invert\"/>");
  std::ofstream(path, std::ios::trunc) << text;
  return path;
}

bool ComposeNear(const QColor& c, int r, int g, int b) {
  return std::abs(c.red() - r) <= 3 && std::abs(c.green() - g) <= 3 && std::abs(c.blue() - b) <= 3 &&
         c.alpha() == 255;
}

TEST(ExampleHostCompose, AProjectFileFrameIsWrittenUpright) {
  ::pendrel::test::TempDir dir;
  const std::string file = WriteComposeProject(dir);
  const std::string out = dir.File("frame.png");
  const HostRun run = Host(dir, {"compose", file, "--frame", std::to_string(kComposeFrame), "--out", out});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Wrote "), std::string::npos) << run.out;
  QImage frame(QString::fromStdString(out));
  ASSERT_FALSE(frame.isNull());
  EXPECT_EQ(frame.width(), kComposeW);
  EXPECT_EQ(frame.height(), kComposeH);
  const auto clip = ComposeClipColor(kComposeFrame);
  struct Point {
    int x, y, r, g, b;
    const char* what;
  } points[] = {
      {2, 2, 0, 0, 255, "background"},
      {20, 14, 255, 0, 0, "picture, upper half"},
      {20, 33, 0, 255, 0, "picture, lower half"},
      {4, 24, clip[2], clip[1], clip[0], "clip stripe of the nested composition at its frame"},
      {32, 24, 0, 0, 0, "white solid through Invert"},
  };
  for (const Point& p : points) {
    const QColor c = frame.pixelColor(p.x, p.y);
    EXPECT_TRUE(ComposeNear(c, p.r, p.g, p.b))
        << p.what << " at " << p.x << "," << p.y << ": " << c.red() << "," << c.green() << "," << c.blue() << ","
        << c.alpha();
  }
}

// Frames with transparency are written with straight colour, as PNG files
// hold it: a solid at 50 % opacity, a half-transparent solid, and a picture
// with alpha alone over nothing, each alone in its composition.
TEST(ExampleHostCompose, TranslucentFramesAreWrittenAsStraightColour) {
  // Straight colour of the picture: opaque, half, quarter and fully
  // transparent (carrying colour) columns.
  const QColor kinds[4] = {QColor(230, 30, 90, 255), QColor(40, 200, 120, 128), QColor(250, 120, 10, 64),
                           QColor(255, 249, 200, 0)};
  struct Case {
    const char* what;
    project::KavoColor colour;  // of a solid; alpha 0 for the picture
    float opacity;
    QColor expected;  // everywhere, for solids
  } cases[] = {
      {"red solid at 50 %", project::KavoColor(1, 0, 0, 1), 50.0f, QColor(255, 0, 0, 128)},
      {"solid of colour 1 0.5 0 0.5", project::KavoColor(1, 0.5f, 0, 0.5f), 100.0f, QColor(255, 128, 0, 128)},
      {"picture with alpha", project::KavoColor(0, 0, 0, 0), 100.0f, QColor()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::pendrel::test::TempDir dir;
    project::testing::ProjectBuilder builder;
    auto main = builder.Composition(L"Alone", kComposeW, kComposeH, 25.0, 10);
    std::shared_ptr<project::AbstractAsset> asset;
    const bool picture = c.colour.A() == 0.0f;
    if (picture) {
      QImage image(kComposeW, kComposeH, QImage::Format_ARGB32);
      for (int y = 0; y < kComposeH; ++y)
        for (int x = 0; x < kComposeW; ++x) image.setPixelColor(x, y, kinds[x % 4]);
      ASSERT_TRUE(image.save(QString::fromStdString(dir.File("alpha.png"))));
      auto file = project::ImageAsset::Create(kavo::platform::Utf8ToWide(dir.File("alpha.png")));
      builder.Get()->Assets().Add(file);
      asset = file;
    } else {
      asset = builder.Solid(L"Solid", kComposeW, kComposeH, c.colour);
    }
    auto layer = builder.Add(main, project::AssetLayer::Create(L"alone", asset, 0, 10));
    project::CreateLayerMaterialProperties(*layer->Properties());
    layer->Properties()->SetStaticValue("opacity", c.opacity);
    const std::string file = dir.File("alone.pendrel");
    project::SaveProjectFile(*builder.Get(), file);

    const std::string out = dir.File("alone.png");
    const HostRun run = Host(dir, {"compose", file, "--out", out});
    ASSERT_EQ(run.status, 0) << run.err;
    const QImage frame = QImage(QString::fromStdString(out)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(frame.size(), QSize(kComposeW, kComposeH));
    for (int y = 0; y < kComposeH; y += 7) {
      for (int x = 0; x < kComposeW; ++x) {
        const QColor got = frame.pixelColor(x, y);
        const QColor want = picture ? kinds[x % 4] : c.expected;
        EXPECT_NEAR(got.alpha(), want.alpha(), 1) << x << "," << y;
        if (want.alpha() == 0) continue;  // no colour to keep
        // A premultiplied byte holds colour to 1/alpha of a level.
        const double tolerance = 1.0 + 255.0 / (2.0 * want.alpha());
        EXPECT_NEAR(got.red(), want.red(), tolerance) << x << "," << y;
        EXPECT_NEAR(got.green(), want.green(), tolerance) << x << "," << y;
        EXPECT_NEAR(got.blue(), want.blue(), tolerance) << x << "," << y;
      }
    }
  }
}

// A grade layer carrying Invert over a red background and a blue stripe:
// the picture beneath is inverted inside the grade's rectangle only.
TEST(ExampleHostCompose, GradeLayerInvertsWhatLiesBeneathWithinItsRectangle) {
  ::pendrel::test::TempDir dir;
  project::testing::ProjectBuilder builder;
  auto red = builder.Solid(L"Red", 64, 64, project::KavoColor(1, 0, 0, 1));
  auto blue = builder.Solid(L"Blue", 16, 64, project::KavoColor(0, 0, 1, 1));
  auto main = builder.Composition(L"Main", 64, 64, 25.0, 10);
  builder.Add(main, project::GradeLayer::Create(L"grade", 0, 10, 32, 32));
  builder.Add(main, project::AssetLayer::Create(L"stripe", blue, 0, 10));
  builder.Add(main, project::AssetLayer::Create(L"background", red, 0, 10));
  const std::string path = dir.File("grade.pendrel");
  project::SaveProjectFile(*builder.Get(), path);
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t grade = text.find("<GradeLayer");
  ASSERT_NE(grade, std::string::npos) << text;
  text.insert(text.find('>', grade) + 1, "<Effect Plugin=\"org.pendrel.examples.Invert\"/>");
  std::ofstream(path, std::ios::trunc) << text;

  const std::string out = dir.File("grade.png");
  const HostRun run = Host(dir, {"compose", path, "--out", out});
  ASSERT_EQ(run.status, 0) << run.err;
  QImage frame(QString::fromStdString(out));
  ASSERT_FALSE(frame.isNull());
  struct Point {
    int x, y, r, g, b;
    const char* what;
  } points[] = {
      {5, 5, 255, 0, 0, "red outside"},       {32, 5, 0, 0, 255, "blue outside"},
      {20, 20, 0, 255, 255, "red inverted"},  {32, 40, 255, 255, 0, "blue inverted"},
      {44, 44, 0, 255, 255, "red inverted"},  {50, 32, 255, 0, 0, "red right of the grade"},
  };
  for (const Point& p : points) {
    const QColor c = frame.pixelColor(p.x, p.y);
    EXPECT_TRUE(ComposeNear(c, p.r, p.g, p.b))
        << p.what << " at " << p.x << "," << p.y << ": " << c.red() << "," << c.green() << "," << c.blue();
  }
}

TEST(ExampleHostCompose, MistakesAreOneLineAndAStatusAndWriteNothing) {
  ::pendrel::test::TempDir dir;
  const std::string good = WriteComposeProject(dir);
  std::ifstream in(good);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // `from` replaced where it first follows `after`.
  auto variant = [&](const std::string& name, const std::string& from, const std::string& to,
                     const std::string& after = std::string()) {
    std::string changed = text;
    const size_t at = changed.find(from, changed.find(after));
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) changed.replace(at, from.size(), to);
    const std::string path = dir.File(name);
    std::ofstream(path) << changed;
    return path;
  };
  // The nested layer names Inner; Inner's own layer shows it again.
  const size_t innerAt = text.find("Name=\"Inner\"");
  const size_t innerID = text.rfind("ID=\"", innerAt) + 4;
  const std::string inner = text.substr(innerID, 36);
  const size_t stripeAsset = text.find("Asset=\"", text.find("Name=\"stripe\"")) + 7;
  const std::string stripe = text.substr(stripeAsset, 36);
  // Damaged media: the libraries' own lines ("moov atom not found", a
  // format "detected only with low score", "libpng error") never show.
  dir.Write("media/fake.mp4", "This is a text file, not a video.\n");
  dir.Write("media/cut.mp4", std::string("\0\0\0\x18" "ftypisom\0\0\x02\0" "isomiso2", 24) +
                                 std::string("\0\0\x40\0" "mdat", 8) + std::string(256, '\x5a'));
  {
    std::ifstream picture(dir.File("media/picture.png"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(picture)), std::istreambuf_iterator<char>());
    dir.Write("media/cut.png", bytes.substr(0, 24));  // cut inside its header
  }
  struct Row {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  } rows[] = {
      {"missing file", {"compose", dir.File("none.pendrel")}, "cannot open"},
      {"text file as a video", {"compose", variant("fake.pendrel", "media/stripe.mkv", "media/fake.mp4")},
       "cannot read video of"},
      {"truncated video", {"compose", variant("cut-video.pendrel", "media/stripe.mkv", "media/cut.mp4")},
       "cannot read video of"},
      {"truncated picture", {"compose", variant("cut-picture.pendrel", "media/picture.png", "media/cut.png")},
       "cut.png"},
      {"malformed file", {"compose", variant("malformed.pendrel", "</Assets>", "</Asset>")}, "malformed XML"},
      {"unknown reference",
       {"compose", variant("unknown.pendrel", "Asset=\"" + stripe, "Asset=\"00000000-0000-4000-8000-000000000001")},
       "unknown asset"},
      {"self-containing composition",
       {"compose", variant("loop.pendrel", "Asset=\"" + stripe, "Asset=\"" + inner)},
       "contain itself"},
      {"frame outside", {"compose", good, "--frame", "10"}, "frame 10 lies outside 'Main'"},
      {"no such composition", {"compose", good, "--composition", "Other"}, "no composition 'Other'"},
      {"bad quality", {"compose", good, "--quality", "4"}, "--quality"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string out = dir.File(std::string("out-") + row.name + ".png");
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"--out", out});
    const HostRun run = Host(dir, args);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind("pendrel-host: compose: ", 0), 0u) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// Outputs that would replace the project file, or a picture a frame still
// to come shows, are refused before anything is drawn, in one line naming
// both; the inputs stay as they were. The same for render's input.
TEST(ExampleHostCompose, OutputsThatWouldReplaceWhatTheJobReadsAreRefused) {
  ::pendrel::test::TempDir dir;
  const std::string project = WriteComposeProject(dir, "proj003.png");
  auto contents = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // The same project showing the picture as pic004.png.
  std::string text = contents(project);
  text.replace(text.find("media/picture.png"), 17, "media/pic004.png");
  const std::string showing = dir.Write("showing.pendrel", text);
  std::filesystem::copy_file(dir.File("media/picture.png"), dir.File("media/pic004.png"));
  // A link to the project: read through it, the link is what a write would replace.
  std::filesystem::create_symlink(project, dir.File("alias.png"));
  const std::string projectBytes = contents(project), pictureBytes = contents(dir.File("media/pic004.png"));
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string message;
    std::vector<std::string> notWritten;
  } rows[] = {
      {"a frame over the project", {"compose", project, "--frames", "0-5", "--out", dir.File("proj###.png")},
       "compose: the output " + dir.File("proj003.png") + " would replace " + project + ", the project file",
       {dir.File("proj000.png")}},
      {"the one frame over the project", {"compose", project, "--out", project},
       "compose: the output " + project + " would replace " + project + ", the project file", {}},
      {"a frame over a picture a later frame shows",
       {"compose", showing, "--frames", "0-9", "--out", dir.File("media/pic###.png")},
       "/media/pic004.png, a file the project reads", {dir.File("media/pic000.png")}},
      {"the link the project is read through",
       {"compose", dir.File("alias.png"), "--out", dir.File("alias.png")},
       "would replace " + dir.File("alias.png") + ", the project file", {}},
      {"render over its input",
       {"render", "--in", dir.File("media/pic004.png"), "--out", dir.File("media/pic004.png")},
       "render: the output " + dir.File("media/pic004.png") + " would replace " + dir.File("media/pic004.png") +
           ", the input picture",
       {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const HostRun run = Host(dir, row.args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
    for (const std::string& path : row.notWritten) EXPECT_FALSE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(contents(project), projectBytes);
    EXPECT_EQ(contents(dir.File("media/pic004.png")), pictureBytes);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("alias.png")));
  }
  // Outputs beside the inputs are written, and a link to the project as
  // the output is replaced, not the project behind it.
  const HostRun beside = Host(dir, {"compose", project, "--frames", "0-1", "--out", dir.File("frame###.png")});
  EXPECT_EQ(beside.status, 0) << beside.err;
  std::filesystem::create_symlink(project, dir.File("to-project.png"));
  const HostRun overLink = Host(dir, {"compose", project, "--out", dir.File("to-project.png")});
  EXPECT_EQ(overLink.status, 0) << overLink.err;
  EXPECT_FALSE(std::filesystem::is_symlink(dir.File("to-project.png")));
  EXPECT_EQ(contents(project), projectBytes);
}

// A camera (or none: the default camera), a point light beside it and a
// white solid placed in 3D in front of a flat blue background: the solid is
// drawn lit (brighter toward the light, never the plain white), the
// background as it is.
TEST(ExampleHostCompose, ACameraALightAndA3DLayerRenderLit) {
  for (const bool withCamera : {true, false}) {
    SCOPED_TRACE(withCamera ? "camera" : "no camera");
    ::pendrel::test::TempDir dir;
    project::testing::ProjectBuilder builder;
    auto main = builder.Composition(L"Lit", kComposeW, kComposeH, 25.0, 10);
    auto white = builder.Solid(L"White", 40, 30, project::KavoColor(1, 1, 1, 1));
    auto blue = builder.Solid(L"Blue", kComposeW, kComposeH, project::KavoColor(0, 0, 1, 1));
    if (withCamera) {
      auto camera = builder.Add(main, project::CameraLayer::Create(L"camera", 0, 10));
      camera->Properties()->SetStaticValue("position", project::PropertyValue(project::Point3D(0, 0, 120)));
      camera->Properties()->SetStaticValue("zoom", project::PropertyValue(120.0f));
    }
    auto light = builder.Add(main, project::LightLayer::Create(L"light", 0, 10, project::LightPoint));
    light->Properties()->SetStaticValue("position", project::PropertyValue(project::Point3D(-30, 0, 30)));
    auto solid = builder.Add(main, project::AssetLayer::Create(L"card", white, 0, 10));
    solid->Set3D(true);
    project::CreateLayerMaterialProperties(*solid->Properties());
    solid->Properties()->SetStaticValue("matAmbient", project::PropertyValue(0.0f));
    builder.Add(main, project::AssetLayer::Create(L"background", blue, 0, 10));
    const std::string file = dir.File("lit.pendrel");
    project::SaveProjectFile(*builder.Get(), file);

    const std::string out = dir.File("lit.png");
    const HostRun run = Host(dir, {"compose", file, "--out", out});
    ASSERT_EQ(run.status, 0) << run.err;
    QImage frame(QString::fromStdString(out));
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(ComposeNear(frame.pixelColor(1, 1), 0, 0, 255));
    const QColor nearLight = frame.pixelColor(kComposeW / 2 - 12, kComposeH / 2);
    const QColor farSide = frame.pixelColor(kComposeW / 2 + 12, kComposeH / 2);
    EXPECT_EQ(nearLight.red(), nearLight.blue());
    EXPECT_GT(nearLight.red(), farSide.red() + 10) << nearLight.red() << " vs " << farSide.red();
    EXPECT_LT(nearLight.red(), 250);
    EXPECT_GT(farSide.red(), 5);
  }
}

// drawn through a camera layer standing where the default camera stands.
TEST(ExampleHostCompose, A3DLayerWithoutACameraIsSeenThroughTheDefaultCamera) {
  const auto defaultCamera = kavo::lumo::lib::Camera::CreateDefault(kComposeW, kComposeH, 1.0);
  ASSERT_TRUE(defaultCamera && defaultCamera->Frustum());
  const float eyeZ = defaultCamera->Frustum()->Position().z;
  // A quarter of the way to the eye: a third larger, still inside the frame.
  const float kX = 10.0f, kY = 4.0f, kZ = eyeZ / 4.0f;
  // Pixel (x right, y down) of a world point through the camera's clip
  // matrix (column-major, as GL takes it).
  const float* clip = defaultCamera->Frustum()->ClipMatrix().Data();
  auto toPixel = [&](float x, float y, float z, float& px, float& py) {
    const float p[4] = {x, y, z, 1.0f};
    float c[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) c[i] += clip[j * 4 + i] * p[j];
    px = (c[0] / c[3] + 1.0f) * 0.5f * kComposeW;
    py = (1.0f - c[1] / c[3]) * 0.5f * kComposeH;
  };
  float left, top, right, bottom;
  toPixel(kX - 10.0f, kY + 10.0f, kZ, left, top);
  toPixel(kX + 10.0f, kY - 10.0f, kZ, right, bottom);
  ASSERT_GT(right - left, 21.0f) << "nearer than the plane where a unit is a pixel";
  ASSERT_TRUE(left > 1 && top > 1 && right < kComposeW - 1 && bottom < kComposeH - 1);

  std::vector<QImage> frames;
  for (const bool withCamera : {false, true}) {
    SCOPED_TRACE(withCamera ? "camera layer at the default camera" : "no camera layer");
    ::pendrel::test::TempDir dir;
    project::testing::ProjectBuilder builder;
    auto main = builder.Composition(L"Deep", kComposeW, kComposeH, 25.0, 10);
    auto red = builder.Solid(L"Red", 20, 20, project::KavoColor(1, 0, 0, 1));
    auto blue = builder.Solid(L"Blue", kComposeW, kComposeH, project::KavoColor(0, 0, 1, 1));
    if (withCamera) {
      auto camera = builder.Add(main, project::CameraLayer::Create(L"camera", 0, 10));
      camera->Properties()->SetStaticValue("position", project::PropertyValue(project::Point3D(0, 0, eyeZ)));
      camera->Properties()->SetStaticValue("zoom", project::PropertyValue(eyeZ));
    }
    auto solid = builder.Add(main, project::AssetLayer::Create(L"card", red, 0, 10));
    solid->Set3D(true);
    solid->Properties()->SetStaticValue("position", project::PropertyValue(project::Point3D(kX, kY, kZ)));
    builder.Add(main, project::AssetLayer::Create(L"background", blue, 0, 10));
    const std::string file = dir.File("deep.pendrel");
    project::SaveProjectFile(*builder.Get(), file);

    const std::string out = dir.File("deep.png");
    const HostRun run = Host(dir, {"compose", file, "--out", out});
    ASSERT_EQ(run.status, 0) << run.err;
    QImage frame(QString::fromStdString(out));
    ASSERT_FALSE(frame.isNull());
    int wrong = 0;
    for (int y = 0; y < kComposeH; ++y)
      for (int x = 0; x < kComposeW; ++x) {
        const float cx = x + 0.5f, cy = y + 0.5f;
        const bool inside = cx > left + 1 && cx < right - 1 && cy > top + 1 && cy < bottom - 1;
        const bool outside = cx < left - 1 || cx > right + 1 || cy < top - 1 || cy > bottom + 1;
        if (!inside && !outside) continue;  // the edge's blend
        const QColor c = frame.pixelColor(x, y);
        if (!ComposeNear(c, inside ? 255 : 0, 0, inside ? 0 : 255) && ++wrong <= 4)
          ADD_FAILURE() << x << "," << y << (inside ? " inside" : " outside") << ": " << c.red() << ","
                        << c.green() << "," << c.blue();
      }
    EXPECT_EQ(wrong, 0);
    frames.push_back(frame.convertToFormat(QImage::Format_ARGB32));
  }
  ASSERT_EQ(frames.size(), 2u);
  int differing = 0;
  for (int y = 0; y < kComposeH; ++y)
    for (int x = 0; x < kComposeW; ++x) {
      const QColor a = frames[0].pixelColor(x, y), b = frames[1].pixelColor(x, y);
      differing += !ComposeNear(a, b.red(), b.green(), b.blue());
    }
  EXPECT_EQ(differing, 0);
}
}  // namespace

namespace {

// A 20-unit cube as a model file.
void WriteComposeCube(const std::string& path) {
  std::ofstream out(path);
  for (int i = 0; i < 8; ++i)
    out << "v " << (i & 1 ? 10 : -10) << ' ' << (i & 2 ? 10 : -10) << ' ' << (i & 4 ? 10 : -10) << '\n';
  // Two triangles per face, counter-clockwise seen from outside.
  const int faces[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5}, {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}};
  for (const auto& f : faces) {
    out << "f " << f[0] << ' ' << f[1] << ' ' << f[2] << '\n';
    out << "f " << f[0] << ' ' << f[2] << ' ' << f[3] << '\n';
  }
}

const char* const kComposeModelModes[] = {"flat", "plane3d", "unrolled"};

// A cube model layer (in `mode`, holding `inside`) before a blue
// background, seen through a camera at 120 with zoom 120: the cube covers
// about 22 pixels around the frame's centre.
std::string WriteComposeModelProject(const ::pendrel::test::TempDir& dir, int mode,
                                     const std::string& inside = std::string(), bool withCamera = true) {
  WriteComposeCube(dir.File("models/cube.obj"));
  project::testing::ProjectBuilder builder;
  auto main = builder.Composition(L"Models", kComposeW, kComposeH, 25.0, 10);
  auto blue = builder.Solid(L"Blue", kComposeW, kComposeH, project::KavoColor(0, 0, 1, 1));
  if (withCamera) {
    auto camera = builder.Add(main, project::CameraLayer::Create(L"camera", 0, 10));
    camera->Properties()->SetStaticValue("position", project::PropertyValue(project::Point3D(0, 0, 120)));
    camera->Properties()->SetStaticValue("zoom", project::PropertyValue(120.0f));
  }
  const std::string file = dir.File("models.pendrel");
  project::SaveProjectFile(*builder.Get(), file);
  // The model layer as a user writes it, above the background.
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string layer = std::string("<ModelLayer ID=\"11111111-2222-4333-8444-5555555555aa\" Name=\"cube\" "
                                        "Start=\"0\" End=\"10\" Dimension=\"") +
                            kComposeModelModes[mode] + "\"><Model Path=\"models/cube.obj\"/>" + inside +
                            "</ModelLayer>";
  // A composition without layers is written with an empty element.
  const size_t models = text.find("Name=\"Models\"");
  if (const size_t empty = text.find("<Layers/>", models); empty != std::string::npos)
    text.replace(empty, 9, "<Layers></Layers>");
  const size_t at = text.find("</Layers>", models);
  EXPECT_NE(at, std::string::npos);
  text.insert(at, layer + "<AssetLayer ID=\"11111111-2222-4333-8444-5555555555ab\" Name=\"background\" Asset=\"" +
                      blue->ID().ToString() + "\" Start=\"0\" End=\"10\"/>");
  std::ofstream(file, std::ios::trunc) << text;
  return file;
}

// A cube model layer before a blue background, seen through a camera (or,
// without a camera layer, the default camera, where a unit is a pixel too),
// flat, on a plane in 3D and unrolled into the scene: the cube is drawn
// (unlit: dark) and the corners stay blue.
TEST(ExampleHostCompose, AModelLayerIsDrawnFromItsFile) {
  struct ModelCase {
    int mode;
    bool withCamera;
  };
  std::vector<ModelCase> cases;
  for (const bool withCamera : {true, false})
    for (const int mode : {project::DimensionFlat, project::DimensionPlane3D, project::DimensionUnrolled})
      cases.push_back({mode, withCamera});
  for (const auto& [mode, withCamera] : cases) {
    SCOPED_TRACE(std::string(kComposeModelModes[mode]) + (withCamera ? ", camera" : ", no camera"));
    ::pendrel::test::TempDir dir;
    const std::string file = WriteComposeModelProject(dir, mode, std::string(), withCamera);

    const std::string out = dir.File("models.png");
    const HostRun run = Host(dir, {"compose", file, "--out", out});
    ASSERT_EQ(run.status, 0) << run.err;
    QImage frame(QString::fromStdString(out));
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(ComposeNear(frame.pixelColor(1, 1), 0, 0, 255));
    EXPECT_TRUE(ComposeNear(frame.pixelColor(kComposeW - 2, kComposeH - 2), 0, 0, 255));
    int dark = 0;
    for (int y = 0; y < kComposeH; ++y)
      for (int x = 0; x < kComposeW; ++x) dark += frame.pixelColor(x, y).blue() < 64;
    EXPECT_GE(dark, 16) << "the cube covers a patch of the frame";
    if (mode != project::DimensionPlane3D) {
      // Flat on the composition's centre; unrolled at the scene's origin,
      // where the camera looks.
      const QColor middle = frame.pixelColor(kComposeW / 2, kComposeH / 2);
      EXPECT_LT(middle.blue(), 64);
    }
  }
}

// A model layer naming a file that would crash, hang or overflow the
// drawing refuses the project before anything is drawn.
TEST(ExampleHostCompose, AProjectWithAHostileModelFileIsRefused) {
  std::string deep = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[)";
  for (int n = 0; n < 30000; ++n) deep += (n ? "," : "") + (n + 1 < 30000 ? R"({"children":[)" + std::to_string(n + 1) + "]}" : std::string("{}"));
  deep += "]}";
  struct Case {
    std::string name, content, reason;
  };
  std::vector<Case> cases = {
      {"deep.gltf", deep, "nested deeper than"},
      {"claims.off", "OFF\n353535235358 1 0\n0 0 0\n", "more vertices and faces than the file holds"},
      {"huge.obj", "v -3e38 -3e38 -3e38\nv 3e38 -3e38 3e38\nv 3e38 3e38 -3e38\nf 1 2 3\n", "single precision"},
  };
  // Positions that are no finite float.
  for (const auto& m : ::pendrel::test::NonFiniteModels())
    cases.push_back({m.name, m.bytes, ::pendrel::test::kNonFiniteReason});
  for (const auto& c : cases) {
    ::pendrel::test::TempDir dir;
    const std::string file = WriteComposeModelProject(dir, project::DimensionFlat);
    std::ofstream(dir.File(c.name), std::ios::binary) << c.content;
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text.replace(text.find("models/cube.obj"), 15, c.name);
    std::ofstream(file, std::ios::trunc) << text;
    const std::string out = dir.File("hostile.png");
    const HostRun run = Host(dir, {"compose", file, "--out", out});
    EXPECT_EQ(run.status, 1) << c.name << "\n" << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
  }
}

// A model layer's mask cuts the model where the layer's plane lies: flat in
// the composition's pixels, on a plane through the camera. The plane's
// corner is at the frame's centre (the scene origin) and a unit is a pixel
// here, so a strip over the plane's first 5 units keeps that strip of the
// cube, above the centre, in both modes.
TEST(ExampleHostCompose, AModelLayersMaskCutsTheModel) {
  const std::string strip =
      "<Mask><Point Position=\"-32 -24\"/><Point Position=\"-27 -24\"/><Point Position=\"-27 24\"/>"
      "<Point Position=\"-32 24\"/></Mask>";
  struct Probe {
    int x, y;
    bool model;
  } probes[] = {{33, 16, true}, {35, 21, true}, {39, 16, false}, {41, 21, false},
                {34, 28, false}, {26, 18, false}, {26, 30, false}, {2, 2, false}};
  for (const int mode : {project::DimensionFlat, project::DimensionPlane3D}) {
    SCOPED_TRACE(kComposeModelModes[mode]);
    ::pendrel::test::TempDir dir;
    const std::string file = WriteComposeModelProject(dir, mode, strip);
    const std::string out = dir.File("masked-model.png");
    const HostRun run = Host(dir, {"compose", file, "--out", out});
    ASSERT_EQ(run.status, 0) << run.err;
    QImage frame(QString::fromStdString(out));
    ASSERT_FALSE(frame.isNull());
    for (const Probe& p : probes) {
      const QColor c = frame.pixelColor(p.x, p.y);
      if (p.model)
        EXPECT_LT(c.blue(), 64) << "model at " << p.x << "," << p.y;
      else
        EXPECT_TRUE(ComposeNear(c, 0, 0, 255)) << "background at " << p.x << "," << p.y << ": " << c.blue();
    }
  }
  // An unrolled model is geometry of the scene: its layer's masks would be
  // left out, so they are refused.
  ::pendrel::test::TempDir dir;
  const std::string out = dir.File("unrolled.png");
  const HostRun run =
      Host(dir, {"compose", WriteComposeModelProject(dir, project::DimensionUnrolled, strip), "--out", out});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("masks of model layers in unrolled mode are not drawn: layer 'cube' of 'Models'"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(out));
}

// A model layer's map that cannot be read leaves the model drawn without it,
// and compose names the map in one warning line; a map that reads (a TGA
// without footer) gives none.
TEST(ExampleHostCompose, AModelLayersLostMapIsNamedAndTheModelDrawn) {
  pendrel::test::TgaLayout grey;
  grey.imageType = 3;
  grey.depth = 8;
  grey.alphaBits = 0;
  const std::string greyTga = pendrel::test::EncodeTga({{128, 128, 128, 255}}, 1, 1, grey);
  const struct {
    const char* map;
    std::string bytes;  // empty: no such file
    bool said;
  } cases[] = {
      {"missing.png", "", true},
      {"cut.tga", greyTga.substr(0, greyTga.size() - 1), true},
      {"grey.tga", greyTga, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.map);
    ::pendrel::test::TempDir dir;
    const std::string file = WriteComposeModelProject(dir, project::DimensionFlat);
    std::ifstream in(dir.File("models/cube.obj"));
    const std::string cube((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::ofstream(dir.File("models/cube.obj"), std::ios::trunc) << "mtllib cube.mtl\nusemtl M\n" << cube;
    std::ofstream(dir.File("models/cube.mtl")) << "newmtl M\nKd 0.8 0.8 0.8\nmap_Kd " << c.map << "\n";
    if (!c.bytes.empty()) std::ofstream(dir.File(std::string("models/") + c.map), std::ios::binary) << c.bytes;
    const std::string out = dir.File("model.png");
    const HostRun run = Host(dir, {"compose", file, "--out", out});
    ASSERT_EQ(run.status, 0) << run.err;
    if (c.said) {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_EQ(run.err.rfind("pendrel-host: compose: warning: cannot read the map ", 0), 0u) << run.err;
      EXPECT_NE(run.err.find(dir.File(std::string("models/") + c.map)), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.err, "");
    }
    QImage frame(QString::fromStdString(out));
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(ComposeNear(frame.pixelColor(1, 1), 0, 0, 255));
    EXPECT_LT(frame.pixelColor(kComposeW / 2, kComposeH / 2).blue(), 64) << "the cube is drawn";
  }
}

}  // namespace

namespace {

// An outline through `corners` (x, y pairs, from the layer's centre, y up).
std::shared_ptr<kavo::project::MotionPath> ComposeMaskCorners(std::initializer_list<float> corners) {
  std::vector<std::shared_ptr<kavo::project::PathPoint>> points;
  for (auto it = corners.begin(); it != corners.end(); it += 2)
    points.push_back(std::make_shared<kavo::project::PathPoint>(kavo::project::Point2D(it[0], it[1])));
  return std::make_shared<kavo::project::MotionPath>(std::move(points), true);
}

// The bezier ellipse of four points around the centre, radii rx and ry.
std::shared_ptr<kavo::project::MotionPath> ComposeMaskEllipse(float rx, float ry) {
  const float k = 0.5523f;
  using kavo::project::PathPoint;
  using P = kavo::project::Point2D;
  using V = kavo::project::Vector2D;
  std::vector<std::shared_ptr<PathPoint>> points = {
      std::make_shared<PathPoint>(P(rx, 0), V(0, -k * ry), V(0, k * ry), false),
      std::make_shared<PathPoint>(P(0, ry), V(k * rx, 0), V(-k * rx, 0), false),
      std::make_shared<PathPoint>(P(-rx, 0), V(0, k * ry), V(0, -k * ry), false),
      std::make_shared<PathPoint>(P(0, -ry), V(-k * rx, 0), V(k * rx, 0), false),
  };
  return std::make_shared<kavo::project::MotionPath>(std::move(points), true);
}

// A blue solid cut by one mask over a red backdrop, written by the project
// writer and drawn by compose: pixels inside the mask are blue, outside
// red; inverted the reverse; a feather blends across the outline. Mask
// space is centred on the layer with y up: the first outline covers rows
// 12 to 27 of the 48.
TEST(ExampleHostCompose, MasksCutTheirLayer) {
  struct Probe {
    int x, y;
    int minBlue, maxBlue;  // red is the rest
  };
  struct Variant {
    const char* name;
    std::shared_ptr<project::MotionPath> path;
    bool inverted;
    float feather;
    std::vector<Probe> probes;
  } variants[] = {
      {"rectangle", ComposeMaskCorners({-16, -4, 16, -4, 16, 12, -16, 12}), false, 0.0f,
       {{32, 14, 252, 255}, {17, 26, 252, 255}, {46, 13, 252, 255}, {32, 32, 0, 3}, {14, 20, 0, 3}, {2, 2, 0, 3}}},
      {"inverted ellipse", ComposeMaskEllipse(20, 14), true, 0.0f,
       {{32, 24, 0, 3}, {45, 24, 0, 3}, {32, 13, 0, 3}, {49, 12, 252, 255}, {2, 2, 252, 255}, {60, 44, 252, 255}}},
      {"feathered rectangle", ComposeMaskCorners({-24, -18, 24, -18, 24, 18, -24, 18}), false, 8.0f,
       {{32, 24, 252, 255}, {1, 1, 0, 3}, {8, 24, 40, 215}, {55, 24, 40, 215}, {32, 5, 40, 215}}},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    ::pendrel::test::TempDir dir;
    project::testing::ProjectBuilder builder;
    auto main = builder.Composition(L"Masked", kComposeW, kComposeH, 25.0, 10);
    auto blue = builder.Solid(L"Blue", kComposeW, kComposeH, project::KavoColor(0, 0, 1, 1));
    auto red = builder.Solid(L"Red", kComposeW, kComposeH, project::KavoColor(1, 0, 0, 1));
    auto layer = builder.Add(main, project::AssetLayer::Create(L"cut", blue, 0, 10));
    auto mask = std::make_shared<project::Mask>(v.path);
    mask->SetInverted(v.inverted);
    mask->Properties()->SetStaticValue("feather", v.feather);
    layer->AddMask(mask);
    builder.Add(main, project::AssetLayer::Create(L"backdrop", red, 0, 10));
    const std::string file = dir.File("masked.pendrel");
    project::SaveProjectFile(*builder.Get(), file);

    const std::string out = dir.File("masked.png");
    const HostRun run = Host(dir, {"compose", file, "--out", out});
    ASSERT_EQ(run.status, 0) << run.err;
    QImage frame(QString::fromStdString(out));
    ASSERT_FALSE(frame.isNull());
    for (const Probe& p : v.probes) {
      const QColor c = frame.pixelColor(p.x, p.y);
      EXPECT_TRUE(c.blue() >= p.minBlue && c.blue() <= p.maxBlue && std::abs(c.red() + c.blue() - 255) <= 3 &&
                  c.green() == 0 && c.alpha() == 255)
          << "at " << p.x << "," << p.y << ": " << c.red() << "," << c.green() << "," << c.blue() << "," << c.alpha();
    }
  }
}


// A grade layer's mask limits the grade: Invert on a grade masked to its
// left half inverts the red backdrop there only.
TEST(ExampleHostCompose, AGradeLayersMaskLimitsTheGrade) {
  ::pendrel::test::TempDir dir;
  project::testing::ProjectBuilder builder;
  auto red = builder.Solid(L"Red", kComposeW, kComposeH, project::KavoColor(1, 0, 0, 1));
  auto main = builder.Composition(L"Main", kComposeW, kComposeH, 25.0, 10);
  auto grade = builder.Add(main, project::GradeLayer::Create(L"grade", 0, 10, kComposeW, kComposeH));
  grade->AddMask(std::make_shared<project::Mask>(ComposeMaskCorners({-32, -24, 0, -24, 0, 24, -32, 24})));
  builder.Add(main, project::AssetLayer::Create(L"background", red, 0, 10));
  const std::string path = dir.File("grade-mask.pendrel");
  project::SaveProjectFile(*builder.Get(), path);
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = text.find("<GradeLayer");
  ASSERT_NE(at, std::string::npos) << text;
  text.insert(text.find('>', at) + 1, "<Effect Plugin=\"org.pendrel.examples.Invert\"/>");
  std::ofstream(path, std::ios::trunc) << text;

  const std::string out = dir.File("grade-mask.png");
  const HostRun run = Host(dir, {"compose", path, "--out", out});
  ASSERT_EQ(run.status, 0) << run.err;
  QImage frame(QString::fromStdString(out));
  ASSERT_FALSE(frame.isNull());
  for (const int y : {2, 24, 45}) {
    EXPECT_TRUE(ComposeNear(frame.pixelColor(4, y), 0, 255, 255)) << y;
    EXPECT_TRUE(ComposeNear(frame.pixelColor(29, y), 0, 255, 255)) << y;
    EXPECT_TRUE(ComposeNear(frame.pixelColor(34, y), 255, 0, 0)) << y;
    EXPECT_TRUE(ComposeNear(frame.pixelColor(60, y), 255, 0, 0)) << y;
  }
}

// The README's example project, as shipped: the card moves, the panel
// fades, and each layer's effect (native, OpenFX, After Effects-style) shows
// in its colours. Expected pixels are worked out by hand from the file's
// numbers (320 x 200, y up from the centre, keys in ms from the layer's
// start at 25 frames a second) and from the example picture itself.
TEST(ExampleHostCompose, TheReadmeExampleProjectMovesFadesAndAppliesOneEffectOfEachKind) {
  const char* source = std::getenv("PENDREL_TEST_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string file = std::string(source) + "/app/data/tour.pendrel";
  const QImage picture =
      QImage(QString::fromStdString(std::string(source) + "/app/data/example.png")).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(picture.size(), QSize(160, 100));
  ::pendrel::test::TempDir dir;
  const int grey = 51;  // the backdrop, 0.2
  for (const int frame : {0, 12, 25, 40}) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const std::string out = dir.File("tour-" + std::to_string(frame) + ".png");
    const HostRun run = Host(dir, {"compose", file, "--frame", std::to_string(frame), "--out", out});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    const QImage image(QString::fromStdString(out));
    ASSERT_EQ(image.size(), QSize(320, 200));
    const auto expect = [&](int x, int y, int r, int g, int b, const char* what) {
      const QColor c = image.pixelColor(x, y);
      EXPECT_TRUE(ComposeNear(c, r, g, b)) << what << " at " << x << "," << y << ": " << c.red() << "," << c.green()
                                           << "," << c.blue() << "," << c.alpha() << ", not " << r << "," << g << ","
                                           << b;
    };
    const double ms = frame * 40.0;
    const double moved = std::min(ms, 1000.0) / 1000.0;
    // The card, 80 x 60, orange (0.8 0.6 0.2) through Invert: 0.2 0.4 0.8;
    // its centre from x -100 to 100 during the first second, 50 up.
    const int cardX = static_cast<int>(std::lround(160.0 - 100.0 + 200.0 * moved));
    expect(cardX, 50, 51, 102, 204, "the card's middle");
    expect(cardX - 37, 25, 51, 102, 204, "the card's top left");
    expect(cardX + 37, 75, 51, 102, 204, "the card's bottom right");
    expect(cardX - 43, 50, grey, grey, grey, "left of the card");
    expect(cardX + 43, 50, grey, grey, grey, "right of the card");
    expect(cardX, 17, grey, grey, grey, "above the card");
    // The panel, 100 x 60 at (-90, -40) from frame 5 on, tinted red by
    // Tint, its opacity from 100 to 50 during its own first second (keys
    // count from the layer's start, 200 ms into the composition), over the
    // backdrop.
    if (frame < 5) {
      expect(70, 140, grey, grey, grey, "where the panel is before it starts");
    } else {
      const double faded = std::min(ms - 200.0, 1000.0) / 1000.0;
      const double opacity = 1.0 - 0.5 * faded;
      const int red = static_cast<int>(std::lround(255.0 * opacity + grey * (1.0 - opacity)));
      const int rest = static_cast<int>(std::lround(grey * (1.0 - opacity)));
      expect(70, 140, red, rest, rest, "the panel's middle");
      expect(22, 112, red, rest, rest, "the panel's top left");
      expect(118, 168, red, rest, rest, "the panel's bottom right");
    }
    expect(17, 140, grey, grey, grey, "left of the panel");
    // The picture, 160 x 100 at (70, -40), inverted by AE Invert at 100 %.
    for (const QPoint at : {QPoint(2, 2), QPoint(40, 30), QPoint(80, 50), QPoint(120, 70), QPoint(157, 97)}) {
      const QColor p = picture.pixelColor(at);
      ASSERT_EQ(p.alpha(), 255);
      expect(150 + at.x(), 90 + at.y(), 255 - p.red(), 255 - p.green(), 255 - p.blue(), "the inverted picture");
    }
    expect(147, 140, grey, grey, grey, "left of the picture");
  }
}

// A picture larger than the renderer's default media size (1920 x 1080) in
// a composition of its own size is drawn at its own size: one-pixel stripes
// stay sharp instead of going through a smaller copy stretched back.
TEST(ExampleHostCompose, APictureLargerThanFullHDIsDrawnAtItsOwnSize) {
  ::pendrel::test::TempDir dir;
  constexpr int kW = 2400, kH = 1350;
  QImage picture(kW, kH, QImage::Format_ARGB32);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      picture.setPixelColor(x, y, (x + y / 3) % 2 ? QColor(250, 240, 20) : QColor(10, 30, 200));
  ASSERT_TRUE(picture.save(QString::fromStdString(dir.File("large.png"))));
  const std::string project = dir.File("large.pendrel");
  std::ofstream(project)
      << "<PendrelProject Version=\"1\" Name=\"Large\"><Assets>"
         "<Image ID=\"11111111-2222-4333-8444-5555555557a1\" Name=\"Picture\" Path=\"large.png\"/>"
         "<Composition ID=\"11111111-2222-4333-8444-5555555557a2\" Name=\"Main\" Width=\"2400\" Height=\"1350\" "
         "FrameRate=\"25\" Frames=\"1\"><Layers>"
         "<AssetLayer ID=\"11111111-2222-4333-8444-5555555557a3\" Name=\"Picture\" "
         "Asset=\"11111111-2222-4333-8444-5555555557a1\" Start=\"0\" End=\"1\"/>"
         "</Layers></Composition></Assets></PendrelProject>";
  for (const char* quality : {"2", "3"}) {
    SCOPED_TRACE(quality);
    const std::string out = dir.File(std::string("large-q") + quality + ".png");
    const HostRun run = Host(dir, {"compose", project, "--quality", quality, "--out", out});
    ASSERT_EQ(run.status, 0) << run.err;
    const QImage frame = QImage(QString::fromStdString(out)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(frame.size(), QSize(kW, kH));
    int off = 0;
    for (int y = 0; y < kH; y += 37)
      for (int x = 0; x < kW; ++x) {
        const QColor got = frame.pixelColor(x, y), want = picture.pixelColor(x, y);
        if (std::abs(got.red() - want.red()) > 1 || std::abs(got.green() - want.green()) > 1 ||
            std::abs(got.blue() - want.blue()) > 1)
          ++off;
      }
    EXPECT_EQ(off, 0);
  }
}

}  // namespace
