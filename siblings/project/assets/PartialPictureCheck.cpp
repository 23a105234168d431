/*
 * Decides whether a picture file would be read only in part, picking a check by the format name a
 * reader reported: JPEG by descriptor, GIF from the whole file, BMP from its first 64 bytes and
 * its size. Reads use pread, so the file's offset does not move.
 */
#include "siblings/project/assets/PartialPictureCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "siblings/project/assets/BmpCheck.h"
#include "siblings/project/assets/GifCheck.h"
#include "siblings/project/assets/JpegDataCheck.h"

namespace kavo::project {

std::vector<uint8_t> ReadFileStart(int fd, size_t limit) {
  std::vector<uint8_t> bytes(limit);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    // A read interrupted by a signal is retried; an error or the end of the file stops the loop
    // with the bytes read so far.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

std::string PictureReadInPart(int fd, const std::string& format) {
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::string();
  const auto size = static_cast<uint64_t>(info.st_size);
  std::string reason;
  if (format == "jpeg" || format == "jpg") {
    if (JpegFileDataDamaged(fd, &reason)) return reason;
  } else if (format == "gif") {
    const std::vector<uint8_t> bytes = ReadFileStart(fd, static_cast<size_t>(size));
    if (GifCutShort(bytes.data(), bytes.size())) return kGifCutShort;
  } else if (format == "bmp") {
    const std::vector<uint8_t> head = ReadFileStart(fd, 64);
    if (BmpCutShort(head.data(), head.size(), size, &reason)) return reason;
  }
  return std::string();
}

}  // namespace kavo::project
