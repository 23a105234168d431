// The example host's WAV reader: files users hand it are read exactly or
// refused with a reason, never guessed at or read past their end.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/WavFile.h"

namespace pendrel::host {
namespace {

std::string U16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string U32(uint32_t v) { return U16(static_cast<uint16_t>(v & 0xFFFF)) + U16(static_cast<uint16_t>(v >> 16)); }

std::string Chunk(const std::string& id, const std::string& body) {
  return id + U32(static_cast<uint32_t>(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

std::string Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t blockAlign) {
  return U16(tag) + U16(channels) + U32(rate) + U32(rate * blockAlign) + U16(blockAlign) + U16(bits);
}

std::string Riff(const std::string& chunks) { return "RIFF" + U32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks; }

const std::string kPCMSubFormat("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);

std::string Extensible(uint16_t validBits, const std::string& subFormat) {
  return Format(0xFFFE, 2, 48000, 16, 4) + U16(22) + U16(validBits) + U32(3) + subFormat;
}

std::string Samples(std::initializer_list<int16_t> values) {
  std::string bytes;
  for (int16_t v : values) bytes += U16(static_cast<uint16_t>(v));
  return bytes;
}

TEST(WavFile, WrittenFilesReadBackExactly) {
  for (int channels : {1, 2}) {
    WavAudio audio;
    audio.channels = channels;
    audio.sampleRate = 44100;
    audio.samples = {0, 1, -1, 32767, -32768, 1234, -4321, 7};
    if (channels == 1) audio.samples.pop_back();
    const std::string bytes = WavBytes(audio);
    EXPECT_EQ(bytes.size(), 44 + 2 * audio.samples.size());
    const WavAudio back = ParseWav(bytes);
    EXPECT_EQ(back.channels, channels);
    EXPECT_EQ(back.sampleRate, 44100);
    EXPECT_EQ(back.samples, audio.samples);
    EXPECT_EQ(back.Frames(), static_cast<int64_t>(audio.samples.size()) / channels);
  }
}

TEST(WavFile, OtherChunksAreSkippedAndCommonLiesForgiven) {
  const std::string data = Samples({5, -5, 300, -300});
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a list chunk of odd size first", Riff(Chunk("LIST", "abc") + Chunk("fmt ", Format(1, 2, 8000, 16, 4)) +
                                             Chunk("data", data))},
      {"data before format", Riff(Chunk("data", data) + Chunk("fmt ", Format(1, 2, 8000, 16, 4)))},
      {"a longer format chunk", Riff(Chunk("fmt ", Format(1, 2, 8000, 16, 4) + U16(0)) + Chunk("data", data))},
      {"extensible PCM", Riff(Chunk("fmt ", Extensible(16, kPCMSubFormat)) + Chunk("data", data))},
      {"a RIFF size of 0, as while recording",
       "RIFF" + U32(0) + "WAVE" + Chunk("fmt ", Format(1, 2, 8000, 16, 4)) + Chunk("data", data)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WavAudio audio = ParseWav(c.bytes);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_EQ(audio.samples, (std::vector<int16_t>{5, -5, 300, -300}));
  }
}

TEST(WavFile, AnythingButWholeSixteenBitPCMIsRefusedWithItsReason) {
  const std::string fmt = Chunk("fmt ", Format(1, 2, 8000, 16, 4));
  const std::string data = Chunk("data", Samples({1, 2, 3, 4}));
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"empty", "", "not a WAV file"},
      {"another RIFF form", "RIFF" + U32(4) + "AVI ", "not a WAV file"},
      {"no format", Riff(data), "no format chunk"},
      {"no data", Riff(fmt), "no data chunk"},
      {"short format", Riff(Chunk("fmt ", Format(1, 2, 8000, 16, 4).substr(0, 14)) + data), "too short"},
      {"float samples", Riff(Chunk("fmt ", Format(3, 2, 8000, 32, 8)) + data), "format code 3"},
      {"8-bit", Riff(Chunk("fmt ", Format(1, 1, 8000, 8, 1)) + data), "8-bit"},
      {"24-bit", Riff(Chunk("fmt ", Format(1, 2, 8000, 24, 6)) + data), "24-bit"},
      {"three channels", Riff(Chunk("fmt ", Format(1, 3, 8000, 16, 6)) + data), "3 channels"},
      {"no channels", Riff(Chunk("fmt ", Format(1, 0, 8000, 16, 0)) + data), "0 channels"},
      {"rate 0", Riff(Chunk("fmt ", Format(1, 2, 0, 16, 4)) + data), "sample rate 0"},
      {"a frame size that lies", Riff(Chunk("fmt ", Format(1, 2, 8000, 16, 2)) + data), "frame size"},
      {"extensible float", Riff(Chunk("fmt ", Extensible(16, std::string("\x03", 1) + kPCMSubFormat.substr(1))) + data),
       "not PCM"},
      {"extensible 20 of 24 bits", Riff(Chunk("fmt ", Extensible(20, kPCMSubFormat)) + data), "20-bit"},
      {"short extensible", Riff(Chunk("fmt ", Format(0xFFFE, 2, 8000, 16, 4) + U16(0)) + data), "too short"},
      {"data past the end", Riff(fmt + "data" + U32(1000) + Samples({1, 2})), "past the end"},
      {"format past the end", Riff("fmt " + U32(0xFFFFFFF0u) + Format(1, 2, 8000, 16, 4)), "past the end"},
      {"half a frame", Riff(fmt + Chunk("data", Samples({1, 2, 3}))), "whole frames"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ParseWav(c.bytes);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace pendrel::host
