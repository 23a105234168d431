#include "ofx/params/ParamTime.h"

#include <cmath>
#include <limits>

namespace kavo::pendrel::OFX {

int FramesToMs(double frames, double frameRate) {
  if (frameRate == 0) return 0;
  const double ms = frames / frameRate * 1000.0 + 0.5;
  if (std::isnan(ms)) return 0;
  // Converting a double outside the int range is undefined: saturate first.
  if (ms >= 2147483648.0) return std::numeric_limits<int>::max();
  if (ms <= -2147483649.0) return std::numeric_limits<int>::min();
  return static_cast<int>(ms);
}

bool IsUsableTime(double frames) { return std::isfinite(frames); }

double MsToFrames(int ms, double frameRate) {
  if (frameRate == 0) return 0;
  return ms * 0.001 * frameRate;
}

}  // namespace kavo::pendrel::OFX
