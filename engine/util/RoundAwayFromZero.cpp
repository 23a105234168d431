#include "engine/util/RoundAwayFromZero.h"

#include <cmath>

namespace kavo::pendrel {

int64_t RoundAwayFromZero(double x) {
  // 2^63 itself does not fit; every double below it in magnitude does.
  if (!(std::fabs(x) < 9223372036854775808.0)) return 0;
  const double rounded = x > 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
  if (!(std::fabs(rounded) < 9223372036854775808.0)) return 0;
  return static_cast<int64_t>(rounded);
}

}  // namespace kavo::pendrel
