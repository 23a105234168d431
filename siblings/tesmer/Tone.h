#pragma once
// The sound of an asset in this audio engine: a sine tone whose pitch
// follows the asset's identifier, full on the left channel and at half
// level on the right, so callers can tell assets and channels apart.
#include <cstdint>

#include "foundation/zytl/ZyID.h"

namespace tesmer {

constexpr double kToneAmplitude = 8000.0;

// 220 Hz to 1000 Hz in steps of 20 Hz.
double ToneFrequency(const zytl::ZyID& assetID);

// Sample `index` (counted from the asset's start, at `sampleRate`) of
// channel 0 (left) or 1 (right); 0 for a negative index, a rate that is not
// positive or another channel.
int16_t ToneSample(const zytl::ZyID& assetID, int64_t index, int sampleRate, int channel);

// floor(x + 0.5) above zero, ceil(x - 0.5) otherwise; 0 for NaN and values
// beyond the 64-bit range.
int64_t RoundAwayFromZero(double x);

}  // namespace tesmer
