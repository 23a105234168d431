#pragma once
// The application's audio engine as the effects engine sees it.
#include <memory>

#include "siblings/tesmer/AudioMixer.h"

namespace tesmer {

class Tesmer {
 public:
  static std::shared_ptr<Tesmer> Create() { return std::make_shared<Tesmer>(); }

  AudioMixer& Mixer() { return mixer_; }

 private:
  AudioMixer mixer_;
};

}  // namespace tesmer
