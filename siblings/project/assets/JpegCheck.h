#pragma once
// A JPEG file cut short (a copy broken off, a download stopped) decodes
// without an error: libjpeg only warns "Premature end of JPEG file", which
// Qt passes on as a log message, and fills the missing rows with grey. The
// bytes are walked here instead, marker by marker, to their end-of-image
// marker, so that such a file is refused with the library's own words.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kavo::project {

// libjpeg's words for a file that ends before its end-of-image marker.
extern const char kJpegCutShort[];

// True when the bytes start as a JPEG (FF D8) and end before its
// end-of-image marker. Other bytes: false.
bool JpegCutShort(const uint8_t* data, size_t size);

// The same for a file, read in pieces from its start (by `fd` without
// moving its offset); false when it cannot be read (the reader says why).
bool JpegFileCutShort(const std::string& path);
bool JpegFileCutShort(int fd);

}  // namespace kavo::project
