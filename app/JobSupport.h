#pragma once
// What the jobs share: the options every effect job takes, the manager they
// load a plug-in folder with, and turning a job's failures into one line and
// an exit status.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/ParameterText.h"
#include "engine/manager/PluginManager.h"
#include "siblings/project/application/SimpleCallbacks.h"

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

// The application's plug-in manager over one folder, with the callbacks it
// reports to. It goes before the object does, so that whoever made the GL
// context current keeps it current until the manager is gone.
class LoadedPlugins {
 public:
  // A folder that does not exist is a JobError (status 1). The whole log by
  // default: Require names why a plug-in is missing from it.
  LoadedPlugins(const std::string& job, const std::string& folder,
                kavo::pendrel::PluginManager::LogMode log = kavo::pendrel::PluginManager::LogAll,
                std::shared_ptr<tesmer::Tesmer> audioEngine = nullptr);
  ~LoadedPlugins();
  LoadedPlugins(const LoadedPlugins&) = delete;
  LoadedPlugins& operator=(const LoadedPlugins&) = delete;

  kavo::pendrel::PluginManager& Manager() { return *manager_; }

  // The plug-in named `nameOrID`; a JobError (status 1) that says why the
  // folder has none otherwise.
  std::shared_ptr<kavo::project::AbstractPlugin> Require(const std::string& nameOrID);

 private:
  std::string job_;
  kavo::project::SimpleCallbacks callbacks_;
  std::shared_ptr<kavo::pendrel::PluginManager> manager_;
};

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
void SetUpLayerEffect(kavo::project::AbstractPlugin& effect, kavo::project::PluginInstance& instance);

// Runs a job: its JobErrors, and any other exception, become one line on
// standard error and the exit status.
int GuardJob(const std::string& job, const std::function<int()>& body);

// A whole decimal integer from `low` to `high`; false for anything else.
bool ParseIntInRange(const std::string& text, long low, long high, int32_t& value);
// A whole finite decimal number from `low` to `high`.
bool ParseFloatInRange(const std::string& text, float low, float high, float& value);

// "Wrote PATH" with the absolute path, then flushes standard output.
void ReportWritten(const std::string& path);

}  // namespace pendrel::host
