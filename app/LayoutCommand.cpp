/*
 * Implements the layout command, which prints how the renderer's text engine breaks a text into
 * paragraphs, lines and runs. LayoutCommand first reads every argument into a LayoutRequest and
 * returns status 2 at the first mistake, without throwing; only then does it check the text's
 * encoding. PrintLayout then runs under GuardJob: it makes a renderer for its font, builds a text
 * box from the request, lays it out, reports unusable glyphs on standard error and prints the
 * layout on standard output.
 */
#include <cstdio>
#include <memory>
#include <string>

#include "app/Commands.h"
#include "app/GlyphCheck.h"
#include "app/JobSupport.h"
#include "app/TerminalText.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/LumoTextData.h"
#include "modules/lumo/lumolib/text/TextBoxLayout.h"
#include "platform/text/Utf.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/text/FontCache.h"
#include "siblings/project/text/TextBox.h"

namespace pendrel::host {
namespace {

const char* kLayoutUsage =
    "usage: pendrel-host layout [--help] TEXT [--font NAME] [--size PX] [--mode 0|1|2]\n"
    "                           [--width W] [--align 0-6]\n"
    "\n"
    "Lays TEXT out as the renderer's text engine does and prints each paragraph,\n"
    "each of its lines (x, baseline y, ascent, descent, width without trailing\n"
    "spaces) and each line's runs in visual order (bidi level, text or space,\n"
    "glyph count, width, the characters). A line feed in TEXT starts a paragraph;\n"
    "a TEXT starting with \"-\" follows \"--\" (layout -- -1).\n"
    "\n"
    "  --font NAME   font, as the font cache finds it (default DejaVu Sans)\n"
    "  --size PX     pixel size (default 24)\n"
    "  --mode M      0 one line per paragraph; 1 a frame (the default): wrapping,\n"
    "                justification; 2 wrapping without justification\n"
    "  --width W     frame width in pixels, at least 1 (default 300)\n"
    "  --align A     0 left, 1 centred, 2 right, 3 to 5 justified with the last\n"
    "                line left, centred or right, 6 justified throughout (default 0)\n"
    "  --help        show this text\n";

// One line, as every job's mistakes are; the usage text is --help's.
int UsageError(const std::string& message) {
  // Parsing runs outside GuardJob, so mistakes return their status directly instead of throwing a
  // JobError.
  ReportError("layout: " + message);
  return 2;
}

// hasText tells an absent text from an empty one: an empty argument is still a text. The defaults
// match the usage text.
struct LayoutRequest {
  std::string text;
  bool hasText = false;
  std::string font = "DejaVu Sans";
  float size = 24.0f;
  int32_t mode = 1;
  float width = 300.0f;
  int32_t align = 0;
};

// Collects only character tokens from firstToken up to endToken; other token kinds are skipped,
// and a null token also ends the walk.
std::wstring RunText(const kavo::lumo::lib::TextRun& run) {
  std::wstring text;
  for (auto t = run.firstToken; t && t != run.endToken; t = t->Next())
    if (t->Kind() == kavo::project::TextTokenCharacter) text += t->Character();
  return text;
}

int PrintLayout(const LayoutRequest& request) {
  // The text data the renderer library makes with every renderer.
  std::shared_ptr<kavo::lumo::lib::Renderer> renderer = kavo::lumo::CreateLumoRenderer();
  // The font belongs to the renderer's text data; the local `renderer` keeps it alive for the
  // whole function.
  kavo::lumo::lib::FreeTypeFont& font = *renderer->TextData()->Font();
  const std::wstring name = kavo::platform::Utf8ToWide(request.font);
  // The requested name is used for every lookup; the printed family is whatever the cache returns,
  // so it can differ from --font.
  const kavo::project::FontCache::Font chosen = font.fontCache->GetFont(name, name, name);
  // The parser admits only whole sizes, so the conversion loses nothing.
  auto format = kavo::project::TextTokenFormat::Create(static_cast<int32_t>(request.size), chosen.familyName);
  format->SetPostScriptName(chosen.postScriptName);
  format->SetFullName(chosen.alternativeName);

  auto box = kavo::project::TextBox::FromText(kavo::platform::Utf8ToWide(request.text), format);
  box->SetMode(request.mode);
  box->SetBounds(0.0f, 0.0f, request.width, 0.0f);
  // Alignment is set on each token, since tokens carry it individually.
  for (auto t = box->Tokens(); t; t = t->Next()) t->SetAlignment(request.align);
  const kavo::lumo::lib::TextBoxLayout layout(font, box, nullptr);
  const std::string unloadable = UnloadableGlyphsMessage(font, chosen, kavo::platform::Utf8ToWide(request.text));
  if (!unloadable.empty()) ReportError("layout: " + unloadable);
  // Missing glyphs are checked only when every glyph loads, so at most one warning is printed;
  // neither stops the layout being printed.
  const std::string missing =
      unloadable.empty() ? MissingGlyphsMessage(font, chosen, kavo::platform::Utf8ToWide(request.text)) : "";
  if (!missing.empty()) ReportError("layout: " + missing);

  std::printf("Font: %s (%s) at %d px; mode %d, width %g, alignment %d\n", Printable(chosen.familyName).c_str(),
              Printable(chosen.postScriptName).c_str(), format->Size(), request.mode, request.width, request.align);
  std::printf("Text height: %.2f\n", layout.TextHeight());
  for (size_t p = 0; p < layout.paragraphs.size(); ++p) {
    const auto& paragraph = layout.paragraphs[p];
    std::printf("Paragraph %zu: %s, %zu line%s\n", p + 1,
                paragraph.direction == 5 ? "right to left" : "left to right", paragraph.lines.size(),
                paragraph.lines.size() == 1 ? "" : "s");
    for (size_t l = 0; l < paragraph.lines.size(); ++l) {
      const auto& line = paragraph.lines[l];
      std::printf("  Line %zu: x %.2f, y %.2f, ascent %.2f, descent %.2f, width %.2f\n", l + 1, line.x, line.y,
                  line.Ascent(), line.Descent(), line.Width());
      for (const auto& run : line.runs)
        std::printf("    level %d %s %zu glyph%s %.2f \"%s\"\n", run.level, run.whitespace ? "space" : "text ",
                    run.glyphs.size(), run.glyphs.size() == 1 ? " " : "s", run.Width(),
                    Printable(RunText(run)).c_str());
    }
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace

int LayoutCommand(const Arguments& args) {
  LayoutRequest request;
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // After "--" everything is the text, a leading "-" too.
    if (optionsEnd || a == "--") {
      // Only the first "--" ends the options; a later "--" is taken as the text, so "layout -- --"
      // lays out "--".
      if (a == "--" && !optionsEnd) {
        optionsEnd = true;
        continue;
      }
      // A second positional argument is refused as unknown.
      if (request.hasText) return UsageError("unknown argument '" + a + "'");
      request.text = a;
      request.hasText = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      std::fputs(kLayoutUsage, stdout);
      return 0;
    }
    // The missing-value check is made once for all five value options before any of them consumes
    // args[i + 1].
    const bool takesValue = a == "--font" || a == "--size" || a == "--mode" || a == "--width" || a == "--align";
    if (takesValue && i + 1 >= args.size()) return UsageError(a + " needs a value");
    if (a == "--font") {
      request.font = args[++i];
    } else if (a == "--size") {
      int32_t size = 0;
      if (!ParseIntInRange(args[++i], 1, 4096, size))
        return UsageError("--size wants a whole pixel size from 1 to 4096, not '" + args[i] + "'");
      request.size = static_cast<float>(size);
    } else if (a == "--mode") {
      if (!ParseIntInRange(args[++i], 0, 2, request.mode))
        return UsageError("--mode wants 0, 1 or 2, not '" + args[i] + "'");
    } else if (a == "--width") {
      // A frame of no width has no room for a glyph: refused, as text does.
      if (!ParseFloatInRange(args[++i], 1.0f, 1e6f, request.width))
        return UsageError("--width wants a number of pixels from 1 to 1000000, not '" + args[i] + "'");
    } else if (a == "--align") {
      if (!ParseIntInRange(args[++i], 0, 6, request.align))
        return UsageError("--align wants 0 to 6, not '" + args[i] + "'");
    } else if (a.rfind("-", 0) == 0 || request.hasText) {
      return UsageError("unknown argument '" + a + "'");
    } else {
      request.text = a;
      request.hasText = true;
    }
  }
  if (!request.hasText) return UsageError("a text is needed");
  // The encoding is checked before the job, so malformed text is a usage error (2) rather than a
  // failure inside the layout.
  if (!kavo::platform::IsWellFormedUtf8(request.text)) return UsageError("the text is not UTF-8");
  // Exceptions from the renderer or the font cache become one line and status 1.
  return GuardJob("layout", [&] { return PrintLayout(request); });
}

}  // namespace pendrel::host
