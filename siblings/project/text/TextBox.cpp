/*
 * Holds a text box's tokens and formats and answers its plain text and its size. Tokens are
 * appended one at a time, each linked both ways to the one before it, and every format they use is
 * kept in the box's format list, which keeps alive the formats that tokens hold only weakly. Width
 * and height come from the frame in wrapping modes, from the bounds the text engine reported for
 * point text, or else from an estimate over the tokens. Any append drops the reported bounds.
 */
#include "siblings/project/text/TextBox.h"

#include <algorithm>
#include <cmath>

namespace kavo::project {

TextBox::TextBox(const TextBox& other)
    : mode_(other.mode_),
      minX_(other.minX_),
      minY_(other.minY_),
      maxX_(other.maxX_),
      maxY_(other.maxY_),
      laidOut_(other.laidOut_),
      laidOutWidth_(other.laidOutWidth_),
      laidOutHeight_(other.laidOutHeight_),
      topIndentation_(other.topIndentation_),
      bottomIndentation_(other.bottomIndentation_),
      verticalAlignment_(other.verticalAlignment_),
      editing_(other.editing_),
      preEdit_(other.preEdit_),
      preEditFormat_(other.preEditFormat_),
      formats_(other.formats_) {
  // Taken before the walk so the cursor can be matched by identity to a source token and moved
  // onto its copy; a cursor on no token of `other` stays empty.
  const auto cursor = other.Cursor();
  for (const auto& token : other.tokens_) {
    // The formats were copied above, so Append finds each one already listed and adds none; the
    // copied tokens point at the same format objects as the source.
    Append(token->Kind(), token->Character(), token->OwnFormat());
    TextToken& copy = *tokens_.back();
    copy.SetAlignment(token->Alignment());
    copy.SetIndentations(token->LeftIndentation(), token->RightIndentation(), token->FirstLineIndentation());
    copy.SetSpacing(token->SpaceBefore(), token->SpaceAfter());
    if (token == cursor) cursor_ = tokens_.back();
  }
  // Append cleared the flag for every token; the copied laid-out size still describes the same
  // text.
  laidOut_ = other.laidOut_;
}

std::shared_ptr<TextBox> TextBox::FromText(const std::wstring& text, std::shared_ptr<TextTokenFormat> format) {
  auto box = std::make_shared<TextBox>();
  // An empty string yields just this line start; "ab\nc" yields five tokens: line start, a, b,
  // line start, c.
  box->Append(TextTokenLineStart, 0, format);
  for (const wchar_t c : text) {
    if (c == L'\n')
      box->Append(TextTokenLineStart, 0, format);
    else
      box->Append(TextTokenCharacter, c, format);
  }
  return box;
}

// For example (10, 0, 2, 5) gives x from 2 to 10 and y from 0 to 5.
void TextBox::SetBounds(float minX, float minY, float maxX, float maxY) {
  minX_ = std::min(minX, maxX);
  maxX_ = std::max(minX, maxX);
  minY_ = std::min(minY, maxY);
  maxY_ = std::max(minY, maxY);
}

std::wstring TextBox::Text() const {
  std::wstring text;
  bool first = true;
  for (const auto& token : tokens_) {
    // The first token's line start adds nothing, so the output of FromText reads back as its
    // input; every later line start becomes one '\n'.
    if (token->Kind() == TextTokenLineStart) {
      if (!first) text += L'\n';
    } else {
      text += token->Character();
    }
    first = false;
  }
  return text;
}

void TextBox::SetLaidOutBounds(float minX, float minY, float maxX, float maxY) {
  laidOut_ = true;
  // The absolute values make the corner order irrelevant; an infinite extent leaves the box
  // without laid-out bounds.
  laidOutWidth_ = std::max(0.0f, std::abs(maxX - minX));
  laidOutHeight_ = std::max(0.0f, std::abs(maxY - minY));
  if (!std::isfinite(laidOutWidth_) || !std::isfinite(laidOutHeight_)) laidOut_ = false;
}

void TextBox::Append(int kind, wchar_t character, const std::shared_ptr<TextTokenFormat>& format) {
  laidOut_ = false;
  // A linear search keeps each format listed once; a null format is never listed.
  if (format && std::find(formats_.begin(), formats_.end(), format) == formats_.end()) formats_.push_back(format);
  auto token = std::make_shared<TextToken>(kind, character, format);
  if (!tokens_.empty()) {
    // Next owns the token after it and Previous is weak, so the list and the chain both keep the
    // new token.
    tokens_.back()->SetNext(token);
    token->SetPrevious(tokens_.back());
  }
  tokens_.push_back(std::move(token));
}

std::shared_ptr<TextTokenFormat> TextBox::TextFormat(
    const std::wstring& family, const std::wstring& fullName, const std::wstring& postScriptName, int32_t size,
    const KavoColor& color, std::vector<TextTokenFormat::Outline> outlines, float horizontalScale, float verticalScale,
    TextTokenFormat::CapitalizationType capitalization, TextTokenFormat::ScriptType script, bool underline,
    bool strikeThrough, float lineSpacing, float tracking, float baselineShift, TextTokenFormat::StrokeLocation stroke) {
  auto format = std::make_shared<TextTokenFormat>(size, family, color);
  format->SetFullName(fullName);
  format->SetPostScriptName(postScriptName);
  format->SetOutlines(std::move(outlines));
  format->SetHorizontalScale(horizontalScale);
  format->SetVerticalScale(verticalScale);
  format->SetCapitalization(capitalization);
  format->SetScript(script);
  format->SetUnderline(underline);
  format->SetStrikeThrough(strikeThrough);
  format->SetLineSpacing(lineSpacing);
  format->SetTracking(tracking);
  format->SetBaselineShift(baselineShift);
  format->SetStroke(stroke);
  // Listed without a search: the format was just made, so it cannot be there already.
  formats_.push_back(format);
  return format;
}

namespace {
float SizeOf(const std::shared_ptr<TextTokenFormat>& format) {
  return format ? static_cast<float>(format->Size()) : 0.0f;
}
}  // namespace

float TextBox::Width() const {
  if (mode_ != TextBoxPoint) return maxX_ - minX_;
  if (laidOut_) return laidOutWidth_;
  // Before layout each character counts half its own format's size, and a line start begins a new
  // line: with size 48, "ab\nc" gives 48 for the first line and 24 for the second, so the width is
  // 48.
  float widest = 0.0f, line = 0.0f;
  for (const auto& token : tokens_) {
    if (token->Kind() == TextTokenLineStart) {
      line = 0.0f;
    } else {
      line += 0.5f * SizeOf(token->OwnFormat());
      widest = std::max(widest, line);
    }
  }
  return widest;
}

float TextBox::Height() const {
  if (mode_ != TextBoxPoint) return maxY_ - minY_;
  if (laidOut_) return laidOutHeight_;
  // Each line start closes the line before it and opens one as tall as its Format, which for a
  // line start before a character is that character's; characters raise the line to their own
  // size. Lines in sizes 48 and 24 give 72, and text without any line start gives 0.
  float total = 0.0f, line = 0.0f;
  bool open = false;
  for (const auto& token : tokens_) {
    if (token->Kind() == TextTokenLineStart) {
      total += line;
      line = SizeOf(token->Format());
      open = true;
    } else {
      line = std::max(line, SizeOf(token->OwnFormat()));
    }
  }
  return open ? total + line : total;
}

}  // namespace kavo::project
