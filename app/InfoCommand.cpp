#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "app/Commands.h"
#include "app/HostContext.h"
#include "engine/version/Version.h"

namespace pendrel::host {

int InfoCommand(const Arguments& args) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs("usage: pendrel-host info [--help]\n\nPrints the engine's version and the GL context in use.\n",
                 stdout);
      return 0;
    }
    ReportError("info: unknown argument '" + arg + "'");
    return 2;
  }
  try {
    HostContext context;
    std::printf("Pendrel engine %s\n", kavo::pendrel::EngineVersion().c_str());
    std::printf("GL renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf("GL version: %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    std::printf("Example plug-in folder: %s\n", PENDREL_EXAMPLES_DIR);
    const char* ofx = std::getenv("OFX_PLUGIN_PATH");
    std::printf("OpenFX folders: %s%s/usr/OFX/Plugins\n", ofx ? ofx : "", ofx ? ":" : "");
  } catch (const std::exception& e) {
    ReportError(std::string("info: ") + e.what());
    return 1;
  }
  return 0;
}

}  // namespace pendrel::host
