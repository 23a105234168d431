#pragma once
// One fuzz target per parser of outside bytes. Under libFuzzer (the clang
// build, `./run fuzz`) each target is a program of its own; the test build
// links them all into `fuzz_replay`, which runs each over its seed corpus.
//
//   PENDREL_FUZZ_TARGET(name) { ...use data, size...; return 0; }
#include <cstddef>
#include <cstdint>

namespace pendrel::fuzz {
using TargetFunction = int (*)(const uint8_t* data, size_t size);
bool RegisterTarget(const char* name, TargetFunction function);
}  // namespace pendrel::fuzz

#ifdef PENDREL_FUZZ_REPLAY
#define PENDREL_FUZZ_TARGET(name)                                                          \
  static int PendrelFuzz_##name(const uint8_t* data, size_t size);                         \
  [[maybe_unused]] static const bool pendrelFuzzRegistered_##name =                        \
      ::pendrel::fuzz::RegisterTarget(#name, PendrelFuzz_##name);                          \
  static int PendrelFuzz_##name(const uint8_t* data, size_t size)
#else
#define PENDREL_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
#endif

// A property of the code under test that the input broke: abort, so that
// both libFuzzer and the replay report the input.
#define FUZZ_CHECK(condition) ((condition) ? (void)0 : ::pendrel::fuzz::Fail(#condition, __FILE__, __LINE__))

namespace pendrel::fuzz {
[[noreturn]] void Fail(const char* what, const char* file, int line);
}  // namespace pendrel::fuzz
