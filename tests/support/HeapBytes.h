#pragma once
// Bytes the process's allocator holds for live blocks: the sanitizer
// allocator's count in sanitized builds (freed blocks waiting in its
// quarantine do not count, as they would in the resident size), glibc's
// otherwise.
#include <malloc.h>

#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count (its header is not installed with GCC).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace pendrel::test {

inline int64_t LiveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks) + static_cast<int64_t>(info.hblkhd);
#endif
}

}  // namespace pendrel::test
