/*
 * Implements the list command. It reads its flags, then checks the plug-in folder and makes the
 * path absolute. Inside GuardJob it loads the plug-ins through LoadedPlugins with full logging and
 * prints a table with one row per plug-in. It can also print the category tree, and it ends with
 * the manager's log. PrintTree, UsesText and VersionText only turn one tree node or plug-in into
 * text for that output. Every text that comes from a plug-in goes through Printable before it is
 * printed.
 */
#include <GL/glew.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/EffectLookup.h"
#include "app/HostContext.h"
#include "app/JobSupport.h"
#include "app/TerminalText.h"
#include "engine/manager/PluginManager.h"
#include "platform/text/Utf.h"
#include "siblings/project/plugins/AbstractPlugin.h"
#include "siblings/project/plugins/PluginTreeNodes.h"

namespace pendrel::host {
namespace {

using kavo::project::AbstractPlugin;

const char* kListUsage =
    "usage: pendrel-host list [--help] [--plugins DIR] [--tree]\n"
    "\n"
    "Creates the plug-in manager over a plug-in folder, waits for it to load,\n"
    "prints each plug-in it registered (name, kind, the uses an OpenFX plug-in's\n"
    "contexts give, category, version, identifier) and then the manager's log.\n"
    "\n"
    "  --plugins DIR   plug-in folder (default: the example plug-ins of the build)\n"
    "  --tree          also print the category tree the application shows\n"
    "  --help          show this text\n";

// One line per node, indented by depth; plug-ins in brackets.
void PrintTree(const kavo::project::AbstractPluginTreeNode& node, int depth) {
  // Plug-in leaves are put in brackets so they stand apart from category nodes; for example, a
  // plug-in at depth 2 prints four spaces and then "[Name]".
  const bool plugin = node.NodeType() == kavo::project::PluginTreePluginNode::PluginNode;
  // The %*s format with an empty string pads by depth*2 spaces, so the root, at depth 0, starts at
  // the margin.
  std::printf("%*s%s%s%s\n", depth * 2, "", plugin ? "[" : "", Printable(node.Name()).c_str(), plugin ? "]" : "");
  for (const auto& child : node.Children()) PrintTree(*child, depth + 1);
}

// Where the application offers a plug-in. Native plug-ins serve every use
// of their kind; an OpenFX plug-in only those its contexts give.
std::string UsesText(AbstractPlugin& plugin) {
  // Plug-ins that are not OpenFX show a dash, since their uses follow from their kind alone.
  if (!plugin.IsOFX()) return "-";
  if (plugin.Type() == AbstractPlugin::TypeVideoTransition) return "transition";
  // When bit 0 of RequiredFeatures is set, an OpenFX effect is listed for compositions only;
  // otherwise it is listed for both compositions and the timeline.
  return (plugin.RequiredFeatures() & 0x1) != 0 ? "composition" : "composition, timeline";
}

// The four version fields are joined by dots, for example 1.2.0.7.
std::string VersionText(const AbstractPlugin::VersionInfo& v) {
  return std::to_string(v.Major) + "." + std::to_string(v.Minor) + "." + std::to_string(v.Revision) + "." +
         std::to_string(v.Build);
}

}  // namespace

int ListCommand(const Arguments& args) {
  std::string folder = PENDREL_EXAMPLES_DIR;
  bool tree = false;
  // Arguments are read left to right and each error returns at once, so an unknown argument before
  // --help still exits with 2; a later --plugins replaces an earlier one.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--tree") {
      tree = true;
      continue;
    }
    if (args[i] == "--help" || args[i] == "-h") {
      std::fputs(kListUsage, stdout);
      return 0;
    }
    if (args[i] == "--plugins") {
      // A trailing --plugins with no folder is a usage error (exit 2), while a folder that is
      // missing or not a directory exits with 1 below.
      if (i + 1 >= args.size()) {
        ReportError("list: --plugins needs a folder");
        return 2;
      }
      folder = args[++i];
      continue;
    }
    ReportError("list: unknown argument '" + args[i] + "'");
    return 2;
  }
  std::error_code ec;
  // With the error_code overloads a failing check gives false instead of throwing, so an
  // unreadable path is reported as missing or as not a folder.
  if (!std::filesystem::is_directory(folder, ec)) {
    ReportError(std::filesystem::exists(folder, ec) ? "list: not a folder: " + folder
                                                     : "list: no such folder: " + folder);
    return 1;
  }
  // The log names every library by its full path.
  folder = std::filesystem::absolute(folder, ec).lexically_normal().string();
  // Drops a trailing slash so that the printed folder matches the paths in the log; for example,
  // "/opt/plugins/" becomes "/opt/plugins". The size check keeps the root "/" whole.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();

  return GuardJob("list", [&] {
    // The context is built before LoadedPlugins, so it is destroyed after it when the lambda
    // returns.
    HostContext context;
    LoadedPlugins loaded("list", folder, kavo::pendrel::PluginManager::LogAll);
    kavo::pendrel::PluginManager* manager = &loaded.Manager();
    const auto& plugins = manager->Plugins();

    std::printf("Plug-in folder: %s\n", Printable(folder).c_str());
    std::printf("Plug-ins registered: %zu\n\n", plugins.size());
    std::vector<std::vector<std::string>> rows = {{"NAME", "KIND", "USES", "CATEGORY", "VERSION", "IDENTIFIER"}};
    // Names, categories and the log come from plug-ins: printed escaped.
    for (const auto& plugin : plugins) {
      rows.push_back({Printable(plugin->Name()), KindName(plugin->Type()), UsesText(*plugin),
                      Printable(plugin->CategoryPath()),
                      VersionText(plugin->Version()), plugin->ID().ToString()});
    }
    PrintTable(rows);
    if (tree) {
      std::printf("\nCategory tree:\n");
      if (const auto root = manager->PluginCategoryTree()) PrintTree(*root, 0);
    }
    std::printf("\nManager log:\n");
    // The manager's log is wide text: it is split into lines and each line is escaped on its own.
    std::wistringstream log(manager->Log());
    for (std::wstring line; std::getline(log, line);) std::printf("%s\n", Printable(line).c_str());
    std::fflush(stdout);
    return 0;
  });
}

}  // namespace pendrel::host
