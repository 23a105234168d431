// TextBoxLayout over real fonts, with widths checked against HarfBuzz run
// directly on a face of the test's own: wrapping, alignment and
// justification, bidi run order (BidiCharacterTest.txt's order field),
// composed text, the cursor, and bad input in bounded work.
#include <gtest/gtest.h>

#include <cfloat>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/text/BidiLevels.h"
#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/TextBoxLayout.h"
#include "siblings/lumofactory/FontFactory.h"
#include "siblings/project/properties/ChangeObserver.h"
#include "siblings/project/text/TextBox.h"
#include "tests/lumolib/text/support/FixtureFonts.h"
#include "tests/lumolib/text/support/GlyphOutlines.h"
#include "tests/lumolib/text/support/HarfBuzzOracle.h"

namespace {

using kavo::lumo::lib::FreeTypeFont;
using kavo::lumo::lib::TextBoxLayout;
using kavo::lumo::lib::TextLine;
using kavo::lumo::lib::TextParagraph;
using kavo::lumo::lib::TextRun;
using kavo::project::TextBox;
using kavo::project::TextToken;
using kavo::project::TextTokenFormat;

const std::string& LayoutDejaVu() {
  static const std::string path = pendrel::test::DejaVuFontPath("DejaVuSans.ttf");
  return path;
}

std::shared_ptr<FreeTypeFont> LayoutFont() {
  return kavo::lumo::CreateFreeTypeFont(pendrel::test::MakeFontCache({LayoutDejaVu()}), 4096);
}

std::shared_ptr<TextTokenFormat> LayoutFormat(int32_t size = 20) {
  auto format = TextTokenFormat::Create(size, L"DejaVu Sans");
  format->SetPostScriptName(L"DejaVuSans");
  format->SetFullName(L"DejaVu Sans");
  return format;
}

// A box over `text` ('\n' starts a paragraph) `width` wide and 400 high.
std::shared_ptr<TextBox> LayoutBox(const std::u32string& text, const std::shared_ptr<TextTokenFormat>& format,
                                   int mode, float width) {
  auto box = TextBox::FromText(std::wstring(text.begin(), text.end()), format);
  box->SetMode(mode);
  box->SetBounds(0.0f, 0.0f, width, 400.0f);
  return box;
}

std::u32string LayoutRunText(const TextRun& run) {
  std::u32string text;
  for (auto t = run.firstToken; t && t != run.endToken; t = t->Next())
    text += t->Kind() == kavo::project::TextTokenLineStart ? U'\n' : static_cast<char32_t>(t->Character());
  return text;
}

std::u32string LayoutLineText(const TextLine& line) {
  std::u32string text;
  for (const TextRun& run : line.runs) text += LayoutRunText(run);
  return text;
}

std::vector<std::u32string> LayoutLines(const TextBoxLayout& layout) {
  std::vector<std::u32string> lines;
  for (const TextParagraph& p : layout.paragraphs)
    for (const TextLine& line : p.lines) lines.push_back(LayoutLineText(line));
  return lines;
}

float LayoutOracle(const std::u32string& text) { return pendrel::test::HarfBuzzAdvance(LayoutDejaVu(), 20, text); }

std::u32string LayoutTrimmed(std::u32string text) {
  while (!text.empty() && text.back() == U' ') text.pop_back();
  return text;
}

std::string LayoutNarrow(const std::u32string& text) { return std::string(text.begin(), text.end()); }

TEST(TextBoxLayoutTest, WrapsAtBreakOpportunitiesAsMeasured) {
  auto font = LayoutFont();
  auto format = LayoutFormat();
  struct Row {
    const char* what;
    std::u32string text;
    int mode;
    float width;
    std::vector<std::u32string> lines;
    unsigned size = 20;
  };
  const float twoParts = LayoutOracle(U"aaaa-bbbb-") + 0.5f;
  const std::vector<Row> rows = {
      // More than half fits: the backward search keeps the last fitting part.
      {"backward", U"aaaa-bbbb-cc", 1, twoParts, {U"aaaa-bbbb-", U"cc"}},
      // Less than half fits: forward, still the last fitting part each time.
      {"forward", U"aaaa-bbbb-cccc-dddd-eeee-ffff", 1, twoParts, {U"aaaa-bbbb-", U"cccc-dddd-", U"eeee-ffff"}},
      // Nothing fits: the first opportunity.
      {"first", U"aaaa-bbbb", 1, 10.0f, {U"aaaa-", U"bbbb"}},
      // No opportunity: the word stays whole on a line of its own.
      {"whole", U"xx aaaaaaaaaaaa", 1, 30.0f, {U"xx ", U"aaaaaaaaaaaa"}},
      // Trailing spaces stay on the upper line.
      {"spaces", U"aaa   bbb ccc", 1, LayoutOracle(U"aaa   b"), {U"aaa   ", U"bbb ", U"ccc"}},
      // The point mode never wraps; other modes wrap like the frame.
      {"point", U"aaaa-bbbb cccc dddd", 0, 10.0f, {U"aaaa-bbbb cccc dddd"}},
      {"mode 2", U"aaa bbb", 2, LayoutOracle(U"aaa bb"), {U"aaa ", U"bbb"}},
      {"paragraphs", U"aaa bbb\nccc", 1, LayoutOracle(U"aaa bb"), {U"aaa ", U"bbb", U"ccc"}},
      // Numbers are no break opportunities inside: too wide, they stay whole.
      {"number", U"1,000,000", 2, 150.0f, {U"1,000,000"}, 48},
      {"numbers", U"Total 1,000,000 at 7:30", 2, 150.0f, {U"Total ", U"1,000,000 ", U"at ", U"7:30"}, 48},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto box = LayoutBox(row.text, row.size == 20 ? format : LayoutFormat(static_cast<int32_t>(row.size)), row.mode,
                         row.width);
    const TextBoxLayout layout(*font, box, nullptr);
    const auto lines = LayoutLines(layout);
    ASSERT_EQ(lines.size(), row.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(LayoutNarrow(lines[i]), LayoutNarrow(row.lines[i])) << i;
    }
    // Widths leave trailing spaces out and match HarfBuzz; lines step by
    // the format's line height.
    size_t i = 0;
    for (const TextParagraph& p : layout.paragraphs)
      for (const TextLine& line : p.lines) {
        EXPECT_NEAR(line.Width(), pendrel::test::HarfBuzzAdvance(LayoutDejaVu(), row.size, LayoutTrimmed(row.lines[i])),
                    0.02f)
            << i;
        if (i > 0) {
          EXPECT_GT(line.y, 0.0f);
        }
        ++i;
      }
    if (row.lines.size() == 1 && row.text.find(U' ') == std::u32string::npos) {
      EXPECT_EQ(layout.paragraphs[0].runs.size(), 1u) << "split where it cannot break";
    }
    // Split parts are numbered by position.
    for (const TextParagraph& p : layout.paragraphs)
      for (size_t r = 0; r < p.runs.size(); ++r) EXPECT_EQ(p.runs[r].index, static_cast<int32_t>(r));
  }
}

TEST(TextBoxLayoutTest, AlignmentAndJustificationInAndOutsideTheBox) {
  auto font = LayoutFont();
  auto format = LayoutFormat();
  const std::u32string text = U"aa bb cc dd ee ff gg";
  const float left = 5.0f, right = 7.0f, firstLine = 11.0f;
  const float boxWidth = LayoutOracle(U"aa bb cc ") + left + right + firstLine;
  for (int mode : {1, 0}) {
    for (int32_t alignment = 0; alignment <= 6; ++alignment) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " alignment " + std::to_string(alignment));
      auto box = LayoutBox(text, format, mode, boxWidth);
      box->Tokens()->SetAlignment(alignment);
      box->Tokens()->SetIndentations(left, right, firstLine);
      const TextBoxLayout layout(*font, box, nullptr);
      ASSERT_EQ(layout.paragraphs.size(), 1u);
      const auto& lines = layout.paragraphs[0].lines;
      const bool frame = mode == 1;
      ASSERT_EQ(lines.size(), frame ? 3u : 1u);
      const float avail = frame ? boxWidth - left - right : 0.0f;
      const bool justified = frame && alignment >= 3;
      for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const TextLine& line = lines[i];
        const bool first = i == 0, last = i + 1 == lines.size();
        const float w = LayoutOracle(LayoutTrimmed(LayoutLineText(line)));
        const float room = first ? avail - firstLine : avail;
        const float margin = frame ? left : 0.0f;
        if (justified && (!last || alignment == 6) && line.runs.size() >= 2) {
          // Stretched to the room: the line ends at the right margin.
          EXPECT_NEAR(line.x, margin + (first ? firstLine : 0.0f), 0.01f);
          EXPECT_NEAR(line.x + line.Width(), margin + (first ? firstLine : 0.0f) + room, 0.05f);
          continue;
        }
        EXPECT_NEAR(line.Width(), w, 0.02f);
        // Outside justification 3 to 6 act as 0 to 2 (6 as left).
        float x = 0.0f;
        switch (justified ? alignment : alignment % 3) {
          case 2:
          case 5: x = avail - w + (first && !frame ? firstLine : 0.0f); break;
          case 1:
          case 4: x = (avail - w) * 0.5f + (first ? (frame ? 0.5f : 1.0f) * firstLine : 0.0f); break;
          default: x = first ? firstLine : 0.0f; break;
        }
        if (justified && alignment == 3) x = 0.0f;
        EXPECT_NEAR(line.x, x + margin, 0.02f);
        for (const TextRun& run : line.runs)
          for (const auto& g : run.glyphs) EXPECT_EQ(g.stretch, 1.0f);
      }
    }
  }
  // Right-aligned in the point mode the text ends at 0.
  auto box = LayoutBox(U"aa bb\ncc", format, 0, 100.0f);
  box->Tokens()->SetAlignment(2);
  box->Tokens()->SetIndentations(0.0f, 0.0f, 3.0f);
  const TextBoxLayout layout(*font, box, nullptr);
  ASSERT_EQ(layout.paragraphs.size(), 2u);
  EXPECT_NEAR(layout.paragraphs[0].lines[0].x, 3.0f - LayoutOracle(U"aa bb"), 0.02f);
  // The stretch of justified whitespace: one inner gap takes all the room;
  // a line of one run is not stretched.
  auto justify = LayoutBox(U"aa bb cc\nlonely", format, 1, 200.0f);
  for (auto t = justify->Tokens(); t; t = t->Next()) t->SetAlignment(6);
  const TextBoxLayout stretched(*font, justify, nullptr);
  ASSERT_EQ(stretched.paragraphs.size(), 2u);
  const TextLine& line = stretched.paragraphs[0].lines[0];
  ASSERT_EQ(line.runs.size(), 5u);
  const float gaps = 2.0f * LayoutOracle(U" ");
  const float expected = (200.0f - LayoutOracle(U"aa bb cc") + gaps) / gaps;
  EXPECT_NEAR(line.runs[1].glyphs[0].stretch, expected, 1e-3f);
  EXPECT_NEAR(line.runs[3].glyphs[0].stretch, expected, 1e-3f);
  EXPECT_EQ(line.runs[0].glyphs[0].stretch, 1.0f);
  EXPECT_EQ(stretched.paragraphs[1].lines[0].runs.size(), 1u);
  EXPECT_EQ(stretched.paragraphs[1].lines[0].x, 0.0f);
}

// The whitespace at a wrapped line's logical end comes first in visual order
// on a right-to-left line. Either way it hangs outside the line: the ink (the
// placed glyphs of the other runs) meets the frame's edges as the alignment
// says, the line's width is the ink's, and only inner whitespace stretches.
TEST(TextBoxLayoutTest, InkOfWrappedLinesMeetsTheFrameInBothDirections) {
  auto font = LayoutFont();
  auto format = LayoutFormat(28);
  const float frame = 300.0f;
  const struct {
    const char* what;
    std::u32string text;
  } paragraphs[] = {
      {"latin", U"The quick brown fox jumps over the lazy dog and runs far away"},
      {"hebrew", U"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D6\u05D4 "
                 U"\u05D8\u05E7\u05E1\u05D8 \u05D1\u05E2\u05D1\u05E8\u05D9\u05EA \u05E2\u05DD "
                 U"\u05E7\u05D5 \u05EA\u05D7\u05EA\u05D5\u05DF \u05D0\u05E8\u05D5\u05DA"},
      {"arabic", U"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645\u060C "
                 U"\u0647\u0630\u0627 \u0646\u0635 \u0639\u0631\u0628\u064A \u0637\u0648\u064A\u0644 "
                 U"\u0644\u0644\u0627\u062E\u062A\u0628\u0627\u0631 \u0641\u064A \u0645\u062D\u0631\u0643 "
                 U"\u0627\u0644\u0646\u0635\u0648\u0635 \u0648\u0627\u0644\u062A\u0641\u0627\u0641 "
                 U"\u0627\u0644\u0623\u0633\u0637\u0631"},
  };
  const zytl::matl::ZyMatrix<4, 4, float> identity;
  for (const auto& p : paragraphs)
    for (int32_t alignment : {0, 1, 2, 3, 6}) {
      SCOPED_TRACE(std::string(p.what) + " alignment " + std::to_string(alignment));
      auto box = LayoutBox(p.text, format, 1, frame);
      box->Tokens()->SetAlignment(alignment);
      TextBoxLayout layout(*font, box, nullptr);
      layout.PlaceGlyphs(box, {}, identity, identity, 0, 0);
      ASSERT_EQ(layout.paragraphs.size(), 1u);
      EXPECT_EQ(layout.paragraphs[0].direction, std::string(p.what) == "latin" ? 4 : 5);
      const auto& lines = layout.paragraphs[0].lines;
      ASSERT_GE(lines.size(), 3u);
      for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        const TextLine& line = lines[i];
        const bool last = i + 1 == lines.size();
        float x0 = FLT_MAX, x1 = -FLT_MAX;
        for (const TextRun& run : line.runs)
          for (const auto& g : run.glyphs) {
            if (run.whitespace) continue;
            const float pen = g.transform[12] - g.xOffset;
            x0 = std::min(x0, pen);
            x1 = std::max(x1, pen + g.xAdvance);
          }
        if (!last) {
          // A wrapped line ends in a space, shown at the end its direction
          // gives; it never stretches.
          const TextRun& edge = layout.paragraphs[0].direction == 4 ? line.runs.back() : line.runs.front();
          ASSERT_TRUE(edge.whitespace);
          for (const auto& g : edge.glyphs) EXPECT_EQ(g.stretch, 1.0f);
        }
        // A line of one word is never stretched.
        const bool justified = (alignment == 6 || (alignment == 3 && !last)) && line.runs.size() >= 2;
        if (alignment == 0 || alignment >= 3) {
          EXPECT_NEAR(x0, 0.0f, 0.01f);
        }
        if (justified || alignment == 2) {
          EXPECT_NEAR(x1, frame, 0.01f);
        }
        if (alignment == 1) {
          EXPECT_NEAR((x0 + x1) * 0.5f, frame * 0.5f, 0.01f);
        }
        EXPECT_NEAR(line.Width(), x1 - x0, 0.01f);
      }
    }
}

TEST(TextBoxLayoutTest, LinesReorderRunsByLevel) {
  auto font = LayoutFont();
  auto format = LayoutFormat();
  auto box = LayoutBox(U"abcde", format, 0, 0.0f);
  TextParagraph p;
  p.paragraphToken = box->Tokens();
  std::vector<std::shared_ptr<TextToken>> tokens;
  for (auto t = box->Tokens()->Next(); t; t = t->Next()) tokens.push_back(t);
  const int32_t levels[] = {0, 1, 1, 2, 0};
  for (size_t i = 0; i < 5; ++i) {
    TextRun run;
    run.firstToken = tokens[i];
    run.endToken = i + 1 < 5 ? tokens[i + 1] : nullptr;
    run.level = levels[i];
    p.runs.push_back(run);
  }
  p.BreakLines(*font, FLT_MAX, false);
  ASSERT_EQ(p.lines.size(), 1u);
  std::vector<int32_t> order, visualLevels;
  for (const TextRun& run : p.lines[0].runs) {
    order.push_back(run.index);
    visualLevels.push_back(run.level);
  }
  EXPECT_EQ(order, (std::vector<int32_t>{0, 3, 2, 1, 4}));
  EXPECT_EQ(visualLevels, (std::vector<int32_t>{0, 2, 1, 1, 0}));
}

// BidiCharacterTest.txt: a spread of its lines (the conformance test reads
// them all) whose text DejaVu Sans covers, that end without whitespace (the
// layout leaves trailing whitespace at its resolved level) and whose paragraph
// level the layout finds by itself. The clusters of the laid-out line, in
// visual order, must follow the file's order field.
TEST(TextBoxLayoutTest, VisualClusterOrderFollowsBidiCharacterTest) {
  std::ifstream in("/usr/share/unicode/BidiCharacterTest.txt");
  ASSERT_TRUE(in.good());
  auto font = LayoutFont();
  auto format = LayoutFormat();
  auto& unicode = *font->GetUnicodeHelper();
  std::string line;
  int number = 0, checked = 0;
  while (std::getline(in, line) && checked < 250) {
    ++number;
    if (number % 97 != 0 || line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string f; std::getline(split, f, ';');) fields.push_back(f);
    if (fields.size() < 5) continue;
    std::u32string text;
    std::istringstream codes(fields[0]);
    for (std::string c; codes >> c;) text += static_cast<char32_t>(std::stoul(c, nullptr, 16));
    const int fileLevel = std::stoi(fields[2]);
    std::vector<size_t> order;
    std::istringstream orderField(fields[4]);
    for (std::string o; orderField >> o;) order.push_back(std::stoul(o));
    if (text.empty() || unicode.IsWhitespace(text.back())) continue;
    bool usable = true;
    for (char32_t c : text) {
      const auto cls = unicode.GetBidiClass(c);
      if (cls == kavo::lumo::lib::BidiClass::B || cls == kavo::lumo::lib::BidiClass::WS ||
          cls == kavo::lumo::lib::BidiClass::S)
        usable = false;
    }
    if (!usable) continue;
    std::set<size_t> shown(order.begin(), order.end());
    std::u32string visible;
    for (size_t i = 0; i < text.size(); ++i)
      if (shown.count(i)) visible += text[i];
    if (visible.empty() || !pendrel::test::FontHasCharacters(LayoutDejaVu(), visible)) continue;
    // Isolate controls closing the line go back to the paragraph level
    // with trailing whitespace (L1), which the layout does not do either.
    using kavo::lumo::lib::BidiClass;
    const BidiClass closing = unicode.GetBidiClass(visible.back());
    if (closing == BidiClass::LRI || closing == BidiClass::RLI || closing == BidiClass::FSI ||
        closing == BidiClass::PDI)
      continue;
    auto box = LayoutBox(text, format, 0, 0.0f);
    std::vector<kavo::lumo::lib::BidiEntry> entries;
    kavo::lumo::lib::ResolveBidiLevels(unicode, entries, box->Tokens());
    if (entries.empty() || entries.front().level != fileLevel) continue;
    SCOPED_TRACE("BidiCharacterTest.txt line " + std::to_string(number));
    ++checked;

    std::map<const TextToken*, size_t> indexOf;
    size_t i = 0;
    for (auto t = box->Tokens()->Next(); t; t = t->Next()) indexOf[t.get()] = i++;
    const TextBoxLayout layout(*font, box, nullptr);
    ASSERT_EQ(layout.paragraphs.size(), 1u);
    ASSERT_EQ(layout.paragraphs[0].lines.size(), 1u);
    // Visual cluster sequence: runs in line order, clusters in glyph order.
    std::vector<std::set<size_t>> clusters;
    for (const TextRun& run : layout.paragraphs[0].lines[0].runs) {
      int32_t lastCluster = -1;
      for (const auto& glyph : run.glyphs) {
        if (glyph.clusterIndex == lastCluster) continue;
        lastCluster = glyph.clusterIndex;
        std::set<size_t> members;
        for (const auto& token : run.clusters[static_cast<size_t>(glyph.clusterIndex)].tokens)
          if (shown.count(indexOf[token.get()])) members.insert(indexOf[token.get()]);
        if (!members.empty()) clusters.push_back(members);
      }
    }
    // The file's order, cut into the same clusters.
    size_t at = 0;
    bool same = true;
    for (const auto& members : clusters) {
      for (size_t k = 0; k < members.size(); ++k, ++at)
        same = same && at < order.size() && members.count(order[at]) != 0;
    }
    EXPECT_TRUE(same && at == order.size()) << line;
  }
  EXPECT_GT(checked, 100);
}

TEST(TextBoxLayoutTest, ComposedTextIsShapedWholeAfterTheCursor) {
  auto font = LayoutFont();
  auto format = LayoutFormat();
  auto composing = LayoutFormat(30);
  struct Row {
    const char* what;
    std::u16string preEdit;
    std::u32string shown;
  };
  const std::vector<Row> rows = {
      {"ascii", u"abc", U"xabcyz"},
      {"non-BMP", u"\U00010300\U00010301", U"x\U00010300\U00010301yz"},
      {"with space", u"a b", U"xa byz"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto box = LayoutBox(U"xyz", format, 0, 0.0f);
    const auto cursor = box->Tokens()->Next();
    box->SetCursor(cursor);
    box->SetEditingMode(true);
    box->SetPreEditString(row.preEdit);
    box->SetPreEditFormat(composing);
    const TextBoxLayout layout(*font, box, cursor);
    ASSERT_EQ(layout.paragraphs.size(), 1u);
    ASSERT_EQ(layout.paragraphs[0].lines.size(), 1u);
    const TextLine& line = layout.paragraphs[0].lines[0];
    EXPECT_EQ(LayoutLineText(line), row.shown);
    ASSERT_TRUE(layout.firstPreEditToken && layout.lastPreEditToken);
    EXPECT_EQ(layout.lastPreEditToken->Next(), nullptr);
    EXPECT_EQ(layout.lastPreEditToken->OwnFormat(), composing);
    // Every composed character has its glyphs, the last one too.
    size_t glyphs = 0, composedGlyphs = 0;
    for (const TextRun& run : line.runs) {
      glyphs += run.glyphs.size();
      for (const auto& g : run.glyphs) composedGlyphs += g.format == composing ? 1 : 0;
    }
    const std::u32string composed(row.shown.begin() + 1, row.shown.end() - 2);
    EXPECT_EQ(composedGlyphs, pendrel::test::ShapeWithHarfBuzz(LayoutDejaVu(), 0, 30, composed, false).size());
    EXPECT_EQ(glyphs, composedGlyphs + 3);
    EXPECT_EQ(layout.cursorParagraph, 0);
    // The box keeps its own chain.
    EXPECT_EQ(box->Text(), L"xyz");
    EXPECT_EQ(cursor->Next()->Character(), L'y');
  }
}

TEST(TextBoxLayoutTest, MisplacedSurrogateThrowsAndLeavesTheBoxAlone) {
  auto font = LayoutFont();
  auto format = LayoutFormat();
  // Boost names the unit it stumbled on: the lone surrogate, or what
  // follows a high one.
  const std::pair<std::u16string, const char*> rows[] = {
      {u"a\xD800" u"b", "0x62"},
      {std::u16string(1, u'\xDC01'), "0xdc01"},
      {u"ab\xD83D", "0xd83d"},
      {u"a\xDC00" u"b", "0xdc00"},
  };
  for (const auto& [bad, unit] : rows) {
    auto box = LayoutBox(U"xy", format, 1, 100.0f);
    const auto cursor = box->Tokens()->Next();
    const auto observer = std::make_shared<kavo::project::ChangeObserver>();
    cursor->SetObserver(observer);
    box->SetCursor(cursor);
    box->SetEditingMode(true);
    box->SetPreEditString(bad);
    box->SetPreEditFormat(format);
    const std::string expected =
        std::string("Misplaced UTF-16 surrogate U+") + unit + " encountered while trying to encode UTF-32 sequence";
    try {
      const TextBoxLayout layout(*font, box, cursor);
      ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
    EXPECT_EQ(box->Text(), L"xy");
    EXPECT_EQ(box->TokenCount(), 3u);
    EXPECT_EQ(cursor->Next()->Character(), L'y');
    EXPECT_EQ(observer->NotificationCount(), 0);
  }
}

TEST(TextBoxLayoutTest, CursorParagraphAndLine) {
  auto font = LayoutFont();
  auto format = LayoutFormat();
  const float width = LayoutOracle(U"aa bb") + 0.5f;
  auto box = LayoutBox(U"aa\naa bb cc dd ee\nzz", format, 1, width);
  std::vector<std::shared_ptr<TextToken>> tokens;
  for (auto t = box->Tokens(); t; t = t->Next()) tokens.push_back(t);
  const auto stranger = std::make_shared<TextToken>(kavo::project::TextTokenCharacter, L'q', format);
  struct Row {
    std::shared_ptr<TextToken> cursor;
    int32_t paragraph, line;
  };
  const std::vector<Row> rows = {
      // "aa" / "aa bb " "cc dd " "ee" / "zz"
      {nullptr, -1, 0},   {stranger, -1, 0},  {tokens[0], 0, 0},  {tokens[2], 0, 0},
      {tokens[3], 1, 0},  {tokens[4], 1, 0},  {tokens[13], 1, 1}, {tokens[15], 1, 1},
      {tokens[16], 1, 2}, {tokens[17], 1, 2}, {tokens[18], 2, 0}, {tokens[19], 2, 0},
  };
  for (const Row& row : rows) {
    const TextBoxLayout layout(*font, box, row.cursor);
    ASSERT_EQ(layout.paragraphs.size(), 3u);
    ASSERT_EQ(layout.paragraphs[1].lines.size(), 3u);
    EXPECT_EQ(layout.cursorParagraph, row.paragraph);
    if (row.paragraph >= 0) {
      EXPECT_EQ(layout.cursorLine, row.line);
    }
  }
}

TEST(TextBoxLayoutTest, SmallCapitalsCutRunsAtLoweredLetters) {
  auto font = LayoutFont();
  auto format = LayoutFormat();
  format->SetCapitalization(TextTokenFormat::CapitalizationSmallCapitals);
  struct Row {
    std::u32string text;
    size_t runs;
  };
  for (const Row& row : std::vector<Row>{{U"aB", 2}, {U"a\u0301b", 1}, {U"ABc", 2}, {U"1a", 2}}) {
    const TextBoxLayout layout(*font, LayoutBox(row.text, format, 0, 0.0f), nullptr);
    ASSERT_EQ(layout.paragraphs.size(), 1u);
    EXPECT_EQ(layout.paragraphs[0].runs.size(), row.runs) << LayoutNarrow(row.text);
  }
}

TEST(TextBoxLayoutTest, HeightsAndVerticalOffset) {
  auto font = LayoutFont();
  auto format = LayoutFormat();
  auto box = LayoutBox(U"ab\n\ncd", format, 1, 300.0f);
  box->SetIndentations(10.0f, 20.0f);
  const TextBoxLayout layout(*font, box, nullptr);
  ASSERT_EQ(layout.paragraphs.size(), 3u);
  // The empty paragraph's line has the format's height and no descent.
  const TextLine& empty = layout.paragraphs[1].lines[0];
  EXPECT_EQ(empty.Ascent(), 20.0f);
  EXPECT_EQ(empty.Descent(), 0.0f);
  const TextLine& first = layout.paragraphs[0].lines[0];
  const TextLine& last = layout.paragraphs[2].lines[0];
  EXPECT_EQ(empty.y, 20.0f);
  EXPECT_GT(last.y, empty.y);
  const float height = first.Ascent() + last.y + last.Descent();
  EXPECT_FLOAT_EQ(layout.TextHeight(), height);
  const float a = first.Ascent();
  const std::pair<TextBox::TextAlignment, float> cases[] = {
      {TextBox::AlignTop, 400.0f - 10.0f - a},
      {TextBox::AlignMiddle, 20.0f + height * 0.5f + (400.0f - 30.0f) * 0.5f - a},
      {TextBox::AlignBottom, 20.0f + height - a},
  };
  for (const auto& [alignment, offset] : cases) {
    box->SetVerticalAlignment(alignment);
    EXPECT_FLOAT_EQ(layout.VerticalOffset(*box), offset);
  }
  box->SetMode(0);
  EXPECT_EQ(layout.VerticalOffset(*box), 0.0f);

  // An empty text: no paragraphs, and the offset counts 12 for the ascent.
  auto nothing = std::make_shared<TextBox>();
  nothing->SetMode(1);
  nothing->SetBounds(0.0f, 0.0f, 100.0f, 50.0f);
  const TextBoxLayout none(*font, nothing, nullptr);
  EXPECT_TRUE(none.paragraphs.empty());
  EXPECT_EQ(none.TextHeight(), 0.0f);
  EXPECT_EQ(none.VerticalOffset(*nothing), 50.0f - 12.0f);
}

TEST(TextBoxLayoutTest, BadInputStaysBounded) {
  auto font = LayoutFont();
  auto format = LayoutFormat();
  // A text whose first token is a character is laid out as one plain
  // paragraph; the box is not touched.
  auto bare = std::make_shared<TextBox>();
  for (wchar_t c : std::wstring(L"ab cd")) bare->Append(kavo::project::TextTokenCharacter, c, format);
  bare->SetMode(1);
  bare->SetBounds(0.0f, 0.0f, LayoutOracle(U"ab c"), 100.0f);
  {
    const TextBoxLayout layout(*font, bare, nullptr);
    ASSERT_EQ(layout.paragraphs.size(), 1u);
    EXPECT_EQ(layout.paragraphs[0].alignment, 0);
    EXPECT_EQ(LayoutNarrow(LayoutLines(layout)[0]), "ab ");
    EXPECT_EQ(bare->Tokens()->Previous(), nullptr);
    EXPECT_EQ(bare->TokenCount(), 5u);
  }
  // Zero and negative widths: one piece per opportunity.
  for (float width : {0.0f, -50.0f}) {
    const TextBoxLayout layout(*font, LayoutBox(U"ab cd-ef", format, 1, width), nullptr);
    const auto lines = LayoutLines(layout);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(LayoutNarrow(lines[2]), "ef");
  }
  // A long word without opportunities stays one run on one line.
  {
    const TextBoxLayout layout(*font, LayoutBox(std::u32string(100000, U'a'), format, 1, 50.0f), nullptr);
    ASSERT_EQ(layout.paragraphs[0].lines.size(), 1u);
    EXPECT_EQ(layout.paragraphs[0].runs.size(), 1u);
  }
  // A long run with an opportunity every few characters in a narrow box:
  // every line holds what fits, as measured.
  {
    std::u32string text;
    for (int i = 0; i < 2000; ++i) text += U"ab-";
    const float width = LayoutOracle(U"ab-ab-") + 0.5f;
    const TextBoxLayout layout(*font, LayoutBox(text, format, 1, width), nullptr);
    const auto lines = LayoutLines(layout);
    ASSERT_EQ(lines.size(), 1000u);
    for (const auto& l : lines) ASSERT_EQ(LayoutNarrow(l), "ab-ab-");
  }
}

}  // namespace
