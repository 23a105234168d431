// Fuzz target: the readers of UnicodeData.txt and BidiBrackets.txt. The first
// byte picks the file (even: UnicodeData.txt, odd: BidiBrackets.txt); the
// rest is its text. The helper reads it through an in-memory opener and
// answers a few lookups, including a bidi resolution that uses the brackets.
// Number errors are the readers' documented failure and are caught here.
//
// Built by ./run fuzz; replayed over its corpus by the tests.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "modules/lumo/lumolib/text/BidiLevels.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace kavo::lumo::lib;

PENDREL_FUZZ_TARGET(unicode_data) {
  if (size < 1) return 0;
  const bool brackets = data[0] & 1;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  UnicodeFileOpener opener = [&](const std::string& name) -> std::unique_ptr<std::istream> {
    if ((name == "/BidiBrackets.txt") != brackets) return nullptr;
    return std::make_unique<std::istringstream>(text);
  };
  try {
    UnicodeHelper helper(opener);
    const uint32_t probes[] = {0x0000, 0x0028, 0x0041, 0x00E9, 0x05D0, 0x4E01, 0x10FFFF, 0x110000};
    for (uint32_t code : probes) {
      try {
        helper.GetBidiClass(code);
        helper.GetGeneralCategory(code);
        helper.ToUpper(code);
        helper.GetSingletonDecomposition(code);
        helper.FindBracket(code);
      } catch (const std::invalid_argument&) {
      } catch (const std::out_of_range&) {
      }
    }
    // Brackets from the file drive BD16; data lines the classes.
    std::vector<std::shared_ptr<kavo::project::TextToken>> tokens;
    const uint32_t codes[] = {0x05D0, 0x0028, 0x0061, 0x005B, 0x0029, 0x0301, 0x005D, 0x2329, 0x3009};
    tokens.push_back(std::make_shared<kavo::project::TextToken>(kavo::project::TextTokenLineStart, 0, nullptr));
    for (uint32_t c : codes) {
      auto t = std::make_shared<kavo::project::TextToken>(kavo::project::TextTokenCharacter, wchar_t(c), nullptr);
      tokens.back()->SetNext(t);
      tokens.push_back(t);
    }
    std::vector<BidiEntry> entries;
    try {
      ResolveBidiLevels(helper, entries, tokens.front());
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
  } catch (const std::invalid_argument&) {
  } catch (const std::out_of_range&) {
  }
  return 0;
}
