#pragma once
// The sound track of a media file.
#include <cstdint>

namespace kavo::project {

class MediaAudioStream {
 public:
  MediaAudioStream() = default;
  MediaAudioStream(int sampleRate, int64_t sampleCount)
      : sampleRate_(sampleRate < 0 ? 0 : sampleRate), sampleCount_(sampleCount < 0 ? 0 : sampleCount) {}

  int SampleRate() const { return sampleRate_; }
  // Stereo frames in the file.
  int64_t SampleCount() const { return sampleCount_; }

 private:
  int sampleRate_ = 48000;
  int64_t sampleCount_ = 0;
};

}  // namespace kavo::project
