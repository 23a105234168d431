#pragma once
// Writes small lossless video clips (FFV1 in Matroska) for tests and
// benchmarks, so that no sample media is ever needed.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace kavo::project::testing {

// BGRA of pixel (x, y) (y = 0 is the top row) of `frame`.
using ClipPixel = std::function<std::array<uint8_t, 4>(int32_t frame, int32_t x, int32_t y)>;

// `frameCount` frames of width x height at `frameRate` (a whole number);
// with `alpha` the clip keeps the alpha channel, else it is dropped. False
// when FFmpeg refuses any step.
bool WriteLosslessClip(const std::string& path, int32_t width, int32_t height, int32_t frameCount,
                       int32_t frameRate, bool alpha, const ClipPixel& pixel);

}  // namespace kavo::project::testing
