#pragma once
// OpenFX times are doubles in frames; project properties keep int
// milliseconds relative to their owner.
namespace kavo::pendrel::OFX {

// trunc(frames / frameRate * 1000 + 0.5), saturated to the int range; 0 when
// the frame rate is 0 or the result is not a number.
int FramesToMs(double frames, double frameRate);

// Whether a plug-in's time names a moment: finite. NaN and the infinities
// are refused rather than read or written at a saturated time.
bool IsUsableTime(double frames);

// ms * 0.001 * frameRate; 0 when the frame rate is 0.
double MsToFrames(int ms, double frameRate);

}  // namespace kavo::pendrel::OFX
