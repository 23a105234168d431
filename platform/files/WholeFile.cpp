#include "platform/files/WholeFile.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kavo::platform {

namespace {

// Named temporaries being written, for a signal handler to remove: a fixed
// table, since a handler may neither allocate nor lock. A slot is read by
// the handler only once it holds a whole name of a file that was created.
struct PendingTemporary {
  std::atomic<int> state{0};  // 0 free, 1 taken by a writer, 2 names a file
  char path[PATH_MAX];
};
constexpr int kPendingTemporaries = 16;
PendingTemporary gPendingTemporaries[kPendingTemporaries];

std::atomic<bool> gNamedTemporariesOnly{false};

PendingTemporary* TakePendingSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return nullptr;
  for (PendingTemporary& slot : gPendingTemporaries) {
    int expected = 0;
    if (slot.state.compare_exchange_strong(expected, 1)) {
      std::memcpy(slot.path, path.c_str(), path.size() + 1);
      return &slot;
    }
  }
  return nullptr;  // more writers than slots: this one goes unguarded
}

// A temporary that is closed, and removed unless it was renamed into place.
struct WholeFileTemporary {
  int fd = -1;
  std::string name;  // empty while the file has no name
  PendingTemporary* slot = nullptr;
  bool renamed = false;

  // `path` was just created: from now on a handler may remove it.
  void Named(const std::string& path, PendingTemporary* taken) {
    name = path;
    slot = taken;
    if (slot != nullptr) slot->state.store(2);
  }
  void Release() {
    if (slot != nullptr) slot->state.store(0);
    slot = nullptr;
  }
  ~WholeFileTemporary() {
    if (fd >= 0) ::close(fd);
    if (!renamed && !name.empty()) ::unlink(name.c_str());
    Release();
  }
};

// Short, so that the folder's name limit is never near: ".pendrel-" and
// eight letters or digits.
std::string ShortRandomName() {
  static std::atomic<uint64_t> counter{0};
  unsigned char bytes[8] = {};
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t mix = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                   (static_cast<uint64_t>(::getpid()) << 20) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    for (unsigned char& b : bytes) {
      mix ^= mix >> 33;
      mix *= 0xFF51AFD7ED558CCDull;
      b = static_cast<unsigned char>(mix >> 56);
    }
  }
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".pendrel-";
  for (unsigned char b : bytes) name += kLetters[b % 36];
  return name;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string InFolder(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// An unnamed file is given its name through /proc; without /proc the
// temporaries are named from the start.
bool CanNameUnnamedFiles() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

WholeFileResult WholeFileFailed(int error) { return WholeFileResult{false, error}; }

// While it lives, a write to a pipe whose reader has gone fails with EPIPE
// on this thread instead of ending the process by SIGPIPE: the signal is
// blocked for this thread alone and, when the write raised it, taken back
// before the mask is restored. The process's disposition is not touched,
// and a SIGPIPE already pending stays pending.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    blocked_ = ::pthread_sigmask(SIG_BLOCK, &pipe_, &old_) == 0;
    sigset_t pending;
    pendingBefore_ = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  }
  ~PipeSignalHeld() {
    if (!blocked_) return;
    const int saved = errno;
    sigset_t pending;
    if (!pendingBefore_ && ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
      const timespec now{};
      while (::sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    errno = saved;
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool blocked_ = false;
  bool pendingBefore_ = false;
};

// The bytes straight into a device or a pipe, as a shell's redirection
// puts them: a file there would take the node's name, and a reader waiting
// on the pipe would wait for ever. A pipe nobody reads is refused (ENXIO)
// rather than waited on; one whose reader leaves early fails with EPIPE.
WholeFileResult WriteInPlace(const std::string& path, const std::function<bool(int fd)>& fill) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return WholeFileFailed(errno);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    return WholeFileFailed(error);
  }
  bool written = false;
  int error = 0;
  {
    const PipeSignalHeld held;
    errno = 0;
    written = fill(fd);
    error = errno;
  }
  ::close(fd);
  return written ? WholeFileResult{true, 0} : WholeFileFailed(error);
}

// The bytes through our own descriptor `fd`, at its offset, as the shell
// that opened it expects (a name in /proc/self/fd leads to the file itself,
// which replacing would cut from the descriptor).
WholeFileResult WriteThroughDescriptor(int fd, const std::function<bool(int fd)>& fill) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return WholeFileFailed(errno);
  bool written = false;
  int error = 0;
  {
    const PipeSignalHeld held;
    errno = 0;
    written = fill(copy);
    error = errno;
  }
  if (::close(copy) != 0 && written) return WholeFileFailed(errno);
  return written ? WholeFileResult{true, 0} : WholeFileFailed(error);
}

// The descriptor number of a name of our /proc/<pid>/fd folder (reached
// through /proc/self, /proc/thread-self or /dev/fd), else -1.
int OwnDescriptorNamed(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 >= path.size()) return -1;
  const std::string number = path.substr(slash + 1);
  if (number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) return -1;
  char folder[PATH_MAX];
  if (!::realpath(path.substr(0, slash == 0 ? 1 : slash).c_str(), folder)) return -1;
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/";
  const std::string at(folder);
  const bool ours = at == own + "fd" ||
                    (at.rfind(own + "task/", 0) == 0 && at.size() > 3 && at.compare(at.size() - 3, 3, "/fd") == 0);
  return ours ? std::stoi(number) : -1;
}

}  // namespace

int DescriptorBehind(const std::string& path) {
  std::string at = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat named {};
    if (::lstat(at.c_str(), &named) != 0 || !S_ISLNK(named.st_mode)) return -1;
    const int fd = OwnDescriptorNamed(at);
    if (fd >= 0) return ::fcntl(fd, F_GETFD) >= 0 ? fd : -1;
    char target[PATH_MAX];
    const ssize_t length = ::readlink(at.c_str(), target, sizeof target - 1);
    if (length <= 0) return -1;
    const std::string next(target, static_cast<size_t>(length));
    at = next[0] == '/' ? next : InFolder(FolderOf(at), next);
  }
  return -1;
}

bool WriteAllBytes(int fd, const void* bytes, size_t size) {
  const auto* p = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

WholeFileResult WriteWholeFile(const std::string& path, const std::function<bool(int fd)>& fill,
                               mode_t newFileMode) {
  return WriteWholeFileWhen(path, fill, nullptr, newFileMode);
}

WholeFileResult WriteWholeFileWhen(const std::string& path, const std::function<bool(int fd)>& fill,
                                   const std::function<bool()>& commit, mode_t newFileMode) {
  const auto withheld = [] {
    WholeFileResult result;
    result.withheld = true;
    return result;
  };
  struct stat target {};
  const bool exists = ::lstat(path.c_str(), &target) == 0;
  // A name too long, a folder that cannot be searched: said before any
  // work is done.
  if (!exists && errno != ENOENT) return WholeFileFailed(errno);
  if (exists && S_ISDIR(target.st_mode)) return WholeFileFailed(EISDIR);
  if (exists && (S_ISCHR(target.st_mode) || S_ISBLK(target.st_mode) || S_ISFIFO(target.st_mode))) {
    // Bytes in place cannot be taken back: the go-ahead comes first.
    if (commit && !commit()) return withheld();
    return WriteInPlace(path, fill);
  }
  // A link to a device or a pipe (/dev/stdout, /proc/self/fd/1) is written
  // through like what it names; a link to a socket is refused like one. A
  // link to a regular file through one of our descriptors is written
  // through the descriptor.
  struct stat linked {};
  if (exists && S_ISLNK(target.st_mode) && ::stat(path.c_str(), &linked) == 0) {
    const int descriptor = S_ISREG(linked.st_mode) ? DescriptorBehind(path) : -1;
    if (descriptor >= 0) {
      if (commit && !commit()) return withheld();
      return WriteThroughDescriptor(descriptor, fill);
    }
    if (S_ISCHR(linked.st_mode) || S_ISBLK(linked.st_mode) || S_ISFIFO(linked.st_mode)) {
      if (commit && !commit()) return withheld();
      return WriteInPlace(path, fill);
    }
    if (S_ISSOCK(linked.st_mode)) return WholeFileFailed(ENXIO);
  }
  // A socket takes no bytes by its name (open says so too).
  if (exists && S_ISSOCK(target.st_mode)) return WholeFileFailed(ENXIO);
  const bool keepMode = exists && S_ISREG(target.st_mode);
  if (keepMode && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 &&
      (errno == EACCES || errno == EPERM || errno == EROFS))
    return WholeFileFailed(errno);

  const std::string folder = FolderOf(path);
  WholeFileTemporary temporary;
  if (!gNamedTemporariesOnly.load() && CanNameUnnamedFiles())
    temporary.fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, newFileMode);
  const bool unnamed = temporary.fd >= 0;
  for (int attempt = 0; !unnamed && temporary.fd < 0; ++attempt) {
    const std::string name = InFolder(folder, ShortRandomName());
    PendingTemporary* slot = TakePendingSlot(name);
    temporary.fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, newFileMode);
    if (temporary.fd >= 0) {
      temporary.Named(name, slot);
      break;
    }
    const int error = errno;
    if (slot != nullptr) slot->state.store(0);
    if (error != EEXIST || attempt >= 100) return WholeFileFailed(error);
  }

  errno = 0;
  if (!fill(temporary.fd)) return WholeFileFailed(errno);
  if (keepMode) {
    // The group only where the user may give it; the permissions always,
    // without set-id bits, which the old file's owner gave, not ours.
    if (target.st_gid != ::getegid()) (void)::fchown(temporary.fd, static_cast<uid_t>(-1), target.st_gid);
    if (::fchmod(temporary.fd, target.st_mode & 0777) != 0) return WholeFileFailed(errno);
  }
  if (::fsync(temporary.fd) != 0) return WholeFileFailed(errno);

  if (unnamed) {
    // linkat cannot replace a name: a short name of its own first, then
    // renamed over the target like a named temporary.
    const std::string self = "/proc/self/fd/" + std::to_string(temporary.fd);
    for (int attempt = 0;; ++attempt) {
      const std::string name = InFolder(folder, ShortRandomName());
      PendingTemporary* slot = TakePendingSlot(name);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temporary.Named(name, slot);
        break;
      }
      const int error = errno;
      if (slot != nullptr) slot->state.store(0);
      if (error != EEXIST || attempt >= 100) return WholeFileFailed(error);
    }
  }
  const int fd = temporary.fd;
  temporary.fd = -1;
  if (::close(fd) != 0) return WholeFileFailed(errno);
  if (commit && !commit()) return withheld();
  if (::rename(temporary.name.c_str(), path.c_str()) != 0) return WholeFileFailed(errno);
  temporary.renamed = true;
  temporary.Release();
  return WholeFileResult{true, 0};
}

WholeFileResult WriteWholeFile(const std::string& path, const std::string& bytes, mode_t newFileMode) {
  return WriteWholeFile(
      path, [&](int fd) { return WriteAllBytes(fd, bytes.data(), bytes.size()); }, newFileMode);
}

void RemovePendingTemporaries() noexcept {
  for (PendingTemporary& slot : gPendingTemporaries)
    if (slot.state.load() == 2) ::unlink(slot.path);
}

void UseNamedTemporariesOnly(bool named) { gNamedTemporariesOnly.store(named); }

}  // namespace kavo::platform
