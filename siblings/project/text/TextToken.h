#pragma once
// One element of a text box's token list: a character or the start of a line.
#include <memory>

#include "siblings/project/text/TextTokenFormat.h"

namespace kavo::project {

enum TextTokenKind : int {
  TextTokenCharacter = 0,
  TextTokenLineStart = 1,
};

class TextToken {
 public:
  TextToken(int kind, wchar_t character, const std::shared_ptr<TextTokenFormat>& format)
      : kind_(kind), character_(character), format_(format) {}

  int Kind() const { return kind_; }
  // The character of a character token; 0 for a line start.
  wchar_t Character() const { return character_; }

  // The token's format; empty when the format is gone. A line start that is
  // followed by a character answers with that character's format, which is
  // the one the line is set in.
  std::shared_ptr<TextTokenFormat> Format() const;
  std::shared_ptr<TextTokenFormat> OwnFormat() const { return format_.lock(); }
  void SetFormat(const std::shared_ptr<TextTokenFormat>& format) { format_ = format; }

  // The next token; empty after the last one. The text box owns the tokens,
  // so a long text is not destroyed through a chain of links.
  std::shared_ptr<TextToken> Next() const { return next_.lock(); }
  void SetNext(const std::shared_ptr<TextToken>& next) { next_ = next; }
  // The token before; empty for the first one.
  std::shared_ptr<TextToken> Previous() const { return previous_.lock(); }
  void SetPrevious(const std::shared_ptr<TextToken>& previous) { previous_ = previous; }

 private:
  int kind_;
  wchar_t character_;
  std::weak_ptr<TextTokenFormat> format_;
  std::weak_ptr<TextToken> next_;
  std::weak_ptr<TextToken> previous_;
};

}  // namespace kavo::project
