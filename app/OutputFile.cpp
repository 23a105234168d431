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

void RefuseFolder(const std::string& job, const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw JobError(job + ": cannot write " + path + ": is a folder", 1);
}

namespace {

// The system's reason for the last failure, when it gave one.
std::string Reason(int error) { return error != 0 ? std::string(": ") + std::strerror(error) : std::string(); }

}  // namespace

void WriteNewFile(const std::string& job, const std::string& path, const std::function<bool(int fd)>& write) {
  namespace fs = std::filesystem;
  RefuseFolder(job, path);
  // A device cannot be replaced by a file (nor should it be, /dev/null
  // least of all): its bytes go straight to it.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw JobError(job + ": cannot write " + path + Reason(errno), 1);
    errno = 0;
    const bool written = write(fd);
    const int error = errno;
    ::close(fd);
    if (!written) throw JobError(job + ": cannot write " + path + Reason(error), 1);
    return;
  }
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

  errno = 0;
  const bool written = write(fd);
  if (!written) throw JobError(job + ": cannot write " + path + Reason(errno), 1);
  // The permissions a newly created file gets, rather than mkstemp's 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0 || ::fsync(fd) != 0)
    throw JobError(job + ": cannot write " + path + Reason(errno), 1);
  ::close(fd);
  temporary.fd = -1;
  if (::rename(name.c_str(), path.c_str()) != 0)
    throw JobError(job + ": cannot write " + path + ": " + std::strerror(errno), 1);
  temporary.keep = true;
}

}  // namespace pendrel::host
