// The example host's preset job as a user runs it: save the example Gain's
// value under a name, apply it to a new instance, delete it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/presets/PresetFile.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "tests/engine/support/HostRun.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using kavo::pendrel::enginetest::Host;
using kavo::pendrel::enginetest::HostRun;
using kavo::pendrel::enginetest::ReadFile;

// Each run gets the same presets folder, so every step works on the file the step before it left
// there.
TEST(ExampleHostPresets, SaveApplyAndDeleteAGainPreset) {
  ::pendrel::test::TempDir dir;
  const std::string presets = dir.Path() + "/presets";
  // The path the test expects: one subfolder for each effect identifier, and the preset name with
  // a .kvpp suffix.
  const std::string file = presets + "/org.pendrel.examples.Gain/Quiet.kvpp";

  // After saving, the output must report the save and then list the folder, each entry printed as
  // two spaces, the name, two spaces and the file name in parentheses.
  const HostRun saved =
      Host(dir, {"presets", "--effect", "Gain", "--presets", presets, "--save", "Quiet", "--set", "gain=25"});
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_TRUE(fs::exists(file));
  EXPECT_NE(saved.out.find("Saved preset Quiet of Gain."), std::string::npos) << saved.out;
  EXPECT_NE(saved.out.find("  Quiet  (Quiet.kvpp)"), std::string::npos) << saved.out;

  // Applying prints each parameter as "  name = value" on its own line, so finding "gain = 25"
  // shows the saved value came back from the file.
  const HostRun applied = Host(dir, {"presets", "--effect", "Gain", "--presets", presets, "--apply", "Quiet"});
  ASSERT_EQ(applied.status, 0) << applied.err;
  EXPECT_NE(applied.out.find("  gain = 25\n"), std::string::npos) << applied.out;

  // Once the only preset is deleted, the listing of the emptied folder prints "(none)".
  const HostRun deleted = Host(dir, {"presets", "--effect", "Gain", "--presets", presets, "--delete", "Quiet"});
  ASSERT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_FALSE(fs::exists(file));
  EXPECT_NE(deleted.out.find("  (none)"), std::string::npos) << deleted.out;
}

TEST(ExampleHostPresets, MistakesAreOneLineAndAStatus) {
  ::pendrel::test::TempDir dir;
  const std::string presets = dir.Path() + "/presets";
  // Status 1 marks a job that ran and failed: a missing preset, or an effect without presets.
  // Status 2 marks a command line that is refused as given: save and apply together, --set without
  // --save, an unknown parameter, or --save without a name.
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"presets", "--presets", presets, "--apply", "Missing"}, 1},
      {{"presets", "--presets", presets, "--delete", "Missing"}, 1},
      {{"presets", "--presets", presets, "--save", "A", "--apply", "A"}, 2},
      {{"presets", "--presets", presets, "--set", "gain=1"}, 2},
      {{"presets", "--presets", presets, "--save", "A", "--set", "nothing=1"}, 2},
      {{"presets", "--presets", presets, "--save"}, 2},
      {{"presets", "--presets", presets, "--effect", "Invert", "--save", "A", "--set", "nope=1"}, 2},
      {{"presets", "--presets", presets, "--effect", "Crossfade"}, 1},  // a transition has none
  };
  for (const auto& c : cases) {
    const HostRun run = Host(dir, c.args);
    std::string joined;
    // The joined arguments are printed with each failure so the failing case can be told apart.
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(run.status, c.status) << joined << run.err;
    // rfind with position 0 only matches at the start, so a result of 0 means standard error
    // begins with the prefix.
    EXPECT_EQ(run.err.rfind("pendrel-host: presets: ", 0), 0u) << joined << run.err;
    // Exactly one newline means the whole error is one line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << joined << run.err;
  }
  // None of the refused "--save A" runs may leave a preset in Gain's folder.
  EXPECT_FALSE(fs::exists(presets + "/org.pendrel.examples.Gain/A.kvpp"));
}

// Effects without presets say what they are, with the right article, found
// as render finds them (an OpenFX one too).
TEST(ExampleHostPresets, EffectsWithoutPresetsSayWhatTheyAre) {
  ::pendrel::test::TempDir dir;
  const std::string presets = dir.Path() + "/presets";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"presets", "--presets", presets, "--effect", "Tint"},
       "presets: Tint has no presets (it is a 2D effect of another plug-in standard)"},
      {{"presets", "--presets", presets, "--effect", "Audio Fade"},
       "presets: Audio Fade has no presets (it is an audio transition without a preset control)"},
      {{"presets", "--presets", presets, "--effect", "Crossfade"},
       "presets: Crossfade has no presets (it is a video transition without a preset control)"},
      {{"audio", "--effect", "Audio Fade", "--out", dir.File("out.wav")},
       "audio: 'Audio Fade' is not an audio effect (it is an audio transition)"},
  };
  for (const auto& c : cases) {
    const HostRun run = Host(dir, c.args);
    EXPECT_EQ(run.status, 1) << c.err;
    // The whole of standard error is compared, so the article ("a" or "an") and the kind of effect
    // must match exactly, for the audio job as for presets.
    EXPECT_EQ(run.err, "pendrel-host: " + c.err + "\n");
  }
}

// Gain's preset "Good" (gain 25) saved through the host, as its file reads.
void SaveGoodPreset(::pendrel::test::TempDir& dir, const std::string& presets, const std::string& folder,
                    std::string* good) {
  const HostRun saved =
      Host(dir, {"presets", "--effect", "Gain", "--presets", presets, "--save", "Good", "--set", "gain=25"});
  // An ASSERT in a void helper returns only from the helper, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well.
  ASSERT_EQ(saved.status, 0) << saved.err;
  *good = ReadFile(folder + "/Good.kvpp");
}

// A preset whose value is no number is refused naming the preset and its
// file, as one whose value is out of range names the preset.
TEST(ExampleHostPresets, APresetValueThatIsNoNumberNamesThePresetAndItsFile) {
  ::pendrel::test::TempDir dir;
  const std::string presets = dir.Path() + "/presets";
  const std::string folder = presets + "/org.pendrel.examples.Gain";
  std::string good;
  ASSERT_NO_FATAL_FAILURE(SaveGoodPreset(dir, presets, folder, &good));
  // "nan" is a word some float parsers take as a value, and "loud" is no number at all; both must
  // be refused.
  for (const std::string value : {"nan", "loud"}) {
    SCOPED_TRACE(value);
    std::string text = good;
    const size_t at = text.find("<f>25</f>");
    ASSERT_NE(at, std::string::npos) << text;
    // 9 is the length of "<f>25</f>", so only that element changes, for example to "<f>loud</f>".
    text.replace(at, 9, "<f>" + value + "</f>");
    const size_t name = text.find("<Name>Good</Name>");
    ASSERT_NE(name, std::string::npos) << text;
    // 17 is the length of "<Name>Good</Name>", so the edited copy carries the name Odd.
    text.replace(name, 17, "<Name>Odd</Name>");
    const std::string file = folder + "/Odd.kvpp";
    {
      // The stream closes at the end of this block, so the file is complete before the host reads
      // it.
      std::ofstream out(file, std::ios::binary);
      out << text;
    }
    const HostRun run = Host(dir, {"presets", "--effect", "Gain", "--presets", presets, "--apply", "Odd"});
    EXPECT_EQ(run.status, 1);
    // The line must begin with the preset, its effect and its file path; the bad value itself must
    // appear later in the same line.
    EXPECT_EQ(run.err.rfind("pendrel-host: presets: preset 'Odd' of Gain (" + file + "): ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(value), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

// A broken preset file is one line naming it; the job lists the others.
TEST(ExampleHostPresets, ABrokenPresetFileIsNamedOnceAndTheOthersListed) {
  ::pendrel::test::TempDir dir;
  const std::string presets = dir.Path() + "/presets";
  const std::string folder = presets + "/org.pendrel.examples.Gain";
  std::string good;
  ASSERT_NO_FATAL_FAILURE(SaveGoodPreset(dir, presets, folder, &good));
  // Half of the good file cuts the XML off in mid-document.
  const std::string broken = folder + "/Trunc.kvpp";
  {
    std::ofstream out(broken, std::ios::binary);
    out << good.substr(0, good.size() / 2);
  }
  // Listing, and saving (which lists the folder again) alike.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"presets", "--effect", "Gain", "--presets", presets},
        std::vector<std::string>{"presets", "--effect", "Gain", "--presets", presets, "--save", "Other"}}) {
    // Both runs must succeed, name the broken file exactly once on standard error, and still list
    // Good.
    const HostRun run = Host(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind("pendrel-host: presets: cannot load preset file " + broken + ": ", 0), 0u) << run.err;
    // "Line " is expected from the parser's own message, which follows the host's prefix.
    EXPECT_NE(run.err.find("Line "), std::string::npos) << "the parser's message: " << run.err;
    // The loader's own "Error loading preset file" text must not reach standard output.
    EXPECT_EQ(run.out.find("Error loading preset file"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  Good  (Good.kvpp)"), std::string::npos) << run.out;
  }
}

// Preset files with a document type declaring attributes (defaults for
// every element, or a crowded element hidden behind a quote in a comment)
// are refused as broken files, in about the time a listing takes.
TEST(ExampleHostPresets, PresetFilesWithADocumentTypeAreRefusedFast) {
  ::pendrel::test::TempDir dir;
  const std::string presets = dir.Path() + "/presets";
  const std::string folder = presets + "/org.pendrel.examples.Gain";
  std::string good;
  ASSERT_NO_FATAL_FAILURE(SaveGoodPreset(dir, presets, folder, &good));
  // One ATTLIST giving Name 100000 defaulted attributes, which a parser that applies the internal
  // subset would attach to every Name element.
  std::string defaults = "<!ATTLIST Name";
  for (int i = 0; i < 100000; ++i) defaults += " d" + std::to_string(i) + " CDATA 'v'";
  defaults += ">";
  // One element written with 100000 attributes.
  std::string crowded = "<x";
  for (int i = 0; i < 100000; ++i) crowded += " a" + std::to_string(i) + "=\"1\"";
  crowded += "/>";
  // root is the first '<' after the declaration's "?>", that is, the start of the root element;
  // inside is just past that tag's '>'. For "<?xml?><P><Name>", root points at "<P" and inside at
  // "<Name>".
  const size_t root = good.find('<', good.find("?>"));
  ASSERT_NE(root, std::string::npos) << good;
  const size_t inside = good.find('>', root) + 1;
  // Each file puts a DOCTYPE in front of the root. Comment.kvpp has only a comment in its subset
  // and places the crowded element just inside the root; the last two declare other encodings, as
  // the list's own comment says.
  const struct {
    const char* file;
    std::string text;
  } broken[] = {
      {"Defaults.kvpp", good.substr(0, root) + "<!DOCTYPE x [" + defaults + "]>" + good.substr(root)},
      {"Comment.kvpp", good.substr(0, root) + "<!DOCTYPE x [<!-- it's -->]>" + good.substr(root, inside - root) +
                           crowded + good.substr(inside)},
      // Encodings whose bytes hide the subset from a scan of bytes: a kanji
      // written with '>' and '"', brackets in base64.
      {"Shifted.kvpp", "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?><!DOCTYPE x\x1b$B0>0\"\x1b(B [" + defaults +
                           "]>" + good.substr(root)},
      {"Base64.kvpp", "<?xml version=\"1.0\" encoding=\"UTF-7\"?><!DOCTYPE x +AFs-" + defaults + "+AF0->" +
                          good.substr(root)},
  };
  // Each stream closes at the end of its iteration, so all four files are written before the host
  // runs.
  for (const auto& b : broken) {
    std::ofstream out(folder + "/" + b.file, std::ios::binary);
    out << b.text;
  }
  // The listing must finish within 10 seconds despite the 100000 attributes in each file.
  const auto start = std::chrono::steady_clock::now();
  const HostRun run = Host(dir, {"presets", "--effect", "Gain", "--presets", presets});
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
  ASSERT_EQ(run.status, 0) << run.err;
  // One line for each of the four broken files; the cast is needed because std::count returns a
  // signed difference type.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), static_cast<std::ptrdiff_t>(std::size(broken))) << run.err;
  for (const auto& b : broken)
    EXPECT_NE(run.err.find("cannot load preset file " + folder + "/" + b.file + ": "), std::string::npos) << run.err;
  // At least one refusal must give the internal subset as its reason.
  EXPECT_NE(run.err.find("internal subset"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("  Good  (Good.kvpp)"), std::string::npos) << run.out;
}

// Quotes a word for the shell by wrapping it in single quotes and turning each ' into '\'' (close,
// escaped quote, reopen). For example, it's becomes 'it'\''s'.
std::string PresetShellWord(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The gain a preset file holds; NaN when it does not load.
float PresetFileGain(const std::string& path) {
  try {
    const kavo::pendrel::PresetContent content = kavo::pendrel::ReadPresetContent(ReadFile(path));
    // Any exception from reading the file becomes NaN. NaN compares unequal to every float, so a
    // torn or unreadable file fails both the 25 check and the 1-or-399.123456 check.
    return kavo::project::StaticValueAs<float>(*content.properties, "gain");
  } catch (const std::exception&) {
    return std::numeric_limits<float>::quiet_NaN();
  }
}

// Saving writes a new file renamed over the name: a link planted there is
// replaced and its target untouched, two saves at once leave one whole
// preset, the file is 0644 less the umask, and a name the file system
// cannot take is refused with its reason.
TEST(ExampleHostPresets, SavesAreWholeFilesNeverWrittenThroughALink) {
  ::pendrel::test::TempDir dir;
  const std::string presets = dir.Path() + "/presets";
  const std::string folder = presets + "/org.pendrel.examples.Gain";
  const std::string victim = dir.Write("victim.txt", "precious");
  fs::create_directories(folder);
  // A link under the preset's own file name, pointing at a file that must stay untouched.
  fs::create_symlink(victim, folder + "/Evil.kvpp");
  const HostRun evil =
      Host(dir, {"presets", "--effect", "Gain", "--presets", presets, "--save", "Evil", "--set", "gain=25"});
  ASSERT_EQ(evil.status, 0) << evil.err;
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_FALSE(fs::is_symlink(folder + "/Evil.kvpp"));
  EXPECT_EQ(PresetFileGain(folder + "/Evil.kvpp"), 25.0f);
  struct stat st {};
  ASSERT_EQ(::stat((folder + "/Evil.kvpp").c_str(), &st), 0);
  // The umask can only be read by setting it, so it is set to 0 and restored at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // With umask 022 the file must be 0644; with 077 it must be 0600.
  EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);

  // Two processes saving one name, files 9 bytes apart.
  const std::string same = folder + "/Same.kvpp";
  // Each save discards standard output and sends standard error to its own log; every path is
  // quoted to survive spaces.
  auto save = [&](const std::string& gain, const std::string& log) {
    return PresetShellWord(PENDREL_HOST_BINARY) + " presets --effect Gain --presets " + PresetShellWord(presets) +
           " --save Same --set gain=" + gain + " >/dev/null 2>" + PresetShellWord(dir.File(log));
  };
  // "1" and "399.123456" differ by nine characters, so the two files differ in length; a write
  // mixing both would leave a file that does not load, or that holds neither value.
  const std::string both = save("1", "a.txt") + " & " + save("399.123456", "b.txt") + " & wait";
  for (int round = 0; round < 20; ++round) {
    // The shell returns 0 once wait ends, so any failure of the saves shows only in the two logs
    // checked next.
    ASSERT_EQ(std::system(both.c_str()), 0);
    EXPECT_EQ(ReadFile(dir.File("a.txt")), "") << "round " << round;
    EXPECT_EQ(ReadFile(dir.File("b.txt")), "") << "round " << round;
    const float gain = PresetFileGain(same);
    EXPECT_TRUE(gain == 1.0f || gain == 399.123456f) << "round " << round << ": " << ReadFile(same);
  }
  std::vector<std::string> names;
  // After twenty rounds only the two presets may remain: neither process may leave a temporary
  // file behind.
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Evil.kvpp", "Same.kvpp"})) << "no temporary left";

  // 300 bytes is past the 255-byte name limit of common Linux file systems; the expected line ends
  // with the system's reason.
  const HostRun tooLong = Host(dir, {"presets", "--effect", "Gain", "--presets", presets, "--save", std::string(300, 'x')});
  EXPECT_EQ(tooLong.status, 1);
  EXPECT_EQ(tooLong.err, "pendrel-host: presets: cannot save preset '" + std::string(300, 'x') +
                             "': Error: Unable to save preset! File name too long\n");
}

}  // namespace
