#pragma once
// WAV files as bytes, built by hand so that a test can say every field:
// formats the example host's writer never makes, sizes recording software
// leaves behind.
#include <cstdint>
#include <string>
#include <vector>

namespace pendrel::test {

inline std::string Le16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
inline std::string Le32(uint32_t v) {
  return Le16(static_cast<uint16_t>(v & 0xFFFF)) + Le16(static_cast<uint16_t>(v >> 16));
}

inline std::string Le16Samples(const std::vector<int16_t>& samples) {
  std::string bytes;
  for (int16_t s : samples) bytes += Le16(static_cast<uint16_t>(s));
  return bytes;
}

// A 16-bit PCM format body; with a `mask`, the extensible form naming those
// speakers.
inline std::string WavFormat(uint16_t channels, uint32_t rate, uint32_t mask = 0) {
  const auto align = static_cast<uint16_t>(2 * channels);
  std::string format = Le16(mask ? 0xFFFE : 1) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) +
                       Le16(16);
  if (mask)
    format += Le16(22) + Le16(16) + Le32(mask) +
              std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
  return format;
}

// The file: `format`, then a "data" header stating `dataSize` and the bytes
// that follow it.
inline std::string WavWith(const std::string& format, uint32_t dataSize, const std::string& afterDataHeader) {
  const std::string chunks = "fmt " + Le32(static_cast<uint32_t>(format.size())) + format + "data" + Le32(dataSize) +
                             afterDataHeader;
  return "RIFF" + Le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

inline std::string WavOfSamples(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples,
                                uint32_t mask = 0) {
  const std::string data = Le16Samples(samples);
  return WavWith(WavFormat(channels, rate, mask), static_cast<uint32_t>(data.size()), data);
}

}  // namespace pendrel::test
