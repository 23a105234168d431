#pragma once
// 16-bit PCM WAV files, mono or stereo: the RIFF layout with a "fmt " and a
// "data" chunk (other chunks are skipped). A data chunk whose size was left
// at 0 (or at 0xFFFFFFFF) by recording software that never came back to it
// holds the rest of the file.
#include <cstdint>
#include <string>
#include <vector>

namespace pendrel::host {

struct WavAudio {
  int channels = 2;
  int sampleRate = 48000;
  // Interleaved, channels values a frame.
  std::vector<int16_t> samples;
  // The body of the file's format chunk, written back as it was (the
  // speakers an extensible format names, say); empty: plain PCM.
  std::string format;

  int64_t Frames() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
};

// The audio of a file's bytes. Anything else than 16-bit PCM in one or two
// channels, and any chunk that runs past the end, is refused with
// std::runtime_error naming the reason; nothing is guessed.
WavAudio ParseWav(const std::string& bytes);

// The file's bytes: a header (with `format` when it describes these samples,
// else 16-byte plain PCM) and the samples. std::length_error when the data
// does not fit a RIFF file.
std::string WavBytes(const WavAudio& audio);

}  // namespace pendrel::host
