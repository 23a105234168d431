/*
 * Answers Unicode property queries from UnicodeData.txt and BidiBrackets.txt, read through an
 * opener that by default looks in the loaded library's folder. Brackets are read once in the
 * constructor. UnicodeData.txt is reread from its start whenever a query passes the loaded limit,
 * and each pass stores records up to the end of the queried code point's block. Property queries
 * go through Find, which loads first, then tries the single-character map and then the First/Last
 * ranges; built-in fallbacks answer when neither holds a record.
 */
#include "modules/lumo/lumolib/text/UnicodeHelper.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/text/Utf.h"

namespace kavo::lumo::lib {

namespace {

// Asks dladdr which loaded object holds GetLibraryFolder, then drops the file name. A bare name
// gives "." and a file directly under the root gives "/".
std::string LibraryFolderUtf8() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&GetLibraryFolder), &info) == 0 || !info.dli_fname) {
    std::fprintf(stderr, "GetModuleHandle returned %d\n", 0);
    return ".";
  }
  std::string path = info.dli_fname;
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::unique_ptr<std::istream> OpenBesideLibrary(const std::string& name) {
  auto file = std::make_unique<std::ifstream>(LibraryFolderUtf8() + name);
  if (!file->is_open()) return nullptr;
  return file;
}

// The Zs, WS and S code points up to U+FFFF, so the answer without data
// does not depend on the locale.
bool IsFallbackSpace(uint32_t c) {
  switch (c) {
    case 0x0009: case 0x000B: case 0x000C: case 0x001F: case 0x0020: case 0x00A0:
    case 0x1680: case 0x2028: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

std::wstring GetLibraryFolder() {
  return platform::Utf8ToWide(LibraryFolderUtf8());
}

UnicodeHelper::UnicodeHelper() : UnicodeHelper(UnicodeFileOpener(&OpenBesideLibrary)) {}

UnicodeHelper::UnicodeHelper(UnicodeFileOpener opener) : opener_(std::move(opener)) {
  ReadBrackets();
}

void UnicodeHelper::ReadBrackets() {
  // An empty opener or a null stream leaves brackets_ empty, so FindBracket answers nullopt for
  // every code.
  std::unique_ptr<std::istream> in = opener_ ? opener_("/BidiBrackets.txt") : nullptr;
  if (!in) return;
  std::vector<char> buffer(kUnicodeLineBufferSize, '\0');
  while (in->getline(buffer.data(), kUnicodeLineBufferSize)) {
    buffer[kUnicodeLineBufferSize - 1] = '\0';
    uint32_t code = 0;
    BracketRecord record;
    // A later line for the same code replaces the earlier one. A bad number throws out of the
    // constructor.
    if (ParseBidiBracketsLine(buffer.data(), code, record)) brackets_[code] = record;
  }
}

void UnicodeHelper::EnsureLoaded(uint32_t code) {
  if (loaded_ && code <= loadedLimit_) return;
  // The limit rounds up to a block end: a first query for U+0041 loads every record up to U+007F,
  // the end of Basic Latin.
  const uint32_t limit = UnicodeBlockEnd(code);
  std::unique_ptr<std::istream> in = opener_ ? opener_("/UnicodeData.txt") : nullptr;
  if (in) {
    std::vector<char> buffer(kUnicodeLineBufferSize, '\0');
    std::vector<char*> fields;
    // A range's First line may sit below the old limit; it is read again.
    // (Two plain values: GCC 12 takes an optional's pair for uninitialised.)
    bool haveRangeFirst = false;
    uint32_t rangeFirstCode = 0;
    CharacterRecord rangeFirstRecord;
    while (in->getline(buffer.data(), kUnicodeLineBufferSize)) {
      buffer[kUnicodeLineBufferSize - 1] = '\0';
      if (!SplitUnicodeDataLine(buffer.data(), fields)) continue;
      // The file is ascending, so the first line past the limit ends the pass. A bad code throws
      // out of EnsureLoaded and its caller.
      const uint32_t lineCode = ParseHexField(fields[0]);
      if (lineCode > limit) break;
      const bool seen = loaded_ && lineCode <= loadedLimit_;
      // Already stored lines go on only to remember a range start. The `seen` check below keeps
      // them from being stored twice.
      if (seen && fields.size() >= 2 && std::strstr(fields[1], ", First>") == nullptr) continue;
      CharacterRecord record;
      switch (BuildCharacterRecord(fields, record)) {
        case UnicodeDataLineKind::Skip:
          continue;
        case UnicodeDataLineKind::RangeFirst:
          haveRangeFirst = true;
          rangeFirstCode = lineCode;
          rangeFirstRecord = record;
          break;
        case UnicodeDataLineKind::RangeLast:
          // E.g. a remembered First at U+3400 and a new Last at U+4DBF give one Range carrying the
          // First line's record.
          if (!seen && haveRangeFirst && rangeFirstCode < lineCode)
            ranges_.push_back(Range{rangeFirstCode, lineCode, rangeFirstRecord});
          haveRangeFirst = false;
          break;
        case UnicodeDataLineKind::Character:
          break;
      }
      if (!seen) characters_[lineCode] = record;
    }
  }
  // The limit rises even when the file could not be opened, so codes below it never retry the
  // open.
  loadedLimit_ = std::max(loadedLimit_, limit);
  loaded_ = true;
  if (specialCasing_.empty()) specialCasing_ = BuiltInSpecialCasing();
}

const CharacterRecord* UnicodeHelper::Find(uint32_t code) {
  EnsureLoaded(code);
  auto it = characters_.find(code);
  if (it != characters_.end()) return &it->second;
  for (const Range& r : ranges_)
    if (code >= r.first && code <= r.last) return &r.record;
  return nullptr;
}

BidiClass UnicodeHelper::GetBidiClass(uint32_t code) {
  if (const CharacterRecord* r = Find(code)) return r->bidiClass;
  // With no record, line feed is a paragraph separator, the listed spaces are WS, and everything
  // else is L.
  if (code == 0x000A) return BidiClass::B;
  if (code <= 0xFFFF && IsFallbackSpace(code)) return BidiClass::WS;
  return BidiClass::L;
}

bool UnicodeHelper::IsWhitespace(uint32_t code) {
  if (const CharacterRecord* r = Find(code))
    return r->bidiClass == BidiClass::WS || r->bidiClass == BidiClass::S;
  return code <= 0xFFFF && IsFallbackSpace(code);
}

GeneralCategory UnicodeHelper::GetGeneralCategory(uint32_t code) {
  const CharacterRecord* r = Find(code);
  return r ? r->generalCategory : GeneralCategory::Cn;
}

uint32_t UnicodeHelper::GetSingletonDecomposition(uint32_t code) {
  const CharacterRecord* r = Find(code);
  return r ? r->singletonDecomposition : 0;
}

uint32_t UnicodeHelper::ToUpper(uint32_t code) {
  const CharacterRecord* r = Find(code);
  // A stored 0 means no simple mapping, so the code point maps to itself; ToLower and ToTitle do
  // the same.
  return r && r->upper ? r->upper : code;
}

uint32_t UnicodeHelper::ToLower(uint32_t code) {
  const CharacterRecord* r = Find(code);
  return r && r->lower ? r->lower : code;
}

uint32_t UnicodeHelper::ToTitle(uint32_t code) {
  const CharacterRecord* r = Find(code);
  return r && r->title ? r->title : code;
}

bool UnicodeHelper::HasSpecialCasing(uint32_t code) {
  // The table is filled by the first load, so this call must come first even though the table does
  // not depend on the code.
  EnsureLoaded(code);
  return specialCasing_.count(code) != 0;
}

const SpecialCasing& UnicodeHelper::GetSpecialCasing(uint32_t code) {
  EnsureLoaded(code);
  auto it = specialCasing_.find(code);
  if (it == specialCasing_.end()) throw std::out_of_range("invalid map<K, T> key");
  return it->second;
}

std::optional<BracketRecord> UnicodeHelper::FindBracket(uint32_t code) const {
  auto it = brackets_.find(code);
  if (it == brackets_.end()) return std::nullopt;
  return it->second;
}

}  // namespace kavo::lumo::lib
