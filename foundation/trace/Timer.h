#pragma once
// Scope timer over the monotonic clock. With a trace sink installed it writes
// begin/end records, or one elapsed-time record when profiling is on; without
// one it costs two clock reads.
#include <cstdint>
#include <functional>

namespace zytl::trace {

// Monotonic counter in ticks of kCounterFrequency per second.
inline constexpr int64_t kCounterFrequency = 1000000000;
int64_t ReadPerformanceCounter();

// A replacement counter (ticks at kCounterFrequency); empty uses the clock.
using CounterSource = std::function<int64_t()>;

class Timer {
 public:
  // A stopwatch that is not started yet: ElapsedSeconds throws until Restart.
  explicit Timer(CounterSource source = {});
  Timer(uint32_t category, const char* name, const char* file, const char* function, int32_t line, bool log,
        CounterSource source = {});
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Throws std::runtime_error "Timer has not been started" when never started.
  double ElapsedSeconds() const;
  void Restart();
  bool Started() const { return started_; }

 private:
  int64_t Now() const;

  bool started_ = false;
  int64_t frequency_ = kCounterFrequency;
  int64_t start_ = 0;
  uint32_t category_ = 0;
  const char* name_ = "";
  const char* file_ = "";
  const char* function_ = "";
  int32_t line_ = 0;
  bool log_ = false;
  CounterSource source_;
};

}  // namespace zytl::trace

// A timer named after the enclosing operation, closed at scope exit.
#define ZY_SCOPE_TIMER(category, name) \
  ::zytl::trace::Timer zyScopeTimer_(category, name, __FILE__, __func__, __LINE__, true)
