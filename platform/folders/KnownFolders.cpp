#include "platform/folders/KnownFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace kavo::platform {
namespace {

// Empty variables count as unset, as the XDG rules say.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
    return result->pw_dir;
  return {};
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
