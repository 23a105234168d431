#include <GL/glew.h>

#include "app/Commands.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <future>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/EffectLookup.h"
#include "app/HostContext.h"
#include "app/JobError.h"
#include "app/JobSupport.h"
#include "app/LibraryMessages.h"
#include "app/OutputFile.h"
#include "app/OutputIdentity.h"
#include "app/ParameterText.h"
#include "app/PictureTransfer.h"
#include "app/PngFile.h"
#include "app/TerminalText.h"
#include "engine/adapters/Plugin2DEffect.h"
#include "engine/adapters/PluginVideoTransition.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "platform/text/Utf.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/assets/JpegCheck.h"
#include "siblings/project/assets/PartialPictureCheck.h"
#include "siblings/project/assets/TgaImage.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/plugins/AbstractPlugin2D.h"
#include "siblings/project/plugins/AbstractPluginVideoTransition.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/plugins/Transition.h"
#include "siblings/project/project/AudioVideoSettings.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/sequence/AssetVisualObject.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

#ifndef PENDREL_APP_DATA_DIR
#define PENDREL_APP_DATA_DIR "app/data"
#endif

namespace pendrel::host {
namespace {

using kavo::platform::Utf8ToWide;
using kavo::platform::IsWellFormedUtf8;
using kavo::platform::WideToUtf8;
namespace project = kavo::project;

const char* kRenderUsage =
    "usage: pendrel-host render [--help] [--plugins DIR] [--effect NAME-OR-ID] [--in FILE]\n"
    "                           [--to FILE] [--out FILE] [--png-compression LEVEL] [--time MS]\n"
    "                           [--depth 8|16|32] [--overlay] [--set NAME=VALUE]...\n"
    "\n"
    "Renders an image through one 2D effect: loads the image into a texture,\n"
    "builds the smallest project the effect needs, sets up an effect instance,\n"
    "renders it and writes the output (same size and orientation as the input,\n"
    "transparent outside the region the effect declares). The input is a still\n"
    "picture: an effect asking for other frames gets the same picture.\n"
    "With --to, the effect is a video transition: it renders from the --in image\n"
    "to the --to image, two clips of a sequence, at --time within a one-second\n"
    "transition between them.\n"
    "\n"
    "  --plugins DIR        plug-in folder (default: the example plug-ins of the build)\n"
    "  --effect NAME-OR-ID  the plug-in's name (without its keyword groups), its\n"
    "                       identifier or the name a project gives it (default: Invert)\n"
    "  --in FILE            input image, PNG or JPEG (default: the bundled example),\n"
    "                       at most the GL texture size a side and 67,108,864 pixels\n"
    "  --to FILE            the image a video transition (e.g. Crossfade) goes to;\n"
    "                       the output has the --in image's size\n"
    "  --out FILE           output image; its suffix picks the format\n"
    "                       (default: pendrel-render.png in the current folder)\n"
    "  --png-compression LEVEL\n"
    "                       zlib level of a PNG output, 0 (none) to 9 (smallest\n"
    "                       file, slowest); default 1\n"
    "  --time MS            time of the frame in milliseconds (default 0); with --to,\n"
    "                       the time within the transition, 0 to 1000 (an OpenFX\n"
    "                       transition renders the frame nearest it, 25 a second)\n"
    "  --depth 8|16|32      bits per channel of the source and output textures:\n"
    "                       RGBA8 (default), RGBA16F or RGBA32F\n"
    "  --overlay            also draw the effect's overlay (what it shows over the\n"
    "                       viewer) over the output, at the output's size\n"
    "  --set NAME=VALUE     a parameter value; numbers, true/false, or comma-separated\n"
    "                       components for colours, points, vectors and OpenFX\n"
    "                       parameters of several components (points in pixels from\n"
    "                       the picture's bottom-left); repeatable.\n"
    "                       The effect is told of each value, in order, as of a\n"
    "                       user's change. \"pendrel-host info EFFECT\" lists an\n"
    "                       effect's parameters\n"
    "  --help               show this text\n";

constexpr char kJob[] = "render";
constexpr double kFrameRate = 25.0;
constexpr int kFrameCount = 250;  // ten seconds
// 8192 x 8192: 256 MiB as RGBA. Decoding, converting and reading back a
// larger picture takes gigabytes and minutes; refused before it is decoded.
constexpr long long kMaxPixels = 1LL << 26;
// The transition's clips on the sequence: the first from frame 0 to 50, the
// second from 25 to 75, the transition over their overlap (one second).
constexpr int kTransitionStartFrame = 25;
constexpr int kTransitionFrames = 25;
constexpr int kTransitionMs = 1000;

// PNG files are written at zlib's level 1 unless --png-compression asks
// otherwise: nearly as small as Qt's default level (6) at a fraction of its
// time, which was most of a render's.
constexpr int kDefaultPngCompression = 1;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Options : EffectJobOptions {
  std::string to;  // empty: a 2D effect
  int timeMs = 0;
  int pngCompression = -1;  // -1: not given
  unsigned textureFormat = GL_RGBA8;
  bool overlay = false;
};

Options ParseOptions(const Arguments& args, bool& help) {
  Options options;
  options.effect = "Invert";
  help = ReadEffectJobOptions(kJob, args, options, [&](const std::string& option, const OptionValue& value) {
    if (option == "--to") {
      options.to = value();
      if (options.to.empty()) throw JobError("render: --to needs a file name", 2);
    } else if (option == "--time") {
      long long ms = 0;
      const std::string& text = value();
      if (!ParseInt(text, 0, std::numeric_limits<int>::max() / 2, ms))
        throw JobError("render: --time wants milliseconds, not '" + text + "'", 2);
      options.timeMs = static_cast<int>(ms);
    } else if (option == "--depth") {
      const std::string& text = value();
      if (text == "8")
        options.textureFormat = GL_RGBA8;
      else if (text == "16")
        options.textureFormat = GL_RGBA16F;
      else if (text == "32")
        options.textureFormat = GL_RGBA32F;
      else
        throw JobError("render: --depth wants 8, 16 or 32 bits per channel, not '" + text + "'", 2);
    } else if (option == "--overlay") {
      options.overlay = true;
    } else if (option == "--png-compression") {
      long long level = 0;
      const std::string& text = value();
      if (!ParseInt(text, 0, 9, level))
        throw JobError("render: --png-compression wants a level from 0 to 9, not '" + text + "'", 2);
      options.pngCompression = static_cast<int>(level);
    } else {
      return false;
    }
    return true;
  });
  if (!options.to.empty() && options.timeMs > kTransitionMs)
    throw JobError("render: with --to, --time is the time within the one-second transition (0 to 1000), not " +
                       std::to_string(options.timeMs),
                   2);
  if (options.in.empty()) options.in = std::string(PENDREL_APP_DATA_DIR) + "/example.png";
  // The current folder, where the user looks: never a fixed name in a
  // folder other users can write to.
  if (options.out.empty()) options.out = "pendrel-render.png";
  if (options.overlay && !options.to.empty())
    throw JobError("render: --overlay draws a 2D effect's overlay; a transition has none", 2);
  if (options.pngCompression >= 0 && OutputImageFormat(options.out) != "png")
    throw JobError("render: --png-compression applies to PNG output only, not " + options.out, 2);
  RefuseOutputsOverInputs("render", {options.out},
                          {{options.in, "the input picture"}, {options.to, "the picture --to names"}});
  return options;
}

// A 2D effect, or with --to a video transition.
std::shared_ptr<project::AbstractPlugin> FindEffect(LoadedPlugins& plugins, const Options& options) {
  const std::string& nameOrID = options.effect;
  const std::shared_ptr<project::AbstractPlugin> found =
      plugins.Require(nameOrID, {options.to.empty() ? project::AbstractPlugin::Type2D
                                                    : project::AbstractPlugin::TypeVideoTransition});
  const bool transition = found->Type() == project::AbstractPlugin::TypeVideoTransition &&
                          std::dynamic_pointer_cast<project::AbstractPluginVideoTransition>(found);
  const bool effect2D =
      found->Type() == project::AbstractPlugin::Type2D && std::dynamic_pointer_cast<project::AbstractPlugin2D>(found);
  if (!options.to.empty() && !transition)
    throw JobError("render: '" + nameOrID + "' is not a video transition, which --to needs", 1);
  if (options.to.empty() && transition)
    throw JobError("render: " + WideToUtf8(found->Name()) +
                       " is a video transition: give the picture it goes to with --to FILE",
                   2);
  if (options.to.empty() && !effect2D) throw JobError("render: '" + nameOrID + "' is not a 2D effect", 1);
  if (IsApplicationDrawn(*found))
    throw JobError("render: " + WideToUtf8(found->Name()) +
                       " is drawn by the application's curves tool, which this host does not have",
                   1);
  return found;
}

// The reason a render that answered success drew nothing: the error the
// plug-in shows on its instance, or the failed render set-up of its file.
std::string EffectFailure(const project::AbstractPlugin& effect, const project::PluginInstance& instance) {
  std::string shown = ShownError(instance);
  if (!shown.empty()) return shown;
  const kavo::pendrel::PluginFile* file = nullptr;
  if (const auto* native = dynamic_cast<const kavo::pendrel::Plugin2DEffect*>(&effect))
    file = native->GetPluginFile().get();
  else if (const auto* transition = dynamic_cast<const kavo::pendrel::PluginVideoTransition*>(&effect))
    file = transition->GetPluginFile().get();
  if (file && !file->InitializeShaders())
    return "its render set-up in " + Printable(effect.Path()) + " failed (Failed to initialize shaders)";
  return std::string();
}

// Whether the file starts as every PNG file does.
bool HasPngSignature(int descriptor) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  unsigned char head[sizeof kSignature] = {};
  ssize_t got = 0;
  do {
    got = ::pread(descriptor, head, sizeof head, 0);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof head) && std::memcmp(head, kSignature, sizeof head) == 0;
}

// A TGA picture (named so, or whose bytes say so) through our own decoder:
// false for other files; a damaged one is refused with the decoder's reason.
bool ReadTgaInput(int descriptor, bool named, const std::string& path, QImage& image) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return false;
  const auto size = static_cast<uint64_t>(info.st_size);
  unsigned char head[18] = {};
  if (::pread(descriptor, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return false;
  unsigned char tail[26] = {};
  const bool footer = size >= 44 && ::pread(descriptor, tail, sizeof tail, static_cast<off_t>(size - sizeof tail)) ==
                                        static_cast<ssize_t>(sizeof tail) &&
                      kavo::project::HasTgaFooter(tail, sizeof tail);
  // A header that merely reads as TGA is no TGA when Qt knows the bytes.
  if (!named && !footer) return false;
  if (!named && !kavo::project::LooksLikeTgaHead(head, sizeof head, size)) return false;
  if (size > (uint64_t{1} << 31)) throw JobError("render: cannot read image " + path + ": too large", 1);
  const std::vector<uint8_t> bytes = kavo::project::ReadFileStart(descriptor, static_cast<size_t>(size));
  kavo::project::TgaPicture picture;
  std::string why;
  if (bytes.size() != size || !kavo::project::DecodeTga(bytes.data(), bytes.size(), kMaxPixels, picture, &why))
    throw JobError("render: cannot read image " + path + ": " + (why.empty() ? "cannot read the file" : why), 1);
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  if (picture.info.width > maxSide || picture.info.height > maxSide)
    throw JobError("render: image " + std::to_string(picture.info.width) + " x " + std::to_string(picture.info.height) +
                       " exceeds the GL texture limit of " + std::to_string(maxSide) + " pixels a side: " + path,
                   1);
  image = QImage(picture.info.width, picture.info.height, QImage::Format_ARGB32);
  if (image.isNull()) throw JobError("render: out of memory for image " + path, 1);
  for (int y = 0; y < picture.info.height; ++y)
    std::memcpy(image.scanLine(y), picture.bgra.data() + static_cast<size_t>(y) * picture.info.width * 4,
                static_cast<size_t>(picture.info.width) * 4);
  return true;
}

// Reads the picture's size first: one that GL cannot hold, or that would
// take gigabytes to decode, is refused before any decoding. A picture for
// a deep texture stays straight until it is multiplied by alpha in float.
QImage ReadInput(const std::string& path, bool deep) {
  // Opened by the name's bytes as they are: a QString of a name that is
  // not UTF-8 would name another file.
  const InputFile input(kJob, "image", path);
  QFile file;
  if (!file.open(input.Descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
    throw JobError("render: cannot read image " + path, 1);
  // The suffix, as a file name gives it, is a hint only: the content decides.
  const std::string suffix = Lower(std::filesystem::path(path).extension().string());
  // Qt's TGA reader knows no run-length pictures (FFmpeg writes them so),
  // nor, on some systems, TGA at all: our own decoder reads them.
  if (QImage tga; ReadTgaInput(input.Descriptor(), suffix == ".tga", path, tga))
    return deep ? PictureTransfer::DeepReadableFormat(std::move(tga)) : PictureTransfer::ReadableFormat(std::move(tga));
  const bool png = HasPngSignature(input.Descriptor());
  // A PNG goes to Qt's own PNG reader whatever its name: asked to detect,
  // Qt first loads every image plug-in installed (and the libraries they
  // need) to hear that none reads PNG, some 20 ms at every start.
  auto reader = std::make_unique<QImageReader>(
      &file, png ? QByteArray("png") : suffix.empty() ? QByteArray() : QByteArray::fromStdString(suffix.substr(1)));
  if (png) {
    reader->setAutoDetectImageFormat(false);
  } else if (!reader->canRead()) {
    // Named as a format it is not in (a JPEG named ".png"), or as none.
    file.seek(0);
    reader = std::make_unique<QImageReader>(&file);
    reader->setDecideFormatFromContent(true);
  }
  // The image library's own words become the end of our one line.
  LibraryMessageScope messages;
  const bool recognised = png || reader->canRead();
  auto unreadable = [&] {
    std::string reason = messages.LastError();
    if (reason.empty() && !recognised) reason = "not a picture (no image reader knows its content)";
    return JobError("render: cannot read image " + path + (reason.empty() ? std::string() : ": " + reason), 1);
  };
  const QSize size = reader->size();
  if (!size.isValid()) {
    // Some readers refuse a header (a BMP of 100000 x -100000 pixels) without a word.
    if (!messages.LastError().empty() || !recognised) throw unreadable();
    throw JobError("render: cannot read image " + path + ": its header gives no size the image reader accepts", 1);
  }
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  auto refuse = [&](const QSize& s) {
    const std::string dims = std::to_string(s.width()) + " x " + std::to_string(s.height());
    if (s.width() > maxSide || s.height() > maxSide)
      throw JobError("render: image " + dims + " exceeds the GL texture limit of " + std::to_string(maxSide) +
                         " pixels a side: " + path,
                     1);
    if (static_cast<long long>(s.width()) * s.height() > kMaxPixels)
      throw JobError("render: image " + dims + " exceeds the limit of " + std::to_string(kMaxPixels) +
                         " pixels (8192 x 8192): " + path,
                     1);
  };
  refuse(size);
  // libjpeg only warns of a file cut short, and its rows come out grey.
  if (kavo::project::JpegFileCutShort(input.Descriptor()))
    throw JobError("render: cannot read image " + path + ": " + kavo::project::kJpegCutShort, 1);
  // Nor does it fail on damaged scan data, nor Qt on a cut GIF or BMP.
  const std::string part = kavo::project::PictureReadInPart(input.Descriptor(), reader->format().toStdString());
  if (!part.empty()) throw JobError("render: cannot read image " + path + ": " + part, 1);
  QImage image = reader->read();
  if (image.isNull()) {
    // Some readers say nothing of their own (a WebP cut short): Qt's words.
    if (messages.LastError().empty() && recognised)
      throw JobError("render: cannot read image " + path + ": " + reader->errorString().toStdString(), 1);
    throw unreadable();
  }
  refuse(image.size());  // as decoded, should the header have said otherwise
  image = deep ? PictureTransfer::DeepReadableFormat(std::move(image))
               : PictureTransfer::ReadableFormat(std::move(image));
  if (image.isNull()) throw JobError("render: out of memory for image " + path, 1);
  return image;
}

tagKavoTexture Record(const zytl::gl::ZyTexture& texture, int width, int height) {
  tagKavoTexture record{};
  record.name = texture.Name();
  record.target = GL_TEXTURE_2D;
  record.internalFormat = static_cast<int32_t>(texture.InternalFormat());
  record.allocatedWidth = texture.Width();
  record.allocatedHeight = texture.Height();
  record.contentWidth = width;
  record.contentHeight = height;
  record.extentU = static_cast<float>(width) / static_cast<float>(texture.Width());
  record.extentV = static_cast<float>(height) / static_cast<float>(texture.Height());
  record.renderScaleX = 1.0f;
  record.renderScaleY = 1.0f;
  return record;
}

void WriteImage(const QImage& image, const std::string& path, int pngCompression) {
  WriteImageFile(kJob, image, path, pngCompression);
}

// A picture as a texture the application hands to effects, with its record.
struct Picture {
  std::shared_ptr<zytl::gl::ZyTexture> texture;
  tagKavoTexture record{};
};

Picture Upload(PictureTransfer& transfer, const QImage& image, unsigned format) {
  Picture picture;
  picture.texture = transfer.Upload(image, format);
  picture.record = Record(*picture.texture, image.width(), image.height());
  return picture;
}

Picture Blank(int width, int height, unsigned format) {
  Picture picture;
  picture.texture = zytl::gl::ZyTexture::MakeShared(
      new zytl::gl::ZyTexture(format, width, height, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr, GL_LINEAR));
  picture.record = Record(*picture.texture, width, height);
  return picture;
}

// The fixed-function state an overlay expects of a viewer: no program, no
// texturing on unit 0, its straight colours blended over the premultiplied
// picture. Whatever the draw changes of it is put back.
class OverlayGLState {
 public:
  OverlayGLState() {
    glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit_);
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT | GL_LINE_BIT |
                 GL_POINT_BIT | GL_POLYGON_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT |
                 GL_SCISSOR_BIT);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_RECTANGLE})
      glDisable(target);
    for (GLenum capability : {GL_LIGHTING, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_ALPHA_TEST,
                              GL_CULL_FACE, GL_COLOR_LOGIC_OP})
      glDisable(capability);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }
  ~OverlayGLState() {
    glPopClientAttrib();
    glPopAttrib();
    glActiveTexture(static_cast<GLenum>(unit_));
    glUseProgram(static_cast<GLuint>(program_));
  }
  OverlayGLState(const OverlayGLState&) = delete;
  OverlayGLState& operator=(const OverlayGLState&) = delete;

 private:
  GLint program_ = 0;
  GLint unit_ = GL_TEXTURE0;
};

// The effect's overlay over the output, as a viewer at zoom 1 showing the
// whole picture draws it: the output bound as the target, its pixels mapped
// to clip space by the modelview.
void DrawOverlay(project::AbstractPlugin2D& effect, project::EffectInstance& instance, const Options& options,
                 const Picture& output, int width, int height) {
  if (effect.ViewerOverlayMode(&instance) != project::AbstractPlugin::OverlayCustom)
    throw JobError("render: " + WideToUtf8(effect.Name()) + " has no overlay to draw", 1);
  GLint previous = 0;
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output.texture->Name(), 0);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  project::Matrix4 view;
  view.OrthoProjection(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -1.0f, 1.0f);
  glLoadMatrixf(view.Data());
  // An overlay that sets its own blending (GL_SRC_ALPHA,
  // GL_ONE_MINUS_SRC_ALPHA for alpha too) would lower the picture's alpha
  // where it draws: the alpha of before is kept wherever it was higher.
  zytl::gl::ZyTexture before(output.texture->InternalFormat(), width, height, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr,
                             GL_NEAREST);
  GLint boundTexture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
  glBindTexture(GL_TEXTURE_2D, before.Name());
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(boundTexture));
  {
    const OverlayGLState state;
    effect.CustomUISetup(&instance, nullptr);
    effect.CustomUIRender(&instance, nullptr, options.timeMs, width, height, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0, false);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  for (GLenum mode : {GL_TEXTURE, GL_PROJECTION}) {
    glMatrixMode(mode);
    glPushMatrix();
    glLoadIdentity();
  }
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(view.Data());
  {
    const OverlayGLState state;
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glBlendEquation(GL_MAX);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, before.Name());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(static_cast<float>(width), 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(static_cast<float>(width), static_cast<float>(height));
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(0.0f, static_cast<float>(height));
    glEnd();
  }
  for (GLenum mode : {GL_TEXTURE, GL_PROJECTION}) {
    glMatrixMode(mode);
    glPopMatrix();
  }
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glDeleteFramebuffers(1, &framebuffer);
}

// Pixels of the picture outside the region the effect declares to transparent
// black: what it left there (a plug-in that fills its whole render window)
// is not its picture. The growth is the region's, in whole pixels beyond each
// side of the picture; a side that grew leaves nothing to clear.
void ClearOutsideRegion(project::AbstractPlugin2D& effect, project::EffectInstance& instance,
                        kavo::lumo::lib::Renderer& renderer, Picture& output, int width, int height, int timeMs,
                        int frame) {
  int left = 0, right = 0, top = 0, bottom = 0;
  project::AbstractPlugin2D::LayerChain layers;
  if (effect.GetRenderGrowth(&instance, layers, &renderer, output.record, width, height, 1.0f, 1.0f, false, nullptr,
                             timeMs, timeMs, frame, frame, kFrameCount, &left, &right, &top, &bottom) != 0)
    return;
  if (left >= 0 && right >= 0 && top >= 0 && bottom >= 0) return;
  // Rows count up from the bottom in the texture, as in the effect's region.
  const long long x1 = std::clamp<long long>(-static_cast<long long>(left), 0, width);
  const long long x2 = std::clamp<long long>(static_cast<long long>(width) + right, x1, width);
  const long long y1 = std::clamp<long long>(-static_cast<long long>(bottom), 0, height);
  const long long y2 = std::clamp<long long>(static_cast<long long>(height) + top, y1, height);
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output.texture->Name(), 0);
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glEnable(GL_SCISSOR_TEST);
  const auto clear = [](long long x, long long y, long long w, long long h) {
    if (w <= 0 || h <= 0) return;
    glScissor(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    glClear(GL_COLOR_BUFFER_BIT);
  };
  clear(0, 0, width, y1);
  clear(0, y2, width, height - y2);
  clear(0, y1, x1, y2 - y1);
  clear(x2, y1, width - x2, y2 - y1);
  glPopAttrib();
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  glDeleteFramebuffers(1, &framebuffer);
}

// The file's picture, read only should the renderer be asked for it. The
// asset layer reaches files through wide text, which cannot hold a name that
// is not UTF-8: such an input is the picture without its file.
std::shared_ptr<project::ImageAsset> InputAsset(const std::string& path, const wchar_t* name, int width, int height) {
  if (IsWellFormedUtf8(path)) return project::ImageAsset::Create(Utf8ToWide(path));
  return project::ImageAsset::Create(name, width, height, Utf8ToWide(path));
}

// The smallest project for a 2D effect: one composition of the image's size
// showing the image on one layer, which carries the effect. Answers the
// result of the render into `output`.
int Render2D(const std::shared_ptr<project::AbstractPlugin2D>& plugin, kavo::pendrel::PluginManager& manager,
             kavo::lumo::lib::Renderer& renderer, const Options& options, const QImage& input, Picture& source,
             const std::string& effectName, Picture& output, std::string& failure) {
  project::AbstractPlugin2D& effect = *plugin;
  const int width = input.width();
  const int height = input.height();
  auto projectObject = std::make_shared<project::Project>(L"Render");
  auto image = InputAsset(options.in, L"Input", width, height);
  projectObject->Assets().Add(image);
  auto composition =
      project::CompositionAsset::Create(L"Main", project::AudioVideoSettings(width, height, kFrameRate, kFrameCount));
  projectObject->Assets().Add(composition);
  auto layer = project::AssetLayer::Create(L"Input", image, 0, kFrameCount);
  // Drawable as the application's layers are, should the effect ask the
  // renderer for it.
  project::CreateLayerMaterialProperties(*layer->Properties());
  composition->AddLayer(layer);
  auto instance = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                            zytl::ZyID(), plugin, &manager, layer->ID(),
                                                            composition->ID());
  instance->SetRenderInstance(true);
  manager.SetCurrentRenderProject(projectObject, false);
  manager.SetCurrentUIProject(projectObject);
  // An effect that asks for its source at another frame gets the layer from
  // the renderer: the still picture, the same at every frame.
  renderer.SetProject(projectObject);
  ApplySettings(kJob, *instance, effectName, options.settings, true);

  SetUpLayerEffect(effect, *instance);
  InstanceShutdown shutdown{effect, instance.get()};
  NotifySettings(kJob, effect, *instance, effectName, options.settings);
  project::Matrix4 clipMatrix;
  clipMatrix.OrthoProjection(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -1.0f, 1.0f);
  project::Matrix4 identity;
  const int frame = project::AudioVideoSettings::TimeToFrame(options.timeMs,
                                                             project::AudioVideoSettings::MsPerFrame(kFrameRate));
  project::AbstractPlugin2D::LayerChain layers;
  const int result = effect.Render(instance.get(), layers, &renderer, 0, source.record, output.record, width, height,
                                   1.0f, 0, 1.0f, true, nullptr, clipMatrix.Data(), identity.Data(), identity.Data(),
                                   identity.Data(), options.timeMs, options.timeMs, frame, frame, kFrameCount, 0, 0,
                                   0, 0);
  // A failed render: what the plug-in said of it, told after the code.
  failure = result == 0 ? EffectFailure(effect, *instance) : FailureMessage(*instance);
  if (result == 0 && failure.empty())
    ClearOutsideRegion(effect, *instance, renderer, output, width, height, options.timeMs, frame);
  if (result == 0 && failure.empty() && options.overlay) DrawOverlay(effect, *instance, options, output, width, height);
  return result;
}

// The smallest project for a video transition: a sequence of the first
// image's size with two clips that overlap for one second, and the
// transition over the overlap.
int RenderTransition(const std::shared_ptr<project::AbstractPluginVideoTransition>& plugin,
                     kavo::pendrel::PluginManager& manager,
                     kavo::lumo::lib::Renderer& renderer, const Options& options, const QImage& from,
                     Picture& a, Picture& b, const std::string& effectName,
                     Picture& output, std::string& failure) {
  project::AbstractPluginVideoTransition& effect = *plugin;
  const int width = from.width();
  const int height = from.height();
  auto projectObject = std::make_shared<project::Project>(L"Transition");
  auto first = InputAsset(options.in, L"From", width, height);
  auto second = InputAsset(options.to, L"To", b.record.contentWidth, b.record.contentHeight);
  projectObject->Assets().Add(first);
  projectObject->Assets().Add(second);
  auto sequence = project::EditorSequence::Create(
      project::AudioVideoSettings(width, height, kFrameRate, kTransitionStartFrame + 2 * kTransitionFrames));
  projectObject->SetSequence(sequence);
  auto outgoing = project::AssetVisualObject::Create(L"From", first->ID(), 0, kTransitionStartFrame + kTransitionFrames);
  auto incoming = project::AssetVisualObject::Create(L"To", second->ID(), kTransitionStartFrame,
                                                     kTransitionStartFrame + 2 * kTransitionFrames);
  sequence->AddVisualObject(outgoing);
  sequence->AddVisualObject(incoming);
  // Placed on the outgoing clip where the incoming one starts.
  auto transition = std::make_shared<project::Transition>(
      zytl::ZyID(), plugin, &manager, outgoing->ID(), incoming->ID(), kTransitionStartFrame, kTransitionFrames);
  transition->SetRenderInstance(true);
  manager.SetCurrentRenderProject(projectObject, false);
  manager.SetCurrentUIProject(projectObject);
  // Each clip at another frame, from the renderer: its still picture.
  renderer.SetProject(projectObject);
  ApplySettings(kJob, *transition, effectName, options.settings, true);

  effect.SetupInstance(transition.get());
  InstanceShutdown shutdown{effect, transition.get()};
  NotifySettings(kJob, effect, *transition, effectName, options.settings);
  project::Matrix4 clipMatrix;
  clipMatrix.OrthoProjection(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -1.0f, 1.0f);
  project::Matrix4 identity;
  // Times of the sequence: the transition runs from its start frame for one
  // second. A native transition takes milliseconds; an OpenFX one frames (the
  // action time is a frame, the progress the frame's share of the transition).
  int time = 0, startTime = 0, endTime = 0;
  if (dynamic_cast<const kavo::pendrel::PluginVideoTransition*>(&effect)) {
    startTime = project::AudioVideoSettings::FrameToTime(kTransitionStartFrame, kFrameRate);
    time = startTime + options.timeMs;
    endTime = startTime + kTransitionMs;
  } else {
    startTime = kTransitionStartFrame;
    time = startTime + project::AudioVideoSettings::TimeToFrame(options.timeMs,
                                                                project::AudioVideoSettings::MsPerFrame(kFrameRate));
    endTime = startTime + kTransitionFrames;
  }
  const int result = effect.Render(transition.get(), &renderer, 0, 0, 0, a.record, b.record, output.record, width,
                                   height, 1.0f, 0, 1.0f, clipMatrix.Data(), identity.Data(), time, startTime, 0,
                                   endTime);
  failure = result == 0 ? EffectFailure(effect, *transition) : FailureMessage(*transition);
  return result;
}

int Run(const Options& options) {
  HostContext context;
  // Checked before any picture is decoded. Native plug-ins come first in
  // the manager's list, so one of them that answers to the name exactly is
  // the effect whatever else the folder holds: the OpenFX and After
  // Effects-style plug-ins are loaded (with the native ones again) only
  // when none does.
  auto plugins = std::make_unique<LoadedPlugins>(kJob, options.plugins, kavo::pendrel::PluginManager::LogAll,
                                                 nullptr, kavo::pendrel::PluginManager::LoadNative);
  const bool deep = options.textureFormat != GL_RGBA8;
  QImage input = ReadInput(options.in, deep);
  const QImage to = options.to.empty() ? QImage() : ReadInput(options.to, deep);
  const int width = input.width();
  const int height = input.height();
  if (!FindPluginExactly(plugins->Manager(), options.effect)) {
    plugins.reset();
    plugins = std::make_unique<LoadedPlugins>(kJob, options.plugins);
  }
  kavo::pendrel::PluginManager& manager = plugins->Manager();

  const std::shared_ptr<project::AbstractPlugin> effect = FindEffect(*plugins, options);
  const std::string effectName = WideToUtf8(effect->Name());

  // The application's renderer, in the context current now.
  std::shared_ptr<kavo::lumo::lib::Renderer> renderer = kavo::lumo::CreateLumoRenderer();
  kavo::lumo::CreateLumoRendererGLMembers(*renderer);
  manager.SetLumoRenderer(renderer);
  // Its text data, which the manager holds weakly as it holds the renderer.
  manager.SetLumoTextData(renderer->TextData());
  // A native 2D effect's instance is set down in the manager's first backup
  // context, which the manager makes when first asked for it: asked on a
  // thread of its own now, it is made while the effect renders. (Whoever
  // asks next waits for it under the manager's lock.)
  std::future<void> backup;
  if (options.to.empty() && dynamic_cast<const kavo::pendrel::Plugin2DEffect*>(effect.get()))
    backup = std::async(std::launch::async, [&manager] { manager.GetLumoBackupContext(false); });

  PictureTransfer transfer;
  Picture output = Blank(width, height, options.textureFormat);
  Picture source = Upload(transfer, input, options.textureFormat);
  Picture target = options.to.empty() ? Picture() : Upload(transfer, to, options.textureFormat);
  std::string failure;
  const int result =
      options.to.empty()
          ? Render2D(std::dynamic_pointer_cast<project::AbstractPlugin2D>(effect), manager, *renderer, options,
                     input, source, effectName, output, failure)
          : RenderTransition(std::dynamic_pointer_cast<project::AbstractPluginVideoTransition>(effect), manager,
                             *renderer, options, input, source, target, effectName, output, failure);
  if (result != 0)
    throw JobError("render: " + effectName + " failed with code " + std::to_string(result) +
                       (failure.empty() ? std::string() : ": " + failure),
                   1);
  if (!failure.empty()) throw JobError("render: " + effectName + " failed: " + failure, 1);

  // The input's pixels are in their texture now: its memory, already
  // touched, takes the output (with an alpha channel, premultiplied as the
  // effect drew it), which the file gets as straight colour, made so in
  // the same memory. A deep output is made straight before it is rounded.
  QImage straight;
  if (deep) {
    straight = QImage(input.bits(), width, height, input.bytesPerLine(), QImage::Format_ARGB32);
    transfer.ReadStraight(*output.texture, straight);
  } else {
    QImage result32(input.bits(), width, height, input.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
    transfer.Read(*output.texture, result32);
    straight = StraightFromPremultiplied(std::move(result32));
  }
  if (straight.isNull()) throw JobError("render: out of memory for the output picture", 1);
  WriteImage(straight, options.out,
             options.pngCompression >= 0 ? options.pngCompression : kDefaultPngCompression);
  if (options.to.empty()) {
    std::printf("Rendered %s (%d x %d) through %s at %d ms.\n", Printable(options.in).c_str(), width, height,
                Printable(effectName).c_str(), options.timeMs);
  } else {
    std::printf("Rendered %s to %s (%d x %d) through %s at %d ms of %d.\n", Printable(options.in).c_str(),
                Printable(options.to).c_str(), width, height, Printable(effectName).c_str(), options.timeMs,
                kTransitionMs);
  }
  ReportWritten(options.out);
  return 0;
}

}  // namespace

int RenderCommand(const Arguments& args) {
  return GuardJob(kJob, [&] {
    bool help = false;
    const Options options = ParseOptions(args, help);
    if (help) {
      std::fputs(kRenderUsage, stdout);
      return 0;
    }
    return Run(options);
  });
}

}  // namespace pendrel::host
