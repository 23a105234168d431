// Where OpenFX bundles are looked for and which are taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ofx/packages/BundlePaths.h"
#include "ofx/packages/ScanOFXPluginFolders.h"
#include "platform/text/Utf.h"
#include "tests/ofx/support/BundleTree.h"

namespace kavo::pendrel::OFX {
namespace {

namespace fs = std::filesystem;
using kavo::platform::Utf8ToWide;
using kavo::platform::WideToUtf8;
using ::pendrel::test::TempDir;

std::vector<std::string> Narrow(const std::vector<std::wstring>& wide) {
  std::vector<std::string> out;
  for (const auto& w : wide) out.push_back(WideToUtf8(w));
  return out;
}

// Each row's expected list shows the order: the plug folder, then the common folder's OFX
// subfolder for the edition, then the common OFX/Plugins folder, then the plug-in path entries,
// then the standard folder. The rows also show how editions map to subfolders: 1000 and 1500 give
// KelvroExpress, 2000 gives KelvroPro and 2500 gives BriskenEffects. The standard folder is left
// out when it equals the common OFX/Plugins folder, as in rows three and four.
TEST(OFXSearchFolders, OrderAndPluginPathEntries) {
  struct Case {
    const char* pluginPath;
    const wchar_t* standard;
    int edition;
    std::vector<std::string> expected;
  } cases[] = {
      {"A::B:", L"/usr/OFX/Plugins", 1000,
       {"/plug", "/c/OFX/KelvroExpress", "/c/OFX/Plugins", "A", "B", "/usr/OFX/Plugins"}},
      {"", L"/usr/OFX/Plugins", 2000, {"/plug", "/c/OFX/KelvroPro", "/c/OFX/Plugins", "/usr/OFX/Plugins"}},
      {":::", L"/c/OFX/Plugins", 2500, {"/plug", "/c/OFX/BriskenEffects", "/c/OFX/Plugins"}},
      {"/x/y", L"/c/OFX/Plugins", 1500, {"/plug", "/c/OFX/KelvroExpress", "/c/OFX/Plugins", "/x/y"}},
      {"/a:/a", L"/s", 1000, {"/plug", "/c/OFX/KelvroExpress", "/c/OFX/Plugins", "/a", "/a", "/s"}},
  };
  for (const Case& c : cases) {
    OFXSearchRoots roots;
    roots.commonFolder = L"/c";
    roots.standardFolder = c.standard;
    roots.usePluginPathValue = true;
    // The value is split on ':' and empty pieces are dropped, so "A::B:" gives A and B and ":::"
    // gives nothing. A repeated entry is kept, so "/a:/a" lists /a twice.
    roots.pluginPathValue = c.pluginPath;
    // The plug-in path is streamed into the failure message so a failing row can be told apart.
    EXPECT_EQ(Narrow(OFXSearchFolders(L"/plug", c.edition, roots)), c.expected) << c.pluginPath;
  }
}

// ".ofx.bundle" is matched without regard to case, and a trailing slash is accepted. A path below
// a bundle is not itself a bundle. The binary name drops only ".bundle" and keeps the rest as
// written. The binary path is Contents/Linux-x86-64/<name>, and a non-bundle path gives an empty
// path.
TEST(OFXBundles, PathsAndBinaryNames) {
  EXPECT_TRUE(IsBundlePath(L"/a/Blur.ofx.bundle"));
  EXPECT_TRUE(IsBundlePath(L"/a/Blur.OFX.Bundle/"));
  EXPECT_FALSE(IsBundlePath(L"/a/Blur.ofx"));
  EXPECT_FALSE(IsBundlePath(L"/a/Blur.ofx.bundle/x"));
  EXPECT_EQ(BundleBinaryName(L"/a/Blur.OFX.Bundle"), L"Blur.OFX");
  EXPECT_EQ(BundleBinaryPath(L"/a/Blur.ofx.bundle"), "/a/Blur.ofx.bundle/Contents/Linux-x86-64/Blur.ofx");
  EXPECT_EQ(BundleBinaryPath(L"/a/Blur"), "");
}

class BundleCollection : public ::testing::Test {
 protected:
  // Creates every missing folder on the way and returns the absolute path, so expectations can be
  // built from it.
  std::string Make(const std::string& relative) {
    const std::string path = dir.Path() + "/" + relative;
    fs::create_directories(path);
    return path;
  }
  // Converts to wide strings and back, so that only CollectOFXBundles is tested here.
  std::vector<std::string> Collect(const std::vector<std::string>& folders) {
    std::vector<std::wstring> wide;
    for (const auto& f : folders) wide.push_back(Utf8ToWide(f));
    return Narrow(CollectOFXBundles(wide));
  }
  TempDir dir;
};

TEST_F(BundleCollection, FindsBundlesOnceInUtf16Order) {
  const std::string root = dir.Path();
  Make("one/B.ofx.bundle/Contents");
  Make("one/deep/er/A.ofx.bundle");
  // Not looked into: a bundle inside a bundle.
  Make("one/B.ofx.bundle/Contents/Inner.ofx.bundle");
  // A character beyond U+FFFF sorts before U+E000 in UTF-16.
  Make("one/\xee\x80\x80.ofx.bundle");
  Make("one/\xf0\x9f\x98\x80.ofx.bundle");
  Make("one/plain.txt.bundle");
  // A regular file with the bundle suffix is missing from the expected list, so only folders are
  // taken.
  std::ofstream(root + "/one/file.ofx.bundle") << "a file, not a bundle";
  // A search folder that is itself a bundle, in any case.
  Make("Given.OFX.Bundle/Contents");
  // A link back up: the walk still ends.
  fs::create_directory_symlink(root + "/one", root + "/one/deep/loop");
  // The same folder through a second search path and a link.
  fs::create_directory_symlink(root + "/one", root + "/alias");

  // The search folders are given in the order one, Given, alias, missing. The missing folder adds
  // nothing, and alias reaches the same bundles as one without repeating them.
  const std::vector<std::string> found =
      Collect({root + "/one", root + "/Given.OFX.Bundle", root + "/alias", root + "/missing"});
  // The whole result is sorted by full path in UTF-16 code units, not in search-folder order, so
  // Given comes first. The name beyond U+FFFF comes before the U+E000 one because its high
  // surrogate is smaller, although its UTF-8 lead byte is larger.
  const std::vector<std::string> expected = {
      root + "/Given.OFX.Bundle", root + "/one/B.ofx.bundle", root + "/one/deep/er/A.ofx.bundle",
      root + "/one/\xf0\x9f\x98\x80.ofx.bundle", root + "/one/\xee\x80\x80.ofx.bundle"};
  EXPECT_EQ(found, expected);
}

// A bundle reached both directly and through a link is kept under whichever path the walk meets
// first in search-folder order. A link given as a search folder counts as met there.
TEST_F(BundleCollection, ABundleAlsoReachedThroughALinkIsTakenOnceWhereFirstMet) {
  const std::string real = Make("a/X.ofx.bundle");
  Make("a/Y.ofx.bundle");
  Make("b");
  const std::string link = dir.Path() + "/b/L.ofx.bundle";
  fs::create_directory_symlink(real, link);
  const std::string given = dir.Path() + "/a/Y.ofx.bundle";
  const struct {
    std::vector<std::string> folders;
    std::vector<std::string> expected;
  } cases[] = {
      {{dir.Path() + "/a", dir.Path() + "/b"}, {real, given}},
      {{dir.Path() + "/b", dir.Path() + "/a"}, {given, link}},
      {{link, dir.Path() + "/a"}, {given, link}},
      {{given, dir.Path() + "/a"}, {real, given}},
      {{dir.Path() + "/a"}, {real, given}},
  };
  // Each result is sorted by path whatever copy won. In the second row b/L.ofx.bundle is kept, yet
  // it is listed after a/Y.ofx.bundle.
  for (const auto& c : cases) EXPECT_EQ(Collect(c.folders), c.expected) << c.folders[0];
}

TEST_F(BundleCollection, OneBundleThroughTwoFoldersIsOnePackage) {
  const std::string bundle = ofxtest::CopyBundle("pair", Make("shared"), "Pair");
  fs::create_directory_symlink(dir.Path() + "/shared", dir.Path() + "/other");
  PackageEnvironment environment;
  OFXSearchRoots roots;
  roots.commonFolder = Utf8ToWide(dir.Path() + "/nothing");
  roots.standardFolder = Utf8ToWide(dir.Path() + "/other");
  roots.usePluginPathValue = true;
  roots.pluginPathValue = dir.Path() + "/shared:" + dir.Path() + "/shared";
  // The bundle is reachable as the plug folder, twice through the plug-in path and once as the
  // standard folder through the link. It still yields one package holding both of its plug-ins.
  const auto packages = ScanOFXPluginFolders(environment, 1000, Utf8ToWide(dir.Path() + "/shared"), {}, false,
                                             true, roots);
  ASSERT_EQ(packages.size(), 1u);
  EXPECT_EQ(packages[0]->NarrowBundlePath(), bundle);
  EXPECT_EQ(packages[0]->Plugins().size(), 2u);
}

// The rows show that an empty list filters nothing either way. A pattern must match the entire
// bundle path, so "Blur" alone selects nothing and excludes nothing.
TEST_F(BundleCollection, PatternsMustMatchTheWholePath) {
  const std::string folder = Make("plugins");
  ofxtest::CopyBundle("pair", folder, "Blur");
  ofxtest::CopyBundle("pair", folder, "Glow");
  const std::string blur = folder + "/Blur.ofx.bundle";
  const std::string glow = folder + "/Glow.ofx.bundle";
  OFXSearchRoots roots;
  roots.commonFolder = Utf8ToWide(dir.Path() + "/nothing");
  // Both roots name a folder that is never created, so only the plug folder passed below supplies
  // bundles.
  roots.standardFolder = roots.commonFolder;
  roots.usePluginPathValue = true;
  struct Case {
    std::vector<std::string> patterns;
    bool exclude;
    std::vector<std::string> expected;
  } cases[] = {
      {{}, false, {blur, glow}},
      {{}, true, {blur, glow}},
      {{"Blur"}, false, {}},
      {{"Blur"}, true, {blur, glow}},
      {{".*/Blur\\.ofx\\.bundle"}, false, {blur}},
      {{".*/Blur\\.ofx\\.bundle"}, true, {glow}},
      {{"nothing"}, false, {}},
      // An invalid pattern is skipped; the others still work.
      {{"([", ".*Glow.*"}, false, {glow}},
      {{"(["}, true, {blur, glow}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found;
    for (const auto& package :
         ScanOFXPluginFolders(PackageEnvironment(), 1000, Utf8ToWide(folder), c.patterns, false, c.exclude, roots)) {
      found.push_back(package->NarrowBundlePath());
    }
    EXPECT_EQ(found, c.expected) << ::testing::PrintToString(c.patterns) << " exclude " << c.exclude;
  }
}

}  // namespace
}  // namespace kavo::pendrel::OFX
