#pragma once
// Millisecond times moved by a start or an offset. A plug-in may pass any
// int, INT_MIN and INT_MAX included, so the sum is taken in 64 bits.
#include <cstdint>

namespace kavo::pendrel {

// `time` + `shift`, saturated to the int range.
int ShiftedTime(int time, int64_t shift);

}  // namespace kavo::pendrel
