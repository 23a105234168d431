// The example host's audio job and its transition render, run as the user
// runs them: a WAV file through the example Gain, two pictures through the
// example Crossfade, and the ways both refuse bad input (one line on
// standard error, a non-zero status, no output file).
#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/WavFile.h"
#include "tests/engine/support/HostRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavBytes.h"

namespace {

namespace fs = std::filesystem;
using kavo::pendrel::enginetest::Host;
using kavo::pendrel::enginetest::HostRun;
using kavo::pendrel::enginetest::ReadFile;
using pendrel::host::ParseWav;
using pendrel::host::WavAudio;
using pendrel::host::WavBytes;
using ::pendrel::test::Le32;
using ::pendrel::test::WavFormat;
using ::pendrel::test::WavWith;

// Checks the three signs of a refusal: a non-zero status, standard error that starts with
// "pendrel-host: " (rfind from 0 returns 0 only for a prefix) and holds exactly one newline, and
// no file at out. The what text only labels failures.
void ExpectRefused(const HostRun& run, const std::string& out, const std::string& what) {
  EXPECT_NE(run.status, 0) << what;
  EXPECT_EQ(run.err.rfind("pendrel-host: ", 0), 0u) << what << ": " << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << what << ": " << run.err;
  EXPECT_FALSE(fs::exists(out)) << what;
}

// Odd values of both signs and both extremes, so that the direction of the
// rounding shows.
WavAudio Sound(int channels, int rate, int frames) {
  WavAudio audio;
  audio.channels = channels;
  audio.sampleRate = rate;
  for (int i = 0; i < frames * channels; ++i) {
    // Because 7919, 65536 and 32768 are all odd or even in step, odd i gives odd values that
    // spread over the whole 16-bit range. For example, i = 1 gives 7919 - 32768 = -24849, whose
    // half, -12424.5, shows which way the rounding goes.
    int v = static_cast<int>((static_cast<int64_t>(i) * 7919) % 65536) - 32768;
    // Indices 3 and 4 are forced to the two extremes so that 32767 and -32768 are halved too.
    // Every caller asks for at least five samples.
    if (i == 3) v = 32767;
    if (i == 4) v = -32768;
    audio.samples.push_back(static_cast<int16_t>(v));
  }
  return audio;
}

// C++ integer division truncates toward zero, so input / 2 turns -24849 into -12424 and 32767 into
// 16383. That is the rounding Gain at 50 must match.
TEST(AudioDemo, GainAtFiftyPercentHalvesEverySampleTowardZero) {
  ::pendrel::test::TempDir dir;
  // Mono at a rate that splits into whole frames, stereo at one that does
  // not, both with a last frame cut short.
  for (const WavAudio& input : {Sound(1, 44100, 5000), Sound(2, 22051, 3001)}) {
    SCOPED_TRACE(input.channels);
    // in.wav is written again on each pass, so each input overwrites the last.
    const std::string in = dir.Write("in.wav", WavBytes(input));
    const std::string out = dir.File("out.wav");
    const HostRun run = Host(dir, {"audio", "--in", in, "--out", out, "--set", "gain=50"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(out), std::string::npos) << run.out;  // tells where it wrote
    const WavAudio result = ParseWav(ReadFile(out));
    EXPECT_EQ(result.channels, input.channels);
    EXPECT_EQ(result.sampleRate, input.sampleRate);
    ASSERT_EQ(result.samples.size(), input.samples.size());
    for (size_t i = 0; i < input.samples.size(); ++i)
      ASSERT_EQ(result.samples[i], input.samples[i] / 2) << "sample " << i << " of " << input.samples[i];
    // Removed so that the next input cannot pass on the previous pass's file.
    fs::remove(out);
  }
}

TEST(AudioDemo, DefaultToneThroughGainIsHalved) {
  ::pendrel::test::TempDir dir;
  // As "./run demo audio --set gain=50" runs it: the output lands in the
  // current folder.
  const HostRun run = Host(dir, {"audio", "--set", "gain=50"}, dir.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  // With no --in or --out, the host writes pendrel-audio.wav into the working folder it was given.
  const WavAudio result = ParseWav(ReadFile(dir.File("pendrel-audio.wav")));
  EXPECT_EQ(result.channels, 2);
  EXPECT_EQ(result.sampleRate, 48000);
  ASSERT_EQ(result.Frames(), 48000);
  for (int n = 0; n < 48000; ++n) {
    // The default tone is 440 Hz at amplitude 8000 on the left and half that on the right, each
    // rounded to int16 before Gain halves it toward zero. At a peak of 8000, for example, the left
    // gives 4000 and the right lround(4000) / 2 = 2000.
    const double v = 8000.0 * std::sin(2.0 * M_PI * 440.0 * n / 48000.0);
    ASSERT_EQ(result.samples[2 * n], static_cast<int16_t>(std::lround(v)) / 2) << n;
    ASSERT_EQ(result.samples[2 * n + 1], static_cast<int16_t>(std::lround(v / 2.0)) / 2) << n;
  }
}

TEST(AudioDemo, BadInputIsOneLineAndNoOutput) {
  ::pendrel::test::TempDir dir;
  const std::string in = dir.Write("in.wav", WavBytes(Sound(2, 8000, 100)));
  WavAudio eightBit = Sound(1, 8000, 10);
  std::string eightBitBytes = WavBytes(eightBit);
  eightBitBytes[34] = 8;  // bits per sample
  const std::string garbage = dir.Write("garbage.wav", "RIFF not really");
  const std::string narrow = dir.Write("narrow.wav", eightBitBytes);
  const std::string out = dir.File("out.wav");
  // Each case leaves out.wav absent. The last one would have to create folders that do not exist.
  const std::vector<std::vector<std::string>> cases = {
      {"audio", "--in", dir.File("missing.wav"), "--out", out},
      {"audio", "--in", garbage, "--out", out},
      {"audio", "--in", narrow, "--out", out},
      {"audio", "--in", dir.Path(), "--out", out},
      {"audio", "--in", in, "--out", out, "--effect", "Invert"},     // a 2D effect
      {"audio", "--in", in, "--out", out, "--effect", "Crossfade"},  // a transition
      {"audio", "--in", in, "--out", out, "--set", "gain=lots"},
      {"audio", "--in", in, "--out", out, "--set", "volume=3"},
      {"audio", "--in", in, "--out", dir.Path() + "/no/such/folder/out.wav"},
  };
  for (const auto& args : cases) {
    // The label joins the case's --in value with its last argument, which is enough to tell the
    // cases apart.
    ExpectRefused(Host(dir, args), out, args[2] + " " + args.back());
  }
  // After every refusal the folder holds only the three inputs written above and the two capture
  // files. So no output, partial file or new folder (such as "no") was left anywhere.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.Path())) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"garbage.wav", "in.wav", "narrow.wav", "stderr.txt", "stdout.txt"}));
}

TEST(AudioDemo, TheInputsFormatAndARecordingsUnfinishedDataSizeAreKept) {
  ::pendrel::test::TempDir dir;
  const WavAudio stereo = Sound(2, 8000, 1000);
  const WavAudio mono = Sound(1, 8000, 1000);
  const std::string stereoData = ::pendrel::test::Le16Samples(stereo.samples);
  const std::string monoData = ::pendrel::test::Le16Samples(mono.samples);
  const std::string plain = WavFormat(2, 8000);
  // Each case pairs an input file with the exact bytes expected back. The sizes are frames ×
  // channels × 2 bytes: 1000 × 2 × 2 = 4000 for stereo and 1000 × 1 × 2 = 2000 for mono.
  const struct {
    const char* what;
    std::string in;
    std::string out;  // through Gain at 100 %
  } cases[] = {
      // Speakers an extensible format names come back with the sound.
      {"stereo as back-left and back-right", WavWith(WavFormat(2, 8000, 0x30), 4000, stereoData),
       WavWith(WavFormat(2, 8000, 0x30), 4000, stereoData)},
      {"mono as front-right", WavWith(WavFormat(1, 8000, 0x2), 2000, monoData),
       WavWith(WavFormat(1, 8000, 0x2), 2000, monoData)},
      // A data size recording software never filled in: the rest of the
      // file is the sound, written back with its size.
      {"size 0, sound after it", WavWith(plain, 0, stereoData), WavWith(plain, 4000, stereoData)},
      {"size 0, silence after it", WavWith(plain, 0, std::string(4000, '\0')),
       WavWith(plain, 4000, std::string(4000, '\0'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string in = dir.Write("in.wav", c.in);
    const std::string out = dir.File("out.wav");
    const HostRun run = Host(dir, {"audio", "--in", in, "--out", out});
    ASSERT_EQ(run.status, 0) << run.err;
    // Compared byte for byte, so the channel mask and the filled-in data size must both come back
    // unchanged.
    EXPECT_EQ(ReadFile(out), c.out);
    fs::remove(out);
  }
  // A chunk that runs past the end is named in escaped text, in one line.
  const std::string out = dir.File("out.wav");
  // After a 4-byte data chunk comes a chunk whose four id bytes include NUL, a newline and 0xFF,
  // with a declared size of 999 that the file cannot hold.
  const std::string in = dir.Write("in.wav", WavWith(plain, 4, "abcd") + std::string("\0\x01\n\xFF", 4) + Le32(999));
  const HostRun run = Host(dir, {"audio", "--in", in, "--out", out});
  ExpectRefused(run, out, "bad chunk");
  // Each raw byte must appear as \xHH. An unescaped newline would also break the one-line rule
  // that ExpectRefused checks.
  EXPECT_NE(run.err.find("the '\\x00\\x01\\x0A\\xFF' chunk runs past the end of the file"), std::string::npos)
      << run.err;
}

// Writes a picture of one colour into dir and returns its path. A failed save is only an
// expectation, so the test still goes on.
std::string Solid(const ::pendrel::test::TempDir& dir, const std::string& name, int width, int height,
                  const QColor& color) {
  QImage image(width, height, QImage::Format_RGBA8888);
  image.fill(color);
  const std::string path = dir.File(name);
  EXPECT_TRUE(image.save(QString::fromStdString(path)));
  return path;
}

TEST(TransitionDemo, CrossfadeHalfWayIsTheMeanOfBothPictures) {
  ::pendrel::test::TempDir dir;
  // At time 500 the mean of the two colours is ((200+0)/2, (100+50)/2, (0+250)/2) = (100, 75,
  // 125). At 1000 the result is b itself. A tolerance of 2 allows for rounding in the render.
  const std::string a = Solid(dir, "a.png", 6, 4, QColor(200, 100, 0));
  const std::string b = Solid(dir, "b.png", 6, 4, QColor(0, 50, 250));
  const struct {
    const char* time;
    QColor expected;
  } cases[] = {{"500", QColor(100, 75, 125)}, {"1000", QColor(0, 50, 250)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    const std::string out = dir.File(std::string("out") + c.time + ".png");
    const HostRun run =
        Host(dir, {"render", "--effect", "Crossfade", "--in", a, "--to", b, "--time", c.time, "--out", out});
    ASSERT_EQ(run.status, 0) << run.err;
    const QImage result(QString::fromStdString(out));
    ASSERT_EQ(result.size(), QSize(6, 4));
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 6; ++x) {
        const QColor p = result.pixelColor(x, y);
        EXPECT_NEAR(p.red(), c.expected.red(), 2) << x << "," << y;
        EXPECT_NEAR(p.green(), c.expected.green(), 2) << x << "," << y;
        EXPECT_NEAR(p.blue(), c.expected.blue(), 2) << x << "," << y;
      }
    }
  }
}

TEST(TransitionDemo, TransitionsAndEffectsAreNotMixedUp) {
  ::pendrel::test::TempDir dir;
  const std::string a = Solid(dir, "a.png", 4, 4, Qt::red);
  const std::string b = Solid(dir, "b.png", 4, 4, Qt::blue);
  const std::string out = dir.File("out.png");
  const std::vector<std::vector<std::string>> cases = {
      {"render", "--effect", "Invert", "--in", a, "--to", b, "--out", out},      // not a transition
      {"render", "--effect", "Crossfade", "--in", a, "--out", out},              // nothing to go to
      {"render", "--effect", "Crossfade", "--in", a, "--to", b, "--time", "1500", "--out", out},
      {"render", "--effect", "Crossfade", "--in", a, "--to", dir.File("missing.png"), "--out", out},
  };
  // For these four argument lists, index size - 3 is b, a, "1500" and the missing path in turn.
  // Together with the effect name, it labels each case.
  for (const auto& args : cases) ExpectRefused(Host(dir, args), out, args[2] + " " + args[args.size() - 3]);
}

}  // namespace
