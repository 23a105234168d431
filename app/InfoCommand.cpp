#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/EffectLookup.h"
#include "app/HostContext.h"
#include "app/JobSupport.h"
#include "app/TerminalText.h"
#include "engine/manager/PluginManager.h"
#include "engine/version/Version.h"
#include "ofx/packages/OFXSearchFolders.h"
#include "platform/text/Utf.h"

namespace pendrel::host {
namespace {


const char* kInfoUsage =
    "usage: pendrel-host info [--help] [--plugins DIR] [EFFECT]\n"
    "\n"
    "Without EFFECT, prints the engine's version, the GL context in use and the\n"
    "plug-in folders. With EFFECT (a plug-in's name or identifier), lists the\n"
    "effect's parameters: name, type, default and range, which is what\n"
    "\"render --set NAME=VALUE\" accepts.\n"
    "\n"
    "  --plugins DIR   plug-in folder (default: the example plug-ins of the build)\n"
    "  --help          show this text\n";

int PrintEngine() {
  HostContext context;
  std::printf("Pendrel engine %s\n", kavo::pendrel::EngineVersion().c_str());
  std::printf("GL renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  std::printf("GL version: %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  std::printf("Example plug-in folder: %s\n", PENDREL_EXAMPLES_DIR);
  // The folders the manager's OpenFX scan walks, in its order (edition 2000,
  // as this host creates the manager).
  std::printf("OpenFX folders:\n");
  for (const std::wstring& folder : kavo::pendrel::OFX::OFXSearchFolders(kavo::platform::Utf8ToWide(PENDREL_EXAMPLES_DIR), 2000)) {
    std::printf("  %s\n", Printable(folder).c_str());
  }
  return 0;
}

int PrintEffect(const std::string& folder, const std::string& nameOrID) {
  HostContext context;
  LoadedPlugins plugins("info", folder);
  const std::shared_ptr<kavo::project::AbstractPlugin> plugin = plugins.Require(nameOrID);
  std::printf("%s: %s, identifier %s\n", Printable(plugin->Name()).c_str(), KindName(plugin->Type()).c_str(),
              plugin->ID().ToString().c_str());
  if (IsApplicationDrawn(*plugin))
    std::printf("Drawn by the application's curves tool: this host cannot render it.\n");

  const std::vector<Parameter> parameters = UserParameters(*plugin);
  if (parameters.empty()) {
    std::printf("The effect has no parameters.\n");
  } else {
    std::printf("Parameters (render --set NAME=VALUE):\n");
    std::vector<std::vector<std::string>> rows = {{"NAME", "TYPE", "DEFAULT", "RANGE"}};
    for (const Parameter& p : parameters)
      rows.push_back({Printable(p.name), p.settable ? p.type : p.type + " (not settable)", Printable(p.defaultValue),
                      Printable(p.range)});
    PrintTable(rows);
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace

int InfoCommand(const Arguments& args) {
  std::string folder = PENDREL_EXAMPLES_DIR;
  std::string effect;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kInfoUsage, stdout);
      return 0;
    }
    if (a == "--plugins") {
      if (i + 1 >= args.size()) {
        ReportError("info: --plugins needs a folder");
        return 2;
      }
      folder = args[++i];
    } else if (a.rfind("-", 0) == 0 || !effect.empty()) {
      ReportError("info: unknown argument '" + a + "'");
      std::fputs(kInfoUsage, stderr);
      return 2;
    } else {
      effect = a;
    }
  }
  return GuardJob("info", [&] { return effect.empty() ? PrintEngine() : PrintEffect(folder, effect); });
}

}  // namespace pendrel::host
