/*
 * Builds a text box's layout from its token chain. Bidi levels are resolved over the chain, and
 * each paragraph's tokens are grouped into runs wherever the whitespace class, the format or the
 * embedding level changes; input-method text is spliced in after the cursor as tokens the layout
 * owns. Each paragraph then breaks its runs into lines. Lines get baselines from top to bottom,
 * and their horizontal offsets come from alignment and indentation, with gaps stretched in
 * justified frame text. Last, the cursor's paragraph and line are looked up. TextHeight and
 * VerticalOffset read the finished lines.
 */
#include "modules/lumo/lumolib/text/TextBoxLayout.h"

#include <boost/regex/pending/unicode_iterator.hpp>
#include <cfloat>

#include "modules/lumo/lumolib/text/BidiLevels.h"
#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/UnicodeHelper.h"

namespace kavo::lumo::lib {

using project::TextBox;
using project::TextToken;
using project::TextTokenFormat;

namespace {

// The token's character as a code point, the form every UnicodeHelper query here takes.
uint32_t CodeOf(const TextToken& token) { return static_cast<uint32_t>(token.Character()); }

// The whitespace class of a paragraph's first run, or of the run after
// composed text: a break or the text's end counts as whitespace.
bool OpensBlank(UnicodeHelper& unicode, const std::shared_ptr<TextToken>& first) {
  return !first || first->Kind() == project::TextTokenLineStart || unicode.IsWhitespace(CodeOf(*first));
}

// A lowercase letter with an uppercase form (special casing or a different ToUpper result), which
// small capitals set smaller.
bool IsLowered(UnicodeHelper& unicode, uint32_t p) {
  return unicode.GetGeneralCategory(p) == GeneralCategory::Ll &&
         (unicode.HasSpecialCasing(p) || unicode.ToUpper(p) != p);
}

// Nonspacing, spacing-combining and enclosing marks.
bool IsMark(GeneralCategory category) {
  return category == GeneralCategory::Mn || category == GeneralCategory::Mc || category == GeneralCategory::Me;
}

// Whether `t` cannot share a run with one that starts at `r`.
bool FormatChanges(UnicodeHelper& unicode, const TextToken& r, const TextToken& t) {
  const auto fr = r.Format();
  const auto ft = t.Format();
  // A token without a format splits from one with a format; two tokens without formats never split
  // here.
  if (!fr || !ft) return static_cast<bool>(fr) != static_cast<bool>(ft);
  if (fr->FontFamily() != ft->FontFamily() || fr->FullName() != ft->FullName() || fr->Size() != ft->Size() ||
      fr->Script() != ft->Script())
    return true;
  // Small capitals set lowercase letters smaller, so they need runs of their own.
  const bool smallR = fr->Capitalization() == TextTokenFormat::CapitalizationSmallCapitals;
  const bool smallT = ft->Capitalization() == TextTokenFormat::CapitalizationSmallCapitals;
  // Both in small capitals: split only where being lowered changes, and a mark never splits from
  // the run before it. Example: for "Ab", r = 'A' is not lowered and t = 'b' is, so 'b' opens a
  // new run.
  if (smallR && smallT)
    return IsLowered(unicode, CodeOf(r)) != IsLowered(unicode, CodeOf(t)) &&
           !IsMark(unicode.GetGeneralCategory(CodeOf(t)));
  // Only one side is in small capitals: a lowered letter on that side splits the run.
  if (smallT) return IsLowered(unicode, CodeOf(t));
  if (smallR) return IsLowered(unicode, CodeOf(r));
  return false;
}

TextRun MakeRun(std::shared_ptr<TextToken> first, bool whitespace, int32_t level) {
  TextRun run;
  run.firstToken = std::move(first);
  run.whitespace = whitespace;
  run.level = level;
  return run;
}

}  // namespace

TextBoxLayout::TextBoxLayout(FreeTypeFont& font, const std::shared_ptr<TextBox>& box,
                             const std::shared_ptr<TextToken>& cursor) {
  // With no box nothing is laid out, but the cursor lookup still resets cursorParagraph to -1.
  if (!box) {
    LocateCursor(cursor);
    return;
  }
  const bool frame = box->Mode() == project::TextBoxFrame;
  UnicodeHelper& unicode = *font.GetUnicodeHelper();

  std::shared_ptr<TextToken> first = box->Tokens();
  if (first && first->Kind() != project::TextTokenLineStart) {
    // Text must open with a paragraph: a plain one is put in front, linked
    // forwards only so the box does not see it.
    auto opening = std::make_shared<TextToken>(project::TextTokenLineStart, 0, nullptr);
    opening->SetNext(first);
    ownTokens_.push_back(opening);
    first = opening;
  }
  std::vector<BidiEntry> entries;
  if (first) ResolveBidiLevels(unicode, entries, first);

  // Composition is spliced only while editing with a non-empty pre-edit string, and only at the
  // box's cursor.
  const std::shared_ptr<TextToken> composeAt =
      box->IsEditingMode() && !box->PreEditString().empty() ? box->Cursor() : nullptr;
  // `previous` is the level that decides a level change. After a break it takes the level of the
  // token following it, so the paragraph's first run does not split again on that token.
  int32_t previous = entries.empty() ? 0 : entries.front().level;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::shared_ptr<TextToken>& t = entries[i].token;
    const int32_t b = entries[i].level;
    // The next entry's level, or this entry's own level at the end.
    const int32_t after = i + 1 < entries.size() ? entries[i + 1].level : b;
    int32_t nextPrevious = b;
    if (t->Kind() == project::TextTokenLineStart) {
      // A break closes the previous paragraph. Its last run ends at this break, or is dropped when
      // it opened on no token, which happens when a break follows a break.
      if (!paragraphs.empty()) {
        std::vector<TextRun>& runs = paragraphs.back().runs;
        if (!runs.back().firstToken)
          runs.pop_back();
        else
          runs.back().endToken = t;
      }
      TextParagraph& p = paragraphs.emplace_back();
      p.paragraphToken = t;
      p.alignment = t->Alignment();
      // 4 for an even paragraph level, 5 for an odd one.
      p.direction = (b & 1) + 4;
      const auto next = t->Next();
      // Each paragraph opens with a run starting at the token after the break and at that token's
      // level. When the text ends there, the run has no first token and counts as whitespace.
      p.runs.push_back(MakeRun(next, OpensBlank(unicode, next), after));
      nextPrevious = after;
    } else {
      std::vector<TextRun>& runs = paragraphs.back().runs;
      TextRun& r = runs.back();
      // A run that has no first token never splits on format.
      const bool formatChanged = r.firstToken && FormatChanges(unicode, *r.firstToken, *t);
      const bool w = unicode.IsWhitespace(CodeOf(*t));
      // The run's own first token is excluded, so the token that opened a run cannot split it
      // again.
      const bool levelChanged = b != previous && t != r.firstToken;
      if (w != r.whitespace || formatChanged || levelChanged) {
        r.endToken = t;
        runs.push_back(MakeRun(t, w, b));
      }
    }
    // Called after the cursor token is handled, so the composition follows it; later tokens go on
    // in the run InsertPreEdit leaves last.
    if (composeAt && t == composeAt) InsertPreEdit(*box, t, after, unicode);
    previous = nextPrevious;
  }
  // Text ending in a break leaves a run with no token, which is dropped.
  if (!paragraphs.empty() && !paragraphs.back().runs.back().firstToken) paragraphs.back().runs.pop_back();

  // Point text never wraps.
  const float width = box->Mode() == project::TextBoxPoint ? FLT_MAX : box->Width();
  for (TextParagraph& p : paragraphs) p.BreakLines(font, width, frame);

  float y = 0.0f;
  bool firstOfText = true;
  for (size_t pi = 0; pi < paragraphs.size(); ++pi) {
    TextParagraph& p = paragraphs[pi];
    const TextToken& t = *p.paragraphToken;
    // Outside frame mode avail is 0, so offsets are taken from the origin: right-aligned lines get
    // x = -w and centred ones -w/2.
    const float avail = frame ? box->Width() - t.LeftIndentation() - t.RightIndentation() : 0.0f;
    // Alignments 3 to 6 justify, and only in frame mode. Lines that are not stretched fall back to
    // right (5), centre (4) or left.
    const bool justify = frame && p.alignment >= 3 && p.alignment <= 6;
    // Space before is skipped for the first paragraph; space after is added after every paragraph.
    if (pi > 0) y += t.SpaceBefore();
    for (TextLine& line : p.lines) {
      // The text's first line sits at y = 0. Each later line moves down by its own tallest run's
      // line height, or by its default height when it holds no text.
      if (!firstOfText) {
        float height = 0.0f;
        for (const TextRun& run : line.runs) height = std::max(height, run.lineHeight);
        y += line.HoldsNoText() ? line.defaultHeight : height;
      }
      firstOfText = false;
      line.y = y;
    }
    if (p.lines.empty()) continue;
    const float firstY = p.lines.front().y;
    const float lastY = p.lines.back().y;
    const float indent = t.FirstLineIndentation();
    for (TextLine& line : p.lines) {
      if (line.runs.empty()) continue;
      // A line counts as first when its y equals the first line's.
      const bool firstLine = line.y == firstY;
      const float w = line.Width();
      if (!justify) {
        if (p.alignment == 2 || p.alignment == 5) {
          line.x = avail - w;
          // A right-aligned first line gets the indent only in point mode; a centred one gets half
          // of it in frame mode and all of it in point mode.
          if (firstLine && !frame) line.x += indent;
        } else if (p.alignment == 1 || p.alignment == 4) {
          line.x = (avail - w) * 0.5f;
          if (firstLine) line.x += frame ? indent * 0.5f : indent;
        } else if (firstLine) {
          line.x = indent;
        }
        if (frame) line.x += t.LeftIndentation();
        continue;
      }
      const float room = firstLine ? avail - indent : avail;
      // The last line is not stretched unless the alignment is 6, and neither is a line with fewer
      // than two runs.
      const bool stretched = !((line.y == lastY && p.alignment != 6) || line.runs.size() < 2);
      if (stretched) {
        // The whitespace at the line's logical end is shown first on a
        // right-to-left line: it is no gap either, and stays unstretched.
        const std::vector<bool> trailing = line.TrailingWhitespace();
        float gaps = 0.0f;
        for (size_t r = 0; r < line.runs.size(); ++r)
          if (line.runs[r].whitespace && !trailing[r]) gaps += line.runs[r].Width();
        if (gaps > 0.0f) {
          // Gaps grow so that the line gains the room left over. Example: room 100, w 90 and gaps
          // 10 give (10 + 10) / 10 = 2, so each gap doubles. When w exceeds room the factor is 1.
          const float stretch = (std::max(0.0f, room - w) + gaps) / gaps;
          for (size_t r = 0; r < line.runs.size(); ++r)
            if (line.runs[r].whitespace && !trailing[r])
              for (LayoutGlyph& glyph : line.runs[r].glyphs) glyph.stretch = stretch;
        }
        if (firstLine) line.x += indent;
      } else if (p.alignment == 5) {
        line.x = avail - w;
      } else if (p.alignment == 4) {
        line.x = (avail - w) * 0.5f + (firstLine ? indent * 0.5f : 0.0f);
      }
      line.x += t.LeftIndentation();
    }
    y += t.SpaceAfter();
  }

  LocateCursor(cursor);
}

void TextBoxLayout::InsertPreEdit(const TextBox& box, const std::shared_ptr<TextToken>& at, int32_t level,
                                  UnicodeHelper& unicode) {
  // Decoded whole first: a misplaced surrogate throws before anything is made.
  const std::u16string& text = box.PreEditString();
  using Decoder = boost::u16_to_u32_iterator<std::u16string::const_iterator, uint32_t>;
  const std::vector<uint32_t> codes(Decoder(text.begin(), text.begin(), text.end()),
                                    Decoder(text.end(), text.begin(), text.end()));
  std::vector<TextRun>& runs = paragraphs.back().runs;
  // The last composed token: composed tokens link only to one another.
  std::shared_ptr<TextToken> previous;
  for (const uint32_t c : codes) {
    auto token = TextToken::CreateCharacter(static_cast<wchar_t>(c), box.PreEditFormat());
    ownTokens_.push_back(token);
    const bool e = unicode.IsWhitespace(c);
    if (previous) {
      previous->SetNext(token);
    } else {
      // The run holding the cursor ends at the token after the cursor, and the composition opens a
      // new run. A run with no first token is reused instead.
      if (runs.back().firstToken) {
        runs.back().endToken = at->Next();
        runs.emplace_back();
      }
      runs.back() = MakeRun(token, e, level);
      firstPreEditToken = token;
    }
    // For the first code, e equals the new run's whitespace flag, so composed runs split only
    // between later codes, and only on the whitespace class, all at `level`.
    if (e != runs.back().whitespace) {
      runs.back().endToken = token;
      runs.push_back(MakeRun(token, e, level));
    }
    previous = token;
  }
  lastPreEditToken = previous;
  // The composed chain ends at its last token: the run reads to the end of
  // it, so the last composed character is shown too.
  runs.back().endToken = nullptr;
  // The box's text resumes at the cursor's next token in a fresh run, which the main loop then
  // extends.
  const auto next = at->Next();
  runs.push_back(MakeRun(next, OpensBlank(unicode, next), level));
}

float TextBoxLayout::TextHeight() const {
  if (paragraphs.empty() || paragraphs.back().lines.empty() || paragraphs.front().lines.empty()) return 0.0f;
  const TextLine& last = paragraphs.back().lines.back();
  // The first line's ascent, plus the last baseline's depth below the first, plus the last line's
  // descent. Example: 10 + 40 + 4 = 54.
  return paragraphs.front().lines.front().Ascent() + last.y + last.Descent();
}

float TextBoxLayout::VerticalOffset(const TextBox& box) const {
  // Point text has its first baseline at the box origin.
  if (box.Mode() == project::TextBoxPoint) return 0.0f;
  const float a = !paragraphs.empty() && !paragraphs.back().lines.empty() && !paragraphs.front().lines.empty()
                      ? paragraphs.front().lines.front().Ascent()
                      : kDefaultLineHeight;
  float c = 0.0f;
  // c is the top of the text in the y-up box frame, and subtracting the ascent gives the first
  // baseline. Top places the text at the inner top edge, bottom places it TextHeight above the
  // bottom indentation, and middle centres it in the inner area. Any other alignment gives c = 0.
  switch (box.VerticalAlignment()) {
    case TextBox::AlignTop: c = box.Height() - box.TopIndentation(); break;
    case TextBox::AlignMiddle:
      c = box.BottomIndentation() + TextHeight() * 0.5f +
          (box.Height() - box.TopIndentation() - box.BottomIndentation()) * 0.5f;
      break;
    case TextBox::AlignBottom: c = box.BottomIndentation() + TextHeight(); break;
    default: break;
  }
  return c - a;
}

void TextBoxLayout::LocateCursor(const std::shared_ptr<TextToken>& cursor) {
  // Stays -1 when there is no cursor or it is not found; cursorLine is then left as it was.
  cursorParagraph = -1;
  if (!cursor) return;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    const TextParagraph& p = paragraphs[i];
    // A cursor on a paragraph break is on that paragraph's first line. Any other cursor is
    // searched for among the tokens of every cluster of every line.
    if (p.paragraphToken == cursor) {
      cursorParagraph = static_cast<int32_t>(i);
      cursorLine = 0;
      return;
    }
    for (size_t n = 0; n < p.lines.size(); ++n)
      for (const TextRun& run : p.lines[n].runs)
        for (const GlyphCluster& cluster : run.clusters)
          for (const auto& token : cluster.tokens)
            if (token == cursor) {
              cursorParagraph = static_cast<int32_t>(i);
              cursorLine = static_cast<int32_t>(n);
              return;
            }
  }
}

}  // namespace kavo::lumo::lib
