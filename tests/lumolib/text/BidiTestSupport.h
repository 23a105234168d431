#pragma once
// Token chains for the bidi tests: the chain links weakly, so the tokens
// live in this holder.
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/text/BidiLevels.h"

namespace kavo::lumo::lib::testing {

struct TokenChain {
  std::vector<std::shared_ptr<project::TextToken>> tokens;

  // One paragraph token, then the code points.
  explicit TokenChain(const std::vector<uint32_t>& codes) { Append(codes, true); }
  TokenChain() = default;

  void Append(const std::vector<uint32_t>& codes, bool newParagraph) {
    if (newParagraph) Push(project::TextTokenLineStart, 0);
    for (uint32_t c : codes) Push(project::TextTokenCharacter, c);
  }
  const std::shared_ptr<project::TextToken>& First() const { return tokens.front(); }

 private:
  void Push(int kind, uint32_t code) {
    auto t = std::make_shared<project::TextToken>(kind, static_cast<wchar_t>(code), nullptr);
    if (!tokens.empty()) tokens.back()->SetNext(t);
    tokens.push_back(std::move(t));
  }
};

}  // namespace kavo::lumo::lib::testing
