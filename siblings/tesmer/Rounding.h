#pragma once
#include <cmath>
#include <cstdint>

namespace tesmer {

// floor(x + 0.5) above zero, ceil(x - 0.5) otherwise; 0 for NaN and values
// beyond the 64-bit range.
inline int64_t RoundAwayFromZero(double x) {
  // Values beyond int64 (and NaN) would make the conversion undefined.
  if (!(std::fabs(x) < 9.2e18)) return 0;
  return x > 0.0 ? static_cast<int64_t>(std::floor(x + 0.5)) : static_cast<int64_t>(std::ceil(x - 0.5));
}

}  // namespace tesmer
