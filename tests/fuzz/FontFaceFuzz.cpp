// Fuzz target: font files as the text engine opens them. The first byte
// picks the face index (0 to 3), the second the named-instance id (0, or 255
// + the byte), the third the pixel size; the rest is the font file. The
// font is opened as a font named by the project (its file, else the system
// store, else the default font), which must always leave a face; then the
// first glyphs are walked through the renderer library's outline callbacks
// and flattened.
//
// Built by ./run fuzz; replayed over its corpus by the tests.
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/HarfBuzzShaper.h"
#include "platform/text/Utf.h"
#include "siblings/lumofactory/FontFactory.h"
#include "siblings/project/text/FontCache.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace kavo::lumo::lib;

namespace {

struct FuzzFont {
  std::shared_ptr<FreeTypeFont> font;
  std::string path;
  FuzzFont() {
    // Only DejaVu Sans installed: the default font and the system store.
    FcConfig* config = FcConfigCreate();
    FcConfigAppFontAddFile(config,
                           reinterpret_cast<const FcChar8*>("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    font = kavo::lumo::CreateFreeTypeFont(std::make_shared<kavo::project::FontCache>(config));
    FcConfigDestroy(config);
    font->DefaultFont();
    char name[] = "/tmp/pendrel-font-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path = name;
  }
  ~FuzzFont() { std::remove(path.c_str()); }
};

}  // namespace

PENDREL_FUZZ_TARGET(font_face) {
  static FuzzFont fuzz;
  static int serial = 0;
  pendrel::fuzz::FuzzInput input(data, size);
  kavo::project::FontCache::Font request;
  request.faceIndex = input.Byte() % 4;
  const uint8_t instance = input.Byte();
  request.namedInstanceId = instance == 0 ? 0 : 255 + instance;
  const float pixelSize = 1.0f + input.Byte() * 0.5f;
  const std::string bytes = input.Rest();
  if (FILE* file = std::fopen(fuzz.path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  // A new name every time, so every input really opens.
  request.postScriptName = L"Fuzz-" + std::to_wstring(++serial);
  request.familyName = (serial % 2) ? L"Fuzz Family" : L"DejaVu Sans";
  request.filePath = kavo::platform::Utf8ToWide(fuzz.path);

  FreeTypeFont& font = *fuzz.font;
  FUZZ_CHECK(font.OpenFace(request));
  FUZZ_CHECK(font.Face() != nullptr && font.shaper->font != nullptr);
  font.SetPixelSize(pixelSize);
  const FT_Long glyphs = font.Face()->num_glyphs < 24 ? font.Face()->num_glyphs : 24;
  for (FT_Long g = 0; g < glyphs; ++g) {
    if (FT_Load_Glyph(font.Face(), static_cast<FT_UInt>(g), FT_LOAD_DEFAULT) != 0) continue;
    FT_GlyphSlot slot = font.Face()->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) continue;
    font.glyphContours.clear();
    font.currentContour.clear();
    font.contourOpen = false;
    if (slot->outline.n_points > 0 && slot->outline.n_contours > 0)
      FT_Outline_Decompose(&slot->outline, &font.outlineFuncs, &font);
    if (font.contourOpen && !font.currentContour.empty()) font.glyphContours.push_back(std::move(font.currentContour));
    std::vector<CurvePoint> points;
    for (const GlyphContour& contour : font.glyphContours) {
      for (const auto& segment : contour) {
        const size_t before = points.size();
        segment->AppendPoints(10.0f, 0.1f, 0.01f, 0.001f, points);
        FUZZ_CHECK(points.size() - before <= 1025);
      }
    }
  }
  return 0;
}
