#pragma once
// A GIF file cut short decodes without an error: Qt's reader leaves the
// rows it could not read transparent. Its blocks are walked here to the
// trailer, so that such a file is refused.
#include <cstddef>
#include <cstdint>

namespace kavo::project {

extern const char kGifCutShort[];

// True when the bytes start as a GIF and end before its trailer (a block
// runs past the end, or the last block is no trailer). Other bytes: false.
bool GifCutShort(const uint8_t* data, size_t size);

}  // namespace kavo::project
