#include "modules/lumo/lumolib/text/LineBreakFinder.h"

#include "modules/lumo/lumolib/text/TextRun.h"

namespace kavo::lumo::lib {

namespace {

// The characters a number is made of, by their UAX #14 line-break class:
// NU (decimal digits but the full-width ones, which break like ideographs,
// and the Arabic decimal and thousands separators)...
bool IsDigit(uint32_t c) {
  if (c == 0x066B || c == 0x066C) return true;
  return QChar::category(c) == QChar::Number_DecimalDigit && !(c >= 0xFF10 && c <= 0xFF19);
}

// ...and IS (infix separators) and SY (the slash).
bool IsInfixOrSlash(uint32_t c) {
  switch (c) {
    case 0x2C: case 0x2E: case 0x3A: case 0x3B: case 0x37E: case 0x589: case 0x60C: case 0x60D: case 0x7F8:
    case 0x2044: case 0xFE10: case 0xFE13: case 0xFE14: case 0x2F:
      return true;
    default:
      return false;
  }
}

bool IsCombining(uint32_t c) {
  const QChar::Category k = QChar::category(c);
  return c == 0x200D || k == QChar::Mark_NonSpacing || k == QChar::Mark_SpacingCombining ||
         k == QChar::Mark_Enclosing;
}

}  // namespace

LineBreakFinder::LineBreakFinder(const QString& text) : qt_(QTextBoundaryFinder::Line, text) {
  // A digit followed by digits, separators and slashes is one number: no
  // opportunity after its first character (combining marks belong to the
  // character before them).
  const int n = text.size();
  dropped_.assign(static_cast<size_t>(n) + 1, false);
  bool inNumber = false;
  for (int i = 0; i < n;) {
    uint32_t c = text.at(i).unicode();
    int units = 1;
    if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
      units = 2;
    }
    if (inNumber && (IsDigit(c) || IsInfixOrSlash(c) || IsCombining(c)))
      dropped_[static_cast<size_t>(i)] = true;
    else
      inNumber = IsDigit(c);
    i += units;
  }
}

bool LineBreakFinder::Dropped(int position) const {
  return position >= 0 && static_cast<size_t>(position) < dropped_.size() && dropped_[static_cast<size_t>(position)];
}

int LineBreakFinder::toNextBoundary() {
  int p = qt_.toNextBoundary();
  while (p > 0 && Dropped(p)) p = qt_.toNextBoundary();
  return p;
}

int LineBreakFinder::toPreviousBoundary() {
  int p = qt_.toPreviousBoundary();
  while (p > 0 && Dropped(p)) p = qt_.toPreviousBoundary();
  return p;
}

bool LineBreakFinder::isAtBoundary() const { return qt_.isAtBoundary() && !Dropped(qt_.position()); }

LineBreakFinder MakeLineBreakFinder(const TextRun& run, std::vector<std::shared_ptr<project::TextToken>>& tokens) {
  tokens.clear();
  if (!run.firstToken) return LineBreakFinder();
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
  LineBreakFinder finder(QString::fromUtf16(text.data(), static_cast<int>(text.size())));
  finder.setPosition(static_cast<int>(text.size()));
  return finder;
}

}  // namespace kavo::lumo::lib
