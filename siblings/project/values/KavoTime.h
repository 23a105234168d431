#pragma once
// A point in time both as a frame and in milliseconds, with the frame rate
// that relates the two.
#include <cmath>
#include <cstdint>
#include <limits>

namespace kavo::project {

struct KavoTime {
  int64_t Frame = 0;
  double Milliseconds = 0.0;
  double FrameRate = 30.0;
  int32_t Flags = 0;
  int32_t SampleRate = 48000;

  KavoTime() = default;
  KavoTime(const KavoTime&) = default;
  KavoTime(KavoTime&&) = default;
  KavoTime& operator=(const KavoTime&) = default;
  KavoTime& operator=(KavoTime&&) = default;

  // The time `ms` at `frameRate` frames per second: Frame is the frame that
  // holds it, int(ms / (1000 / rate) + 0.5); 0 for a rate that is not a
  // positive finite number (such a timeline has no frames). `sampleRate` is
  // the timeline's audio rate, kept for sample positions.
  static KavoTime FromMilliseconds(double ms, double frameRate, int sampleRate = 48000) {
    KavoTime t;
    t.Milliseconds = ms;
    t.FrameRate = frameRate;
    t.SampleRate = sampleRate;
    if (std::isfinite(frameRate) && frameRate > 0.0 && std::isfinite(ms)) {
      const double f = ms * frameRate / 1000.0 + 0.5;
      const double limit = static_cast<double>(std::numeric_limits<int64_t>::max() / 2);
      t.Frame = static_cast<int64_t>(f >= limit ? limit : (f <= -limit ? -limit : std::floor(f)));
    }
    return t;
  }

  // NTSC's drop-frame rates, 30000/1001 and 60000/1001, as the application
  // writes them (29.97, 59.94): a rate within 0.01 of either.
  static constexpr double kDropFrameTolerance = 0.01;
  static bool IsDropFrameRate(double frameRate) {
    return std::fabs(frameRate - 29.97) < kDropFrameTolerance || std::fabs(frameRate - 59.94) < kDropFrameTolerance;
  }
  bool IsDropFrameRate() const { return IsDropFrameRate(FrameRate); }

  friend bool operator==(const KavoTime& a, const KavoTime& b) {
    return a.Frame == b.Frame && a.Milliseconds == b.Milliseconds && a.FrameRate == b.FrameRate &&
           a.Flags == b.Flags && a.SampleRate == b.SampleRate;
  }
  friend bool operator!=(const KavoTime& a, const KavoTime& b) { return !(a == b); }
};

}  // namespace kavo::project
