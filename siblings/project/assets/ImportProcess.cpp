#include "siblings/project/assets/ImportProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

namespace kavo::project {

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
// A child that uses fewer than kStallTicks of user time (a hundredth of a
// second each) in kStallSeconds, or four times as much system time as
// user time, without growing, is blocked, not reading.
constexpr double kStallSeconds = 2.0;
constexpr long long kStallTicks = 3;

// Field `index` of /proc/<pid>/statm (0: size, 1: resident), in bytes; 0
// when it cannot be read.
uint64_t StatmBytes(pid_t pid, int index) {
  char path[64];
  std::snprintf(path, sizeof path, pid ? "/proc/%d/statm" : "/proc/self/statm", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[256];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return 0;
  text[got] = '\0';
  unsigned long long fields[2] = {0, 0};
  if (std::sscanf(text, "%llu %llu", &fields[0], &fields[1]) != 2) return 0;
  return fields[index] * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

// The CPU time the process has used in user and in system mode, in clock
// ticks; false when unknown. A reader at work spends user time; a process
// blocked on a lock spends none, one spinning on a lock with system calls
// (the sanitizers' locks) mostly system time.
bool CpuTicks(pid_t pid, long long* user, long long* system) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[1024];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return false;
  text[got] = '\0';
  // After the command's closing parenthesis: state, then fields 4 to 13,
  // then user and system time.
  const char* after = std::strrchr(text, ')');
  unsigned long long u = 0, s = 0;
  if (!after || std::sscanf(after + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &u, &s) != 2)
    return false;
  *user = static_cast<long long>(u);
  *system = static_cast<long long>(s);
  return true;
}

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", s);
  return text;
}

// The child's side: bounds set, the work done, no exit handlers run (they
// belong to the parent: its buffered output, its leak check).
[[noreturn]] void RunChild(const std::function<bool(int)>& work, const ImportBounds& bounds, int fd, int done) {
  // A crashing reader's report is no concern of the terminal.
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) ::dup2(null, STDERR_FILENO);
  const uint64_t size = StatmBytes(0, 0);
  if (size) {
    const rlimit space{size + bounds.memoryBytes, size + bounds.memoryBytes};
    ::setrlimit(RLIMIT_AS, &space);
  }
  const rlim_t cpu = static_cast<rlim_t>(std::ceil(bounds.seconds));
  const rlimit time{cpu, cpu + 1};
  ::setrlimit(RLIMIT_CPU, &time);
  bool finished = false;
  try {
    finished = work(fd);
  } catch (...) {
  }
  if (finished) {
    const char byte = 1;
    while (::write(done, &byte, 1) < 0 && errno == EINTR) {
    }
  }
  ::_exit(finished ? 0 : 3);
}

}  // namespace

ImportBounds ImportBoundsForFile(uint64_t fileSize) {
  ImportBounds bounds;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const uint64_t half = pages > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)) / 2
                                  : UINT64_MAX;
  const uint64_t scaled = fileSize > UINT64_MAX / 32 ? UINT64_MAX : fileSize * 32;
  bounds.memoryBytes = std::max<uint64_t>(1024 * kMiB, std::min(scaled, half));
  bounds.seconds = 10.0 + static_cast<double>(fileSize) / kMiB * 0.5;
  return bounds;
}

ImportAnswer::~ImportAnswer() {
  if (mapped_) ::munmap(data_, size_);
}

class ImportAnswerSetter {
 public:
  // False when the file cannot be mapped.
  static bool Map(ImportAnswer& answer, int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size < 0) return false;
    answer.size_ = static_cast<size_t>(info.st_size);
    if (answer.size_ == 0) return true;
    void* at = ::mmap(nullptr, answer.size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (at == MAP_FAILED) return false;
    answer.data_ = static_cast<uint8_t*>(at);
    answer.mapped_ = true;
    return true;
  }
};

namespace {

enum class Attempt { kDone, kFailed, kStalled };

// One child. kStalled: it used no CPU time for a while without finishing,
// blocked on a lock another thread of ours held as it was forked (the
// readers never wait on anything else).
Attempt RunAttempt(const std::function<bool(int fd)>& work, const ImportBounds& bounds,
                   const std::function<void(const ImportAnswer&)>& use, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return Attempt::kFailed;
  };
  const int memory = ::memfd_create("pendrel-import", MFD_CLOEXEC);
  if (memory < 0) return fail(std::string("cannot make room for the import's answer: ") + std::strerror(errno));
  // The child says it is done by a byte, before the system takes its
  // memory down: the answer is read meanwhile.
  int done[2];
  if (::pipe2(done, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(memory);
    return fail(std::string("cannot start the import process: ") + std::strerror(errno));
  }
  // The child starts with our pages; it is judged on what it adds.
  const uint64_t baseline = StatmBytes(0, 1);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(memory);
    ::close(done[0]);
    ::close(done[1]);
    return fail(std::string("cannot start the import process: ") + std::strerror(errno));
  }
  if (pid == 0) {
    ::close(done[0]);
    RunChild(work, bounds, memory, done[1]);
  }
  ::close(done[1]);

  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  enum { kRunning, kTime, kMemory, kStalled } stopped = kRunning;
  long long windowUser = -1, windowSystem = 0;
  uint64_t windowResident = 0;
  auto windowStart = start;
  int status = 0;
  bool reaped = false, finished = false;
  for (;;) {
    char byte = 0;
    if (stopped == kRunning && ::read(done[0], &byte, 1) == 1) {
      finished = true;
      break;
    }
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid || (ended < 0 && errno != EINTR)) {
      reaped = ended == pid;
      if (!reaped) status = 0;
      break;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (stopped == kRunning) {
      // Judged a window at a time: a few ticks of user time in one means
      // it is blocked, not reading.
      const auto now = std::chrono::steady_clock::now();
      const uint64_t resident = StatmBytes(pid, 1);
      long long user = 0, system = 0;
      bool stalled = false;
      if (CpuTicks(pid, &user, &system)) {
        if (windowUser < 0) {
          windowUser = user;
          windowSystem = system;
          windowResident = resident;
          windowStart = now;
        } else if (std::chrono::duration<double>(now - windowStart).count() > kStallSeconds) {
          const long long userSpent = user - windowUser, systemSpent = system - windowSystem;
          // Neither reading nor growing: blocked, or spinning on a lock.
          stalled = (userSpent < kStallTicks || userSpent * 4 < systemSpent) &&
                    resident <= windowResident + (uint64_t{16} << 20);
          windowUser = user;
          windowSystem = system;
          windowResident = resident;
          windowStart = now;
        }
      }
      if (elapsed > bounds.seconds) stopped = kTime;
      else if (baseline && resident > baseline + bounds.memoryBytes) stopped = kMemory;
      else if (stalled) stopped = kStalled;
      if (stopped != kRunning) ::kill(pid, SIGKILL);
    }
    // Woken as the child is done or ends; between, its size is looked at.
    pollfd wait[2] = {{done[0], POLLIN, 0}, {pidfd, POLLIN, 0}};
    ::poll(wait, pidfd >= 0 ? 2 : 1, pidfd >= 0 ? 20 : 2);
  }
  ::close(done[0]);
  if (pidfd >= 0) ::close(pidfd);
  // Taken down in the background of the reading; reaped at the end.
  auto reap = [&] {
    if (reaped) return;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    reaped = true;
  };
  if (finished) {
    ImportAnswer answer;
    const bool mapped = ImportAnswerSetter::Map(answer, memory);
    ::close(memory);
    if (!mapped) {
      reap();
      return fail("cannot read the import's answer");
    }
    use(answer);
    // The system takes a large child down for a while: reaped aside.
    if (!reaped) std::thread([pid] {
        int ignored = 0;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
      }).detach();
    return Attempt::kDone;
  }
  reap();
  if (stopped == kStalled) {
    ::close(memory);
    return Attempt::kStalled;
  }

  const std::string memoryBound = std::to_string(bounds.memoryBytes / kMiB) + " MiB";
  std::string why;
  if (stopped == kTime || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU))
    why = "its reader ran longer than an import may (" + Seconds(bounds.seconds) + " s) and was stopped";
  else if (stopped == kMemory)
    why = "its reader needed more memory than an import may use (" + memoryBound + ") and was stopped";
  else if (WIFSIGNALED(status))
    why = std::string("its reader crashed (") + ::strsignal(WTERMSIG(status)) + ")";
  else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    why = "its reader failed (exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
          "; it may have run out of the " + memoryBound + " an import may use)";
  ::close(memory);
  if (why.empty()) why = "its reader ended without an answer";
  return fail("Damaged model: " + why);
}

}  // namespace

bool RunBoundedImport(const std::function<bool(int fd)>& work, const ImportBounds& bounds,
                      const std::function<void(const ImportAnswer&)>& use, std::string* error) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    switch (RunAttempt(work, bounds, use, error)) {
      case Attempt::kDone: return true;
      case Attempt::kFailed: return false;
      case Attempt::kStalled: break;  // forked at an unlucky moment: again
    }
  }
  if (error) *error = "the import process stopped without using any time, three times";
  return false;
}

}  // namespace kavo::project
