// "model": imports a model file as the application does, prepares a model
// layer, builds its render items and draws them lit by one point light,
// depth-tested, into a canvas that is written as a PNG.
#include <GL/glew.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/HostContext.h"
#include "app/JobError.h"
#include "app/JobSupport.h"
#include "app/ModelMaps.h"
#include "app/OutputIdentity.h"
#include "app/ParameterText.h"
#include "app/PictureTransfer.h"
#include "app/PngFile.h"
#include "app/OutputFile.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/lighting/LightData.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderGroup.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderItem.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderer.h"
#include "modules/lumo/lumolib/model3d/Model3DShaderData.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "platform/text/Utf.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/assets/Model3DFileImporter.h"
#include "siblings/project/assets/Model3DMaterial.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace pendrel::host {
namespace {

namespace lib = kavo::lumo::lib;
namespace project = kavo::project;

// The job name used in error text and passed to the helpers that report for this job.
const char* const kJob = "model";

const char* kModelUsage =
    "usage: pendrel-host model [--help] --in FILE [--out FILE] [--size WxH] [--png-compression LEVEL]\n"
    "\n"
    "Imports a model file (OBJ, glTF, PLY and what else Assimp reads) as a model\n"
    "layer, draws it lit by one point light, depth-tested, with its materials and\n"
    "maps, seen from the front so that it fills the picture, and writes the\n"
    "picture with a clear background (a JPEG's is black).\n"
    "\n"
    "  --in FILE      the model file\n"
    "  --out FILE     output image; its suffix picks the format (default:\n"
    "                 pendrel-model.png in the current folder)\n"
    "  --size WxH     picture size (default 512x512, at most 8192 a side)\n"
    "  --png-compression LEVEL\n"
    "                 zlib level 0 (none) to 9 (smallest); default 1\n"
    "  --help         show this text\n";

// Used only when --png-compression is absent; Options keeps -1 to mark that case, so the PNG-only
// check can tell a given level from the default.
constexpr int kDefaultPngCompression = 1;
constexpr int kMaxSide = 8192;
constexpr float kFieldOfView = 0.6981317f;  // 40 degrees

// Command-line settings; each default stands when its option is not given.
struct Options {
  std::string in;
  std::string out = "pendrel-model.png";
  int width = 512;
  int height = 512;
  int pngCompression = -1;  // not given: kDefaultPngCompression
};

// Splits at the first 'x', and both sides must parse within 1..kMaxSide. For example, "640x480"
// gives 640 and 480, while "640" or "0x10" fail and leave width and height untouched.
bool ParseSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  long long w = 0;
  long long h = 0;
  if (!ParseInt(text.substr(0, x), 1, kMaxSide, w) || !ParseInt(text.substr(x + 1), 1, kMaxSide, h)) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// Null when --help was given.
std::unique_ptr<Options> ParseOptions(const Arguments& args) {
  auto options = std::make_unique<Options>();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    // Takes the next argument as this option's value and moves i past it; a missing value throws
    // with exit code 2.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw JobError("model: " + option + " needs a value", 2);
      return args[++i];
    };
    // --help returns null only if it is reached before a bad option, because errors throw while
    // parsing goes on.
    if (option == "--help" || option == "-h") return nullptr;
    if (option == "--in") {
      options->in = value();
    } else if (option == "--out") {
      options->out = value();
      if (options->out.empty()) throw JobError("model: --out needs a file name", 2);
    } else if (option == "--size") {
      const std::string& text = value();
      if (!ParseSize(text, options->width, options->height))
        throw JobError("model: --size wants WIDTHxHEIGHT from 1 to " + std::to_string(kMaxSide) + ", not '" + text +
                           "'",
                       2);
    } else if (option == "--png-compression") {
      const std::string& text = value();
      long long level = 0;
      if (!ParseInt(text, 0, 9, level))
        throw JobError("model: --png-compression wants a level from 0 to 9, not '" + text + "'", 2);
      options->pngCompression = static_cast<int>(level);
    } else {
      throw JobError("model: unknown option '" + option + "'", 2);
    }
  }
  if (options->in.empty()) throw JobError("model: --in names the model file", 2);
  // Checked after the loop, so the order of --out and --png-compression does not matter.
  if (options->pngCompression >= 0 && OutputImageFormat(options->out) != "png")
    throw JobError("model: --png-compression applies to PNG output only, not " + options->out, 2);
  return options;
}

// Imports the asset, collects every file it depends on, refuses an output that would overwrite one
// of them, and then rejects a model with no vertices.
std::shared_ptr<project::Model3DAsset> Import(const std::string& path, const std::string& out) {
  // The importer takes the name as wide text.
  const std::wstring widePath = WidePath("model", path);
  RequireRegularFile("model", "model file", path);
  std::string reason;
  std::vector<std::wstring> opened;
  auto asset = project::Model3DFileImporter::ImportFile(widePath, project::Model3DImportOptions(), &reason, &opened);
  if (!asset) throw JobError("model: cannot read " + path + ": " + reason, 1);
  // The picture must not replace the model, the files its reader opened
  // beside it (an MTL, a glTF's buffers) or its maps.
  std::vector<JobInput> inputs{{path, "the model file"}};
  for (const auto& file : opened) inputs.push_back({kavo::platform::WideToUtf8(file), "a file the model reads"});
  for (const auto& material : asset->Materials())
    for (int kind = 0; material && kind < project::Model3DMaterial::kTextureMapCount; ++kind)
      if (!material->EmbeddedMap(kind)) inputs.push_back({kavo::platform::WideToUtf8(material->TextureMapFilename(kind)), "a map of the model"});
  // The model file, the files its reader opened and its external maps all count as inputs;
  // embedded maps live inside the model file and need no entry of their own.
  RefuseOutputsOverInputs("model", {out}, inputs);
  const auto& batches = asset->GeometryBatches();
  // Only batches that have vertices count, so a file of empty meshes is refused here instead of
  // giving an empty picture.
  const bool drawable = std::any_of(batches.begin(), batches.end(), [](const auto& b) { return b && b->VertexCount() > 0; });
  if (!drawable) throw JobError("model: " + path + " holds no meshes", 1);
  return asset;
}

// The box of every placed batch in world space.
void ExtendBounds(const lib::Model3DRenderGroupNode& node, const lib::Model3DBatchList& batches, lib::Point3& lo,
                  lib::Point3& hi) {
  // Walks both arrays only as far as the shorter one, and skips indices that fall outside the
  // batch list or name no batch.
  for (size_t b = 0; b < node.batchIndices.size() && b < node.batchMatrices.size(); ++b) {
    const uint64_t index = node.batchIndices[b];
    if (index >= batches.size() || !batches[index]) continue;
    const auto& batch = *batches[index];
    const float* data = batch.Data();
    for (int v = 0; data && v < batch.VertexCount(); ++v) {
      // Each vertex starts with its position: the first three of its kFloatsPerVertex floats are
      // taken as x, y and z.
      const float* p = data + static_cast<size_t>(v) * project::GeometryBatch::kFloatsPerVertex;
      const lib::Point3 w = node.batchMatrices[b].TransformPoint(lib::Point3{p[0], p[1], p[2]});
      lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
      hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
    }
  }
  // Recurses with the same lo and hi, so the box grows over the whole node tree.
  for (const auto& child : node.children)
    if (child) ExtendBounds(*child, batches, lo, hi);
}

// A perspective matrix in the gluPerspective form. f is the cotangent of half the field of view,
// and the x scale is divided by aspect, so a wider picture sees more sideways at the same vertical
// angle.
lib::Matrix4 Perspective(float fieldOfView, float aspect, float nearPlane, float farPlane) {
  const float f = 1.0f / std::tan(fieldOfView * 0.5f);
  lib::Matrix4 m(std::array<float, 16>{});
  m(0, 0) = f / aspect;
  m(1, 1) = f;
  m(2, 2) = (farPlane + nearPlane) / (nearPlane - farPlane);
  m(2, 3) = 2.0f * farPlane * nearPlane / (nearPlane - farPlane);
  m(3, 2) = -1.0f;
  return m;
}

// A colour texture and a depth buffer to draw into, released however the
// job ends.
class Target {
 public:
  // The texture comes from the renderer's pool; the depth renderbuffer and the framebuffer belong
  // to this object and are deleted in the destructor.
  Target(lib::ResourcePool& pool, int width, int height) {
    texture_ = pool.GetTexture(width, height, GL_RGBA8, lib::SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr);
    if (!texture_) throw JobError("model: no texture of " + std::to_string(width) + "x" + std::to_string(height), 1);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_->Name(), 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    // An incomplete framebuffer, such as one whose size the driver will not take, ends the job
    // with exit 1 instead of drawing into nothing.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      throw JobError("model: the GL context cannot draw into a " + std::to_string(width) + "x" +
                         std::to_string(height) + " picture",
                     1);
  }
  ~Target() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteRenderbuffers(1, &depth_);
  }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  const zytl::gl::ZyTexture& Texture() const { return *texture_; }

 private:
  std::shared_ptr<zytl::gl::ZyTexture> texture_;
  GLuint depth_ = 0;
  GLuint framebuffer_ = 0;
};

int Run(const Options& options) {
  // Imported before any GL context exists, so a bad file or an output over an input fails before a
  // renderer is made.
  const auto asset = Import(options.in, options.out);

  // The context is built before the renderer and its GL members, so it is destroyed after them.
  HostContext context;
  kavo::lumo::LumoRendererOptions rendererOptions;
  auto renderer = kavo::lumo::CreateLumoRenderer(rendererOptions);
  kavo::lumo::CreateLumoRendererGLMembers(*renderer, rendererOptions);
  // A project with one composition the size of the picture and one model layer showing the asset;
  // the renderer reads the model through this project.
  auto scene = std::make_shared<project::Project>(L"Model");
  auto composition = project::CompositionAsset::Create(
      L"Main", project::AudioVideoSettings(options.width, options.height, 25.0, 25));
  scene->Assets().Add(composition);
  scene->Assets().Add(asset);
  auto layer = project::Model3DLayer::Create(L"Model", 0, 25);
  composition->AddLayer(layer);
  layer->AddModel(asset);
  renderer->SetProject(scene);

  // As a model layer reads it: the Phong part fixed at 1.
  auto material = lib::MaterialProperties::Create();
  material->ambient = material->diffuse = material->specular = material->shininess = 1.0f;
  material->illuminated = true;
  const lib::Matrix4 identity;
  // Identity transforms throughout; the resulting groups carry the node tree with each batch's
  // matrix, which ExtendBounds reads.
  const auto groups = lib::PrepareModel3DLayer(lib::RenderPass_Normal, 0, 0, scene, layer, L"Model", {},
                                               lib::TextureEnvMode::Create(0), material, identity, {identity}, {});
  // lo starts at the float maximum and hi at its negative, so the first vertex sets both. If no
  // vertex is placed, lo.x stays above hi.x.
  lib::Point3 lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                 std::numeric_limits<float>::max()};
  lib::Point3 hi{-lo.x, -lo.y, -lo.z};
  for (const auto& group : groups)
    if (group && group->root) ExtendBounds(*group->root, group->FirstGeometry(), lo, hi);
  // The negated comparison also catches NaN bounds, since every comparison with NaN is false.
  if (!(lo.x <= hi.x)) throw JobError("model: " + options.in + " places none of its meshes", 1);

  // Seen from the front (+z), far enough that the bounding sphere fills
  // the picture's narrower side. Worked out in double: the sums of a model
  // near the float limit overflow in float and would frame nothing.
  const double cx = (double{lo.x} + hi.x) * 0.5, cy = (double{lo.y} + hi.y) * 0.5, cz = (double{lo.z} + hi.z) * 0.5;
  const double dx = double{hi.x} - lo.x, dy = double{hi.y} - lo.y, dz = double{hi.z} - lo.z;
  // Half the box diagonal bounds every vertex from the centre. The 1e-3 floor keeps a one-point
  // model from giving a zero distance and zero planes.
  const double radius = std::max(0.5 * std::sqrt(dx * dx + dy * dy + dz * dz), 1e-3);
  const float aspect = static_cast<float>(options.width) / static_cast<float>(options.height);
  // For a tall picture the horizontal field is the narrower one, found by scaling the half-angle
  // tangent by aspect. For example, 512x1024 gives aspect 0.5, tan(20°)≈0.364 becomes 0.182, and
  // narrow≈20.6°.
  const double narrow = aspect < 1.0f ? 2.0 * std::atan(std::tan(kFieldOfView * 0.5) * aspect) : kFieldOfView;
  // The distance at which the sphere touches the narrower edges is radius/sin(half angle); for
  // example, radius 1 in a square picture gives 1/sin(20°)≈2.92.
  const double distance = radius / std::sin(narrow * 0.5);
  // The largest magnitude the view and projection will carry, checked against the float range
  // before anything is cast down to float.
  const double farthest = std::max({std::abs(cx), std::abs(cy), std::abs(cz)}) + distance + radius * 1.5;
  if (!std::isfinite(lo.x) || !std::isfinite(lo.y) || !std::isfinite(lo.z) || !std::isfinite(hi.x) ||
      !std::isfinite(hi.y) || !std::isfinite(hi.z) || !(farthest < std::numeric_limits<float>::max()))
    throw JobError("model: " + options.in + " is too large to frame: its bounds pass the float range", 1);
  const lib::Point3 centre{static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(cz)};
  lib::Matrix4 view;
  // Moves the centre to the origin and then back by distance along -z, so a camera at the origin
  // looking down -z sees the model centred.
  view.Translate(-centre.x, -centre.y, static_cast<float>(-(cz + distance)));
  // The near and far planes sit 1.5 radii either side of the centre, beyond the sphere. The near
  // plane is kept at least distance*1e-3 ahead of the camera. For example, distance 2.92 and
  // radius 1 give near 1.42 and far 4.42.
  const lib::Matrix4 projection =
      Perspective(kFieldOfView, aspect, static_cast<float>(std::max(distance - radius * 1.5, distance * 1e-3)),
                  static_cast<float>(distance + radius * 1.5));
  const float radiusF = static_cast<float>(radius);
  const float distanceF = static_cast<float>(distance);

  auto light = std::make_shared<lib::LightData>();
  light->visible = true;
  light->kind = 2;
  light->color = project::KavoColor(1.0f, 1.0f, 1.0f, 1.0f);
  light->intensity = 1.0f;
  light->falloff = 1;
  // The light sits at the camera's depth, one radius to the left of the axis and one radius above
  // it, so front faces are lit from the upper left.
  light->matrix.Translate(centre.x - radiusF, centre.y + radiusF, centre.z + distanceF);
  lib::Model3DShaderDataArguments args;
  lib::Model3DRenderer& models = *renderer->GetModel3DRenderer();
  // The shader data uses the model renderer's current lighting and its first program variant, with
  // the camera matrices and picture size worked out above.
  args.lightingShader = models.CurrentLighting();
  args.program = models.Programs().variants[0].program;
  args.projection = projection;
  args.view = view;
  args.viewportSize = {static_cast<float>(options.width), static_cast<float>(options.height)};
  args.lights.Add(light);
  args.first = 0;
  args.last = 0;
  args.material = material;
  args.flagA = 1;

  // Maps load through the renderer's own framebuffer, before the target is bound.
  models.PrepareMaterialMaps(*renderer, groups);
  // Starts empty, so each unreadable map is warned about once in this job.
  std::vector<std::wstring> said;
  for (const std::string& line : LostMapWarnings(kJob, *asset, *renderer, said))
    std::fprintf(stderr, "%s\n", line.c_str());
  Target target(*renderer->GetResourcePool(), options.width, options.height);
  glViewport(0, 0, options.width, options.height);
  // Cleared to transparent black, so the background stays clear in formats that keep alpha.
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  // With the depth cleared to 1, LEQUAL still lets fragments at the far plane pass.
  glDepthFunc(GL_LEQUAL);
  models.RebuildItems(groups, 1, false, identity, {}, *renderer);
  const auto data = lib::MakeModel3DShaderData(*renderer, args);
  models.UseProgramVariant(*renderer, 0, data);
  // Every rebuilt item is drawn with the program variant chosen just above and the same shader
  // data.
  for (const auto& item : models.Items()) models.DrawItem(0, *renderer, 0, data, *item, true, true, L"");
  renderer->ReleaseShaderState();
  glDisable(GL_DEPTH_TEST);
  // Waits for all drawing to finish before the texture is read back.
  glFinish();

  QImage picture(options.width, options.height, QImage::Format_ARGB32);
  PictureTransfer transfer;
  // Copies the target texture's pixels into a Qt image of the same size.
  transfer.Read(target.Texture(), picture);
  // The draw blends premultiplied colours.
  WriteImageFile(kJob, StraightFromPremultiplied(picture), options.out,
                 options.pngCompression >= 0 ? options.pngCompression : kDefaultPngCompression);
  ReportWritten(options.out);
  return 0;
}

}  // namespace

int ModelCommand(const Arguments& args) {
  // Options are parsed inside GuardJob as well, so a JobError thrown while parsing goes the same
  // way as a failure while drawing.
  return GuardJob(kJob, [&] {
    const auto options = ParseOptions(args);
    if (!options) {
      std::fputs(kModelUsage, stdout);
      return 0;
    }
    return Run(*options);
  });
}

}  // namespace pendrel::host
