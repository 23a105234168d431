/*
 * Builds tokens, resolves the format a token answers with, tears down long token chains without
 * deep recursion and hands out the process-wide format stamps.
 */
#include "siblings/project/text/TextToken.h"

#include <atomic>

#include "siblings/project/properties/ChangeObserver.h"

namespace kavo::project {

std::shared_ptr<TextToken> TextToken::CreateCharacter(wchar_t character,
                                                      const std::shared_ptr<TextTokenFormat>& format) {
  // Created without a format so that SetFormat stores it, caches its pointer and notifies; the new
  // token has no previous, so no line start is touched.
  auto token = std::make_shared<TextToken>(TextTokenCharacter, character, nullptr);
  token->SetFormat(format);
  return token;
}

std::shared_ptr<TextToken> TextToken::CreateParagraph() {
  return std::make_shared<TextToken>(TextTokenLineStart, 0, nullptr);
}

TextToken::~TextToken() {
  std::shared_ptr<TextToken> next = std::move(next_);
  // A token whose only owner is `next` would go when `next` is reset, and
  // take its own next with it: detach that one first.
  while (next && next.use_count() == 1) {
    // The token that `next` alone owns loses its successor before `next` moves on, so it dies with
    // an empty chain; the walk stops at the first token someone else still holds.
    std::shared_ptr<TextToken> after = std::move(next->next_);
    next = std::move(after);
  }
}

uint64_t TextTokenFormat::StampValue::Next() {
  static std::atomic<uint64_t> last{0};
  // Only uniqueness matters, so relaxed order suffices; the first value handed out is 1.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::shared_ptr<TextTokenFormat> TextToken::Format() const {
  if (kind_ == TextTokenLineStart) {
    const auto next = Next();
    // The character answers with its own format, so this recursion goes one level deep.
    if (next && next->Kind() == TextTokenCharacter) return next->Format();
  }
  return format_.lock();
}

void TextToken::SetFormat(const std::shared_ptr<TextTokenFormat>& format) {
  format_ = format;
  formatPointer_ = format.get();
  if (kind_ == TextTokenCharacter)
    if (const auto previous = Previous(); previous && previous->Kind() == TextTokenLineStart)
      previous->SetFormat(format);
  NotifyObservers();
}

void TextToken::NotifyObservers() {
  if (const auto observer = observer_.lock()) observer->NotifyObservers(true);
}

}  // namespace kavo::project
