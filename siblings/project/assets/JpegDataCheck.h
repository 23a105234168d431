#pragma once
// A JPEG whose scan data is damaged (bytes zeroed, a scan cut and closed
// with an end-of-image marker, a marker inside the scan) decodes without an
// error: libjpeg warns "Corrupt JPEG data: ..." and fills what it could not
// read with grey, which Qt passes on as a log message only. The scan is
// decoded here at an eighth of the size (the entropy decoding, where such
// damage shows, in full), so that such a file is refused with libjpeg's
// own words.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kavo::project {

// True, with `reason` set to libjpeg's first warning, when the JPEG's data
// is damaged. Bytes that are no JPEG, or that libjpeg refuses with an error
// (the caller's reader then says why): false.
bool JpegDataDamaged(const uint8_t* data, size_t size, std::string* reason);
// The same for a whole file by its descriptor, read without moving its
// offset.
bool JpegFileDataDamaged(int fd, std::string* reason);

}  // namespace kavo::project
