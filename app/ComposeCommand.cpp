#include <GL/glew.h>

#include "app/Commands.h"

#include <QImage>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "app/EffectLookup.h"
#include "app/HostContext.h"
#include "app/JobError.h"
#include "app/JobSupport.h"
#include "app/LibraryMessages.h"
#include "app/ModelMaps.h"
#include "app/OutputFile.h"
#include "app/OutputIdentity.h"
#include "app/PictureTransfer.h"
#include "app/PngEncode.h"
#include "app/PngFile.h"
#include "app/TerminalText.h"
#include "engine/manager/PluginManager.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/parallel/UsableProcessors.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/materials/CompositionFrameCache.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/CompositionAlone.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/scene/SceneBuildScope.h"
#include "ofx/host/PluginContextInstance.h"
#include "platform/text/Utf.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/assets/AssetList.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/assets/MediaAssetReader.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/plugins/AbstractPlugin.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/project/ProjectFile.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/tesmer/Tesmer.h"

#ifndef PENDREL_APP_DATA_DIR
#define PENDREL_APP_DATA_DIR "app/data"
#endif

namespace pendrel::host {
namespace {

using kavo::platform::WideToUtf8;
namespace project = kavo::project;
namespace lumo = kavo::lumo::lib;

const char* kComposeUsage =
    "usage: pendrel-host compose [--help] [FILE] [--composition NAME] [--frame N]\n"
    "                            [--frames FIRST-LAST] [--quality 0-3]\n"
    "                            [--plugins DIR] [--out FILE] [--png-compression LEVEL]\n"
    "\n"
    "Reads a project file and draws one frame of one of its compositions as the\n"
    "renderer draws it for the application, then writes it as a PNG. Layers of\n"
    "solids, images, media and nested compositions, flat or placed in 3D (seen\n"
    "through the composition's camera, lit by its lights), with blend modes and\n"
    "effects, grade layers, which grade what lies beneath them, text layers and\n"
    "model layers (their model files imported) can be drawn, and the masks of\n"
    "layers (<Mask> with its <Point>s in the layer, a text layer's on its\n"
    "laid-out text); masks of unrolled model layers are refused before\n"
    "anything is drawn.\n"
    "\n"
    "  FILE                 project file (default: the bundled example project)\n"
    "  --composition NAME   the composition to draw (default: the first one that\n"
    "                       no other composition shows)\n"
    "  --frame N            frame of the composition, from 0 (default 0)\n"
    "  --frames FIRST-LAST  every frame from FIRST to LAST, drawn one after the\n"
    "                       other by one renderer, as an application plays them;\n"
    "                       the last run of # in --out's file name becomes the\n"
    "                       frame number, zero-padded to the run's length\n"
    "                       (frame-####.png: frame-0007.png); one line per\n"
    "                       frame written; a frame that fails ends the run\n"
    "  --quality 0-3        canvases at 1/4, 1/2, full size, full size\n"
    "                       multisampled (as many samples a pixel, 4 to 32,\n"
    "                       as the GL allows; text and model layers are\n"
    "                       multisampled at 3 only); default 3\n"
    "  --plugins DIR        plug-in folder for the layers' effects (default: the\n"
    "                       example plug-ins of the build)\n"
    "  --out FILE           output PNG (default: pendrel-compose.png in the\n"
    "                       current folder)\n"
    "  --png-compression LEVEL\n"
    "                       zlib level, 0 (none) to 9 (smallest file); default 1\n"
    "  --help               show this text\n";

constexpr char kJob[] = "compose";

struct Options {
  std::string file;
  std::string composition;
  int32_t frame = 0;
  // --frames: frame to lastFrame; -1 without.
  int32_t lastFrame = -1;
  bool frameGiven = false;
  // A final render's: the one where text and models are multisampled too.
  int32_t quality = 3;
  std::string plugins;
  std::string out = "pendrel-compose.png";
  int32_t pngCompression = 1;
};

// "FIRST-LAST", both from 0, FIRST not after LAST.
void ParseFrameRange(const std::string& text, Options& options) {
  const size_t dash = text.find('-');
  int32_t first = 0, last = 0;
  if (dash == std::string::npos || !ParseIntInRange(text.substr(0, dash), 0, 10'000'000, first) ||
      !ParseIntInRange(text.substr(dash + 1), 0, 10'000'000, last) || first > last)
    throw JobError("compose: --frames takes FIRST-LAST, frame numbers from 0 with FIRST not after LAST", 2);
  options.frame = first;
  options.lastFrame = last;
}

// The last run of '#' in the file name, as (start, length); length 0 when none.
std::pair<size_t, size_t> FrameNumberRun(const std::string& path) {
  const size_t nameStart = path.find_last_of('/') + 1;  // npos + 1 is 0
  const size_t end = path.find_last_of('#');
  if (end == std::string::npos || end < nameStart) return {0, 0};
  size_t start = end;
  while (start > nameStart && path[start - 1] == '#') --start;
  return {start, end + 1 - start};
}

void CheckFrameRange(const Options& options) {
  if (options.lastFrame < 0) return;
  if (options.frameGiven) throw JobError("compose: give --frame or --frames, not both", 2);
  if (FrameNumberRun(options.out).second == 0)
    throw JobError("compose: --frames needs a run of # in the --out file name for the frame number: " +
                       Printable(options.out),
                   2);
}

Options ParseOptions(const Arguments& args, bool& help) {
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw JobError("compose: " + arg + " needs a value", 2);
      return args[++i];
    };
    if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--composition") {
      options.composition = value();
    } else if (arg == "--frame") {
      if (!ParseIntInRange(value(), 0, 10'000'000, options.frame))
        throw JobError("compose: --frame takes a frame number from 0", 2);
      options.frameGiven = true;
    } else if (arg == "--frames") {
      ParseFrameRange(value(), options);
    } else if (arg == "--quality") {
      if (!ParseIntInRange(value(), 0, 3, options.quality)) throw JobError("compose: --quality takes 0 to 3", 2);
    } else if (arg == "--plugins") {
      options.plugins = value();
    } else if (arg == "--out") {
      options.out = value();
    } else if (arg == "--png-compression") {
      if (!ParseIntInRange(value(), 0, 9, options.pngCompression))
        throw JobError("compose: --png-compression takes 0 to 9", 2);
    } else if (!arg.empty() && arg[0] == '-') {
      throw JobError("compose: unknown option " + arg, 2);
    } else if (options.file.empty()) {
      options.file = arg;
    } else {
      throw JobError("compose: more than one project file given", 2);
    }
  }
  if (options.file.empty()) options.file = std::string(PENDREL_APP_DATA_DIR) + "/example.pendrel";
  if (options.plugins.empty()) options.plugins = DefaultPluginFolder();
  CheckFrameRange(options);
  return options;
}

std::string Name(const std::wstring& text) { return Printable(WideToUtf8(text)); }

// The composition and every composition it shows, each once, outermost
// first; walked with a list of its own, whatever the depth of the nesting.
std::vector<const project::CompositionAsset*> ShownCompositions(const project::CompositionAsset& composition,
                                                               const project::AssetList& assets) {
  std::vector<const project::CompositionAsset*> all{&composition};
  std::vector<std::shared_ptr<project::AbstractAsset>> keep;
  std::unordered_set<const project::CompositionAsset*> seen{&composition};
  for (size_t next = 0; next < all.size(); ++next)
    for (const auto& layer : all[next]->Layers()) {
      if (layer->Kind() != project::LayerKindAsset) continue;
      auto asset = layer->SourceAsset(assets);
      if (const auto* nested = dynamic_cast<const project::CompositionAsset*>(asset.get()))
        if (seen.insert(nested).second) {
          all.push_back(nested);
          keep.push_back(std::move(asset));
        }
    }
  return all;
}

// What the renderer cannot draw, named, for the composition and every
// composition it shows: masks of unrolled model layers (the model joins
// the scene as geometry, never as the masked picture).
void RefuseWhatCannotBeDrawn(const project::CompositionAsset& top, const project::AssetList& assets) {
  for (const project::CompositionAsset* composition : ShownCompositions(top, assets))
    for (const auto& layer : composition->Layers()) {
      if (layer->Masks().empty()) continue;
      const std::string where = "layer '" + Name(layer->Name()) + "' of '" + Name(composition->Name()) + "'";
      if (layer->Kind() == project::LayerKindModel3D && layer->DimensionMode() == project::DimensionUnrolled)
        throw JobError("compose: masks of model layers in unrolled mode are not drawn: " + where, 1);
    }
}

// A video frame that could not be decoded drew nothing: said, as a picture
// whose pixels cannot be read is, rather than written without it.
void RefuseUndecodableVideo(const project::AssetList& assets) {
  for (const auto& asset : assets.Assets())
    if (const auto media = std::dynamic_pointer_cast<project::MediaAsset>(asset))
      if (const auto reader = media->GetReader(); reader && reader->UndecodableFrame() >= 0)
        throw JobError("compose: cannot decode frame " + std::to_string(reader->UndecodableFrame()) + " of " +
                           Printable(WideToUtf8(media->FilePath())),
                       1);
}

// The model layers of the composition and of every composition it shows.
void LostModelMaps(const project::CompositionAsset& top, const project::AssetList& assets, lumo::Renderer& renderer,
                   std::vector<std::wstring>& said, std::vector<std::string>& warnings) {
  for (const project::CompositionAsset* composition : ShownCompositions(top, assets))
    for (const auto& layer : composition->Layers())
      if (const auto* models = dynamic_cast<const project::Model3DLayer*>(layer.get()))
        for (const auto& instance : models->Model3DAssetInstances())
          if (instance && instance->Model())
            for (std::string& line : LostMapWarnings(kJob, *instance->Model(), renderer, said))
              warnings.push_back(std::move(line));
}

std::shared_ptr<project::CompositionAsset> ChooseComposition(const project::Project& project, const Options& options) {
  std::vector<std::shared_ptr<project::CompositionAsset>> all;
  for (const auto& asset : project.Assets().Assets())
    if (auto composition = std::dynamic_pointer_cast<project::CompositionAsset>(asset)) all.push_back(composition);
  if (!options.composition.empty()) {
    for (const auto& composition : all)
      if (WideToUtf8(composition->Name()) == options.composition) return composition;
    throw JobError("compose: no composition '" + Printable(options.composition) + "' in " + Printable(options.file), 1);
  }
  std::unordered_set<const project::AbstractAsset*> shown;
  for (const auto& composition : all)
    for (const auto& layer : composition->Layers())
      if (layer->Kind() == project::LayerKindAsset) shown.insert(layer->SourceAsset(project.Assets()).get());
  for (const auto& composition : all)
    if (!shown.count(composition.get())) return composition;
  throw JobError("compose: " + Printable(options.file) + " holds no composition", 1);
}

// A frame read back: premultiplied RGBA rows in the order the canvas held
// them, top row first or last.
struct DrawnFrame {
  QImage picture;
  bool topRowFirst = true;
};

// Draws `frame` with a composition material of its own, as the application
// does for each frame it shows, and reads it back into `reuse` when it has
// the frame's size and format and is shared with nobody.
DrawnFrame DrawFrame(const Options& options, int32_t frame, const std::shared_ptr<project::CompositionAsset>& shared,
                 const std::shared_ptr<project::Project>& projectObject, lumo::Renderer& renderer,
                 PictureTransfer& transfer, std::vector<std::wstring>& saidMaps, std::vector<std::string>& warnings,
                 QImage reuse = QImage()) {
  const project::CompositionAsset& composition = *shared;
  const int32_t time = composition.Settings().FrameToTime(frame);
  auto material = std::make_shared<lumo::CompositionLayerMaterial>(
      project::NewObjectID(), shared, projectObject, frame, time, time, frame, frame,
      composition.Settings().FrameCount(), 0, &renderer, nullptr, lumo::CreateMaskDataList(),
      lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
  std::shared_ptr<lumo::Canvas> drawn;
  bool topRowFirst = true;
  const int32_t result = lumo::RenderCompositionPicture(material, renderer, options.quality, drawn, topRowFirst);
  RefuseUndecodableVideo(projectObject->Assets());
  if (result != 0 || !drawn)
    throw JobError("compose: '" + Name(composition.Name()) + "' drew no picture (code " + std::to_string(result) + ")",
                   1);

  // One read in the canvas's own row order; the encoder takes the rows in
  // the file's order and makes straight colour as it goes.
  const lumo::Canvas& canvas = *drawn;
  const QSize size(static_cast<int>(canvas.PixelWidth()), static_cast<int>(canvas.PixelHeight()));
  // A picture written whole by the read: a used one of the same size saves
  // a new allocation and its page faults every frame.
  QImage picture = reuse.size() == size && reuse.format() == QImage::Format_RGBA8888_Premultiplied
                       ? std::move(reuse)
                       : QImage(size, QImage::Format_RGBA8888_Premultiplied);
  if (picture.isNull()) throw JobError("compose: out of memory for the picture", 1);
  transfer.ReadStored(*canvas.Texture(), picture);
  // Model layers whose maps could not be read were drawn without them: said
  // once the libraries' messages reach the terminal again.
  LostModelMaps(composition, projectObject->Assets(), renderer, saidMaps, warnings);
  return {std::move(picture), topRowFirst};
}

// False when `commit` held the file back.
bool WriteFrameFile(const DrawnFrame& drawn, const std::string& path, int level, const std::function<bool()>& commit) {
  return WriteNewFileWhen(
      kJob, path, [&](int fd) { return WritePng(fd, drawn.picture, level, !drawn.topRowFirst); }, commit);
}

int ComposeFrame(const Options& options, const std::shared_ptr<project::CompositionAsset>& composition,
                 const std::shared_ptr<project::Project>& projectObject, lumo::Renderer& renderer,
                 std::vector<std::wstring>& saidMaps, std::vector<std::string>& warnings) {
  PictureTransfer transfer;
  const DrawnFrame drawn =
      DrawFrame(options, options.frame, composition, projectObject, renderer, transfer, saidMaps, warnings);
  WriteFrameFile(drawn, options.out, options.pngCompression, nullptr);
  std::printf("Composed frame %d of %s (%d x %d) from %s.\n", options.frame, Name(composition->Name()).c_str(),
              drawn.picture.width(), drawn.picture.height(), Printable(options.file).c_str());
  ReportWritten(options.out);
  return 0;
}

// `pattern` with its last run of '#' in the file name replaced by `frame`,
// zero-padded to the run's length.
std::string FramePath(const std::string& pattern, int32_t frame) {
  const auto [start, length] = FrameNumberRun(pattern);
  std::string number = std::to_string(frame);
  if (number.size() < length) number.insert(0, length - number.size(), '0');
  return pattern.substr(0, start) + number + pattern.substr(start + length);
}

// A frame's failure, named in its line.
JobError FrameError(int32_t frame, const std::exception& e) {
  const std::string named = "frame " + std::to_string(frame) + ": ";
  const std::string text = e.what();
  const std::string job = std::string(kJob) + ": ";
  if (const auto* jobError = dynamic_cast<const JobError*>(&e))
    return JobError(job + named + (text.rfind(job, 0) == 0 ? text.substr(job.size()) : text), jobError->status);
  return JobError(job + named + text, 1);
}

// The files of a frame range, encoded and written by threads of their own
// while the next frames draw. Each file takes its name, and its line is
// printed, in frame order; after the first frame that fails (to draw or to
// be written) no file takes its name. A few frames are in flight at most.
class FrameWriters {
 public:
  FrameWriters(const Options& options, std::string composition, int32_t first)
      : options_(options), composition_(std::move(composition)), next_(first) {
    // One writer a CPU the process may use (its affinity, a cgroup quota),
    // at most four: a pinned or limited process starts no more than it runs.
    const int threads = static_cast<int>(std::clamp(zytl::UsableProcessors(), 1u, 4u));
    mostInFlight_ = threads + 1;
    for (int i = 0; i < threads; ++i)
      threads_.emplace_back([this] {
        pthread_setname_np(pthread_self(), "frame writer");
        Work();
      });
  }
  ~FrameWriters() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Left without Finish (an exception on the way out): nothing more
      // takes its name.
      if (!finished_) failed_ = true;
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  bool Failed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
  }

  // A picture whose file is written, for the next frame to be read into
  // (a null image when none is free).
  QImage Spare() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spares_.empty()) return QImage();
    QImage spare = std::move(spares_.back());
    spares_.pop_back();
    return spare;
  }

  void Write(int32_t frame, DrawnFrame drawn) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return inFlight_ < mostInFlight_; });
    const int width = drawn.picture.width(), height = drawn.picture.height();
    queue_.push_back({frame, std::move(drawn), width, height});
    ++inFlight_;
    changed_.notify_all();
  }

  // `frame` could not be drawn: it fails once the frames before it are
  // written, unless one of them failed first.
  void FailAt(int32_t frame, const JobError& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return next_ == frame; });
    Fail(error);
    next_ = frame + 1;
    changed_.notify_all();
  }

  // Waits for every frame handed over; throws the first failure.
  void Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return inFlight_ == 0; });
    finished_ = true;
    if (error_) throw *error_;
  }

 private:
  struct Frame {
    int32_t number;
    DrawnFrame drawn;
    int width = 0, height = 0;
  };

  void Fail(const JobError& error) {
    if (failed_) return;
    failed_ = true;
    error_ = error;
  }

  void Work() {
    for (;;) {
      Frame frame;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        frame = std::move(queue_.front());
        queue_.pop_front();
      }
      const std::string path = FramePath(options_.out, frame.number);
      // Its turn: every frame before it has its name, or has failed.
      const auto turn = [&](std::unique_lock<std::mutex>& lock) {
        changed_.wait(lock, [&] { return next_ == frame.number; });
      };
      bool named = false;
      std::optional<JobError> error;
      try {
        if (!Failed())
          named = WriteFrameFile(frame.drawn, path, options_.pngCompression, [&] {
            std::unique_lock<std::mutex> lock(mutex_);
            turn(lock);
            return !failed_;
          });
      } catch (const std::exception& e) {
        error = FrameError(frame.number, e);
      }
      std::unique_lock<std::mutex> lock(mutex_);
      if (static_cast<int>(spares_.size()) < mostInFlight_) spares_.push_back(std::move(frame.drawn.picture));
      frame.drawn.picture = QImage();
      turn(lock);
      if (named) {
        std::error_code ec;
        std::printf("Composed frame %d of %s (%d x %d): %s\n", frame.number, composition_.c_str(),
                    frame.width, frame.height,
                    Printable(std::filesystem::absolute(path, ec).string()).c_str());
        std::fflush(stdout);
      } else if (error) {
        Fail(*error);
      }
      next_ = frame.number + 1;
      --inFlight_;
      changed_.notify_all();
    }
  }

 private:
  const Options& options_;
  const std::string composition_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Frame> queue_;
  std::vector<QImage> spares_;
  int inFlight_ = 0;
  int mostInFlight_ = 2;
  int32_t next_;
  bool failed_ = false;
  bool stopping_ = false;
  bool finished_ = false;
  std::optional<JobError> error_;
  std::vector<std::thread> threads_;
};

// --frames: one renderer draws them in turn while earlier frames are
// written; the first that fails ends the run, named in its line.
int ComposeFrames(const Options& options, const std::shared_ptr<project::CompositionAsset>& composition,
                  const std::shared_ptr<project::Project>& projectObject, lumo::Renderer& renderer,
                  std::vector<std::wstring>& saidMaps, std::vector<std::string>& warnings) {
  PictureTransfer transfer;
  FrameWriters writers(options, Name(composition->Name()), options.frame);
  for (int32_t frame = options.frame; frame <= options.lastFrame && !writers.Failed(); ++frame) {
    DrawnFrame picture;
    try {
      picture =
          DrawFrame(options, frame, composition, projectObject, renderer, transfer, saidMaps, warnings, writers.Spare());
    } catch (const std::exception& e) {
      writers.FailAt(frame, FrameError(frame, e));
      break;
    }
    writers.Write(frame, std::move(picture));
    // An export draws each frame once: what the caches keep of it (the
    // finished frame, the layers' pictures, the scene under this frame's
    // own material) is never asked for again. Emptied now, their textures
    // go back to the pool and serve the next frame's stores, and the run
    // holds one frame's worth of them rather than the whole budget.
    if (const auto& frames = renderer.FrameCache()) frames->Clear();
    if (const auto& canvases = renderer.GetCanvasCache()) canvases->Clear();
  }
  writers.Finish();
  return 0;
}

// A project stores an OpenFX effect's values against the project size it
// stores with them, and leaves out what is at its default: the instance is
// told which values are the project's before it is placed, so that the
// defaults follow to that size as the others were (a normalised default
// scaled by it, a canonical one kept where it lies), as through `render`.
void TellStoredValues(project::AbstractPlugin& plugin, project::EffectInstance& instance,
                      const project::PropertyManager& stored) {
  if (!plugin.IsOFX()) return;
  const auto ofx = std::dynamic_pointer_cast<kavo::pendrel::OFX::PluginContextInstance>(instance.PluginData());
  if (ofx) ofx->KeepStoredValues(stored.PropertyNames());
}

// A value as the project stores it: its static value and, where the effect
// may animate it, its keys, which the plug-in reads at each frame's time.
// A key list the effect holds (a choice's) keeps it.
void TakeStoredValue(const project::PropertyManager& stored, project::PropertyManager& own, const std::string& name) {
  own.SetStaticValue(name, stored.StaticValue(name));
  const auto keys = stored.KeyFrames(name);
  if (!keys || keys->IsEmpty() || own.PropertyType(name) != project::PropertyManager::Animatable) return;
  const auto ownKeys = own.KeyFrames(name);
  const bool interpolates = ownKeys->CanTemporallyInterpolate() && keys->CanTemporallyInterpolate();
  *ownKeys = *keys;
  ownKeys->SetCanTemporallyInterpolate(interpolates);
}

// The multisampled runs' render buffers (quality 3) take the largest of
// the plain multisample modes whose sample count the GL allows; 0 (none)
// when it allows fewer than the smallest.
int32_t LargestSampleMode() {
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  int32_t best = 0;
  for (uint32_t mode = 1; mode <= 4; ++mode)
    if (static_cast<GLint>(zytl::gl::ColorSamplesForMode(mode)) <= maxSamples) best = static_cast<int32_t>(mode);
  return best;
}

// `warnings` gets the lines to print once the job is done.
int Run(const Options& options, std::vector<std::string>& warnings) {
  if (OutputImageFormat(options.out) != "png")
    throw JobError("compose: the output is a PNG file: " + Printable(options.out), 2);
  // The image and media libraries' own lines are kept from the terminal:
  // a failure is our one line, a success prints none of theirs.
  LibraryMessageScope libraryMessages;
  HostContext context;
  // The application's audio engine, so that an effect hears its layer's
  // sound as the application plays it (the manager keeps it weakly).
  const std::shared_ptr<tesmer::Tesmer> audioEngine = tesmer::Tesmer::Create();
  LoadedPlugins plugins(kJob, options.plugins, kavo::pendrel::PluginManager::LogErrors, audioEngine);
  kavo::pendrel::PluginManager& manager = plugins.Manager();

  // Effects by identifier, set up on their layer as the application does.
  std::vector<std::pair<std::shared_ptr<project::AbstractPlugin>, std::shared_ptr<project::EffectInstance>>> effects;
  std::string projectName;  // of an effect the file named by its identifier
  // What the project stores of each effect, beside it.
  std::vector<std::shared_ptr<project::PropertyManager>> stored;
  auto makeEffect = [&](const std::string& id, const std::shared_ptr<project::PropertyManager>& parameters,
                        const std::shared_ptr<project::AbstractLayer>& layer) -> std::shared_ptr<project::EffectInstance> {
    // One identifier may be registered in several kinds (an OpenFX plug-in
    // with a filter and a transition context): a layer takes its 2D effect.
    std::shared_ptr<project::AbstractPlugin> plugin;
    for (const auto& candidate : manager.Plugins())
      if (candidate->ReverseDomainName() == id && candidate->Type() == project::AbstractPlugin::Type2D) {
        plugin = candidate;
        break;
      }
    if (!plugin) {
      // The identifier list and info print: the project names that plug-in
      // otherwise, which the refusal tells.
      for (const auto& candidate : manager.Plugins())
        if (candidate->ID().ToString() == id && candidate->Type() == project::AbstractPlugin::Type2D)
          projectName = candidate->ReverseDomainName();
      return nullptr;
    }
    RequireControls(kJob, *plugin);
    auto instance = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                              project::NewObjectID(), plugin, &manager, layer->ID(),
                                                              layer->ParentCompositionID());
    instance->SetRenderInstance(true);
    // Names the effect does not have, values of another type and keys on a
    // value that cannot be animated are left to the file's reader to say.
    if (parameters)
      for (const std::string& name : parameters->PropertyNames())
        if (instance->Properties()->HasProperty(name) &&
            instance->Properties()->DefaultValue(name).which() == parameters->StaticValue(name).which())
          TakeStoredValue(*parameters, *instance->Properties(), name);
    effects.emplace_back(plugin, instance);
    stored.push_back(parameters);
    return instance;
  };
  std::shared_ptr<project::Project> projectObject;
  try {
    // Said at once, on the terminal: a file from a newer version is still
    // drawn, without what this version does not know. Written to the
    // descriptor, past the library messages' scope, which keeps the stream.
    projectObject = project::LoadProjectFile(options.file, makeEffect, [](const std::string& line) {
      const std::string text = std::string("pendrel-host: ") + kJob + ": warning: " + Printable(line) + "\n";
      WriteAll(STDERR_FILENO, text.data(), text.size());
    });
  } catch (const project::ProjectFileError& e) {
    const std::string hint =
        projectName.empty() ? std::string() : " (a project names that plug-in \"" + projectName + "\", as info shows)";
    throw JobError("compose: " + Printable(options.file) + ": " + Printable(std::string(e.what()) + hint), 1);
  }
  const auto composition = ChooseComposition(*projectObject, options);
  const int32_t lastFrame = std::max(options.frame, options.lastFrame);
  if (lastFrame >= composition->Settings().FrameCount())
    throw JobError("compose: frame " + std::to_string(lastFrame) + " lies outside '" + Name(composition->Name()) +
                       "' (frames 0 to " + std::to_string(composition->Settings().FrameCount() - 1) + ")",
                   1);
  RefuseWhatCannotBeDrawn(*composition, projectObject->Assets());
  std::vector<std::string> outputs{options.out};
  if (options.lastFrame >= 0) outputs.clear();
  for (int32_t frame = options.frame; options.lastFrame >= 0 && frame <= options.lastFrame; ++frame)
    outputs.push_back(FramePath(options.out, frame));
  RefuseOutputsOverInputs(kJob, outputs, ProjectInputs(options.file, *projectObject));
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  if (composition->Width() > maxSide || composition->Height() > maxSide)
    throw JobError("compose: '" + Name(composition->Name()) + "' exceeds the GL texture limit of " +
                       std::to_string(maxSide) + " pixels a side",
                   1);

  manager.SetCurrentRenderProject(projectObject, false);
  manager.SetCurrentUIProject(projectObject);
  // Each effect lives until the frame is drawn, then is set down once, in
  // the order the effects were set up, however the job ends.
  struct Shutdowns {
    std::vector<std::unique_ptr<InstanceShutdown>> list;
    ~Shutdowns() {
      for (auto& shutdown : list) shutdown.reset();
    }
  } shutdowns;
  for (std::size_t i = 0; i < effects.size(); ++i) {
    auto& [plugin, instance] = effects[i];
    SetUpLayerEffect(*plugin, *instance, [&] {
      if (stored[i]) TellStoredValues(*plugin, *instance, *stored[i]);
    });
    shutdowns.list.push_back(std::make_unique<InstanceShutdown>(*plugin, instance.get()));
  }

  kavo::lumo::LumoRendererOptions rendererOptions;
  rendererOptions.settings.qualityIndex = options.quality;
  rendererOptions.settings.maxWidth = maxSide;
  rendererOptions.settings.maxHeight = maxSide;
  // Pictures and effect canvases at their own size: the renderer's default
  // media size (1920 x 1080) would draw larger ones scaled down, then
  // stretched back, softer than the file.
  rendererOptions.settings.sizeWidth = maxSide;
  rendererOptions.settings.sizeHeight = maxSide;
  rendererOptions.settings.renderBufferSampleMode = LargestSampleMode();
  std::shared_ptr<lumo::Renderer> renderer = kavo::lumo::CreateLumoRenderer(rendererOptions);
  kavo::lumo::CreateLumoRendererGLMembers(*renderer, rendererOptions);
  renderer->SetProject(projectObject);
  manager.SetLumoRenderer(renderer);
  manager.SetLumoTextData(renderer->TextData());

  // A job that keeps nothing once its frames are written: the layers'
  // finished pictures are not copied into the canvas cache (switched off,
  // it stores and finds nothing), nor the composition's own frames into the
  // frame cache. Nested compositions are still kept for the frame that
  // shows them more than once.
  if (const auto& canvases = renderer->GetCanvasCache()) canvases->SetEnabled(false);
  if (const auto& frames = renderer->FrameCache()) frames->SetUnstoredComposition(composition->ID());

  std::vector<std::wstring> saidMaps;
  if (options.lastFrame < 0) return ComposeFrame(options, composition, projectObject, *renderer, saidMaps, warnings);
  return ComposeFrames(options, composition, projectObject, *renderer, saidMaps, warnings);
}

}  // namespace

int ComposeCommand(const Arguments& args) {
  return GuardJob(kJob, [&] {
    bool help = false;
    const Options options = ParseOptions(args, help);
    if (help) {
      std::fputs(kComposeUsage, stdout);
      return 0;
    }
    std::vector<std::string> warnings;
    int status = 0;
    try {
      status = Run(options, warnings);
    } catch (const lumo::SceneBuildRefused& e) {
      // Named as the load's refusals of the file are.
      throw JobError("compose: " + Printable(options.file) + ": " + Printable(std::string(e.what())), 1);
    }
    for (const std::string& line : warnings) std::fprintf(stderr, "%s\n", line.c_str());
    return status;
  });
}

}  // namespace pendrel::host
