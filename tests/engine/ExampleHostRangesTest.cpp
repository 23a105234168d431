// The example host's --set keeps every value inside the range `info`
// shows: an After Effects-style pop-up within its choices, sliders and
// angles within their valid ranges, native and OpenFX ranges alike. A value
// outside is refused before anything is rendered or written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/support/HostRun.h"
#include "tests/platform/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using kavo::pendrel::enginetest::Host;
using kavo::pendrel::enginetest::HostRun;
using kavo::pendrel::enginetest::ReadFile;

// The effect's values as it checked them out in its smart render.
struct Checked {
  // The values the plug-in logged as it rendered, read back in the order "tone level turn".
  int tone;
  double level;
  double turn;
};

// sscanf returns the number of fields it filled, so the result is true only when all three were
// read.
bool ParseLog(const std::string& text, Checked& out) {
  return std::sscanf(text.c_str(), "tone=%d level=%lf turn=%lf", &out.tone, &out.level, &out.turn) == 3;
}

// Each test gets a fresh folder holding a copy of the plug-in and the AEList.ini that admits it.
class ExampleHostRanges : public ::testing::Test {
 protected:
  ExampleHostRanges() {
    fs::create_directories(plugins);
    fs::copy_file(std::string(PENDREL_TESTPLUGINS_DIR) + "/ae/ae_ranges.aex", plugins + "/ae_ranges.aex");
    // The folder admits the plug-in by its match name.
    std::FILE* list = std::fopen((plugins + "/AEList.ini").c_str(), "w");
    if (list) {
      std::fputs("net\\.pendrel\\.test\\.ae_ranges\n", list);
      std::fclose(list);
    }
  }
  ::pendrel::test::TempDir dir;
  // dir is declared before plugins, so it is built first and dir.Path() is ready when plugins is
  // set.
  const std::string plugins = dir.Path() + "/plugins";
};

TEST_F(ExampleHostRanges, InfoShowsThePopUpsChoicesAndEveryRange) {
  const HostRun run = Host(dir, {"info", "AE Ranges", "--plugins", plugins});
  ASSERT_EQ(run.status, 0) << run.err;
  // Each expected row begins and ends with a newline, so it can only match a whole line of the
  // table.
  for (const char* line : {"\nTone   choice  1        1 to 2\n", "\nLevel  float   50       0 to 100\n",
                           "\nTurn   float   0        -32768 to 32767\n", "\nDial   float   0        -180 to 180\n",
                           "\nChoices of Tone: 1 Warm, 2 Cold\n"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
}

// The plug-in writes what it checked out to the file named by PENDREL_AE_RANGES_LOG, which is set
// for this test only.
TEST_F(ExampleHostRanges, ValuesOutsideTheShownRangeNeverReachTheEffect) {
  const std::string log = dir.File("checked.log");
  ::pendrel::test::ScopedEnv logEnv("PENDREL_AE_RANGES_LOG", log.c_str());
  // An accepted case expects the other controls' defaults: tone 1, level 50, turn 0. Dial is not
  // logged, so its cases expect only those defaults.
  struct Case {
    const char* parameter;
    const char* value;
    bool accepted;
    Checked expected;  // when accepted: what the effect checks out
  } cases[] = {
      {"Tone", "1", true, {1, 50, 0}},
      {"Tone", "2", true, {2, 50, 0}},
      {"Tone", "Cold", true, {2, 50, 0}},
      {"Tone", "0", false, {}},
      {"Tone", "3", false, {}},
      {"Tone", "cold", false, {}},
      {"Level", "0", true, {1, 0, 0}},
      {"Level", "100", true, {1, 100, 0}},
      {"Level", "-1", false, {}},
      {"Level", "500", false, {}},
      {"Level", "-1e38", false, {}},
      {"Level", "100.5", false, {}},
      {"Turn", "-720", true, {1, 50, -720}},
      {"Turn", "45.5", true, {1, 50, 45.5}},
      {"Turn", "1e30", false, {}},
      {"Turn", "-360001", false, {}},
      // A 16.16 fixed value holds whole degrees from -32768 to 32767 only.
      {"Turn", "32767", true, {1, 50, 32767}},
      {"Turn", "-32768", true, {1, 50, -32768}},
      {"Turn", "32768", false, {}},
      {"Turn", "360000", false, {}},
      {"Turn", "-32769", false, {}},
      // An angle's own valid range holds.
      {"Dial", "180", true, {1, 50, 0}},
      {"Dial", "-180", true, {1, 50, 0}},
      {"Dial", "181", false, {}},
      {"Dial", "-180.5", false, {}},
  };
  for (const Case& c : cases) {
    const std::string setting = std::string(c.parameter) + "=" + c.value;
    SCOPED_TRACE(setting);
    // The log and the output are removed before each run, so any file found afterwards can only
    // come from this run.
    std::remove(log.c_str());
    const std::string out = dir.File("out.png");
    std::remove(out.c_str());
    const HostRun run = Host(dir, {"render", "--plugins", plugins, "--effect", "AE Ranges", "--set", setting, "--out", out});
    if (!c.accepted) {
      // A refused value exits with status 2, names both value and parameter, and leaves neither
      // output nor log: the effect never rendered.
      EXPECT_EQ(run.status, 2) << run.err;
      EXPECT_NE(run.err.find(std::string("bad value '") + c.value + "' for parameter '" + c.parameter + "'"),
                std::string::npos)
          << run.err;
      EXPECT_FALSE(fs::exists(out));
      EXPECT_FALSE(fs::exists(log)) << "the effect rendered: " << ReadFile(log);
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    Checked checked{};
    ASSERT_TRUE(ParseLog(ReadFile(log), checked)) << ReadFile(log);
    EXPECT_EQ(checked.tone, c.expected.tone);
    EXPECT_NEAR(checked.level, c.expected.level, 1e-6);
    // 1/65536 is one step of a 16.16 fixed value. 45.5 is exactly 45 × 65536 + 32768 steps, so it
    // must come back within that step.
    EXPECT_NEAR(checked.turn, c.expected.turn, 1.0 / 65536);
  }
}

// Native and OpenFX examples: their ranges as `info` shows them, both ends
// inside, just past either end refused.
TEST(ExampleHostRangesOfExamples, NativeAndOpenFXRangesHold) {
  ::pendrel::test::TempDir dir;
  // Gain is taken from 0 to 400 and Tint from 0 to 1; both ends must be accepted, and a value just
  // past either end refused.
  struct Case {
    const char* command;
    const char* effect;
    const char* setting;
    bool accepted;
  } cases[] = {
      {"audio", "Gain", "gain=0", true},       {"audio", "Gain", "gain=400", true},
      {"audio", "Gain", "gain=-100", false},   {"audio", "Gain", "gain=400.5", false},
      {"render", "Tint", "amount=0", true},    {"render", "Tint", "amount=1", true},
      {"render", "Tint", "amount=-0.01", false}, {"render", "Tint", "amount=1.5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.effect) + " " + c.setting);
    // The audio job writes a WAV file, the render job a PNG.
    const std::string out = dir.File(std::string(c.command) == "audio" ? "out.wav" : "out.png");
    std::remove(out.c_str());
    const HostRun run = Host(dir, {c.command, "--effect", c.effect, "--set", c.setting, "--out", out});
    if (c.accepted) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(fs::exists(out));
    } else {
      EXPECT_EQ(run.status, 2) << run.err;
      // strchr finds the '=' and +1 skips it, so "amount=1.5" yields "1.5".
      EXPECT_NE(run.err.find(std::string("bad value '") + (std::strchr(c.setting, '=') + 1) + "'"),
                std::string::npos)
          << run.err;
      EXPECT_FALSE(fs::exists(out));
    }
  }
}

// A preset file holds what its author wrote: a value outside the control's
// range is refused when applied, naming the preset and the parameter.
TEST(ExampleHostRangesOfExamples, PresetValuesOutsideTheRangeAreRefused) {
  ::pendrel::test::TempDir dir;
  const std::string presets = dir.Path() + "/presets";
  const std::string file = presets + "/org.pendrel.examples.Gain/Odd.kvpp";
  const HostRun saved =
      Host(dir, {"presets", "--effect", "Gain", "--presets", presets, "--save", "Odd", "--set", "gain=25"});
  ASSERT_EQ(saved.status, 0) << saved.err;
  const std::string text = ReadFile(file);
  // at points at '>', so at + 1 with length 2 covers exactly the "25". For example, "-50" turns
  // ">25</" into ">-50</".
  const size_t at = text.find(">25</");
  ASSERT_NE(at, std::string::npos) << text;
  struct Case {
    const char* value;
    bool accepted;
  } cases[] = {{"400", true}, {"0", true}, {"-50", false}, {"99999", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    {
      // Every edit starts from the saved text, so earlier cases never build up in the file.
      std::string edited = text;
      edited.replace(at + 1, 2, c.value);
      std::FILE* f = std::fopen(file.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(edited.data(), 1, edited.size(), f);
      std::fclose(f);
    }
    const HostRun run = Host(dir, {"presets", "--effect", "Gain", "--presets", presets, "--apply", "Odd"});
    if (c.accepted) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_NE(run.out.find(std::string("  gain = ") + c.value + "\n"), std::string::npos) << run.out;
      continue;
    }
    EXPECT_EQ(run.status, 1) << run.err;
    // The refusal names the preset, its effect, the value and the control's range of 0 to 400, and
    // nothing may be reported as applied.
    EXPECT_NE(run.err.find(std::string("preset 'Odd' of Gain: value ") + c.value +
                           " for parameter 'gain' is outside 0 to 400"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.find("Applied preset"), std::string::npos) << run.out;
  }
}

}  // namespace
