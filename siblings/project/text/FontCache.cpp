/*
 * Lists the fonts fontconfig knows once, resolves font requests into Font records, and keeps every
 * answer for the cache's lifetime. Load fills entries_ exactly once. Resolve searches those
 * entries by PostScript name and then by full name, and otherwise falls back to fontconfig
 * matching. Complete opens the chosen file with FreeType to add line metrics and the
 * named-instance ID. GetFont memoises Resolve by the request triple and has a lock-free path for a
 * repeat of the last request. The constructor takes a reference on the config and the destructor
 * releases it.
 */
#include "siblings/project/text/FontCache.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_TRUETYPE_TABLES_H

#include <QString>
#include <algorithm>
#include <tuple>

namespace kavo::project {

namespace {

std::wstring Wide(const FcChar8* text) {
  // fontconfig strings are UTF-8. A null pointer gives an empty string.
  return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)).toStdWString() : std::wstring();
}

std::string Utf8(const std::wstring& text) { return QString::fromStdWString(text).toUtf8().toStdString(); }

std::wstring StringOf(FcPattern* pattern, const char* object) {
  FcChar8* value = nullptr;
  // Only the first value (id 0) is read. A missing object gives an empty string.
  return FcPatternGetString(pattern, object, 0, &value) == FcResultMatch ? Wide(value) : std::wstring();
}

int32_t NumberOf(FcPattern* pattern, const char* object) {
  int value = 0;
  // An integer value is tried first. A double is accepted only within ±1e9, so the cast cannot
  // overflow int32, and it truncates toward zero. Anything else gives 0.
  if (FcPatternGetInteger(pattern, object, 0, &value) == FcResultMatch) return value;
  double real = 0.0;
  if (FcPatternGetDouble(pattern, object, 0, &real) == FcResultMatch && real > -1e9 && real < 1e9)
    return static_cast<int32_t>(real);
  return 0;
}

// The pattern's font; false when it names no file.
bool FontOf(FcPattern* pattern, FontCache::Font& font, int32_t& index) {
  // The font is reset first, so fields missing from the pattern keep their defaults.
  font = FontCache::Font{};
  font.filePath = StringOf(pattern, FC_FILE);
  if (font.filePath.empty()) return false;
  font.familyName = StringOf(pattern, FC_FAMILY);
  font.styleName = StringOf(pattern, FC_STYLE);
  font.alternativeName = StringOf(pattern, FC_FULLNAME);
  font.postScriptName = StringOf(pattern, FC_POSTSCRIPT_NAME);
  FcChar8* format = nullptr;
  if (FcPatternGetString(pattern, FC_FONTFORMAT, 0, &format) == FcResultMatch && format)
    font.format = reinterpret_cast<const char*>(format);
  font.weight = NumberOf(pattern, FC_WEIGHT);
  font.slant = NumberOf(pattern, FC_SLANT);
  font.foundry = StringOf(pattern, FC_FOUNDRY);
  font.familyLanguage = StringOf(pattern, FC_FAMILYLANG);
  index = NumberOf(pattern, FC_INDEX);
  // The low 16 bits of the index are the face index. The high bits carry the named instance, which
  // Complete decodes: 0x20003 gives face 3 and instance 2.
  font.faceIndex = index & 0xFFFF;
  return true;
}

}  // namespace

FontCache::FontCache(FcConfig* config) : config_(config) {
  // The cache holds its own reference, so the destructor releases only that one. A null config is
  // passed on to fontconfig as is.
  if (config_) FcConfigReference(config_);
}

FontCache::~FontCache() {
  if (config_) FcConfigDestroy(config_);
}

void FontCache::Load() const {
  // call_once makes concurrent first callers list fonts only once. entries_ is written only inside
  // this block and is read afterwards without a lock.
  std::call_once(loaded_, [this] {
    FcPattern* all = FcPatternCreate();
    FcObjectSet* objects =
        FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_POSTSCRIPT_NAME, FC_FILE, FC_INDEX, FC_FONTFORMAT,
                         FC_WEIGHT, FC_SLANT, FC_FOUNDRY, FC_FAMILYLANG, static_cast<char*>(nullptr));
    // An empty pattern matches every font. If any creation failed, set stays null, the loop is
    // skipped and entries_ stays empty.
    FcFontSet* set = (all && objects) ? FcFontList(config_, all, objects) : nullptr;
    for (int i = 0; set && i < set->nfont; ++i) {
      Entry entry;
      if (!FontOf(set->fonts[i], entry.font, entry.index)) continue;
      entries_.push_back(entry);
      // Every family name counts, the localised ones too; the first (the
      // font's own) comes first.
      for (int k = 1;; ++k) {
        FcChar8* other = nullptr;
        // The loop stops at the first family index that has no value.
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, k, &other) != FcResultMatch) break;
        entry.font.familyName = Wide(other);
        entries_.push_back(entry);
      }
    }
    if (set) FcFontSetDestroy(set);
    if (objects) FcObjectSetDestroy(objects);
    if (all) FcPatternDestroy(all);
    // fontconfig lists in no stable order; the first of equal names wins.
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
      return std::tie(a.font.filePath, a.index) < std::tie(b.font.filePath, b.index);
    });
  });
}

std::set<std::wstring> FontCache::FontFamilies() const {
  Load();
  std::set<std::wstring> families;
  // The set removes duplicates and sorts names. Empty family names are left out.
  for (const Entry& e : entries_)
    if (!e.font.familyName.empty()) families.insert(e.font.familyName);
  return families;
}

uint64_t FontCache::NextId() {
  // The counter is shared by every FontCache in the process. Numbering starts at 1, and relaxed
  // ordering suffices because only uniqueness is needed.
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

const FontCache::Font& FontCache::GetFont(const std::wstring& postScriptName, const std::wstring& familyName,
                                          const std::wstring& fullName) const {
  // Answers are never erased or changed once stored: the last one is read
  // without the lock.
  if (const auto* last = lastAnswer_.load(std::memory_order_acquire);
      last && std::get<0>(last->first) == postScriptName && std::get<1>(last->first) == familyName &&
      std::get<2>(last->first) == fullName)
    return last->second;
  {
    std::lock_guard<std::mutex> hold(answersLock_);
    // A hit found under the lock also becomes the new fast-path answer.
    if (auto it = answers_.find(std::tie(postScriptName, familyName, fullName)); it != answers_.end()) {
      lastAnswer_.store(&*it, std::memory_order_release);
      return it->second;
    }
  }
  // Resolved outside the lock: two threads may both resolve one request, and
  // the first answer stored wins (they are equal). Answers are never erased,
  // so references to them stay valid.
  Font font = Resolve(postScriptName, familyName, fullName);
  std::lock_guard<std::mutex> hold(answersLock_);
  // emplace keeps an entry that is already there, and .first points at whichever entry is stored.
  const auto& answer = *answers_.emplace(Request(postScriptName, familyName, fullName), std::move(font)).first;
  lastAnswer_.store(&answer, std::memory_order_release);
  return answer.second;
}

FontCache::Font FontCache::Resolve(const std::wstring& postScriptName, const std::wstring& familyName,
                                   const std::wstring& fullName) const {
  Load();
  // The first match in sorted entry order wins. The full name is compared against alternativeName,
  // which was filled from FC_FULLNAME.
  if (!postScriptName.empty())
    for (const Entry& e : entries_)
      if (e.font.postScriptName == postScriptName) return Complete(e);
  if (!fullName.empty())
    for (const Entry& e : entries_)
      if (e.font.alternativeName == fullName) return Complete(e);

  // fontconfig's choice: within the family when it has one, else its nearest.
  Entry chosen;
  bool found = false;
  if (FcPattern* pattern = FcPatternCreate()) {
    // With an empty family the pattern stays empty, so the match is fontconfig's default font.
    if (!familyName.empty())
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Utf8(familyName).c_str()));
    // fontconfig's substitutions must run on the pattern before FcFontMatch.
    FcConfigSubstitute(config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config_, pattern, &result)) {
      found = FontOf(match, chosen.font, chosen.index);
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  // When there is no match, or the match names no file, an empty Font is returned.
  return found ? Complete(chosen) : Font{};
}

FontCache::Font FontCache::Complete(const Entry& entry) const {
  Font font = entry.font;
  // Bits 16-30 hold the named instance, and 0 means none.
  const int32_t instance = (entry.index >> 16) & 0x7FFF;
  FT_Library library = nullptr;
  // A FreeType library is created per call. If that fails, the entry's font is returned without
  // metrics.
  if (FT_Init_FreeType(&library) != 0) return font;
  FT_Face face = nullptr;
  if (FT_New_Face(library, Utf8(font.filePath).c_str(), font.faceIndex, &face) == 0) {
    // Metrics are divided by units per em to give fractions of the em: a strikeout size of 102 in
    // 2048 units gives about 0.0498.
    const double units = face->units_per_EM > 0 ? face->units_per_EM : 0.0;
    if (units > 0.0) {
      // FreeType sets version 0xFFFF on an OS/2 table it could not load, so strikeout values are
      // then skipped.
      if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
        font.strikeoutThickness = static_cast<float>(os2->yStrikeoutSize / units);
        font.strikeoutPosition = static_cast<float>(os2->yStrikeoutPosition / units);
      }
      if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST))) {
        font.underlinePosition = static_cast<float>(post->underlinePosition / units);
        font.underlineThickness = static_cast<float>(post->underlineThickness / units);
      }
    }
    FT_MM_Var* variations = nullptr;
    if (instance > 0 && FT_Get_MM_Var(face, &variations) == 0) {
      // Instances are numbered from 1, so instance 2 reads namedstyle[1]. An instance beyond
      // num_namedstyles leaves namedInstanceId unchanged.
      if (static_cast<FT_UInt>(instance) <= variations->num_namedstyles)
        font.namedInstanceId = static_cast<int32_t>(variations->namedstyle[instance - 1].strid);
      FT_Done_MM_Var(library, variations);
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return font;
}

}  // namespace kavo::project
