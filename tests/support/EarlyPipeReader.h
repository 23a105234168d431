#pragma once
// The read end of a named pipe that takes a few bytes and leaves, as
// `head -c` does. It gives up after its patience, so a writer that never
// writes fails the test instead of hanging it.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace pendrel::test {

class EarlyPipeReader {
 public:
  // Opened before the writer: a writer's open then finds a reader. Not
  // inherited by child processes (a host's own read end would keep the pipe
  // open).
  EarlyPipeReader(const std::string& fifo, size_t count,
                  std::chrono::milliseconds patience = std::chrono::seconds(60))
      : fd_(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    if (fd_ < 0) return;
    thread_ = std::thread([this, count, patience] {
      const auto deadline = std::chrono::steady_clock::now() + patience;
      char got[256];
      size_t have = 0;
      while (have < count && std::chrono::steady_clock::now() < deadline) {
        const size_t want = count - have < sizeof got ? count - have : sizeof got;
        const ssize_t n = ::read(fd_, got, want);
        if (n > 0)
          have += static_cast<size_t>(n);
        else
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      got_ = have >= count;
      ::close(fd_);
    });
  }
  ~EarlyPipeReader() { Join(); }
  EarlyPipeReader(const EarlyPipeReader&) = delete;
  EarlyPipeReader& operator=(const EarlyPipeReader&) = delete;

  bool Opened() const { return fd_ >= 0; }
  // Waits for the reader to leave; whether it took its bytes.
  bool Join() {
    if (thread_.joinable()) thread_.join();
    return got_;
  }

 private:
  int fd_;
  std::thread thread_;
  bool got_ = false;
};

}  // namespace pendrel::test
