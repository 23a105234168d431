// The example host over OpenFX test bundles, run as a user runs it: the
// plug-in's own parameter names (which the project keeps escaped) shown and
// taken by --set, a parameter of several components once under its name,
// the transition's progress left to the host, two plug-ins of one name, and
// why a bundle's plug-in is missing.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/engine/support/HostRun.h"
#include "tests/ofx/support/BundleTree.h"
#include "tests/ofx/support/ScanFolders.h"

namespace kavo::pendrel {
namespace {

using enginetest::Host;
using enginetest::HostRun;
using ofxtest::CopyBundle;

class ExampleHostOFX : public ::testing::Test, protected ofxtest::ScanFolders {
 protected:
  ExampleHostOFX() { setenv("PENDREL_BUNDLE_TRACE", "1", 1); }
  ~ExampleHostOFX() override { unsetenv("PENDREL_BUNDLE_TRACE"); }

  // A small opaque picture.
  std::string Picture(const std::string& name, int shade) {
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(QColor(shade, 255 - shade, 40, 255));
    const std::string path = dir.File(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path)));
    return path;
  }
};

bool OFXHasLine(const std::string& out, const std::string& line) {
  return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

// Int2D, a Double2D size and a Double3D, each listed once with a kind and a
// range per component, set whole by name, or a component by its key.
TEST_F(ExampleHostOFX, ParametersOfSeveralComponentsGoByTheirOwnNames) {
  CopyBundle("turn", plugins, "turn");
  HostRun run = Host(dir, {"info", "OFX Turn", "--plugins", plugins});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(enginetest::InfoRow(run.out, "grid"), "grid int,int 2,3 0,0 to 100,100") << run.out;
  EXPECT_EQ(enginetest::InfoRow(run.out, "size").rfind("size float,float 4,5 ", 0), 0u) << run.out;
  EXPECT_EQ(enginetest::InfoRow(run.out, "pos3").rfind("pos3 float,float,float 1,2,3 ", 0), 0u) << run.out;
  EXPECT_EQ(run.out.find(":_"), std::string::npos) << "no component rows\n" << run.out;

  const std::string in = Picture("in.png", 100), out = dir.File("out.png");
  struct Case {
    std::vector<std::string> settings;
    std::vector<std::string> traced;
  };
  for (const Case& c : {Case{{"grid=7,8", "size=3.5,4.5", "pos3=-1,0.5,9"}, {"grid=7,8", "size=3.5,4.5", "pos3=-1,0.5,9"}},
                        Case{{"grid:_y=11", "pos3:_z=-4"}, {"grid=2,11", "size=4,5", "pos3=1,2,-4"}},
                        Case{{"grid=100,0"}, {"grid=100,0"}}}) {
    std::vector<std::string> args = {"render", "--plugins", plugins, "--effect", "OFX Turn", "--in", in, "--out", out};
    for (const std::string& setting : c.settings) args.insert(args.end(), {"--set", setting});
    run = Host(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string& line : c.traced) EXPECT_TRUE(OFXHasLine(run.out, line)) << line << "\n" << run.out;
  }
  for (const char* refused : {"grid=1", "grid=1,2,3", "grid=1.5,2", "grid=101,0", "size=1", "pos3=1,2", "pos3=1,2,3,4",
                              "pos3=1,,3"}) {
    run = Host(dir, {"render", "--plugins", plugins, "--effect", "OFX Turn", "--in", in, "--out", out, "--set",
                     refused});
    const std::string setting = refused;
    const std::string name = setting.substr(0, setting.find('='));
    EXPECT_EQ(run.status, 2) << refused;
    EXPECT_EQ(run.err, "pendrel-host: render: bad value '" + setting.substr(name.size() + 1) + "' for parameter '" +
                           name + "'\n");
  }
}

// The host sets a transition's progress: listed so (the plug-in keeps it
// hidden), and not taken by --set.
TEST_F(ExampleHostOFX, TheTransitionsProgressIsTheHosts) {
  CopyBundle("crossfade", plugins, "crossfade");
  HostRun run = Host(dir, {"info", "OFX Crossfade", "--plugins", plugins});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(enginetest::InfoRow(run.out, "Transition"), "Transition float (set by the host) (hidden) 0 0 to 1") << run.out;
  run = Host(dir, {"render", "--plugins", plugins, "--effect", "OFX Crossfade", "--in", Picture("a.png", 0), "--to",
                   Picture("b.png", 200), "--time", "500", "--set", "Transition=0.9", "--out", dir.File("out.png")});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "pendrel-host: render: parameter 'Transition' is set by the host (the transition's progress), "
                     "not by --set\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.png")));
}

// A filter and a transition named alike: each job takes the kind it needs;
// info cannot tell and names both.
TEST_F(ExampleHostOFX, PlugInsOfOneNameAreToldApartByTheKindAJobNeeds) {
  CopyBundle("twin_filter", plugins, "twinfilter");
  CopyBundle("twin_transition", plugins, "twintransition");
  const std::string a = Picture("a.png", 0), b = Picture("b.png", 200);
  HostRun run = Host(dir, {"render", "--plugins", plugins, "--effect", "OFX Twin", "--in", a, "--to", b, "--time",
                           "500", "--out", dir.File("mix.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("action=OfxImageEffectActionRender"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("transition="), std::string::npos) << "the transition traced its progress\n" << run.out;
  run = Host(dir, {"render", "--plugins", plugins, "--effect", "OFX Twin", "--in", a, "--out", dir.File("inv.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  const QColor inverted = QImage(QString::fromStdString(dir.File("inv.png"))).pixelColor(3, 3);
  EXPECT_EQ(inverted, QColor(255, 0, 215, 255));

  run = Host(dir, {"info", "OFX Twin", "--plugins", plugins});
  EXPECT_EQ(run.status, 2);
  const std::string said = "pendrel-host: info: several plug-ins are named 'OFX Twin': give one of their identifiers: ";
  ASSERT_EQ(run.err.rfind(said, 0), 0u) << run.err;
  EXPECT_NE(run.err.find(" (2D effect)"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" (video transition)"), std::string::npos) << run.err;
  // Each identifier listed names one of them.
  const std::string first = run.err.substr(said.size(), 36);
  run = Host(dir, {"info", first, "--plugins", plugins});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("OFX Twin: ", 0), 0u) << run.out;
}

TEST_F(ExampleHostOFX, ParametersAreShownAndSetByThePlugInsNames) {
  CopyBundle("names", plugins, "names");
  HostRun run = Host(dir, {"info", "Names", "--plugins", plugins});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\nlow_cut "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nedge_width "), std::string::npos) << run.out;
  // The table shows the plug-in's names; the line after it the keys a
  // project writes for them.
  EXPECT_EQ(run.out.find("\nlow_5fcut"), std::string::npos) << "no escaped keys in the table\n" << run.out;
  EXPECT_TRUE(OFXHasLine(run.out,
                         "In a project: low_cut as <Name>low_5fcut</Name>, edge_width as <Name>edge_5fwidth</Name>"))
      << run.out;

  // Taken by name, and by key as before; what follows (the render) is not
  // this test's business.
  for (const char* setting : {"low_cut=2", "edge_width=3.5", "low_5fcut=1"}) {
    run = Host(dir, {"render", "--plugins", plugins, "--effect", "Names", "--set", setting, "--out",
                     dir.File("out.png")});
    EXPECT_EQ(run.err.find("has no parameter"), std::string::npos) << setting << ": " << run.err;
    EXPECT_NE(run.status, 2) << setting << ": " << run.err;
  }
  run = Host(dir, {"render", "--plugins", plugins, "--effect", "Names", "--set", "low=2"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("has no parameter 'low'"), std::string::npos) << run.err;

  // Text is UTF-8 or refused, as every job's text is.
  run = Host(dir, {"render", "--plugins", plugins, "--effect", "Names", "--set", "title=caf\xc3\xa9", "--out",
                   dir.File("out.png")});
  EXPECT_NE(run.status, 2) << run.err;
  run = Host(dir, {"render", "--plugins", plugins, "--effect", "Names", "--set", "title=caf\xe9", "--out",
                   dir.File("out.png")});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "pendrel-host: render: the value for parameter 'title' is not UTF-8 text\n");
}

TEST_F(ExampleHostOFX, ChoicesAreShownAndSetByIndexOrOptionAlone) {
  CopyBundle("choice", plugins, "choice");
  HostRun run = Host(dir, {"info", "Choice", "--plugins", plugins});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\ntone  choice  0        0 to 2\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nChoices of tone: 0 Red, 1 Green, 2 Blue\n"), std::string::npos) << run.out;

  // The plug-in paints the index it got; a setting by label reads as the
  // same index.
  struct Case {
    const char* value;
    const char* sameAs;  // null: refused before any render
  } cases[] = {{"1", "Green"}, {"2", "Blue"}, {"0", "Red"}, {"3", nullptr},  {"-1", nullptr},
               {"green", nullptr}, {"Purple", nullptr}, {"1.0", nullptr}, {"", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string byIndex = dir.File(std::string("index") + c.value + ".png");
    run = Host(dir, {"render", "--plugins", plugins, "--effect", "Choice", "--set", std::string("tone=") + c.value,
                     "--out", byIndex});
    if (!c.sameAs) {
      EXPECT_EQ(run.status, 2) << run.err;
      EXPECT_NE(run.err.find(std::string("bad value '") + c.value + "' for parameter 'tone'"), std::string::npos)
          << run.err;
      EXPECT_FALSE(std::filesystem::exists(byIndex));
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string byLabel = dir.File(std::string("label") + c.value + ".png");
    run = Host(dir, {"render", "--plugins", plugins, "--effect", "Choice", "--set", std::string("tone=") + c.sameAs,
                     "--out", byLabel});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(enginetest::ReadFile(byIndex), enginetest::ReadFile(byLabel));
  }
  // Each index its own picture.
  EXPECT_NE(enginetest::ReadFile(dir.File("index1.png")), enginetest::ReadFile(dir.File("index2.png")));
  EXPECT_NE(enginetest::ReadFile(dir.File("index0.png")), enginetest::ReadFile(dir.File("index1.png")));
}

TEST_F(ExampleHostOFX, InfoNamesWhyAnOpenFXPlugInIsMissing) {
  const std::string bundle = CopyBundle("leftout_load_1", plugins, "broken");
  HostRun run = Host(dir, {"info", "Broken", "--plugins", plugins});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("no effect named 'Broken' in the plug-in folder; OpenFX plug-in "
                         "net.pendrel.test.leftout_load_1 1.0 (" +
                         bundle + ") disabled: OfxActionLoad answered kOfxStatFailed (1)"),
            std::string::npos)
      << run.err;
  // The next start does not open it, and says so.
  run = Host(dir, {"info", "Broken", "--plugins", plugins});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("; OpenFX bundle " + bundle + " did not load: not opened: "), std::string::npos)
      << run.err;
  // `list` shows it in the manager's log.
  run = Host(dir, {"list", "--plugins", plugins});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Manager log:\nOpenFX bundle " + bundle + " did not load: not opened: "),
            std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace kavo::pendrel
