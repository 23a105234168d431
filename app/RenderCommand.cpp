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

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/EffectLookup.h"
#include "app/HostContext.h"
#include "app/TerminalText.h"
#include "engine/adapters/Plugin2DEffect.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "platform/text/Utf.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/plugins/AbstractPlugin2D.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/AudioVideoSettings.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/timeline/CompositionAsset.h"

#ifndef PENDREL_APP_DATA_DIR
#define PENDREL_APP_DATA_DIR "app/data"
#endif

namespace pendrel::host {
namespace {

using kavo::platform::Utf8ToWide;
using kavo::platform::WideToUtf8;
namespace project = kavo::project;

const char* kRenderUsage =
    "usage: pendrel-host render [--help] [--plugins DIR] [--effect NAME-OR-ID] [--in FILE]\n"
    "                           [--out FILE] [--time MS] [--set NAME=VALUE]...\n"
    "\n"
    "Renders an image through one 2D effect: loads the image into a texture,\n"
    "builds the smallest project the effect needs, sets up an effect instance,\n"
    "renders it and writes the output (same size and orientation as the input).\n"
    "\n"
    "  --plugins DIR        plug-in folder (default: the example plug-ins of the build)\n"
    "  --effect NAME-OR-ID  the plug-in's name (without its keyword groups) or its\n"
    "                       identifier (default: Invert)\n"
    "  --in FILE            input image, PNG or JPEG (default: the bundled example),\n"
    "                       at most the GL texture size a side and 67,108,864 pixels\n"
    "  --out FILE           output image; its suffix picks the format\n"
    "                       (default: pendrel-render.png in the current folder)\n"
    "  --time MS            time of the frame in milliseconds (default 0)\n"
    "  --set NAME=VALUE     a parameter value; numbers, true/false, or comma-separated\n"
    "                       components for colours, points and vectors; repeatable.\n"
    "                       \"pendrel-host info EFFECT\" lists an effect's parameters\n"
    "  --help               show this text\n";

constexpr double kFrameRate = 25.0;
constexpr int kFrameCount = 250;  // ten seconds
// 8192 x 8192: 256 MiB as RGBA. Decoding, converting and reading back a
// larger picture takes gigabytes and minutes; refused before it is decoded.
constexpr long long kMaxPixels = 1LL << 26;
constexpr char kErrorLabel[] = "KV_Persistant_Message_Error";

// A failure of the job: reported as one line, exit status `status`.
struct JobError : std::runtime_error {
  JobError(const std::string& text, int exitStatus) : std::runtime_error(text), status(exitStatus) {}
  int status;
};

struct Options {
  std::string plugins = PENDREL_EXAMPLES_DIR;
  std::string effect = "Invert";
  std::string in;
  std::string out;
  int timeMs = 0;
  std::vector<std::pair<std::string, std::string>> settings;
};

bool ParseInt(const std::string& text, long long min, long long max, long long& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  value = v;
  return true;
}

bool ParseDouble(const std::string& text, double& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
  value = v;
  return true;
}

Options ParseOptions(const Arguments& args, bool& help) {
  Options options;
  help = false;
  auto value = [&](size_t& i) -> const std::string& {
    if (i + 1 >= args.size()) throw JobError("render: " + args[i] + " needs a value", 2);
    return args[++i];
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      help = true;
    } else if (a == "--plugins") {
      options.plugins = value(i);
    } else if (a == "--effect") {
      options.effect = value(i);
    } else if (a == "--in") {
      options.in = value(i);
    } else if (a == "--out") {
      options.out = value(i);
    } else if (a == "--time") {
      long long ms = 0;
      const std::string& text = value(i);
      if (!ParseInt(text, 0, std::numeric_limits<int>::max() / 2, ms))
        throw JobError("render: --time wants milliseconds, not '" + text + "'", 2);
      options.timeMs = static_cast<int>(ms);
    } else if (a == "--set") {
      const std::string& text = value(i);
      const size_t eq = text.find('=');
      if (eq == std::string::npos || eq == 0) throw JobError("render: --set wants NAME=VALUE, not '" + text + "'", 2);
      options.settings.emplace_back(text.substr(0, eq), text.substr(eq + 1));
    } else {
      throw JobError("render: unknown argument '" + a + "'", 2);
    }
  }
  if (options.in.empty()) options.in = std::string(PENDREL_APP_DATA_DIR) + "/example.png";
  // The current folder, where the user looks: never a fixed name in a
  // folder other users can write to.
  if (options.out.empty()) options.out = "pendrel-render.png";
  return options;
}

std::vector<double> ParseComponents(const std::string& text) {
  std::vector<double> components;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    double v = 0.0;
    if (!ParseDouble(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), v))
      return {};
    components.push_back(v);
    if (comma == std::string::npos) return components;
    start = comma + 1;
  }
}

// The text as a value of the parameter's own type.
project::PropertyValue ParseValue(const project::PropertyValue& like, const std::string& name,
                                  const std::string& text) {
  auto bad = [&]() { return JobError("render: bad value '" + text + "' for parameter '" + name + "'", 2); };
  long long integer = 0;
  double real = 0.0;
  switch (like.which()) {
    case project::kInt:
      if (!ParseInt(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), integer)) throw bad();
      return static_cast<int>(integer);
    case project::kUnsigned:
      if (!ParseInt(text, 0, std::numeric_limits<unsigned>::max(), integer)) throw bad();
      return static_cast<unsigned>(integer);
    case project::kFloat:
      if (!ParseDouble(text, real) || std::fabs(real) > std::numeric_limits<float>::max()) throw bad();
      return static_cast<float>(real);
    case project::kDouble:
      if (!ParseDouble(text, real)) throw bad();
      return real;
    case project::kBool:
      if (text == "true" || text == "1" || text == "on") return true;
      if (text == "false" || text == "0" || text == "off") return false;
      throw bad();
    case project::kColor: {
      const std::vector<double> c = ParseComponents(text);
      if (c.size() != 3 && c.size() != 4) throw bad();
      return project::KavoColor(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                                c.size() == 4 ? static_cast<float>(c[3]) : 1.0f);
    }
    case project::kPoint2D:
    case project::kVector2D: {
      const std::vector<double> c = ParseComponents(text);
      if (c.size() != 2) throw bad();
      project::Point2D p;
      p.x = static_cast<float>(c[0]);
      p.y = static_cast<float>(c[1]);
      if (like.which() == project::kPoint2D) return p;
      project::Vector2D v;
      v.x = p.x;
      v.y = p.y;
      return v;
    }
    case project::kPoint3D:
    case project::kVector3D: {
      const std::vector<double> c = ParseComponents(text);
      if (c.size() != 3) throw bad();
      if (like.which() == project::kPoint3D) {
        project::Point3D p;
        p.x = static_cast<float>(c[0]);
        p.y = static_cast<float>(c[1]);
        p.z = static_cast<float>(c[2]);
        return p;
      }
      project::Vector3D v;
      v.x = static_cast<float>(c[0]);
      v.y = static_cast<float>(c[1]);
      v.z = static_cast<float>(c[2]);
      return v;
    }
    case project::kWString:
      return Utf8ToWide(text);
    default:
      throw JobError("render: parameter '" + name + "' cannot be set from the command line", 2);
  }
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::shared_ptr<project::AbstractPlugin2D> FindEffect(kavo::pendrel::PluginManager& manager,
                                                      const std::string& nameOrID) {
  const std::shared_ptr<project::AbstractPlugin> found = FindPlugin(manager, nameOrID);
  if (!found) {
    const std::string failures = LoadFailures(manager, nameOrID);
    throw JobError("render: no effect named '" + nameOrID + "' in the plug-in folder" +
                       (failures.empty() ? std::string() : "; " + failures),
                   1);
  }
  auto effect = std::dynamic_pointer_cast<project::AbstractPlugin2D>(found);
  if (!effect || found->Type() != project::AbstractPlugin::Type2D)
    throw JobError("render: '" + nameOrID + "' is not a 2D effect", 1);
  if (IsApplicationDrawn(*found))
    throw JobError("render: " + WideToUtf8(found->Name()) +
                       " is drawn by the application's curves tool, which this host does not have",
                   1);
  return effect;
}

// The reason a render that answered success drew nothing: the error the
// plug-in shows on its instance, or the failed render set-up of its file.
std::string EffectFailure(const project::AbstractPlugin2D& effect, const project::EffectInstance& instance) {
  const std::shared_ptr<project::PropertyManager>& properties = instance.Properties();
  if (properties && properties->HasProperty(kErrorLabel) && instance.PropertyState(kErrorLabel) != 0) {
    const project::PropertyValue value = properties->ValueAtTime(kErrorLabel, false, 0);
    if (const auto* text = boost::get<std::wstring>(&value); text && !text->empty()) return WideToUtf8(*text);
  }
  if (const auto* native = dynamic_cast<const kavo::pendrel::Plugin2DEffect*>(&effect)) {
    if (!native->GetPluginFile()->InitializeShaders()) return "its render set-up failed (Failed to initialize shaders)";
  }
  return std::string();
}

// Reads the picture's size first: one that GL cannot hold, or that would
// take gigabytes to decode, is refused before any decoding.
QImage ReadInput(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw JobError("render: not an image file: " + path, 1);
  QImageReader reader(QString::fromStdString(path));
  const QSize size = reader.size();
  if (!size.isValid()) throw JobError("render: cannot read image " + path, 1);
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
  QImage image = reader.read();
  if (image.isNull()) throw JobError("render: cannot read image " + path, 1);
  refuse(image.size());  // as decoded, should the header have said otherwise
  return image.convertToFormat(QImage::Format_RGBA8888);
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

QImage ReadTexture(const zytl::gl::ZyTexture& texture, int width, int height) {
  QImage image(width, height, QImage::Format_RGBA8888);
  if (image.isNull()) throw JobError("render: out of memory for the output image", 1);
  std::vector<unsigned char> texels(static_cast<size_t>(texture.Width()) * texture.Height() * 4);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture.Name());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  if (glGetError() != GL_NO_ERROR) throw JobError("render: the output texture cannot be read", 1);
  // GL's rows run bottom-up; the image's top-down.
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = texels.data() + static_cast<size_t>(height - 1 - y) * texture.Width() * 4;
    std::copy(row, row + static_cast<size_t>(width) * 4, image.scanLine(y));
  }
  return image;
}

// Writes a new file of a random name next to the target, created
// exclusively (never through a link someone planted), then renames it over
// the target: a failure leaves no file, and a link at the target is
// replaced, not followed.
void WriteImage(const QImage& image, const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  std::string format = target.extension().string();
  if (!format.empty()) format = Lower(format.substr(1));
  if (format.empty() || !QImageWriter::supportedImageFormats().contains(QByteArray::fromStdString(format)))
    throw JobError("render: cannot write images of type '" + target.extension().string() + "': " + path, 1);
  QImage out = image;
  if (format == "jpg" || format == "jpeg") out = image.convertToFormat(QImage::Format_RGB888);

  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::string name = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(name.data());  // O_CREAT | O_EXCL, mode 0600
  if (fd < 0) throw JobError("render: cannot write " + path + ": " + std::strerror(errno), 1);
  struct Temporary {
    int fd;
    const std::string& name;
    bool keep = false;
    ~Temporary() {
      if (fd >= 0) ::close(fd);
      if (!keep) ::unlink(name.c_str());
    }
  } temporary{fd, name};

  QFile file;
  if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
    throw JobError("render: cannot write " + path, 1);
  QImageWriter writer(&file, format.c_str());
  const bool written = writer.write(out) && file.flush();
  file.close();
  // The permissions a newly created file gets, rather than mkstemp's 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (!written || ::fchmod(fd, 0666 & ~mask) != 0 || ::fsync(fd) != 0)
    throw JobError("render: cannot write " + path, 1);
  ::close(fd);
  temporary.fd = -1;
  if (::rename(name.c_str(), path.c_str()) != 0)
    throw JobError("render: cannot write " + path + ": " + std::strerror(errno), 1);
  temporary.keep = true;
}

int Run(const Options& options) {
  std::error_code ec;
  if (!std::filesystem::is_directory(options.plugins, ec))
    throw JobError("render: no such plug-in folder: " + options.plugins, 1);

  HostContext context;
  const QImage input = ReadInput(options.in);
  const int width = input.width();
  const int height = input.height();

  project::SimpleCallbacks callbacks;
  auto manager = kavo::pendrel::PluginManager::Create(
      nullptr, Utf8ToWide(options.plugins), Utf8ToWide(options.plugins + "/presets"), L"Pendrel Example Host", 2000,
      &callbacks, kavo::pendrel::PluginManager::LoadNative, kavo::pendrel::PluginManager::LogErrors, false, false,
      nullptr);
  // Whatever happens below, the manager goes while the context is current.
  struct ManagerRelease {
    std::shared_ptr<kavo::pendrel::PluginManager>& manager;
    ~ManagerRelease() { manager.reset(); }
  } release{manager};

  std::shared_ptr<project::AbstractPlugin2D> effect = FindEffect(*manager, options.effect);

  // The application's renderer, in the context current now.
  std::shared_ptr<kavo::lumo::lib::Renderer> renderer = kavo::lumo::CreateLumoRenderer();
  kavo::lumo::CreateLumoRendererGLMembers(*renderer);
  manager->SetLumoRenderer(renderer);

  // The smallest project: one composition of the image's size showing the
  // image on one layer, which carries the effect.
  auto projectObject = std::make_shared<project::Project>(L"Render");
  auto image = project::ImageAsset::Create(L"Input", width, height, Utf8ToWide(options.in));
  projectObject->Assets().Add(image);
  auto composition =
      project::CompositionAsset::Create(L"Main", project::AudioVideoSettings(width, height, kFrameRate, kFrameCount));
  projectObject->Assets().Add(composition);
  auto layer = project::AssetLayer::Create(L"Input", image, 0, kFrameCount);
  composition->AddLayer(layer);
  auto instance = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                            zytl::ZyID(), effect, manager.get(), layer->ID(),
                                                            composition->ID());
  instance->SetRenderInstance(true);
  manager->SetCurrentRenderProject(projectObject, false);
  manager->SetCurrentUIProject(projectObject);

  const auto& properties = instance->Properties();
  const std::string effectName = WideToUtf8(effect->Name());
  for (const auto& [name, text] : options.settings) {
    // The engine's own labels and preset controls are not the effect's to set.
    if (!properties || !properties->HasProperty(name) || IsEngineControl(name))
      throw JobError("render: " + effectName + " has no parameter '" + name + "' (pendrel-host info \"" +
                         effectName + "\" lists them)",
                     2);
    properties->SetStaticValue(name, ParseValue(properties->DefaultValue(name), name, text));
  }

  effect->SetupInstance(instance.get());
  struct InstanceShutdown {
    project::AbstractPlugin2D& effect;
    project::EffectInstance* instance;
    ~InstanceShutdown() { effect.ShutdownInstance(instance); }
  } shutdown{*effect, instance.get()};

  // GL's rows run bottom-up: the image's last row is texel row 0.
  const QImage glOrder = input.mirrored(false, true);
  auto source = zytl::gl::ZyTexture::MakeShared(new zytl::gl::ZyTexture(
      GL_RGBA8, width, height, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<int32_t>(glOrder.bytesPerLine()),
      glOrder.constBits(), GL_LINEAR));
  auto output = zytl::gl::ZyTexture::MakeShared(
      new zytl::gl::ZyTexture(GL_RGBA8, width, height, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr, GL_LINEAR));
  tagKavoTexture sourceRecord = Record(*source, width, height);
  tagKavoTexture outputRecord = Record(*output, width, height);

  project::Matrix4 clipMatrix;
  clipMatrix.OrthoProjection(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -1.0f, 1.0f);
  project::Matrix4 identity;
  const int frame = project::AudioVideoSettings::TimeToFrame(options.timeMs,
                                                             project::AudioVideoSettings::MsPerFrame(kFrameRate));
  project::AbstractPlugin2D::LayerChain layers;
  const int result = effect->Render(instance.get(), layers, renderer.get(), 0, sourceRecord, outputRecord, width,
                                    height, 1.0f, 0, 1.0f, true, nullptr, clipMatrix.Data(), identity.Data(),
                                    identity.Data(), identity.Data(), options.timeMs, options.timeMs, frame, frame,
                                    kFrameCount, 0, 0, 0, 0);
  if (result != 0) throw JobError("render: " + effectName + " failed with code " + std::to_string(result), 1);
  const std::string failure = EffectFailure(*effect, *instance);
  if (!failure.empty()) throw JobError("render: " + effectName + " failed: " + failure, 1);
  glFinish();

  WriteImage(ReadTexture(*output, width, height), options.out);
  std::printf("Rendered %s (%d x %d) through %s at %d ms.\nWrote %s\n", Printable(options.in).c_str(), width,
              height, Printable(effectName).c_str(), options.timeMs,
              Printable(std::filesystem::absolute(options.out, ec).string()).c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace

int RenderCommand(const Arguments& args) {
  try {
    bool help = false;
    const Options options = ParseOptions(args, help);
    if (help) {
      std::fputs(kRenderUsage, stdout);
      return 0;
    }
    return Run(options);
  } catch (const JobError& e) {
    ReportError(e.what());
    return e.status;
  } catch (const std::exception& e) {
    ReportError(std::string("render: ") + e.what());
    return 1;
  }
}

}  // namespace pendrel::host
