#pragma once
// Frames outside the layer or clip are drawn as its first or last frame.

namespace kavo::pendrel {

// A negative `frame` becomes 0 and its time 0, the composition frame and
// time moving by as much. A frame at or past a positive `length` becomes
// the last one, its time scaled to it (length - 1) * (time / frame), the
// composition frame and time moving with it. Sums saturate at int's range.
void ClampFrame(int& compositionTime, int& time, int& compositionFrame, int& frame, int length);

}  // namespace kavo::pendrel
