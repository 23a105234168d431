#include "engine/util/ShiftedTime.h"

#include <algorithm>
#include <limits>

namespace kavo::pendrel {

int ShiftedTime(int time, int64_t shift) {
  // Any int64 shift: beyond 2^62 it saturates alike, and the sum cannot
  // overflow.
  const int64_t clamped = std::clamp<int64_t>(shift, -(int64_t{1} << 62), int64_t{1} << 62);
  const int64_t t = static_cast<int64_t>(time) + clamped;
  return static_cast<int>(std::clamp<int64_t>(t, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace kavo::pendrel
