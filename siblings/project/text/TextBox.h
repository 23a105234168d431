#pragma once
// The text of a text layer or text clip: a token list with its formats and
// the frame the text is set in.
#include <memory>
#include <string>
#include <vector>

#include "siblings/project/text/TextToken.h"
#include "siblings/project/text/TextTokenFormat.h"

namespace kavo::project {

class ChangeObserver;
class TextTokenList;

// Other values wrap at the frame width like a frame, without its
// indentation, justification or clipping.
enum TextBoxMode : int {
  TextBoxPoint = 0,  // lines grow from the anchor
  TextBoxFrame = 1,  // text set inside MinX..MaxX, MinY..MaxY
};

class TextBox {
 public:
  // Where the text sits vertically in the frame.
  enum TextAlignment : int32_t { AlignTop = 0, AlignMiddle = 1, AlignBottom = 2 };

  TextBox() = default;
  // Text that is copied shares the formats; tokens are copied.
  TextBox(const TextBox& other);
  TextBox& operator=(const TextBox&) = delete;

  // A line start token at the beginning and after every '\n', one character
  // token per other character, all in `format`.
  static std::shared_ptr<TextBox> FromText(const std::wstring& text, std::shared_ptr<TextTokenFormat> format);

  int Mode() const { return mode_; }
  float MinX() const { return minX_; }
  float MinY() const { return minY_; }
  float MaxX() const { return maxX_; }
  float MaxY() const { return maxY_; }
  void SetMode(int mode) { mode_ = mode; }
  // Corners are put in order.
  void SetBounds(float minX, float minY, float maxX, float maxY);

  float TopIndentation() const { return topIndentation_; }
  float BottomIndentation() const { return bottomIndentation_; }
  void SetIndentations(float top, float bottom) {
    topIndentation_ = top;
    bottomIndentation_ = bottom;
  }

  TextAlignment VerticalAlignment() const { return verticalAlignment_; }
  void SetVerticalAlignment(TextAlignment alignment) { verticalAlignment_ = alignment; }

  // The token the cursor stands on (empty: none), and the text an input
  // method is composing there: UTF-16 as the input method hands it over.
  std::shared_ptr<TextToken> Cursor() const { return cursor_.lock(); }
  void SetCursor(const std::shared_ptr<TextToken>& token) { cursor_ = token; }
  bool IsEditingMode() const { return editing_; }
  void SetEditingMode(bool editing) { editing_ = editing; }
  const std::u16string& PreEditString() const { return preEdit_; }
  void SetPreEditString(std::u16string text) { preEdit_ = std::move(text); }
  std::shared_ptr<TextTokenFormat> PreEditFormat() const { return preEditFormat_; }
  void SetPreEditFormat(std::shared_ptr<TextTokenFormat> format) { preEditFormat_ = std::move(format); }

  // First token; empty for an empty text.
  std::shared_ptr<TextToken> Tokens() const { return tokens_.empty() ? nullptr : tokens_.front(); }
  size_t TokenCount() const { return tokens_.size(); }
  std::wstring Text() const;

  // Appends a token in `format` (added to the box's formats when new).
  void Append(int kind, wchar_t character, const std::shared_ptr<TextTokenFormat>& format);
  const std::vector<std::shared_ptr<TextTokenFormat>>& Formats() const { return formats_; }
  // A new format, kept with the box's formats: the font by family, full
  // name and PostScript name, its size in pixels and colour, outlines,
  // horizontal and vertical scale, capitalization, script, underline,
  // strike-through, line spacing, tracking, baseline shift and where strokes
  // lie.
  std::shared_ptr<TextTokenFormat> TextFormat(const std::wstring& family, const std::wstring& fullName,
                                              const std::wstring& postScriptName, int32_t size, const KavoColor& color,
                                              std::vector<TextTokenFormat::Outline> outlines, float horizontalScale,
                                              float verticalScale, TextTokenFormat::CapitalizationType capitalization,
                                              TextTokenFormat::ScriptType script, bool underline, bool strikeThrough,
                                              float lineSpacing, float tracking, float baselineShift,
                                              TextTokenFormat::StrokeLocation stroke);

  // Told when the token list changes (held weakly).
  std::shared_ptr<ChangeObserver> Observer() const { return observer_.lock(); }
  void SetObserver(const std::shared_ptr<ChangeObserver>& observer) { observer_ = observer; }

  // Size of the text: the frame in every mode that wraps (all but the point
  // mode); otherwise the extent of its lines as the text engine last laid
  // them out, or before any layout the widest line (half the format size
  // per character) by the sum of the line heights.
  float Width() const;
  float Height() const;
  // Where the text engine laid the lines of a point text out (y up), so
  // that its size, and what is placed by it (origin, masks), is that of the
  // drawn text. Cleared when a token is appended.
  void SetLaidOutBounds(float minX, float minY, float maxX, float maxY);
  bool HasLaidOutBounds() const { return laidOut_; }

 private:
  friend class TextTokenList;

  int mode_ = TextBoxPoint;
  float minX_ = 0.0f;
  float minY_ = 0.0f;
  float maxX_ = 0.0f;
  float maxY_ = 0.0f;
  bool laidOut_ = false;
  float laidOutWidth_ = 0.0f;
  float laidOutHeight_ = 0.0f;
  float topIndentation_ = 0.0f;
  float bottomIndentation_ = 0.0f;
  TextAlignment verticalAlignment_ = AlignTop;
  std::weak_ptr<TextToken> cursor_;
  bool editing_ = false;
  std::u16string preEdit_;
  std::shared_ptr<TextTokenFormat> preEditFormat_;
  std::vector<std::shared_ptr<TextTokenFormat>> formats_;
  std::vector<std::shared_ptr<TextToken>> tokens_;
  std::weak_ptr<ChangeObserver> observer_;
};

}  // namespace kavo::project
