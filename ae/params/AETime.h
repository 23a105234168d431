#pragma once
// A time as After Effects-style plug-ins give it: value / scale seconds.
#include <cstdint>

namespace kavo::pendrel {

struct AETime {
  int32_t value = 0;
  uint32_t scale = 1;

  // value * 1000 / scale, truncated toward zero; 0 for a zero scale.
  int Milliseconds() const {
    if (scale == 0) return 0;
    const int64_t ms = static_cast<int64_t>(value) * 1000 / static_cast<int64_t>(scale);
    if (ms > INT32_MAX) return INT32_MAX;
    if (ms < INT32_MIN) return INT32_MIN;
    return static_cast<int>(ms);
  }
};

}  // namespace kavo::pendrel
