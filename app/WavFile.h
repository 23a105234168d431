#pragma once
// 16-bit PCM WAV files, mono or stereo: the RIFF layout with a "fmt " and a
// "data" chunk (other chunks are skipped).
#include <cstdint>
#include <string>
#include <vector>

namespace pendrel::host {

struct WavAudio {
  int channels = 2;
  int sampleRate = 48000;
  // Interleaved, channels values a frame.
  std::vector<int16_t> samples;

  int64_t Frames() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
};

// The audio of a file's bytes. Anything else than 16-bit PCM in one or two
// channels, and any chunk that runs past the end, is refused with
// std::runtime_error naming the reason; nothing is guessed.
WavAudio ParseWav(const std::string& bytes);

// The file's bytes: a 44-byte header and the samples. std::length_error when
// the data does not fit a RIFF file.
std::string WavBytes(const WavAudio& audio);

}  // namespace pendrel::host
