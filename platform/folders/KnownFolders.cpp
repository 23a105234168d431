#include "platform/folders/KnownFolders.h"

#include <cstdlib>

#include "platform/folders/HomeFolder.h"

namespace kavo::platform {
namespace {

// Empty variables count as unset, as the XDG rules say.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

std::string ProgramDataFolder() {
  std::string explicitFolder = Env("PENDREL_PROGRAM_DATA");
  if (!explicitFolder.empty()) return explicitFolder;
  // A relative XDG_DATA_HOME is invalid and ignored (XDG base directory rules).
  std::string xdg = Env("XDG_DATA_HOME");
  if (!xdg.empty() && xdg[0] == '/') return xdg + "/pendrel";
  std::string home = HomeFolder();
  if (home.empty()) return {};
  return home + "/.local/share/pendrel";
}

}  // namespace kavo::platform
