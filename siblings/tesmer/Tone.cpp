#include "siblings/tesmer/Tone.h"

#include <cmath>

namespace tesmer {

double ToneFrequency(const zytl::ZyID& assetID) { return 220.0 + 20.0 * static_cast<double>(assetID.Data1 % 40u); }

int16_t ToneSample(const zytl::ZyID& assetID, int64_t index, int sampleRate, int channel) {
  if (index < 0 || sampleRate <= 0 || channel < 0 || channel > 1) return 0;
  // Reduce the phase in whole periods of the rate first: exact for long files.
  const double frequency = ToneFrequency(assetID);
  const int64_t cycle = index % sampleRate;
  const double phase = 2.0 * M_PI * frequency * static_cast<double>(cycle) / sampleRate;
  const double level = channel == 0 ? kToneAmplitude : kToneAmplitude * 0.5;
  return static_cast<int16_t>(std::lround(level * std::sin(phase)));
}

int64_t RoundAwayFromZero(double x) {
  // Values beyond int64 (and NaN) would make the conversion undefined.
  if (!(std::fabs(x) < 9.2e18)) return 0;
  return x > 0.0 ? static_cast<int64_t>(std::floor(x + 0.5)) : static_cast<int64_t>(std::ceil(x - 0.5));
}

}  // namespace tesmer
