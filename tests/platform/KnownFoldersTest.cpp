/*
 * ProgramDataFolder tries PENDREL_PROGRAM_DATA first, then XDG_DATA_HOME with a pendrel subfolder,
 * then HOME/.local/share/pendrel. Each row fixes all three variables and checks which one wins.
 */
#include "platform/folders/KnownFolders.h"

#include <gtest/gtest.h>

#include "tests/platform/ScopedEnv.h"

using namespace kavo::platform;
using pendrel::test::ScopedEnv;

namespace {

TEST(KnownFoldersTest, ProgramDataFollowsTheFallbackChain) {
  const struct {
    const char* programData;
    const char* xdgData;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/srv/pendrel", "/x/data", "/home/u", "/srv/pendrel"},
      {nullptr, "/x/data", "/home/u", "/x/data/pendrel"},
      {"", "/x/data", "/home/u", "/x/data/pendrel"},        // empty counts as unset
      {nullptr, nullptr, "/home/u", "/home/u/.local/share/pendrel"},
      {nullptr, "", "/home/u", "/home/u/.local/share/pendrel"},
      {nullptr, "relative/dir", "/home/u", "/home/u/.local/share/pendrel"},  // invalid XDG value
  };
  // Each row sets or unsets all three variables afresh, so no row depends on the row before it or
  // on the outer environment.
  for (const auto& c : cases) {
    ScopedEnv a("PENDREL_PROGRAM_DATA", c.programData);
    ScopedEnv b("XDG_DATA_HOME", c.xdgData);
    ScopedEnv h("HOME", c.home);
    EXPECT_EQ(ProgramDataFolder(), c.expected);
  }
}

}  // namespace
