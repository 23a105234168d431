// The manager's creation, background load, registry and tear-down.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <regex>
#include <set>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/manager/LoadTask.h"
#include "engine/manager/PluginManager.h"
#include "foundation/util/RegexList.h"
#include "foundation/context/OpenGLContext.h"
#include "platform/gl/EglContext.h"
#include "platform/text/FileName.h"
#include "platform/text/Utf.h"
#include "siblings/project/plugins/Curves2DPlugin.h"
#include "tests/engine/support/EngineFixtures.h"
#include "tests/support/GLTestEnvironment.h"
#include "tests/sdk/PluginLibrary.h"
#include "tests/support/TempDir.h"

namespace kavo::pendrel {
namespace {

using kavo::platform::Utf8ToWide;
using ::pendrel::test::TempDir;

// The application's callback object; counts the loading-finished
// notifications and can hold the load task inside that notification.
class LoadCallbacks : public enginetest::NullCallbacks {
 public:
  // Creates PluginManager instances over temporary folders and checks its background load. It
  // covers which files are found, filtered, opened and registered, and what each log mode writes.
  // It also covers how duplicate identifiers and odd file names are handled, how lookups behave
  // mid-load, and how destruction waits for the load, releases plug-ins and restores the GL
  // context. LoadCallbacks can hold the load task inside its finished notification, which lets
  // tests look at the manager mid-load. When native loading is on, the built-in curves plug-in is
  // registered first, so the counts below include it.
  void PluginsLoaded() override {
    std::unique_lock<std::mutex> lock(mutex);
    // Entered is set and signalled before the wait, so WaitUntilEntered wakes even while the hold
    // lasts.
    entered = true;
    changed.notify_all();
    // The count rises only after the hold is released, so a test can see the notification entered
    // but not yet finished.
    changed.wait(lock, [&] { return !hold; });
    ++loadedCount;
  }

  void WaitUntilEntered() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return entered; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    hold = false;
    changed.notify_all();
  }

  std::mutex mutex;
  std::condition_variable changed;
  // Set by a test before the manager is created, to keep the load task inside PluginsLoaded.
  bool hold = false;
  bool entered = false;
  // Atomic because tests read it without taking the mutex.
  std::atomic<int> loadedCount{0};
};

struct ManagerOptions {
  std::string folder;
  // By default, native loading, full logging and a pattern that admits any path.
  int flags = PluginManager::LoadNative;
  PluginManager::LogMode mode = PluginManager::LogAll;
  std::vector<std::string> patterns{".*"};
  project::AbstractPluginManager::Callbacks* callbacks = nullptr;
};

std::shared_ptr<PluginManager> MakeManager(const ManagerOptions& o) {
  // Every test shares these presets, host name and edition 2000; static_pointer_cast gives a
  // PluginManager pointer that shares ownership with Create's result.
  auto manager = PluginManager::Create(o.patterns, nullptr, Utf8ToWide(o.folder), L"/tmp/presets", L"Test Host",
                                       2000, o.callbacks, o.flags, o.mode, false, false, nullptr);
  return std::static_pointer_cast<PluginManager>(manager);
}

// Returns, in order, the log lines that start with the prefix, each with a line feed; a last line
// without a line feed still counts.
std::wstring LinesWith(const std::wstring& log, const std::wstring& prefix) {
  std::wstring found;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find(L'\n', start);
    if (end == std::wstring::npos) end = log.size();
    const std::wstring line = log.substr(start, end - start);
    // An rfind from position 0 works as a starts-with test.
    if (line.rfind(prefix, 0) == 0) found += line + L"\n";
    start = end + 1;
  }
  return found;
}

// A folder of files the loader must refuse, a file that is not a plug-in and
// a symbolic link that the walk must pass over.
struct RefusedFolder {
  RefusedFolder() {
    // Write returns the file's path, which is kept for matching log lines.
    first = dir.Write("first.kvpl", "not a library");
    // An upper-case extension in a nested folder is still picked up.
    deep = dir.Write("sub/dir/deep.KVPL", "not a library either");
    dir.Write("readme.txt", "ignored");
    // The link points at first.kvpl; because the walk passes over it, that file is opened only
    // once.
    std::filesystem::create_symlink(first, dir.File("link.kvpl"));
  }
  TempDir dir;
  std::string first;
  std::string deep;
};

TEST(PluginManagerLoadTest, LoadFlagsZeroLoadsNothingBuildsNoTreeAndStillNotifies) {
  TempDir dir;
  LoadCallbacks callbacks;
  ManagerOptions o;
  o.folder = dir.Path();
  o.flags = 0;
  o.callbacks = &callbacks;
  auto manager = MakeManager(o);
  EXPECT_TRUE(manager->Plugins().empty());
  // With no plug-ins there is no category tree at all.
  EXPECT_EQ(manager->PluginCategoryTree(), nullptr);
  EXPECT_EQ(manager->PluginByID(project::Curves2DPlugin::PluginID()), nullptr);
  EXPECT_EQ(callbacks.loadedCount, 1);
  // Nothing is logged even though the options leave the mode at LogAll.
  EXPECT_EQ(manager->Log(), L"");
}

TEST(PluginManagerLoadTest, MissingFolderIsLoggedPerModeAndLoadingStillFinishes) {
  struct Case {
    PluginManager::LogMode mode;
    bool logged;
  };
  // LogErrors and LogAll both log the missing folder, while LogNothing does not.
  for (const Case& c : {Case{PluginManager::LogNothing, false}, Case{PluginManager::LogErrors, true},
                        Case{PluginManager::LogAll, true}}) {
    SCOPED_TRACE(c.mode);
    TempDir dir;
    const std::string missing = dir.Path() + "/no such folder";
    LoadCallbacks callbacks;
    ManagerOptions o;
    o.folder = missing;
    o.mode = c.mode;
    o.callbacks = &callbacks;
    auto manager = MakeManager(o);
    EXPECT_TRUE(manager->Plugins().empty());
    EXPECT_EQ(manager->PluginCategoryTree(), nullptr);
    EXPECT_EQ(callbacks.loadedCount, 1);
    EXPECT_EQ(manager->Log(), c.logged ? L"Directory does not exist: " + Utf8ToWide(missing) + L"\n" : L"");
  }
}

TEST(PluginManagerLoadTest, RefusedLibrariesAreLoggedAndSkippedAndTheCurvesPluginComesFirst) {
  RefusedFolder folder;
  ManagerOptions o;
  o.folder = folder.dir.Path();
  auto manager = MakeManager(o);

  const auto& plugins = manager->Plugins();
  // Both files fail to open, so only the curves plug-in is registered, and it gets effect number
  // 1.
  ASSERT_EQ(plugins.size(), 1u);
  EXPECT_EQ(plugins[0]->ID(), project::Curves2DPlugin::PluginID());
  EXPECT_EQ(manager->GetEffectAEID(project::Curves2DPlugin::PluginID()), 1);

  const std::wstring log = manager->Log();
  // Extensions in any case and subfolders; no link, no other file.
  const std::wstring first = Utf8ToWide(folder.first), deep = Utf8ToWide(folder.deep);
  const std::wstring loading = LinesWith(log, L"Loading plugin: ");
  EXPECT_NE(loading.find(L"Loading plugin: " + first + L"\n"), std::wstring::npos) << loading;
  EXPECT_NE(loading.find(L"Loading plugin: " + deep + L"\n"), std::wstring::npos) << loading;
  // Comparing the size rules out a third Loading line, such as one for the link or for the text
  // file.
  EXPECT_EQ(loading.size(), (L"Loading plugin: " + first + L"\nLoading plugin: " + deep + L"\n").size()) << loading;
  // Each refusal: the path, then the reason on its own line.
  for (const std::wstring& path : {first, deep}) {
    const size_t at = log.find(L"Could not load plugin: " + path + L"\n  due to exception: ");
    EXPECT_NE(at, std::wstring::npos) << log;
  }
  // No file got as far as a "Loaded" line.
  EXPECT_EQ(LinesWith(log, L"Loaded"), L"");
}

TEST(PluginManagerLoadTest, RefusedLibrariesWithLogModeZeroLogNothingAndLoadingGoesOn) {
  RefusedFolder folder;
  ManagerOptions o;
  o.folder = folder.dir.Path();
  o.mode = PluginManager::LogNothing;
  auto manager = MakeManager(o);
  EXPECT_EQ(manager->Plugins().size(), 1u);
  EXPECT_EQ(manager->Log(), L"");
}

TEST(PluginManagerLoadTest, BuiltLibrariesAreRegisteredOrLoggedPerFailure) {
  struct Case {
    const char* variant;
    PluginManager::LogMode mode;
    size_t registered;      // the curves plug-in included
    std::wstring expected;  // the log's start; "" when nothing is logged
  };
  // The type7 build opens but is refused as an invalid type; load_fails opens and then fails, so
  // only the start of its reason is fixed. PATH stands for the copied file's path.
  const std::vector<Case> cases = {
      {"testplugin", PluginManager::LogAll, 2, L"Loading plugin: PATH\nLoaded\n"},
      {"testplugin", PluginManager::LogErrors, 2, L""},
      {"type7", PluginManager::LogErrors, 1, L"Could not load plugin: PATH\n  due to exception: Invalid plugin type\n"},
      {"type7", PluginManager::LogNothing, 1, L""},
      {"load_fails", PluginManager::LogErrors, 1, L"Could not load plugin: PATH\n  due to exception: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variant) + " " + std::to_string(c.mode));
    TempDir dir;
    const std::string path = dir.File(std::string(c.variant) + ".kvpl");
    std::filesystem::copy_file(::pendrel::test::TestPluginPath(c.variant), path);
    ManagerOptions o;
    o.folder = dir.Path();
    o.mode = c.mode;
    auto manager = MakeManager(o);
    ASSERT_EQ(manager->Plugins().size(), c.registered);
    if (c.registered == 2) {
      const auto& plugin = manager->Plugins()[1];
      // A native plug-in is registered after curves, so it gets effect number 2.
      EXPECT_EQ(plugin->Path(), Utf8ToWide(path));
      EXPECT_EQ(manager->PluginByID(plugin->ID()), plugin);
      EXPECT_EQ(manager->GetEffectAEID(plugin->ID()), 2);
    }
    std::wstring expected = c.expected;
    // Every PATH marker is replaced in turn.
    for (size_t at; (at = expected.find(L"PATH")) != std::wstring::npos;) expected.replace(at, 4, Utf8ToWide(path));
    const std::wstring log = manager->Log();
    if (expected.empty()) {
      EXPECT_EQ(log, L"");
    } else {
      // Only the log's start is compared, because the exception text after it is not fixed.
      EXPECT_EQ(log.substr(0, expected.size()), expected) << log;
    }
  }
}

// Folders and files are walked in name order, whatever order the file
// system lists them in; the first copy of an identifier wins and the log
// names both.
TEST(PluginManagerLoadTest, TheFirstLibraryInNameOrderWinsAndBothPathsAreLogged) {
  struct Case {
    const char* what;
    std::vector<std::string> created;  // in this order; the first in name order wins
    std::string winner;
  };
  // Files alternate between the testplugin and duplicate builds, which share an identifier. As
  // strings, "a/z/late.kvpl" sorts before "b.kvpl", so the file in the deeper folder wins.
  const std::vector<Case> cases = {
      {"folders", {"b/duplicate.kvpl", "a/testplugin.kvpl"}, "a/testplugin.kvpl"},
      {"files", {"z.kvpl", "y.kvpl", "x.kvpl", "m.kvpl", "b.kvpl"}, "b.kvpl"},
      {"file before deeper folder", {"b.kvpl", "a/z/late.kvpl"}, "a/z/late.kvpl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (size_t i = 0; i < c.created.size(); ++i)
      std::filesystem::copy_file(::pendrel::test::TestPluginPath(i % 2 ? "duplicate" : "testplugin"),
                                 dir.File(c.created[i]));
    ManagerOptions o;
    o.folder = dir.Path();
    o.mode = PluginManager::LogAll;
    auto manager = MakeManager(o);
    ASSERT_EQ(manager->Plugins().size(), 2u);
    const std::wstring winner = Utf8ToWide(dir.File(c.winner));
    // The winner is registered second, after curves.
    EXPECT_EQ(manager->Plugins()[1]->Path(), winner);
    EXPECT_EQ(manager->PluginByID(manager->Plugins()[1]->ID())->Path(), winner);

    std::vector<std::string> sorted = c.created;
    // A plain string sort of the relative names gives the order the log must follow.
    std::sort(sorted.begin(), sorted.end());
    std::wstring loading, duplicates;
    for (const std::string& name : sorted) {
      loading += L"Loading plugin: " + Utf8ToWide(dir.File(name)) + L"\n";
      if (name != c.winner)
        duplicates += L"A plugin already exists with the same ID. " + Utf8ToWide(dir.File(name)) + L" (kept: " +
                      winner + L")\n";
    }
    const std::wstring log = manager->Log();
    EXPECT_EQ(LinesWith(log, L"Loading plugin: "), loading);
    EXPECT_EQ(LinesWith(log, L"A plugin already exists"), duplicates);
  }
}

// File names are bytes: a plug-in whose name is not UTF-8 opens by its own
// bytes and is listed; the log shows the name escaped, one line per item.
// One whose name holds a line feed, which "." does not match, is loaded
// when nothing filters and logged as left out by ".*".
TEST(PluginManagerLoadTest, PluginsLoadByTheBytesOfTheirNames) {
  struct Case {
    const char* what;
    std::string name;
    std::vector<std::string> patterns;
    bool loaded;
    std::wstring shown;  // in the log
  };
  // A non-UTF-8 byte is shown as \x and two upper-case hex digits, and a line feed as \n. With an
  // empty pattern list nothing filters; ".*" does not match across the line feed, so that file is
  // left out.
  const std::vector<Case> cases = {
      {"byte 0xFF", "g\xffood.kvpl", {".*"}, true, L"g\\xFFood.kvpl"},
      {"a lone continuation byte and a cut sequence", "a\x80" "b\xe2\x82.kvpl", {}, true, L"a\\x80b\\xE2\\x82.kvpl"},
      {"a line feed, nothing filters", "good\nline.kvpl", {}, true, L"good\\nline.kvpl"},
      {"a line feed under \".*\"", "good\nline.kvpl", {".*"}, false, L"good\\nline.kvpl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.File(c.name);
    std::filesystem::copy_file(::pendrel::test::TestPluginPath("testplugin"), path);
    ManagerOptions o;
    o.folder = dir.Path();
    o.patterns = c.patterns;
    auto manager = MakeManager(o);
    manager->WaitOnPluginLoad();
    const std::wstring log = manager->Log();
    const std::wstring shown = Utf8ToWide(dir.Path()) + L"/" + c.shown;
    if (c.loaded) {
      ASSERT_EQ(manager->Plugins().size(), 2u) << kavo::platform::WideToUtf8(log);
      // Converting the stored wide path back to a file name gives the original bytes.
      EXPECT_EQ(kavo::platform::WideToFileName(manager->Plugins()[1]->Path()), path);
      // Under LogAll, a successful load writes exactly these two lines.
      EXPECT_EQ(log, L"Loading plugin: " + shown + L"\nLoaded\n");
    } else {
      EXPECT_EQ(manager->Plugins().size(), 1u);
      EXPECT_EQ(log, L"Left out by the filter patterns: " + shown + L"\n");
    }
  }
}

// Every file the loader does not register is logged with its reason, the
// name escaped: one whose library does not open names its own bytes.
TEST(PluginManagerLoadTest, AnUnloadableOddlyNamedFileIsLoggedByItsOwnName) {
  TempDir dir;
  dir.Write("bad\xff\x1b.kvpl", "not a library");
  ManagerOptions o;
  o.folder = dir.Path();
  o.mode = PluginManager::LogErrors;
  auto manager = MakeManager(o);
  manager->WaitOnPluginLoad();
  // The byte 0x1B is shown as \e.
  const std::wstring shown = Utf8ToWide(dir.Path()) + L"/bad\\xFF\\e.kvpl";
  const std::wstring log = manager->Log();
  EXPECT_EQ(log.rfind(L"Could not load plugin: " + shown + L"\n  due to exception: LoadLibrary failed: " + shown, 0), 0u)
      << kavo::platform::WideToUtf8(log);
  // Exactly two lines: the escaped name keeps the reason on a single line.
  EXPECT_EQ(std::count(log.begin(), log.end(), L'\n'), 2) << kavo::platform::WideToUtf8(log);
}

TEST(PluginManagerLoadTest, FilterPatternsMustMatchTheWholePath) {
  RefusedFolder folder;
  struct Case {
    const char* name;
    std::vector<std::string> patterns;
    std::vector<std::string> admitted;
  };
  // Escapes regex metacharacters in the full path so the pattern matches only that path.
  const std::string fullFirst = std::regex_replace(folder.first, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  // Patterns must match the whole path, so "first" or ".*first", which leaves ".kvpl" unmatched,
  // admits nothing. An empty list admits every file, and an invalid pattern is skipped while the
  // rest still apply.
  const std::vector<Case> cases = {
      {"full path of one", {fullFirst}, {folder.first}},
      {"part of a path", {"first"}, {}},
      {"part of a path with dots", {".*first"}, {}},
      {"empty list", {}, {folder.first, folder.deep}},
      {"any", {".*"}, {folder.first, folder.deep}},
      {"invalid pattern is skipped", {"(", fullFirst}, {folder.first}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManagerOptions o;
    o.folder = folder.dir.Path();
    o.patterns = c.patterns;
    auto manager = MakeManager(o);
    manager->WaitOnPluginLoad();
    const std::wstring loading = LinesWith(manager->Log(), L"Loading plugin: ");
    std::wstring expected;
    for (const std::string& path : c.admitted) {
      EXPECT_NE(loading.find(L"Loading plugin: " + Utf8ToWide(path) + L"\n"), std::wstring::npos) << loading;
      expected += L"Loading plugin: " + Utf8ToWide(path) + L"\n";
    }
    // Comparing the size rules out extra Loading lines beyond the admitted ones.
    EXPECT_EQ(loading.size(), expected.size()) << loading;
  }
}

TEST(PluginManagerLoadTest, AnInvalidFilterPatternIsLoggedAsAnError) {
  TempDir dir;
  ManagerOptions o;
  o.folder = dir.Path();
  o.mode = PluginManager::LogErrors;
  o.patterns = {"a(b", ".*"};
  auto manager = MakeManager(o);
  manager->WaitOnPluginLoad();
  const std::wstring log = manager->Log();
  // The invalid pattern is logged first, with its exception reason after it.
  EXPECT_EQ(log.rfind(L"Invalid filter pattern: a(b\n  due to exception: ", 0), 0u) << log;
}

TEST(PluginManagerLoadTest, MatchesAnyRegexMatchesWholeUtf8PathsOnly) {
  struct Case {
    std::wstring path;
    std::vector<std::string> patterns;
    bool matches;
  };
  // The wide path is matched as UTF-8, so a pattern written in UTF-8 bytes matches the accented
  // name, while one spelling out a Latin-1 reading of those bytes does not. Invalid patterns are
  // ignored, so a list of only invalid ones matches nothing.
  const std::vector<Case> cases = {
      {L"/p/a.kvpl", {}, false},
      {L"/p/a.kvpl", {"/p/a\\.kvpl"}, true},
      {L"/p/a.kvpl", {"a\\.kvpl"}, false},
      {L"/p/a.kvpl", {"/p/a"}, false},
      {L"/p/a.kvpl", {"x", ".*\\.kvpl"}, true},
      {L"/p/\u00e9t\u00e9.kvpl", {"/p/\u00c3\u00a9t\u00c3\u00a9\\.kvpl"}, false},  // Latin-1 reading
      {L"/p/\u00e9t\u00e9.kvpl", {"/p/\xc3\xa9t\xc3\xa9\\.kvpl"}, true},
      {L"/p/a.kvpl", {"(", "[", ".*"}, true},
      {L"/p/a.kvpl", {"("}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kavo::platform::WideToUtf8(c.path) + " " + std::to_string(c.patterns.size()));
    EXPECT_EQ(MatchesAnyRegex(c.path, c.patterns), c.matches);
  }
  // RegexList keeps the valid patterns and records each invalid one in input order; "[z-a]" is a
  // reversed range.
  RegexList list({"(", "ok", "[z-a]"});
  EXPECT_EQ(list.ValidCount(), 1u);
  ASSERT_EQ(list.Invalid().size(), 2u);
  EXPECT_EQ(list.Invalid()[0].pattern, "(");
  EXPECT_EQ(list.Invalid()[1].pattern, "[z-a]");
}

TEST(PluginManagerLoadTest, GetPluginMangerFollowsTheLastManagerAndIsEmptyAfterRelease) {
  TempDir dir;
  ManagerOptions o;
  o.folder = dir.Path();
  auto first = MakeManager(o);
  EXPECT_EQ(PluginManager::GetPluginManger(), first);
  auto second = PluginManager::Create(nullptr, Utf8ToWide(dir.Path()), L"", L"Host", 1000, nullptr, 0,
                                      PluginManager::LogAll, false, false, nullptr);
  // The newest manager is the one GetPluginManger returns.
  EXPECT_EQ(PluginManager::GetPluginManger(), second);
  second.reset();
  // Releasing the newest manager leaves null rather than the older manager, which is still alive.
  EXPECT_EQ(PluginManager::GetPluginManger(), nullptr);
  first.reset();
  EXPECT_EQ(PluginManager::GetPluginManger(), nullptr);
}

TEST(PluginManagerLoadTest, FactoriesKeepWhatTheApplicationHandsIn) {
  TempDir dir;
  LoadCallbacks callbacks;
  auto manager = PluginManager::Create(nullptr, Utf8ToWide(dir.Path()), L"/presets/\u00e9", L"H\u00f4st", 2500,
                                       &callbacks, 0, PluginManager::LogErrors, true, false, nullptr);
  EXPECT_EQ(manager->PluginPresetsPath(), L"/presets/\u00e9");
  EXPECT_EQ(manager->HostName(), L"H\u00f4st");
  EXPECT_EQ(manager->HostEdition(), 2500);
  EXPECT_EQ(manager->HostCallbacks(), &callbacks);
  EXPECT_TRUE(manager->IsPluginLoggingEnabled());
  EXPECT_EQ(manager->ManagerLogMode(), PluginManager::LogErrors);
  EXPECT_EQ(manager->GetTesmerEngine(), nullptr);
}

// The manager is made on a thread without a GL context, so that any thread
// may destroy it.
std::shared_ptr<PluginManager> MakeManagerWithoutContext(const ManagerOptions& o) {
  std::shared_ptr<PluginManager> manager;
  // The lambda captures manager by reference, and join ensures it is set before the return.
  std::thread([&] { manager = MakeManager(o); }).join();
  return manager;
}

TEST(PluginManagerLoadTest, PluginByIDAnswersDuringTheLoadForARegisteredIdentifierOnly) {
  TempDir dir;
  LoadCallbacks callbacks;
  callbacks.hold = true;  // the load task stays inside its last step
  ManagerOptions o;
  o.folder = dir.Path();
  o.callbacks = &callbacks;
  auto manager = MakeManagerWithoutContext(o);
  // Once the task is inside PluginsLoaded, every plug-in is registered but the load has not
  // finished.
  callbacks.WaitUntilEntered();

  // Registered before the hold: answered without waiting for the load.
  auto answer = std::async(std::launch::async,
                           [&] { return manager->PluginByID(project::Curves2DPlugin::PluginID()); });
  // A time limit makes a blocked lookup fail the test instead of hanging it.
  const bool answered = answer.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
  // Releasing the hold first lets the load and the blocked lookup end before the assertion
  // returns.
  if (!answered) callbacks.Release();
  ASSERT_TRUE(answered) << "PluginByID waited for the load";
  ASSERT_NE(answer.get(), nullptr);

  // An identifier nothing registers waits for the load.
  std::atomic<bool> unknownAnswered{false};
  PluginManager* raw = manager.get();
  std::thread unknown([&] {
    EXPECT_EQ(raw->PluginByID(zytl::ZyID::FromString("00000000-0000-0000-0000-0000000000ab")), nullptr);
    unknownAnswered = true;
  });
  // Checked while the hold lasts: the lookup of an unknown identifier has not returned.
  EXPECT_FALSE(unknownAnswered);
  callbacks.Release();
  unknown.join();
  EXPECT_TRUE(unknownAnswered);
  manager.reset();
}

TEST(PluginManagerLoadTest, DestroyingRightAfterCreatingWaitsForTheLoad) {
  RefusedFolder folder;
  LoadCallbacks callbacks;
  callbacks.hold = true;
  ManagerOptions o;
  o.folder = folder.dir.Path();
  o.callbacks = &callbacks;
  auto manager = MakeManagerWithoutContext(o);
  std::atomic<bool> destroyed{false};
  // Ownership moves into the thread, so the destructor runs there while the load is held.
  std::thread destroyer([&, m = std::move(manager)]() mutable {
    m.reset();
    destroyed = true;
  });
  callbacks.WaitUntilEntered();
  // The destructor is still waiting on the held load.
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(callbacks.loadedCount, 0);
  callbacks.Release();
  destroyer.join();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(callbacks.loadedCount, 1);
}

TEST(PluginManagerLoadTest, DestructionReleasesPluginsAndRestoresTheCallersContext) {
  TempDir dir;
  ManagerOptions o;
  o.folder = dir.Path();
  auto manager = MakeManager(o);
  std::weak_ptr<project::AbstractPlugin> curves = manager->PluginByID(project::Curves2DPlugin::PluginID());
  ASSERT_FALSE(curves.expired());
  manager.reset();
  // The weak pointer expires, so the manager held the last owning references.
  EXPECT_TRUE(curves.expired());
  // The context that was current before destruction is current again afterwards.
  EXPECT_EQ(kavo::platform::CurrentGLContext().context, ::pendrel::test::MainGLContext().context);
}

TEST(PluginManagerLoadTest, DestructionOnAThreadWithoutContextLeavesTheApplicationsContextFree) {
  TempDir dir;
  std::filesystem::copy_file(::pendrel::test::TestPluginPath("testplugin"), dir.File("testplugin.kvpl"));
  ManagerOptions o;
  o.folder = dir.Path();
  auto manager = MakeManager(o);  // records the main context
  ASSERT_EQ(manager->Plugins().size(), 2u);
  std::weak_ptr<project::AbstractPlugin> native = manager->Plugins()[1];
  // The main thread gives up its context so the tear-down thread can make it current.
  ASSERT_TRUE(kavo::platform::ReleaseGLContext());
  std::thread([&] {
    testing::internal::CaptureStdout();
    manager.reset();  // the main context is made current here for the tear-down
    // Nothing printed means the tear-down reported no error.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The context made current for the tear-down is released again, leaving this thread without
    // one.
    EXPECT_EQ(kavo::platform::CurrentGLContext().context, nullptr);
  }).join();
  EXPECT_TRUE(native.expired());
  // The main thread takes its context back for the tests that follow.
  EXPECT_TRUE(kavo::platform::MakeGLContextCurrent(::pendrel::test::MainGLContext()));
}

// Refuses every make-current request, so the destructor takes its failure path.
bool FailMakeCurrent(const kavo::platform::GLContextHandles&) { return false; }

TEST(PluginManagerLoadTest, ADestructionFailureIsReportedAndPluginsAreStillReleased) {
  TempDir dir;
  std::filesystem::copy_file(::pendrel::test::TestPluginPath("testplugin"), dir.File("testplugin.kvpl"));
  ManagerOptions o;
  o.folder = dir.Path();
  auto manager = MakeManager(o);  // records the main context
  std::weak_ptr<project::AbstractPlugin> curves = manager->PluginByID(project::Curves2DPlugin::PluginID());
  ASSERT_FALSE(curves.expired());
  ASSERT_EQ(manager->Plugins().size(), 2u);
  std::weak_ptr<project::AbstractPlugin> native = manager->Plugins()[1];

  // Keeps the previous function so it can be restored after the reset.
  const auto previous = OFX::SetMakeCurrentFunction(&FailMakeCurrent);
  testing::internal::CaptureStdout();
  manager.reset();
  const std::string out = testing::internal::GetCapturedStdout();
  OFX::SetMakeCurrentFunction(previous);

  // The failure is printed once on standard output, and the reset returns normally.
  EXPECT_EQ(out, "Error Destructing Plugin Manager: Unable to set current GL context (wglMakeCurrent failed).\n");
  EXPECT_TRUE(curves.expired());
  EXPECT_TRUE(native.expired());  // its library got the unload message and was freed
  // The global manager pointer is cleared on this path too.
  EXPECT_EQ(PluginManager::GetPluginManger(), nullptr);
}

TEST(PluginManagerLoadTest, AFailedLoadTaskIsLoggedStillNotifiesAndIsRethrown) {
  struct Case {
    const char* name;
    std::function<void()> load;
    std::wstring logged;
  };
  const std::vector<Case> cases = {
      {"standard exception", [] { throw std::runtime_error("Unable to set host"); },
       L"Plugin loading failed due to exception: Unable to set host"},
      {"other exception", [] { throw 42; }, L"Plugin loading failed due to an unknown exception"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadCallbacks callbacks;
    std::vector<std::wstring> log;
    // RunLoadTask runs the load, logs a failure through the given function, notifies the callbacks
    // and rethrows; share() lets get be called twice.
    auto future = std::async(std::launch::async, [&] {
                    return RunLoadTask(c.load, [&](const std::wstring& text) { log.push_back(text); }, &callbacks);
                  }).share();
    EXPECT_ANY_THROW(future.get());
    EXPECT_ANY_THROW(future.get());  // every later wait rethrows
    EXPECT_EQ(callbacks.loadedCount, 1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], c.logged);
  }
  // Without a callback object the failure still surfaces.
  EXPECT_THROW(RunLoadTask([] { throw std::runtime_error("x"); }, [](const std::wstring&) {}, nullptr),
               std::runtime_error);
  LoadCallbacks callbacks;
  // On success nothing is logged, since the logger fails the test if called, and true is returned.
  EXPECT_TRUE(RunLoadTask([] {}, [](const std::wstring&) { FAIL(); }, &callbacks));
  EXPECT_EQ(callbacks.loadedCount, 1);
}

TEST(PluginManagerLoadTest, RegistryQueriesOverTheLoadedPlugins) {
  TempDir dir;
  ManagerOptions o;
  o.folder = dir.Path();
  auto manager = MakeManager(o);
  // Only curves is registered, and its type is Type2D.
  EXPECT_EQ(manager->FindPluginsByType(project::AbstractPlugin::Type2D).size(), 1u);
  EXPECT_TRUE(manager->FindPluginsByType(project::AbstractPlugin::TypeAudio).empty());
  EXPECT_TRUE(manager->ScopePlugins().empty());
  EXPECT_FALSE(manager->HasOFXPlugins());

  EXPECT_FALSE(manager->ArePluginsToDeserializeMissing());
  // Missing names are kept as a set: the duplicate collapses and they come back sorted.
  manager->AddMissingPluginToDeserialize(L"b");
  manager->AddMissingPluginToDeserialize(L"a");
  manager->AddMissingPluginToDeserialize(L"b");
  EXPECT_TRUE(manager->ArePluginsToDeserializeMissing());
  EXPECT_EQ(manager->MissingPluginsToDeserialize(), (std::set<std::wstring>{L"a", L"b"}));
  manager->ClearMissingPluginsToDeserialize();
  EXPECT_FALSE(manager->ArePluginsToDeserializeMissing());
}

}  // namespace
}  // namespace kavo::pendrel
