#pragma once
// What the jobs share: the options every effect job takes, the manager they
// load a plug-in folder with, and turning a job's failures into one line and
// an exit status.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/ParameterText.h"
#include "engine/manager/PluginManager.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/plugins/AbstractPlugin.h"

namespace tesmer {
class Tesmer;
}

namespace kavo::project {
class AbstractPlugin;
class AbstractPluginInstance;
class PluginInstance;
}  // namespace kavo::project

namespace pendrel::host {

// The options of the render and audio jobs that mean the same in both.
struct EffectJobOptions {
  std::string plugins;  // default: the example plug-ins of the build
  std::string effect;
  std::string in;   // empty: the job's built-in input
  std::string out;  // empty: the job's file in the current folder
  std::vector<Setting> settings;
};

// Takes the value of the option at args[i] (advancing i); a usage error
// when it has none.
using OptionValue = std::function<const std::string&()>;

// Reads `args`: --help, --plugins, --effect, --in, --out and --set go to
// `options`; any other option goes to `other`, which answers false for one
// it does not know (a usage error). Answers whether --help was given.
bool ReadEffectJobOptions(const std::string& job, const Arguments& args, EffectJobOptions& options,
                          const std::function<bool(const std::string& option, const OptionValue& value)>& other);

// The plug-in folder every job reads when none is given.
std::string DefaultPluginFolder();

// While one lives, a preset file the engine cannot list is one line on
// standard error naming the file, once per file: "JOB: cannot load preset
// file PATH: REASON". The job goes on with the other presets.
class PresetFileReports {
 public:
  explicit PresetFileReports(std::string job);
  ~PresetFileReports();
  PresetFileReports(const PresetFileReports&) = delete;
  PresetFileReports& operator=(const PresetFileReports&) = delete;

 private:
  std::string job_;
  std::mutex mutex_;
  std::set<std::string> reported_;
  std::function<void(const std::string&, const std::string&)> previous_;
};

// The application's plug-in manager over one folder, with the callbacks it
// reports to. It goes before the object does, so that whoever made the GL
// context current keeps it current until the manager is gone.
class LoadedPlugins {
 public:
  // A folder that does not exist is a JobError (status 1). The whole log by
  // default: Require names why a plug-in is missing from it.
  // `loadFlags` are the manager's: every kind of plug-in the host knows by
  // default.
  static constexpr int kAllKinds = kavo::pendrel::PluginManager::LoadNative | kavo::pendrel::PluginManager::LoadOFX |
                                   kavo::pendrel::PluginManager::LoadAEList;
  LoadedPlugins(const std::string& job, const std::string& folder,
                kavo::pendrel::PluginManager::LogMode log = kavo::pendrel::PluginManager::LogAll,
                std::shared_ptr<tesmer::Tesmer> audioEngine = nullptr, int loadFlags = kAllKinds);
  ~LoadedPlugins();
  LoadedPlugins(const LoadedPlugins&) = delete;
  LoadedPlugins& operator=(const LoadedPlugins&) = delete;

  kavo::pendrel::PluginManager& Manager() { return *manager_; }

  // The plug-in named `nameOrID`; a JobError (status 1) that says why the
  // folder has none otherwise.
  // Where several share the name, the one of a kind in `kinds`; a JobError
  // (status 2) listing their identifiers when that leaves no single one.
  std::shared_ptr<kavo::project::AbstractPlugin> Require(
      const std::string& nameOrID, const std::vector<kavo::project::AbstractPlugin::PluginType>& kinds = {});

 private:
  std::string job_;
  PresetFileReports presetReports_;
  kavo::project::SimpleCallbacks callbacks_;
  std::shared_ptr<kavo::pendrel::PluginManager> manager_;
};

// A native plug-in's controls, made once (its message 2) before anything
// else uses it: a plug-in that refuses to make them is a JobError (status
// 1) naming it and its file. Other plug-ins pass.
void RequireControls(const std::string& job, const kavo::project::AbstractPlugin& plugin);

// Shuts an effect's instance down however the job ends. Not copyable: a
// copy would set the instance down a second time.
struct InstanceShutdown {
  InstanceShutdown(kavo::project::AbstractPlugin& effect, kavo::project::AbstractPluginInstance* instance)
      : effect(effect), instance(instance) {}
  InstanceShutdown(const InstanceShutdown&) = delete;
  InstanceShutdown& operator=(const InstanceShutdown&) = delete;
  ~InstanceShutdown();

  kavo::project::AbstractPlugin& effect;
  kavo::project::AbstractPluginInstance* instance;
};

// Sets up a 2D effect's instance on a layer of a composition as the
// application does: an OpenFX effect also gets its parent (its context is
// chosen, the plug-in creates the instance and hears of its input).
// `beforeParent`, when given, runs once the instance is set up, before it
// gets its parent.
void SetUpLayerEffect(kavo::project::AbstractPlugin& effect, kavo::project::PluginInstance& instance,
                      const std::function<void()>& beforeParent = {});

// Runs a job: its JobErrors, and any other exception, become one line on
// standard error and the exit status.
int GuardJob(const std::string& job, const std::function<int()>& body);

// `noun` after its indefinite article: "a 2D effect", "an audio effect".
std::string WithArticle(const std::string& noun);

// A whole decimal integer from `low` to `high`; false for anything else.
bool ParseIntInRange(const std::string& text, long low, long high, int32_t& value);
// A whole finite decimal number from `low` to `high`.
bool ParseFloatInRange(const std::string& text, float low, float high, float& value);

// `path` as the wide text the engine's interface takes; a JobError (status
// 2) for a name that is not UTF-8, which would turn into another name.
std::wstring WidePath(const std::string& job, const std::string& path);

// A JobError (status 1) unless `path` names a regular file (links followed):
// a FIFO would block the open, a device read without end. `what` names the
// input ("image", "font file").
void RequireRegularFile(const std::string& job, const std::string& what, const std::string& path);

// An input opened for reading by its name's bytes as given. The open does
// not block (a FIFO would wait for a writer) and the open file must be a
// regular one (a device would be read without end): else a JobError
// (status 1) naming the path, "not a readable file".
class InputFile {
 public:
  InputFile(const std::string& job, const std::string& what, const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
};

// Whether `path` is where standard output goes (/dev/stdout, a link to
// descriptor 1, the file or pipe it writes to).
bool IsStandardOutput(const std::string& path);

// "Wrote PATH" with the absolute path, then flushes standard output; on
// standard error when the file written is standard output.
void ReportWritten(const std::string& path);

}  // namespace pendrel::host
