/*
 * Tests registry queries answered from an INI-style text file named by PENDREL_REGISTRY, where
 * section headers name keys and name=value lines hold dword, qword or string values. Key and value
 * names match without regard to case. Repeated sections merge, and the last value wins. Subkeys
 * list direct children in file order. Malformed lines are skipped without hiding the rest. Each
 * query sees the file's current content, while ParseCount shows that parsing repeats only on
 * change, and a missing, unreadable or garbage file gives no keys and never throws.
 */
#include "platform/registry/Registry.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry/RegistryData.h"

#include "tests/platform/ScopedEnv.h"
#include "tests/support/TempDir.h"

using namespace kavo::platform;
using pendrel::test::ScopedEnv;
using pendrel::test::TempDir;

namespace {

// The sample mixes good and bad lines: non-hex digits, a dword of nine digits, an empty dword, a
// line without '=', CRLF endings, a header without its closing bracket, sections that exist only
// as parents, and a lower-case repeat of the first section that overrides a value.
const char* kFile =
    "; comment line\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvenix\\ZyGLInfo]\n"
    "RuntimeCheckErrors=dword:00000001\n"
    "Big=qword:0000000100000002\n"
    "Broken=dword:12zz\n"
    "TooLong=dword:123456789\n"
    "Empty=dword:\n"
    "this line has no equals sign\n"
    "Name = Caf\xC3\xA9 \xF0\x9F\x8E\xAC\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\After Effects\\23.0]\r\n"
    "PluginInstallPath=/opt/ae/23/Plug-ins\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\After Effects\\broken\n"
    "PluginInstallPath=/must/not/attach/to/the/section/above\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\After Effects\\18.0]\n"
    "CommonPluginInstallPath=/opt/ae/common\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\After Effects\\23.0\\Deeper]\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\After Effects\\Beta\\Inner]\n"
    "[hklm\\software\\torvenix\\zyglinfo]\n"
    "runtimecheckerrors=dword:2\n"
    "Quoted=\"  spaced  \"\n";

const wchar_t* kGL = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvenix\\ZyGLInfo";
const wchar_t* kAE = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\After Effects";

// Members initialise in declaration order, and that order matters: path_ needs dir_ and env_ needs
// path_. Each test gets a fresh file holding kFile, with PENDREL_REGISTRY pointing at it.
class RegistryTest : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string path_ = dir_.Write("registry.ini", kFile);
  ScopedEnv env_{"PENDREL_REGISTRY", path_.c_str()};
};

TEST_F(RegistryTest, ReadsTypedValues) {
  auto d = RegistryQueryValue(std::wstring(kAE) + L"\\..\\Nope", L"x");
  EXPECT_FALSE(d);
  // The first section sets 1 and the lower-case repeat sets 2; a dword reports a size of 4 bytes.
  d = RegistryQueryValue(kGL, L"RuntimeCheckErrors");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->kind, RegistryValue::Kind::DWord);
  EXPECT_EQ(d->number, 2u);
  EXPECT_EQ(d->byteSize, 4u);

  auto q = RegistryQueryValue(kGL, L"Big");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->kind, RegistryValue::Kind::QWord);
  EXPECT_EQ(q->number, 0x100000002ull);
  EXPECT_EQ(q->byteSize, 8u);

  // UTF-8 in the file; the size counts UTF-16 units (a surrogate pair for the
  // emoji) plus the terminator.
  auto s = RegistryQueryValue(kGL, L"Name");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->kind, RegistryValue::Kind::String);
  EXPECT_EQ(s->text, L"Caf\u00e9 \U0001F3AC");
  // Worked size: "Caf" is 3 units, é 1, the space 1 and the emoji 2, which makes 7; add 1 for the
  // terminator to get 8, times 2 bytes gives 16.
  EXPECT_EQ(s->byteSize, (7u + 1u) * 2u);

  auto p = RegistryQueryValue(std::wstring(kAE) + L"\\23.0", L"PluginInstallPath");
  ASSERT_TRUE(p);  // CRLF line ends are fine
  EXPECT_EQ(p->text, L"/opt/ae/23/Plug-ins");
}

TEST_F(RegistryTest, NamesAreCaseInsensitive) {
  auto v = RegistryQueryValue(L"hkey_local_machine\\software\\TORVENIX\\zyglinfo", L"BIG");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->number, 0x100000002ull);
  EXPECT_TRUE(RegistryKeyExists(L"HKEY_LOCAL_MACHINE\\Software\\torvenix\\ZYGLINFO"));
}

TEST_F(RegistryTest, BadValuesAndBrokenLinesAreAbsentWhileTheRestReads) {
  // Each of these malformed values is dropped, while the other values in the same section still
  // read.
  EXPECT_FALSE(RegistryQueryValue(kGL, L"Broken"));
  EXPECT_FALSE(RegistryQueryValue(kGL, L"TooLong"));
  EXPECT_FALSE(RegistryQueryValue(kGL, L"Empty"));
  EXPECT_FALSE(RegistryQueryValue(kGL, L"this line has no equals sign"));
  EXPECT_FALSE(RegistryQueryValue(kGL, L"Missing"));
  EXPECT_FALSE(RegistryQueryValue(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Nope", L"RuntimeCheckErrors"));
  // The value after a broken section header belongs to no key.
  EXPECT_FALSE(RegistryQueryValue(std::wstring(kAE) + L"\\23.0", L"CommonPluginInstallPath"));
  EXPECT_FALSE(RegistryKeyExists(std::wstring(kAE) + L"\\broken"));
  auto common = RegistryQueryValue(std::wstring(kAE) + L"\\18.0", L"CommonPluginInstallPath");
  ASSERT_TRUE(common);
  EXPECT_EQ(common->text, L"/opt/ae/common");
}

TEST_F(RegistryTest, SubKeysAreDirectChildrenInFileOrder) {
  // Beta is listed although it appears only as the parent of Beta\Inner. 23.0 appears once
  // although two sections begin with it. The unclosed header adds no child.
  EXPECT_EQ(RegistrySubKeys(kAE), (std::vector<std::wstring>{L"23.0", L"18.0", L"Beta"}));
  EXPECT_EQ(RegistrySubKeys(std::wstring(kAE) + L"\\23.0"), (std::vector<std::wstring>{L"Deeper"}));
  EXPECT_TRUE(RegistrySubKeys(kGL).empty());
  // A parent that only exists through a deeper section is still a key.
  EXPECT_TRUE(RegistryKeyExists(std::wstring(kAE) + L"\\Beta"));
  EXPECT_TRUE(RegistryKeyExists(L"HKEY_LOCAL_MACHINE\\SOFTWARE"));
  // Matching uses whole path segments, so a prefix of a segment name is no key.
  EXPECT_FALSE(RegistryKeyExists(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\After"));
}

TEST_F(RegistryTest, RepeatedSectionsMergeAndTheLastValueWins) {
  auto repeated = RegistryQueryValue(kGL, L"RuntimeCheckErrors");
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->number, 2u);
  ASSERT_TRUE(RegistryQueryValue(kGL, L"Big"));  // from the first one
  // HKLM is accepted for HKEY_LOCAL_MACHINE; the quotes are removed and the spaces inside them
  // kept.
  auto quoted = RegistryQueryValue(L"HKLM\\SOFTWARE\\Torvenix\\ZyGLInfo", L"Quoted");
  ASSERT_TRUE(quoted);
  EXPECT_EQ(quoted->text, L"  spaced  ");
}

TEST_F(RegistryTest, FileIsReadAgainOnEachQuery) {
  ASSERT_TRUE(RegistryQueryValue(kGL, L"RuntimeCheckErrors"));
  // Same path, new content: the next query must see 0 with no reset call.
  dir_.Write("registry.ini", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvenix\\ZyGLInfo]\nRuntimeCheckErrors=dword:0\n");
  auto v = RegistryQueryValue(kGL, L"RuntimeCheckErrors");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->number, 0u);
}

// Sets the file's modification time `secondsAgo` in the past.
void Age(const std::string& path, int secondsAgo) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Both the access time and the modification time go back by whole seconds, and the nanoseconds
  // are set to 0.
  const timespec times[2] = {{now.tv_sec - secondsAgo, 0}, {now.tv_sec - secondsAgo, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Every query sees the file's current content, but the file is parsed again
// only when it changed: a fresh stamp, or (while the stamp is too recent to
// trust) different content.
TEST_F(RegistryTest, TheFileIsParsedOncePerChange) {
  using kavo::platform::registry::ParseCount;
  const std::string one = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvenix\\ZyGLInfo]\nRuntimeCheckErrors=dword:1\n";
  const std::string zero = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvenix\\ZyGLInfo]\nRuntimeCheckErrors=dword:0\n";
  auto value = [] { return RegistryQueryValue(kGL, L"RuntimeCheckErrors")->number; };
  struct Step {
    const char* what;
    const std::string* write;  // null: leave the file
    int age;                   // seconds; 0: just written
    uint64_t number;
    uint64_t parses;           // since the step before
  };
  // Expected parses per step: the second write keeps the size and tick but changes the content, so
  // it parses again; writing the same bytes again does not; aging or touching leaves the content
  // unchanged, so there is no parse; a changed file with an aged stamp parses once.
  const Step steps[] = {
      {"first look", &one, 0, 1, 1},
      {"same size, other content, same tick", &zero, 0, 0, 1},
      {"same content written again", &zero, 0, 0, 0},
      {"aged: the stamp is trusted", nullptr, 3600, 0, 0},
      {"touched only", nullptr, 1800, 0, 0},
      {"changed and aged", &one, 900, 1, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.write) dir_.Write("registry.ini", *step.write);
    if (step.age) Age(path_, step.age);
    const uint64_t before = ParseCount();
    // Twenty rounds of all three query kinds show that repeated queries reuse one parse.
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(value(), step.number);
      EXPECT_TRUE(RegistryKeyExists(kGL));
      EXPECT_TRUE(RegistrySubKeys(kGL).empty());
    }
    EXPECT_EQ(ParseCount() - before, step.parses);
  }
  // Another file named by the environment is another content.
  TempDir other;
  const std::string path = other.Write("other.ini", zero);
  ScopedEnv env("PENDREL_REGISTRY", path.c_str());
  EXPECT_EQ(value(), 0u);
}

// Many sections below one key, each name twice in other cases: every subkey
// once, in file order, with its first spelling.
TEST(RegistryFileTest, ManySubKeysAreListedOnceInFileOrder) {
  std::string text;
  std::vector<std::wstring> expected;
  constexpr int kKeys = 20000;
  for (int i = 0; i < kKeys; ++i) {
    text += "[HKLM\\Software\\Many\\Key" + std::to_string(i) + "]\nv=" + std::to_string(i) + "\n";
    expected.push_back(L"Key" + std::to_wstring(i));
  }
  // The second pass uses other cases and the reverse order, so listing must merge names
  // case-insensitively and keep each name's first spelling and first position.
  for (int i = kKeys - 1; i >= 0; --i) text += "[hklm\\SOFTWARE\\many\\KEY" + std::to_string(i) + "\\Sub]\n";
  TempDir dir;
  const std::string path = dir.Write("many.ini", text);
  ScopedEnv env("PENDREL_REGISTRY", path.c_str());
  EXPECT_EQ(RegistrySubKeys(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Many"), expected);
  EXPECT_EQ(RegistrySubKeys(L"HKLM\\Software\\Many\\Key7"), std::vector<std::wstring>{L"Sub"});
  // v=19999 has no type prefix and reads back as the text "19999".
  EXPECT_EQ(RegistryQueryValue(L"HKLM\\Software\\Many\\key19999", L"V")->text, L"19999");
  EXPECT_EQ(RegistrySubKeys(L"HKLM"), std::vector<std::wstring>{L"Software"});
}

TEST(RegistryFileTest, MissingOrUnreadableFileHasNoKeys) {
  TempDir dir;
  for (const std::string& path : {dir.File("absent.ini"), dir.Path() /* a folder */}) {
    ScopedEnv env("PENDREL_REGISTRY", path.c_str());
    // The path comes back as given even when nothing can be read there.
    EXPECT_EQ(RegistryFilePath(), path);
    EXPECT_FALSE(RegistryKeyExists(kGL));
    EXPECT_FALSE(RegistryQueryValue(kGL, L"RuntimeCheckErrors"));
    EXPECT_TRUE(RegistrySubKeys(L"HKEY_LOCAL_MACHINE").empty());
  }
}

TEST(RegistryFileTest, DefaultPathIsBelowHome) {
  ScopedEnv reg("PENDREL_REGISTRY", nullptr);
  ScopedEnv home("HOME", "/home/someone");
  EXPECT_EQ(RegistryFilePath(), "/home/someone/.config/pendrel/registry.ini");
}

TEST(RegistryFileTest, GarbageFileNeverThrows) {
  TempDir dir;
  // Thirty bytes keep the embedded NUL and stop right after \xc3, so the final line has no newline
  // and ends in a cut UTF-8 sequence.
  std::string junk("\xff\xfe[\x00]=\n[\n]\n=\n[]\n[\\\\]\nx=dword:\xc3\n", 30);
  const std::string path = dir.Write("junk.ini", junk);
  ScopedEnv env("PENDREL_REGISTRY", path.c_str());
  EXPECT_NO_THROW({
    RegistryKeyExists(L"");
    RegistryQueryValue(L"", L"");
    RegistrySubKeys(L"\\");
  });
  // An empty key path is no key, even with headers such as "[]" in the file.
  EXPECT_FALSE(RegistryKeyExists(L""));
}

}  // namespace
