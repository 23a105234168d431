#pragma once
// The application's audio engine as the effects engine sees it.
#include <memory>

#include "siblings/tesmer/AudioMixer.h"
#include "siblings/tesmer/SoundSource.h"

namespace tesmer {

class Tesmer {
 public:
  // Media assets play as `source` gives them; null: their files' own sound,
  // decoded through FFmpeg.
  static std::shared_ptr<Tesmer> Create(std::shared_ptr<SoundSource> source = nullptr) {
    return std::make_shared<Tesmer>(std::move(source));
  }

  explicit Tesmer(std::shared_ptr<SoundSource> source = nullptr) : mixer_(std::move(source)) {}

  AudioMixer& Mixer() { return mixer_; }

 private:
  AudioMixer mixer_;
};

}  // namespace tesmer
