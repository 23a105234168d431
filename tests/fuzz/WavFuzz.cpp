// WAV files given to the example host's audio job: any bytes either parse
// into 16-bit PCM in one or two channels or are refused with runtime_error
// whose reason holds no control bytes, and what parses writes back into
// bytes that parse to the same audio and the same format chunk.
#include <stdexcept>
#include <string>

#include "app/WavFile.h"
#include "tests/fuzz/FuzzTarget.h"

PENDREL_FUZZ_TARGET(wav) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  pendrel::host::WavAudio audio;
  try {
    audio = pendrel::host::ParseWav(bytes);
  } catch (const std::runtime_error& e) {
    for (const char* c = e.what(); *c; ++c) FUZZ_CHECK(static_cast<unsigned char>(*c) >= 0x20);
    return 0;
  }
  FUZZ_CHECK(audio.channels == 1 || audio.channels == 2);
  const pendrel::host::WavAudio again = pendrel::host::ParseWav(pendrel::host::WavBytes(audio));
  FUZZ_CHECK(again.channels == audio.channels && again.sampleRate == audio.sampleRate &&
             again.samples == audio.samples && again.format == audio.format);
  return 0;
}
