/*
 * Gives the user's home folder: HOME when it is set and not empty, else the password database's
 * entry for the real user id, else an empty string.
 */
#include "platform/folders/HomeFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace kavo::platform {

std::string HomeFolder() {
  // An empty HOME counts as unset.
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* result = nullptr;
  // When no entry exists, getpwuid_r returns 0 with a null result; an entry too long for the
  // 16384-byte buffer fails with ERANGE, so both cases fall through to empty.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
    return result->pw_dir;
  return {};
}

}  // namespace kavo::platform
