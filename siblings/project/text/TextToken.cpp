#include "siblings/project/text/TextToken.h"

namespace kavo::project {

std::shared_ptr<TextTokenFormat> TextToken::Format() const {
  if (kind_ == TextTokenLineStart) {
    const auto next = Next();
    if (next && next->Kind() == TextTokenCharacter) return next->Format();
  }
  return format_.lock();
}

}  // namespace kavo::project
