// "text": lays a text out as a text layer does and draws its glyphs with
// the renderer library's unlit text program, multisampled, into a picture of
// the text's size, written as a PNG.
#include <GL/glew.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/GlyphCheck.h"
#include "app/HostContext.h"
#include "app/JobError.h"
#include "app/JobSupport.h"
#include "app/PictureTransfer.h"
#include "app/PngFile.h"
#include "app/TerminalText.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/LumoTextData.h"
#include "modules/lumo/lumolib/text/TextBoxGeometry.h"
#include "modules/lumo/lumolib/text/TextBoxLayout.h"
#include "platform/text/Utf.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/text/FontCache.h"
#include "siblings/project/text/TextBox.h"

namespace pendrel::host {
namespace {

namespace lib = kavo::lumo::lib;
namespace project = kavo::project;

// Job name, used as the prefix of error messages and passed to GuardJob and WriteImageFile.
const char* const kTextJob = "text";

const char* kTextUsage =
    "usage: pendrel-host text [--help] TEXT [--font NAME] [--size PX] [--color C]\n"
    "                         [--background C|none] [--width W] [--align 0-6]\n"
    "                         [--outline W:C ...] [--outline-location 0-2]\n"
    "                         [--underline] [--strike] [--samples N] [--out FILE]\n"
    "\n"
    "Lays TEXT out as a text layer does and draws its glyphs, stroke outlines,\n"
    "underline and strike-through with the renderer's unlit text program into a\n"
    "picture of the text's size, then writes it as a PNG. A line feed in TEXT\n"
    "starts a paragraph; a TEXT starting with \"-\" follows \"--\" (text -- -1).\n"
    "Colours are #RRGGBB, #RRGGBBAA or R,G,B[,A] from 0 to 1.\n"
    "\n"
    "  --font NAME          font, as the font cache finds it (default DejaVu Sans)\n"
    "  --size PX            pixel size, 1 to 4096 (default 48)\n"
    "  --color C            text colour (default #ffffff)\n"
    "  --background C|none  picture background (default none: clear)\n"
    "  --width W            set the text in a frame W pixels wide (wrapping,\n"
    "                       justification); without it each paragraph is one line\n"
    "  --align A            0 left, 1 centred, 2 right, 3 to 5 justified with the\n"
    "                       last line left, centred or right, 6 justified throughout\n"
    "  --outline W:C        a stroke outline W pixels wide in colour C; repeat for\n"
    "                       more, each lying outside the one before\n"
    "  --outline-location L 0 outlines under the text, 1 inside it, 2 centred on\n"
    "                       its edge, over it (default 0)\n"
    "  --underline          underline the text\n"
    "  --strike             strike the text through\n"
    "  --samples N          samples per pixel, 1 to 16, at most what the GL context\n"
    "                       offers (default 4)\n"
    "  --out FILE           output image; its suffix picks the format (default:\n"
    "                       pendrel-text.png in the current folder)\n"
    "  --help               show this text\n"
    "\n"
    "Example: pendrel-host text \"Hello\" --font \"DejaVu Sans\" --size 48 --out t.png\n";

// Caps each side of the picture and the --width value. It is also the provisional frame height
// when the layout is first measured.
constexpr int kTextMaxSide = 8192;
// Compression level handed to WriteImageFile for the output.
constexpr int kTextPngCompression = 1;
// Upper bound for a single outline width. The margin adds all the widths together, so several
// outlines can together still exceed the picture cap and be rejected later.
constexpr float kMaxOutlineWidth = 1000.0f;

// Defaults match the usage text. The has* flags record whether a value was given at all, since the
// value alone (an empty text, a clear background, a zero width) cannot show that.
struct TextOptions {
  std::string text;
  bool hasText = false;
  std::string font = "DejaVu Sans";
  int32_t size = 48;
  project::KavoColor color{1.0f, 1.0f, 1.0f, 1.0f};
  bool hasBackground = false;
  project::KavoColor background{0.0f, 0.0f, 0.0f, 0.0f};
  bool hasWidth = false;
  float width = 0.0f;
  int32_t align = 0;
  std::vector<project::TextTokenFormat::Outline> outlines;
  int32_t outlineLocation = 0;
  bool underline = false;
  bool strike = false;
  int32_t samples = 4;
  std::string out = "pendrel-text.png";
};

// Returns -1 for anything but a hex digit, so the caller can reject the colour.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#RRGGBB" fills three channels and leaves alpha at 1; "#RRGGBBAA" fills all four. For example,
// "#ff8000" gives 1, 128/255 ≈ 0.502, 0, 1. The comma form takes three or four numbers from 0 to
// 1. On failure, color is left untouched.
bool ParseTextColor(const std::string& text, project::KavoColor& color) {
  float c[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  if (!text.empty() && text[0] == '#') {
    const size_t digits = text.size() - 1;
    // Digits are counted after the '#', so "#fff" and "#" are both rejected.
    if (digits != 6 && digits != 8) return false;
    for (size_t i = 0; i < digits / 2; ++i) {
      const int hi = HexDigit(text[1 + 2 * i]), lo = HexDigit(text[2 + 2 * i]);
      if (hi < 0 || lo < 0) return false;
      c[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
  } else {
    size_t start = 0;
    int count = 0;
    while (true) {
      const size_t comma = text.find(',', start);
      // For the last part, the length is npos, which takes the rest of the string. An empty part,
      // as in "1,,0", is still handed to ParseFloatInRange.
      const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      // Testing count before parsing keeps a fifth part, as in "1,1,1,1,1", from being written
      // past c[3].
      if (count == 4 || !ParseFloatInRange(part, 0.0f, 1.0f, c[count])) return false;
      ++count;
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    // Fewer than three parts, such as "0.5,0.5", is not a colour.
    if (count < 3) return false;
  }
  color = project::KavoColor(c[0], c[1], c[2], c[3]);
  return true;
}

// Null when --help was given.
std::unique_ptr<TextOptions> ParseTextOptions(const Arguments& args) {
  // Arguments are read left to right, and a repeated option overrides the earlier one. The
  // exception is --outline, which adds one outline per use. Exit code 2 marks a usage mistake.
  auto o = std::make_unique<TextOptions>();
  const auto usage = [](const std::string& message) { return JobError("text: " + message, 2); };
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Advances i past the value so the loop skips it. Afterwards args[i] is that value, which is
    // what the error messages quote.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw usage(a + " needs a value");
      return args[++i];
    };
    // After "--" everything is the text, a leading "-" too.
    if (optionsEnd || a == "--") {
      // Only the first "--" ends the options; a later "--" is taken as the text itself.
      if (a == "--" && !optionsEnd) {
        optionsEnd = true;
        continue;
      }
      // There is only one text, so a second positional argument after "--" is rejected.
      if (o->hasText) throw usage("unknown argument '" + a + "'");
      o->text = a;
      o->hasText = true;
      continue;
    }
    // An error in an argument before --help is thrown first; arguments after it are never read.
    if (a == "--help" || a == "-h") return nullptr;
    if (a == "--font") {
      o->font = value();
    } else if (a == "--size") {
      if (!ParseIntInRange(value(), 1, 4096, o->size))
        throw usage("--size wants a whole pixel size from 1 to 4096, not '" + args[i] + "'");
    } else if (a == "--color") {
      if (!ParseTextColor(value(), o->color)) throw usage("--color wants #RRGGBB[AA] or R,G,B[,A], not '" + args[i] + "'");
    } else if (a == "--background") {
      const std::string& c = value();
      // "none" clears the flag and keeps any earlier colour stored, but that colour is then
      // ignored when drawing.
      o->hasBackground = c != "none";
      if (o->hasBackground && !ParseTextColor(c, o->background))
        throw usage("--background wants none, #RRGGBB[AA] or R,G,B[,A], not '" + c + "'");
    } else if (a == "--width") {
      if (!ParseFloatInRange(value(), 1.0f, static_cast<float>(kTextMaxSide), o->width))
        throw usage("--width wants a number of pixels from 1 to " + std::to_string(kTextMaxSide) + ", not '" +
                    args[i] + "'");
      o->hasWidth = true;
    } else if (a == "--align") {
      if (!ParseIntInRange(value(), 0, 6, o->align)) throw usage("--align wants 0 to 6, not '" + args[i] + "'");
    } else if (a == "--outline") {
      const std::string& spec = value();
      const size_t colon = spec.find(':');
      project::TextTokenFormat::Outline outline;
      // The spec is split at the first colon, so the colour may use the comma form. For example,
      // "3:0,0,0" is a black outline 3 px wide, while "3" alone fails.
      if (colon == std::string::npos ||
          !ParseFloatInRange(spec.substr(0, colon), 0.0f, kMaxOutlineWidth, outline.width) ||
          !ParseTextColor(spec.substr(colon + 1), outline.color))
        throw usage("--outline wants WIDTH:COLOUR (a width from 0 to 1000), not '" + spec + "'");
      o->outlines.push_back(outline);
    } else if (a == "--outline-location") {
      if (!ParseIntInRange(value(), 0, 2, o->outlineLocation))
        throw usage("--outline-location wants 0, 1 or 2, not '" + args[i] + "'");
    } else if (a == "--underline") {
      o->underline = true;
    } else if (a == "--strike") {
      o->strike = true;
    } else if (a == "--samples") {
      if (!ParseIntInRange(value(), 1, 16, o->samples)) throw usage("--samples wants 1 to 16, not '" + args[i] + "'");
    } else if (a == "--out") {
      o->out = value();
      if (o->out.empty()) throw usage("--out needs a file name");
    } else if (a.rfind("-", 0) == 0 || o->hasText) {
      throw usage("unknown argument '" + a + "'");
    } else {
      o->text = a;
      o->hasText = true;
    }
  }
  if (!o->hasText) throw usage("a text is needed");
  // Checking the text here means each later Utf8ToWide conversion of it gets well-formed input.
  if (!kavo::platform::IsWellFormedUtf8(o->text)) throw usage("the text is not UTF-8");
  return o;
}

// A colour texture to read, drawn through a multisampled colour buffer when
// more than one sample is asked for; released however the job ends.
class TextTarget {
 public:
  // The texture comes from the pool at exactly the asked size and is attached to resolved_. With
  // more than one sample, drawing instead goes into a multisampled renderbuffer of the same size
  // on its own framebuffer. Check throws if either framebuffer is incomplete.
  TextTarget(lib::ResourcePool& pool, int width, int height, int samples) : width_(width), height_(height) {
    texture_ = pool.GetTexture(width, height, GL_RGBA8, lib::SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr);
    if (!texture_) throw JobError("text: no texture of " + Size(), 1);
    glGenFramebuffers(1, &resolved_);
    glBindFramebuffer(GL_FRAMEBUFFER, resolved_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_->Name(), 0);
    Check();
    // With one sample, nothing else is made, and drawing lands straight in the texture.
    if (samples > 1) {
      glGenRenderbuffers(1, &colour_);
      glBindRenderbuffer(GL_RENDERBUFFER, colour_);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
      glBindRenderbuffer(GL_RENDERBUFFER, 0);
      glGenFramebuffers(1, &multisampled_);
      glBindFramebuffer(GL_FRAMEBUFFER, multisampled_);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
      Check();
    }
  }
  // Unbinds first so no deleted framebuffer stays bound, then deletes only the names that were
  // made. The pooled texture is released with texture_.
  ~TextTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (multisampled_) glDeleteFramebuffers(1, &multisampled_);
    if (colour_) glDeleteRenderbuffers(1, &colour_);
    glDeleteFramebuffers(1, &resolved_);
  }
  TextTarget(const TextTarget&) = delete;
  TextTarget& operator=(const TextTarget&) = delete;

  // Bound for drawing.
  void Bind() const { glBindFramebuffer(GL_FRAMEBUFFER, multisampled_ ? multisampled_ : resolved_); }
  // Blits the multisampled buffer into the texture's framebuffer, which averages the samples. Both
  // buffers are the same size, so GL_NEAREST does no scaling. Afterwards framebuffer 0 is bound;
  // with one sample this does nothing.
  void Resolve() const {
    if (!multisampled_) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampled_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved_);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  const zytl::gl::ZyTexture& Texture() const { return *texture_; }

 private:
  std::string Size() const { return std::to_string(width_) + "x" + std::to_string(height_); }
  void Check() const {
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      throw JobError("text: the GL context cannot draw into a " + Size() + " picture", 1);
  }

  int width_, height_;
  std::shared_ptr<zytl::gl::ZyTexture> texture_;
  GLuint resolved_ = 0;
  GLuint colour_ = 0;
  GLuint multisampled_ = 0;
};

// Locals are destroyed in reverse order, so the renderer, target and GL names all go before the
// HostContext made first.
int DrawText(const TextOptions& o) {
  HostContext context;
  kavo::lumo::LumoRendererOptions rendererOptions;
  auto renderer = kavo::lumo::CreateLumoRenderer(rendererOptions);
  kavo::lumo::CreateLumoRendererGLMembers(*renderer, rendererOptions);
  kavo::lumo::LumoTextData& data = *renderer->TextData();
  lib::FreeTypeFont& font = *data.Font();
  const std::wstring name = kavo::platform::Utf8ToWide(o.font);
  // The one name given is passed for all three names the cache can match.
  const project::FontCache::Font chosen = font.fontCache->GetFont(name, name, name);
  // A picture without any of the text in it is no drawing of it.
  const std::string unloadable = UnloadableGlyphsMessage(font, chosen, kavo::platform::Utf8ToWide(o.text));
  if (!unloadable.empty()) throw JobError(std::string(kTextJob) + ": " + unloadable, 1);
  const std::string missing = MissingGlyphsMessage(font, chosen, kavo::platform::Utf8ToWide(o.text));
  // Glyphs the font lacks are only reported and drawing goes on, while glyphs that cannot be
  // loaded end the job above.
  if (!missing.empty()) ReportError(std::string(kTextJob) + ": " + missing);

  // One format carries every style option for the whole text; alignment is then set token by
  // token.
  auto format = project::TextTokenFormat::Create(o.size, chosen.familyName);
  format->SetPostScriptName(chosen.postScriptName);
  format->SetFullName(chosen.alternativeName);
  format->SetColor(o.color);
  format->SetUnderline(o.underline);
  format->SetStrikeThrough(o.strike);
  format->SetStroke(static_cast<project::TextTokenFormat::StrokeLocation>(o.outlineLocation));
  format->SetOutlines(o.outlines);
  auto box = project::TextBox::FromText(kavo::platform::Utf8ToWide(o.text), format);
  for (auto t = box->Tokens(); t; t = t->Next()) t->SetAlignment(o.align);

  // The text's extent in the box's frame (y up): the frame when one is
  // set (as tall as its text), else the lines' extent.
  zytl::matl::ZyPoint<2, float> lo, hi;
  // The first layout runs in a frame kTextMaxSide tall so nothing is cut off. The frame is then
  // shrunk to the text's rounded-up height, e.g. 130.4 becomes 131, before the extent is taken.
  if (o.hasWidth) {
    box->SetMode(project::TextBoxFrame);
    box->SetBounds(0.0f, 0.0f, o.width, static_cast<float>(kTextMaxSide));
    const lib::TextBoxLayout probe(font, box, nullptr);
    box->SetBounds(0.0f, 0.0f, o.width, std::ceil(probe.TextHeight()));
  }
  lib::TextBoxLayout(font, box, nullptr).TextCorners(*box, lo, hi);
  // Room for the stroke outlines, pads and the smoothed edge.
  float reach = 0.0f;
  for (const auto& outline : o.outlines) reach += outline.width;
  // For example, outlines of 3 and 2.5 give reach 5.5 and margin 8. A text 200.3 wide then needs
  // ceil(200.3) + 16 = 217 pixels.
  const float margin = std::ceil(reach) + 2.0f;
  // Computed in double so huge extents cannot overflow an int. The negated test also rejects NaN,
  // and the message clamps to 1e9 before converting to long long.
  const double w = std::ceil(static_cast<double>(hi.x) - lo.x) + 2.0 * margin;
  const double h = std::ceil(static_cast<double>(hi.y) - lo.y) + 2.0 * margin;
  if (!(w <= kTextMaxSide && h <= kTextMaxSide))
    throw JobError("text: the text needs " + std::to_string(static_cast<long long>(std::min(w, 1e9))) + "x" +
                       std::to_string(static_cast<long long>(std::min(h, 1e9))) + " pixels, more than " +
                       std::to_string(kTextMaxSide) + " a side",
                   1);
  // Keeps each side at least 1 even if an extent came out negative.
  const int width = std::max(1, static_cast<int>(w));
  const int height = std::max(1, static_cast<int>(h));

  GLint maxSamples = 1;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  // The request is clamped to what the context offers, e.g. --samples 16 with GL_MAX_SAMPLES 8
  // gives 8, and never goes below 1.
  const int samples = std::max(1, std::min(o.samples, static_cast<int>(maxSamples)));
  TextTarget target(*renderer->GetResourcePool(), width, height, samples);
  target.Bind();
  const zytl::matl::ZyMatrix<4, 4, float> projection = zytl::gl::PixelOrthoMatrix(width, height, width, height, 1.0f);
  const project::KavoColor& b = o.background;
  // The clear colour is premultiplied to match the blend function, which composites premultiplied
  // colour. For example, background 1,0,0,0.5 clears to 0.5,0,0,0.5.
  if (o.hasBackground)
    glClearColor(b.R() * b.A(), b.G() * b.A(), b.B() * b.A(), b.A());
  else
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

  const kavo::lumo::TextProgram& program = data.UnlitProgram();
  if (!program.program) throw JobError("text: the renderer has no text program", 1);
  const kavo::lumo::TextProgramLocations& at = program.locations;
  const zytl::matl::ZyMatrix<4, 4, float> identity;
  glUseProgram(program.program->Name());
  glUniformMatrix4fv(at.viewProjection, 1, GL_FALSE, projection.Data());
  glUniformMatrix4fv(at.view, 1, GL_FALSE, identity.Data());
  // The clip uniform is set only when the program has that location, and 0 turns clipping off.
  if (at.clipFlag != 0) glUniform1i(at.clipFlag, 0);
  zytl::matl::ZyMatrix<4, 4, float> model;
  // Moves the text's lower corner lo to (margin, margin), so the text and its outlines sit inside
  // the picture.
  model.Translate(margin - lo.x, margin - lo.y, 0.0f);
  const lib::TextBoxGeometry meshes;  // none built: the glyphs are drawn
  data.DrawTextBoxGlyphs(false, meshes, renderer->GetScratchVertexBuffer(), nullptr, identity, at.mode, at.normal,
                         at.model, at.colour, model, box, {}, 1.0f);
  glUseProgram(0);
  glDisable(GL_BLEND);
  // The multisampled buffer must be resolved into the texture before it is read. glFinish waits
  // for the drawing to complete before the pixels are transferred.
  target.Resolve();
  glFinish();

  QImage picture(width, height, QImage::Format_ARGB32);
  // A null QImage means its pixel memory could not be allocated.
  if (picture.isNull()) throw JobError("text: no memory for a " + std::to_string(width) + "x" +
                                           std::to_string(height) + " picture", 1);
  PictureTransfer transfer;
  transfer.Read(target.Texture(), picture);
  // The texture holds premultiplied colour, so it is converted to straight alpha before writing.
  WriteImageFile(kTextJob, StraightFromPremultiplied(picture), o.out, kTextPngCompression);
  // The text and font names go through Printable so control characters in them reach the terminal
  // only as escapes.
  std::printf("Drew \"%s\" in %s (%s) at %d px: %d x %d, %d sample%s.\n", Printable(o.text).c_str(),
              Printable(chosen.familyName).c_str(), Printable(chosen.postScriptName).c_str(), o.size, width, height,
              samples, samples == 1 ? "" : "s");
  ReportWritten(o.out);
  return 0;
}

}  // namespace

// With --help, the usage goes to stdout and the job returns 0 without drawing. Otherwise DrawText
// runs inside GuardJob, and JobErrors thrown there carry 2 for usage mistakes and 1 for failures.
int TextCommand(const Arguments& args) {
  return GuardJob(kTextJob, [&] {
    const auto options = ParseTextOptions(args);
    if (!options) {
      std::fputs(kTextUsage, stdout);
      return 0;
    }
    return DrawText(*options);
  });
}

}  // namespace pendrel::host
