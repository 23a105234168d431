#pragma once
// One element of a text box's token list: a character or the start of a line.
#include <cstdint>
#include <memory>

#include "siblings/project/text/TextTokenFormat.h"

namespace kavo::project {

class ChangeObserver;

enum TextTokenKind : int {
  TextTokenCharacter = 0,
  TextTokenLineStart = 1,
};

// How a paragraph's lines sit in the box: 0 left, 1 centred, 2 right, 3 to 5
// justified with the last line left, centred or right, 6 justified throughout.
enum TextTokenAlignment : int32_t {
  TextAlignLeft = 0,
  TextAlignCentre = 1,
  TextAlignRight = 2,
  TextAlignJustifyLeft = 3,
  TextAlignJustifyCentre = 4,
  TextAlignJustifyRight = 5,
  TextAlignJustifyAll = 6,
};

class TextToken {
 public:
  TextToken(int kind, wchar_t character, const std::shared_ptr<TextTokenFormat>& format)
      : kind_(kind), character_(character), format_(format), formatPointer_(format.get()) {}
  // Takes the rest of the chain down one token at a time where this token
  // was its last owner: a long text held only by its head is not destroyed
  // through a recursion as deep as the text.
  ~TextToken();
  TextToken(const TextToken&) = default;
  TextToken& operator=(const TextToken&) = default;

  // A character token in `format`, linked to nothing (see SetFormat).
  static std::shared_ptr<TextToken> CreateCharacter(wchar_t character, const std::shared_ptr<TextTokenFormat>& format);
  // A line start with no format of its own: in front of a character it
  // answers with that character's format.
  static std::shared_ptr<TextToken> CreateParagraph();

  int Kind() const { return kind_; }
  // The character of a character token; 0 for a line start.
  wchar_t Character() const { return character_; }

  // The token's format; empty when the format is gone. A line start that is
  // followed by a character answers with that character's format, which is
  // the one the line is set in.
  std::shared_ptr<TextTokenFormat> Format() const;
  std::shared_ptr<TextTokenFormat> OwnFormat() const { return format_.lock(); }
  // Format without taking a reference (no count changes hands), for walks
  // that read many tokens on one thread; null as Format is empty. Valid
  // while the format lives. Inline: shaping asks once per token.
  TextTokenFormat* FormatPointer() const {
    if (kind_ == TextTokenLineStart) {
      const TextToken* next = NextPointer();
      if (next && next->Kind() == TextTokenCharacter) return next->FormatPointer();
    }
    return format_.expired() ? nullptr : formatPointer_;
  }
  // Stores the format (weakly); a character right after a line start gives
  // that line start the format too. Then notifies the token's observer.
  void SetFormat(const std::shared_ptr<TextTokenFormat>& format);

  // The next token; empty after the last one. The link owns it: whoever
  // holds a token holds the rest of its chain (a shaped run reads its tokens
  // through its first one).
  std::shared_ptr<TextToken> Next() const { return next_; }
  // Next without taking a reference, for walks that read many tokens.
  TextToken* NextPointer() const { return next_.get(); }
  void SetNext(const std::shared_ptr<TextToken>& next) { next_ = next; }
  // The token before; empty for the first one.
  std::shared_ptr<TextToken> Previous() const { return previous_.lock(); }
  void SetPrevious(const std::shared_ptr<TextToken>& previous) { previous_ = previous; }

  // Held weakly: whoever watches the text owns it.
  void SetObserver(const std::shared_ptr<ChangeObserver>& observer) { observer_ = observer; }
  // Tells the observer, when it still exists, that the token changed.
  void NotifyObservers();

  // Paragraph settings, read from line-start tokens.
  int32_t Alignment() const { return alignment_; }
  float LeftIndentation() const { return leftIndentation_; }
  float RightIndentation() const { return rightIndentation_; }
  float FirstLineIndentation() const { return firstLineIndentation_; }
  float SpaceBefore() const { return spaceBefore_; }
  float SpaceAfter() const { return spaceAfter_; }
  void SetAlignment(int32_t alignment) { alignment_ = alignment; }
  void SetIndentations(float left, float right, float firstLine) {
    leftIndentation_ = left;
    rightIndentation_ = right;
    firstLineIndentation_ = firstLine;
  }
  void SetSpacing(float before, float after) {
    spaceBefore_ = before;
    spaceAfter_ = after;
  }

 private:
  int kind_;
  wchar_t character_;
  std::weak_ptr<TextTokenFormat> format_;
  // What the weak links point at, read only while they have not expired.
  TextTokenFormat* formatPointer_ = nullptr;
  std::shared_ptr<TextToken> next_;
  std::weak_ptr<TextToken> previous_;
  std::weak_ptr<ChangeObserver> observer_;
  int32_t alignment_ = TextAlignLeft;
  float leftIndentation_ = 0.0f;
  float rightIndentation_ = 0.0f;
  float firstLineIndentation_ = 0.0f;
  float spaceBefore_ = 0.0f;
  float spaceAfter_ = 0.0f;
};

}  // namespace kavo::project
