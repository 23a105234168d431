#pragma once
// Reading and writing the host's small cache files (package and descriptor
// caches): a file is read whole or not at all, and written so that a reader
// never takes a half-written file for a valid one.
#include <cstdint>
#include <string>

namespace kavo::pendrel::OFX {

// The generation of what this host records in its cache files. Raised when
// the host comes to accept plug-ins an earlier one refused, so that a file
// an earlier host wrote (an older value, or none) is not trusted: the
// binary is opened and its plug-ins described again.
constexpr int64_t kOFXHostCacheVersion = 2;

// The whole of a regular file of at most `maxBytes`. `missing`: there is no
// such file.
bool ReadSmallFile(const std::string& path, std::uintmax_t maxBytes, std::string& text, bool& missing);

// A new file, written by one call. A process that dies meanwhile leaves it
// empty or cut short, which never reads as valid (unless the cut keeps every
// value). False when the file exists: that one is replaced whole instead.
bool CreateCacheFile(const std::string& path, const std::string& text);

// Writes `path` whole (a new file renamed over it), never through a link.
bool ReplaceCacheFile(const std::string& path, const std::string& text);

}  // namespace kavo::pendrel::OFX
