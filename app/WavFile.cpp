#include "app/WavFile.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace pendrel::host {
namespace {

constexpr uint16_t kFormatPCM = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kMaxSampleRate = 768000;
// The PCM sub-format of an extensible format chunk.
constexpr unsigned char kPCMSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                             0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint16_t U16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

uint32_t U32(const std::string& b, size_t at) { return U16(b, at) | static_cast<uint32_t>(U16(b, at + 2)) << 16; }

void Put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

// A chunk's name as text: bytes outside printable ASCII, quotes and
// backslashes escaped, so a message about it is never cut or garbled.
std::string ChunkName(const std::string& id) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : id) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && c != '\\' && c != '\'') {
      text += c;
    } else {
      text += "\\x";
      text += kHex[u >> 4];
      text += kHex[u & 0xF];
    }
  }
  return text;
}

// Eight bytes that read as a chunk's header: a name of letters, digits and
// spaces that starts with a letter, and a body within the bytes there are.
bool LooksLikeChunk(const std::string& b, size_t at) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (b.size() - at < 8 || !letter(b[at])) return false;
  for (size_t i = 1; i < 4; ++i) {
    const char c = b[at + i];
    if (!letter(c) && !(c >= '0' && c <= '9') && c != ' ') return false;
  }
  return U32(b, at + 4) <= b.size() - at - 8;
}

struct Format {
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint16_t blockAlign = 0;
  uint16_t bits = 0;
};

Format ReadFormat(const std::string& b, size_t at, size_t size) {
  if (size < 16) throw std::runtime_error("the format chunk is too short");
  Format f;
  f.tag = U16(b, at);
  f.channels = U16(b, at + 2);
  f.sampleRate = U32(b, at + 4);
  f.blockAlign = U16(b, at + 12);
  f.bits = U16(b, at + 14);
  if (f.tag == kFormatExtensible) {
    // cbSize, valid bits, channel mask, then the sub-format.
    if (size < 40 || U16(b, at + 16) < 22) throw std::runtime_error("the extensible format chunk is too short");
    if (std::memcmp(b.data() + at + 24, kPCMSubFormat, sizeof kPCMSubFormat) != 0)
      throw std::runtime_error("the samples are not PCM");
    if (U16(b, at + 18) != 16) throw std::runtime_error("only 16-bit PCM is processed, not " +
                                                        std::to_string(U16(b, at + 18)) + "-bit samples");
  } else if (f.tag != kFormatPCM) {
    throw std::runtime_error("the samples are not PCM (format code " + std::to_string(f.tag) + ")");
  }
  if (f.bits != 16)
    throw std::runtime_error("only 16-bit PCM is processed, not " + std::to_string(f.bits) + "-bit samples");
  if (f.channels != 1 && f.channels != 2)
    throw std::runtime_error("only mono and stereo are processed, not " + std::to_string(f.channels) + " channels");
  if (f.sampleRate == 0 || f.sampleRate > kMaxSampleRate)
    throw std::runtime_error("the sample rate " + std::to_string(f.sampleRate) + " Hz is outside 1 to " +
                             std::to_string(kMaxSampleRate) + " Hz");
  if (f.blockAlign != 2 * f.channels)
    throw std::runtime_error("the frame size " + std::to_string(f.blockAlign) + " does not match " +
                             std::to_string(f.channels) + " channels of 16 bits");
  return f;
}

}  // namespace

WavAudio ParseWav(const std::string& b) {
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
    throw std::runtime_error("not a WAV file");
  bool haveFormat = false;
  Format format;
  size_t dataAt = 0;
  size_t dataSize = 0;
  bool haveData = false;
  // The RIFF size is often wrong in files written while recording: the
  // chunks are walked within the bytes there are.
  size_t at = 12;
  bool dataToEnd = false;
  std::string formatBody;
  while (b.size() - at >= 8) {
    const std::string id = b.substr(at, 4);
    const size_t size = U32(b, at + 4);
    const size_t body = at + 8;
    // A data size never filled in: 0 with sound after it (not another
    // chunk), or the largest size there is.
    if (id == "data" && !haveData && body < b.size() &&
        ((size == 0 && !LooksLikeChunk(b, body)) || (size == 0xFFFFFFFFu && size > b.size() - body))) {
      dataAt = body;
      haveData = true;
      dataToEnd = true;
      break;
    }
    if (size > b.size() - body)
      throw std::runtime_error("the '" + ChunkName(id) + "' chunk runs past the end of the file");
    if (id == "fmt " && !haveFormat) {
      format = ReadFormat(b, body, size);
      formatBody = b.substr(body, size);
      haveFormat = true;
    } else if (id == "data" && !haveData) {
      dataAt = body;
      dataSize = size;
      haveData = true;
    }
    // Chunks are padded to an even size; a missing last pad byte is no loss.
    // Some writers leave every pad byte out: a chunk of odd size followed
    // at once by what reads as a chunk, where the padded place holds none,
    // is taken as such.
    at = body + size;
    if ((size & 1) && !(at + 1 <= b.size() && LooksLikeChunk(b, at) && !LooksLikeChunk(b, at + 1))) ++at;
    if (at > b.size()) break;
  }
  if (!haveFormat) throw std::runtime_error("the file has no format chunk");
  if (!haveData) throw std::runtime_error("the file has no data chunk");
  // Recording stopped anywhere: a last frame cut short is not sound.
  if (dataToEnd) dataSize = (b.size() - dataAt) / format.blockAlign * format.blockAlign;
  if (dataSize % format.blockAlign != 0) throw std::runtime_error("the data chunk does not hold whole frames");
  WavAudio audio;
  audio.channels = format.channels;
  audio.sampleRate = static_cast<int>(format.sampleRate);
  audio.format = std::move(formatBody);
  audio.samples.resize(dataSize / 2);
  for (size_t i = 0; i < audio.samples.size(); ++i) audio.samples[i] = static_cast<int16_t>(U16(b, dataAt + 2 * i));
  return audio;
}

std::string WavBytes(const WavAudio& audio) {
  const uint16_t blockAlign = static_cast<uint16_t>(2 * audio.channels);
  std::string format = audio.format;
  bool describes = false;
  try {
    const Format f = ReadFormat(format, 0, format.size());
    describes = f.channels == audio.channels && f.sampleRate == static_cast<uint32_t>(audio.sampleRate);
  } catch (const std::runtime_error&) {
  }
  if (!describes) {
    format.clear();
    Put16(format, kFormatPCM);
    Put16(format, static_cast<uint16_t>(audio.channels));
    Put32(format, static_cast<uint32_t>(audio.sampleRate));
    Put32(format, static_cast<uint32_t>(audio.sampleRate) * blockAlign);
    Put16(format, blockAlign);
    Put16(format, 16);
  }
  const uint64_t formatChunk = 8 + format.size() + (format.size() & 1);
  const uint64_t dataSize = static_cast<uint64_t>(audio.samples.size()) * 2;
  if (dataSize > std::numeric_limits<uint32_t>::max() - 12 - formatChunk)
    throw std::length_error("too much audio for a WAV file");
  std::string out;
  out.reserve(12 + formatChunk + 8 + dataSize);
  out += "RIFF";
  Put32(out, static_cast<uint32_t>(4 + formatChunk + 8 + dataSize));
  out += "WAVEfmt ";
  Put32(out, static_cast<uint32_t>(format.size()));
  out += format;
  if (format.size() & 1) out += '\0';
  out += "data";
  Put32(out, static_cast<uint32_t>(dataSize));
  for (int16_t s : audio.samples) Put16(out, static_cast<uint16_t>(s));
  return out;
}

}  // namespace pendrel::host
