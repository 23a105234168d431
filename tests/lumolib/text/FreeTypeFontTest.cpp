// Font faces: opening a font once, the fallback chain (file, system store,
// default font), pixel sizes, character maps, named instances, collections,
// and bad font files, checked against FreeType reading the same files
// directly.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include <gtest/gtest.h>
#include <hb-ft.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/HarfBuzzShaper.h"
#include "platform/text/Utf.h"
#include "siblings/lumofactory/FontFactory.h"
#include "tests/lumolib/text/support/FixtureFonts.h"
#include "tests/lumolib/text/support/GlyphOutlines.h"
#include "tests/support/TempDir.h"

namespace {

using kavo::lumo::lib::FaceSource;
using kavo::lumo::lib::FreeTypeFont;
using kavo::platform::Utf8ToWide;
using kavo::platform::WideToUtf8;
using pendrel::test::DejaVuFontPath;
using pendrel::test::FixtureFontPath;
using Font = kavo::project::FontCache::Font;

// FreeType's own reading of a face, for comparison.
struct DirectFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // Gives the comparison a FreeType library of its own, so it shares no state with the font under
  // test. A failed open leaves face null, and callers check for that before reading it.
  DirectFace(const std::string& path, FT_Long index) {
    FT_Init_FreeType(&library);
    if (FT_New_Face(library, path.c_str(), index, &face) != 0) face = nullptr;
  }
  // The face is freed before its library, because the face belongs to that library.
  ~DirectFace() {
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
};

// Reads the variation data of face 0 and keeps each named style's name-table id, in the file's
// order. An unreadable file or a face without variation data gives an empty vector.
std::vector<FT_UShort> NamedStyleIds(const std::string& path) {
  DirectFace direct(path, 0);
  std::vector<FT_UShort> ids;
  FT_MM_Var* mm = nullptr;
  if (direct.face && FT_Get_MM_Var(direct.face, &mm) == 0) {
    for (FT_UInt i = 0; i < mm->num_namedstyles; ++i) ids.push_back(mm->namedstyle[i].strid);
    FT_Done_MM_Var(direct.library, mm);
  }
  return ids;
}

// Builds a cache entry that points at a font file. The face index and the named instance both
// default to 0.
Font FileFont(const std::string& path, const std::wstring& family, const std::wstring& postScriptName,
              int32_t faceIndex = 0, int32_t instance = 0) {
  Font font;
  font.familyName = family;
  font.postScriptName = postScriptName;
  font.filePath = Utf8ToWide(path);
  font.faceIndex = faceIndex;
  font.namedInstanceId = instance;
  return font;
}

// Gives an empty string for a null face or a missing family name, so a failed open still compares
// as a string.
std::string FamilyOf(FT_Face face) { return face && face->family_name ? face->family_name : ""; }

class FreeTypeFontTest : public ::testing::Test {
 protected:
  // The cache holds five fonts. The memory-open hook is replaced after the font is created, so the
  // tests can count every open through opens_ and force failures with failOpens_.
  void SetUp() override {
    cache_ = pendrel::test::MakeFontCache({DejaVuFontPath("DejaVuSans.ttf"), DejaVuFontPath("DejaVuSerif.ttf"),
                                           FixtureFontPath("PendrelSymbol.ttf"),
                                           FixtureFontPath("PendrelVariable.ttf"), pendrel::test::WqyMicroHeiPath()});
    font_ = kavo::lumo::CreateFreeTypeFont(cache_);
    font_->openMemoryFace = [this](FT_Library library, const FT_Byte* data, FT_Long size, FT_Long index,
                                   FT_Face* face) -> FT_Error {
      // Counted before the failure check, so forced failures show up in opens_ too.
      ++opens_;
      if (failOpens_) return FT_Err_Unknown_File_Format;
      return FT_New_Memory_Face(library, data, size, index, face);
    };
  }

  // A face is open with its HarfBuzz font, made for that face.
  void ExpectFaceAndHarfBuzz() {
    ASSERT_NE(font_->Face(), nullptr);
    ASSERT_NE(font_->shaper->font, nullptr);
    // The shaper must hold the current face itself, not a face left over from an earlier open.
    EXPECT_EQ(font_->shaper->fontFace, font_->Face());
    EXPECT_EQ(hb_ft_font_get_face(font_->shaper->font), font_->Face());
  }
  void ExpectNoFace() {
    EXPECT_EQ(font_->Face(), nullptr);
    EXPECT_EQ(font_->shaper->font, nullptr);
    // A length of 0 means no font bytes are held once the face is gone.
    EXPECT_EQ(font_->FontLength(), 0);
  }

  std::shared_ptr<kavo::project::FontCache> cache_;
  std::shared_ptr<FreeTypeFont> font_;
  int opens_ = 0;
  bool failOpens_ = false;
};

TEST_F(FreeTypeFontTest, SameFontOpensOnceAndAnotherFaceOrInstanceReopens) {
  font_->DefaultFont();
  const Font serif = FileFont(DejaVuFontPath("DejaVuSerif.ttf"), L"DejaVu Serif", L"DejaVuSerif");
  // The opens made by DefaultFont are not counted.
  opens_ = 0;
  ASSERT_TRUE(font_->OpenFace(serif));
  EXPECT_EQ(opens_, 1);
  ASSERT_TRUE(font_->OpenFace(serif));
  // Asking again for the same font reuses the open face, so the count stays at 1.
  EXPECT_EQ(opens_, 1);
  ExpectFaceAndHarfBuzz();
  EXPECT_EQ(FamilyOf(font_->Face()), "DejaVu Serif");

  // Another PostScript name, another face of the same name, another named
  // instance: each a face of its own (the glyph cache keys on all three).
  Font sans = FileFont(DejaVuFontPath("DejaVuSans.ttf"), L"DejaVu Sans", L"DejaVuSans");
  ASSERT_TRUE(font_->OpenFace(sans));
  EXPECT_EQ(opens_, 2);
  EXPECT_EQ(FamilyOf(font_->Face()), "DejaVu Sans");
  Font wqy0 = FileFont(pendrel::test::WqyMicroHeiPath(), L"WenQuanYi Micro Hei", L"WenQuanYiMicroHei", 0);
  Font wqy1 = wqy0;
  wqy1.faceIndex = 1;
  ASSERT_TRUE(font_->OpenFace(wqy0));
  ASSERT_TRUE(font_->OpenFace(wqy1));
  // wqy0 and wqy1 differ only in face index, yet each costs an open: 3 and 4.
  EXPECT_EQ(opens_, 4);
  EXPECT_EQ(font_->Face()->face_index, 1);
  Font instance = wqy1;
  instance.namedInstanceId = 300;
  ASSERT_TRUE(font_->OpenFace(instance));
  // Only the instance id differs from wqy1, and that still makes a fresh open: 5.
  EXPECT_EQ(opens_, 5);
  ExpectFaceAndHarfBuzz();
}

// Where the face comes from when the font's own file does not serve.
TEST_F(FreeTypeFontTest, FallbackChain) {
  const Font& fallback = font_->DefaultFont();
  ASSERT_FALSE(fallback.familyName.empty());
  // The default font's file, opened directly, is the reference for every case that falls back to
  // the default font.
  DirectFace defaultFace(WideToUtf8(fallback.filePath), fallback.faceIndex);
  ASSERT_NE(defaultFace.face, nullptr);

  pendrel::test::TempDir dir;
  const std::string empty = dir.File("empty.ttf"), truncated = dir.File("truncated.ttf"),
                    garbage = dir.File("garbage.ttf");
  // A zero-byte file, then the first 700 bytes of DejaVu Sans, then 4096 copies of one byte.
  std::ofstream(empty, std::ios::binary).flush();
  {
    std::ifstream in(DejaVuFontPath("DejaVuSans.ttf"), std::ios::binary);
    std::vector<char> head(700);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    std::ofstream(truncated, std::ios::binary).write(head.data(), static_cast<std::streamsize>(head.size()));
    std::ofstream(garbage, std::ios::binary) << std::string(4096, '\x5a');
  }
  const std::wstring serif = L"DejaVu Serif";
  const std::string unknown = "Pendrel No Such Family";
  // A family no font in the cache has, so it ends at the default font.
  const std::wstring longName(40, L'Q');

  struct Case {
    const char* what;
    std::string path;
    std::wstring family;
    int32_t faceIndex;
    FaceSource source;
    std::string faceFamily;  // empty: the default font's
  };
  // A case runs file, then system store (found by family name, ignoring case), then default font.
  // A bad file or an out-of-range face index never reaches the default font directly; only a
  // family that is also unknown does.
  const std::vector<Case> cases = {
      {"readable file", DejaVuFontPath("DejaVuSans.ttf"), L"DejaVu Sans", 0, FaceSource::File, "DejaVu Sans"},
      {"unreadable path, installed family", "/nonexistent/serif.ttf", serif, 0, FaceSource::SystemStore,
       "DejaVu Serif"},
      {"empty path, family in other case", "", L"dejavu SERIF", 0, FaceSource::SystemStore, "DejaVu Serif"},
      {"unreadable path, unknown family", "/nonexistent/x.ttf", Utf8ToWide(unknown), 0, FaceSource::DefaultFont, ""},
      {"unreadable path, unknown family, face 3", "/nonexistent/x.ttc", Utf8ToWide(unknown), 3,
       FaceSource::DefaultFont, ""},
      {"40-character family", "", longName, 0, FaceSource::DefaultFont, ""},
      {"zero-length file", empty, serif, 0, FaceSource::DefaultFont, ""},
      {"truncated file", truncated, serif, 0, FaceSource::DefaultFont, ""},
      {"garbage file", garbage, serif, 0, FaceSource::DefaultFont, ""},
      {"face beyond the file", DejaVuFontPath("DejaVuSans.ttf"), L"DejaVu Sans", 5, FaceSource::DefaultFont, ""},
      {"negative face index", DejaVuFontPath("DejaVuSans.ttf"), L"DejaVu Sans", -1, FaceSource::DefaultFont, ""},
      {"face 1 of a collection", pendrel::test::WqyMicroHeiPath(), L"x", 1, FaceSource::File, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own PostScript name, Fallback1 to Fallback12, so no two cases ask for the
    // same font.
    const Font font = FileFont(c.path, c.family, L"Fallback" + std::to_wstring(++n), c.faceIndex);
    // OpenFace succeeds even when the face comes from a fallback.
    ASSERT_TRUE(font_->OpenFace(font));
    ExpectFaceAndHarfBuzz();
    EXPECT_EQ(font_->Source(), c.source);
    // The current font keeps the requested PostScript name whatever source served the face.
    EXPECT_EQ(WideToUtf8(font_->CurrentFont().postScriptName), WideToUtf8(font.postScriptName));
    if (c.source == FaceSource::DefaultFont) {
      // The default font's own face, whatever face was asked for.
      EXPECT_EQ(FamilyOf(font_->Face()), FamilyOf(defaultFace.face));
      // The low 16 bits of FreeType's face_index hold the face number and the high bits the named
      // instance, so this compares only the face number.
      EXPECT_EQ(font_->Face()->face_index & 0xFFFF, fallback.faceIndex);
    } else if (!c.faceFamily.empty()) {
      EXPECT_EQ(FamilyOf(font_->Face()), c.faceFamily);
    }
    if (c.source == FaceSource::SystemStore) {
      // The whole file, then 1,024 zero bytes.
      const auto size = std::filesystem::file_size(DejaVuFontPath("DejaVuSerif.ttf"));
      // For a DejaVu Serif file of S bytes, FontLength is S while FontBytes holds S + 1024 bytes.
      EXPECT_EQ(font_->FontLength(), static_cast<int32_t>(size));
      ASSERT_EQ(font_->FontBytes().size(), size + 1024);
      EXPECT_EQ(std::count(font_->FontBytes().end() - 1024, font_->FontBytes().end(), 0), 1024);
    }
  }
  // Face 1 of the collection is the collection's second face.
  DirectFace second(pendrel::test::WqyMicroHeiPath(), 1), first(pendrel::test::WqyMicroHeiPath(), 0);
  // An empty family cannot be found in the system store, so the second face's family must come
  // from the file.
  ASSERT_TRUE(font_->OpenFace(FileFont(pendrel::test::WqyMicroHeiPath(), L"", L"Wqy", 1)));
  EXPECT_EQ(FamilyOf(font_->Face()), FamilyOf(second.face));
  EXPECT_NE(FamilyOf(font_->Face()), FamilyOf(first.face));
}

// When nothing can be opened: false, no face, no HarfBuzz font, no current
// font; and the font that was current before opens again afterwards.
TEST_F(FreeTypeFontTest, DefaultFontUnopenableLeavesNoFace) {
  font_->DefaultFont();
  const Font serif = FileFont(DejaVuFontPath("DejaVuSerif.ttf"), L"DejaVu Serif", L"DejaVuSerif");
  ASSERT_TRUE(font_->OpenFace(serif));
  // Every later memory open fails, fallbacks included.
  failOpens_ = true;
  EXPECT_FALSE(font_->OpenFace(FileFont(DejaVuFontPath("DejaVuSans.ttf"), L"DejaVu Sans", L"DejaVuSans")));
  ExpectNoFace();
  // A failed open clears the current font as well as the face.
  EXPECT_TRUE(font_->CurrentFont().postScriptName.empty());
  EXPECT_EQ(font_->Source(), FaceSource::None);
  // Asking again for the font that was current must not answer from a
  // face that is gone.
  EXPECT_FALSE(font_->OpenFace(serif));
  ExpectNoFace();
  // The size is kept without a face and applied at the next open, which gives x_ppem 30.
  font_->SetPixelSize(30.0f);
  EXPECT_FLOAT_EQ(font_->PixelSize(), 30.0f);
  failOpens_ = false;
  opens_ = 0;
  ASSERT_TRUE(font_->OpenFace(serif));
  // A single open: the earlier failure left no face to reuse.
  EXPECT_EQ(opens_, 1);
  ExpectFaceAndHarfBuzz();
  EXPECT_EQ(font_->Face()->size->metrics.x_ppem, 30);
}

TEST_F(FreeTypeFontTest, DefaultFontThatCannotBeOpenedGivesFalse) {
  failOpens_ = true;
  // The cache's default font is still returned with its family, even though it cannot be opened.
  const Font& fallback = font_->DefaultFont();
  EXPECT_FALSE(fallback.familyName.empty());
  ExpectNoFace();
  EXPECT_FALSE(font_->OpenFace(FileFont("/nonexistent.ttf", L"No Such Family", L"Nothing")));
  ExpectNoFace();
}

TEST(FreeTypeFontDefaultTest, EmptyOrMissingCache) {
  auto font = kavo::lumo::CreateFreeTypeFont(pendrel::test::MakeFontCache({}));
  try {
    // An empty cache makes DefaultFont throw the runtime_error checked below.
    font->DefaultFont();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "FreeTypeFont ctor - availableFonts is empty");
  }
  EXPECT_EQ(font->Face(), nullptr);
  // Without a cache the default font stays empty, and opening anything
  // unreadable fails cleanly.
  font->fontCache = nullptr;
  EXPECT_TRUE(font->DefaultFont().familyName.empty());
  EXPECT_FALSE(font->OpenFace(FileFont("/nonexistent.ttf", L"", L"Nothing")));
  EXPECT_EQ(font->Face(), nullptr);
  EXPECT_EQ(font->shaper->font, nullptr);
}

TEST_F(FreeTypeFontTest, PixelSizeTable) {
  font_->DefaultFont();
  ASSERT_TRUE(font_->OpenFace(FileFont(DejaVuFontPath("DejaVuSans.ttf"), L"DejaVu Sans", L"DejaVuSans")));
  struct Row {
    float request, pixelSize, scale;
    int ppem;
  };
  // Requests under 13 are raised to 13, and Scale keeps the ratio: 10 gives pixel size 13, scale
  // 10/13 ≈ 0.769 and 13 ppem. A request of 20.9 keeps 20.9 as its pixel size, but FreeType's ppem
  // is 20.
  const Row rows[] = {{10.0f, 13.0f, 10.0f / 13.0f, 13}, {12.0f, 13.0f, 12.0f / 13.0f, 13},
                      {20.0f, 20.0f, 1.0f, 20},          {20.9f, 20.9f, 1.0f, 20},
                      {13.0f, 13.0f, 1.0f, 13},          {480.0f, 480.0f, 1.0f, 480}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.request);
    font_->SetPixelSize(r.request);
    EXPECT_FLOAT_EQ(font_->PixelSize(), r.pixelSize);
    EXPECT_FLOAT_EQ(font_->Scale(), r.scale);
    EXPECT_EQ(font_->Face()->size->metrics.x_ppem, r.ppem);
    EXPECT_EQ(font_->Face()->size->metrics.y_ppem, r.ppem);
  }
}

TEST_F(FreeTypeFontTest, CharmapSymbolFontAndUnicodeFont) {
  font_->DefaultFont();
  ASSERT_TRUE(font_->OpenFace(FileFont(FixtureFontPath("PendrelSymbol.ttf"), L"Pendrel Symbol", L"PendrelSymbol-Regular")));
  ASSERT_NE(font_->Face()->charmap, nullptr);
  // The symbol font gets its MS symbol charmap selected, not left without one.
  EXPECT_EQ(font_->Face()->charmap->encoding, FT_ENCODING_MS_SYMBOL);
  EXPECT_NE(FT_Get_Char_Index(font_->Face(), 0xF041), 0u);
  ASSERT_TRUE(font_->OpenFace(FileFont(DejaVuFontPath("DejaVuSans.ttf"), L"DejaVu Sans", L"DejaVuSans")));
  ASSERT_NE(font_->Face()->charmap, nullptr);
  EXPECT_EQ(font_->Face()->charmap->encoding, FT_ENCODING_UNICODE);
}

TEST_F(FreeTypeFontTest, NamedInstances) {
  font_->DefaultFont();
  const std::string path = FixtureFontPath("PendrelVariable.ttf");
  const std::vector<FT_UShort> ids = NamedStyleIds(path);
  ASSERT_EQ(ids.size(), 3u);
  struct Row {
    int32_t id;
    FT_Long instance;
  };
  // The expected instance is the 1-based position of the id in the name table's order, so ids[2]
  // gives 3 and ids[0] gives 1. Ids that match no instance, such as 9999 and 0, give 0, the
  // default instance.
  const Row rows[] = {{ids[2], 3}, {ids[0], 1}, {9999, 0}, {0, 0}};
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    ASSERT_TRUE(font_->OpenFace(FileFont(path, L"Pendrel Variable", L"PendrelVariable", 0, r.id)));
    EXPECT_EQ(font_->Face()->face_index >> 16, r.instance) << ++n;
  }
  // The cache names the instance by its name-table id.
  const Font black = cache_->GetFont(L"", L"", L"Pendrel Variable Black");
  EXPECT_EQ(black.namedInstanceId, ids[2]);
  EXPECT_EQ(black.faceIndex, 0);
}

TEST_F(FreeTypeFontTest, LoadFontFileRefusesWhatItCannotHold) {
  pendrel::test::TempDir dir;
  // Sparse: no disk space, but a size past the 32-bit length.
  const std::string huge = dir.File("huge.ttf");
  std::ofstream(huge).flush();
  // 2^31 + 16 bytes is 17 more than the largest int32_t, 2147483647.
  ASSERT_EQ(truncate(huge.c_str(), (int64_t{1} << 31) + 16), 0);
  EXPECT_FALSE(font_->LoadFontFile(Utf8ToWide(huge)));
  // A refused file leaves no bytes behind.
  EXPECT_EQ(font_->FontLength(), 0);
  EXPECT_TRUE(font_->FontBytes().empty());
  EXPECT_FALSE(font_->LoadFontFile(L""));
  EXPECT_FALSE(font_->LoadFontFile(Utf8ToWide(dir.File("missing.ttf"))));
  EXPECT_FALSE(font_->LoadFontFile(Utf8ToWide(dir.Path())));  // a folder
  // A FIFO would block the open until a writer came, a device never ends.
  const std::string fifo = dir.File("pipe.ttf");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(font_->LoadFontFile(Utf8ToWide(fifo)));
  EXPECT_FALSE(font_->LoadFontFile(L"/dev/zero"));
  // An ordinary file loads, and its length is the file's size.
  ASSERT_TRUE(font_->LoadFontFile(Utf8ToWide(DejaVuFontPath("DejaVuSans.ttf"))));
  EXPECT_EQ(font_->FontLength(), static_cast<int32_t>(std::filesystem::file_size(DejaVuFontPath("DejaVuSans.ttf"))));

  // A huge file of an installed family falls back to the system store.
  font_->DefaultFont();
  // The file cannot be held, but its family is installed, so the system store serves it.
  ASSERT_TRUE(font_->OpenFace(FileFont(huge, L"DejaVu Serif", L"Huge")));
  EXPECT_EQ(font_->Source(), FaceSource::SystemStore);
  EXPECT_EQ(FamilyOf(font_->Face()), "DejaVu Serif");

  // New bytes under an open face: the face (which reads the old ones) goes.
  ASSERT_TRUE(font_->LoadFontFile(Utf8ToWide(DejaVuFontPath("DejaVuSans.ttf"))));
  EXPECT_EQ(font_->Face(), nullptr);
  EXPECT_EQ(font_->shaper->font, nullptr);
  // The same PostScript name as before opens again, because the earlier face was dropped when the
  // new bytes were loaded.
  ASSERT_TRUE(font_->OpenFace(FileFont(huge, L"DejaVu Serif", L"Huge")));
  EXPECT_EQ(FamilyOf(font_->Face()), "DejaVu Serif");
}

}  // namespace
