#pragma once
// Parsing of single lines of UnicodeData.txt and BidiBrackets.txt. Kept apart
// from the loader so the fuzz target reaches exactly what the files feed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/lumo/lumolib/text/UnicodeTypes.h"

namespace kavo::lumo::lib {

// Size of the line buffer; a longer line ends the reading of its file.
constexpr size_t kUnicodeLineBufferSize = 4096;

struct CharacterRecord {
  BidiClass bidiClass = BidiClass::L;
  uint32_t singletonDecomposition = 0;
  GeneralCategory generalCategory = GeneralCategory::Cn;
  uint32_t upper = 0;
  uint32_t lower = 0;
  uint32_t title = 0;
};

enum BracketType : uint32_t { BracketNone = 0, BracketOpen = 1, BracketClose = 2 };

struct BracketRecord {
  uint32_t type = BracketNone;
  uint32_t pairedBracket = 0;
};

// Splits a NUL-terminated line in place at `delimiter`: each delimiter becomes
// NUL, and a field starts after it unless the text ends there. Scans at most
// kUnicodeLineBufferSize - 1 characters.
void SplitFieldsInPlace(char* buffer, char delimiter, std::vector<char*>& fields);

// Unsigned hexadecimal number after optional leading white space, ending at
// the first non-digit. No digit: std::invalid_argument("invalid stoul
// argument"); above 32 bits: std::out_of_range("stoul argument out of range").
uint32_t ParseHexField(const char* text);

enum class UnicodeDataLineKind {
  Skip,         // empty, comment only or too few fields
  Character,    // an ordinary record
  RangeFirst,   // "<..., First>": the record of every code point up to the Last line
  RangeLast,
};

// Cuts a line at its first "#" and splits it at ";"; false when nothing is left.
bool SplitUnicodeDataLine(char* line, std::vector<char*>& fields);

// The record of a split line (fields 2, 4, 5, 12-14). Skip for fewer than 5
// fields. Unknown category or class names give Cn or L. Number errors throw
// as ParseHexField before anything is stored.
UnicodeDataLineKind BuildCharacterRecord(std::vector<char*>& fields, CharacterRecord& record);

// One line of BidiBrackets.txt; false for a line to skip.
bool ParseBidiBracketsLine(char* line, uint32_t& code, BracketRecord& record);

}  // namespace kavo::lumo::lib
