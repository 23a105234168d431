// The project stand-in's media reader over any file: what it reports must
// be usable sizes, and every frame it hands over must lie inside the
// caller's buffer with the size it reports.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "siblings/project/assets/FFmpegMediaReader.h"
#include "siblings/project/assets/MediaVideoStream.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace kavo::project;

namespace {

const std::string& InputPath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/pendrel-media-fuzz-" + std::to_string(getpid()) + ".mkv";
  }();
  return path;
}

}  // namespace

PENDREL_FUZZ_TARGET(media_reader) {
  {
    std::FILE* file = std::fopen(InputPath().c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  FFmpegMediaReader reader(InputPath());
  if (reader.Status() != MediaReaderStatus_Ready) {
    FUZZ_CHECK(!reader.HasVideo());
    FUZZ_CHECK(!reader.VideoStreamInfo());
    return 0;
  }
  const auto info = reader.VideoStreamInfo();
  FUZZ_CHECK(info && info->Width() > 0 && info->Height() > 0 && info->FrameCount() >= 0 && info->FrameRate() > 0.0);
  // Room for a small frame only: larger ones must be refused, not written.
  std::vector<uint8_t> buffer(64 * 64 * 4 + 1, 0x5A);
  const int64_t capacity = static_cast<int64_t>(buffer.size()) - 1;
  const int32_t count = info->FrameCount();
  for (int32_t frame : {0, count - 1, 1, count, -1}) {
    for (ZyFrameResolution resolution : {ZyFrameResolution_Full, ZyFrameResolution_Quarter}) {
      MediaByteArray scratch;
      int32_t scratchSize = 0, width = 0, height = 0, rowBytes = 0;
      const int32_t result = reader.GetVideoFrameUsingFrameRate(
          info->FrameRate(), frame, 64, 64, ZyImageChannels_BGRA, ZyChannelDataType_UInt8, resolution, scratch,
          scratchSize, buffer.data(), capacity, width, height, nullptr, rowBytes, 0);
      if (frame < 0 || frame >= count) FUZZ_CHECK(result != MediaFrame_Decoded);
      if (result != MediaFrame_Decoded) continue;
      FUZZ_CHECK(width > 0 && height > 0 && width <= info->Width() && height <= info->Height());
      FUZZ_CHECK(rowBytes >= width * 4 && static_cast<int64_t>(rowBytes) * height <= capacity);
      FUZZ_CHECK(buffer.back() == 0x5A);
    }
  }
  std::remove(InputPath().c_str());
  return 0;
}
