#pragma once
// Pictures an image library reads only in part without failing: a JPEG
// whose scan data is damaged, a GIF or a BMP cut short. One check for a
// file of any of those kinds, so that every reader of pictures refuses
// them alike.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavo::project {

// Why the picture in the file open at `fd` would be read only in part, or
// empty when it is whole (or of another kind). `format` is the kind Qt's
// reader took it for ("jpeg", "gif", "bmp"...). The file's offset is not
// moved.
std::string PictureReadInPart(int fd, const std::string& format);

// Up to `limit` bytes from the start of the file open at `fd` (fewer where
// it ends or a read fails), read without moving its offset.
std::vector<uint8_t> ReadFileStart(int fd, size_t limit);

}  // namespace kavo::project
