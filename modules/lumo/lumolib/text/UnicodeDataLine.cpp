/*
 * Turns single lines of UnicodeData.txt and BidiBrackets.txt into records, editing the caller's
 * buffer in place. A UnicodeData line is first cut and split by SplitUnicodeDataLine.
 * BuildCharacterRecord then maps its names through the two tables and its numbers through
 * ParseHexField. A bracket line goes through ParseBidiBracketsLine in one call. Field pointers
 * point into the buffer, so they hold only while it is unchanged.
 */
#include "modules/lumo/lumolib/text/UnicodeDataLine.h"

#include <cstring>
#include <stdexcept>

namespace kavo::lumo::lib {

// A name's position is its enumerator value, because BuildCharacterRecord casts the matching
// index, so both tables must keep the enums' order.
const char* const kBidiClassNames[kBidiClassCount] = {
    "L", "R", "AL", "EN", "ES", "ET", "AN", "CS", "NSM", "BN", "B", "S",
    "WS", "ON", "LRE", "LRO", "RLE", "RLO", "PDF", "LRI", "RLI", "FSI", "PDI"};
const char* const kGeneralCategoryNames[kGeneralCategoryCount] = {
    "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No", "Pc", "Pd", "Ps", "Pe",
    "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn"};

namespace {

bool IsTrimSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Writes NULs over trailing white space, so the caller's buffer is shortened. An all-blank string
// comes back empty.
char* Trim(char* text) {
  while (IsTrimSpace(*text)) ++text;
  size_t n = std::strlen(text);
  while (n > 0 && IsTrimSpace(text[n - 1])) text[--n] = '\0';
  return text;
}

void CutComment(char* line) {
  if (char* hash = std::strchr(line, '#')) *hash = '\0';
}

}  // namespace

void SplitFieldsInPlace(char* buffer, char delimiter, std::vector<char*>& fields) {
  fields.clear();
  fields.push_back(buffer);
  for (size_t i = 0; i + 1 < kUnicodeLineBufferSize && buffer[i] != '\0'; ++i) {
    if (buffer[i] == delimiter) {
      buffer[i] = '\0';
      // A delimiter at the end of the text adds no field, so "a;b;" gives two fields. "a;;b" gives
      // three, the middle one empty.
      if (buffer[i + 1] != '\0') fields.push_back(buffer + i + 1);
    }
  }
}

uint32_t ParseHexField(const char* text) {
  while (IsTrimSpace(*text)) ++text;
  uint64_t value = 0;
  bool any = false;
  for (;; ++text) {
    char c = *text;
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    any = true;
    value = value * 16 + digit;
    // Checked after every digit, so the 64-bit sum cannot wrap: the nine digits 100000000 reach
    // 0x100000000 and throw.
    if (value > 0xFFFFFFFFull) throw std::out_of_range("stoul argument out of range");
  }
  if (!any) throw std::invalid_argument("invalid stoul argument");
  return static_cast<uint32_t>(value);
}

bool SplitUnicodeDataLine(char* line, std::vector<char*>& fields) {
  CutComment(line);
  if (line[0] == '\0') return false;
  SplitFieldsInPlace(line, ';', fields);
  return true;
}

UnicodeDataLineKind BuildCharacterRecord(std::vector<char*>& fields, CharacterRecord& record) {
  if (fields.size() < 5) return UnicodeDataLineKind::Skip;
  CharacterRecord r;
  for (int i = 0; i < kGeneralCategoryCount; ++i)
    if (std::strcmp(fields[2], kGeneralCategoryNames[i]) == 0) r.generalCategory = GeneralCategory(i);
  for (int i = 0; i < kBidiClassCount; ++i)
    if (std::strcmp(fields[4], kBidiClassNames[i]) == 0) r.bidiClass = BidiClass(i);
  // Only a one-part decomposition is kept. A tagged one such as "<compat> 0020" splits into two
  // parts and is ignored.
  if (fields.size() >= 6 && fields[5][0] != '\0') {
    std::vector<char*> parts;
    SplitFieldsInPlace(fields[5], ' ', parts);
    if (parts.size() == 1) r.singletonDecomposition = ParseHexField(parts[0]);
  }
  // An empty or absent case field leaves 0, which UnicodeHelper treats as mapping the code point
  // to itself.
  uint32_t* maps[3] = {&r.upper, &r.lower, &r.title};
  for (size_t k = 0; k < 3; ++k) {
    size_t f = 12 + k;
    if (fields.size() > f) {
      char* text = Trim(fields[f]);
      if (text[0] != '\0') *maps[k] = ParseHexField(text);
    }
  }
  record = r;
  const char* name = fields[1];
  size_t n = std::strlen(name);
  // Range markers count only in a name starting with "<", e.g. "<CJK Ideograph, First>". A plain
  // name ending the same way stays a Character.
  auto endsWith = [&](const char* tail) {
    size_t t = std::strlen(tail);
    return name[0] == '<' && n >= t && std::strcmp(name + n - t, tail) == 0;
  };
  if (endsWith(", First>")) return UnicodeDataLineKind::RangeFirst;
  if (endsWith(", Last>")) return UnicodeDataLineKind::RangeLast;
  return UnicodeDataLineKind::Character;
}

bool ParseBidiBracketsLine(char* line, uint32_t& code, BracketRecord& record) {
  CutComment(line);
  if (line[0] == '\0') return false;
  // Empty fields count here, also at the end of the line.
  std::vector<char*> fields{line};
  for (char* p = line; *p; ++p)
    if (*p == ';') {
      *p = '\0';
      fields.push_back(p + 1);
    }
  // An empty type still counts as a field, so "0028; 0029;" yields BracketNone. Either number
  // field may throw from ParseHexField before code and record are assigned.
  if (fields.size() < 3) return false;
  const char* f0 = Trim(fields[0]);
  const char* f1 = Trim(fields[1]);
  const char* f2 = Trim(fields[2]);
  uint32_t c = ParseHexField(f0);
  BracketRecord r;
  r.pairedBracket = ParseHexField(f1);
  r.type = std::strcmp(f2, "o") == 0 ? BracketOpen : std::strcmp(f2, "c") == 0 ? BracketClose : BracketNone;
  code = c;
  record = r;
  return true;
}

}  // namespace kavo::lumo::lib
