#pragma once
// Unicode character properties for the text engine: bidi classes, general
// categories, simple and special case maps, singleton decompositions and the
// paired brackets of the bidirectional algorithm. UnicodeData.txt is read
// lazily, one block range at a time; BidiBrackets.txt once at construction.
// No lock: one thread at a time.
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/text/UnicodeDataLine.h"
#include "modules/lumo/lumolib/text/UnicodeTypes.h"

namespace kavo::lumo::lib {

struct SpecialCasing {
  std::vector<uint32_t> lower;
  std::vector<uint32_t> title;
  std::vector<uint32_t> upper;
};

// Opens a data file by its name ("/UnicodeData.txt", "/BidiBrackets.txt");
// null when it cannot be opened.
using UnicodeFileOpener = std::function<std::unique_ptr<std::istream>(const std::string& name)>;

// The folder of the library file holding this code (the executable's for a
// static build).
std::wstring GetLibraryFolder();

// Last code point of the Unicode 11.0 block holding `code` (a code point in
// a gap belongs to the next block); 0xFFFFFFFF above U+10FFFF.
uint32_t UnicodeBlockEnd(uint32_t code);
// The 291 block ends, ascending.
const std::vector<uint32_t>& UnicodeBlockEnds();

class UnicodeHelper {
 public:
  // Reads the files beside the library.
  UnicodeHelper();
  explicit UnicodeHelper(UnicodeFileOpener opener);

  void EnsureLoaded(uint32_t code);

  BidiClass GetBidiClass(uint32_t code);
  bool IsWhitespace(uint32_t code);
  GeneralCategory GetGeneralCategory(uint32_t code);
  uint32_t GetSingletonDecomposition(uint32_t code);
  uint32_t ToUpper(uint32_t code);
  uint32_t ToLower(uint32_t code);
  uint32_t ToTitle(uint32_t code);
  bool HasSpecialCasing(uint32_t code);
  // Throws std::out_of_range("invalid map<K, T> key") without an entry.
  const SpecialCasing& GetSpecialCasing(uint32_t code);
  // Does not load UnicodeData.txt.
  std::optional<BracketRecord> FindBracket(uint32_t code) const;

  uint32_t LoadedLimit() const { return loadedLimit_; }
  // The built-in table: SpecialCasing.txt's unconditional rows without U+0130.
  static const std::map<uint32_t, SpecialCasing>& BuiltInSpecialCasing();

 private:
  struct Range {
    uint32_t first;
    uint32_t last;
    CharacterRecord record;
  };
  const CharacterRecord* Find(uint32_t code);
  void ReadBrackets();

  UnicodeFileOpener opener_;
  uint32_t loadedLimit_ = 0;
  // Separate from the limit, so U+0000 on a new helper still loads.
  bool loaded_ = false;
  std::map<uint32_t, CharacterRecord> characters_;
  // "<..., First>"/"<..., Last>" pairs, answered without expanding them.
  std::vector<Range> ranges_;
  std::map<uint32_t, BracketRecord> brackets_;
  std::map<uint32_t, SpecialCasing> specialCasing_;
};

}  // namespace kavo::lumo::lib
