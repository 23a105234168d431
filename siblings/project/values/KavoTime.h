#pragma once
// A point in time both as a frame and in milliseconds, with the frame rate
// that relates the two.
#include <cstdint>

namespace kavo::project {

struct KavoTime {
  int64_t Frame = 0;
  double Milliseconds = 0.0;
  double FrameRate = 30.0;
  int32_t Flags = 0;

  KavoTime() = default;
  KavoTime(const KavoTime&) = default;
  KavoTime(KavoTime&&) = default;
  KavoTime& operator=(const KavoTime&) = default;
  KavoTime& operator=(KavoTime&&) = default;

  friend bool operator==(const KavoTime& a, const KavoTime& b) {
    return a.Frame == b.Frame && a.Milliseconds == b.Milliseconds && a.FrameRate == b.FrameRate &&
           a.Flags == b.Flags;
  }
  friend bool operator!=(const KavoTime& a, const KavoTime& b) { return !(a == b); }
};

}  // namespace kavo::project
