#pragma once
// Readers of outside files that we cannot make safe (Assimp's) run in a
// child process of our own: forked, with its address space, CPU time and
// wall time bounded, so that a file that crashes its reader, loops or asks
// for gigabytes costs a refusal, never the application.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kavo::project {

struct ImportBounds {
  uint64_t memoryBytes = 0;  // beyond what the process held when it forked
  double seconds = 0;        // wall and CPU time
};

// The bounds for a file of `fileSize` bytes: 1 GiB, or 32 bytes a byte of
// the file for larger ones (at most half the machine's memory); 10 s and
// half a second a MiB.
ImportBounds ImportBoundsForFile(uint64_t fileSize);

// The bytes a child answered with, mapped from its memory file.
class ImportAnswer {
 public:
  ImportAnswer() = default;
  ~ImportAnswer();
  ImportAnswer(const ImportAnswer&) = delete;
  ImportAnswer& operator=(const ImportAnswer&) = delete;
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  friend class ImportAnswerSetter;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;
};

// Runs `work` in a forked child, which writes its answer through the
// descriptor it is given (a memory file) and returns whether it finished.
// The answer's bytes land in `answer`; `use` runs on them while the child,
// done, is still being taken down. False, with `error` set to one line
// saying why, when the child did not finish: stopped at a bound, killed by
// a signal, or failed. Call from a thread with the stack the work needs:
// the child runs on a copy of it.
bool RunBoundedImport(const std::function<bool(int fd)>& work, const ImportBounds& bounds,
                      const std::function<void(const ImportAnswer&)>& use, std::string* error);

}  // namespace kavo::project
