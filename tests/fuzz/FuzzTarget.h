#pragma once
// One fuzz target per parser of outside bytes, each a program of its own:
// under libFuzzer (the clang build, `./run fuzz`) libFuzzer drives it; the
// test build links the same target with ReplayMain.cpp, which runs it over
// its seed corpus.
//
//   PENDREL_FUZZ_TARGET(name) { ...use data, size...; return 0; }
#include <cstddef>
#include <cstdint>

#define PENDREL_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)

// A property of the code under test that the input broke: abort, so that
// both libFuzzer and the replay report the input.
#define FUZZ_CHECK(condition) ((condition) ? (void)0 : ::pendrel::fuzz::Fail(#condition, __FILE__, __LINE__))

namespace pendrel::fuzz {
[[noreturn]] void Fail(const char* what, const char* file, int line);
}  // namespace pendrel::fuzz
