// Fuzz target: the OpenFX package cache files, read back from the
// program-data folder where anything may have changed them. The parser
// never throws, accepts only in-range numbers, and what it accepts is written
// back to the same values. The quick reader agrees with the XML document.
#include <string>

#include "ofx/packages/OFXPackageCache.h"
#include "tests/fuzz/FuzzTarget.h"

namespace OFX = kavo::pendrel::OFX;

PENDREL_FUZZ_TARGET(ofx_package_cache) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  OFX::PackageCacheContents contents;
  // The quick reader never accepts what the document reader would not, nor
  // reads it differently.
  OFX::PackageCacheContents quick;
  if (OFX::ParseOFXPackageCacheQuick(text, quick)) {
    OFX::PackageCacheContents document;
    FUZZ_CHECK(OFX::ParseOFXPackageCacheDocument(text, document));
    FUZZ_CHECK(quick.path == document.path);
    FUZZ_CHECK(quick.modifiedTime == document.modifiedTime);
    FUZZ_CHECK(quick.size == document.size);
    FUZZ_CHECK(quick.compatiblePluginCount == document.compatiblePluginCount);
    FUZZ_CHECK(quick.hostCacheVersion == document.hostCacheVersion);
  }
  if (!OFX::ParseOFXPackageCache(text, contents)) return 0;
  FUZZ_CHECK(contents.compatiblePluginCount >= 0 && contents.compatiblePluginCount <= OFX::kMaxPluginsPerBinary);
  FUZZ_CHECK(contents.size >= 0);
  FUZZ_CHECK(contents.hostCacheVersion >= 0);

  OFX::PackageCacheRecord record;
  record.bundlePath = contents.path;
  record.modifiedTime = contents.modifiedTime;
  record.size = contents.size;
  record.compatiblePluginCount = contents.compatiblePluginCount;
  record.hostCacheVersion = contents.hostCacheVersion;
  OFX::PackageCacheContents again;
  FUZZ_CHECK(OFX::ParseOFXPackageCache(OFX::FormatOFXPackageCache(record), again));
  // XML cannot carry every control character through a round trip.
  bool plainPath = true;
  for (wchar_t c : contents.path) plainPath = plainPath && c >= 0x20;
  FUZZ_CHECK(!plainPath || again.path == contents.path);
  FUZZ_CHECK(again.modifiedTime == contents.modifiedTime);
  FUZZ_CHECK(again.size == contents.size);
  FUZZ_CHECK(again.compatiblePluginCount == contents.compatiblePluginCount);
  FUZZ_CHECK(again.hostCacheVersion == contents.hostCacheVersion);
  return 0;
}
