// The plug-in manager's After Effects-style discovery: "AEList.ini", the
// registry's folders, and which files become 2D effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <QImage>
#include <set>

#include "ae/plugin/AEPluginFile.h"
#include "ae/plugin/PiPL.h"
#include "engine/adapters/PluginAE2DEffect.h"
#include "engine/manager/AEDiscovery.h"
#include "engine/manager/PluginManager.h"
#include "tests/ae/AETestSupport.h"
#include "tests/platform/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using kavo::pendrel::PluginManager;
using pendrel::test::CopyAETestPlugin;
using pendrel::test::ScopedEnv;
using pendrel::test::TempDir;
using pendrel::test::WidePath;

// Builds a manager on the folder with the given flags, waits for loading and collects each
// plug-in's reverse-domain name. Every loaded plug-in must be an After Effects one. The manager's
// log is copied out when a pointer is given.
std::set<std::string> LoadedNames(const std::string& folder, int flags, std::wstring* log = nullptr) {
  auto manager = PluginManager::Create(nullptr, WidePath(folder), L"", L"Host", 2000, nullptr,
                                       flags, PluginManager::LogAll, false, false, nullptr);
  manager->WaitOnPluginLoad();
  std::set<std::string> names;
  for (const auto& plugin : manager->Plugins()) {
    EXPECT_TRUE(plugin->IsAE());
    names.insert(plugin->ReverseDomainName());
  }
  if (log != nullptr) *log = manager->Log();
  return names;
}

// Every test plug-in below the folder, some nested.
void FillFolder(const TempDir& dir) {
  CopyAETestPlugin("probe", dir.File("plugins/probe.aex"));
  // Nested two folders deep, so a case that admits it shows the scan descends into subfolders.
  CopyAETestPlugin("keeploaded", dir.File("plugins/deep/er/keep.aex"));
  CopyAETestPlugin("audio", dir.File("plugins/audio.aex"));
  CopyAETestPlugin("tracker", dir.File("plugins/tracker.aex"));
  CopyAETestPlugin("dotted", dir.File("plugins/dotted.aex"));
  CopyAETestPlugin("longer", dir.File("plugins/longer.aex"));
}

TEST(AEManagerLoad, FilterFileCases) {
  TempDir dir;
  FillFolder(dir);
  const std::string folder = dir.File("plugins");
  struct Case {
    const char* what;
    const char* list;  // null: no "AEList.ini"
    int flags;
    std::set<std::string> loaded;
  };
  // The list flag makes the scan read "AEList.ini". The tracker flag admits the camera tracker on
  // its own.
  const int list = PluginManager::LoadAEList, tracker = PluginManager::LoadAECameraTracker;
  // In the first case a line starting with "~" excludes the names it matches, after ".*" admitted
  // everything. In the second, an unescaped dot also matches the dashes, yet "aeprobe2" is refused
  // because only a whole-name match admits.
  const Case cases[] = {
      {"everything but a vendor; audio never", ".*\n~net\\.pendrel\\.test\\.aek.*\n", list,
       {"net.pendrel.test.aeprobe", "com.TheFoundry.CameraTracker", "net-pendrel-test-aeprobe",
        "net.pendrel.test.aeprobe2"}},
      {"dots match any character, the whole name only", "net.pendrel.test.aeprobe", list,
       {"net.pendrel.test.aeprobe", "net-pendrel-test-aeprobe"}},
      {"an empty line admits only an empty name", "\n", list, {}},
      {"no file: nothing", nullptr, list, {}},
      {"tracker flag without the list flag ignores the file", ".*", tracker, {"com.TheFoundry.CameraTracker"}},
      {"both", "net\\.pendrel\\.test\\.aekeep", list | tracker,
       {"com.TheFoundry.CameraTracker", "net.pendrel.test.aekeep"}},
      {"a bad line is skipped, the others stay", "(unclosed\nnet\\.pendrel\\.test\\.aeprobe", list,
       {"net.pendrel.test.aeprobe"}},
  };
  for (const Case& c : cases) {
    // Each case starts without a list file so no earlier case's filter carries over.
    std::filesystem::remove(dir.File("plugins/AEList.ini"));
    if (c.list != nullptr) dir.Write("plugins/AEList.ini", c.list);
    std::wstring log;
    EXPECT_EQ(LoadedNames(folder, c.flags, &log), c.loaded) << c.what << "\n" << kavo::platform::WideToUtf8(log);
  }
  std::wstring log;
  // A pattern that fails to compile is reported with the folder's list path and the line's text.
  dir.Write("plugins/AEList.ini", "(unclosed\n");
  LoadedNames(folder, list, &log);
  EXPECT_NE(log.find(L"Invalid pattern in " + WidePath(folder) + L"/AEList.ini: (unclosed"), std::wstring::npos)
      << kavo::platform::WideToUtf8(log);
}

// Hostile lines: none stalls or crashes the scan; a refused one is logged
// with its line number and the valid line after it still admits its plug-in.
TEST(AEManagerLoad, HostileFilterLines) {
  TempDir dir;
  CopyAETestPlugin("probe", dir.File("plugins/probe.aex"));
  CopyAETestPlugin("keeploaded", dir.File("plugins/keep.aex"));
  const std::string folder = dir.File("plugins");
  // Two runs of 50,000 parentheses around one "x": 100,001 bytes, refused for length before any
  // nesting check.
  const std::string parens = std::string(50000, '(') + "x" + std::string(50000, ')');
  struct Case {
    const char* what;
    std::string line;
    const char* reason;  // null: the line is taken and simply admits nothing here
  };
  const Case cases[] = {
      {"nested repetitions that backtrack exponentially", "(.*.*.*.*)*X", nullptr},
      {"repeated overlapping alternatives", "(?:n|.|e|.)*X", nullptr},
      {"a repetition of a repetition", "(?:(?:.*)*)*\\.aeprobeZ", nullptr},
      {"50,000 nested groups", parens, "longer than 1000 bytes"},
      {"groups nested past the bound", std::string(40, '(') + "x" + std::string(40, ')'),
       "groups nested deeper than 32"},
      {"a long line", std::string(1001, 'a'), "longer than 1000 bytes"},
      {"counted repetitions multiplied out", "a{1000}{1000}{1000}", "more than 4000 steps"},
      {"look-aheads inside look-aheads", "(?=(?=(?=.*).*).*)x", "a look-ahead inside a look-ahead"},
      {"a back-reference", "(.)\\1", "back-reference"},
      {"a back-reference whose number overflows the compiler", "(.)\\66666666666666666666", "back-reference"},
      {"a count that overflows the compiler, unclosed", "x{1,99999999999999999999", "a repetition count over 4000"},
  };
  for (const Case& c : cases) {
    dir.Write("plugins/AEList.ini", "net\\.pendrel\\.test\\.aekeep\n" + c.line + "\nnet\\.pendrel\\.test\\.aeprobe\n");
    std::wstring log;
    const auto start = std::chrono::steady_clock::now();
    const std::set<std::string> names = LoadedNames(folder, PluginManager::LoadAEList, &log);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string text = kavo::platform::WideToUtf8(log);
    // Two seconds bounds each whole scan, so a pattern that backtracks exponentially would fail
    // here.
    EXPECT_LT(seconds, 2.0) << c.what;
    EXPECT_EQ(names, (std::set<std::string>{"net.pendrel.test.aekeep", "net.pendrel.test.aeprobe"}))
        << c.what << "\n" << text;
    if (c.reason == nullptr) {
      EXPECT_EQ(text.find("Invalid pattern"), std::string::npos) << c.what << "\n" << text;
    } else {
      // Refused lines over 200 bytes appear in the log cut to 200 bytes followed by "...".
      const std::string shown = c.line.size() > 200 ? c.line.substr(0, 200) + "..." : c.line;
      EXPECT_NE(text.find("Invalid pattern in " + folder + "/AEList.ini: " + shown + "\n  line 2: "),
                std::string::npos) << c.what << "\n" << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << c.what << "\n" << text;
    }
  }
}

// The file as a whole is bounded: its bytes, and the compiled size of all
// its lines together (identical lines count once); what passes a bound is
// logged once and the lines before it still apply. Windows line ends admit
// as the lines without them do; a refused line's bytes are logged escaped.
TEST(AEManagerLoad, FilterFileAsAWhole) {
  TempDir dir;
  CopyAETestPlugin("probe", dir.File("plugins/probe.aex"));
  CopyAETestPlugin("keeploaded", dir.File("plugins/keep.aex"));
  const std::string folder = dir.File("plugins");
  const std::string keep = "net\\.pendrel\\.test\\.aekeep\n", probe = "net\\.pendrel\\.test\\.aeprobe\n";
  std::string distinct;
  // Each line differs only in its trailing number, so each one's compiled cost counts toward the
  // file-wide step bound.
  for (int i = 0; i < 10000; ++i) distinct += "a{0,1332}x" + std::to_string(i) + "\n";
  std::string same;
  for (int i = 0; i < 10000; ++i) same += "a{0,1332}\n";
  const std::string oversteps = "over " + std::to_string(kavo::pendrel::kMaxAEFilterTotalSteps) + " steps in all";
  const std::string overbytes = "larger than " + std::to_string(kavo::pendrel::kMaxAEFilterFileBytes) + " bytes";
  const std::set<std::string> both{"net.pendrel.test.aekeep", "net.pendrel.test.aeprobe"};
  const std::set<std::string> keepOnly{"net.pendrel.test.aekeep"};
  struct Case {
    const char* what;
    std::string list;
    std::set<std::string> loaded;
    std::string logged;  // once; empty: no line of the file's logged
  };
  const Case cases[] = {
      {"10,000 identical costly lines count once", keep + same + probe, both, ""},
      {"10,000 distinct costly lines", keep + distinct + probe, keepOnly, oversteps},
      {"10 MB of empty lines", keep + std::string(10 << 20, '\n') + probe, keepOnly, overbytes},
      {"a long last line cut at the bound is left out",
       keep + std::string(kavo::pendrel::kMaxAEFilterFileBytes - keep.size() - 3, '\n') + "net.*", keepOnly, overbytes},
      {"CR LF line ends", "net\\.pendrel\\.test\\.aekeep\r\nnet\\.pendrel\\.test\\.aeprobe\r\n", both, ""},
      {"a CR alone at the end", "net\\.pendrel\\.test\\.aekeep\r\n" + probe.substr(0, probe.size() - 1) + "\r", both, ""},
      {"bad bytes in a refused line", keep + "(\xff\x1b\n" + probe, both, "Invalid pattern in " + folder + "/AEList.ini: (\\xFF\\e\n"},
  };
  for (const Case& c : cases) {
    dir.Write("plugins/AEList.ini", c.list);
    std::wstring log;
    const auto start = std::chrono::steady_clock::now();
    const std::set<std::string> names = LoadedNames(folder, PluginManager::LoadAEList, &log);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string text = kavo::platform::WideToUtf8(log);
    EXPECT_LT(seconds, 2.0) << c.what;
    EXPECT_EQ(names, c.loaded) << c.what << "\n" << text.substr(0, 2000);
    if (c.logged.empty()) {
      EXPECT_EQ(text.find("AEList.ini"), std::string::npos) << c.what << "\n" << text.substr(0, 2000);
    } else {
      const size_t at = text.find(c.logged);
      EXPECT_NE(at, std::string::npos) << c.what << "\n" << text.substr(0, 2000);
      // Searching again after the first hit checks that the bound's message is logged once, not
      // once per line.
      EXPECT_EQ(text.find(c.logged, at + 1), std::string::npos) << c.what;
    }
  }
}

// The polynomial matcher answers as the usual one on filters users write.
TEST(AEManagerLoad, FilterAnswersAsTheBacktrackingMatcher) {
  // The patterns include anchors, look-arounds, lazy and counted repetitions, classes, word
  // boundaries, the empty pattern and the ECMAScript-specific "[]" and "[^]".
  const char* const patterns[] = {
      ".*", "com\\.example\\..*", "com.example.aeblur", "(com|net)\\.[a-z]+\\.ae(blur|invert)",
      "[^.]+\\.[^.]+\\..*", ".*blur$", "^com\\..*", "(?:com\\.)?example\\.\\w+", "\\w+(\\.\\w+){2}",
      "(?!com\\.adobe).*", "(?=.*blur).*", "a*?b*c+?.*", "[[:alpha:].]+", "[a-c]{1,3}\\..{2,}",
      "\\bexample\\b.*", ".*\\Bxample.*", "", "(a|ab)(c|bcd)(d*)", "[]", "[^]*", "\\d{0,2}x|.*\\s.*",
  };
  const char* const names[] = {"com.example.aeblur", "net.vendor.aeinvert", "com.adobe.thing", "", "abcd",
                               "x", "12x", "a b", "com.example.", "com.TheFoundry.CameraTracker"};
  for (const char* text : patterns) {
    kavo::pendrel::AEFilter filter;
    std::string error;
    ASSERT_TRUE(kavo::pendrel::AddAEFilterLine(filter, text, &error)) << text << ": " << error;
    // std::regex_match, like the filter, succeeds only when the whole name matches.
    const std::regex usual(text, std::regex::ECMAScript);
    for (const char* name : names)
      EXPECT_EQ(kavo::pendrel::MatchesAEFilter(filter, name), std::regex_match(std::string(name), usual))
          << text << " on " << name;
  }
}

// File names are bytes: a plug-in whose name is not UTF-8 is read and
// listed by its own bytes; the log shows the name escaped.
TEST(AEManagerLoad, AFileWhoseNameIsNotUtf8Loads) {
  TempDir dir;
  // Byte 0xFF in the file name is not valid UTF-8. The plug-in must still load and be identified
  // by its own name.
  CopyAETestPlugin("probe", dir.File("plugins/pr\xff" "obe.aex"));
  dir.Write("plugins/AEList.ini", ".*");
  std::wstring log;
  EXPECT_EQ(LoadedNames(dir.File("plugins"), PluginManager::LoadAEList, &log),
            (std::set<std::string>{"net.pendrel.test.aeprobe"}))
      << kavo::platform::WideToUtf8(log);
  EXPECT_NE(log.find(L"Loading After Effects plugin: " + WidePath(dir.File("plugins")) + L"/pr\\xFFobe.aex\n"),
            std::wstring::npos)
      << kavo::platform::WideToUtf8(log);
}

TEST(AEManagerLoad, RegisteredEffectsAndRefusedFiles) {
  TempDir dir;
  FillFolder(dir);
  dir.Write("plugins/AEList.ini", ".*");
  // A file with the plug-in extension that is not a library, to show a refused file is logged and
  // skipped.
  const std::string broken = dir.Write("plugins/broken.aex", "not a plug-in");
  auto manager = PluginManager::Create(nullptr, WidePath(dir.File("plugins")), L"", L"Host", 2000, nullptr,
                                       PluginManager::LoadAEList, PluginManager::LogAll, false, false, nullptr);
  manager->WaitOnPluginLoad();
  // The plug-in is found by the ID derived from its reverse-domain name.
  const auto plugin = manager->PluginByID(kavo::pendrel::DerivePluginID("net.pendrel.test.aeprobe"));
  ASSERT_NE(plugin, nullptr);
  auto* effect = dynamic_cast<kavo::pendrel::PluginAE2DEffect*>(plugin.get());
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->Type(), kavo::project::AbstractPlugin::Type2D);
  EXPECT_EQ(effect->Name(), L"Probe");
  EXPECT_EQ(effect->CategoryPath(), L"Tests|After Effects");
  EXPECT_EQ(effect->Version(), (kavo::project::AbstractPlugin::VersionInfo{2, 3, 1, 7}));
  EXPECT_EQ(effect->ViewerOverlayMode(nullptr), kavo::project::AbstractPlugin::OverlayCustom);
  EXPECT_EQ(effect->PluginManager(), manager.get());
  EXPECT_TRUE(effect->IsAE());
  EXPECT_FALSE(effect->IsOFX());
  EXPECT_FALSE(effect->GetPluginFile()->IconImage().isNull());
  EXPECT_EQ(effect->Icon(), nullptr) << "no GUI application here";
  // Loading reads the plug-in's description without resolving its entry point.
  EXPECT_FALSE(effect->GetPluginFile()->HasEntryPoint()) << "no plug-in code runs while loading";
  // Asking for properties, UI and global properties needs the plug-in's code, so the entry point
  // is resolved afterwards. Its standard output is captured to keep it out of the test output.
  testing::internal::CaptureStdout();
  EXPECT_NE(effect->Properties(kavo::project::AbstractPlugin::LocationTimeline), nullptr);
  EXPECT_NE(effect->UI(kavo::project::AbstractPlugin::LocationTimeline), nullptr);
  EXPECT_NE(effect->GlobalProperties(), nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(effect->GetPluginFile()->HasEntryPoint());
  EXPECT_EQ(manager->PluginByID(kavo::pendrel::DerivePluginID("net.pendrel.test.aeaudio")), nullptr)
      << "audio-only effects are not registered";
  const std::string log = kavo::platform::WideToUtf8(manager->Log());
  EXPECT_NE(log.find("Could not load plugin: " + broken + "\n  due to exception: LoadLibrary failed"),
            std::string::npos)
      << log;
}

TEST(AEManagerLoad, RegistryFolders) {
  TempDir dir;
  FillFolder(dir);
  const std::string plugins = dir.File("plugins");
  CopyAETestPlugin("sphere", dir.File("registered/sphere.aex"));
  dir.Write("plugins/AEList.ini", ".*");
  const std::string longValue(20000, 'x');
  // Three After Effects versions: 17.0 names the registered folder and the plug-in folder, 18.0
  // names the plug-in folder again, and 19.0 holds a 20,000-byte value.
  const std::string registry = dir.Write("registry.ini",
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\After Effects\\17.0]\n"
      "PluginInstallPath=" + dir.File("registered") + "\n"
      "CommonPluginInstallPath=" + plugins + "\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\After Effects\\18.0]\n"
      "PluginInstallPath=" + plugins + "\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\After Effects\\19.0]\n"
      "PluginInstallPath=" + longValue + "\n");
  // The registry is read from this file for the scope of the test, through PENDREL_REGISTRY.
  ScopedEnv env("PENDREL_REGISTRY", registry.c_str());
  const std::vector<std::wstring> folders = kavo::pendrel::ReadAEPluginFolders();
  // Folders repeated across versions appear once. The long value is cut to 16382 characters, and
  // the list starts with an empty entry.
  EXPECT_EQ(folders, (std::vector<std::wstring>{L"", WidePath(plugins), WidePath(dir.File("registered")),
                                                WidePath(longValue.substr(0, 16382))}));
  // A missing value or a missing key reads as an empty string.
  EXPECT_EQ(kavo::pendrel::ReadRegistryString(L"SOFTWARE\\Adobe\\After Effects\\18.0", L"Missing"), L"");
  EXPECT_EQ(kavo::pendrel::ReadRegistryString(L"SOFTWARE\\Adobe\\None", L"PluginInstallPath"), L"");

  // The plug-in folder and a registry folder hold the same files: each is
  // registered once; the registry's own folder adds its plug-in.
  std::wstring log;
  // The scan takes the plug-in folder plus the registry's folders. Files reached both ways
  // register once and are logged as skipped, while the registered folder adds the sphere plug-in.
  const std::set<std::string> names = LoadedNames(plugins, PluginManager::LoadAEList, &log);
  EXPECT_EQ(names.count("VIDEOCOPILOT Sphere"), 1u) << kavo::platform::WideToUtf8(log);
  EXPECT_EQ(names.count("net.pendrel.test.aeprobe"), 1u);
  EXPECT_NE(log.find(L"Already registered, skipped: " + WidePath(plugins) + L"/probe.aex"), std::wstring::npos);
}

}  // namespace
