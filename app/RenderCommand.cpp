#include <GL/glew.h>

#include "app/Commands.h"

#include <QImage>
#include <QImageWriter>
#include <QString>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/HostContext.h"
#include "engine/manager/PluginManager.h"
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
    "  --in FILE            input image, PNG or JPEG (default: the bundled example)\n"
    "  --out FILE           output image; its suffix picks the format\n"
    "                       (default: pendrel-render.png in the temporary folder)\n"
    "  --time MS            time of the frame in milliseconds (default 0)\n"
    "  --set NAME=VALUE     a parameter value; numbers, true/false, or comma-separated\n"
    "                       components for colours, points and vectors; repeatable\n"
    "  --help               show this text\n";

constexpr double kFrameRate = 25.0;
constexpr int kFrameCount = 250;  // ten seconds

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
  if (options.out.empty()) options.out = (std::filesystem::temp_directory_path() / "pendrel-render.png").string();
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
  std::shared_ptr<project::AbstractPlugin> found;
  for (const auto& plugin : manager.Plugins()) {
    if (plugin->ID().ToString() == Lower(nameOrID) || WideToUtf8(plugin->Name()) == nameOrID) {
      found = plugin;
      break;
    }
  }
  if (!found) {  // a second chance without regard to case
    for (const auto& plugin : manager.Plugins()) {
      if (Lower(WideToUtf8(plugin->Name())) == Lower(nameOrID)) {
        found = plugin;
        break;
      }
    }
  }
  if (!found) throw JobError("render: no effect named '" + nameOrID + "' in the plug-in folder", 1);
  auto effect = std::dynamic_pointer_cast<project::AbstractPlugin2D>(found);
  if (!effect || found->Type() != project::AbstractPlugin::Type2D)
    throw JobError("render: '" + nameOrID + "' is not a 2D effect", 1);
  return effect;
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

// Writes next to the target and renames, so that a failure leaves no file.
void WriteImage(const QImage& image, const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  std::string format = target.extension().string();
  if (!format.empty()) format = Lower(format.substr(1));
  if (format.empty() || !QImageWriter::supportedImageFormats().contains(QByteArray::fromStdString(format)))
    throw JobError("render: cannot write images of type '" + target.extension().string() + "': " + path, 1);
  const fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".part");
  QImage out = image;
  if (format == "jpg" || format == "jpeg") out = image.convertToFormat(QImage::Format_RGB888);
  if (!out.save(QString::fromStdString(temporary.string()), format.c_str())) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw JobError("render: cannot write " + path, 1);
  }
  std::error_code ec;
  fs::rename(temporary, target, ec);
  if (ec) {
    fs::remove(temporary, ec);
    throw JobError("render: cannot write " + path, 1);
  }
}

int Run(const Options& options) {
  std::error_code ec;
  if (!std::filesystem::is_directory(options.plugins, ec))
    throw JobError("render: no such plug-in folder: " + options.plugins, 1);
  if (std::filesystem::is_directory(options.in, ec)) throw JobError("render: not an image file: " + options.in, 1);
  QImage input(QString::fromStdString(options.in));
  if (input.isNull()) throw JobError("render: cannot read image " + options.in, 1);
  input = input.convertToFormat(QImage::Format_RGBA8888);
  const int width = input.width();
  const int height = input.height();

  HostContext context;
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
  for (const auto& [name, text] : options.settings) {
    if (!properties || !properties->HasProperty(name))
      throw JobError("render: the effect has no parameter '" + name + "'", 2);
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
  if (result != 0) throw JobError("render: the effect failed with code " + std::to_string(result), 1);
  glFinish();

  WriteImage(ReadTexture(*output, width, height), options.out);
  std::printf("Rendered %s (%d x %d) through %s at %d ms.\nWrote %s\n", options.in.c_str(), width, height,
              WideToUtf8(effect->Name()).c_str(), options.timeMs, options.out.c_str());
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
