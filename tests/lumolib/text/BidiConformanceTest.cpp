// ResolveBidiLevels against Unicode's own conformance files. One test per
// file walks every line and reports the failure count and the first few.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/lumolib/text/BidiTestSupport.h"

namespace kavo::lumo::lib {
namespace {

using testing::TokenChain;

// Both conformance files are read from this fixed directory; a missing file fails the test at its
// ASSERT instead of skipping it.
const char* const kUnicodeDir = "/usr/share/unicode";

// Levels as the files give them: -1 for "x", after rule L1, which the
// function leaves to the line layout except for segment separators.
std::vector<int> LevelsWithRuleL1(UnicodeHelper& helper, const TokenChain& chain,
                                  const std::vector<BidiEntry>& entries, int& paragraphLevel) {
  // Token 0 is the paragraph start, so character i sits at token i + 1, and n counts only the
  // characters.
  const size_t n = chain.tokens.size() - 1;
  std::vector<int> levels(n, -1);
  // Entry 0 carries the paragraph level. Characters that get no entry, because they were removed,
  // stay at -1, which is the files' "x".
  paragraphLevel = entries.empty() ? -1 : entries[0].level;
  size_t cursor = 1;
  // A forward-only cursor pairs each entry with its token. An entry whose token is not found later
  // in the chain returns an empty vector, which fails against any non-empty expectation.
  for (size_t k = 1; k < entries.size(); ++k) {
    while (cursor < chain.tokens.size() && chain.tokens[cursor] != entries[k].token) ++cursor;
    if (cursor >= chain.tokens.size()) return {};  // out of order or foreign
    levels[cursor - 1] = entries[k].level;
    ++cursor;
  }
  bool trailing = true;
  // Walks from the right so that trailing stays true while only whitespace and isolate controls
  // lie between here and the line end or the next S or B. Rule L1 sets those characters, and every
  // S or B, to the paragraph level.
  for (size_t i = n; i-- > 0;) {
    // Removed characters neither reset a trailing run nor end it.
    if (levels[i] < 0) continue;
    BidiClass c = helper.GetBidiClass(static_cast<uint32_t>(chain.tokens[i + 1]->Character()));
    if (c == BidiClass::S || c == BidiClass::B) {
      levels[i] = paragraphLevel;
      trailing = true;
    } else if (c == BidiClass::WS || c == BidiClass::LRI || c == BidiClass::RLI ||
               c == BidiClass::FSI || c == BidiClass::PDI) {
      if (trailing) levels[i] = paragraphLevel;
    } else {
      trailing = false;
    }
  }
  return levels;
}

std::vector<int> ParseLevels(const std::string& text) {
  std::vector<int> levels;
  std::istringstream in(text);
  std::string item;
  while (in >> item) levels.push_back(item == "x" ? -1 : std::stoi(item));
  return levels;
}

std::string Join(const std::vector<int>& levels) {
  std::string s;
  // Prints -1 as x, so failure messages read like the files' own lines.
  for (int l : levels) s += (s.empty() ? "" : " ") + (l < 0 ? std::string("x") : std::to_string(l));
  return s;
}

// Counts results and keeps the descriptions of the first eight failures only; describe is called
// only on a failure, so passing lines build no message.
struct Tally {
  size_t passed = 0, failed = 0;
  std::vector<std::string> first;
  template <typename Describe>
  void Add(bool ok, Describe describe) {
    if (ok) {
      ++passed;
      return;
    }
    ++failed;
    if (first.size() < 8) first.push_back(describe());
  }
  void Report(const char* file) {
    std::printf("%s: %zu passed, %zu failed\n", file, passed, failed);
    for (const auto& f : first) std::printf("  %s\n", f.c_str());
  }
};

TEST(BidiConformance, BidiTestFileEveryDirection) {
  std::ifstream file(std::string(kUnicodeDir) + "/BidiTest.txt");
  ASSERT_TRUE(file.is_open()) << "unicode-data is not installed";
  // One representative code point per class.
  const std::map<std::string, uint32_t> representative = {
      {"L", 0x0041},   {"R", 0x05D0},   {"AL", 0x0627},  {"EN", 0x0030},  {"ES", 0x002B},
      {"ET", 0x0023},  {"AN", 0x0660},  {"CS", 0x002C},  {"NSM", 0x0300}, {"BN", 0x00AD},
      {"B", 0x2029},   {"S", 0x0009},   {"WS", 0x0020},  {"ON", 0x0021},  {"LRE", 0x202A},
      {"LRO", 0x202D}, {"RLE", 0x202B}, {"RLO", 0x202E}, {"PDF", 0x202C}, {"LRI", 0x2066},
      {"RLI", 0x2067}, {"FSI", 0x2068}, {"PDI", 0x2069}};
  UnicodeHelper helper;
  std::vector<BidiEntry> entries;
  std::vector<int> expected;
  Tally tally;
  std::string line;
  size_t lineNumber = 0;
  while (std::getline(file, line)) {
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    // An @Levels line sets the expected levels for every data line after it until the next one;
    // any other line starting with @ is skipped.
    if (line.rfind("@Levels:", 0) == 0) {
      expected = ParseLevels(line.substr(8));
      continue;
    }
    if (line[0] == '@') continue;
    size_t semi = line.find(';');
    ASSERT_NE(semi, std::string::npos) << lineNumber;
    std::vector<uint32_t> codes;
    std::istringstream classes(line.substr(0, semi));
    std::string name;
    while (classes >> name) {
      auto it = representative.find(name);
      ASSERT_NE(it, representative.end()) << name;
      codes.push_back(it->second);
    }
    // The field after the semicolon is a bit set of paragraph directions, and bit b maps to b - 1:
    // bit 0 is auto (-1), bit 1 is LTR (0), bit 2 is RTL (1). A value of 6 runs only LTR and RTL.
    const int bits = std::stoi(line.substr(semi + 1));
    TokenChain chain(codes);
    for (int bit = 0; bit < 3; ++bit) {
      if (!(bits & (1 << bit))) continue;
      const int direction = bit == 0 ? -1 : bit - 1;
      ResolveBidiLevels(helper, entries, chain.First(), direction);
      int paragraphLevel = 0;
      std::vector<int> got = LevelsWithRuleL1(helper, chain, entries, paragraphLevel);
      tally.Add(got == expected, [&] { return "line " + std::to_string(lineNumber) + " dir " + std::to_string(direction) +
                                     ": " + line.substr(0, semi) + " -> " + Join(got) + " want " + Join(expected); });
    }
  }
  tally.Report("BidiTest.txt");
  // Exact totals also catch a data file with a different number of cases, even one where every
  // case passes.
  EXPECT_EQ(tally.passed, 770241u);
  EXPECT_EQ(tally.failed, 0u);
}

TEST(BidiConformance, BidiCharacterTestFileEveryLine) {
  std::ifstream file(std::string(kUnicodeDir) + "/BidiCharacterTest.txt");
  ASSERT_TRUE(file.is_open()) << "unicode-data is not installed";
  UnicodeHelper helper;
  std::vector<BidiEntry> entries;
  Tally tally;
  std::string line;
  size_t lineNumber = 0;
  while (std::getline(file, line)) {
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, ';')) fields.push_back(field);
    ASSERT_GE(fields.size(), 4u) << lineNumber;
    std::vector<uint32_t> codes;
    std::istringstream cps(fields[0]);
    std::string cp;
    while (cps >> cp) codes.push_back(static_cast<uint32_t>(std::stoul(cp, nullptr, 16)));
    // Field 1 is the direction, with 2 meaning auto and passed on as -1. Field 2 is the resolved
    // paragraph level, which must also match.
    const int direction = std::stoi(fields[1]);
    const int wantParagraph = std::stoi(fields[2]);
    const std::vector<int> expected = ParseLevels(fields[3]);
    TokenChain chain(codes);
    ResolveBidiLevels(helper, entries, chain.First(), direction == 2 ? -1 : direction);
    int paragraphLevel = 0;
    std::vector<int> got = LevelsWithRuleL1(helper, chain, entries, paragraphLevel);
    tally.Add(got == expected && paragraphLevel == wantParagraph,
              [&] { return "line " + std::to_string(lineNumber) + ": " + fields[0] + " dir " + fields[1] + " -> " +
                  std::to_string(paragraphLevel) + "; " + Join(got) + " want " + fields[2] + "; " + fields[3]; });
  }
  tally.Report("BidiCharacterTest.txt");
  EXPECT_EQ(tally.passed, 91707u);
  EXPECT_EQ(tally.failed, 0u);
}

}  // namespace
}  // namespace kavo::lumo::lib
