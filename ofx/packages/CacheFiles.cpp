#include "ofx/packages/CacheFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/WholeFile.h"

namespace kavo::pendrel::OFX {

namespace {

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

bool ReadSmallFile(const std::string& path, std::uintmax_t maxBytes, std::string& text, bool& missing) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  missing = fd < 0 && errno == ENOENT;
  if (fd < 0) return false;
  struct stat status {};
  bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
            static_cast<std::uintmax_t>(status.st_size) <= maxBytes;
  if (ok) {
    // One byte more than the size shows a file that grew meanwhile.
    text.resize(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t used = 0;
    while (used < text.size()) {
      const ssize_t got = ::read(fd, &text[used], text.size() - used);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      used += static_cast<std::size_t>(got);
      // A short read of a regular file is its end.
      if (used < text.size()) break;
    }
    ok = used <= maxBytes;
    text.resize(used);
  }
  ::close(fd);
  return ok;
}

bool CreateCacheFile(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, text);
  if (::close(fd) != 0 || !ok) {
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

bool ReplaceCacheFile(const std::string& path, const std::string& text) {
  return kavo::platform::WriteWholeFile(path, text, 0644).written;
}

}  // namespace kavo::pendrel::OFX
