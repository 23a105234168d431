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

// Builds one RIFF chunk: the four-byte id, the body size as a little-endian 32-bit value, the
// body, then a zero pad byte when the size is odd. The size field never counts the pad, so "abc"
// gives a size of 3 followed by 4 bytes.
std::string Chunk(const std::string& id, const std::string& body) {
  return id + U32(static_cast<uint32_t>(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

// The 16-byte body of a format chunk, in file order: tag, channels, rate, bytes per second (rate *
// blockAlign, e.g. 8000 * 4 = 32000), blockAlign, then bits. The parameters take bits before
// blockAlign, but the bytes put them the other way round.
std::string Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t blockAlign) {
  return U16(tag) + U16(channels) + U32(rate) + U32(rate * blockAlign) + U16(blockAlign) + U16(bits);
}

// The RIFF size counts the "WAVE" form type and the chunks, but not the 8-byte "RIFF" id and size
// in front of them.
std::string Riff(const std::string& chunks) { return "RIFF" + U32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks; }

// The explicit length of 16 keeps the embedded zero bytes; a plain char-pointer constructor would
// stop at the first one.
const std::string kPCMSubFormat("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);

// An extensible format for 48000 Hz stereo at 16 bits. The tag is 0xFFFE and the extension size is
// 22, which is 2 bytes of valid bits plus 4 of speaker mask (3) plus the 16-byte sub-format.
std::string Extensible(uint16_t validBits, const std::string& subFormat) {
  return Format(0xFFFE, 2, 48000, 16, 4) + U16(22) + U16(validBits) + U32(3) + subFormat;
}

// Each sample is written as the two little-endian bytes of its two's-complement pattern, so -1
// becomes two 0xFF bytes.
std::string Samples(std::initializer_list<int16_t> values) {
  std::string bytes;
  for (int16_t v : values) bytes += U16(static_cast<uint16_t>(v));
  return bytes;
}

// Round-trips the writer through the reader for mono and for stereo, including both extreme 16-bit
// values.
TEST(WavFile, WrittenFilesReadBackExactly) {
  for (int channels : {1, 2}) {
    WavAudio audio;
    audio.channels = channels;
    audio.sampleRate = 44100;
    audio.samples = {0, 1, -1, 32767, -32768, 1234, -4321, 7};
    // Mono keeps 7 samples (7 frames) and stereo keeps all 8 (4 frames), so both hold whole
    // frames.
    if (channels == 1) audio.samples.pop_back();
    const std::string bytes = WavBytes(audio);
    // 44 header bytes are 12 for RIFF/WAVE, 8 + 16 for a plain format chunk and 8 for the data
    // header. With 14 or 16 data bytes no pad byte follows, so the writer adds nothing else.
    EXPECT_EQ(bytes.size(), 44 + 2 * audio.samples.size());
    const WavAudio back = ParseWav(bytes);
    EXPECT_EQ(back.channels, channels);
    EXPECT_EQ(back.sampleRate, 44100);
    EXPECT_EQ(back.samples, audio.samples);
    EXPECT_EQ(back.Frames(), static_cast<int64_t>(audio.samples.size()) / channels);
  }
}

// Each file below must parse to the same stereo samples. The reader has to honour the odd LIST
// chunk's pad byte, accept data before format, ignore bytes past the 16 a format needs, accept
// extensible PCM and overlook a RIFF size of 0.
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

// Each case must throw a std::runtime_error whose message contains the listed reason.
TEST(WavFile, AnythingButWholeSixteenBitPCMIsRefusedWithItsReason) {
  const std::string fmt = Chunk("fmt ", Format(1, 2, 8000, 16, 4));
  const std::string data = Chunk("data", Samples({1, 2, 3, 4}));
  // "a frame size that lies" sets blockAlign 2 where stereo 16-bit needs 4. "short extensible"
  // gives tag 0xFFFE with an extension size of 0. "format past the end" claims 0xFFFFFFF0 bytes,
  // so adding it to the offset must not wrap around. "half a frame" leaves 6 data bytes, not a
  // multiple of 4.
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
  // A return from ParseWav counts as a failure; any exception other than runtime_error propagates
  // out of the test.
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

// The parser keeps the format chunk's raw body in audio.format, and WavBytes writes it back
// unchanged as long as it still matches the samples.
TEST(WavFile, TheFormatChunkIsWrittenBackAsItCame) {
  // Speakers named by an extensible format: stereo as back-left and
  // back-right (0x30), mono as front-right (0x2); and a plain chunk with an
  // empty extension. Each comes back byte for byte, the samples with it.
  const auto extensible = [](uint16_t channels, uint32_t mask) {
    return Format(0xFFFE, channels, 44100, 16, static_cast<uint16_t>(2 * channels)) + U16(22) + U16(16) + U32(mask) +
           kPCMSubFormat;
  };
  // The third case is a plain PCM format with a two-byte zero extension, which makes an 18-byte
  // body.
  const std::string cases[] = {extensible(2, 0x30), extensible(1, 0x2), Format(1, 2, 44100, 16, 4) + U16(0)};
  for (const std::string& format : cases) {
    const std::string bytes = Riff(Chunk("fmt ", format) + Chunk("data", Samples({7, -7, 300, -300})));
    const WavAudio audio = ParseWav(bytes);
    EXPECT_EQ(audio.format, format);
    EXPECT_EQ(WavBytes(audio), bytes);
  }
  // A format that no longer describes the samples is not written.
  WavAudio changed = ParseWav(Riff(Chunk("fmt ", extensible(2, 0x30)) + Chunk("data", Samples({1, 2}))));
  changed.channels = 1;
  EXPECT_EQ(WavBytes(changed), Riff(Chunk("fmt ", Format(1, 1, 44100, 16, 2)) + Chunk("data", Samples({1, 2}))));
}

// A data size of 0 or 0xFFFFFFFF takes the rest of the file as samples, in whole frames. This
// contrasts with the "data past the end" refusal, whose claimed size is 1000.
TEST(WavFile, ADataSizeNeverFilledInHoldsTheRestOfTheFile) {
  const std::string fmt = Chunk("fmt ", Format(1, 2, 8000, 16, 4));
  // Its first bytes read "LIST", then a size larger than the file.
  const std::string sound = Samples({0x494C, 0x5453, 32767, 32767, 1000, -1000});
  // With size 0, the bytes after the header are taken as sound even though they look like a LIST
  // chunk, because that chunk's size would run past the file. A real chunk after an empty data
  // chunk means there is no sound. A trailing odd byte is dropped, so 13 bytes yield 12.
  const struct {
    const char* what;
    std::string bytes;
    std::vector<int16_t> samples;
  } cases[] = {
      {"size 0 with sound after it", Riff(fmt + "data" + U32(0) + sound),
       {0x494C, 0x5453, 32767, 32767, 1000, -1000}},
      {"size 0 with silence after it", Riff(fmt + "data" + U32(0) + std::string(12, '\0')), {0, 0, 0, 0, 0, 0}},
      {"size 0 with a frame cut short at the end", Riff(fmt + "data" + U32(0) + sound + "\x01"),
       {0x494C, 0x5453, 32767, 32767, 1000, -1000}},
      {"size 0xFFFFFFFF", Riff(fmt + "data" + U32(0xFFFFFFFFu) + sound), {0x494C, 0x5453, 32767, 32767, 1000, -1000}},
      {"size 0 and a chunk after it: no sound", Riff(fmt + Chunk("data", "") + Chunk("LIST", "INFO")), {}},
      {"size 0 at the end: no sound", Riff(fmt + Chunk("data", "")), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WavAudio audio = ParseWav(c.bytes);
    EXPECT_EQ(audio.samples, c.samples);
  }
}

// Writers that leave out the pad byte after a chunk of odd size: the
// chunk after it is read where it stands, and a file with the pad byte
// reads the same.
TEST(WavFile, AChunkOfOddSizeWithOrWithoutItsPadByteIsRead) {
  // One byte past the 16 makes an odd size of 17, so a pad byte is due after it.
  const std::string format = Format(1, 2, 8000, 16, 4) + std::string(1, '\x7F');  // 17 bytes
  const std::string data = Chunk("data", Samples({5, -5, 9, -9}));
  // Built by hand instead of with Chunk so that no pad byte follows the 17 bytes.
  const std::string unpadded = "fmt " + U32(17) + format;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"pad byte left out", Riff(unpadded + data)},
      {"pad byte there", Riff(Chunk("fmt ", format) + data)},
      {"pad byte left out of a LIST chunk too", Riff(unpadded + "LIST" + U32(5) + "INFOx" + data)},
  };
  // All three layouts must find the data chunk and give the same samples and rate.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WavAudio audio = ParseWav(c.bytes);
    EXPECT_EQ(audio.samples, (std::vector<int16_t>{5, -5, 9, -9}));
    EXPECT_EQ(audio.sampleRate, 8000);
  }
}

// Bytes outside printable text, and the quote and backslash that delimit the name, show as \xNN
// escapes; letters show as they are.
TEST(WavFile, ChunkNamesInReasonsAreEscaped) {
  const std::string fmt = Chunk("fmt ", Format(1, 2, 8000, 16, 4));
  const struct {
    std::string name;
    const char* shown;
  } cases[] = {{std::string("\0\x01'\xFF", 4), "the '\\x00\\x01\\x27\\xFF' chunk runs past the end"},
               {"ab\\c", "the 'ab\\x5Cc' chunk runs past the end"},
               {"JUNK", "the 'JUNK' chunk runs past the end"}};
  for (const auto& c : cases) {
    try {
      // The extra chunk after data claims 1000 bytes but only "xy" follow, so the reader walks
      // past the data chunk and refuses.
      ParseWav(Riff(fmt + Chunk("data", Samples({1, 2})) + c.name + U32(1000) + "xy"));
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.shown), std::string::npos) << e.what();
      // The name's zero byte must not reach the message, where it would cut what() short.
      EXPECT_EQ(std::string(e.what()).find('\0'), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace pendrel::host
