/*
 * Builds the mask compositor from makers for its interior, combine and scale programs and for its
 * two distance textures. Each program maker compiles through MakeCanvasProgram with the one shared
 * vertex shader and then reads its uniform locations into the compositor's program record. The
 * interior program marks the mask shape. The combine program reads that map and a distance
 * texture, turns them into a feathered, expanded alpha, and merges it with the previous masks'
 * picture by blendMode. The scale program multiplies a texture by a scalar. Every maker is handed
 * over uncalled, so the work runs when the compositor invokes it, in the GL context current then.
 */
#include <GL/glew.h>

#include "siblings/lumofactory/MaskCompositorPrograms.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/masks/MaskCompositor.h"
#include "siblings/lumofactory/CanvasPrograms.h"

namespace kavo::lumo {

// Shared by all three mask programs. Positions go through `matrix`, and texture coordinates pass
// to the fragment stage unchanged.
const char* const kMaskVertexShader = R"(#version 330 compatibility
uniform mat4 matrix;
in vec2 position;
in vec2 texCoord;
out vec2 ex_TexCoord;
void main() {
  ex_TexCoord = texCoord;
  gl_Position = matrix * vec4(position, 0.0, 1.0);
}
)";

// Writes opaque white wherever the outline's triangles land. The combine shader reads only the red
// channel of this map, and a red of exactly 0 counts as outside.
const char* const kMaskInteriorFragmentShader = R"(#version 330 compatibility
out vec4 fragColour;
void main() { fragColour = vec4(1.0); }
)";

// Signed distance from a 5 x 5 average (negative inside without inversion),
// a cosine feather around the expanded outline, then the merge with the
// masks before (float targets; 8-bit targets merge by GL blending and get
// blendMode 0).
const char* const kMaskCombineFragmentShader = R"(#version 330 compatibility
uniform sampler2D interiorMap;
uniform sampler2D distanceMap;
uniform sampler2D prevMap;
uniform int blendMode;
uniform float expand;
uniform float maxExpand;
uniform float opacity;
uniform float invert;
uniform float blur;
uniform vec2 textureMapDim;
uniform vec2 textureTopRight;
uniform vec2 prevTopRight;
uniform vec2 featherMultipliers;
in vec2 ex_TexCoord;
out vec4 fragColour;
float Feather(float x) { return cos(x * 3.14156392) * -0.5 + 0.5; }
void main() {
  // The maps are read texel by texel at the target's own pixels, the
  // distance interpolated here: read through texture coordinates, the
  // texels taken would depend on the (reused, maybe larger) maps' size, and
  // a frame's masks on the frames drawn before it. Past the target's edge
  // the outline goes on as at the edge; the half-texel steps that land on
  // a texel border take the texel after it, as exact arithmetic would.
  ivec2 last = ivec2(textureTopRight / textureMapDim + 0.5) - 1;
  vec2 here = gl_FragCoord.xy;
  float sum = 0.0;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      vec2 q = here + vec2(float(i) * 0.5 - 1.0, float(j) * 0.5 - 1.0);
      ivec2 n = clamp(ivec2(floor(q + 0.0625)), ivec2(0), last);
      float s = texelFetch(interiorMap, n, 0).r == 0.0 ? invert : -invert;
      vec2 t = q - 0.5;
      vec2 f = t - floor(t);
      ivec2 a = clamp(ivec2(floor(t)), ivec2(0), last);
      ivec2 b = clamp(ivec2(floor(t)) + 1, ivec2(0), last);
      float d0 = mix(texelFetch(distanceMap, a, 0).r, texelFetch(distanceMap, ivec2(b.x, a.y), 0).r, f.x);
      float d1 = mix(texelFetch(distanceMap, ivec2(a.x, b.y), 0).r, texelFetch(distanceMap, b, 0).r, f.x);
      sum += mix(d0, d1, f.y) * s;
    }
  }
  float d = sum / 25.0 * maxExpand;
  float e = expand;
  float b = blur;
  float alpha = 0.0;
  if (d >= e && d <= e + b) alpha = Feather((1.0 - abs(d - e) / b) * featherMultipliers.y);
  if (d >= e - b && d <= e) alpha = Feather(abs(d - e) / b * featherMultipliers.x + (1.0 - featherMultipliers.x));
  if (d <= e - b) alpha = 1.0;
  if (d >= 0.99 * maxExpand) alpha = 0.0;
  alpha *= opacity;
  vec4 mask = vec4(0.0, 0.0, 0.0, clamp(alpha, 0.0, 1.0));
  vec4 prev = blendMode > 0 ? clamp(texture(prevMap, ex_TexCoord * prevTopRight), 0.0, 1.0) : vec4(0.0);
  vec4 result;
  if (blendMode <= 1) result = mask;
  else if (blendMode == 3) result = clamp(prev - mask, 0.0, 1.0);
  else if (blendMode == 4) result = clamp(prev * mask, 0.0, 1.0);
  else if (blendMode == 5) result = clamp(max(prev, mask), 0.0, 1.0);
  else if (blendMode == 6) result = clamp(min(prev, mask), 0.0, 1.0);
  else result = clamp(mask + prev, 0.0, 1.0);  // 2, and modes this build does not know
  fragColour = result;
}
)";

// Every channel of the sampled texel, alpha included, is multiplied by `scalar`. For example, a
// texel (1, 0.5, 0, 1) with scalar 0.5 gives (0.5, 0.25, 0, 0.5).
const char* const kMaskScaleFragmentShader = R"(#version 330 compatibility
uniform sampler2D textureMap;
uniform float scalar;
in vec2 ex_TexCoord;
out vec4 fragColour;
void main() { fragColour = texture(textureMap, ex_TexCoord) * scalar; }
)";

namespace {

// The canvas programs' build: generic attributes bound before linking.
std::shared_ptr<zytl::gl::ZyShaderProgram> MakeMaskProgram(const char* fragment) {
  return MakeCanvasProgram(kMaskVertexShader, fragment);
}

// Each lookup is checked at once with GLCheckRuntimeErrors. A name the shader lacks or the linker
// dropped yields -1, which later glUniform calls ignore.
int32_t Uniform(const zytl::gl::ZyShaderProgram& program, const char* name) {
  const GLint location = glGetUniformLocation(program.Name(), name);
  zytl::gl::GLCheckRuntimeErrors();
  return location;
}

// One value per texel, in all four channels.
std::shared_ptr<zytl::gl::ZyTexture> MakeDistanceTexture(int width, int height, float (*value)(float, float)) {
  // Four floats per texel, rows in y order. The edge texture, at width 4 and height 513, holds
  // 8208 floats.
  std::vector<float> texels(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Values are sampled at texel centres, not texel corners. With width 513, texel x = 256
      // gives u = 256.5 / 513 = 0.5 exactly, which puts the outline on a texel centre as the size
      // constant intends.
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
      const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
      const float d = value(u, v);
      // The same value fills all four channels, so a read from any channel gives the distance.
      std::fill_n(texels.begin() + (static_cast<size_t>(y) * width + x) * 4, 4, d);
    }
  }
  // Saves the current 2D binding so the wrap modes can be set on the new texture and the caller's
  // binding put back afterwards.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  // The row stride is width * 16 bytes, four 4-byte floats per texel, matching the buffer filled
  // above.
  auto texture = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA32F, width, height, GL_RGBA, GL_FLOAT,
                                                       width * 16, texels.data(), GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, texture->Name());
  // Clamp to edge stops filtered reads near a border from blending in texels from the opposite
  // side.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  zytl::gl::GLCheckRuntimeErrors();
  return texture;
}

float JoinDistance(float u, float v) {
  return std::min(1.0f, 2.0f * std::hypot(u - 0.5f, v - 0.5f));
}

// Depends only on the second coordinate: 1 at both ends, 0 at t = 0.5, and linear between. Because
// each row is constant, this texture is built only 4 texels wide.
float EdgeDistance(float, float t) { return std::fabs(2.0f * t - 1.0f); }

}  // namespace

// Both distance-texture makers capture the size by value. The program makers are moved into the
// compositor, which owns them from then on.
std::shared_ptr<lib::MaskCompositor> MakeMaskCompositor() {
  using Compositor = lib::MaskCompositor;
  Compositor::ProgramMakers makers;
  makers.interior = [] {
    Compositor::InteriorProgram p;
    p.program = MakeMaskProgram(kMaskInteriorFragmentShader);
    p.matrix = Uniform(*p.program, "matrix");
    return p;
  };
  makers.combine = [] {
    Compositor::CombineProgram p;
    p.program = MakeMaskProgram(kMaskCombineFragmentShader);
    const auto& g = *p.program;
    // Each location is looked up once by name and kept in the record, so draws set uniforms
    // without string lookups.
    p.matrix = Uniform(g, "matrix");
    p.interiorMap = Uniform(g, "interiorMap");
    p.distanceMap = Uniform(g, "distanceMap");
    p.prevMap = Uniform(g, "prevMap");
    p.textureMapDim = Uniform(g, "textureMapDim");
    p.textureTopRight = Uniform(g, "textureTopRight");
    p.prevTopRight = Uniform(g, "prevTopRight");
    p.opacity = Uniform(g, "opacity");
    p.expand = Uniform(g, "expand");
    p.maxExpand = Uniform(g, "maxExpand");
    p.blur = Uniform(g, "blur");
    p.featherMultipliers = Uniform(g, "featherMultipliers");
    p.invert = Uniform(g, "invert");
    p.blendMode = Uniform(g, "blendMode");
    return p;
  };
  makers.scale = [] {
    Compositor::ScaleProgram p;
    p.program = MakeMaskProgram(kMaskScaleFragmentShader);
    p.matrix = Uniform(*p.program, "matrix");
    p.textureMap = Uniform(*p.program, "textureMap");
    p.scalar = Uniform(*p.program, "scalar");
    return p;
  };
  // Both textures are kMaskDistanceTextureSize texels high. The join texture is square, and the
  // edge texture is 4 wide.
  const int n = kMaskDistanceTextureSize;
  // Their texels take longer to compute and upload than the rest of the
  // renderer's set-up: made with the first mask.
  return std::make_shared<Compositor>([n] { return MakeDistanceTexture(n, n, JoinDistance); },
                                      [n] { return MakeDistanceTexture(4, n, EdgeDistance); },
                                      std::move(makers));
}

}  // namespace kavo::lumo
