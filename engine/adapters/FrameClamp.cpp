/*
 * Clamps a frame into a layer's range and moves the matching times with it, adding in 64 bits and
 * saturating the result to int.
 */
#include "engine/adapters/FrameClamp.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kavo::pendrel {
namespace {

// `value` + `change`, held within int: the application may pass any int,
// down to INT_MIN, whose magnitude int cannot hold.
int SaturatedAdd(int value, int64_t change) {
  const int64_t sum = static_cast<int64_t>(value) + change;
  return static_cast<int>(std::clamp<int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Computed in 64 bits, so INT_MIN gives 2147483648 instead of overflowing.
int64_t Magnitude(int value) { return value < 0 ? -static_cast<int64_t>(value) : value; }

}  // namespace

void ClampFrame(int& compositionTime, int& time, int& compositionFrame, int& frame, int length) {
  // A negative frame adds the magnitudes of frame and time back, putting both at the layer start.
  if (frame < 0) {
    compositionFrame = SaturatedAdd(compositionFrame, Magnitude(frame));
    frame = 0;
    compositionTime = SaturatedAdd(compositionTime, Magnitude(time));
    time = 0;
  } else if (frame >= length && length > 0) {
    // Frame 12, length 10 and time 480 give an excess of 3 and a new time of 9 * 40 = 360. The
    // composition frame drops by 3 and the composition time by 120. Frame is at least length here,
    // so it is never zero.
    const int64_t excess = static_cast<int64_t>(frame) - length + 1;
    const int newTime = static_cast<int>(static_cast<double>(length - 1) * (static_cast<double>(time) / frame));
    compositionFrame = SaturatedAdd(compositionFrame, -excess);
    frame = length - 1;
    compositionTime = SaturatedAdd(compositionTime, static_cast<int64_t>(newTime) - time);
    time = newTime;
  }
}

}  // namespace kavo::pendrel
