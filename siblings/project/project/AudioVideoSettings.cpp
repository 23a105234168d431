/*
 * Keeps picture and sound settings within their rules and converts between frames and
 * milliseconds, giving 0 instead of dividing by a rate that is not positive and finite.
 */
#include "siblings/project/project/AudioVideoSettings.h"

#include <cmath>
#include <limits>

namespace kavo::project {

namespace {
// NaN and infinities fail isfinite; zero and negative values fail the comparison.
bool PositiveFinite(double v) { return std::isfinite(v) && v > 0.0; }
}  // namespace

AudioVideoSettings::AudioVideoSettings(int width, int height, double frameRate, int frameCount,
                                       AudioSamplingRate sampleRate, double pixelAspectRatio) {
  // Goes through the setters, so a bad argument keeps the member's default: a frame rate of 0
  // leaves 30.0, and a width of -5 becomes 0.
  SetSize(width, height);
  SetFrameRate(frameRate);
  SetFrameCount(frameCount);
  SetAudioSampleRate(sampleRate);
  SetPixelAspectRatio(pixelAspectRatio);
}

void AudioVideoSettings::SetSize(int width, int height) {
  width_ = width < 0 ? 0 : width;
  height_ = height < 0 ? 0 : height;
}

void AudioVideoSettings::SetPixelAspectRatio(double ratio) {
  if (PositiveFinite(ratio)) pixelAspectRatio_ = ratio;
}

void AudioVideoSettings::SetFrameRate(double frameRate) {
  if (PositiveFinite(frameRate)) frameRate_ = frameRate;
}

void AudioVideoSettings::SetFrameCount(int frameCount) { frameCount_ = frameCount < 0 ? 0 : frameCount; }

double AudioVideoSettings::MsPerFrame(double frameRate) {
  // At 30 fps each frame lasts 1000 / 30 = 33.33 ms.
  return PositiveFinite(frameRate) ? 1000.0 / frameRate : 0.0;
}

int AudioVideoSettings::FrameToTime(int frame, double frameRate) {
  if (!PositiveFinite(frameRate)) return 0;
  // One division of exact operands: 1000 / rate first would carry its
  // rounding error into the product (frame 195 at 24 fps gave 8124.99...).
  const double ms = static_cast<double>(frame) * 1000.0 / frameRate;
  // Clamped before the cast, since converting a double outside int's range is undefined.
  if (ms >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (ms <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(ms);
}

int AudioVideoSettings::TimeToFrame(double timeMs, double msPerFrame) {
  if (!PositiveFinite(msPerFrame) || !std::isfinite(timeMs)) return 0;
  // Adding 0.5 before the truncating cast rounds to the nearest frame: 1010 ms at 33.33 ms per
  // frame is 30.3 + 0.5 = 30.8, which gives frame 30.
  const double f = timeMs / msPerFrame + 0.5;
  // Out-of-range doubles would make the conversion undefined.
  if (f >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (f <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(f);
}

}  // namespace kavo::project
