#pragma once
// SMPTE-style time code: hours, minutes, seconds, frames, the frame rate they
// count in, and a flags word (bit 0: drop frame).
#include <cstdint>

namespace kavo::project {

struct TimeCode {
  int32_t Hours = 0;
  int32_t Minutes = 0;
  int32_t Seconds = 0;
  int32_t Frames = 0;
  double FrameRate = 30.0;
  int32_t Flags = 0;

  TimeCode() = default;
  TimeCode(const TimeCode&) = default;
  TimeCode(TimeCode&&) = default;
  TimeCode& operator=(const TimeCode&) = default;
  TimeCode& operator=(TimeCode&&) = default;

  friend bool operator==(const TimeCode& a, const TimeCode& b) {
    return a.Hours == b.Hours && a.Minutes == b.Minutes && a.Seconds == b.Seconds && a.Frames == b.Frames &&
           a.FrameRate == b.FrameRate && a.Flags == b.Flags;
  }
  friend bool operator!=(const TimeCode& a, const TimeCode& b) { return !(a == b); }
};

}  // namespace kavo::project
