// The example host over OpenFX test bundles, run as a user runs it: the
// plug-in's own parameter names (which the project keeps escaped) shown and
// taken by --set, and why a bundle's plug-in is missing.
#include <gtest/gtest.h>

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
