// The example host's compose over a range of frames, drawn one after the
// other in one process: one file a frame, named by the run of # in --out,
// one line a frame; a frame that fails ends the run with its line.
#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/Utf.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/project/ProjectFile.h"
#include "siblings/project/testing/MediaClipWriter.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/engine/support/HostRun.h"
#include "tests/support/TempDir.h"

namespace {

namespace project = kavo::project;
using kavo::pendrel::enginetest::Host;
using kavo::pendrel::enginetest::HostRun;

constexpr int kRangeW = 32;
constexpr int kRangeH = 16;
constexpr int kRangeFrames = 10;

// The clip's colour at a frame (BGRA as the writer takes it).
std::array<uint8_t, 4> RangeClipColor(int32_t frame) { return {20, 60, static_cast<uint8_t>(25 * frame), 255}; }

// "Main": a clip over the whole frame, its colour changing with the frame.
std::string WriteRangeProject(const ::pendrel::test::TempDir& dir) {
  const std::string clip = dir.File("media/ramp.mkv");
  EXPECT_TRUE(project::testing::WriteLosslessClip(clip, kRangeW, kRangeH, kRangeFrames, 25, false,
                                                  [](int32_t f, int32_t, int32_t) { return RangeClipColor(f); }));
  project::testing::ProjectBuilder builder;
  auto media = project::MediaAsset::CreateFromFile(kavo::platform::Utf8ToWide(clip));
  builder.Get()->Assets().Add(media);
  auto main = builder.Composition(L"Main", kRangeW, kRangeH, 25.0, kRangeFrames);
  builder.Add(main, project::AssetLayer::Create(L"clip", media, 0, kRangeFrames));
  const std::string path = dir.File("range.pendrel");
  project::SaveProjectFile(*builder.Get(), path);
  return path;
}

std::vector<std::string> RangeLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

TEST(ExampleHostComposeFrames, EachFrameOfTheRangeIsWrittenUnderItsNumber) {
  ::pendrel::test::TempDir dir;
  const std::string file = WriteRangeProject(dir);
  const HostRun run = Host(dir, {"compose", file, "--frames", "2-4", "--out", dir.File("out/f-###.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = RangeLines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  for (int frame = 2; frame <= 4; ++frame) {
    SCOPED_TRACE(frame);
    const std::string name = "f-00" + std::to_string(frame) + ".png";
    const std::string path = dir.File("out/" + name);
    EXPECT_EQ(lines[frame - 2], "Composed frame " + std::to_string(frame) + " of Main (32 x 16): " +
                                    std::filesystem::absolute(path).string());
    QImage picture(QString::fromStdString(path));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), kRangeW);
    const QColor c = picture.pixelColor(kRangeW / 2, kRangeH / 2);
    const auto expected = RangeClipColor(frame);
    EXPECT_NEAR(c.red(), expected[2], 3);
    EXPECT_NEAR(c.green(), expected[1], 3);
    EXPECT_NEAR(c.blue(), expected[0], 3);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("out/f-001.png")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("out/f-005.png")));

  // The number is padded to the run's length, never cut; the last run of
  // the file name counts, a # of the folder does not.
  const HostRun wide = Host(dir, {"compose", file, "--frames", "9-9", "--out", dir.File("a#b/x##y#.png")});
  ASSERT_EQ(wide.status, 0) << wide.err;
  EXPECT_TRUE(std::filesystem::exists(dir.File("a#b/x##y9.png")));
}

// Mistakes are one line and a status before anything is drawn; a frame
// that cannot be written ends the run there, the frames before it kept.
TEST(ExampleHostComposeFrames, MistakesAndAFailingFrame) {
  ::pendrel::test::TempDir dir;
  const std::string file = WriteRangeProject(dir);
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"--frames", "3-2", "--out", "m-#.png"}, 2, "--frames takes FIRST-LAST"},
      {{"--frames", "3", "--out", "m-#.png"}, 2, "--frames takes FIRST-LAST"},
      {{"--frames", "-1-2", "--out", "m-#.png"}, 2, "--frames takes FIRST-LAST"},
      {{"--frames", "1-2", "--out", "m.png"}, 2, "needs a run of # in the --out file name"},
      {{"--frames", "1-2"}, 2, "needs a run of # in the --out file name"},
      {{"--frames", "1-2", "--frame", "1", "--out", "m-#.png"}, 2, "give --frame or --frames, not both"},
      {{"--frames", "8-10", "--out", "m-#.png"}, 1, "frame 10 lies outside 'Main' (frames 0 to 9)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"compose", file};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const HostRun run = Host(dir, args, dir.Path());
    SCOPED_TRACE(run.err);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.says), std::string::npos);
    EXPECT_EQ(RangeLines(run.err).size(), 1u);
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
  for (const char* name : {"m-1.png", "m-2.png", "m-3.png", "m-8.png", "m-9.png", "m.png", "pendrel-compose.png"})
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/" + name)) << name;

  // A folder where frame 6 would go: frame 5 is written, 6 fails, 7 is never drawn.
  std::filesystem::create_directories(dir.File("run/g-6.png"));
  const HostRun run = Host(dir, {"compose", file, "--frames", "5-7", "--out", dir.File("run/g-#.png")});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(RangeLines(run.out).size(), 1u) << run.out;
  EXPECT_NE(run.err.find("compose: frame 6: "), std::string::npos) << run.err;
  EXPECT_EQ(RangeLines(run.err).size(), 1u) << run.err;
  EXPECT_TRUE(std::filesystem::exists(dir.File("run/g-5.png")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("run/g-7.png")));
}

// The files are written by threads of their own while the next frames
// draw: whatever frame fails, and however far the frames after it got, the
// files and lines before it are all there, whole and in order, and nothing
// after it takes a name (nor is a temporary left behind).
TEST(ExampleHostComposeFrames, AFailureAmidFramesInFlightKeepsTheFramesBeforeIt) {
  ::pendrel::test::TempDir dir;
  const std::string file = WriteRangeProject(dir);
  struct Case {
    int failing;  // the frame whose name is taken by a folder; -1: none
  } cases[] = {{-1}, {0}, {1}, {6}, {9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    const std::string folder = dir.File("out" + std::to_string(c.failing + 1));
    std::filesystem::create_directories(folder);
    if (c.failing >= 0) std::filesystem::create_directories(folder + "/h-" + std::to_string(c.failing) + ".png");
    const HostRun run = Host(dir, {"compose", file, "--frames", "0-9", "--out", folder + "/h-#.png"});
    const int written = c.failing < 0 ? kRangeFrames : c.failing;
    EXPECT_EQ(run.status, c.failing < 0 ? 0 : 1) << run.err;
    const std::vector<std::string> lines = RangeLines(run.out);
    ASSERT_EQ(lines.size(), static_cast<size_t>(written)) << run.out;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected;
    for (int frame = 0; frame < written; ++frame) expected.push_back("h-" + std::to_string(frame) + ".png");
    if (c.failing >= 0) expected.push_back("h-" + std::to_string(c.failing) + ".png");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    for (int frame = 0; frame < written; ++frame) {
      SCOPED_TRACE(frame);
      const std::string path = folder + "/h-" + std::to_string(frame) + ".png";
      EXPECT_EQ(lines[frame], "Composed frame " + std::to_string(frame) + " of Main (32 x 16): " + path);
      QImage picture(QString::fromStdString(path));
      ASSERT_FALSE(picture.isNull());
      const auto colour = RangeClipColor(frame);
      for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kRangeW - 1, kRangeH - 1}}) {
        const QColor p = picture.pixelColor(x, y);
        EXPECT_NEAR(p.red(), colour[2], 3);
        EXPECT_NEAR(p.green(), colour[1], 3);
        EXPECT_NEAR(p.blue(), colour[0], 3);
        EXPECT_EQ(p.alpha(), 255);
      }
    }
    if (c.failing >= 0) {
      EXPECT_EQ(run.err.rfind("pendrel-host: compose: frame " + std::to_string(c.failing) + ": cannot write ", 0), 0u)
          << run.err;
      EXPECT_EQ(RangeLines(run.err).size(), 1u) << run.err;
    }
  }
}

// The frame writers' threads ("frame writer") of process `pid` now.
int WriterThreads(pid_t pid) {
  int count = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    count += name == "frame writer";
  }
  return count;
}

extern "C" char** environ;

// A process limited to one or two CPUs (a render farm pins its processes)
// starts one or two writers, however many the machine has.
TEST(ExampleHostComposeFrames, WritersFollowTheCpusTheProcessMayUse) {
  ::pendrel::test::TempDir dir;
  const std::string file = WriteRangeProject(dir);
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) cpus.push_back(c);
  for (int n : {1, 2}) {
    if (static_cast<int>(cpus.size()) < n) continue;
    SCOPED_TRACE(n);
    const std::string out = dir.File("cpus" + std::to_string(n) + "/f-#.png");
    std::filesystem::create_directories(dir.File("cpus" + std::to_string(n)));
    const std::string log = dir.File("cpus" + std::to_string(n) + ".txt");
    std::vector<std::string> args{PENDREL_HOST_BINARY, "compose", file, "--frames", "0-9", "--out", out};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Started from a thread pinned to the first n CPUs: the child inherits
    // the thread's mask, the test's other threads keep theirs.
    std::thread([&] {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (int i = 0; i < n; ++i) CPU_SET(cpus[i], &set);
      if (sched_setaffinity(0, sizeof set, &set) != 0) return;
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
      if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
      posix_spawn_file_actions_destroy(&actions);
    }).join();
    ASSERT_GT(pid, 0);
    // The writers live from before the first frame is drawn until the last
    // is written: the most seen at once is how many started.
    int most = 0, status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      most = std::max(most, WriterThreads(pid));
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ::kavo::pendrel::enginetest::ReadFile(log);
    EXPECT_EQ(most, n);
    EXPECT_TRUE(std::filesystem::exists(dir.File("cpus" + std::to_string(n) + "/f-9.png")));
  }
}

// An export draws each frame as a lone render of it does, whatever it
// keeps or skips between frames (caches it never reads, reused buffers):
// the shipped projects (a nested composition with an effect; effects of
// each kind, fades and moves) over 50 frames, against lone renders spread
// over them, pixel for pixel.
TEST(ExampleHostComposeFrames, AnExportDrawsEachFrameAsALoneRenderDoes) {
  ::pendrel::test::TempDir dir;
  for (const char* name : {"example", "tour"}) {
    SCOPED_TRACE(name);
    const std::string project = std::string(PENDREL_TEST_APP_DATA_DIR) + "/" + name + ".pendrel";
    const std::string pattern = dir.File(std::string(name) + "/f-##.png");
    const HostRun run = Host(dir, {"compose", project, "--frames", "0-49", "--out", pattern});
    ASSERT_EQ(run.status, 0) << run.err;
    for (int frame : {0, 1, 13, 26, 48, 49}) {
      SCOPED_TRACE(frame);
      const std::string lone = dir.File(std::string(name) + "-lone.png");
      const HostRun one = Host(dir, {"compose", project, "--frame", std::to_string(frame), "--out", lone});
      ASSERT_EQ(one.status, 0) << one.err;
      char number[8];
      std::snprintf(number, sizeof number, "%02d", frame);
      const QImage exported(QString::fromStdString(dir.File(std::string(name) + "/f-" + number + ".png")));
      const QImage alone(QString::fromStdString(lone));
      ASSERT_FALSE(exported.isNull() || alone.isNull());
      EXPECT_TRUE(exported.convertToFormat(QImage::Format_ARGB32) == alone.convertToFormat(QImage::Format_ARGB32));
    }
  }
}

}  // namespace
