// The media module's sound reader over any file: what it gives is whole
// stereo frames at the rate asked for, within its limit, and a failure says
// why.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "siblings/project/assets/MediaSound.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace kavo::project;

namespace {

const std::string& SoundInputPath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/pendrel-sound-fuzz-" + std::to_string(getpid()) + ".wav";
  }();
  return path;
}

}  // namespace

PENDREL_FUZZ_TARGET(media_sound) {
  {
    std::FILE* file = std::fopen(SoundInputPath().c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  MediaSound sound;
  if (!KavoMediaReadSound(SoundInputPath().c_str(), 0, &sound)) {
    FUZZ_CHECK(!sound.error.empty() && sound.samples.empty());
    return 0;
  }
  FUZZ_CHECK(sound.samples.empty() && sound.sourceFrames >= 0);
  if (!KavoMediaReadSound(SoundInputPath().c_str(), 8000, &sound)) {
    FUZZ_CHECK(!sound.error.empty() && sound.samples.empty());
    return 0;
  }
  FUZZ_CHECK(sound.sampleRate == 8000 && sound.samples.size() % 2 == 0 && sound.Frames() > 0 &&
             sound.Frames() <= kMediaSoundMaxFrames);
  return 0;
}
