// What the example host tells a user who names things as a project does,
// misspells a project, or hands it a file that is not what its name says.
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/engine/support/HostRun.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using kavo::pendrel::enginetest::Host;
using kavo::pendrel::enginetest::HostRun;

// The name `info EFFECT` says a project file takes; empty when it says none.
std::string MessagesProjectName(const HostRun& info) {
  const std::string start = "In a project: <Effect Plugin=\"";
  const size_t at = info.out.find(start);
  if (at == std::string::npos) return std::string();
  const size_t end = info.out.find("\">\n", at);
  return end == std::string::npos ? std::string() : info.out.substr(at + start.size(), end - at - start.size());
}

// A 6 x 4 picture of one colour as `format` bytes.
std::string MessagesPicture(const char* format) {
  QImage picture(6, 4, QImage::Format_RGB32);
  picture.fill(QColor(200, 100, 50));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(picture.save(&buffer, format, 100));
  return bytes.toStdString();
}

std::string MessagesWrite(const ::pendrel::test::TempDir& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir.File(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// A one-layer composition of a small picture; `layer` goes into the layer's
// start tag, `effect` inside it.
std::string MessagesProject(const ::pendrel::test::TempDir& dir, const std::string& layer, const std::string& effect) {
  MessagesWrite(dir, "picture.png", MessagesPicture("PNG"));
  return MessagesWrite(
      dir, "project.pendrel",
      "<PendrelProject Version=\"1\" Name=\"Messages\"><Assets>"
      "<Image ID=\"11111111-2222-4333-8444-5555555555e1\" Name=\"Picture\" Path=\"picture.png\"/>"
      "<Composition ID=\"11111111-2222-4333-8444-5555555555e2\" Name=\"Main\" Width=\"6\" Height=\"4\" "
      "FrameRate=\"25\" Frames=\"10\"><Layers>"
      "<AssetLayer ID=\"11111111-2222-4333-8444-5555555555e3\" Name=\"Picture\" "
      "Asset=\"11111111-2222-4333-8444-5555555555e1\" Start=\"0\" End=\"10\"" +
          layer + ">" + effect + "</AssetLayer></Layers></Composition></Assets></PendrelProject>");
}

// `info` says the name a project gives each kind of effect, and that name
// is the one a project and --effect take.
TEST(ExampleHostMessages, InfoSaysTheNameAProjectTakesAndEveryJobTakesIt) {
  ::pendrel::test::TempDir dir;
  const struct {
    const char* effect;
    const char* projectName;
  } rows[] = {
      {"Invert", "org.pendrel.examples.Invert"},  // native: its reverse domain name
      {"Tint", "net.pendrel.example.tint"},       // OpenFX: its identifier
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.effect);
    const HostRun info = Host(dir, {"info", row.effect});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(MessagesProjectName(info), row.projectName) << info.out;

    // The same effect by that name.
    const HostRun again = Host(dir, {"info", row.projectName});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out.substr(0, again.out.find('\n')), info.out.substr(0, info.out.find('\n')));
    const std::string out = dir.File(std::string(row.effect) + ".png");
    const HostRun render = Host(dir, {"render", "--effect", row.projectName, "--in",
                                      MessagesWrite(dir, "in.png", MessagesPicture("PNG")), "--out", out});
    EXPECT_EQ(render.status, 0) << render.err;
    EXPECT_TRUE(fs::exists(out));

    const std::string project = MessagesProject(dir, "", "<Effect Plugin=\"" + std::string(row.projectName) + "\"/>");
    const HostRun compose = Host(dir, {"compose", project, "--out", dir.File("frame.png")});
    EXPECT_EQ(compose.status, 0) << compose.err;
  }
}

// Names the reader does not know are warned of, one line each, and the
// frame is drawn all the same; a value of another type is refused naming
// the file, layer, effect, property and both types.
TEST(ExampleHostMessages, ComposeWarnsOfUnknownNamesAndNamesValuesOfAnotherType) {
  ::pendrel::test::TempDir dir;
  const std::string out = dir.File("frame.png");
  std::string project = MessagesProject(dir, " ThreeDee=\"1\"", "<Glow/>");
  HostRun run = Host(dir, {"compose", project, "--out", out});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(out));
  EXPECT_EQ(run.err,
            "pendrel-host: compose: warning: " + project + ": AssetLayer 'Picture': unknown attribute ThreeDee\n"
            "pendrel-host: compose: warning: " + project + ": AssetLayer 'Picture': unknown element <Glow>\n");

  fs::remove(out);
  project = MessagesProject(dir, "",
                            "<Effect Plugin=\"net.pendrel.example.tint\"><PropertyManager Version=\"1\"><Prop>"
                            "<Name>amount</Name><Default V=\"0\"><i>1</i></Default></Prop></PropertyManager></Effect>");
  run = Host(dir, {"compose", project, "--out", out});
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find("pendrel-host: compose: " + project +
                         ": AssetLayer 'Picture': Effect net.pendrel.example.tint: property amount has a value of "
                         "another type than the effect's: an int (V=\"0\") where the effect keeps a "),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("type 0"), std::string::npos) << run.err;

  // An effect named by what list prints, which a project does not take.
  project = MessagesProject(dir, "", "<Effect Plugin=\"7a11b0e5-0000-4000-8000-000000000000\"/>");
  run = Host(dir, {"compose", project, "--out", out});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("AssetLayer 'Picture': Effect: unknown plug-in 7a11b0e5"), std::string::npos) << run.err;
  // Invert's: the line says what the project calls it.
  const HostRun info = Host(dir, {"info", "Invert"});
  const std::string identifier = info.out.substr(info.out.find("identifier ") + 11, 36);
  project = MessagesProject(dir, "", "<Effect Plugin=\"" + identifier + "\"/>");
  run = Host(dir, {"compose", project, "--out", out});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Effect: unknown plug-in " + identifier +
                         " (a project names that plug-in \"org.pendrel.examples.Invert\", as info shows)\n"),
            std::string::npos)
      << run.err;
}

// An input is read by its content, whatever its name says; one that is no
// picture says so.
TEST(ExampleHostMessages, InputPicturesAreReadByTheirContent) {
  ::pendrel::test::TempDir dir;
  const std::string out = dir.File("out.png");
  const std::string jpeg = MessagesWrite(dir, "photo.png", MessagesPicture("JPEG"));
  HostRun run = Host(dir, {"render", "--in", jpeg, "--out", out});
  ASSERT_EQ(run.status, 0) << run.err;
  // Inverted: a JPEG at full quality keeps its flat colour within a step or two.
  const QImage written(QString::fromStdString(out));
  ASSERT_EQ(written.size(), QSize(6, 4));
  const QColor pixel = written.pixelColor(3, 2);
  EXPECT_NEAR(pixel.red(), 255 - 200, 3);
  EXPECT_NEAR(pixel.green(), 255 - 100, 3);
  EXPECT_NEAR(pixel.blue(), 255 - 50, 3);

  fs::remove(out);
  for (const char* name : {"notes.txt", "notes.png", "notes"}) {
    SCOPED_TRACE(name);
    const std::string text = MessagesWrite(dir, name, "Not a picture at all, only a few words.\n");
    run = Host(dir, {"render", "--in", text, "--out", out});
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("cannot read image " + text + ": "), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("not a readable file"), std::string::npos) << run.err;
  }
  // A project's picture alike.
  const std::string text = dir.File("notes.txt");
  const std::string project = MessagesWrite(
      dir, "notes.pendrel",
      "<PendrelProject Version=\"1\" Name=\"Notes\"><Assets>"
      "<Image ID=\"11111111-2222-4333-8444-5555555555e1\" Name=\"Notes\" Path=\"notes.txt\"/>"
      "</Assets></PendrelProject>");
  run = Host(dir, {"compose", project, "--out", out});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Image 'Notes': cannot read " + text + ": no picture"), std::string::npos) << run.err;
}

// A text that starts with "-" follows "--".
TEST(ExampleHostMessages, ATextStartingWithADashFollowsTheEndOfOptions) {
  ::pendrel::test::TempDir dir;
  HostRun run = Host(dir, {"layout", "--width", "200", "--", "-5 degrees"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\"-5\"\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"degrees\""), std::string::npos) << run.out;
  const std::string out = dir.File("minus.png");
  run = Host(dir, {"text", "--out", out, "--", "-1"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(out));
  // One text only, as without "--".
  run = Host(dir, {"layout", "--", "-a", "-b"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("'-b'"), std::string::npos) << run.err;
}

// Plug-ins that did not load are listed one reason after another.
TEST(ExampleHostMessages, PlugInsThatDidNotLoadAreListedOnceEach) {
  ::pendrel::test::TempDir dir;
  fs::create_directories(dir.File("plugins"));
  for (const char* variant : {"package_2_3", "wrong_package"})
    for (const auto& entry : fs::directory_iterator(std::string(PENDREL_TESTPLUGINS_DIR) + "/" + variant))
      if (entry.path().extension() == ".kvpl")
        fs::copy_file(entry.path(), dir.File(std::string("plugins/") + variant + ".kvpl"));
  const HostRun run = Host(dir, {"render", "--plugins", dir.File("plugins"), "--effect", "Nothing", "--out",
                                 dir.File("out.png")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("2 plug-ins did not load: "), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(".;"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("The plugin package information doesn't match the current build"), std::string::npos)
      << run.err;
}

}  // namespace
