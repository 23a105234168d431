/*
 * Two helpers for tests of the GL error check. RunWithGLCheckOn writes a registry file that
 * switches the check on, points PENDREL_REGISTRY at it and runs the body on a shared-context
 * thread. The previous variable is restored on both normal and throwing exits. FailNthGLCheck
 * installs a counting error source that turns one chosen reading into a failure, using two shared
 * atomics.
 */
#include "tests/support/GLCheckSwitch.h"

#include <GL/glew.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>

#include "foundation/gl/GLErrorCheck.h"
#include "tests/support/SharedContextThread.h"
#include "tests/support/TempDir.h"

namespace pendrel::test {
namespace {

std::atomic<int> g_readingsLeft{-1};
std::atomic<bool> g_reached{false};

uint32_t CountingErrorSource() {
  // fetch_sub returns the old value. With n = 2, readings see 2, 1 and then 0, so the third
  // reading fails; later readings go negative and never match again. The initial -1 never fires.
  if (g_readingsLeft.fetch_sub(1) == 0) {
    g_reached = true;
    return GL_INVALID_OPERATION;
  }
  return glGetError();
}

}  // namespace

void RunWithGLCheckOn(const std::function<void()>& body) {
  TempDir dir;
  dir.Write("registry.ini",
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvenix\\ZyGLInfo]\nRuntimeCheckErrors=dword:00000001\n");
  const char* before = std::getenv("PENDREL_REGISTRY");
  // The value is copied because setenv may invalidate the pointer getenv returned.
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  setenv("PENDREL_REGISTRY", dir.File("registry.ini").c_str(), 1);
  try {
    RunOnSharedContextThread(body);
  } catch (...) {
    saved ? setenv("PENDREL_REGISTRY", saved->c_str(), 1) : unsetenv("PENDREL_REGISTRY");
    throw;
  }
  saved ? setenv("PENDREL_REGISTRY", saved->c_str(), 1) : unsetenv("PENDREL_REGISTRY");
}

bool FailNthGLCheck(int n, const std::function<void()>& body) {
  g_reached = false;
  g_readingsLeft = n;
  // The previous source is reinstated on both exit paths, so a throwing body cannot leave the
  // counting source installed.
  const auto previous = zytl::gl::SetGLErrorSource(&CountingErrorSource);
  try {
    body();
  } catch (...) {
    zytl::gl::SetGLErrorSource(previous);
    throw;
  }
  zytl::gl::SetGLErrorSource(previous);
  return g_reached;
}

}  // namespace pendrel::test
