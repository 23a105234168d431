// UnicodeHelper against independent parses of the Unicode Character Database
// files of the unicode-data package, plus lazy loading and bad data.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "modules/lumo/lumolib/text/UnicodeHelper.h"

namespace kavo::lumo::lib {
namespace {

// Folder the unicode-data package installs into. The tests that parse the Unicode Character
// Database themselves read their files from here.
const std::string kUnicodeDir = "/usr/share/unicode";

// Reads the whole file as bytes. A file that fails to open leaves the stream empty, so the result
// is an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Keeps empty fields. getline drops a trailing empty field, so one is added when the text ends in
// the delimiter. Example: "a;;b;" gives "a", "", "b", "". Empty text gives no fields.
std::vector<std::string> Split(const std::string& text, char delimiter) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(text);
  while (std::getline(in, field, delimiter)) out.push_back(field);
  if (!text.empty() && text.back() == delimiter) out.emplace_back();
  return out;
}

// Blank or all-whitespace input gives an empty string.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Serves files from memory, counting the opens and the lines each read took.
struct MemoryFiles {
  // When destroyed, the stream stores in the shared counter the number of newlines before its read
  // position, which is the number of lines the helper consumed through that open.
  struct CountingStream : std::istringstream {
    CountingStream(const std::string& text, size_t& linesRead) : std::istringstream(text), text_(text), lines_(linesRead) {}
    ~CountingStream() override {
      // tellg answers -1 while failbit is set, for example after a read hits the end of the text,
      // so the flags are cleared first.
      clear();
      auto end = tellg();
      // A position that is still negative counts the whole text.
      size_t upTo = end < 0 ? text_.size() : static_cast<size_t>(end);
      // Assigns rather than adds, so linesRead holds the count of the most recently destroyed
      // stream only.
      lines_ = static_cast<size_t>(std::count(text_.begin(), text_.begin() + upTo, '\n'));
    }
    const std::string& text_;
    size_t& lines_;
  };
  std::map<std::string, std::string> files;
  // Bumped before the lookup, so an attempt to open a name that is not in `files` is still
  // counted.
  std::map<std::string, int> opens;
  size_t linesRead = 0;
  // The lambda captures `this`, so the MemoryFiles must outlive any helper that holds the opener.
  UnicodeFileOpener Opener() {
    return [this](const std::string& name) -> std::unique_ptr<std::istream> {
      ++opens[name];
      auto it = files.find(name);
      // An absent file answers nullptr. WithoutDataFilesEveryLookupAnswersItsDefault checks what
      // the helper does then.
      if (it == files.end()) return nullptr;
      return std::make_unique<CountingStream>(it->second, linesRead);
    };
  }
};

// Number of lines of `data` up to and including the line starting with `code`.
size_t LinesThrough(const std::string& data, const std::string& code) {
  // The search needs the newline before the code, so it cannot find a code on the first line. The
  // newlines through that one, plus one, count the lines through the code's line. Example: for
  // "0000;x\n0001;y\n" and "0001", at is 6, one newline is counted, and the result is 2.
  size_t at = data.find("\n" + code + ";");
  return static_cast<size_t>(std::count(data.begin(), data.begin() + at + 1, '\n')) + 1;
}

TEST(UnicodeHelper, EveryCodePointOfUnicodeDataMatchesAnIndependentParse) {
  std::ifstream file(kUnicodeDir + "/UnicodeData.txt");
  ASSERT_TRUE(file.is_open()) << "unicode-data is not installed";
  UnicodeHelper helper;  // the copy beside the test program
  std::string line;
  size_t checked = 0, failures = 0;
  uint32_t rangeFirst = 0;
  // Compares one code point with one line's fields: field 4 is the bidi class, 2 the general
  // category, 5 the decomposition and 12 to 14 the upper, lower and title mappings.
  auto check = [&](uint32_t code, const std::vector<std::string>& f) {
    ++checked;
    uint32_t decomposition = 0;
    // Only a decomposition of one code with no tag counts as a singleton. A field holding a space
    // (several codes) or starting with '<' (a tagged mapping) expects 0.
    if (!f[5].empty() && f[5].find(' ') == std::string::npos && f[5][0] != '<')
      decomposition = std::stoul(f[5], nullptr, 16);
    // A missing or blank mapping field means the code maps to itself.
    auto map = [&](size_t i) { return f.size() > i && !Trim(f[i]).empty() ? std::stoul(f[i], nullptr, 16) : code; };
    bool ok = std::string(kBidiClassNames[int(helper.GetBidiClass(code))]) == f[4] &&
              std::string(kGeneralCategoryNames[int(helper.GetGeneralCategory(code))]) == f[2] &&
              helper.GetSingletonDecomposition(code) == decomposition && helper.ToUpper(code) == map(12) &&
              helper.ToLower(code) == map(13) && helper.ToTitle(code) == map(14);
    // Every failure is counted, but only the first five code points are reported.
    if (!ok && ++failures <= 5) ADD_FAILURE() << std::hex << "U+" << code;
  };
  while (std::getline(file, line)) {
    std::vector<std::string> f = Split(line, ';');
    ASSERT_GE(f.size(), 15u) << line;
    uint32_t code = std::stoul(f[0], nullptr, 16);
    // A range comes as a First line and a Last line. The code points between them have no lines
    // and are checked with the Last line's fields. The First and Last codes are checked by the
    // call below. Example: First 4E00 and Last 9FFF check 4E01 to 9FFE in the loop.
    if (f[1].find(", First>") != std::string::npos) {
      rangeFirst = code;
    } else if (f[1].find(", Last>") != std::string::npos) {
      for (uint32_t c = rangeFirst + 1; c < code; ++c) check(c, f);
    }
    check(code, f);
  }
  std::printf("%zu code points checked, %zu failed\n", checked, failures);
  EXPECT_EQ(failures, 0u);
  // The lower bound catches a truncated file that would otherwise pass with few checks.
  EXPECT_GT(checked, 280000u);
  // Unassigned code points fall back to the defaults.
  EXPECT_EQ(helper.GetGeneralCategory(0x0378), GeneralCategory::Cn);
  EXPECT_EQ(helper.ToUpper(0x0378), 0x0378u);
}

TEST(UnicodeHelper, RangeMembersAnswerFromTheirRange) {
  UnicodeHelper helper;
  EXPECT_EQ(helper.GetGeneralCategory(0x4E00), GeneralCategory::Lo);
  EXPECT_EQ(helper.GetGeneralCategory(0x4E01), GeneralCategory::Lo);
  EXPECT_EQ(helper.GetBidiClass(0x4E01), BidiClass::L);
  EXPECT_EQ(helper.GetGeneralCategory(0xAC01), GeneralCategory::Lo);
  EXPECT_EQ(helper.GetGeneralCategory(0xE123), GeneralCategory::Co);
  EXPECT_EQ(helper.GetGeneralCategory(0x10FFFD), GeneralCategory::Co);
  // 10FFFE lies just past the last private-use code 10FFFD, so it is expected unassigned.
  EXPECT_EQ(helper.GetGeneralCategory(0x10FFFE), GeneralCategory::Cn);
}

// The expected table is every row of SpecialCasing.txt with an empty condition field, except
// U+0130.
TEST(UnicodeHelper, SpecialCasingIsTheUnconditionalRowsWithoutDottedCapitalI) {
  std::ifstream file(kUnicodeDir + "/SpecialCasing.txt");
  ASSERT_TRUE(file.is_open());
  auto codes = [](const std::string& s) {
    std::vector<uint32_t> out;
    std::istringstream in(s);
    std::string c;
    while (in >> c) out.push_back(std::stoul(c, nullptr, 16));
    return out;
  };
  std::map<uint32_t, SpecialCasing> expected;
  std::string line;
  while (std::getline(file, line)) {
    // The comment is cut off first, so text after '#' never becomes a field.
    line = line.substr(0, line.find('#'));
    if (Trim(line).empty()) continue;
    std::vector<std::string> f = Split(line, ';');
    // A conditional row names its conditions in the fifth field. In an unconditional row that
    // field is empty or blank.
    if (f.size() >= 5 && !Trim(f[4]).empty()) continue;  // conditional
    uint32_t code = std::stoul(f[0], nullptr, 16);
    if (code == 0x0130) continue;
    expected[code] = SpecialCasing{codes(f[1]), codes(f[2]), codes(f[3])};
  }
  const auto& table = UnicodeHelper::BuiltInSpecialCasing();
  // The size is pinned as well as matched, so a change in the installed file shows up as a
  // failure.
  ASSERT_EQ(table.size(), 102u);
  ASSERT_EQ(expected.size(), table.size());
  for (const auto& [code, sc] : expected) {
    auto it = table.find(code);
    ASSERT_NE(it, table.end()) << std::hex << code;
    EXPECT_EQ(it->second.lower, sc.lower) << std::hex << code;
    EXPECT_EQ(it->second.title, sc.title) << std::hex << code;
    EXPECT_EQ(it->second.upper, sc.upper) << std::hex << code;
  }
  // An opener that finds no files: special casing must still answer from the built-in table.
  MemoryFiles none;
  UnicodeHelper helper(none.Opener());
  EXPECT_TRUE(helper.HasSpecialCasing(0x00DF));
  EXPECT_FALSE(helper.HasSpecialCasing(0x0130));
  EXPECT_EQ(helper.GetSpecialCasing(0x1F80).upper, (std::vector<uint32_t>{0x1F08, 0x0399}));
  // A code without an entry throws std::out_of_range, and the test pins the exact message.
  try {
    helper.GetSpecialCasing(0x0041);
    ADD_FAILURE() << "no throw";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid map<K, T> key");
  }
}

// A block is expected when it overlaps any range DerivedAge.txt assigns at version 11 or earlier.
TEST(UnicodeHelper, BlockEndsAreBlocksTxtWithoutBlocksAddedAfterUnicode11) {
  // A block of Unicode 11.0 holds a code point assigned by 11.0 at the latest.
  std::vector<std::pair<uint32_t, uint32_t>> old;
  std::ifstream ages(kUnicodeDir + "/DerivedAge.txt");
  ASSERT_TRUE(ages.is_open());
  std::string line;
  while (std::getline(ages, line)) {
    line = line.substr(0, line.find('#'));
    if (Trim(line).empty()) continue;
    std::vector<std::string> f = Split(line, ';');
    std::string range = Trim(f[0]), age = Trim(f[1]);
    // stoi stops at the dot, so "11.0" reads as 11.
    int major = std::stoi(age);
    if (major > 11) continue;
    size_t dots = range.find("..");
    uint32_t a = std::stoul(range.substr(0, dots), nullptr, 16);
    // A line for a single code point has no "..", so the range starts and ends at it.
    uint32_t b = dots == std::string::npos ? a : std::stoul(range.substr(dots + 2), nullptr, 16);
    old.emplace_back(a, b);
  }
  std::vector<uint32_t> expected;
  size_t blocks = 0;
  std::ifstream file(kUnicodeDir + "/Blocks.txt");
  while (std::getline(file, line)) {
    line = line.substr(0, line.find('#'));
    if (Trim(line).empty()) continue;
    ++blocks;
    std::string range = Trim(Split(line, ';')[0]);
    size_t dots = range.find("..");
    uint32_t a = std::stoul(range.substr(0, dots), nullptr, 16), b = std::stoul(range.substr(dots + 2), nullptr, 16);
    // Closed intervals [x, y] and [a, b] overlap when each one starts no later than the other
    // ends.
    for (auto [x, y] : old)
      if (x <= b && y >= a) {
        expected.push_back(b);
        break;
      }
  }
  EXPECT_EQ(blocks, 327u);
  EXPECT_EQ(UnicodeBlockEnds(), expected);
  EXPECT_EQ(UnicodeBlockEnds().size(), 291u);
  EXPECT_EQ(UnicodeBlockEnd(0), 0x7Fu);
  EXPECT_EQ(UnicodeBlockEnd(0x80), 0xFFu);
  EXPECT_EQ(UnicodeBlockEnd(0x10FFFF), 0x10FFFFu);
  // Past U+10FFFF the expected answer is 0xFFFFFFFF.
  EXPECT_EQ(UnicodeBlockEnd(0x110000), 0xFFFFFFFFu);
}

TEST(UnicodeHelper, LoadsOneBlockRangeAtATime) {
  MemoryFiles files;
  files.files["/UnicodeData.txt"] = ReadFile(kUnicodeDir + "/UnicodeData.txt");
  std::string& data = files.files["/UnicodeData.txt"];
  UnicodeHelper helper(files.Opener());
  // Construction reads BidiBrackets.txt once and leaves UnicodeData.txt unopened until the first
  // lookup.
  EXPECT_EQ(files.opens["/BidiBrackets.txt"], 1);
  EXPECT_EQ(files.opens["/UnicodeData.txt"], 0);
  EXPECT_EQ(helper.ToLower(0x0041), 0x0061u);
  EXPECT_EQ(files.opens["/UnicodeData.txt"], 1);
  EXPECT_EQ(helper.LoadedLimit(), 0x7Fu);
  // The lines up to U+007F, and the U+0080 line that ends the block.
  EXPECT_EQ(files.linesRead, LinesThrough(data, "0080"));
  // The file changes below U+0080 before the second load: those lines are
  // passed over, so only U+0080 to U+00FF are added.
  size_t at = data.find("0061;LATIN SMALL LETTER A;Ll;");
  ASSERT_NE(at, std::string::npos);
  // 29 is the length of the text being replaced. The Ll to Lu edit must stay invisible, because
  // the helper has already loaded that line.
  data.replace(at, 29, "0061;LATIN SMALL LETTER A;Lu;");
  // U+00E9 lies above the loaded limit of 0x7F, so this lookup opens the file a second time and
  // loads through 0xFF.
  EXPECT_EQ(helper.ToUpper(0x00E9), 0x00C9u);
  EXPECT_EQ(files.opens["/UnicodeData.txt"], 2);
  EXPECT_EQ(files.linesRead, LinesThrough(data, "0100"));
  EXPECT_EQ(helper.LoadedLimit(), 0xFFu);
  EXPECT_EQ(helper.GetGeneralCategory(0x0061), GeneralCategory::Ll);
  EXPECT_EQ(helper.GetGeneralCategory(0x0080), GeneralCategory::Cc);
  EXPECT_EQ(helper.GetGeneralCategory(0x00FF), GeneralCategory::Ll);
  EXPECT_EQ(files.opens["/UnicodeData.txt"], 2);
  // Above U+10FFFF: the whole file once, then no more reads.
  helper.GetBidiClass(0x110000);
  EXPECT_EQ(helper.LoadedLimit(), 0xFFFFFFFFu);
  EXPECT_EQ(files.opens["/UnicodeData.txt"], 3);
  EXPECT_EQ(helper.GetBidiClass(0x05D0), BidiClass::R);
  EXPECT_EQ(helper.GetGeneralCategory(0x4E01), GeneralCategory::Lo);
  EXPECT_EQ(files.opens["/UnicodeData.txt"], 3);
}

// Code point 0 on a fresh helper must still load real data (BN, Cc) rather than answer defaults.
TEST(UnicodeHelper, CodePointZeroLoadsOnANewHelper) {
  UnicodeHelper helper;
  EXPECT_EQ(helper.GetBidiClass(0), BidiClass::BN);
  EXPECT_EQ(helper.GetGeneralCategory(0), GeneralCategory::Cc);
}

TEST(UnicodeHelper, LookupsOfTheLoadedData) {
  UnicodeHelper helper;
  // Tab and U+3000 count as whitespace; line feed and no-break space do not.
  EXPECT_TRUE(helper.IsWhitespace(0x0009));
  EXPECT_FALSE(helper.IsWhitespace(0x000A));
  EXPECT_FALSE(helper.IsWhitespace(0x00A0));
  EXPECT_TRUE(helper.IsWhitespace(0x3000));
  EXPECT_EQ(helper.ToUpper(0x0061), 0x0041u);
  EXPECT_EQ(helper.ToUpper(0x0041), 0x0041u);
  EXPECT_EQ(helper.ToTitle(0x01C6), 0x01C5u);
  EXPECT_EQ(helper.GetSingletonDecomposition(0x2329), 0x3008u);
  // U+00C5 decomposes to two codes, so it has no singleton decomposition.
  EXPECT_EQ(helper.GetSingletonDecomposition(0x00C5), 0u);
  auto open = helper.FindBracket(0x0028);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->type, BracketOpen);
  EXPECT_EQ(open->pairedBracket, 0x0029u);
  EXPECT_EQ(helper.FindBracket(0x3009)->type, BracketClose);
  EXPECT_FALSE(helper.FindBracket(0x0041));
}

TEST(UnicodeHelper, WithoutDataFilesEveryLookupAnswersItsDefault) {
  MemoryFiles none;
  UnicodeHelper helper(none.Opener());
  // Without data the bidi class still depends on the code point: B for line feed, WS for space and
  // U+3000, and L otherwise, even for U+05D0.
  EXPECT_EQ(helper.GetBidiClass(0x000A), BidiClass::B);
  EXPECT_EQ(helper.GetBidiClass(0x0020), BidiClass::WS);
  EXPECT_EQ(none.opens["/UnicodeData.txt"], 1) << "a missing file is not sought again in the loaded range";
  EXPECT_EQ(helper.GetBidiClass(0x3000), BidiClass::WS);
  EXPECT_EQ(helper.GetBidiClass(0x05D0), BidiClass::L);
  EXPECT_EQ(helper.GetGeneralCategory(0x0041), GeneralCategory::Cn);
  EXPECT_EQ(helper.ToUpper(0x0061), 0x0061u);
  EXPECT_TRUE(helper.IsWhitespace(0x0009));
  EXPECT_FALSE(helper.IsWhitespace(0x10020));
  EXPECT_FALSE(helper.FindBracket(0x0028));
  EXPECT_TRUE(helper.HasSpecialCasing(0x00DF));
}

// One line of each form: a comment, a blank line, a trailing '#' comment, an 'n' type giving
// BracketNone, a line with only two fields that is left out, and spaces around ';' with a trailing
// ';' that still parse.
TEST(UnicodeHelper, BracketLines) {
  MemoryFiles files;
  files.files["/BidiBrackets.txt"] =
      "# comment\n\n0028; 0029; o # LEFT PARENTHESIS\n005B; 005D; n\n007B; 007D\n0029 ;0028; c;\n";
  UnicodeHelper helper(files.Opener());
  ASSERT_TRUE(helper.FindBracket(0x0028));
  EXPECT_EQ(helper.FindBracket(0x0028)->type, BracketOpen);
  EXPECT_EQ(helper.FindBracket(0x005B)->type, BracketNone);
  EXPECT_FALSE(helper.FindBracket(0x007B));
  EXPECT_EQ(helper.FindBracket(0x0029)->pairedBracket, 0x0028u);
}

// Parse errors from stoul come through with the standard library's messages, and a failed load
// leaves LoadedLimit at 0. A long line, unknown names and too few fields still load through 0x7F.
TEST(UnicodeHelper, MalformedDataFiles) {
  const std::string a = "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n";
  struct Case {
    const char* what;
    std::string data;
    const char* error;  // nullptr: loads
  } cases[] = {
      {"non-hex code", a + "ZZ;X;Lu;0;L;;;;;N;;;;;\n", "invalid stoul argument"},
      {"non-hex case map", "0042;B;Lu;0;L;;;;;N;;;;G;\n", "invalid stoul argument"},
      {"above 32 bits", a + "100000000;X;Lu;0;L;;;;;N;;;;;\n", "stoul argument out of range"},
      {"long line", a + "0042;" + std::string(5000, 'x') + "\n0043;C;Lu;0;L;;;;;N;;;;0063;\n", nullptr},
      {"unknown names", "0041;A;Xx;0;QQ;;;;;N;;;;0061;\n", nullptr},
      {"too few fields", "0041;A;Lu;0\n0042;B;Lu;0;R;;;;;N;;;;;\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFiles files;
    files.files["/UnicodeData.txt"] = c.data;
    UnicodeHelper helper(files.Opener());
    if (c.error) {
      try {
        helper.GetBidiClass(0x41);
        ADD_FAILURE() << "no throw";
      } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), c.error);
      }
      EXPECT_EQ(helper.LoadedLimit(), 0u);
      continue;
    }
    helper.GetBidiClass(0x41);
    EXPECT_EQ(helper.LoadedLimit(), 0x7Fu);
  }
  {
    MemoryFiles files;
    files.files["/UnicodeData.txt"] = a + "0042;" + std::string(5000, 'x') + "\n0043;C;Lu;0;L;;;;;N;;;;0063;\n";
    UnicodeHelper helper(files.Opener());
    EXPECT_EQ(helper.ToLower(0x41), 0x61u);
    EXPECT_EQ(helper.ToLower(0x43), 0x43u) << "reading ends at the long line";
  }
  {
    MemoryFiles files;
    // Unknown category and bidi names fall back to Cn and L, while the same line's lower-case
    // mapping still loads.
    files.files["/UnicodeData.txt"] = "0041;A;Xx;0;QQ;;;;;N;;;;0061;\n";
    UnicodeHelper helper(files.Opener());
    EXPECT_EQ(helper.GetBidiClass(0x41), BidiClass::L);
    EXPECT_EQ(helper.GetGeneralCategory(0x41), GeneralCategory::Cn);
    EXPECT_EQ(helper.ToLower(0x41), 0x61u);
  }
  {
    MemoryFiles files;
    // BidiBrackets.txt is read in the constructor, so its parse error escapes the construction
    // itself.
    files.files["/BidiBrackets.txt"] = "0028; 0029; o\nXYZ; 0029; o\n";
    try {
      UnicodeHelper helper(files.Opener());
      ADD_FAILURE() << "no throw";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "invalid stoul argument");
    }
  }
}

TEST(UnicodeHelper, SplitFieldsInPlace) {
  // Empty fields between delimiters are kept, but no empty field follows the trailing delimiter,
  // unlike Split above.
  char buffer[kUnicodeLineBufferSize] = "a;;b;";
  std::vector<char*> fields;
  SplitFieldsInPlace(buffer, ';', fields);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_STREQ(fields[0], "a");
  EXPECT_STREQ(fields[1], "");
  EXPECT_STREQ(fields[2], "b");
}

TEST(UnicodeHelper, LibraryFolderHoldsTheDataFiles) {
  std::wstring folder = GetLibraryFolder();
  ASSERT_FALSE(folder.empty());
  // Narrowing copies each wide character to a char, which keeps only ASCII paths intact.
  std::string narrow(folder.begin(), folder.end());
  EXPECT_TRUE(std::ifstream(narrow + "/UnicodeData.txt").is_open()) << narrow;
  EXPECT_TRUE(std::ifstream(narrow + "/BidiBrackets.txt").is_open()) << narrow;
}

}  // namespace
}  // namespace kavo::lumo::lib
