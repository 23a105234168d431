#pragma once
// The sound of a media file (a WAV file, the sound track of a video file),
// read through FFmpeg in the media module (see SiblingModule.h) and given as
// signed 16-bit stereo frames at the rate the caller plays at: mono is heard
// on both sides, more than two channels are mixed down to two.
#include <cstdint>
#include <string>
#include <vector>

namespace kavo::project {

struct MediaSound {
  // The file's own sound stream.
  int sourceRate = 0;
  int sourceChannels = 0;
  // Frames of the stream at `sourceRate` as the file states them; 0 when it
  // does not say.
  int64_t sourceFrames = 0;
  // Decoded: left, right, left, right, ... at `sampleRate`.
  int sampleRate = 0;
  std::vector<int16_t> samples;
  // Why the file gave no sound (or less than all of it).
  std::string error;

  int64_t Frames() const { return static_cast<int64_t>(samples.size() / 2); }
};

// Decoded frames are limited to this many (four gigabytes of samples).
constexpr int64_t kMediaSoundMaxFrames = int64_t{1} << 30;

// The media module's entry point `name`, the module loaded as for a video
// reader; null when the module or the name is missing.
void* MediaModuleEntry(const char* name);

// Finds the file's sound stream without decoding it. False, with `error`
// set, when the file cannot be opened or has no sound.
bool ProbeMediaSound(const std::string& path, MediaSound& sound);

// All of the file's sound at `sampleRate` (1 to 768000 Hz). False, with
// `error` set, when nothing could be decoded; a file that breaks off midway
// keeps what was decoded before, and says why in `error`.
bool ReadMediaSound(const std::string& path, int sampleRate, MediaSound& sound);

}  // namespace kavo::project

// The media module's entry point: probes (`sampleRate` 0) or decodes.
extern "C" bool KavoMediaReadSound(const char* path, int sampleRate, kavo::project::MediaSound* sound);
