// The example host's compose job over videos as users have them, made here
// by FFmpeg's encoders, each frame showing its number: which frame a
// composition frame shows (by the video's own times), where a layer with a
// source offset is transparent, and a damaged video said in one line.
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text/Utf.h"
#include "siblings/project/assets/MediaSound.h"
#include "siblings/project/project/ProjectFile.h"
#include "siblings/project/testing/MediaClipWriter.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/engine/support/HostRun.h"
#include "tests/support/TempDir.h"

namespace {

namespace project = kavo::project;
namespace clips = kavo::project::testing;
using kavo::pendrel::enginetest::Host;
using kavo::pendrel::enginetest::HostRun;

constexpr int kWidth = 160;
constexpr int kHeight = 96;

std::string WriteClip(const ::pendrel::test::TempDir& dir, const std::string& name, const clips::EncodedClip& clip) {
  const std::string path = dir.File("media/" + name);
  EXPECT_TRUE(clips::WriteEncodedClip(path, clip, [&](int32_t f, int32_t x, int32_t y) {
    return clips::FrameNumberPixel(f, x, y, clip.width, clip.height);
  })) << name;
  return path;
}

// One composition of the clip's size at `rate`, `frames` long, showing the
// clip from frame 0 with the source offset.
std::string WriteProject(const ::pendrel::test::TempDir& dir, const std::string& name, const std::string& clip,
                         double rate, int frames, int offset) {
  project::testing::ProjectBuilder builder;
  auto media = project::MediaAsset::CreateFromFile(kavo::platform::Utf8ToWide(clip));
  builder.Get()->Assets().Add(media);
  auto main = builder.Composition(L"Main", kWidth, kHeight, rate, frames);
  builder.Add(main, project::AssetLayer::Create(L"video", media, 0, frames, offset));
  const std::string path = dir.File(name);
  project::SaveProjectFile(*builder.Get(), path);
  return path;
}

// The clip frame the composed picture shows; -1 when it shows none
// (transparent), -2 when compose failed.
int ComposedFrame(const ::pendrel::test::TempDir& dir, const std::string& projectFile, int frame, HostRun* kept = nullptr) {
  const std::string out = dir.File("frame.png");
  std::filesystem::remove(out);
  const HostRun run = Host(dir, {"compose", projectFile, "--frame", std::to_string(frame), "--out", out});
  if (kept) *kept = run;
  if (run.status != 0) return -2;
  QImage picture(QString::fromStdString(out));
  if (picture.isNull()) return -2;
  picture = picture.convertToFormat(QImage::Format_ARGB32);  // BGRA bytes on this machine
  bool transparent = true;
  for (int y = 0; y < picture.height() && transparent; ++y)
    for (int x = 0; x < picture.width() && transparent; ++x) transparent = qAlpha(picture.pixel(x, y)) == 0;
  if (transparent) return -1;
  return clips::ReadFrameNumber(picture.constBits(), picture.bytesPerLine(), picture.width(), picture.height());
}

struct Row {
  const char* what;
  int frame;     // of the composition
  int expected;  // the clip's frame, -1 transparent
};

void Check(const ::pendrel::test::TempDir& dir, const std::string& projectFile, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    HostRun run;
    EXPECT_EQ(ComposedFrame(dir, projectFile, row.frame, &run), row.expected)
        << "composition frame " << row.frame << ": " << run.err;
  }
}

TEST(ExampleHostComposeVideo, MPEG4InAVIWithBFramesShowsEachFrameOnTime) {
  ::pendrel::test::TempDir dir;
  clips::EncodedClip clip;
  clip.container = "avi";
  clip.encoder = "mpeg4";
  clip.frameCount = 40;
  clip.maxBFrames = 2;
  clip.options = {{"qscale", "4"}};
  const std::string video = WriteClip(dir, "bframes.avi", clip);
  Check(dir, WriteProject(dir, "at25.pendrel", video, 25.0, 40, 0),
        {{"a B-frame", 34, 34}, {"last", 39, 39}});
  // At 50 each frame shows twice, from its own start.
  Check(dir, WriteProject(dir, "at50.pendrel", video, 50.0, 80, 0),
        {{"twice rate, the frame's second", 47, 23}});
}

TEST(ExampleHostComposeVideo, AVariableRateVideoShowsFramesByTheirTimes) {
  ::pendrel::test::TempDir dir;
  clips::EncodedClip clip;
  clip.frameCount = 70;
  clip.maxBFrames = 3;
  // Milliseconds: frames 0-19 every 40, 20-59 every 20, 60-69 every 40.
  for (int f = 0, at = 0; f < 70; ++f) {
    clip.times.push_back(at);
    at += f >= 20 && f < 60 ? 20 : 40;
  }
  const std::string video = WriteClip(dir, "variable.mp4", clip);
  // 25 fps: frame N at 40 N ms; 50 fps: at 20 N ms. Frame 20 starts at
  // 800 ms, frame 60 at 1600 ms.
  Check(dir, WriteProject(dir, "at25.pendrel", video, 25.0, 50, 0),
        {{"25: in the fast stretch", 22, 24}});
  Check(dir, WriteProject(dir, "at50.pendrel", video, 50.0, 100, 0),
        {{"50: fast stretch, each frame", 41, 21}, {"50: last", 99, 69}});
}

TEST(ExampleHostComposeVideo, AnOffsetMovesTheMediaAndItsEndsAlike) {
  ::pendrel::test::TempDir dir;
  clips::EncodedClip clip;
  clip.frameCount = 30;
  clip.maxBFrames = 3;
  const std::string video = WriteClip(dir, "clip.mp4", clip);
  // Composition frame N shows clip frame N + offset, inside 0-29 only.
  Check(dir, WriteProject(dir, "later.pendrel", video, 25.0, 45, -10),
        {{"-10: before the media", 9, -1}, {"-10: first", 10, 0}, {"-10: past", 40, -1}});
  Check(dir, WriteProject(dir, "sooner.pendrel", video, 25.0, 45, 10),
        {{"+10: first", 0, 10}, {"+10: past", 20, -1}});
  Check(dir, WriteProject(dir, "plain.pendrel", video, 25.0, 45, 0), {{"no offset: past", 30, -1}});
}

TEST(ExampleHostComposeVideo, AFrameThatCannotBeDecodedIsSaidAndNothingWritten) {
  ::pendrel::test::TempDir dir;
  clips::EncodedClip clip;
  clip.frameCount = 48;
  clip.options = {{"sc_threshold", "0"}};  // a group of pictures every 12 frames
  const std::string video = WriteClip(dir, "damaged.mp4", clip);
  // Frames 14-18 zeroed: 19-23 are built on them, 24 starts a group of
  // pictures.
  ASSERT_TRUE(clips::DamageClipFrames(video, 14, 18));
  const std::string file = WriteProject(dir, "damaged.pendrel", video, 25.0, 48, 0);
  Check(dir, file, {{"the frame before stands in", 14, 13},
                    {"built on lost frames, the next stands in", 23, 24}});
  const std::string out = dir.File("out.png");
  const HostRun run = Host(dir, {"compose", file, "--frame", "18", "--out", out});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "pendrel-host: compose: cannot decode frame 18 of " + video + "\n");
  EXPECT_FALSE(std::filesystem::exists(out));

  // The first part of a file, as an interrupted copy leaves it: frames
  // past the cut are said alike.
  clips::EncodedClip whole;
  whole.container = "matroska";
  whole.frameCount = 48;
  const std::string cut = WriteClip(dir, "cut.mkv", whole);
  ASSERT_TRUE(clips::CutClipAfterFrame(cut, 19));
  const std::string cutFile = WriteProject(dir, "cut.pendrel", cut, 25.0, 48, 0);
  const HostRun cutRun = Host(dir, {"compose", cutFile, "--frame", "40", "--out", out});
  EXPECT_EQ(cutRun.status, 1);
  EXPECT_EQ(cutRun.err, "pendrel-host: compose: cannot decode frame 40 of " + cut + "\n");
  EXPECT_FALSE(std::filesystem::exists(out));
}

// A layer shows its video as players show it: turned by the file's display
// matrix and stretched by its pixels' aspect, the layer being the size
// shown; a Matroska video stamped from 5 s plays from its first frame for
// its own length, not the file's time from 0.
TEST(ExampleHostComposeVideo, ALayerShowsTheVideoAsPlayersShowIt) {
  ::pendrel::test::TempDir dir;
  struct ShownRow {
    const char* what;
    clips::EncodedClip clip;
    std::string file;
    int width, height;  // shown
    int frames;         // of the composition
    std::vector<Row> checks;
  };
  std::vector<ShownRow> rows;
  {
    ShownRow row{"turned a quarter clockwise", {}, "turned.mp4", kHeight, kWidth, 10, {{"first", 0, 0}, {"last", 9, 9}}};
    row.clip.frameCount = 10;
    row.clip.quarterTurns = 1;
    rows.push_back(row);
  }
  {
    ShownRow row{"4:3 pixels", {}, "wide.mp4", kWidth, kHeight, 10, {{"first", 0, 0}, {"later", 7, 7}}};
    row.clip.width = kWidth * 3 / 4;
    row.clip.frameCount = 10;
    row.clip.aspectNumerator = 4;
    row.clip.aspectDenominator = 3;
    rows.push_back(row);
  }
  {
    ShownRow row{"Matroska from 5 s", {}, "late.mkv", kWidth, kHeight, 250,
                 {{"first", 0, 0}, {"last", 124, 124}, {"past its end", 125, -1}, {"file's 10 s", 249, -1}}};
    row.clip.container = "matroska";
    row.clip.frameCount = 125;
    for (int f = 0; f < 125; ++f) row.clip.times.push_back(5000 + 40 * f);
    rows.push_back(row);
  }
  for (const ShownRow& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string video = WriteClip(dir, row.file, row.clip);
    project::testing::ProjectBuilder builder;
    auto media = project::MediaAsset::CreateFromFile(kavo::platform::Utf8ToWide(video));
    builder.Get()->Assets().Add(media);
    auto main = builder.Composition(L"Main", row.width, row.height, 25.0, row.frames);
    builder.Add(main, project::AssetLayer::Create(L"video", media, 0, row.frames, 0));
    const std::string file = dir.File(std::string(row.file) + ".pendrel");
    project::SaveProjectFile(*builder.Get(), file);
    for (const Row& check : row.checks) {
      SCOPED_TRACE(check.what);
      const std::string out = dir.File("frame.png");
      std::filesystem::remove(out);
      const HostRun run = Host(dir, {"compose", file, "--frame", std::to_string(check.frame), "--out", out});
      ASSERT_EQ(run.status, 0) << run.err;
      QImage picture(QString::fromStdString(out));
      ASSERT_EQ(picture.width(), row.width);
      ASSERT_EQ(picture.height(), row.height);
      picture = picture.convertToFormat(QImage::Format_ARGB32);
      if (check.expected < 0) {
        EXPECT_EQ(qAlpha(picture.pixel(row.width / 2, row.height / 2)), 0);
        continue;
      }
      // The layer covers the composition to its corners.
      for (const auto& [x, y] : {std::pair{0, 0}, {row.width - 1, 0}, {0, row.height - 1}, {row.width - 1, row.height - 1}})
        EXPECT_EQ(qAlpha(picture.pixel(x, y)), 255) << x << ", " << y;
      // Turned back by hand (a quarter turn clockwise takes the stored
      // (x, y) to (storedHeight - 1 - y, x)), the picture reads its number.
      const int turns = row.clip.quarterTurns % 4;
      const int storedWidth = turns % 2 ? row.height : row.width;
      const int storedHeight = turns % 2 ? row.width : row.height;
      QImage stored(storedWidth, storedHeight, QImage::Format_ARGB32);
      for (int y = 0; y < storedHeight; ++y)
        for (int x = 0; x < storedWidth; ++x)
          stored.setPixel(x, y, turns == 1 ? picture.pixel(storedHeight - 1 - y, x) : picture.pixel(x, y));
      EXPECT_EQ(clips::ReadFrameNumber(stored.constBits(), stored.bytesPerLine(), storedWidth, storedHeight),
                check.expected);
    }
  }
}

// An effect on a video layer hears the video's sound inside compose, as the
// audio engine decodes it: a test 2D effect asks for 40 ms of its layer's
// sound from each frame's time and writes down what it got.
TEST(ExampleHostComposeVideo, AnEffectOnAVideoLayerHearsTheVideosSound) {
  ::pendrel::test::TempDir dir;
  clips::EncodedClip clip;
  clip.container = "matroska";
  clip.frameCount = 25;
  // A second of noise and a tone, different on each side, through AAC.
  uint32_t state = 99;
  for (int n = 0; n < 48000; ++n)
    for (int c = 0; c < 2; ++c) {
      state = state * 1664525u + 1013904223u;
      const double noise = static_cast<double>(state >> 16) / 65536.0 * 4000.0 - 2000.0;
      const double tone = (c == 0 ? 6000.0 : -3000.0) * std::sin(2.0 * M_PI * 440.0 * n / 48000.0);
      clip.sound.push_back(static_cast<int16_t>(std::lround(noise + tone)));
    }
  const std::string video = WriteClip(dir, "clip.mkv", clip);
  const std::string file = dir.File("heard.pendrel");
  std::ofstream(file) << "<PendrelProject Version=\"1\" Name=\"Heard\"><Assets>"
                         "<Media ID=\"11111111-2222-4333-8444-5555555555e1\" Name=\"clip\" Path=\"media/clip.mkv\"/>"
                         "<Composition ID=\"11111111-2222-4333-8444-5555555555e2\" Name=\"Main\" Width=\""
                      << kWidth << "\" Height=\"" << kHeight
                      << "\" FrameRate=\"25\" Frames=\"25\"><Layers>"
                         "<AssetLayer ID=\"11111111-2222-4333-8444-5555555555e3\" Name=\"clip\" "
                         "Asset=\"11111111-2222-4333-8444-5555555555e1\" Start=\"0\" End=\"25\">"
                         "<Effect Plugin=\"org.pendrel.tests.AudioProbe2D\"/></AssetLayer></Layers></Composition>"
                         "</Assets></PendrelProject>";
  const std::string records = dir.File("heard.bin");
  ::setenv("KVTEST_AUDIO_PROBE_OUT", records.c_str(), 1);
  const HostRun run = Host(dir, {"compose", file, "--plugins", std::string(PENDREL_TESTPLUGINS_DIR) + "/audio_probe_2d",
                                 "--frames", "3-6", "--out", dir.File("frame-##.png")});
  ::unsetenv("KVTEST_AUDIO_PROBE_OUT");
  ASSERT_EQ(run.status, 0) << run.err;

  project::MediaSound decoded;
  ASSERT_TRUE(project::ReadMediaSound(video, 48000, decoded)) << decoded.error;
  const std::string bytes = kavo::pendrel::enginetest::ReadFile(records);
  size_t at = 0;
  auto next = [&] {
    int32_t v = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
    at += 4;
    return v;
  };
  int calls = 0;
  while (at + 24 <= bytes.size()) {
    const int32_t time = next(), endTime = next(), answer = next(), frames = next();
    next();  // the spectrum's answer
    const int32_t spectrumBytes = next();
    SCOPED_TRACE(time);
    ++calls;
    ASSERT_EQ(answer, 0);
    // The host's span: from sample trunc(rate * start) for
    // trunc((end - start) * rate) frames, times in seconds.
    const double start = time / 1000.0;
    const int64_t first = static_cast<int64_t>(48000 * start);
    ASSERT_EQ(frames, static_cast<int>((endTime / 1000.0 - start) * 48000));
    ASSERT_GE(decoded.Frames(), first + frames);
    std::vector<int16_t> heard(2 * static_cast<size_t>(frames));
    ASSERT_LE(at + heard.size() * 2, bytes.size());
    std::memcpy(heard.data(), bytes.data() + at, heard.size() * 2);
    at += heard.size() * 2 + static_cast<size_t>(std::max(spectrumBytes, 0));
    const std::vector<int16_t> expected(decoded.samples.begin() + 2 * first,
                                        decoded.samples.begin() + 2 * (first + frames));
    EXPECT_EQ(heard, expected);
    // Not silence: the clip's own sound.
    EXPECT_GT(*std::max_element(heard.begin(), heard.end()), 1000);
  }
  EXPECT_EQ(calls, 4);
}

}  // namespace
