// The example host's compose job over videos as users have them, made here
// by FFmpeg's encoders, each frame showing its number: which frame a
// composition frame shows (by the video's own times), where a layer with a
// source offset is transparent, and a damaged video said in one line.
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text/Utf.h"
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

}  // namespace
