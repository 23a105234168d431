/*
 * Looks up the media module's KavoMediaReadSound entry by name and passes the path to it: a rate
 * of 0 only probes the stream, the caller's rate decodes it.
 */
#include "siblings/project/assets/MediaSound.h"

namespace kavo::project {

namespace {

bool Read(const std::string& path, int sampleRate, MediaSound& sound) {
  // Cleared first, so a failed load carries no fields left over from an earlier read.
  sound = MediaSound();
  const auto read = reinterpret_cast<decltype(&KavoMediaReadSound)>(MediaModuleEntry("KavoMediaReadSound"));
  if (!read) {
    sound.error = "the media module cannot be loaded";
    return false;
  }
  return read(path.c_str(), sampleRate, &sound);
}

}  // namespace

bool ProbeMediaSound(const std::string& path, MediaSound& sound) { return Read(path, 0, sound); }

bool ReadMediaSound(const std::string& path, int sampleRate, MediaSound& sound) {
  if (sampleRate <= 0) {
    sound = MediaSound();
    sound.error = "the rate is outside 1 to 768000 Hz";
    return false;
  }
  return Read(path, sampleRate, sound);
}

}  // namespace kavo::project
