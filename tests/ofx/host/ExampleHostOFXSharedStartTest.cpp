// Several example hosts started at once on one fresh program-data folder, as
// a render farm or a batch script starts its jobs on a new machine: the
// first of them to ask an OpenFX binary keeps crash markers in the shared
// caches while the others start, and none of them may take those for a
// crash, in its own job or in what it leaves for later starts. Beside the
// Tint and Wipe examples, a copy of the test invert whose binary and load
// action take their time, as large plug-ins' do, keeps its markers there
// long enough for every start to meet them.
#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/support/HostRun.h"
#include "tests/ofx/support/BundleTree.h"
#include "tests/support/TempDir.h"

namespace kavo::pendrel {
namespace {

using enginetest::HostNamed;
using enginetest::HostRun;

// What `list` printed before the manager's log: the plug-ins it registered.
std::string SharedStartListing(const std::string& out) { return out.substr(0, out.find("\nManager log:")); }

QImage SharedStartPicture(int seed) {
  QImage image(8, 4, QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixelColor(x, y, QColor((x * 29 + seed) % 256, (y * 53 + seed) % 256, 90, 255));
  return image;
}

TEST(ExampleHostOFXSharedStart, EightHostsStartedTogetherKeepEveryPlugin) {
  ::pendrel::test::TempDir dir;
  const std::string plugins = dir.File("plugins");
  std::filesystem::create_directories(plugins);
  for (const char* example : {"tint.ofx.bundle", "wipe.ofx.bundle"})
    std::filesystem::copy(std::string(PENDREL_EXAMPLES_DIR) + "/" + example, plugins + "/" + example,
                          std::filesystem::copy_options::recursive);
  ofxtest::CopyBundle("invert_slow_start", plugins, "slow");
  const std::string from = dir.File("from.png"), to = dir.File("to.png");
  ASSERT_TRUE(SharedStartPicture(0).save(QString::fromStdString(from)));
  ASSERT_TRUE(SharedStartPicture(100).save(QString::fromStdString(to)));
  setenv("OFX_PLUGIN_PATH", "", 1);

  // What one host alone lists on fresh caches.
  setenv("PENDREL_PROGRAM_DATA", dir.File("alone").c_str(), 1);
  const HostRun alone = HostNamed(dir, "alone", {"list", "--plugins", plugins});
  ASSERT_EQ(alone.status, 0) << alone.err;
  const std::string expected = SharedStartListing(alone.out);
  for (const char* name : {"Tint ", "Wipe ", "OFX Slow Start "})
    ASSERT_NE(expected.find(name), std::string::npos) << expected;

  constexpr int kRounds = 5;
  constexpr int kHosts = 8;
  int failed = 0;
  for (int round = 0; round < kRounds; ++round) {
    setenv("PENDREL_PROGRAM_DATA", dir.File("data" + std::to_string(round)).c_str(), 1);
    std::vector<HostRun> runs(kHosts);
    std::vector<std::string> outs(kHosts);
    std::atomic<int> ready{0};
    std::vector<std::thread> hosts;
    for (int i = 0; i < kHosts; ++i) {
      outs[i] = dir.File("out" + std::to_string(round) + "-" + std::to_string(i) + ".png");
      // A quarter of the hosts tint, a quarter wipe, half invert.
      std::vector<std::string> args = {"render", "--plugins", plugins, "--effect", "OFX Slow Start",
                                       "--in", from, "--out", outs[i]};
      if (i % 4 == 0) args = {"render", "--plugins", plugins, "--effect", "Tint", "--in", from, "--out", outs[i],
                              "--set", "amount=1", "--set", "colour=1,0,0"};
      if (i % 4 == 1) args = {"render", "--plugins", plugins, "--effect", "Wipe", "--in", from, "--to", to,
                              "--time", "500", "--set", "softness=0", "--out", outs[i]};
      hosts.emplace_back([&, i, args] {
        ++ready;
        while (ready.load() < kHosts) std::this_thread::yield();
        runs[i] = HostNamed(dir, "host" + std::to_string(i), args);
      });
    }
    for (std::thread& host : hosts) host.join();
    for (int i = 0; i < kHosts; ++i) {
      const HostRun& run = runs[i];
      if (run.status != 0) ++failed;
      EXPECT_EQ(run.status, 0) << "round " << round << ", host " << i << ":\n" << run.err << run.out;
      const QImage result(QString::fromStdString(outs[i]));
      if (result.size() != SharedStartPicture(0).size()) {
        ADD_FAILURE() << "round " << round << ", host " << i << ": no picture";
        continue;
      }
      // The tint makes every pixel red; the wipe's left half is the
      // incoming picture, its right half the outgoing one.
      const QColor left = result.pixelColor(0, 1), right = result.pixelColor(7, 1);
      const QColor source = SharedStartPicture(0).pixelColor(0, 1);
      QColor want = QColor(255 - source.red(), 255 - source.green(), 255 - source.blue());
      if (i % 4 == 0) want = QColor(255, 0, 0);
      if (i % 4 == 1) want = SharedStartPicture(100).pixelColor(0, 1);
      EXPECT_LE(std::abs(left.red() - want.red()) + std::abs(left.green() - want.green()) +
                    std::abs(left.blue() - want.blue()) + std::abs(left.alpha() - 255),
                1)
          << "round " << round << ", host " << i << ": " << left.name(QColor::HexArgb).toStdString();
      if (i % 4 == 1)
        EXPECT_EQ(right, SharedStartPicture(0).pixelColor(7, 1)) << "round " << round << ", host " << i;
    }
    // What they left in the caches holds for the next start.
    const HostRun later = HostNamed(dir, "later" + std::to_string(round), {"list", "--plugins", plugins});
    ASSERT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(SharedStartListing(later.out), expected) << "round " << round << ":\n" << later.out;
  }
  EXPECT_EQ(failed, 0) << "of " << kRounds * kHosts << " renders";
  unsetenv("PENDREL_PROGRAM_DATA");
  unsetenv("OFX_PLUGIN_PATH");
}

}  // namespace
}  // namespace kavo::pendrel
