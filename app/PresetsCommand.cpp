// The presets job: lists an effect's presets and saves, applies or deletes
// one, the way the application's preset control does. The dialogs the
// engine asks are answered from the command line.
#include "app/Commands.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/EffectLookup.h"
#include "app/HostContext.h"
#include "app/JobError.h"
#include "app/JobSupport.h"
#include "app/ParameterText.h"
#include "app/TerminalText.h"
#include "engine/adapters/Plugin2DEffect.h"
#include "engine/adapters/PluginAudioEffect.h"
#include "engine/adapters/PluginAudioTransition.h"
#include "engine/adapters/PluginBehaviorEffect.h"
#include "engine/adapters/PluginGeometryEffect.h"
#include "engine/adapters/PluginVideoTransition.h"
#include "foundation/dialogs/ScriptedDialogs.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "engine/presets/PresetFolders.h"
#include "engine/presets/PresetList.h"
#include "platform/text/Utf.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/plugins/AbstractPlugin2D.h"
#include "siblings/project/plugins/AbstractPluginAudio.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/properties/PropertyReaders.h"

namespace pendrel::host {
namespace {

using kavo::platform::WideToUtf8;
namespace project = kavo::project;
namespace pendrel = kavo::pendrel;

// Printed for --help; the options it lists are the ones ParseOptions accepts, so the two change
// together.
const char* kPresetsUsage =
    "usage: pendrel-host presets [--help] [--plugins DIR] [--presets DIR] [--effect NAME-OR-ID]\n"
    "                            [--save NAME [--set NAME=VALUE]... | --apply NAME | --delete NAME]\n"
    "\n"
    "Lists the presets of a 2D or audio effect, after saving, applying or deleting\n"
    "one as the effect's preset control does. Presets of an effect are files in\n"
    "the folder named by its reverse domain name inside the presets folder.\n"
    "\n"
    "  --plugins DIR        plug-in folder (default: the example plug-ins of the build)\n"
    "  --presets DIR        presets folder (default: the plug-in folder's \"presets\")\n"
    "  --effect NAME-OR-ID  the plug-in's name, identifier or project name (default: Gain)\n"
    "  --save NAME          saves a new instance's values as the preset NAME,\n"
    "                       replacing one of that name\n"
    "  --set NAME=VALUE     with --save: a parameter value, as for render; repeatable\n"
    "  --apply NAME         applies the preset NAME to a new instance and prints\n"
    "                       the parameter values it then has\n"
    "  --delete NAME        deletes the preset NAME\n"
    "  --help               show this text\n";

// Every error this job raises starts with this name.
constexpr char kJob[] = "presets";
// Global property holding the effect's preset names as one list; entry 0 is not a preset, since
// FindPreset and the listing both start at entry 1 and 0 there means none.
constexpr char kPresetList[] = "pluginPreset";
// Global property holding the preset file paths, read index for index alongside the names in
// kPresetList.
constexpr char kPresetFiles[] = "pluginPresetFilePaths";

// The flags record which action was asked for, so ParseOptions can count the actions; a repeated
// action option keeps only the last name given.
struct Options {
  std::string plugins = PENDREL_EXAMPLES_DIR;
  std::string presets;  // empty: plugins + "/presets"
  std::string effect = "Gain";
  std::string save;
  std::string apply;
  std::string remove;
  bool saving = false;
  bool applying = false;
  bool removing = false;
  std::vector<Setting> settings;
};

// Parsing runs to the end even after --help, so an unknown or incomplete argument still fails with
// status 2 when help is asked for too.
Options ParseOptions(const Arguments& args, bool& help) {
  Options options;
  help = false;
  // Steps `i` onto the option's value and returns it; an option given last, with no value after
  // it, is a usage error.
  auto value = [&](size_t& i) -> const std::string& {
    if (i + 1 >= args.size()) throw JobError(std::string(kJob) + ": " + args[i] + " needs a value", 2);
    return args[++i];
  };
  // After value() has advanced `i`, args[i - 1] is the option itself, so the message names --save,
  // --apply or --delete.
  auto name = [&](size_t& i) -> const std::string& {
    const std::string& text = value(i);
    if (text.empty()) throw JobError(std::string(kJob) + ": " + args[i - 1] + " needs a preset name", 2);
    return text;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      help = true;
    } else if (a == "--plugins") {
      options.plugins = value(i);
    } else if (a == "--presets") {
      options.presets = value(i);
      if (options.presets.empty()) throw JobError(std::string(kJob) + ": --presets needs a folder", 2);
    } else if (a == "--effect") {
      options.effect = value(i);
    } else if (a == "--save") {
      options.save = name(i);
      options.saving = true;
    } else if (a == "--apply") {
      options.apply = name(i);
      options.applying = true;
    } else if (a == "--delete") {
      options.remove = name(i);
      options.removing = true;
    } else if (a == "--set") {
      options.settings.push_back(ParseSetting(kJob, value(i)));
    } else {
      throw JobError(std::string(kJob) + ": unknown argument '" + a + "'", 2);
    }
  }
  // At most one action per run; with none the job only lists the presets.
  if (int(options.saving) + int(options.applying) + int(options.removing) > 1)
    throw JobError(std::string(kJob) + ": give one of --save, --apply and --delete", 2);
  // --set only fills a new instance before saving it, so it has no meaning for --apply or
  // --delete.
  if (!options.settings.empty() && !options.saving)
    throw JobError(std::string(kJob) + ": --set goes with --save", 2);
  // Derived after the loop, so --plugins may come before or after the default is needed.
  if (options.presets.empty()) options.presets = options.plugins + "/presets";
  // The manager takes its folders as wide text: checked before anything
  // is read, never written to another name.
  WidePath(kJob, options.plugins);
  WidePath(kJob, options.presets);
  return options;
}

// The plug-in file behind a native 2D or audio effect.
std::shared_ptr<pendrel::PluginFile> NativeFile(const project::AbstractPlugin& plugin) {
  // Only these two adapter kinds expose a plug-in file; any other plug-in yields null, which Run
  // takes to mean it has no presets.
  if (const auto* effect = dynamic_cast<const pendrel::Plugin2DEffect*>(&plugin)) return effect->GetPluginFile();
  if (const auto* effect = dynamic_cast<const pendrel::PluginAudioEffect*>(&plugin)) return effect->GetPluginFile();
  return nullptr;
}

// Whether `plugin` is a native one of any kind: only 2D and audio effects
// among them keep presets, but none is of another standard.
bool IsNativePlugin(const project::AbstractPlugin& plugin) {
  // Lets Run's error tell a native plug-in without a preset control apart from an effect of
  // another standard.
  return NativeFile(plugin) || dynamic_cast<const pendrel::PluginVideoTransition*>(&plugin) ||
         dynamic_cast<const pendrel::PluginAudioTransition*>(&plugin) ||
         dynamic_cast<const pendrel::PluginBehaviorEffect*>(&plugin) ||
         dynamic_cast<const pendrel::PluginGeometryEffect*>(&plugin);
}

// The property's text at time 0, split into entries by SplitPresetList.
std::vector<std::wstring> ListOf(const project::PropertyManager& global, const char* name) {
  return pendrel::SplitPresetList(project::ValueAtTimeAs<std::wstring>(global, name, 0));
}

// The entry of the list shown as `name`; 0 when there is none.
int FindPreset(const project::PropertyManager& global, const std::string& name) {
  // Names are compared as UTF-8 against the command-line text; with duplicate names the first
  // entry wins.
  const std::vector<std::wstring> names = ListOf(global, kPresetList);
  for (size_t i = 1; i < names.size(); ++i)
    if (WideToUtf8(names[i]) == name) return static_cast<int>(i);
  return 0;
}

// Tells the plug-in file that `name` changed on the instance at time 0, which is what makes the
// engine act on the selection or the delete request.
void SendChange(pendrel::PluginFile& file, project::EffectInstance& instance, const char* name) {
  file.NotifyPropertyChanged(&instance, name, 0, pendrel::RenderContext2D, nullptr, 0, 0, false, nullptr,
                             pendrel::PluginFile::LayerChain());
}

// Puts the engine's dialogs back however the job ends.
struct DialogsScope {
  // SetDialogs returns the dialogs it replaces; they are kept to be restored by the destructor.
  explicit DialogsScope(std::shared_ptr<pendrel::Dialogs> dialogs) : previous(pendrel::SetDialogs(std::move(dialogs))) {}
  ~DialogsScope() { pendrel::SetDialogs(previous); }
  std::shared_ptr<pendrel::Dialogs> previous;
};

// The engine's error message, when it showed one; its lines (the system's
// reason below the message) joined into the job's one line.
void ExpectNoError(const pendrel::ScriptedDialogs& dialogs, const std::string& what) {
  // Only the first error shown is reported; later ones are dropped.
  const std::vector<std::string> errors = dialogs.Errors();
  if (errors.empty()) return;
  std::string message = errors.front();
  std::replace(message.begin(), message.end(), '\n', ' ');
  throw JobError(std::string(kJob) + ": " + what + ": " + message, 1);
}

// Finds the effect, makes one instance of it, performs at most one action and then lists the
// presets as they stand after it; every failure is a JobError with status 1.
int Run(const Options& options) {
  std::error_code ec;
  // The error_code overload, so an unreadable path reports as a missing folder instead of throwing
  // a filesystem error.
  if (!std::filesystem::is_directory(options.plugins, ec))
    throw JobError(std::string(kJob) + ": no such plug-in folder: " + options.plugins, 1);

  HostContext context;
  PresetFileReports presetReports(kJob);
  project::SimpleCallbacks callbacks;
  // The two loads differ only in `flags`; the folders, callbacks and error logging are the same
  // for both.
  auto load = [&](int flags) {
    return pendrel::PluginManager::Create(nullptr, WidePath(kJob, options.plugins), WidePath(kJob, options.presets),
                                          L"Pendrel Example Host", 2000, &callbacks, flags,
                                          pendrel::PluginManager::LogErrors, false, false, nullptr);
  };
  // Native plug-ins first, as render finds effects: only they keep presets,
  // but an effect of another standard is found to be told so.
  auto manager = load(pendrel::PluginManager::LoadNative);
  // Declared before the effect, dialogs and instance guards, so it runs after the instance is shut
  // down and the engine's dialogs are put back, on every exit from Run.
  struct ManagerRelease {
    std::shared_ptr<pendrel::PluginManager>& manager;
    ~ManagerRelease() { manager.reset(); }
  } release{manager};

  std::shared_ptr<project::AbstractPlugin> effect = FindPlugin(*manager, options.effect);
  // The native-only manager is released before one with every kind is created, so only one manager
  // exists at a time.
  if (!effect) {
    manager.reset();
    manager = load(LoadedPlugins::kAllKinds);
    effect = FindPlugin(*manager, options.effect);
  }
  if (!effect) {
    // When nothing matches, the plug-ins that failed to load are added to the message, since the
    // effect may be among them.
    const std::string failures = LoadFailures(*manager, options.effect);
    throw JobError(std::string(kJob) + ": no effect named '" + options.effect + "' in the plug-in folder" +
                       (failures.empty() ? std::string() : "; " + failures),
                   1);
  }
  const std::string effectName = WideToUtf8(effect->Name());
  const std::shared_ptr<pendrel::PluginFile> file = NativeFile(*effect);
  // Only a native 2D or audio effect gets global properties here; any other falls to the
  // no-presets error below.
  const std::shared_ptr<project::PropertyManager> global = file ? effect->GlobalProperties() : nullptr;
  // Both the name list and the file list must exist, as every action and the listing read the two
  // together.
  if (!global || !global->HasProperty(kPresetList) || !global->HasProperty(kPresetFiles))
    throw JobError(std::string(kJob) + ": " + effectName + " has no presets (it is " + WithArticle(KindName(effect->Type())) +
                       (IsNativePlugin(*effect) ? " without a preset control)" : " of another plug-in standard)"),
                   1);

  // The scripted dialogs answer the engine's questions from what this job adds to them, and record
  // any error the engine shows.
  auto dialogs = std::make_shared<pendrel::ScriptedDialogs>();
  DialogsScope dialogsScope(dialogs);
  auto instance = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                            zytl::ZyID(), effect, manager.get(), zytl::ZyID(),
                                                            zytl::ZyID());
  // Paired with ShutdownInstance in the guard below, which runs however Run leaves after this
  // point.
  effect->SetupInstance(instance.get());
  struct InstanceShutdown {
    project::AbstractPlugin& effect;
    project::EffectInstance* instance;
    ~InstanceShutdown() { effect.ShutdownInstance(instance); }
  } shutdown{*effect, instance.get()};
  const std::shared_ptr<project::PropertyManager> properties = instance->Properties();

  // Save: the instance's values, after the --set settings, become the preset; the engine asks for
  // the name and then whether to replace one of that name.
  if (options.saving) {
    ApplySettings(kJob, *instance, effectName, options.settings);
    dialogs->AddText(options.save);
    dialogs->AddYesNo(true);  // a preset of that name is replaced
    // The engine's own error message is preferred; a result of 0 or less with no message still
    // counts as a failure.
    const int index = file->SavePreset(instance.get());
    ExpectNoError(*dialogs, "cannot save preset '" + options.save + "'");
    if (index <= 0) throw JobError(std::string(kJob) + ": cannot save preset '" + options.save + "'", 1);
    std::printf("Saved preset %s of %s.\n", Printable(options.save).c_str(), Printable(effectName).c_str());
  } else if (options.applying) {
    // Apply: selecting the preset's entry and announcing the change makes the plug-in file load
    // that preset into the instance.
    const int index = FindPreset(*global, options.apply);
    if (index == 0) throw JobError(std::string(kJob) + ": " + effectName + " has no preset '" + options.apply + "'", 1);
    properties->SetStaticValue(kPresetList, project::PropertyValue(index));
    const std::string preset = "preset '" + options.apply + "' of " + effectName;
    try {
      SendChange(*file, *instance, kPresetList);
    } catch (const std::exception& e) {
      // A value the file's parser refuses (nan, a word): which preset, and
      // which file to mend.
      const std::vector<std::wstring> files = ListOf(*global, kPresetFiles);
      // The file entry of the same index; a relative path is joined to the effect's preset folder
      // so the message names a file that can be opened, and an absolute one is kept as it is.
      std::string path = static_cast<size_t>(index) < files.size() ? WideToUtf8(files[index]) : std::string();
      const std::optional<std::string> folder =
          pendrel::PresetFolder(WidePath(kJob, options.presets), effect->ReverseDomainName());
      if (!path.empty() && path.front() != '/' && folder) path = *folder + "/" + path;
      throw JobError(std::string(kJob) + ": " + preset + (path.empty() ? "" : " (" + path + ")") + ": " + e.what(), 1);
    }
    // A preset file may hold what no control offers; the effect was never
    // promised such a value.
    if (const std::string outside = ValueOutsideRange(*properties, UserParameters(*effect)); !outside.empty())
      throw JobError(std::string(kJob) + ": " + preset + ": value " + outside, 1);
    // Printed only once the values have passed the range check, one line for each user parameter,
    // read at time 0.
    std::printf("Applied preset %s of %s:\n", Printable(options.apply).c_str(), Printable(effectName).c_str());
    for (const Parameter& parameter : UserParameters(*effect))
      std::printf("  %s = %s\n", Printable(parameter.name).c_str(),
                  Printable(ParameterValueText(properties->ValueAtTime(parameter.key, false, 0))).c_str());
  } else if (options.removing) {
    // Delete: the preset is selected, then the delete request is sent with a yes queued for the
    // engine's confirmation question.
    const int index = FindPreset(*global, options.remove);
    if (index == 0)
      throw JobError(std::string(kJob) + ": " + effectName + " has no preset '" + options.remove + "'", 1);
    // The delete request acts on the selected entry, so the selection must be set first.
    properties->SetStaticValue(kPresetList, project::PropertyValue(index));
    dialogs->AddYesNo(true);  // "Are you sure ...?"
    SendChange(*file, *instance, "pluginPresetDelete");
    ExpectNoError(*dialogs, "cannot delete preset '" + options.remove + "'");
    // A deleted preset leaves the selection.
    if (project::ValueAtTimeAs<int>(*properties, kPresetList, 0) != 0)
      throw JobError(std::string(kJob) + ": cannot delete preset '" + options.remove + "'", 1);
    std::printf("Deleted preset %s of %s.\n", Printable(options.remove).c_str(), Printable(effectName).c_str());
  }

  // Null when the reverse domain name cannot serve as a folder name; the listing still follows.
  const std::optional<std::string> folder =
      pendrel::PresetFolder(WidePath(kJob, options.presets), effect->ReverseDomainName());
  std::printf("Presets of %s in %s:\n", Printable(effectName).c_str(),
              folder ? Printable(*folder).c_str() : "(no folder: the plug-in's reverse domain name is not a folder name)");
  // Read after the action, so the listing shows the result of a save or delete.
  const std::vector<std::wstring> names = ListOf(*global, kPresetList);
  const std::vector<std::wstring> files = ListOf(*global, kPresetFiles);
  // Only entry 0 present means the effect has no presets.
  if (names.size() <= 1) std::printf("  (none)\n");
  for (size_t i = 1; i < names.size(); ++i)
    std::printf("  %s  (%s)\n", Printable(WideToUtf8(names[i])).c_str(),
                i < files.size() ? Printable(WideToUtf8(files[i])).c_str() : "?");
  // Flushed so the listing is out before any later output or exit.
  std::fflush(stdout);
  return 0;
}

}  // namespace

// A JobError keeps its own status (2 for usage, 1 otherwise); any other exception is reported
// under the job's name with status 1.
int PresetsCommand(const Arguments& args) {
  try {
    bool help = false;
    const Options options = ParseOptions(args, help);
    if (help) {
      std::fputs(kPresetsUsage, stdout);
      return 0;
    }
    return Run(options);
  } catch (const JobError& e) {
    ReportError(e.what());
    return e.status;
  } catch (const std::exception& e) {
    ReportError(std::string(kJob) + ": " + e.what());
    return 1;
  }
}

}  // namespace pendrel::host
