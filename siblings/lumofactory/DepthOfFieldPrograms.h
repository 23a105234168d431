#pragma once
// The renderer library's depth-of-field renderer: its blur step, its
// uniform budget and the GLSL of its seven programs.
//
// The kernel (what tests and benchmarks compute expected pixels from):
// - blur circle: r = |(P - d) f A / ((d - f) P)| x W x k pixels, with
//   P = 1 / (1/f - 1/s) + s, d = |eye z| / W + 50.25 (f focal length, s
//   focus distance, A aperture, W pixels per millimetre, k blur amount);
//   0 where a division has no finite result. Written as r / R in red, R the
//   uploaded maximum (n x blur step), r at most R.
// - blur: per output pixel the radius r of the map there (at most
//   floor(R)), c = r + 1, tap weight w(k) = max(0, c - |k|) for integer
//   offsets k (logical pixels along the pass's axis), divided by their sum
//   c + 2 (m c - m (m + 1) / 2), m = ceil(c) - 1. Taps outside the canvas
//   read its edge texel. Pass i of n takes the offsets with
//   floor(i S) < |k| <= floor((i + 1) S) (S the blur step), pass 0 also
//   k = 0: the n additive passes sum to exactly that kernel.
// - dilation: pass i of n, over the same offsets, keeps the largest map
//   value v at offset k with v x R >= |k| (blur circles that reach here).
// - clipped depth: drops fragments more than 0.001 on the outer side of any
//   plane (eye space); the layer blur does not read the extra canvas and
//   depth layers it is given.
#include <cstdint>
#include <memory>
#include <string>

namespace kavo::lumo {

namespace lib {
class DepthOfFieldRenderer;
}

// Pixels one blur pass covers, and the uniform vectors the clip-plane
// programs may use (60 planes).
constexpr float kDepthOfFieldBlurStep = 2.0f;
constexpr int32_t kDepthOfFieldUniformBudget = 400;

// No GL call: the programs compile on first use.
std::shared_ptr<lib::DepthOfFieldRenderer> MakeDepthOfFieldRenderer(float blurStep = kDepthOfFieldBlurStep,
                                                                    int32_t uniformBudget = kDepthOfFieldUniformBudget);

// The pass vertex stage ("matrix"; attributes "position", "texCoord") and
// the separable blur's fragment stage, for benchmarks that draw the same
// kernel by hand.
extern const char* const kDepthOfFieldPassVertexShader;
std::string DepthOfFieldBlurFragmentShader();

}  // namespace kavo::lumo
