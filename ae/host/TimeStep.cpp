#include <cmath>

#include "ae/host/PFSuites.h"
#include "siblings/project/values/KavoTime.h"

namespace kavo::pendrel {

int TimeStepForFrameRate(double frameRate) {
  if (!std::isfinite(frameRate) || frameRate <= 0.0) frameRate = 1.0;
  if (project::KavoTime::IsDropFrameRate(frameRate)) return static_cast<int>(std::lround(23976.0 / frameRate));
  const double step = std::exp2(std::trunc(std::log2(32768.0 / frameRate)));
  // Above 32768 frames per second the step would fall below one unit.
  return step >= 1.0 ? static_cast<int>(step) : 1;
}

}  // namespace kavo::pendrel
