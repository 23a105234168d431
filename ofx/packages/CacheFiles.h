#pragma once
// Reading and writing the host's small cache files (package and descriptor
// caches): a file is read whole or not at all, and written so that a reader
// never takes a half-written file for a valid one.
#include <chrono>
#include <cstdint>
#include <string>

namespace kavo::pendrel::OFX {

// The generation of what this host records in its cache files. Raised when
// the host comes to accept plug-ins an earlier one refused, so that a file
// an earlier host wrote (an older value, or none) is not trusted: the
// binary is opened and its plug-ins described again.
constexpr int64_t kOFXHostCacheVersion = 2;

// Which file a path named and how it stood: a file replaced whole is
// another inode, one written in place another size or time.
struct CacheFileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = -1;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  bool operator==(const CacheFileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedNs == other.modifiedNs && changedNs == other.changedNs;
  }
};

// False when there is no regular file at `path`.
bool StatCacheFile(const std::string& path, CacheFileIdentity& identity);

// The whole of a regular file of at most `maxBytes`. `missing`: there is no
// such file. `identity`, when given: the file that was read (reset when
// nothing was).
bool ReadSmallFile(const std::string& path, std::uintmax_t maxBytes, std::string& text, bool& missing,
                   CacheFileIdentity* identity = nullptr);

// A new file, written by one call. A process that dies meanwhile leaves it
// empty or cut short, which never reads as valid (unless the cut keeps every
// value). False when the file exists: that one is replaced whole instead.
bool CreateCacheFile(const std::string& path, const std::string& text);

// Writes `path` whole (a new file renamed over it), never through a link.
bool ReplaceCacheFile(const std::string& path, const std::string& text);

// How long a process waits for another that is asking a plug-in binary the
// same cache file records; then it asks the binary itself.
constexpr std::chrono::milliseconds kCacheLockWait{30000};

// The lock of one cache file, held by the process that keeps a crash marker
// in it, from the marker to the answer that replaces it. Processes started
// together thus tell a marker of one still running (the lock is held) from
// one a crash left (the system released the lock with the process). An
// advisory lock (flock) on a file of its own beside the cache file, which
// is replaced whole and so cannot carry one.
class CacheFileLock {
 public:
  enum class State {
    // No cache file, or no lock file can be made there: nothing to guard,
    // as nothing can be written either.
    None,
    Held,
    // Another process held it for the whole wait.
    Busy,
  };

  CacheFileLock() = default;
  // Waits at most `wait` for the lock of `cacheFile`.
  CacheFileLock(const std::string& cacheFile, std::chrono::milliseconds wait);
  ~CacheFileLock();
  CacheFileLock(CacheFileLock&& other) noexcept;
  CacheFileLock& operator=(CacheFileLock&& other) noexcept;
  CacheFileLock(const CacheFileLock&) = delete;
  CacheFileLock& operator=(const CacheFileLock&) = delete;

  State GetState() const { return state_; }
  bool Busy() const { return state_ == State::Busy; }
  // Another process held it when this one first asked.
  bool Waited() const { return waited_; }
  void Release();

 private:
  int fd_ = -1;
  State state_ = State::None;
  bool waited_ = false;
};

// 64-bit FNV-1a: stable across builds and runs, unlike std::hash.
uint64_t CacheNameHash(const std::string& text);

// The lock file of a cache file: its name and ".lock", or a hash of the
// name where that would be too long for the file system.
std::string CacheLockFile(const std::string& cacheFile);

}  // namespace kavo::pendrel::OFX
