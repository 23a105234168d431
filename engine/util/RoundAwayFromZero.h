#pragma once
// Rounding of sample positions: halves go away from zero, so a layer that
// starts before its composition reads as far back as one after it reads
// forward.
#include <cstdint>

namespace kavo::pendrel {

// floor(x + 0.5) above zero, ceil(x - 0.5) otherwise. NaN and values beyond
// the int64 range give 0: no position can come from them.
int64_t RoundAwayFromZero(double x);

}  // namespace kavo::pendrel
