#pragma once
// A BMP file cut short decodes without an error: Qt's reader draws the
// rows it has and leaves the rest undefined. The pixel rows its header
// promises are measured against the file here, so that such a file is
// refused.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kavo::project {

// True, with `reason` set, when the bytes start as an uncompressed BMP
// whose pixel rows run past the file's `fileSize` bytes. `header` holds at
// least the file's first 34 bytes. Other bytes (and run-length BMPs): false.
bool BmpCutShort(const uint8_t* header, size_t headerSize, uint64_t fileSize, std::string* reason);

}  // namespace kavo::project
