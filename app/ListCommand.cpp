#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/HostContext.h"
#include "engine/manager/PluginManager.h"
#include "platform/text/Utf.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/plugins/AbstractPlugin.h"

namespace pendrel::host {
namespace {

using kavo::platform::Utf8ToWide;
using kavo::platform::WideToUtf8;
using kavo::project::AbstractPlugin;

const char* kListUsage =
    "usage: pendrel-host list [--help] [--plugins DIR]\n"
    "\n"
    "Creates the plug-in manager over a plug-in folder, waits for it to load,\n"
    "prints each plug-in it registered (name, kind, category, version,\n"
    "identifier) and then the manager's log.\n"
    "\n"
    "  --plugins DIR   plug-in folder (default: the example plug-ins of the build)\n"
    "  --help          show this text\n";

std::string KindName(AbstractPlugin::PluginType type) {
  switch (type) {
    case AbstractPlugin::Type2D: return "2D effect";
    case AbstractPlugin::TypeAudio: return "audio effect";
    case AbstractPlugin::TypeVideoTransition: return "video transition";
    case AbstractPlugin::TypeAudioTransition: return "audio transition";
    case AbstractPlugin::TypeGeometry: return "geometry";
    case AbstractPlugin::TypeBehavior: return "behaviour";
  }
  return "kind " + std::to_string(static_cast<int>(type));
}

std::string VersionText(const AbstractPlugin::VersionInfo& v) {
  return std::to_string(v.Major) + "." + std::to_string(v.Minor) + "." + std::to_string(v.Revision) + "." +
         std::to_string(v.Build);
}

// Code points, not bytes, so that columns line up for any name.
size_t Width(const std::string& utf8) { return Utf8ToWide(utf8).size(); }

void PrintTable(const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()));
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], Width(row[i]));
  }
  for (const auto& row : rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size()) line += std::string(widths[i] - Width(row[i]) + 2, ' ');
    }
    std::printf("%s\n", line.c_str());
  }
}

}  // namespace

int ListCommand(const Arguments& args) {
  std::string folder = PENDREL_EXAMPLES_DIR;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::fputs(kListUsage, stdout);
      return 0;
    }
    if (args[i] == "--plugins") {
      if (i + 1 >= args.size()) {
        ReportError("list: --plugins needs a folder");
        std::fputs(kListUsage, stderr);
        return 2;
      }
      folder = args[++i];
      continue;
    }
    ReportError("list: unknown argument '" + args[i] + "'");
    std::fputs(kListUsage, stderr);
    return 2;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    ReportError("list: no such folder: " + folder);
    return 1;
  }
  // The log names every library by its full path.
  folder = std::filesystem::absolute(folder, ec).lexically_normal().string();
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();

  try {
    HostContext context;
    kavo::project::SimpleCallbacks callbacks;
    auto manager = kavo::pendrel::PluginManager::Create(
        nullptr, Utf8ToWide(folder), Utf8ToWide(folder + "/presets"), L"Pendrel Example Host", 2000, &callbacks,
        kavo::pendrel::PluginManager::LoadNative, kavo::pendrel::PluginManager::LogAll, false, false, nullptr);
    const auto& plugins = manager->Plugins();

    std::printf("Plug-in folder: %s\n", folder.c_str());
    std::printf("Plug-ins registered: %zu\n\n", plugins.size());
    std::vector<std::vector<std::string>> rows = {{"NAME", "KIND", "CATEGORY", "VERSION", "IDENTIFIER"}};
    for (const auto& plugin : plugins) {
      rows.push_back({WideToUtf8(plugin->Name()), KindName(plugin->Type()), WideToUtf8(plugin->CategoryPath()),
                      VersionText(plugin->Version()), plugin->ID().ToString()});
    }
    PrintTable(rows);
    std::printf("\nManager log:\n%s", WideToUtf8(manager->Log()).c_str());
    std::fflush(stdout);
    manager.reset();  // while the context is still current
  } catch (const std::exception& e) {
    ReportError(std::string("list: ") + e.what());
    return 1;
  }
  return 0;
}

}  // namespace pendrel::host
