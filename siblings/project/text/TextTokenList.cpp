/*
 * Edits a text box's token list from outside the box, keeping the links between tokens, the box's
 * format list and its observer's notifications in step.
 */
#include "siblings/project/text/TextTokenList.h"

#include <algorithm>

#include "siblings/project/properties/ChangeObserver.h"

namespace kavo::project {

void TextTokenList::Clear() {
  // Released from the last token on: no token's destructor has a chain to
  // walk once its successor link is cut.
  for (auto it = box_.tokens_.rbegin(); it != box_.tokens_.rend(); ++it) {
    (*it)->SetNext(nullptr);
    (*it)->SetPrevious(nullptr);
  }
  box_.tokens_.clear();
  box_.cursor_.reset();
  if (const auto observer = box_.observer_.lock()) observer->NotifyObservers(true);
}

void TextTokenList::Append(const std::shared_ptr<TextToken>& token) {
  if (!token) return;
  if (const auto format = token->OwnFormat())
    if (std::find(box_.formats_.begin(), box_.formats_.end(), format) == box_.formats_.end())
      box_.formats_.push_back(format);
  if (!box_.tokens_.empty()) {
    box_.tokens_.back()->SetNext(token);
    token->SetPrevious(box_.tokens_.back());
  } else {
    token->SetPrevious(nullptr);
  }
  // Cuts any chain the token brought from elsewhere, so it ends the list and walks along the links
  // stop at it.
  token->SetNext(nullptr);
  if (const auto observer = box_.observer_.lock()) token->SetObserver(observer);
  box_.tokens_.push_back(token);
  // The token's observer hears of the token first, then the box's observer of the list as a whole.
  token->NotifyObservers();
  if (const auto observer = box_.observer_.lock()) observer->NotifyObservers(true);
}

}  // namespace kavo::project
