// ResolveBidiLevels on small texts: the edge cases of the algorithm, deep
// nesting and the repaired deviations from UAX #9.
#include <gtest/gtest.h>

#include "tests/lumolib/text/BidiTestSupport.h"

namespace kavo::lumo::lib {
namespace {

using testing::TokenChain;

// Explicit embedding, override and isolate controls, two Hebrew letters and one Arabic letter.
constexpr uint32_t kRLE = 0x202B, kLRE = 0x202A, kPDF = 0x202C, kRLO = 0x202E;
constexpr uint32_t kLRI = 0x2066, kRLI = 0x2067, kFSI = 0x2068, kPDI = 0x2069;
constexpr uint32_t kAlef = 0x05D0, kBet = 0x05D1, kArabic = 0x0627;

// One UnicodeHelper is shared by all the tests and built on first use.
UnicodeHelper& Helper() {
  static UnicodeHelper helper;
  return helper;
}

// Entry 0 fills the paragraph fields. codes and levels list the remaining entries in order, so
// they are shorter than the text when characters are removed.
struct Resolved {
  int paragraphLevel = -1;
  BidiClass paragraphClass = BidiClass::ON;
  std::vector<uint32_t> codes;  // of the character entries, in order
  std::vector<int> levels;
};

// A direction of -1 lets the text choose the paragraph level; 0 and 1 force LTR and RTL, as the
// explicit cases below show.
Resolved Resolve(const std::vector<uint32_t>& codes, int direction = -1) {
  TokenChain chain(codes);
  std::vector<BidiEntry> entries;
  ResolveBidiLevels(Helper(), entries, chain.First(), direction);
  Resolved r;
  // Even an empty text must yield the paragraph entry, whose token is the chain's first.
  EXPECT_FALSE(entries.empty());
  if (entries.empty()) return r;
  EXPECT_EQ(entries[0].token, chain.First());
  r.paragraphLevel = entries[0].level;
  r.paragraphClass = entries[0].bidiClass;
  for (size_t i = 1; i < entries.size(); ++i) {
    r.codes.push_back(static_cast<uint32_t>(entries[i].token->Character()));
    r.levels.push_back(entries[i].level);
  }
  return r;
}

using Levels = std::vector<int>;

TEST(BidiLevels, EdgeCases) {
  // Rows whose text holds U+00AD, U+200D or U+0000 list fewer levels than characters, because
  // those characters leave no entry.
  struct Case {
    const char* what;
    std::vector<uint32_t> text;
    int direction;
    int paragraphLevel;
    Levels levels;
  } cases[] = {
      {"Latin only", {'a', 'b', 'c'}, -1, 0, {0, 0, 0}},
      {"Hebrew after digits decides", {'1', '2', ' ', kAlef}, -1, 1, {2, 2, 1, 1}},
      {"isolate content is skipped by P2", {kRLI, kArabic, kPDI, 'a'}, -1, 0, {0, 1, 0, 0}},
      {"FSI with Hebrew first is RLI", {kFSI, kAlef, 'a', kPDI}, 0, 0, {0, 1, 2, 0}},
      {"FSI without strong is LRI", {kFSI, '!', kPDI}, 0, 0, {0, 2, 0}},
      {"isolates in LTR", {'a', kLRI, kAlef, kPDI, 'c', kLRI, kBet, kPDI, 'e'}, 0, 0,
       {0, 0, 3, 0, 0, 0, 3, 0, 0}},
      {"RTL parentheses around Latin after Latin", {'a', '(', 'b', ')', 'c'}, 1, 1, {2, 2, 2, 2, 2}},
      {"RTL parentheses around Latin after Hebrew", {kAlef, '(', 'b', ')'}, 1, 1, {1, 1, 2, 1}},
      {"U+3008 closed by U+232A", {kAlef, 0x3008, kBet, 0x232A, 'a'}, 0, 0, {1, 1, 1, 1, 0}},
      {"U+2329 closed by U+3009", {kAlef, 0x2329, kBet, 0x3009, 'a'}, 0, 0, {1, 1, 1, 1, 0}},
      {"mark after an R closing bracket", {kAlef, '(', kBet, ')', 0x0301, 'a'}, 0, 0, {1, 1, 1, 1, 1, 0}},
      {"TAB in RTL embedding", {'a', kRLE, kAlef, '\t', kBet, kPDF}, 0, 0, {0, 1, 0, 1}},
      {"soft hyphen and ZWJ leave", {'a', 0x00AD, 'b', 0x200D, 'c'}, -1, 0, {0, 0, 0}},
      {"U+0000 is BN", {0x0000, 'a'}, -1, 0, {0}},
      {"empty paragraph", {}, -1, 0, {}},
      {"explicit RTL paragraph", {'a'}, 1, 1, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Resolved r = Resolve(c.text, c.direction);
    EXPECT_EQ(r.paragraphLevel, c.paragraphLevel);
    EXPECT_EQ(r.levels, c.levels);
  }
  // With no strong character the paragraph class is L. A Hebrew letter after digits makes it R.
  EXPECT_EQ(Resolve({}).paragraphClass, BidiClass::L);
  EXPECT_EQ(Resolve({'1', ' ', kAlef}).paragraphClass, BidiClass::R);
  // The soft hyphen and ZWJ are missing from the entries altogether, not just given a level.
  EXPECT_EQ(Resolve({'a', 0x00AD, 'b', 0x200D, 'c'}).codes, (std::vector<uint32_t>{'a', 'b', 'c'}));
}

TEST(BidiLevels, EmbeddingsStopAtLevel125AndPdfsUnwindTheOverflowFirst) {
  // Both depths pass 125. After depth - 125 PDFs, which only unwind the ignored pushes, the level
  // is still 125.
  for (int depth : {130, 200}) {
    SCOPED_TRACE(depth);
    std::vector<uint32_t> text;
    for (int i = 0; i < depth; ++i) text.push_back(i % 2 ? kLRE : kRLE);
    text.push_back('a');
    for (int i = 0; i < depth - 125; ++i) text.push_back(kPDF);
    text.push_back('b');
    text.push_back(kPDF);
    text.push_back('c');
    Resolved r = Resolve(text, 0);
    // a and b sit at 125 (L at an odd level goes to 126); one more PDF pops to 124.
    EXPECT_EQ(r.levels, (Levels{126, 126, 124}));
  }
}

TEST(BidiLevels, BracketStackHolds63Openers) {
  // 63 openers still pair; 64 and 100 pass the limit, so their closers stay unpaired.
  for (int opens : {63, 64, 100}) {
    SCOPED_TRACE(opens);
    std::vector<uint32_t> text{'a'};
    text.insert(text.end(), opens, '(');
    text.push_back('b');
    text.insert(text.end(), opens, ')');
    Resolved r = Resolve(text, 1);
    ASSERT_EQ(r.levels.size(), text.size());
    // Paired, the closing brackets follow the Latin context; unpaired they
    // are neutrals before the RTL end of the paragraph.
    EXPECT_EQ(r.levels.back(), opens == 63 ? 2 : 1);
    // The first opener follows the preceding 'a' at level 2 in every case.
    EXPECT_EQ(r.levels[1], 2);
  }
}

TEST(BidiLevels, EosAtAParagraphEndIsItsOwnLevel) {
  // "a א ." then an RTL paragraph: the full stop stays with the LTR paragraph.
  TokenChain chain({'a', ' ', kAlef, ' ', '.'});
  // A second paragraph token, then Bet, gives 8 entries: the paragraph, five characters, the
  // second paragraph and Bet.
  chain.Append({kBet}, true);
  std::vector<BidiEntry> entries;
  ResolveBidiLevels(Helper(), entries, chain.First());
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries[5].level, 0) << "the full stop";
  EXPECT_EQ(entries[6].level, 1) << "the second paragraph token";
  EXPECT_EQ(entries[7].level, 1);
}

TEST(BidiLevels, UnmatchedIsolateTakesEosFromTheParagraph) {
  // An RLI without its PDI: the "!" between Hebrew and the RLI must not take
  // R from the isolate's content; it ends on the paragraph's L.
  Resolved r = Resolve({kAlef, '!', kRLI, 'b'}, 0);
  // Alef is at 1, '!' and the RLI are at the paragraph level 0, and 'b' inside the isolate rises
  // from 1 to 2 because it is L at an odd level.
  EXPECT_EQ(r.levels, (Levels{1, 0, 0, 2}));
}

TEST(BidiLevels, OverrideTurnsIsolateControlsStrongButKeepsThemLinked) {
  // Under RLO at level 1, 'a', 'c' and the LRI and PDI all resolve to 1. 'b', inside the isolate,
  // gets 2; the RLO and PDF leave no entry.
  Resolved r = Resolve({kRLO, 'a', kLRI, 'b', kPDI, 'c', kPDF}, 0);
  EXPECT_EQ(r.levels, (Levels{1, 1, 2, 1, 1}));
}

TEST(BidiLevels, RunSequenceIteratorWalksItsIntervals) {
  // Intervals are inclusive position ranges, and the iterator steps through every position in them
  // in order.
  RunSequence seq;
  seq.intervals = {{2, 3}, {7, 7}, {9, 10}};
  std::vector<int32_t> walked;
  for (auto it = seq.Begin(); it != seq.End(); it.Next()) walked.push_back(it.Position());
  EXPECT_EQ(walked, (std::vector<int32_t>{2, 3, 7, 9, 10}));
  // Find returns an iterator at a position the sequence holds, or End for one it does not;
  // Previous from the first position also gives End.
  auto it = seq.Find(9);
  EXPECT_EQ(it.Previous().Position(), 7);
  EXPECT_EQ(it.Previous().Position(), 3);
  EXPECT_TRUE(seq.Find(5) == seq.End());
  EXPECT_TRUE(seq.Find(2).Previous() == seq.End());
}

}  // namespace
}  // namespace kavo::lumo::lib
