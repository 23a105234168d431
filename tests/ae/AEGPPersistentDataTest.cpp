// The Persistent Data suite through its published tables: one file per
// value below a temporary program-data folder, names that stay inside the
// base folder whatever the plug-in passes, and the bytes of each kind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "AE_GeneralPlug.h"
#include "ae/host/AEGPPersistentData.h"
#include "ae/host/AESuiteDispatcher.h"
#include "tests/platform/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

namespace ae = kavo::pendrel;
namespace fs = std::filesystem;

using PDGetData = A_Err (*)(void*, const A_char*, const A_char*, A_u_long, const void*, void*);
using PDGetLong = A_Err (*)(void*, const A_char*, const A_char*, A_long, A_long*);
using PDGetFpLong = A_Err (*)(void*, const A_char*, const A_char*, A_FpLong, A_FpLong*);
using PDSetData = A_Err (*)(void*, const A_char*, const A_char*, A_u_long, const void*);
using PDSetString = A_Err (*)(void*, const A_char*, const A_char*, const A_char*);
using PDSetLong = A_Err (*)(void*, const A_char*, const A_char*, A_long);
using PDSetFpLong = A_Err (*)(void*, const A_char*, const A_char*, A_FpLong);
using PDGetBlob = A_Err (*)(void**);

// The suite's functions read from the table a plug-in acquires.
struct PersistentSuite {
  // Reads the suite's functions out of the table acquired for the given version, with slots
  // counted from 1. The getters sit in the same slots in both versions. The version 3 table has a
  // blob function in slot 1 and its setters two slots earlier: setLong, for example, is slot 17 in
  // version 4 and slot 15 in version 3.
  explicit PersistentSuite(int32_t version) {
    const void* table = nullptr;
    EXPECT_EQ(ae::AcquireSuite(kAEGPPersistentDataSuite, version, &table), 0);
    const auto* slots = static_cast<void* const*>(table);
    const auto slot = [&](int n) { return slots[n - 1]; };
    const int d = version == 3 ? 2 : 0;
    if (version == 3) getBlob = reinterpret_cast<PDGetBlob>(slot(1));
    getData = reinterpret_cast<PDGetData>(slot(8));
    getLong = reinterpret_cast<PDGetLong>(slot(10));
    getFpLong = reinterpret_cast<PDGetFpLong>(slot(11));
    setData = reinterpret_cast<PDSetData>(slot(15 - d));
    setString = reinterpret_cast<PDSetString>(slot(16 - d));
    setLong = reinterpret_cast<PDSetLong>(slot(17 - d));
    setFpLong = reinterpret_cast<PDSetFpLong>(slot(18 - d));
  }
  // Stays null for version 4, whose table the constructor does not read for a blob function.
  PDGetBlob getBlob = nullptr;
  PDGetData getData;
  PDGetLong getLong;
  PDGetFpLong getFpLong;
  PDSetData setData;
  PDSetString setString;
  PDSetLong setLong;
  PDSetFpLong setFpLong;
};

// Members are built in declaration order, so dir exists before base and env use its path.
class PersistentDataFiles : public ::testing::Test {
 protected:
  // The program-data folder is two levels below the temporary folder and
  // does not exist yet: the suite makes every parent.
  pendrel::test::TempDir dir;
  std::string base = dir.Path() + "/program data/deeper/Torvenix/Kelvro Pro Dev/AEPersitentData";
  // Points the program-data variable at the deeper folder; the suite's files are then expected
  // below base, which lies under it.
  pendrel::test::ScopedEnv env{"PENDREL_PROGRAM_DATA", (dir.Path() + "/program data/deeper").c_str()};

  // Reads a whole file as raw bytes; a file that cannot be opened gives an empty string.
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// Both versions write the same files, so each pass ends by removing the base folder.
TEST_F(PersistentDataFiles, LongFileBelowEncodedSectionHoldsLittleEndianBytes) {
  for (int32_t version : {4, 3}) {
    SCOPED_TRACE(version);
    PersistentSuite s(version);
    A_long value = 0;
    // The slash in the section is escaped as %2F, so it names one folder rather than two. With no
    // file yet, the default 7 comes back.
    ASSERT_EQ(s.getLong(nullptr, "My/Plugin", "Gain", 7, &value), A_Err_NONE);
    EXPECT_EQ(value, 7);
    // A read alone makes the section's folder.
    EXPECT_TRUE(fs::is_directory(base + "/My%2FPlugin"));
    ASSERT_EQ(s.setLong(nullptr, "My/Plugin", "Gain", -2), A_Err_NONE);
    // -2 as a 32-bit two's-complement value, lowest byte first.
    EXPECT_EQ(Bytes(base + "/My%2FPlugin/Gain.long"), std::string("\xFE\xFF\xFF\xFF", 4));
    ASSERT_EQ(s.getLong(nullptr, "My/Plugin", "Gain", 7, &value), A_Err_NONE);
    EXPECT_EQ(value, -2);
    // Without this, the version 3 pass would read the -2 left by version 4 at its first getLong.
    fs::remove_all(base);
  }
}

TEST_F(PersistentDataFiles, DataStringAndFloatFiles) {
  PersistentSuite s(3);
  void* blob = nullptr;
  ASSERT_EQ(s.getBlob(&blob), A_Err_NONE);
  // The blob that version 3 hands out is the value 1, not an address; the setters and getters
  // below accept it.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(blob), 1u);

  const unsigned char three[] = {1, 2, 3};
  ASSERT_EQ(s.setData(blob, "S", "d", 3, three), A_Err_NONE);
  EXPECT_EQ(Bytes(base + "/S/d.data"), std::string("\x01\x02\x03", 3));
  unsigned char buffer[8];
  std::memset(buffer, 0xAA, sizeof buffer);
  // Asking 8 bytes of a 3-byte file with no default fills the first three and leaves the other
  // five as they were.
  ASSERT_EQ(s.getData(blob, "S", "d", 8, nullptr, buffer), A_Err_NONE);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), std::string("\x01\x02\x03\xAA\xAA\xAA\xAA\xAA", 8));

  // Line feeds become CR LF in the file, as on the system the format came from.
  ASSERT_EQ(s.setString(blob, "S", "t", "a\nb"), A_Err_NONE);
  EXPECT_EQ(Bytes(base + "/S/t.string"), std::string("a\r\nb"));

  ASSERT_EQ(s.setFpLong(blob, "S", "f", 0.1), A_Err_NONE);
  // The eight bytes of the double 0.1, lowest first; the read below must give back exactly 0.1.
  EXPECT_EQ(Bytes(base + "/S/f.fplong"), std::string("\x9A\x99\x99\x99\x99\x99\xB9\x3F", 8));
  A_FpLong f = 0;
  ASSERT_EQ(s.getFpLong(blob, "S", "f", 5.0, &f), A_Err_NONE);
  EXPECT_EQ(f, 0.1);
  // A key with no file gives the default 5.0 with no error.
  ASSERT_EQ(s.getFpLong(blob, "S", "none", 5.0, &f), A_Err_NONE);
  EXPECT_EQ(f, 5.0);
}

// With no default, a missing value reads as zeros over the whole size asked; with one, the default
// is copied in.
TEST_F(PersistentDataFiles, MissingDataGivesDefaultOrZeros) {
  PersistentSuite s(4);
  unsigned char buffer[4] = {9, 9, 9, 9};
  ASSERT_EQ(s.getData(nullptr, "S", "missing", 4, nullptr, buffer), A_Err_NONE);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), std::string(4, '\0'));
  const unsigned char fallback[4] = {4, 3, 2, 1};
  ASSERT_EQ(s.getData(nullptr, "S", "missing", 4, fallback, buffer), A_Err_NONE);
  EXPECT_EQ(std::memcmp(buffer, fallback, 4), 0);
  // A short long file keeps the default rather than half of it.
  std::ofstream(base + "/S/short.long", std::ios::binary) << "\x01\x02";
  A_long value = 0;
  ASSERT_EQ(s.getLong(nullptr, "S", "short", 7, &value), A_Err_NONE);
  EXPECT_EQ(value, 7);
}

// Sections and keys that would name the base folder, its parent or share a
// file each get their own file inside the base.
TEST_F(PersistentDataFiles, EveryNameStaysInsideTheBaseAndApart) {
  PersistentSuite s(4);
  // Empty, dot names, a climb out of the folder, stray non-UTF-8 bytes, a control character and
  // "%2E", which is what "." escapes to. Its % becomes %25, so it stays apart from ".".
  const std::vector<std::string> names = {"", ".", "..", "../x", "a\x80", "a\x81", "a", "tab\there", "%2E"};
  A_long n = 0;
  for (const std::string& section : names) {
    // Each of the 81 pairs stores its own value, 0 to 80, in the order the read loop repeats.
    for (const std::string& key : names) ASSERT_EQ(s.setLong(nullptr, section.c_str(), key.c_str(), n++), A_Err_NONE);
  }
  std::set<std::string> files;
  // The walk covers the whole temporary folder, so a file that escaped base would be counted and
  // then fail the prefix check.
  for (const auto& e : fs::recursive_directory_iterator(dir.Path())) {
    if (e.is_regular_file()) files.insert(e.path().string());
  }
  // 81 files for 81 pairs: no two pairs shared a file.
  EXPECT_EQ(files.size(), names.size() * names.size());
  // rfind with position 0 is a starts-with test.
  for (const std::string& file : files) EXPECT_EQ(file.rfind(base + "/", 0), 0u) << file;
  n = 0;
  for (const std::string& section : names) {
    for (const std::string& key : names) {
      A_long value = -1;
      ASSERT_EQ(s.getLong(nullptr, section.c_str(), key.c_str(), -1, &value), A_Err_NONE);
      EXPECT_EQ(value, n++) << section << " / " << key;
    }
  }
}

TEST_F(PersistentDataFiles, WritesThatCannotBeMadeAnswerAnError) {
  PersistentSuite s(4);
  // The program-data folder is a file: no folder can be made below it.
  fs::create_directories(dir.Path() + "/program data");
  // A plain file takes the path of the program-data folder, so every parent the suite needs to
  // make fails.
  std::ofstream(dir.Path() + "/program data/deeper") << "x";
  EXPECT_EQ(s.setLong(nullptr, "S", "k", 1), A_Err_GENERIC);
  EXPECT_EQ(s.setString(nullptr, "S", "k", "x"), A_Err_GENERIC);
  A_long value = 0;
  // A read in the same state gives the default with no error.
  EXPECT_EQ(s.getLong(nullptr, "S", "k", 3, &value), A_Err_NONE);
  EXPECT_EQ(value, 3);
  // A null section and a null out pointer are refused as parameter errors.
  EXPECT_EQ(s.setLong(nullptr, nullptr, "k", 1), A_Err_PARAMETER);
  EXPECT_EQ(s.getLong(nullptr, "S", "k", 3, nullptr), A_Err_PARAMETER);
}

struct PersistentNameCase {
  std::string text;
  std::string name;
};

// 255 is the longest name allowed here. Reserved characters and % are escaped as % and two
// upper-case hex digits. Empty, "." and ".." are escaped whole, but "..." is not. Valid UTF-8
// sequences pass unchanged. A stray continuation byte, a lead byte without its continuation,
// invalid bytes, controls and 7F are escaped byte by byte; in "\xC3(" only the lead byte is
// escaped.
TEST(PersistentDataNames, EncodeForbiddenDotsControlAndInvalidBytes) {
  const PersistentNameCase cases[] = {
      {"a:b%c", "a%3Ab%25c"},
      {"My/Plugin", "My%2FPlugin"},
      {"\\<>*?\"|", "%5C%3C%3E%2A%3F%22%7C"},
      {"", "%00"},
      {".", "%2E"},
      {"..", "%2E%2E"},
      {"...", "..."},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"a\x80", "a%80"},
      {"a\xC3", "a%C3"},
      {"\xC3(", "%C3("},
      {"\xFE\xFF", "%FE%FF"},
      {"tab\there\x7F", "tab%09here%7F"},
  };
  for (const PersistentNameCase& c : cases) EXPECT_EQ(ae::PersistentDataName(c.text, 255), c.name) << c.text;
}

TEST(PersistentDataNames, LongNamesAreCutWithAHashOfTheWhole) {
  // Two 301-byte names that differ only in their last byte.
  const std::string longA = std::string(300, 'x') + "a";
  const std::string longB = std::string(300, 'x') + "b";
  const std::string a = ae::PersistentDataName(longA, ae::kPersistentKeyMax);
  const std::string b = ae::PersistentDataName(longB, ae::kPersistentKeyMax);
  EXPECT_LE(a.size(), ae::kPersistentKeyMax);
  // Both names keep the same prefix, so only the hash of the whole name, which follows %~, tells
  // them apart.
  EXPECT_NE(a, b);
  EXPECT_EQ(a.substr(0, 230), std::string(230, 'x'));
  EXPECT_NE(a.find("%~"), std::string::npos);
  // Escapes and characters are never split by the cut.
  const std::string escaped = ae::PersistentDataName(std::string(200, '/'), 255);
  EXPECT_EQ(escaped.substr(0, escaped.find("%~")).size() % 3, 0u);
  // 255 plain bytes fit exactly and are not cut.
  const std::string name = ae::PersistentDataName(std::string(255, 'y'), 255);
  EXPECT_EQ(name, std::string(255, 'y'));
}

}  // namespace
