/*
 * Implements the POSIX file work behind the cache files: reads that take a whole file within a
 * size limit, exclusive creation and whole replacement of cache text, a stable name hash, and an
 * flock-based lock on a companion .lock file. The identity of a file records its device, inode,
 * size and nanosecond modification and change times, so a caller can later tell whether the same
 * file still stands. The lock constructor keeps retrying, with growing pauses, until it holds the
 * lock, the wait runs out, or locking proves unsupported. Moving a lock and Release hand over or
 * close the one descriptor that carries the lock.
 */
#include "ofx/packages/CacheFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <thread>

#include "platform/files/WholeFile.h"

namespace kavo::pendrel::OFX {

namespace {

// Loops until every byte is written and retries an interrupted call; a write of zero bytes counts
// as failure, so the loop cannot spin.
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

CacheFileIdentity IdentityOf(const struct stat& status) {
  CacheFileIdentity identity;
  identity.device = static_cast<uint64_t>(status.st_dev);
  identity.inode = static_cast<uint64_t>(status.st_ino);
  identity.size = static_cast<int64_t>(status.st_size);
  // Nanoseconds are the seconds times 1e9 plus the nanosecond field, so two writes within one
  // second still differ.
  identity.modifiedNs = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  identity.changedNs = static_cast<int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
  return identity;
}

}  // namespace

bool StatCacheFile(const std::string& path, CacheFileIdentity& identity) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  identity = IdentityOf(status);
  return true;
}

bool ReadSmallFile(const std::string& path, std::uintmax_t maxBytes, std::string& text, bool& missing,
                   CacheFileIdentity* identity) {
  if (identity != nullptr) *identity = CacheFileIdentity();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Only ENOENT sets missing; a permission error, for example, returns false with missing left
  // false.
  missing = fd < 0 && errno == ENOENT;
  if (fd < 0) return false;
  struct stat status {};
  bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
            static_cast<std::uintmax_t>(status.st_size) <= maxBytes;
  if (ok && identity != nullptr) *identity = IdentityOf(status);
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
    // For example, a file stated at exactly maxBytes that has grown since yields maxBytes + 1
    // bytes here and fails.
    ok = used <= maxBytes;
    text.resize(used);
  }
  ::close(fd);
  return ok;
}

bool CreateCacheFile(const std::string& path, const std::string& text) {
  // O_EXCL makes the open fail when any file already stands at the path, so two processes never
  // both write a fresh file; if the write or the close fails, the partial file is removed.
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

uint64_t CacheNameHash(const std::string& text) {
  // These are the FNV-1a offset basis and prime; each byte is XORed in before the multiply.
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string CacheLockFile(const std::string& cacheFile) {
  if (cacheFile.empty()) return std::string();
  constexpr std::size_t kMaxName = 255;
  const std::size_t slash = cacheFile.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // A name of up to 250 bytes fits within 255 bytes once ".lock" is added. For example, a 300-byte
  // name keeps its first 233 bytes, then adds "-", 16 hex digits and ".lock", 255 bytes in all.
  if (cacheFile.size() - nameStart + 5 <= kMaxName) return cacheFile + ".lock";
  char hash[18];
  std::snprintf(hash, sizeof hash, "-%016" PRIx64, CacheNameHash(cacheFile.substr(nameStart)));
  return cacheFile.substr(0, nameStart + kMaxName - 5 - 17) + hash + ".lock";
}

CacheFileLock::CacheFileLock(const std::string& cacheFile, std::chrono::milliseconds wait) {
  const std::string path = CacheLockFile(cacheFile);
  if (path.empty()) return;
  // O_NOFOLLOW refuses a symbolic link as the lock file. The file is created when absent and is
  // never removed here, so every process locks the same inode.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    // Each attempt is non-blocking so that the total wait can be bounded by the deadline.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      state_ = State::Held;
      return;
    }
    if (errno == EINTR) continue;
    // A file system without locks: as without a lock file.
    const bool busy = errno == EWOULDBLOCK;
    waited_ = waited_ || busy;
    // Any error other than EWOULDBLOCK ends the wait at once with state None; contention ends it
    // with state Busy only once the deadline has passed.
    if (!busy || std::chrono::steady_clock::now() >= deadline) {
      ::close(fd_);
      fd_ = -1;
      state_ = busy ? State::Busy : State::None;
      return;
    }
    std::this_thread::sleep_for(pause);
    // The pauses run 1, 2, 4, 8, 16 and 32 ms, then stay at 50 ms.
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

CacheFileLock::~CacheFileLock() { Release(); }

// The moved-from lock keeps no descriptor and has state None, so its destructor releases nothing.
CacheFileLock::CacheFileLock(CacheFileLock&& other) noexcept
    : fd_(other.fd_), state_(other.state_), waited_(other.waited_) {
  other.fd_ = -1;
  other.state_ = State::None;
}

CacheFileLock& CacheFileLock::operator=(CacheFileLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    state_ = other.state_;
    waited_ = other.waited_;
    other.fd_ = -1;
    other.state_ = State::None;
  }
  return *this;
}

void CacheFileLock::Release() {
  // Closing the last descriptor of the file releases the lock.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // A Busy state survives Release, so a caller can still read it afterwards.
  if (state_ == State::Held) state_ = State::None;
}

}  // namespace kavo::pendrel::OFX
