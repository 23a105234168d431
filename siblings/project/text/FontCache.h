#pragma once
// The application's catalogue of installed fonts, read from fontconfig: the
// families it knows and the best font for a PostScript, family or full name.
// Safe to share between threads; the catalogue is read on first use.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

typedef struct _FcConfig FcConfig;

namespace kavo::project {

class FontCache {
 public:
  // One face of an installed font, as the text engine copies it around.
  struct Font {
    std::wstring familyName;
    std::wstring styleName;
    // The full name; stands in for the PostScript name when that is empty.
    std::wstring alternativeName;
    std::wstring postScriptName;
    std::wstring filePath;
    // The face of a font collection (low 16 bits of fontconfig's index).
    int32_t faceIndex = 0;
    // Name-table id of a variable font's named instance; 0 for none.
    int32_t namedInstanceId = 0;
    // fontconfig's format name ("TrueType", "CFF", ...).
    std::string format;
    int32_t weight = 0;
    int32_t slant = 0;
    // Fractions of the EM, from the OS/2 and post tables; positions are
    // positive above the baseline.
    float strikeoutThickness = 0.0f;
    float strikeoutPosition = 0.0f;
    float underlinePosition = 0.0f;
    float underlineThickness = 0.0f;
    std::wstring foundry;
    // Language of the family name (fontconfig's "familylang").
    std::wstring familyLanguage;
  };

  // `config` null: fontconfig's current configuration (the system's). A
  // configuration given here is referenced for the cache's lifetime.
  explicit FontCache(FcConfig* config = nullptr);
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  // Every family name of every font the configuration lists.
  std::set<std::wstring> FontFamilies() const;

  // The font with exactly this PostScript name, else this full name, else
  // fontconfig's choice within the family (its family must be the one asked
  // for, case-insensitively), else fontconfig's best match for the family;
  // an empty record when the configuration has no font at all. Names left
  // empty are not searched for. The answer to a request is kept, and the
  // record returned stays valid and unchanged for the cache's lifetime: the
  // catalogue does not change, and text shaping asks once per run.
  const Font& GetFont(const std::wstring& postScriptName, const std::wstring& familyName,
                      const std::wstring& fullName) const;

  FcConfig* Config() const { return config_; }
  // Never shared by two caches, even one made where another was: who
  // remembers an answer's address keys it on this.
  uint64_t Id() const { return id_; }

 private:
  struct Entry {
    Font font;
    // fontconfig's index: the face, and the named instance + 1 above bit 16.
    int32_t index = 0;
  };
  using Request = std::tuple<std::wstring, std::wstring, std::wstring>;

  void Load() const;
  Font Resolve(const std::wstring& postScriptName, const std::wstring& familyName,
               const std::wstring& fullName) const;
  Font Complete(const Entry& entry) const;

  static uint64_t NextId();

  const uint64_t id_ = NextId();
  FcConfig* config_ = nullptr;
  mutable std::once_flag loaded_;
  mutable std::vector<Entry> entries_;
  mutable std::mutex answersLock_;
  // Resolving opens the font file and may ask fontconfig: far dearer than a
  // lookup here.
  mutable std::map<Request, Font, std::less<>> answers_;
  // The last answer given: layout asks for one font run after run.
  mutable std::atomic<const std::pair<const Request, Font>*> lastAnswer_{nullptr};
};

}  // namespace kavo::project
