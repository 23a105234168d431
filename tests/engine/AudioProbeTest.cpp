// What an audio effect hears inside the example host's audio job: a test
// plug-in asks the host for its own layer's samples and spectrum during
// every render call and writes them down. It must hear the input file's
// own sound, sample for sample, and a spectrum equal to a plain DFT of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/WavFile.h"
#include "tests/engine/support/HostRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavBytes.h"

namespace {

using kavo::pendrel::enginetest::Host;
using kavo::pendrel::enginetest::HostRun;
using kavo::pendrel::enginetest::ReadFile;
using pendrel::host::ParseWav;
using pendrel::host::WavAudio;
using pendrel::host::WavBytes;

// One render call as the probe wrote it down.
struct Heard {
  int32_t time = 0;
  int32_t endTime = 0;
  int32_t samplesAnswer = 0;
  int32_t frames = 0;
  int32_t spectrumAnswer = 0;
  std::vector<int16_t> samples;   // left, right
  std::vector<int16_t> spectrum;  // per bin: left re, left im, right re, right im
};

int32_t Int(const std::string& b, size_t& at) {
  int32_t v = 0;
  if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
  at += 4;
  return v;
}

std::vector<int16_t> Values(const std::string& b, size_t& at, size_t bytes) {
  std::vector<int16_t> values(bytes / 2);
  if (at + bytes <= b.size()) std::memcpy(values.data(), b.data() + at, bytes);
  at += bytes;
  return values;
}

std::vector<Heard> ReadRecords(const std::string& b) {
  std::vector<Heard> records;
  size_t at = 0;
  while (at + 24 <= b.size()) {
    Heard h;
    h.time = Int(b, at);
    h.endTime = Int(b, at);
    h.samplesAnswer = Int(b, at);
    h.frames = Int(b, at);
    h.spectrumAnswer = Int(b, at);
    const int32_t spectrumBytes = Int(b, at);
    h.samples = Values(b, at, 4 * static_cast<size_t>(std::max(h.frames, 0)));
    h.spectrum = Values(b, at, static_cast<size_t>(std::max(spectrumBytes, 0)));
    records.push_back(std::move(h));
  }
  return records;
}

// Noise over a third of the range and a 1 kHz tone, different on each side.
std::vector<int16_t> Sound(int channels, int rate, int frames) {
  std::vector<int16_t> samples;
  uint32_t state = 12345;
  for (int n = 0; n < frames; ++n)
    for (int c = 0; c < channels; ++c) {
      state = state * 1664525u + 1013904223u;
      const double noise = static_cast<double>(state >> 16) / 65536.0 * 6000.0 - 3000.0;
      const double tone = (c == 0 ? 4000.0 : -2500.0) * std::sin(2.0 * M_PI * 1000.0 * n / rate);
      samples.push_back(static_cast<int16_t>(std::lround(noise + tone)));
    }
  return samples;
}

// The spectrum the host owes for `frames` (left, right) zero-padded to N:
// X_k = sum x_n e^(-2 pi i n k / N), scaled by 0.5 / sqrt(N), for k < N / 2.
// Real parts stay doubles: the test allows a value that lies within a hair
// of a whole number to be truncated either way.
std::vector<double> Spectrum(const std::vector<int16_t>& frames, size_t n) {
  size_t size = 1;
  while (size < n) size *= 2;
  std::vector<double> cosine(size), sine(size);
  for (size_t i = 0; i < size; ++i) {
    cosine[i] = std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(size));
    sine[i] = std::sin(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(size));
  }
  const double scale = 0.5 / std::sqrt(static_cast<double>(size));
  std::vector<double> out(4 * (size / 2));
  for (size_t k = 0; k < size / 2; ++k)
    for (int c = 0; c < 2; ++c) {
      double re = 0.0, im = 0.0;
      for (size_t i = 0; i < n; ++i) {
        const size_t w = (i * k) % size;
        const double x = frames[2 * i + c];
        re += x * cosine[w];
        im -= x * sine[w];
      }
      out[4 * k + 2 * c] = re * scale;
      out[4 * k + 2 * c + 1] = im * scale;
    }
  return out;
}

bool Matches(int16_t got, double exact) {
  const double limited = std::clamp(exact, -32768.0, 32767.0);
  const double truncated = std::trunc(limited);
  if (got == truncated) return true;
  // Within a hair of a whole number, rounding in the transform may land on
  // either side of it.
  const double nearest = std::round(limited);
  return std::fabs(limited - nearest) < 1e-6 && std::fabs(got - nearest) <= 1.0;
}

struct Row {
  const char* what;
  std::string bytes;  // the input file
  int channels;
  int rate;
  std::vector<int16_t> samples;  // as the file holds them
};

Row PlainRow(const char* what, int channels, int rate, int frames) {
  WavAudio audio;
  audio.channels = channels;
  audio.sampleRate = rate;
  audio.samples = Sound(channels, rate, frames);
  return {what, WavBytes(audio), channels, rate, audio.samples};
}

TEST(AudioProbe, AnEffectHearsItsLayersOwnSamplesAndTheirSpectrum) {
  ::pendrel::test::TempDir dir;
  std::vector<Row> rows;
  // 16-bit stereo at the timeline's rate: bit for bit the file's. Five
  // timeline frames and a bit, so that the last call runs past the end.
  rows.push_back(PlainRow("stereo at 48 kHz", 2, 48000, 9700));
  // Mono is heard on both sides.
  rows.push_back(PlainRow("mono at 44.1 kHz", 1, 44100, 4410));
  // Speakers named back-left and back-right are still the two sides.
  const std::vector<int16_t> back = Sound(2, 32000, 3200);
  rows.push_back({"stereo marked back-left and back-right", ::pendrel::test::WavOfSamples(2, 32000, back, 0x30), 2, 32000, back});

  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string in = dir.Write("in.wav", row.bytes);
    const std::string out = dir.File("out.wav");
    const std::string records = dir.File("heard.bin");
    std::remove(records.c_str());
    std::remove(out.c_str());
    ::setenv("KVTEST_AUDIO_PROBE_OUT", records.c_str(), 1);
    const HostRun run = Host(dir, {"audio", "--plugins", std::string(PENDREL_TESTPLUGINS_DIR) + "/audio_probe",
                                   "--effect", "Audio Probe", "--in", in, "--out", out});
    ::unsetenv("KVTEST_AUDIO_PROBE_OUT");
    ASSERT_EQ(run.status, 0) << run.err;

    const int64_t fileFrames = static_cast<int64_t>(row.samples.size()) / row.channels;
    const int64_t calls = (fileFrames * 25 + row.rate - 1) / row.rate;  // 40 ms timeline frames
    const std::vector<Heard> heard = ReadRecords(ReadFile(records));
    ASSERT_EQ(static_cast<int64_t>(heard.size()), calls);
    for (const Heard& h : heard) {
      SCOPED_TRACE(h.time);
      // The host's span: from sample trunc(rate * start) for
      // trunc((end - start) * rate) frames, times in seconds.
      const double start = h.time / 1000.0;
      const int64_t first = static_cast<int64_t>(row.rate * start);
      const int frames = static_cast<int>((h.endTime / 1000.0 - start) * row.rate);
      ASSERT_EQ(h.samplesAnswer, 0);
      ASSERT_EQ(h.frames, frames);
      std::vector<int16_t> expected(2 * static_cast<size_t>(frames), 0);  // silence past the file's end
      for (int n = 0; n < frames && first + n < fileFrames; ++n)
        for (int c = 0; c < 2; ++c)
          expected[2 * n + c] = row.samples[static_cast<size_t>((first + n) * row.channels + (row.channels == 2 ? c : 0))];
      ASSERT_EQ(h.samples, expected);

      ASSERT_EQ(h.spectrumAnswer, 0);
      const std::vector<double> exact = Spectrum(expected, static_cast<size_t>(frames));
      ASSERT_EQ(h.spectrum.size(), exact.size());
      int wrong = 0;
      for (size_t i = 0; i < exact.size(); ++i)
        if (!Matches(h.spectrum[i], exact[i]) && ++wrong <= 5)
          ADD_FAILURE() << "bin " << i / 4 << " value " << i % 4 << ": " << h.spectrum[i] << " for " << exact[i];
      ASSERT_EQ(wrong, 0);
      // The spectrum is not silence: the tone stands out.
      EXPECT_NE(*std::max_element(h.spectrum.begin(), h.spectrum.end()), 0);
    }
    // The effect passed the sound through, in the input's own format.
    EXPECT_EQ(ReadFile(out), row.bytes);
  }
}

}  // namespace
