#pragma once
// The token list of a text box as editing code changes it: tokens are
// appended one by one, linked both ways and told to the box's observer.
#include <memory>

#include "siblings/project/text/TextBox.h"
#include "siblings/project/text/TextToken.h"

namespace kavo::project {

class TextTokenList {
 public:
  // Works on `box`, which must outlive the list.
  explicit TextTokenList(TextBox& box) : box_(box) {}

  // Unlinks every token, empties the list and notifies the box's observer.
  void Clear();
  // After the last token, or as the first of an empty list; the token's
  // links and the box's observer are set (its format, when it has one, is
  // kept with the box's formats), then the token's and the box's observers
  // are notified. A null token is ignored.
  void Append(const std::shared_ptr<TextToken>& token);

 private:
  TextBox& box_;
};

}  // namespace kavo::project
