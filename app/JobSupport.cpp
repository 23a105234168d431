/*
 * Implements what every host job shares: reading the effect options, loading a plug-in folder,
 * finding and checking an effect, and turning failures into one reported line and an exit status.
 * A job reads its options with ReadEffectJobOptions, builds LoadedPlugins, which installs a
 * PresetFileReports before it creates the manager, then calls Require, which also forces the
 * plug-in's controls through RequireControls. The job's body runs inside GuardJob, so a JobError
 * thrown anywhere below becomes its message and status. PresetFileReports swaps the engine's
 * process-wide preset error reporter and puts the old one back when destroyed, so such objects
 * must end in the reverse order of their creation.
 */
#include "app/JobSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <utility>

#include "app/EffectLookup.h"
#include "app/JobError.h"
#include "app/TerminalText.h"
#include "engine/adapters/Plugin2DEffect.h"
#include "engine/adapters/PluginAudioEffect.h"
#include "engine/adapters/PluginBehaviorEffect.h"
#include "engine/adapters/PluginGeometryEffect.h"
#include "engine/adapters/PluginVideoTransition.h"
#include "engine/pluginfile/PluginFile.h"
#include "engine/presets/PresetList.h"
#include "platform/files/WholeFile.h"
#include "platform/text/Utf.h"
#include "siblings/project/plugins/AbstractPlugin.h"
#include "siblings/project/plugins/PluginInstance.h"

#ifndef PENDREL_EXAMPLES_DIR
// When the build defines no folder, this relative name is resolved against the current working
// directory.
#define PENDREL_EXAMPLES_DIR "examples"
#endif

namespace pendrel::host {

std::string DefaultPluginFolder() { return PENDREL_EXAMPLES_DIR; }

bool ReadEffectJobOptions(const std::string& job, const Arguments& args, EffectJobOptions& options,
                          const std::function<bool(const std::string& option, const OptionValue& value)>& other) {
  bool help = false;
  // The default applies only when the caller left the folder empty, so a caller's own default
  // survives; a later --plugins overrides either.
  if (options.plugins.empty()) options.plugins = DefaultPluginFolder();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The value is fetched only when called, so only options that want one consume args[i+1]; the
    // call advances i, so the loop skips it. With {"--effect", "Blur", "--help"}, "Blur" is taken
    // and the next pass reads "--help".
    const OptionValue value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw JobError(job + ": " + a + " needs a value", 2);
      return args[++i];
    };
    // A file option given an empty name would quietly mean the default.
    auto fileName = [&]() -> const std::string& {
      const std::string& name = value();
      if (name.empty()) throw JobError(job + ": " + a + " needs a file name", 2);
      return name;
    };
    if (a == "--help" || a == "-h") {
      help = true;
    } else if (a == "--plugins") {
      options.plugins = value();
    } else if (a == "--effect") {
      options.effect = value();
    } else if (a == "--in") {
      options.in = fileName();
    } else if (a == "--out") {
      options.out = fileName();
    } else if (a == "--set") {
      options.settings.push_back(ParseSetting(job, value()));
    } else if (!other(a, value)) {
      throw JobError(job + ": unknown argument '" + a + "'", 2);
    }
  }
  // Every argument is still read after --help, so a bad one after it remains a usage error.
  return help;
}

PresetFileReports::PresetFileReports(std::string job) : job_(std::move(job)) {
  // The reporter captures `this`, which is why the object cannot be copied; the one it replaces is
  // kept to be put back.
  previous_ = kavo::pendrel::SetPresetLoadErrorReporter([this](const std::string& path, const std::string& reason) {
    // The lock serialises concurrent reports, so reported_ and the printed lines stay consistent;
    // insert(...).second is true only for a path's first report.
    std::lock_guard<std::mutex> lock(mutex_);
    // The list is built again after every change of the folder.
    if (reported_.insert(path).second) ReportError(job_ + ": cannot load preset file " + path + ": " + reason);
  });
}

// Restores the reporter that was in place before, so nested instances unwind correctly when
// destroyed in reverse order.
PresetFileReports::~PresetFileReports() { kavo::pendrel::SetPresetLoadErrorReporter(std::move(previous_)); }

LoadedPlugins::LoadedPlugins(const std::string& job, const std::string& folder,
                             kavo::pendrel::PluginManager::LogMode log, std::shared_ptr<tesmer::Tesmer> audioEngine,
                             int loadFlags)
    : job_(job), presetReports_(job) {
  // The UTF-8 check comes first, so a malformed name is a usage error (2) rather than a missing
  // folder (1).
  const std::wstring wideFolder = WidePath(job, folder);
  std::error_code ec;
  // With an error_code, a path that cannot be examined counts as no directory instead of throwing.
  if (!std::filesystem::is_directory(folder, ec)) throw JobError(job + ": no such plug-in folder: " + folder, 1);
  // The manager keeps the address of callbacks_, which therefore must outlive it.
  manager_ = kavo::pendrel::PluginManager::Create(
      audioEngine, wideFolder, wideFolder + L"/presets",
      L"Pendrel Example Host", 2000, &callbacks_, loadFlags, log, false, false, nullptr);
}

// Drops this object's manager first, while callbacks_ and the preset reporter it may still call
// are alive.
LoadedPlugins::~LoadedPlugins() { manager_.reset(); }

std::shared_ptr<kavo::project::AbstractPlugin> LoadedPlugins::Require(
    const std::string& nameOrID, const std::vector<kavo::project::AbstractPlugin::PluginType>& kinds) {
  std::shared_ptr<kavo::project::AbstractPlugin> found;
  try {
    found = FindPlugin(*manager_, nameOrID, kinds);
  } catch (const AmbiguousPluginName& e) {
    // An ambiguous name is the user's to fix, so it becomes status 2 rather than 1.
    throw JobError(job_ + ": " + e.what(), 2);
  }
  if (found) {
    RequireControls(job_, *found);
    return found;
  }
  const std::string failures = LoadFailures(*manager_, nameOrID);
  // The manager's load failures for that name are appended only when there are any.
  throw JobError(job_ + ": no effect named '" + nameOrID + "' in the plug-in folder" +
                     (failures.empty() ? std::string() : "; " + failures),
                 1);
}

void RequireControls(const std::string& job, const kavo::project::AbstractPlugin& plugin) {
  namespace engine = kavo::pendrel;
  const engine::PluginFile* file = nullptr;
  // Each adapter type is tried in turn; a plug-in of none of these types leaves `file` null and
  // passes unchecked.
  if (const auto* effect = dynamic_cast<const engine::Plugin2DEffect*>(&plugin)) file = effect->GetPluginFile().get();
  if (const auto* audio = dynamic_cast<const engine::PluginAudioEffect*>(&plugin)) file = audio->GetPluginFile().get();
  if (const auto* behavior = dynamic_cast<const engine::PluginBehaviorEffect*>(&plugin))
    file = behavior->GetPluginFile().get();
  if (const auto* geometry = dynamic_cast<const engine::PluginGeometryEffect*>(&plugin))
    file = geometry->GetPluginFile().get();
  if (const auto* transition = dynamic_cast<const engine::PluginVideoTransition*>(&plugin))
    file = transition->GetPluginFile().get();
  if (!file) return;
  try {
    // Called only for its effect of making the controls; the result is discarded.
    file->Properties();
  } catch (const std::exception& e) {
    // Said once: the file keeps no controls and does not ask again.
    throw JobError(job + ": " + Printable(plugin.Name()) + " (" + Printable(plugin.Path()) +
                       ") cannot make its controls: " + e.what(),
                   1);
  }
}

// Runs on every way out of the owning scope, exceptions included.
InstanceShutdown::~InstanceShutdown() { effect.ShutdownInstance(instance); }

std::string WithArticle(const std::string& noun) {
  // Only the first letter decides: "audio effect" gives "an audio effect", "2D effect" gives "a 2D
  // effect", and an empty noun gives "a ".
  const bool vowel = !noun.empty() && std::string("aeiouAEIOU").find(noun[0]) != std::string::npos;
  return (vowel ? "an " : "a ") + noun;
}

bool ParseIntInRange(const std::string& text, long low, long high, int32_t& value) {
  char* end = nullptr;
  // errno is cleared so that an ERANGE set by this strtol call alone marks an overflow.
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  // An empty text leaves `end` at its terminator, so it is refused explicitly; trailing characters
  // ("12px") are refused, while strtol skips leading white space.
  if (text.empty() || *end != '\0' || errno != 0 || v < low || v > high) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool ParseFloatInRange(const std::string& text, float low, float high, float& value) {
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  // strtof sets no flag this code reads, so overflow (infinity) and "nan" or "inf" are all refused
  // by the finiteness test.
  if (text.empty() || *end != '\0' || !std::isfinite(v) || v < low || v > high) return false;
  value = v;
  return true;
}

void SetUpLayerEffect(kavo::project::AbstractPlugin& effect, kavo::project::PluginInstance& instance,
                      const std::function<void()>& beforeParent) {
  // For OpenFX the order matters: marked as in a composition before setup, and given its parent
  // only after `beforeParent` has run.
  if (effect.IsOFX()) instance.SetInComposition(true);
  effect.SetupInstance(&instance);
  if (beforeParent) beforeParent();
  if (effect.IsOFX()) effect.NotifySetParent(&instance);
}

int GuardJob(const std::string& job, const std::function<int()>& body) {
  try {
    // A JobError's text already starts with the job name; other exceptions get it added and status
    // 1, while anything not derived from std::exception propagates.
    return body();
  } catch (const JobError& e) {
    ReportError(e.what());
    return e.status;
  } catch (const std::exception& e) {
    ReportError(job + ": " + e.what());
    return 1;
  }
}

std::wstring WidePath(const std::string& job, const std::string& path) {
  if (!kavo::platform::IsWellFormedUtf8(path)) throw JobError(job + ": the path is not UTF-8 text: " + path, 2);
  return kavo::platform::Utf8ToWide(path);
}

void RequireRegularFile(const std::string& job, const std::string& what, const std::string& path) {
  std::error_code ec;
  // Links are followed; a path that does not exist or cannot be examined fails the same way.
  if (!std::filesystem::is_regular_file(path, ec))
    throw JobError(job + ": cannot read " + what + " " + path + ": not a readable file", 1);
}

InputFile::InputFile(const std::string& job, const std::string& what, const std::string& path) {
  // O_NONBLOCK lets opening a FIFO return at once instead of waiting for a writer; O_CLOEXEC keeps
  // the descriptor out of child processes.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat status {};
  // fstat on the open descriptor tests the file actually opened, not a name that could change
  // between a check and the open.
  if (fd_ < 0 || ::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    throw JobError(job + ": cannot read " + what + " " + path + ": not a readable file", 1);
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool IsStandardOutput(const std::string& path) {
  if (kavo::platform::DescriptorBehind(path) == STDOUT_FILENO) return true;
  struct stat out {}, named {};
  // Otherwise the same device and inode means the same file; if either stat fails, the path does
  // not count as standard output.
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(path.c_str(), &named) == 0 && out.st_dev == named.st_dev &&
         out.st_ino == named.st_ino;
}

void ReportWritten(const std::string& path) {
  std::error_code ec;
  // Standard output holds the file: the line goes beside it, not into it.
  std::FILE* stream = IsStandardOutput(path) ? stderr : stdout;
  // If absolute fails, it yields an empty path, so the line names nothing rather than throwing.
  std::fprintf(stream, "Wrote %s\n", Printable(std::filesystem::absolute(path, ec).string()).c_str());
  std::fflush(stream);
}

}  // namespace pendrel::host
