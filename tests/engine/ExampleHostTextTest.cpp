// The example host's text job as a user runs it: "Hi" becomes a PNG with
// ink where FreeType's own rendering of the glyphs has ink; mistakes are one
// line and a status, and leave no file; a font none of whose glyphs load is
// said, by the layout job too.
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/support/HostRun.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using kavo::pendrel::enginetest::Host;
using kavo::pendrel::enginetest::HostRun;
using kavo::pendrel::enginetest::ReadFile;

// FreeType's rendering of `text` at `ppem`, each glyph at the pen its
// advance leaves: coverage by (x, y), rows top-down.
struct TextCoverage {
  int width = 0, height = 0;
  std::vector<uint8_t> values;
};

TextCoverage RenderWithFreeType(const std::string& path, const std::string& text, unsigned ppem) {
  TextCoverage out;
  out.width = 400;
  out.height = 200;
  out.values.assign(static_cast<size_t>(out.width * out.height), 0);
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  EXPECT_EQ(FT_Init_FreeType(&library), 0);
  EXPECT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0);
  FT_Set_Pixel_Sizes(face, 0, ppem);
  long pen = 20 * 64;
  const long baseline = 150;
  for (char c : text) {
    EXPECT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_DEFAULT), 0);
    EXPECT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
    const FT_Bitmap& b = face->glyph->bitmap;
    for (unsigned r = 0; r < b.rows; ++r)
      for (unsigned k = 0; k < b.width; ++k) {
        const long x = (pen >> 6) + face->glyph->bitmap_left + static_cast<long>(k);
        const long y = baseline - face->glyph->bitmap_top + static_cast<long>(r);
        if (x >= 0 && y >= 0 && x < out.width && y < out.height)
          out.values[static_cast<size_t>(y * out.width + x)] = b.buffer[static_cast<long>(r) * b.pitch + k];
      }
    pen += face->glyph->advance.x;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return out;
}

TEST(ExampleHostText, HiIsDrawnWhereFreeTypeHasInk) {
  ::pendrel::test::TempDir dir;
  const std::string out = dir.File("hi.png");
  const HostRun run =
      Host(dir, {"text", "Hi", "--font", "DejaVu Sans", "--size", "48", "--color", "#ff8000", "--out", out});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Wrote "), std::string::npos) << run.out;
  QImage picture(QString::fromStdString(out));
  ASSERT_FALSE(picture.isNull());
  picture = picture.convertToFormat(QImage::Format_ARGB32);
  const TextCoverage truth = RenderWithFreeType("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "Hi", 48);

  // Both inks' top-left corners put together, then every pixel FreeType
  // covers (nearly) fully is looked up, allowing the smoothed edge a pixel.
  auto corner = [](int w, int h, auto inked) {
    int x0 = w, y0 = h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (inked(x, y)) x0 = std::min(x0, x), y0 = std::min(y0, y);
    return std::make_pair(x0, y0);
  };
  const auto drawn = corner(picture.width(), picture.height(), [&](int x, int y) {
    return qAlpha(picture.pixel(x, y)) >= 128;
  });
  const auto expected = corner(truth.width, truth.height, [&](int x, int y) {
    return truth.values[static_cast<size_t>(y * truth.width + x)] >= 128;
  });
  ASSERT_LT(drawn.first, picture.width());
  long solid = 0, found = 0;
  for (int y = 0; y < truth.height; ++y)
    for (int x = 0; x < truth.width; ++x) {
      if (truth.values[static_cast<size_t>(y * truth.width + x)] < 250) continue;
      ++solid;
      const int px = x - expected.first + drawn.first, py = y - expected.second + drawn.second;
      bool ink = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int qx = px + dx, qy = py + dy;
          if (qx >= 0 && qy >= 0 && qx < picture.width() && qy < picture.height())
            ink = ink || qAlpha(picture.pixel(qx, qy)) >= 200;
        }
      found += ink;
    }
  ASSERT_GT(solid, 300);
  EXPECT_EQ(found, solid);
  // The colour, straight (not premultiplied), where the ink is solid.
  const QRgb centre = picture.pixel(drawn.first + 2, drawn.second + 10);
  EXPECT_EQ(qAlpha(centre), 255);
  EXPECT_EQ(qRed(centre), 255);
  EXPECT_NEAR(qGreen(centre), 128, 1);
  // Around the ink, a clear margin.
  EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
}

TEST(ExampleHostText, MistakesAreOneLineAndAStatusAndWriteNothing) {
  ::pendrel::test::TempDir dir;
  const std::string out = dir.File("out.png");
  const struct {
    std::vector<std::string> args;
  } cases[] = {
      {{"text"}},
      {{"text", "a", "--outline", "2"}},
      {{"text", "a", "--color", "red"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--out", out});
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    const HostRun run = Host(dir, args);
    EXPECT_EQ(run.status, 2) << joined << "\n" << run.err;
    EXPECT_EQ(run.err.rfind("pendrel-host: text: ", 0), 0u) << joined << "\n" << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_FALSE(fs::exists(out)) << joined;
  }
}

// FONTCONFIG_FILE set while it lives, to a configuration of the system's
// fonts and the fixture fonts.
class FixtureFontConfig {
 public:
  explicit FixtureFontConfig(const ::pendrel::test::TempDir& dir) {
    if (const char* old = std::getenv("FONTCONFIG_FILE")) old_ = old, hadOld_ = true;
    const std::string file = dir.Write(
        "fonts.conf", "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                      "<fontconfig>\n"
                      "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                      "  <dir>" PENDREL_FIXTURE_FONTS_DIR "</dir>\n"
                      "  <cachedir>" + dir.Path() + "/fontconfig-cache</cachedir>\n"
                      "</fontconfig>\n");
    setenv("FONTCONFIG_FILE", file.c_str(), 1);
  }
  ~FixtureFontConfig() {
    if (hadOld_)
      setenv("FONTCONFIG_FILE", old_.c_str(), 1);
    else
      unsetenv("FONTCONFIG_FILE");
  }
  FixtureFontConfig(const FixtureFontConfig&) = delete;
  FixtureFontConfig& operator=(const FixtureFontConfig&) = delete;

 private:
  std::string old_;
  bool hadOld_ = false;
};

// "Pendrel Hollow" opens but has no maxp table, so not one glyph of it
// loads; "Pendrel Bitmap" has bitmap strikes and no outlines, as colour
// emoji fonts: drawn, either would give a picture without any of the text.
TEST(ExampleHostText, AFontWithoutLoadableGlyphsIsSaid) {
  ::pendrel::test::TempDir dir;
  const FixtureFontConfig fonts(dir);
  const std::string out = dir.File("hollow.png");
  for (const char* family : {"Pendrel Hollow", "Pendrel Bitmap"}) {
    SCOPED_TRACE(family);
    std::string file = family;
    file.erase(std::remove(file.begin(), file.end(), ' '), file.end());
    const std::string named =
        "no glyph of " + std::string(family) + " (" PENDREL_FIXTURE_FONTS_DIR "/" + file + ".ttf) could be loaded";

    const HostRun text = Host(dir, {"text", "AB", "--font", family, "--out", out});
    EXPECT_EQ(text.status, 1) << text.out << text.err;
    EXPECT_EQ(text.err, "pendrel-host: text: " + named + "\n");
    EXPECT_EQ(text.out.find("Drew"), std::string::npos) << text.out;
    EXPECT_FALSE(fs::exists(out));

    const HostRun layout = Host(dir, {"layout", "AB", "--font", family});
    EXPECT_EQ(layout.status, 0) << layout.err;
    EXPECT_EQ(layout.err, "pendrel-host: layout: " + named + "\n");
    EXPECT_NE(layout.out.find("Font: " + std::string(family)), std::string::npos) << layout.out;
  }

  // The same configuration draws a sound font without a word; a text without
  // characters is nothing to warn of.
  const HostRun sound = Host(dir, {"text", "AB", "--font", "DejaVu Sans", "--out", out});
  EXPECT_EQ(sound.status, 0) << sound.err;
  EXPECT_EQ(sound.err, "");
  const HostRun empty = Host(dir, {"layout", "\n", "--font", "Pendrel Hollow"});
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(empty.err, "");
}

// Characters DejaVu Sans has no glyph for are drawn as boxes: both jobs
// name them in one line, once each and in order, and go on. Controls,
// spaces, joiners and selectors are nothing to name; past 12 the rest are
// counted.
TEST(ExampleHostText, CharactersWithoutAGlyphAreNamed) {
  ::pendrel::test::TempDir dir;
  const std::string font = "DejaVu Sans";
  struct Case {
    std::string text;
    std::string said;  // after "N character(s) ... in DejaVu Sans (FILE)"; empty: nothing said
  } cases[] = {
      {"\u4E2D\u6587 abc \u4E2D", "2 characters have|and are drawn as boxes: U+4E2D U+6587"},
      {"a\u200D\u00A0\u3000b\u200B\uFE0F\u2060\tc", ""},
      {"x\U00020000y", "1 character has|and is drawn as a box: U+20000"},
      {"\u4E00\u4E01\u4E02\u4E03\u4E04\u4E05\u4E06\u4E07\u4E08\u4E09\u4E0A\u4E0B\u4E0C\u4E0D",
       "14 characters have|and are drawn as boxes: U+4E00 U+4E01 U+4E02 U+4E03 U+4E04 U+4E05 U+4E06 U+4E07 "
       "U+4E08 U+4E09 U+4E0A U+4E0B and 2 more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (const char* job : {"text", "layout"}) {
      SCOPED_TRACE(job);
      const std::string out = dir.File("boxes.png");
      fs::remove(out);
      std::vector<std::string> args = {job, c.text, "--font", font};
      if (std::string(job) == "text") args.insert(args.end(), {"--out", out});
      const HostRun run = Host(dir, args);
      ASSERT_EQ(run.status, 0) << run.err;
      if (std::string(job) == "text") {
        EXPECT_TRUE(fs::exists(out));
      }
      if (c.said.empty()) {
        EXPECT_EQ(run.err, "");
        continue;
      }
      const std::string count = c.said.substr(0, c.said.find('|'));
      const std::string tail = c.said.substr(c.said.find('|') + 1);
      const std::string head = "pendrel-host: " + std::string(job) + ": " + count + " no glyph in DejaVu Sans (";
      EXPECT_EQ(run.err.rfind(head, 0), 0u) << run.err;
      const std::string end = "DejaVuSans.ttf) " + tail + "\n";
      ASSERT_GE(run.err.size(), end.size()) << run.err;
      EXPECT_EQ(run.err.substr(run.err.size() - end.size()), end) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
  }
}

// The help names the program a user runs, not the tree's build script.
TEST(ExampleHostText, HelpShowsTheProgramsOwnExample) {
  ::pendrel::test::TempDir dir;
  const HostRun run = Host(dir, {"text", "--help"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find("./run demo"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nExample: pendrel-host text "), std::string::npos) << run.out;
}

TEST(ExampleHostText, TheOutputsSuffixPicksItsFormatAsForRender) {
  ::pendrel::test::TempDir dir;
  const struct {
    std::string name;
    std::string magic;  // the first bytes of the format
  } cases[] = {
      {"t.png", "\x89PNG"},
      {"t.JPG", "\xFF\xD8\xFF"},
      {"t.bmp", "BM"},
  };
  for (const auto& c : cases) {
    const std::string out = dir.File(c.name);
    const HostRun run = Host(dir, {"text", "Hi", "--font", "DejaVu Sans", "--size", "24", "--out", out});
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
    EXPECT_EQ(ReadFile(out).substr(0, c.magic.size()), c.magic) << c.name;
    EXPECT_EQ(QImage(QString::fromStdString(out)).size(), QImage(QString::fromStdString(dir.File("t.png"))).size())
        << c.name;
  }
  const std::string odd = dir.File("t.xyz");
  const HostRun run = Host(dir, {"text", "Hi", "--out", odd});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "pendrel-host: text: cannot write images of type '.xyz': " + odd + "\n");
  EXPECT_FALSE(fs::exists(odd));
}

}  // namespace
