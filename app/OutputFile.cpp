#include "app/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/JobError.h"

namespace pendrel::host {

bool WriteAll(int fd, const void* bytes, size_t size) {
  const auto* p = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void WriteNewFile(const std::string& job, const std::string& path, const std::function<bool(int fd)>& write) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::string name = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(name.data());  // O_CREAT | O_EXCL, mode 0600
  if (fd < 0) throw JobError(job + ": cannot write " + path + ": " + std::strerror(errno), 1);
  struct Temporary {
    int fd;
    const std::string& name;
    bool keep = false;
    ~Temporary() {
      if (fd >= 0) ::close(fd);
      if (!keep) ::unlink(name.c_str());
    }
  } temporary{fd, name};

  const bool written = write(fd);
  // The permissions a newly created file gets, rather than mkstemp's 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (!written || ::fchmod(fd, 0666 & ~mask) != 0 || ::fsync(fd) != 0)
    throw JobError(job + ": cannot write " + path, 1);
  ::close(fd);
  temporary.fd = -1;
  if (::rename(name.c_str(), path.c_str()) != 0)
    throw JobError(job + ": cannot write " + path + ": " + std::strerror(errno), 1);
  temporary.keep = true;
}

}  // namespace pendrel::host
