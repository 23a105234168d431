#pragma once
// The text of a text layer or text clip: a token list with its formats and
// the frame the text is set in.
#include <memory>
#include <string>
#include <vector>

#include "siblings/project/text/TextToken.h"
#include "siblings/project/text/TextTokenFormat.h"

namespace kavo::project {

enum TextBoxMode : int {
  TextBoxPoint = 0,  // lines grow from the anchor
  TextBoxFrame = 1,  // text set inside MinX..MaxX, MinY..MaxY
};

class TextBox {
 public:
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

  // First token; empty for an empty text.
  std::shared_ptr<TextToken> Tokens() const { return tokens_.empty() ? nullptr : tokens_.front(); }
  size_t TokenCount() const { return tokens_.size(); }
  std::wstring Text() const;

  // Appends a token in `format` (added to the box's formats when new).
  void Append(int kind, wchar_t character, const std::shared_ptr<TextTokenFormat>& format);
  const std::vector<std::shared_ptr<TextTokenFormat>>& Formats() const { return formats_; }

  // Size of the text: the frame in frame mode; otherwise the widest line
  // (half the format size per character) by the sum of the line heights.
  float Width() const;
  float Height() const;

 private:
  int mode_ = TextBoxPoint;
  float minX_ = 0.0f;
  float minY_ = 0.0f;
  float maxX_ = 0.0f;
  float maxY_ = 0.0f;
  float topIndentation_ = 0.0f;
  float bottomIndentation_ = 0.0f;
  std::vector<std::shared_ptr<TextTokenFormat>> formats_;
  std::vector<std::shared_ptr<TextToken>> tokens_;
};

}  // namespace kavo::project
