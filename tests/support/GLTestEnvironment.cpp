#include "tests/support/GLTestEnvironment.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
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

namespace {

// Seconds of CPU (user and system) of this process and of the children it
// has waited for, such as the example host runs.
double CpuSeconds(int who) {
  rusage use{};
  getrusage(who, &use);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// With PENDREL_TEST_CPU_LOG=FILE, each test appends a line "NAME<TAB>CPU
// seconds<TAB>of them in child processes" to FILE: where the suite's time
// goes, per test, whatever the machine's load does to the wall clock.
class CpuLog : public ::testing::EmptyTestEventListener {
 public:
  explicit CpuLog(FILE* file) : file_(file) {}
  void OnTestStart(const ::testing::TestInfo&) override {
    children_ = CpuSeconds(RUSAGE_CHILDREN);
    total_ = CpuSeconds(RUSAGE_SELF) + children_;
  }
  void OnTestEnd(const ::testing::TestInfo& test) override {
    const double children = CpuSeconds(RUSAGE_CHILDREN);
    std::fprintf(file_, "%s.%s\t%.3f\t%.3f\n", test.test_suite_name(), test.name(),
                 CpuSeconds(RUSAGE_SELF) + children - total_, children - children_);
    std::fflush(file_);
  }

 private:
  FILE* file_;
  double total_ = 0, children_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (const char* log = std::getenv("PENDREL_TEST_CPU_LOG")) {
    if (FILE* file = std::fopen(log, "a")) ::testing::UnitTest::GetInstance()->listeners().Append(new CpuLog(file));
  }
  ::testing::AddGlobalTestEnvironment(new pendrel::test::GLEnvironment);
  return RUN_ALL_TESTS();
}
