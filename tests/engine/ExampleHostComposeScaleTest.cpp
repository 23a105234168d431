// The example host's compose job over projects that are merely large:
// nested deep or along many paths. Each is drawn or refused in one line
// with status 1, never ended by a signal, in time about its size. The files
// are made here; the time bounds are generous (sanitized build on a busy
// machine: each run takes a few seconds on a quiet one) and catch only
// exponential blow-ups (the diamond of 30 levels has 2^29 paths).
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "siblings/project/testing/ScaleProjects.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "tests/engine/support/HostRun.h"
#include "tests/support/TempDir.h"

namespace {

namespace scale = kavo::project::testing;
using kavo::pendrel::enginetest::HostRun;
using kavo::pendrel::enginetest::HostWithin;

TEST(ExampleHostComposeScale, DeepAndSharedNestingIsDrawnOrRefusedInOneLine) {
  ::pendrel::test::TempDir dir;
  const int limit = static_cast<int>(kavo::project::kMaxCompositionNesting);
  struct Row {
    const char* name;
    std::string text;
    const char* message;  // empty: drawn
    int seconds;          // the run is killed after twice this
  } rows[] = {
      {"chain of 5,000", scale::ChainProjectText(5000), "Composition 'c0': nests compositions more than 256", 30},
      {"chain at the limit", scale::ChainProjectText(limit), "", 60},
      {"chain one past the limit", scale::ChainProjectText(limit + 1), "Composition 'c0': nests compositions", 30},
      {"diamond of 30 levels", scale::DiamondProjectText(30), "", 30},
      {"diamond of 3 levels", scale::DiamondProjectText(3), "", 30},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = dir.File(std::string(row.name) + ".pendrel");
    dir.Write(std::string(row.name) + ".pendrel", row.text);
    const std::string out = dir.File(std::string(row.name) + ".png");
    const auto start = std::chrono::steady_clock::now();
    const HostRun run = HostWithin(dir, 2 * row.seconds, {"compose", file, "--out", out});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, row.seconds);
    if (*row.message) {
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_EQ(run.err.rfind("pendrel-host: compose: ", 0), 0u) << run.err;
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
    }
  }
  // The chain draws its solid; the deep diamond draws what the shallow one
  // does (magenta multiplied by itself stays magenta).
  const QImage chain(QString::fromStdString(dir.File("chain at the limit.png")));
  ASSERT_FALSE(chain.isNull());
  EXPECT_EQ(chain.pixel(16, 16), qRgba(255, 0, 0, 255));
  const QImage deep(QString::fromStdString(dir.File("diamond of 30 levels.png")));
  const QImage shallow(QString::fromStdString(dir.File("diamond of 3 levels.png")));
  ASSERT_FALSE(deep.isNull());
  ASSERT_FALSE(shallow.isNull());
  EXPECT_EQ(deep.convertToFormat(QImage::Format_ARGB32), shallow.convertToFormat(QImage::Format_ARGB32));
  EXPECT_EQ(deep.pixel(16, 16), qRgba(255, 0, 255, 255));
  EXPECT_EQ(qAlpha(deep.pixel(1, 1)), 0);
}

}  // namespace
