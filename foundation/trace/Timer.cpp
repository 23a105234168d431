/*
 * Measures time from construction or Restart using an injected counter or the platform counter,
 * and writes trace records through the global trace settings. With profiling on and the category
 * passing, the constructor restarts the clock after its checks, and the destructor writes one
 * warning-level elapsed-time record. Otherwise, when `log` is set and the level allows it, Begin
 * and End info records frame the scope.
 */
#include "foundation/trace/Timer.h"

#include <stdexcept>

#include "foundation/trace/TraceRecord.h"
#include "foundation/trace/TraceSettings.h"
#include "platform/time/Clock.h"

namespace zytl::trace {

int64_t ReadPerformanceCounter() {
  static_assert(kCounterFrequency == 1'000'000'000, "the platform counter ticks in nanoseconds");
  return kavo::platform::PerformanceCounter();
}

Timer::Timer(CounterSource source) : source_(std::move(source)) {}

// source_ is set in the initializer list before Now is called, so an injected counter already
// applies to the first reading.
Timer::Timer(uint32_t category, const char* name, const char* file, const char* function, int32_t line, bool log,
             CounterSource source)
    : source_(std::move(source)) {
  started_ = false;
  frequency_ = kCounterFrequency;
  start_ = Now();
  started_ = true;
  category_ = category;
  name_ = name;
  file_ = file;
  function_ = function;
  line_ = line;
  log_ = log;

  const TraceSettings& s = GlobalTraceSettings();
  if (!s.sink) return;
  if (s.profiling && TraceCategoryPasses(category_)) {
    // Leave the cost of the checks above out of the measurement.
    start_ = Now();
    started_ = true;
  } else if (log_ && s.levelThreshold < 2 && TraceCategoryPasses(category_)) {
    TraceRecord record(TraceLevel_Info, file_, function_, line_);
    record.AppendLiteral("Begin ");
    record.AppendLiteral(function_);
    WriteTrace(record);
  }
}

Timer::~Timer() {
  if (!started_) return;
  const TraceSettings& s = GlobalTraceSettings();
  if (!s.sink) return;
  // A failing writer must not end the process from a destructor.
  try {
  if (s.profiling && TraceCategoryPasses(category_)) {
    TraceRecord record(TraceLevel_Warning, file_, function_, line_, 1);
    record.AppendLiteral(name_);
    record.AppendLiteral(" elapsed secs: ");
    record.AppendDouble(ElapsedSeconds());
    WriteTrace(record);
  } else if (log_ && s.levelThreshold <= 1 && TraceCategoryPasses(category_)) {
    TraceRecord record(TraceLevel_Info, file_, function_, line_);
    record.AppendLiteral("End ");
    record.AppendLiteral(function_);
    WriteTrace(record);
  }
  } catch (...) {
  }
}

// An empty source falls back to the platform counter.
int64_t Timer::Now() const { return source_ ? source_() : ReadPerformanceCounter(); }

double Timer::ElapsedSeconds() const {
  if (!started_) throw std::runtime_error("Timer has not been started");
  // For example, 1.5e9 ticks at 1e9 per second gives 1.5 s.
  return static_cast<double>(Now() - start_) / static_cast<double>(frequency_);
}

void Timer::Restart() {
  start_ = Now();
  started_ = true;
}

}  // namespace zytl::trace
