/*
 * Prints a failed fuzz check with its file and line, then aborts the process.
 */
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/FuzzTarget.h"

namespace pendrel::fuzz {

void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, what);
  // abort skips stdio cleanup, so flush first or the message may be lost.
  std::fflush(stderr);
  std::abort();
}

}  // namespace pendrel::fuzz
