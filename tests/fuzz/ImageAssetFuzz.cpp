// The project stand-in's image reader over any file: an asset that reports
// itself available has a usable size, and every buffer it hands over holds
// the rows it describes, within the limits asked for.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "siblings/project/assets/ImageAsset.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace kavo::project;

namespace {

const std::wstring& InputPath() {
  static const std::wstring path = [] {
    const char* dir = std::getenv("TMPDIR");
    const std::string narrow =
        std::string(dir && *dir ? dir : "/tmp") + "/pendrel-image-fuzz-" + std::to_string(getpid());
    return std::wstring(narrow.begin(), narrow.end());
  }();
  return path;
}

std::string Narrow(const std::wstring& wide) { return std::string(wide.begin(), wide.end()); }

// Pixels small enough to decode within the fuzzer's memory.
constexpr int64_t kDecodeBudget = int64_t{1} << 22;

}  // namespace

PENDREL_FUZZ_TARGET(image_asset) {
  {
    std::FILE* file = std::fopen(Narrow(InputPath()).c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  const auto asset = ImageAsset::Create(InputPath());
  FUZZ_CHECK(asset);
  if (!asset->IsAvailable()) {
    FUZZ_CHECK(asset->Status() == ImageAssetStatus_Offline);
    FUZZ_CHECK(asset->GetPixels(ZyChannelDataType_UInt8, 0, 0, false).status != ImagePixels_Read);
    std::remove(Narrow(InputPath()).c_str());
    return 0;
  }
  FUZZ_CHECK(asset->Width() > 0 && asset->Height() > 0);
  const int64_t area = static_cast<int64_t>(asset->Width()) * asset->Height();
  FUZZ_CHECK(area <= ImageAsset::kMaxPixelCount);
  if (area <= kDecodeBudget) {
    const int channels = asset->PixelChannelOrder() <= ZyChannelOrder_RGB ? 3 : 4;
    for (int type : {ZyChannelDataType_UInt8, ZyChannelDataType_Float16, ZyChannelDataType_Float32}) {
      for (int limit : {0, 16}) {
        const ImageAsset::PixelBuffer buffer = asset->GetPixels(type, limit, limit, false);
        if (buffer.status != ImagePixels_Read) continue;
        FUZZ_CHECK(buffer.width > 0 && buffer.height > 0 && buffer.pixels);
        if (limit > 0) FUZZ_CHECK(buffer.width <= limit && buffer.height <= limit);
        FUZZ_CHECK(buffer.dataType == type && buffer.channelOrder == asset->PixelChannelOrder());
        const int element = type == ZyChannelDataType_UInt8 ? 1 : type == ZyChannelDataType_Float16 ? 2 : 4;
        FUZZ_CHECK(buffer.rowBytes >= buffer.width * channels * element);
        FUZZ_CHECK(static_cast<int64_t>(buffer.rowBytes) * buffer.height <= buffer.byteSize);
        // Every byte described is readable (ASan checks the last one).
        volatile uint8_t last = buffer.pixels[static_cast<size_t>(buffer.byteSize - 1)];
        (void)last;
      }
    }
  }
  std::remove(Narrow(InputPath()).c_str());
  return 0;
}
