// MakeLineBreakFinder against Unicode's LineBreakTest.txt: every line made
// into tokens, the UTF-16 positions mapped back to them exactly, and Qt's
// boundaries equal the file's except on the lines of the allow-list, where
// Qt's older rules differ.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/text/LineBreakFinder.h"
#include "modules/lumo/lumolib/text/TextRun.h"
#include "tests/lumolib/text/BidiTestSupport.h"

namespace kavo::lumo::lib {
namespace {

using testing::TokenChain;

struct LineBreakCase {
  int lineNumber = 0;
  std::vector<uint32_t> codes;
  // Code-point positions, 1..n, that the file breaks before (n: the end).
  std::set<size_t> breaks;
  // The rule the file names before each position 0..n.
  std::vector<std::string> rules;
};

std::vector<LineBreakCase> ReadLineBreakTest(const std::string& path) {
  std::vector<LineBreakCase> cases;
  std::ifstream in(path);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const size_t hash = line.find('#');
    const std::string data = line.substr(0, hash);
    if (data.find_first_not_of(" \t") == std::string::npos) continue;
    LineBreakCase c;
    c.lineNumber = number;
    std::istringstream items(data);
    std::string item;
    while (items >> item) {
      if (item == "\xC3\xB7") {  // ÷
        c.breaks.insert(c.codes.size());
      } else if (item != "\xC3\x97") {  // ×
        c.codes.push_back(static_cast<uint32_t>(std::stoul(item, nullptr, 16)));
      }
    }
    const std::string comment = hash == std::string::npos ? "" : line.substr(hash);
    for (size_t at = comment.find('['); at != std::string::npos; at = comment.find('[', at + 1))
      c.rules.push_back(comment.substr(at + 1, comment.find(']', at) - at - 1));
    c.breaks.erase(0);
    cases.push_back(std::move(c));
  }
  return cases;
}

// Line number to the rule Qt is expected to break, from the checked-in list.
std::map<int, std::string> ReadLineBreakAllowList(const std::string& path) {
  std::map<int, std::string> allowed;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int number = 0;
    std::string rule;
    if (fields >> number >> rule) allowed[number] = rule;
  }
  return allowed;
}

TEST(LineBreakFinderTest, EmptyRunGivesDefaultFinder) {
  TextRun run;
  std::vector<std::shared_ptr<project::TextToken>> tokens(3);
  const LineBreakFinder finder = MakeLineBreakFinder(run, tokens);
  EXPECT_FALSE(finder.isValid());
  EXPECT_TRUE(tokens.empty());
}

TEST(LineBreakFinderTest, PositionsMapToTokensAndBreakTextReadsBreaksAsLineFeeds) {
  // A paragraph break inside the run, a non-BMP letter and an end token
  // before the chain's end.
  TokenChain chain({'a', ' ', 0x1D400, 'b'});
  chain.Append({'c', 'd'}, true);
  TextRun run;
  run.firstToken = chain.tokens[1];
  run.endToken = chain.tokens[7];
  std::vector<std::shared_ptr<project::TextToken>> tokens;
  const LineBreakFinder finder = MakeLineBreakFinder(run, tokens);
  const QString expected = QString::fromUtf16(u"a \U0001D400b\nc");
  EXPECT_EQ(finder.string(), expected);
  EXPECT_EQ(finder.position(), expected.size());
  const std::vector<size_t> owner = {1, 2, 3, 3, 4, 5, 6};
  ASSERT_EQ(tokens.size(), owner.size());
  for (size_t i = 0; i < owner.size(); ++i) EXPECT_EQ(tokens[i], chain.tokens[owner[i]]) << i;
}

// A token holding a surrogate is no character: it reads as U+FFFD, one code
// unit of its own, and never pairs with a neighbouring token.
TEST(LineBreakFinderTest, SurrogateTokensReadAsTheReplacementCharacter) {
  struct Case {
    const char* what;
    std::vector<uint32_t> codes;
    std::u16string text;
  } cases[] = {
      {"high at the start", {0xD800, 'a', ' ', 'b'}, u"\uFFFDa b"},
      {"low at the start", {0xDC00, 'a', ' ', 'b'}, u"\uFFFDa b"},
      {"high in the middle", {'a', ' ', 0xDBFF, 'b'}, u"a \uFFFDb"},
      {"low in the middle", {'a', 0xDFFF, ' ', 'b'}, u"a\uFFFD b"},
      {"high at the end", {'a', ' ', 'b', 0xD83D}, u"a b\uFFFD"},
      {"low at the end", {'a', ' ', 'b', 0xDE00}, u"a b\uFFFD"},
      {"high then low", {'a', 0xD83D, 0xDE00, 'b'}, u"a\uFFFD\uFFFDb"},
      {"beside a real pair", {0xDC00, 0x1F600, 0xD800}, u"\uFFFD\U0001F600\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TokenChain chain(c.codes);
    TextRun run;
    run.firstToken = chain.tokens[1];
    run.endToken = nullptr;
    std::vector<std::shared_ptr<project::TextToken>> tokens;
    const LineBreakFinder finder = MakeLineBreakFinder(run, tokens);
    const QString expected = QString::fromUtf16(c.text.data(), static_cast<int>(c.text.size()));
    EXPECT_EQ(finder.string(), expected);
    ASSERT_EQ(tokens.size(), c.text.size());
    // Each replacement is one unit of its own token.
    for (size_t i = 0, token = 1; i < c.text.size(); ++i, ++token) {
      EXPECT_EQ(tokens[i], chain.tokens[token]) << i;
      if (QChar::isHighSurrogate(c.text[i])) {
        EXPECT_EQ(tokens[++i], chain.tokens[token]) << i;
      }
    }
  }
}

// A number is one piece wherever it stands in the run (UAX #14 LB25, and
// LB13 before separators): no opportunity after its first digit and
// separator, which Qt offers when the number opens the text. The
// opportunities around it stay. Positions are UTF-16 code units, searched
// both ways as the line breaker does.
TEST(LineBreakFinderTest, NumbersStayWhole) {
  const struct {
    std::u32string text;
    std::set<int> boundaries;
  } cases[] = {
      {U"3.14", {4}},
      {U"1,000,000", {9}},
      {U"7:30", {4}},
      {U"1/2", {3}},
      {U"9.99\u20AC", {5}},
      {U"12.50", {5}},
      {U"0.5%", {4}},
      {U"(1.5)", {5}},
      {U"a 3.14 b", {2, 7, 8}},
      // Arabic-Indic digits with the Arabic decimal separator.
      {U"\u0663\u066B\u0661\u0664", {4}},
      // Digits beyond U+FFFF take two code units each.
      {U"\U0001D7CF.\U0001D7D3", {5}},
      // A slash before a letter is no part of a number.
      {U"1/a", {2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    TokenChain chain(std::vector<uint32_t>(c.text.begin(), c.text.end()));
    TextRun run;
    run.firstToken = chain.tokens[1];
    std::vector<std::shared_ptr<project::TextToken>> tokens;
    LineBreakFinder finder = MakeLineBreakFinder(run, tokens);
    std::set<int> backward, forward;
    for (int p = finder.toPreviousBoundary(); p > 0; p = finder.toPreviousBoundary()) backward.insert(p);
    // The end counts too: the finder starts there.
    backward.insert(finder.string().size());
    finder.toStart();
    for (int p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary()) forward.insert(p);
    EXPECT_EQ(forward, c.boundaries);
    EXPECT_EQ(backward, c.boundaries);
    for (int p = 1; p <= finder.string().size(); ++p) {
      finder.setPosition(p);
      EXPECT_EQ(finder.isAtBoundary(), c.boundaries.count(p) != 0) << p;
    }
  }
}

TEST(LineBreakFinderTest, BoundariesMatchUnicodeLineBreakTest) {
  const auto cases = ReadLineBreakTest("/usr/share/unicode/auxiliary/LineBreakTest.txt");
  ASSERT_GT(cases.size(), 7000u) << "unicode-data's LineBreakTest.txt is missing";
  const char* source = std::getenv("PENDREL_TEST_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const auto allowed =
      ReadLineBreakAllowList(std::string(source) + "/tests/lumolib/text/data/LineBreakAllowList.txt");

  // PENDREL_WRITE_LINE_BREAK_ALLOW_LIST names a file to write the list of
  // today's disagreements to, each with the file's rule at the first one;
  // the checked-in list need not exist then.
  const char* write = std::getenv("PENDREL_WRITE_LINE_BREAK_ALLOW_LIST");
  std::ofstream listOut;
  if (write) listOut.open(write);
  if (!write) {
    ASSERT_FALSE(allowed.empty());
  }

  int unexpected = 0, mapping = 0, agreedOnAllowed = 0;
  std::string firstFailures;
  for (const LineBreakCase& c : cases) {
    TokenChain chain(c.codes);
    TextRun run;
    run.firstToken = chain.tokens.size() > 1 ? chain.tokens[1] : nullptr;
    std::vector<std::shared_ptr<project::TextToken>> tokens;
    LineBreakFinder finder = MakeLineBreakFinder(run, tokens);

    // The mapping: one token per code unit, two for a surrogate pair.
    std::map<const project::TextToken*, size_t> index;
    for (size_t i = 1; i < chain.tokens.size(); ++i) index[chain.tokens[i].get()] = i - 1;
    std::vector<size_t> startOf;  // code-point index to first UTF-16 position
    bool mapped = true;
    for (size_t p = 0; p < tokens.size(); ++p) {
      const auto it = index.find(tokens[p].get());
      if (it == index.end()) {
        mapped = false;
        break;
      }
      if (startOf.size() == it->second) startOf.push_back(p);
    }
    size_t units = 0;
    for (uint32_t code : c.codes) units += code > 0xFFFF ? 2 : 1;
    if (!mapped || startOf.size() != c.codes.size() || tokens.size() != units) {
      ++mapping;
      continue;
    }

    std::set<size_t> got;
    finder.toStart();
    for (int p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary()) {
      const auto at = static_cast<size_t>(p);
      if (at >= tokens.size()) {
        got.insert(c.codes.size());
      } else {
        const size_t k = index[tokens[at].get()];
        // Never between the two halves of a pair.
        got.insert(startOf[k] == at ? k : static_cast<size_t>(-1));
      }
    }
    const bool isAllowed = allowed.count(c.lineNumber) != 0;
    if (got == c.breaks) {
      agreedOnAllowed += isAllowed ? 1 : 0;
      continue;
    }
    if (listOut) {
      size_t first = 0;
      while (first <= c.codes.size() && (got.count(first) != 0) == (c.breaks.count(first) != 0)) ++first;
      listOut << c.lineNumber << ' ' << (first < c.rules.size() ? c.rules[first] : "?") << " position " << first
              << (c.breaks.count(first) ? " (Qt does not break)" : " (Qt breaks)") << '\n';
    }
    if (!isAllowed && ++unexpected <= 5) firstFailures += " " + std::to_string(c.lineNumber);
  }
  EXPECT_EQ(mapping, 0);
  EXPECT_EQ(unexpected, 0) << "lines differing from the file and not on the allow-list, first:" << firstFailures;
  // A line on the list that now agrees means Qt moved on: shorten the list.
  EXPECT_EQ(agreedOnAllowed, 0);
}

}  // namespace
}  // namespace kavo::lumo::lib
