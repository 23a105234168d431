// The life of layer effects in the example host's compose job: each effect
// is set up, renders the frame, and is set down exactly once afterwards. An
// After Effects-style test effect (which logs its commands to a file and
// reads its sequence data through the handle's master pointer) and the
// native test plug-in (which logs its messages to a file) tell what they
// were sent.
#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sdk/kavo/KavoConstants.h"
#include "tests/engine/support/HostRun.h"
#include "tests/support/TempDir.h"

namespace {

using kavo::pendrel::enginetest::Host;
using kavo::pendrel::enginetest::HostRun;

// A one-layer composition of a small picture whose layer carries `plugin`.
std::string EffectLifeProject(const ::pendrel::test::TempDir& dir, const std::string& plugin) {
  QImage picture(8, 6, QImage::Format_ARGB32);
  picture.fill(QColor(200, 100, 50));
  EXPECT_TRUE(picture.save(QString::fromStdString(dir.File("picture.png"))));
  const std::string path = dir.File("life.pendrel");
  std::ofstream(path)
      << "<PendrelProject Version=\"1\" Name=\"Life\"><Assets>"
         "<Image ID=\"11111111-2222-4333-8444-5555555555d1\" Name=\"Picture\" Path=\"picture.png\"/>"
         "<Composition ID=\"11111111-2222-4333-8444-5555555555d2\" Name=\"Main\" Width=\"8\" Height=\"6\" "
         "FrameRate=\"25\" Frames=\"10\"><Layers>"
         "<AssetLayer ID=\"11111111-2222-4333-8444-5555555555d3\" Name=\"Picture\" "
         "Asset=\"11111111-2222-4333-8444-5555555555d1\" Start=\"0\" End=\"10\"><Effect Plugin=\""
      << plugin << "\"/></AssetLayer></Layers></Composition></Assets></PendrelProject>";
  return path;
}

// The lines of `path` that start with `prefix`, without it.
std::vector<std::string> EffectLifeLines(const std::string& path, const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream lines(kavo::pendrel::enginetest::ReadFile(path));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
  return found;
}

// Runs compose on the project with the plug-in folder, its log in the
// environment variable `logVariable` for the length of the run.
HostRun EffectLifeCompose(const ::pendrel::test::TempDir& dir, const std::string& project, const std::string& plugins,
                          const char* logVariable, const std::string& log) {
  setenv(logVariable, log.c_str(), 1);
  const HostRun run =
      Host(dir, {"compose", project, "--plugins", plugins, "--frame", "3", "--out", dir.File("frame.png")});
  unsetenv(logVariable);
  return run;
}

long EffectLifeIndex(const std::vector<std::string>& items, const std::string& item) {
  const auto at = std::find(items.begin(), items.end(), item);
  return at == items.end() ? -1 : static_cast<long>(at - items.begin());
}

TEST(ExampleHostComposeEffects, AnAfterEffectsEffectRendersWithItsSequenceDataAndIsSetDownOnceAfter) {
  ::pendrel::test::TempDir dir;
  std::ofstream(dir.File("plugins/AEList.ini")) << "net\\.pendrel\\.test\\.ae_seqkeep\n";
  std::filesystem::copy_file(std::string(PENDREL_TESTPLUGINS_DIR) + "/ae/ae_seqkeep.aex",
                             dir.File("plugins/ae_seqkeep.aex"));
  const std::string log = dir.File("ae.log");
  const HostRun run = EffectLifeCompose(dir, EffectLifeProject(dir, "net.pendrel.test.ae_seqkeep"),
                                        dir.File("plugins"), "PENDREL_AE_RENDER_LOG", log);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> commands = EffectLifeLines(log, "cmd ");
  std::ostringstream all;
  for (const std::string& c : commands) all << c << ' ';
  SCOPED_TRACE(all.str());
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "SEQUENCE_SETUP"), 1);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "SEQUENCE_SETDOWN"), 1);
  const long setup = EffectLifeIndex(commands, "SEQUENCE_SETUP");
  const long render = EffectLifeIndex(commands, "SMART_RENDER");
  const long setdown = EffectLifeIndex(commands, "SEQUENCE_SETDOWN");
  ASSERT_GE(render, 0);
  EXPECT_LT(setup, render);
  EXPECT_LT(render, setdown);
  // The data its set-up made, alive, as its smart render reads it.
  EXPECT_EQ(EffectLifeLines(log, "render seq "), (std::vector<std::string>{"tag=LIVE value=1"}));
}

TEST(ExampleHostComposeEffects, ANativeEffectRendersAndIsShutDownOnceAfter) {
  ::pendrel::test::TempDir dir;
  std::filesystem::create_directories(dir.File("plugins"));
  std::filesystem::copy_file(std::string(PENDREL_TESTPLUGINS_DIR) + "/testplugin/testplugin.kvpl",
                             dir.File("plugins/testplugin.kvpl"));
  const std::string log = dir.File("native.log");
  const HostRun run = EffectLifeCompose(dir, EffectLifeProject(dir, "org.pendrel.tests.TestPlugin"),
                                        dir.File("plugins"), "PENDREL_KVTEST_MESSAGE_LOG", log);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> messages = EffectLifeLines(log, "message=");
  std::ostringstream all;
  for (const std::string& m : messages) all << m << ' ';
  SCOPED_TRACE(all.str());
  const std::string setup = std::to_string(KAVO_MSG_SETUP_INSTANCE);
  const std::string render = std::to_string(KAVO_MSG_RENDER);
  const std::string shutdown = std::to_string(KAVO_MSG_SHUTDOWN_INSTANCE);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), setup), 1);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), shutdown), 1);
  ASSERT_GE(EffectLifeIndex(messages, render), 0);
  EXPECT_LT(EffectLifeIndex(messages, setup), EffectLifeIndex(messages, render));
  EXPECT_LT(EffectLifeIndex(messages, render), EffectLifeIndex(messages, shutdown));
}

}  // namespace
