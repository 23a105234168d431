/*
 * Reads font files whole into a caller's byte vector, padded with zero bytes, and finds a family's
 * font file through fontconfig. LoadSystemFontData fills a pattern with the family, lets
 * fontconfig add its substitutions and defaults, and takes the best match only when that match
 * carries the requested family. It then reads the matched file through ReadFontFile. Both
 * functions empty their outputs first, so any early return leaves `bytes` empty and `length` 0.
 */
#include "modules/lumo/lumolib/text/FontFileData.h"

#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <fstream>
#include <system_error>
#include <limits>

#include "platform/text/Utf.h"

namespace kavo::lumo::lib {

namespace {

constexpr size_t kSystemSpareBytes = 1024;

// Walks the match's family names by index k until fontconfig reports no value, so a match listing
// the family second still counts.
bool FamilyMatches(FcPattern* match, const std::string& family) {
  FcChar8* name = nullptr;
  for (int k = 0; FcPatternGetString(match, FC_FAMILY, k, &name) == FcResultMatch; ++k)
    if (name && FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) return true;
  return false;
}

}  // namespace

bool ReadFontFile(const std::string& path, size_t spareBytes, std::vector<uint8_t>& bytes, int32_t& length) {
  bytes.clear();
  // Releases the old buffer as well, so a failed read holds no memory.
  bytes.shrink_to_fit();
  length = 0;
  if (path.empty()) return false;
  // A FIFO would block the open until a writer comes, a device has no end:
  // only a regular file holds a font.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  file.seekg(0, std::ios::end);
  const std::streamoff end = file.tellg();
  // The size plus the spare bytes must fit in `length`; with 1,024 spare bytes, files up to
  // INT32_MAX − 1,024 bytes pass.
  if (!file || end < 0 || end > std::numeric_limits<int32_t>::max() - static_cast<std::streamoff>(spareBytes))
    return false;
  file.seekg(0, std::ios::beg);
  // Zero-filled, so the spare tail stays zero and the read overwrites only the first `end` bytes.
  std::vector<uint8_t> data(static_cast<size_t>(end) + spareBytes, 0);
  // An empty file skips the read and succeeds with length 0, which LoadSystemFontData then
  // rejects.
  if (end > 0 && !file.read(reinterpret_cast<char*>(data.data()), end)) return false;
  // `bytes` changes only after a full read, so short reads leave it empty.
  bytes = std::move(data);
  length = static_cast<int32_t>(end);
  return true;
}

bool LoadSystemFontData(FcConfig* config, const std::wstring& family, std::vector<uint8_t>& bytes, int32_t& length,
                        int32_t& faceIndex) {
  bytes.clear();
  bytes.shrink_to_fit();
  length = 0;
  if (family.empty()) return false;
  const std::string name = platform::WideToUtf8(family);
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  // Substitution must come before FcFontMatch so that the match sees the configured defaults.
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  bool loaded = false;
  FcChar8* file = nullptr;
  int index = 0;
  // fontconfig substitutes another family for one it lacks; the store has
  // only the family asked for.
  if (FamilyMatches(match, name) && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file &&
      FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch &&
      ReadFontFile(reinterpret_cast<const char*>(file), kSystemSpareBytes, bytes, length) && length > 0) {
    // `faceIndex` is left untouched on every failure.
    faceIndex = index;
    loaded = true;
  }
  FcPatternDestroy(match);
  // ReadFontFile can succeed with length 0 and spare bytes in `bytes`; this drops them.
  if (!loaded) {
    bytes.clear();
    length = 0;
  }
  return loaded;
}

}  // namespace kavo::lumo::lib
