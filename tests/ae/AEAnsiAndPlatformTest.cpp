// The ANSI block of the utility callbacks and the "PF ANSI Suite" against
// the C library over random and edge inputs; sprintf's answers; the
// platform data a plug-in may ask for.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AE_EffectCB.h"
#include "AE_EffectSuites.h"
#include "ae/host/AECallbackTables.h"
#include "ae/host/AESuiteDispatcher.h"
#include "ae/host/PFProg.h"
#include "ae/host/PlatformData.h"
#include "ae/plugin/AEPluginFile.h"
#include "engine/manager/PluginManager.h"
#include "tests/ae/AETestSupport.h"
#include "tests/support/TempDir.h"

namespace {

namespace ae = kavo::pendrel;

// Same bits, or both NaN.
bool SameDouble(double a, double b) {
  // NaNs are matched first because their payload or sign bits may differ; memcmp then separates
  // 0.0 from -0.0, which == would treat as equal.
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

std::vector<double> AnsiInputs() {
  const double inf = std::numeric_limits<double>::infinity();
  // Eighteen fixed edge values: signed zeros, subnormals, values near overflow, infinities, NaN,
  // multiples of pi, and large magnitudes for exp.
  std::vector<double> v = {0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 2.0, 1e-310, -1e-310, 1e308, -1e308, inf, -inf,
                           std::numeric_limits<double>::quiet_NaN(), M_PI, -M_PI / 2, 710.0, -745.0};
  // With a fixed seed, every run draws the same 900 values, so a failure can be repeated.
  std::mt19937_64 random(4711);
  std::uniform_real_distribution<double> near(-10.0, 10.0), wide(-1e6, 1e6), unit(-1.0, 1.0);
  for (int i = 0; i < 300; ++i) {
    v.push_back(near(random));
    v.push_back(wide(random));
    v.push_back(unit(random));
  }
  return v;
}

TEST(AEAnsi, EveryFunctionIsTheCLibrarysInBothTables) {
  PF_UtilCallbacks utils;
  ae::FillUtilCallbacks(utils);
  const PF_ANSISuite1* suite = nullptr;
  // ASSERT stops the test here, because every later call goes through the suite pointer.
  ASSERT_EQ(ae::AcquireSuite(kPFANSISuite, 1, reinterpret_cast<const void**>(&suite)), 0);
  using Unary = double (*)(double);
  using Binary = double (*)(double, double);
  const struct {
    const char* name;
    Unary table, ansiSuite;
    Unary reference;
  } unary[] = {{"atan", utils.ansi.atan, suite->atan, ::atan},   {"ceil", utils.ansi.ceil, suite->ceil, ::ceil},
               {"cos", utils.ansi.cos, suite->cos, ::cos},       {"exp", utils.ansi.exp, suite->exp, ::exp},
               {"fabs", utils.ansi.fabs, suite->fabs, ::fabs},   {"floor", utils.ansi.floor, suite->floor, ::floor},
               {"log", utils.ansi.log, suite->log, ::log},       {"log10", utils.ansi.log10, suite->log10, ::log10},
               {"sin", utils.ansi.sin, suite->sin, ::sin},       {"sqrt", utils.ansi.sqrt, suite->sqrt, ::sqrt},
               {"tan", utils.ansi.tan, suite->tan, ::tan},       {"asin", utils.ansi.asin, suite->asin, ::asin},
               {"acos", utils.ansi.acos, suite->acos, ::acos}};
  const struct {
    const char* name;
    Binary table, ansiSuite;
    Binary reference;
  } binary[] = {{"atan2", utils.ansi.atan2, suite->atan2, ::atan2},
                {"fmod", utils.ansi.fmod, suite->fmod, ::fmod},
                {"hypot", utils.ansi.hypot, suite->hypot, ::hypot},
                {"pow", utils.ansi.pow, suite->pow, ::pow}};
  const std::vector<double> inputs = AnsiInputs();
  // Each unary function, taken both from the callback table and from the suite, must match the C
  // library bit for bit on every input.
  for (const auto& f : unary) {
    for (double x : inputs) {
      const double expected = f.reference(x);
      EXPECT_TRUE(SameDouble(f.table(x), expected)) << f.name << "(" << x << ")";
      EXPECT_TRUE(SameDouble(f.ansiSuite(x), expected)) << f.name << "(" << x << ")";
    }
  }
  for (const auto& f : binary) {
    for (size_t i = 0; i < inputs.size(); ++i) {
      // The second argument is the input at (i * 7 + 3) mod size; with 918 inputs, i = 0 pairs
      // with input 3 and i = 1 with input 10.
      const double x = inputs[i], y = inputs[(i * 7 + 3) % inputs.size()];
      const double expected = f.reference(x, y);
      EXPECT_TRUE(SameDouble(f.table(x, y), expected)) << f.name << "(" << x << ", " << y << ")";
      EXPECT_TRUE(SameDouble(f.ansiSuite(x, y), expected)) << f.name << "(" << x << ", " << y << ")";
    }
  }
  // The ansi_procs block is expected to hold zero in its first slot once the table is filled.
  EXPECT_EQ(utils.ansi.ansi_procs[0], 0);
}

TEST(AEAnsi, SprintfAndStrcpy) {
  PF_UtilCallbacks utils;
  ae::FillUtilCallbacks(utils);
  char ours[128], theirs[128];
  // The callback takes no buffer size; its count and text must equal what snprintf gives for the
  // same format and arguments.
  const int n = utils.ansi.sprintf(ours, "%s=%05.2f|%x|%c|%lld", "gain", 3.14159, 255u, 'q', -42LL);
  const int m = std::snprintf(theirs, sizeof theirs, "%s=%05.2f|%x|%c|%lld", "gain", 3.14159, 255u, 'q', -42LL);
  EXPECT_EQ(n, m);
  EXPECT_STREQ(ours, theirs);
  // An empty format writes only the terminator and answers 0.
  EXPECT_EQ(utils.ansi.sprintf(ours, ""), 0);
  // A wide character the C locale cannot encode is a formatting error.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(utils.ansi.sprintf(ours, "%lc", static_cast<wint_t>(0x20AC)), -1);
  EXPECT_EQ(utils.ansi.strcpy(ours, "copied"), ours);
  EXPECT_STREQ(ours, "copied");
}

TEST(AEPlatformData, WindowHandleAndAPathCutAt259) {
  pendrel::test::TempDir dir;
  // A plug-in file whose path is longer than 300 characters.
  std::string folder = "plugins";
  while (dir.Path().size() + folder.size() < 300) folder += "/" + std::string(40, 'd');
  const std::string path = pendrel::test::CopyAETestPlugin("probe", dir.File(folder + "/probe.aex"));
  ASSERT_GT(path.size(), 300u);
  int firstWindow = 0, secondWindow = 0;
  // The last argument is the first main window handle; the address of a local int serves only as a
  // value to compare against.
  auto manager = ae::PluginManager::Create(nullptr, pendrel::test::WidePath(dir.File("none")), L"", L"Host", 2000,
                                           nullptr, 0, ae::PluginManager::LogNothing, false, false, &firstWindow);
  manager->WaitOnPluginLoad();
  auto file = std::make_unique<ae::AEPluginFile>(pendrel::test::WidePath(path), manager.get());
  ae::PFProg prog(PF_Cmd_RENDER, manager.get(), file.get(), nullptr);
  PF_UtilCallbacks utils;
  ae::FillUtilCallbacks(utils);

  void* window = nullptr;
  EXPECT_EQ(utils.get_platform_data(prog.Ref(), PF_PlatData_MAIN_WND, &window), PF_Err_NONE);
  EXPECT_EQ(window, &firstWindow);
  // A handle set later replaces the first one in every later query.
  manager->SetWindowHandle(&secondWindow);
  EXPECT_EQ(utils.get_platform_data(prog.Ref(), PF_PlatData_MAIN_WND, &window), PF_Err_NONE);
  EXPECT_EQ(window, &secondWindow);

  for (PF_PlatDataID which : {PF_PlatData_EXE_FILE_PATH_DEPRECATED, PF_PlatData_RES_FILE_PATH_DEPRECATED}) {
    // The buffer is filled with 'x' beforehand: 259 characters plus a terminator end at index 259,
    // so index 260 shows whether anything was written past them.
    std::vector<char> buffer(400, 'x');
    EXPECT_EQ(utils.get_platform_data(prog.Ref(), which, buffer.data()), PF_Err_NONE);
    EXPECT_EQ(std::string(buffer.data()), path.substr(0, 259));
    EXPECT_EQ(buffer[260], 'x');  // nothing past the terminator
  }
  std::vector<char> untouched(8, 'x');
  // The unknown ID 7 still answers success, but writes nothing.
  EXPECT_EQ(utils.get_platform_data(prog.Ref(), 7, untouched.data()), PF_Err_NONE);
  EXPECT_EQ(untouched[0], 'x');
  // A null output pointer is refused as a bad parameter.
  EXPECT_EQ(utils.get_platform_data(prog.Ref(), PF_PlatData_MAIN_WND, nullptr), PF_Err_BAD_CALLBACK_PARAM);
  // Without a manager: no window.
  ae::PFProg bare(PF_Cmd_RENDER, nullptr, nullptr, nullptr);
  // The window is preset to a value that is not null, so the check below shows that the call
  // clears it.
  window = &firstWindow;
  EXPECT_EQ(utils.get_platform_data(bare.Ref(), PF_PlatData_MAIN_WND, &window), PF_Err_NONE);
  EXPECT_EQ(window, nullptr);
  file.reset();
}

}  // namespace
