// The example host: plays the application that embeds the engine.
#include <GL/glew.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "engine/version/Version.h"
#include "platform/gl/EglContext.h"

namespace {

int Usage(FILE* out) {
  std::fprintf(out,
               "usage: pendrel-host [--help] [--plugins DIR]\n"
               "\n"
               "Creates a headless GL context as an application would, starts the\n"
               "Pendrel engine and reports what it found.\n"
               "\n"
               "  --plugins DIR   plug-in folder to scan (default: the example plug-ins)\n"
               "  --help          show this text\n");
  return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string pluginDir = PENDREL_EXAMPLES_DIR;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return Usage(stdout);
    if (!std::strcmp(argv[i], "--plugins") && i + 1 < argc) {
      pluginDir = argv[++i];
      continue;
    }
    std::fprintf(stderr, "pendrel-host: unknown argument '%s'\n", argv[i]);
    return Usage(stderr);
  }
  try {
    kavo::platform::GLContextHandles context = kavo::platform::CreateAndMakeCurrentHeadless();
    std::printf("Pendrel engine %s\n", kavo::pendrel::EngineVersion().c_str());
    std::printf("GL renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf("GL version: %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    std::printf("Native plug-in folder: %s\n", pluginDir.c_str());
    const char* ofx = std::getenv("OFX_PLUGIN_PATH");
    std::printf("OpenFX folders: %s%s/usr/OFX/Plugins\n", ofx ? ofx : "", ofx ? ":" : "");
    kavo::platform::ReleaseGLContext();
    kavo::platform::DestroyGLContext(context.context);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pendrel-host: %s\n", e.what());
    return 1;
  }
  return 0;
}
