#include "modules/lumo/lumolib/text/LineBreakFinder.h"

#include <QString>

#include "modules/lumo/lumolib/text/TextRun.h"

namespace kavo::lumo::lib {

QTextBoundaryFinder MakeLineBreakFinder(const TextRun& run, std::vector<std::shared_ptr<project::TextToken>>& tokens) {
  tokens.clear();
  if (!run.firstToken) return QTextBoundaryFinder();
  std::u16string text;
  for (auto t = run.firstToken; t && t != run.endToken; t = t->Next()) {
    if (t->Kind() == project::TextTokenLineStart) {
      text += u'\n';
    } else {
      // Tokens hold UTF-32; what is no Unicode scalar value (beyond the
      // range, or a surrogate, which would stand unpaired in the UTF-16 or
      // pair with its neighbour) reads as the replacement character, as
      // HarfBuzz reads it for shaping.
      auto code = static_cast<uint32_t>(t->Character());
      if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
      if (code > 0xFFFF) {
        code -= 0x10000;
        text += static_cast<char16_t>(0xD800 + (code >> 10));
        text += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
      } else {
        text += static_cast<char16_t>(code);
      }
    }
    tokens.resize(text.size(), t);
  }
  QTextBoundaryFinder finder(QTextBoundaryFinder::Line,
                             QString::fromUtf16(text.data(), static_cast<int>(text.size())));
  finder.setPosition(static_cast<int>(text.size()));
  return finder;
}

}  // namespace kavo::lumo::lib
