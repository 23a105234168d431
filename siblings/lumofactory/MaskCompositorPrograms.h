#pragma once
// The renderer library's mask compositor: its two distance textures and the
// GLSL of its interior, combine and scale programs.
#include <memory>

namespace kavo::lumo {

namespace lib {
class MaskCompositor;
}

// Side of the distance textures: odd, so that a texel centre lies exactly on
// the outline (t = 0.5, uv = (0.5, 0.5)) and linear filtering reproduces the
// kink of |2t - 1| there instead of rounding it off.
constexpr int kMaskDistanceTextureSize = 513;

// Makes the distance textures in the current GL context (ZyGLexception on
// failure); the programs compile on first use.
std::shared_ptr<lib::MaskCompositor> MakeMaskCompositor();

// The GLSL, for tests and benchmarks that draw the same pixels by hand.
extern const char* const kMaskVertexShader;
extern const char* const kMaskInteriorFragmentShader;
extern const char* const kMaskCombineFragmentShader;
extern const char* const kMaskScaleFragmentShader;

}  // namespace kavo::lumo
