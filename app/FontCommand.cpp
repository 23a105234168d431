/*
 * Parses the font job's arguments into a FontRequest, then opens the font the way the renderer's
 * text engine does and prints what it got. FontCommand checks each option as it reads it and stops
 * with a one-line usage error on the first bad one. DescribeFont asks the font cache for NAME and
 * lets --file, --index and --instance override that choice. It then opens the face in the FreeType
 * font of a freshly created renderer, sets the pixel size, and prints the face, where it came
 * from, its character map and its scale.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/Commands.h"
#include "app/JobError.h"
#include "app/JobSupport.h"
#include "app/TerminalText.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/LumoTextData.h"
#include "platform/text/Utf.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/text/FontCache.h"

namespace pendrel::host {
namespace {

const char* kFontUsage =
    "usage: pendrel-host font [--help] NAME [--size PX] [--file PATH] [--index N] [--instance ID]\n"
    "\n"
    "Opens a font as the renderer's text engine does and describes it: the font\n"
    "the font cache chooses for NAME (tried as PostScript name, full name, then\n"
    "family; else fontconfig's nearest font), where the face was opened from\n"
    "(the font's file, the system font store by family, or the default font),\n"
    "its character map, and the pixel size and scale set for PX.\n"
    "\n"
    "  --size PX       pixel size to set (default 48); below 13 the face stays at\n"
    "                  13 pixels and the outlines are scaled\n"
    "  --file PATH     open this font file instead of the cache's\n"
    "  --index N       face of a font collection (default: the cache's)\n"
    "  --instance ID   name-table id of a variable font's named instance\n"
    "                  (default: the cache's; 0 for none)\n"
    "  --help          show this text\n";

// One line, as every job's mistakes are; the usage text is --help's.
int UsageError(const std::string& message) {
  // Exit status 2 marks a usage mistake, apart from the 1 that DescribeFont's JobError carries
  // when no face opens.
  ReportError("font: " + message);
  return 2;
}

// Covers the named FreeType encodings; any other value, FT_ENCODING_NONE among them, prints as
// "other".
const char* EncodingName(FT_Encoding encoding) {
  switch (encoding) {
    case FT_ENCODING_UNICODE: return "Unicode";
    case FT_ENCODING_MS_SYMBOL: return "Microsoft symbol";
    case FT_ENCODING_SJIS: return "Shift JIS";
    case FT_ENCODING_PRC: return "PRC (GB 2312)";
    case FT_ENCODING_BIG5: return "Big5";
    case FT_ENCODING_WANSUNG: return "Wansung";
    case FT_ENCODING_JOHAB: return "Johab";
    case FT_ENCODING_ADOBE_STANDARD: return "Adobe standard";
    case FT_ENCODING_ADOBE_EXPERT: return "Adobe expert";
    case FT_ENCODING_ADOBE_CUSTOM: return "Adobe custom";
    case FT_ENCODING_ADOBE_LATIN_1: return "Adobe Latin-1";
    case FT_ENCODING_OLD_LATIN_2: return "Latin-2";
    case FT_ENCODING_APPLE_ROMAN: return "Apple Roman";
    default: return "other";
  }
}

// Any FaceSource value not listed here prints as "nothing".
const char* SourceText(kavo::lumo::lib::FaceSource source) {
  switch (source) {
    case kavo::lumo::lib::FaceSource::File: return "the font's file";
    case kavo::lumo::lib::FaceSource::SystemStore: return "the system font store, by family";
    case kavo::lumo::lib::FaceSource::DefaultFont: return "the default font, in its place";
    default: return "nothing";
  }
}

// hasIndex and hasInstance tell an explicit 0 apart from an absent option, so only options
// actually given override the cache's choice.
struct FontRequest {
  std::string name;
  float size = 48.0f;
  std::string file;
  bool hasIndex = false, hasInstance = false;
  int32_t index = 0, instance = 0;
};

int DescribeFont(const FontRequest& request) {
  // Checked before anything is opened: the font's record holds wide text,
  // and a FIFO or a device would never give a font.
  const std::wstring file = request.file.empty() ? std::wstring() : WidePath("font", request.file);
  // Runs only when --file was given; without it the cache's file is used unchecked.
  if (!request.file.empty()) RequireRegularFile("font", "font file", request.file);
  // The text data the renderer library makes with every renderer.
  std::shared_ptr<kavo::lumo::lib::Renderer> renderer = kavo::lumo::CreateLumoRenderer();
  kavo::lumo::lib::FreeTypeFont& font = *renderer->TextData()->Font();
  // Printed below next to the chosen font, because the face may be opened from this default font
  // instead.
  const kavo::project::FontCache::Font fallback = font.DefaultFont();

  const std::wstring name = kavo::platform::Utf8ToWide(request.name);
  // The same text goes in all three slots, so the cache may match it as PostScript name, full name
  // or family.
  kavo::project::FontCache::Font chosen = font.fontCache->GetFont(name, name, name);
  if (!request.file.empty()) chosen.filePath = file;
  if (request.hasIndex) chosen.faceIndex = request.index;
  if (request.hasInstance) chosen.namedInstanceId = request.instance;
  std::printf("Font cache's choice: %s (%s)\n", Printable(chosen.familyName).c_str(),
              Printable(chosen.postScriptName).c_str());
  std::printf("File: %s, face %d, named instance %d\n", Printable(chosen.filePath).c_str(), chosen.faceIndex,
              chosen.namedInstanceId);
  std::printf("Default font: %s (%s)\n", Printable(fallback.familyName).c_str(),
              Printable(fallback.postScriptName).c_str());
  // The face is opened only after the cache's choice is printed, so a failure here still shows
  // what was tried.
  if (!font.OpenFace(chosen)) throw JobError("font: no face could be opened for '" + request.name + "'", 1);
  font.SetPixelSize(request.size);
  FT_Face face = font.Face();
  std::printf("Opened from: %s\n", SourceText(font.Source()));
  // FreeType packs the face number in the low 16 bits of face_index and the named instance in the
  // high 16 bits. For example, 0x00020001 prints as face 1, named instance 2.
  std::printf("Face: %s %s, face %ld of %ld, named instance %ld\n", face->family_name ? face->family_name : "?",
              face->style_name ? face->style_name : "", face->face_index & 0xFFFF, face->num_faces,
              face->face_index >> 16);
  std::printf("Charmap: %s\n", face->charmap ? EncodingName(face->charmap->encoding) : "none");
  // PixelSize can differ from the request: at --size 6 the face stays at 13 pixels and Scale
  // carries the shrink.
  std::printf("Pixel size: %g, scale %g (asked for %g)\n", font.PixelSize(), font.Scale(), request.size);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int FontCommand(const Arguments& args) {
  FontRequest request;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kFontUsage, stdout);
      return 0;
    }
    // Checking for a missing value up front lets each branch below read args[++i] without going
    // past the end.
    const bool takesValue = a == "--size" || a == "--file" || a == "--index" || a == "--instance";
    if (takesValue && i + 1 >= args.size()) return UsageError(a + " needs a value");
    if (a == "--size") {
      char* end = nullptr;
      const std::string& v = args[++i];
      request.size = std::strtof(v.c_str(), &end);
      // The empty check matters because strtof on "" leaves end on the terminating '\0'. "12px"
      // fails on *end, "inf" and "nan" fail isfinite, and "0" fails the lower bound.
      if (v.empty() || *end != '\0' || !std::isfinite(request.size) || request.size <= 0.0f ||
          request.size > 65535.0f)
        return UsageError("--size wants a pixel size above 0 and up to 65535, not '" + v + "'");
    } else if (a == "--file") {
      request.file = args[++i];
    } else if (a == "--index") {
      // The 0 to 0xFFFF range fits the 16-bit halves of FreeType's face_index.
      if (!ParseIntInRange(args[++i], 0, 0xFFFF, request.index))
        return UsageError("--index wants a face number from 0 to 65535, not '" + args[i] + "'");
      request.hasIndex = true;
    } else if (a == "--instance") {
      if (!ParseIntInRange(args[++i], 0, 0xFFFF, request.instance))
        return UsageError("--instance wants a name-table id from 0 to 65535, not '" + args[i] + "'");
      request.hasInstance = true;
    } else if (a.rfind("-", 0) == 0 || !request.name.empty()) {
      return UsageError("unknown argument '" + a + "'");
    } else {
      request.name = a;
    }
  }
  // A name is needed even with --file, because the cache lookup runs on it first.
  if (request.name.empty()) return UsageError("a font name is needed");
  return GuardJob("font", [&] { return DescribeFont(request); });
}

}  // namespace pendrel::host
