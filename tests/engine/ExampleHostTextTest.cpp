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
// loads: drawn, it would give a picture without any of the text.
TEST(ExampleHostText, AFontWithoutLoadableGlyphsIsSaid) {
  ::pendrel::test::TempDir dir;
  const FixtureFontConfig fonts(dir);
  const std::string out = dir.File("hollow.png");
  const std::string named = "no glyph of Pendrel Hollow (" PENDREL_FIXTURE_FONTS_DIR "/PendrelHollow.ttf) could be loaded";

  const HostRun text = Host(dir, {"text", "AB", "--font", "Pendrel Hollow", "--out", out});
  EXPECT_EQ(text.status, 1) << text.out << text.err;
  EXPECT_EQ(text.err, "pendrel-host: text: " + named + "\n");
  EXPECT_EQ(text.out.find("Drew"), std::string::npos) << text.out;
  EXPECT_FALSE(fs::exists(out));

  const HostRun layout = Host(dir, {"layout", "AB", "--font", "Pendrel Hollow"});
  EXPECT_EQ(layout.status, 0) << layout.err;
  EXPECT_EQ(layout.err, "pendrel-host: layout: " + named + "\n");
  EXPECT_NE(layout.out.find("Font: Pendrel Hollow"), std::string::npos) << layout.out;

  // The same configuration draws a sound font without a word; a text without
  // characters is nothing to warn of.
  const HostRun sound = Host(dir, {"text", "AB", "--font", "DejaVu Sans", "--out", out});
  EXPECT_EQ(sound.status, 0) << sound.err;
  EXPECT_EQ(sound.err, "");
  const HostRun empty = Host(dir, {"layout", "\n", "--font", "Pendrel Hollow"});
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(empty.err, "");
}

}  // namespace
