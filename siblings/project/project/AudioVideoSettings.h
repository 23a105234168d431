#pragma once
// Picture and sound format of a composition or of the editor sequence.
#include <cstdint>

namespace kavo::project {

// The enumerators carry their rate in Hz, so code that reads the setting as a
// number of samples per second gets the right answer either way.
enum AudioSamplingRate : int32_t {
  AudioSampling22050 = 22050,
  AudioSampling32000 = 32000,
  AudioSampling44100 = 44100,
  AudioSampling48000 = 48000,
  AudioSampling96000 = 96000,
};

class AudioVideoSettings {
 public:
  AudioVideoSettings() = default;
  AudioVideoSettings(int width, int height, double frameRate, int frameCount,
                     AudioSamplingRate sampleRate = AudioSampling48000, double pixelAspectRatio = 1.0);

  int Width() const { return width_; }
  int Height() const { return height_; }
  double PixelAspectRatioValue() const { return pixelAspectRatio_; }
  double FrameRate() const { return frameRate_; }
  int FrameCount() const { return frameCount_; }
  AudioSamplingRate AudioSampleRate() const { return sampleRate_; }
  int AudioSampleRateValue() const { return static_cast<int>(sampleRate_); }

  // Negative sizes and counts become 0; a ratio or frame rate that is not a
  // positive finite number is refused and the previous value kept, so a
  // timeline never has a rate that time conversions would divide by.
  void SetSize(int width, int height);
  void SetPixelAspectRatio(double ratio);
  void SetFrameRate(double frameRate);
  void SetFrameCount(int frameCount);
  void SetAudioSampleRate(AudioSamplingRate rate) { sampleRate_ = rate; }

  // Milliseconds per frame at `frameRate`; 0 for a rate that is not a
  // positive finite number (such a timeline has no frames).
  static double MsPerFrame(double frameRate);
  double MsPerFrame() const { return MsPerFrame(frameRate_); }

  // int(time / ms + 0.5); 0 when `msPerFrame` is not positive.
  static int TimeToFrame(double timeMs, double msPerFrame);
  int TimeToFrame(double timeMs) const { return TimeToFrame(timeMs, MsPerFrame()); }
  // Start of `frame` in milliseconds: frame x 1000 / rate, rounded once
  // (truncated toward zero), so whole milliseconds come out whole at every
  // rate; 0 for a rate that is not a positive finite number. Times beyond
  // the int range saturate.
  static int FrameToTime(int frame, double frameRate);
  int FrameToTime(int frame) const { return FrameToTime(frame, frameRate_); }

  friend bool operator==(const AudioVideoSettings& a, const AudioVideoSettings& b) {
    return a.width_ == b.width_ && a.height_ == b.height_ && a.pixelAspectRatio_ == b.pixelAspectRatio_ &&
           a.frameRate_ == b.frameRate_ && a.frameCount_ == b.frameCount_ && a.sampleRate_ == b.sampleRate_;
  }
  friend bool operator!=(const AudioVideoSettings& a, const AudioVideoSettings& b) { return !(a == b); }

 private:
  int width_ = 1920;
  int height_ = 1080;
  double pixelAspectRatio_ = 1.0;
  double frameRate_ = 30.0;
  int frameCount_ = 300;
  AudioSamplingRate sampleRate_ = AudioSampling48000;
};

}  // namespace kavo::project
