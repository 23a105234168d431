// Fuzz target: the OpenFX descriptor cache files, read back from the
// program-data folder where anything may have changed them. The parser never
// throws, accepts older files only when they support nothing, and what it
// accepts is written back to the same values.
#include <string>

#include "ofx/plugin/DescriptorCache.h"
#include "tests/fuzz/FuzzTarget.h"

namespace OFX = kavo::pendrel::OFX;

namespace {

bool Plain(const std::wstring& text) {
  for (wchar_t c : text)
    if (c < 0x20 || c == 0xFFFD) return false;
  return true;
}

}  // namespace

PENDREL_FUZZ_TARGET(ofx_descriptor_cache) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  OFX::DescriptorCacheContents contents;
  if (!OFX::ParseDescriptorCache(text, contents)) return 0;
  FUZZ_CHECK(contents.version <= 2);
  FUZZ_CHECK(contents.hostCacheVersion >= 0);
  FUZZ_CHECK(contents.version == 2 || !(contents.supportsTransitions || contents.supportsCompositionEffects ||
                                        contents.supportsTimelineEffects));

  OFX::DescriptorCacheRecord record;
  record.majorVersion = contents.majorVersion;
  record.minorVersion = contents.minorVersion;
  record.modifiedTime = contents.modifiedTime;
  record.size = contents.size < 0 ? 0 : contents.size;
  record.supportsTransitions = contents.supportsTransitions;
  record.supportsCompositionEffects = contents.supportsCompositionEffects;
  record.supportsTimelineEffects = contents.supportsTimelineEffects;
  record.categoryPath = contents.categoryPath;
  record.displayName = contents.displayName;
  record.keywords = contents.keywords;
  record.hostCacheVersion = contents.hostCacheVersion;
  OFX::DescriptorCacheContents again;
  FUZZ_CHECK(OFX::ParseDescriptorCache(OFX::FormatDescriptorCache(record), again));
  FUZZ_CHECK(again.majorVersion == contents.majorVersion);
  FUZZ_CHECK(again.minorVersion == contents.minorVersion);
  FUZZ_CHECK(again.modifiedTime == contents.modifiedTime);
  FUZZ_CHECK(again.hostCacheVersion == contents.hostCacheVersion);
  FUZZ_CHECK(again.supportsTransitions == contents.supportsTransitions);
  FUZZ_CHECK(again.supportsCompositionEffects == contents.supportsCompositionEffects);
  FUZZ_CHECK(again.supportsTimelineEffects == contents.supportsTimelineEffects);
  // XML cannot carry every control character through a round trip.
  FUZZ_CHECK(!Plain(contents.displayName) || again.displayName == contents.displayName);
  FUZZ_CHECK(!Plain(contents.categoryPath) || again.categoryPath == contents.categoryPath);
  return 0;
}
