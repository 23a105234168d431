// The example host over OpenFX test bundles, run as a user runs it: the
// plug-in's own parameter names (which the project keeps escaped) shown and
// taken by --set, and why a bundle's plug-in is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/engine/support/HostRun.h"
#include "tests/ofx/support/BundleTree.h"
#include "tests/ofx/support/ScanFolders.h"

namespace kavo::pendrel {
namespace {

using enginetest::Host;
using enginetest::HostRun;
using ofxtest::CopyBundle;

class ExampleHostOFX : public ::testing::Test, protected ofxtest::ScanFolders {};

TEST_F(ExampleHostOFX, ParametersAreShownAndSetByThePlugInsNames) {
  CopyBundle("names", plugins, "names");
  HostRun run = Host(dir, {"info", "Names", "--plugins", plugins});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\nlow_cut "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nedge_width "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("_5f"), std::string::npos) << "no escaped keys\n" << run.out;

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
