#include "tests/support/GLTestEnvironment.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstring>

namespace pendrel::test {
namespace {

kavo::platform::GLContextHandles g_main;

// Terminating the display unloads Mesa's driver. Its process-lifetime
// allocations are then reported by the leak check at exit with frames that
// no longer name a module, so tests/lsan.supp cannot match them: keep the
// driver (and what it loaded) mapped until exit. The same for the EGL
// vendor library (libEGL_mesa), which libEGL unloads in its destructor at
// exit: whether it is still mapped when the leak check runs depends on the
// order of the destructors, i.e. on what the program loaded after it (a
// model module loaded on first use was enough), and unmapped it takes along
// the list that holds its display (1,608 bytes).
int PinDriver(dl_phdr_info* info, size_t, void*) {
  const char* name = info->dlpi_name;
  if (name != nullptr && (std::strstr(name, "_dri.so") != nullptr || std::strstr(name, "/libEGL_") != nullptr)) {
    dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  }
  return 0;
}

class GLEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_main = kavo::platform::CreateAndMakeCurrentHeadless();
    dl_iterate_phdr(&PinDriver, nullptr);
  }
  // In order: the main context let go and destroyed, then the display
  // terminated, which also ends what other contexts a test left behind and
  // the driver's worker threads. Exit then depends on no driver thread.
  void TearDown() override {
    kavo::platform::ReleaseGLContext();
    kavo::platform::DestroyGLContext(g_main.context, g_main.display);
    g_main = {};
    kavo::platform::TerminateHeadlessDisplay();
  }
};

}  // namespace

const kavo::platform::GLContextHandles& MainGLContext() { return g_main; }

}  // namespace pendrel::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new pendrel::test::GLEnvironment);
  return RUN_ALL_TESTS();
}
