// Calls of the application's user interface that the custom user-interface
// road serves. Until it exists nothing reaches the plug-in: the calls do
// nothing and the questions answer false.
#include "ae/plugin/AEPluginFile.h"

namespace kavo::pendrel {

void AEPluginFile::CustomUISetup(project::AbstractPluginInstance*, const std::string&, const char*) {}

void AEPluginFile::CustomUIRender(project::AbstractPluginInstance*, const std::string&, const char*, int, int, int, int,
                                  int, int, int, const double (&)[6]) {}

bool AEPluginFile::CustomUIMouseEvent(project::AbstractPluginInstance*, const std::string&, const char*, int, int, int,
                                      int, int) {
  return false;
}

bool AEPluginFile::CustomUIKeyEvent(project::AbstractPluginInstance*, const std::string&, const char*, int, int, int,
                                    int, int) {
  return false;
}

bool AEPluginFile::CustomUIGainFocus(project::AbstractPluginInstance*, const std::string&, const char*, int, int, int,
                                     int, int) {
  return false;
}

bool AEPluginFile::About(bool) { return false; }

void AEPluginFile::Options(project::AbstractPluginInstance*) {}

}  // namespace kavo::pendrel
