/*
 * Builds the two soft-shadow blur programs. Both fragment shaders share a head of uniforms and
 * helpers: the blur axis, clamped reads, this pass's offset range and the per-channel radius. They
 * differ only in main. The spread shader keeps the largest spread that reaches a texel, while the
 * alpha shader sums tent-weighted samples, taking the radius from the spread map. Each shader is
 * linked with the depth-of-field pass vertex stage, and Locate records the uniform locations.
 */
#include "siblings/lumofactory/ShadowBlurPrograms.h"

#include <GL/glew.h>

#include "foundation/gl/ZyShaderProgram.h"
#include "siblings/lumofactory/CanvasPrograms.h"
#include "siblings/lumofactory/DepthOfFieldPrograms.h"

namespace kavo::lumo {
namespace {

using Blur = lib::AlphaShadowMapRenderer::BlurProgram;

// Read clamps coordinates to the outer texel centres, so samples past the edge repeat the edge
// texel. Each pass covers its own offset range; with blurStep 2.5, pass 0 covers 1 to 2 and pass 1
// covers 3 to 5.
const char* const kShadowBlurHead = R"(#version 330 compatibility
uniform sampler2D sourceMap;
uniform float direction;
uniform vec2 texelSize;
uniform float diffusion;
uniform vec4 radii;
uniform float blurStep;
uniform float passIndex;
in vec2 vTexCoord;
out vec4 fragColour;
vec2 Axis() { return direction < 0.5 ? vec2(texelSize.x, 0.0) : vec2(0.0, texelSize.y); }
vec4 Read(vec2 c) { return texture(sourceMap, clamp(c, 0.5 * texelSize, vec2(1.0) - 0.5 * texelSize)); }
float FirstOffset() { return floor(passIndex * blurStep) + 1.0; }
float LastOffset() { return floor((passIndex + 1.0) * blurStep); }
vec4 Radius(vec4 spread) {
  vec4 reach = max(diffusion * radii, vec4(0.0));
  return clamp(reach * spread, vec4(0.0), floor(min(reach, vec4(10.0 * blurStep))));
}
)";

// Only pass 0 seeds the result with the centre texel; later passes start from zero and contribute
// only their own offsets.
const char* const kSpreadBody = R"(
void main() {
  vec2 axis = Axis();
  vec4 best = passIndex < 0.5 ? Read(vTexCoord) : vec4(0.0);
  for (float k = FirstOffset(); k <= LastOffset(); k += 1.0) {
    vec4 a = Read(vTexCoord + axis * k);
    vec4 b = Read(vTexCoord - axis * k);
    best = max(best, a * vec4(greaterThan(Radius(a) + 1.0, vec4(k))));
    best = max(best, b * vec4(greaterThan(Radius(b) + 1.0, vec4(k))));
  }
  fragColour = best;
}
)";

// Worked weights: c = 2.5 gives m = 2 and total = 2.5 + 2 * (5 - 3) = 6.5, which equals 2.5 + 2 *
// (1.5 + 0.5). Every pass divides by the full total, so the passes added together give weights
// that sum to 1.
const char* const kAlphaBody = R"(
uniform sampler2D spreadMap;
uniform vec4 unclampedRadii;
void main() {
  vec4 c = Radius(texture(spreadMap, vTexCoord)) + 1.0;
  vec4 m = ceil(c) - 1.0;
  vec4 total = c + 2.0 * (m * c - 0.5 * m * (m + 1.0));
  vec2 axis = Axis();
  vec4 sum = passIndex < 0.5 ? Read(vTexCoord) * c : vec4(0.0);
  for (float k = FirstOffset(); k <= LastOffset(); k += 1.0) {
    sum += (Read(vTexCoord + axis * k) + Read(vTexCoord - axis * k)) * max(c - k, vec4(0.0));
  }
  fragColour = sum / total;
}
)";

// Names a shader does not use get -1; for example, spreadMap does not exist in the spread program.
Blur Locate(std::shared_ptr<zytl::gl::ZyShaderProgram> program) {
  Blur blur;
  const GLuint name = program->Name();
  blur.matrix = glGetUniformLocation(name, "matrix");
  blur.source = glGetUniformLocation(name, "sourceMap");
  blur.spread = glGetUniformLocation(name, "spreadMap");
  blur.direction = glGetUniformLocation(name, "direction");
  blur.texelSize = glGetUniformLocation(name, "texelSize");
  blur.unclampedRadii = glGetUniformLocation(name, "unclampedRadii");
  blur.diffusion = glGetUniformLocation(name, "diffusion");
  blur.radii = glGetUniformLocation(name, "radii");
  blur.blurStep = glGetUniformLocation(name, "blurStep");
  blur.passIndex = glGetUniformLocation(name, "passIndex");
  blur.program = std::move(program);
  return blur;
}

}  // namespace

std::string ShadowSpreadBlurFragmentShader() { return std::string(kShadowBlurHead) + kSpreadBody; }
std::string ShadowAlphaBlurFragmentShader() { return std::string(kShadowBlurHead) + kAlphaBody; }

Blur MakeShadowSpreadBlurProgram() {
  return Locate(MakeCanvasProgram(kDepthOfFieldPassVertexShader, ShadowSpreadBlurFragmentShader()));
}

Blur MakeShadowAlphaBlurProgram() {
  return Locate(MakeCanvasProgram(kDepthOfFieldPassVertexShader, ShadowAlphaBlurFragmentShader()));
}

}  // namespace kavo::lumo
