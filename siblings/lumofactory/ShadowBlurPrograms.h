#pragma once
// The renderer library's soft-shadow blurs, over one target of four
// channels (one receiver each), drawn in n passes per direction.
//
// The kernel (what tests compute expected pixels from), per channel with
// diffusion d, clamped distance r, blur step S:
// - radius of a spread value s: R(s) = clamp(d r s, 0, floor(min(d r, 10 S)))
//   pixels.
// - pass i of n takes the offsets k with floor(i S) < |k| <= floor((i + 1) S)
//   along its axis, pass 0 also k = 0; reads past the edge take the edge
//   texel.
// - spread blur (maximum blending): the largest spread v found at offset k
//   with R(v) + 1 > k, so every texel the alpha blur reaches from a caster
//   texel has that caster's spread.
// - alpha blur (added up): tent weights max(0, c - |k|), c = R + 1, R from
//   the widened spread at the output texel, divided by their sum
//   c + 2 (m c - m (m + 1) / 2), m = ceil(c) - 1: over all passes the
//   weights of one texel add up to 1. The unclamped distances are accepted
//   and not read.
#include <string>

#include "modules/lumo/lumolib/shadows/AlphaShadowMapRenderer.h"

namespace kavo::lumo {

// Compile and link (ZyGLSLexception on failure); call in the GL context
// that draws with them.
lib::AlphaShadowMapRenderer::BlurProgram MakeShadowSpreadBlurProgram();
lib::AlphaShadowMapRenderer::BlurProgram MakeShadowAlphaBlurProgram();

// The fragment stages, for benchmarks that draw the same passes by hand
// (vertex stage: kDepthOfFieldPassVertexShader).
std::string ShadowSpreadBlurFragmentShader();
std::string ShadowAlphaBlurFragmentShader();

}  // namespace kavo::lumo
