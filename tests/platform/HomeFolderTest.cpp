/*
 * HOME decides the home folder when it is set and non-empty. Otherwise the result must match the
 * user's password-database entry.
 */
#include "platform/folders/HomeFolder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "tests/platform/ScopedEnv.h"

using namespace kavo::platform;
using pendrel::test::ScopedEnv;

namespace {

TEST(HomeFolderTest, HomeVariableWins) {
  ScopedEnv home("HOME", "/home/someone");
  EXPECT_EQ(HomeFolder(), "/home/someone");
}

// Without a usable HOME the answer comes from the password database.
TEST(HomeFolderTest, MissingOrEmptyHomeFallsBackToTheUserEntry) {
  const passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  ASSERT_NE(pw->pw_dir, nullptr);
  const std::string expected = pw->pw_dir;
  // nullptr unsets HOME, while "" leaves it set but empty; both must fall back.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    ScopedEnv home("HOME", value);
    EXPECT_EQ(HomeFolder(), expected);
  }
}

}  // namespace
