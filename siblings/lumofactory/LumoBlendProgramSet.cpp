/*
 * Builds, caches and runs the GLSL programs that composite a layer's premultiplied picture onto a
 * target by blend mode. Programs are compiled lazily, in the current GL context, on first request
 * and kept in per-mode slots found by the mode's position in kModes: seven flat variants per mode
 * (per vertex, masked, plain and modulating, each faded or unfaded, except that masked is only
 * faded) and one lit program per mode. DrawFlat picks the variant from the vertices' texture
 * modes; when the picture lands texel for pixel, it replaces the shader's edge fade with a scissor
 * and nearest filtering. DrawFlatColour uses GL's fixed blending with a table program instead, and
 * DrawLit reads the vertex layout from the float count, loads the group's lights and shadow maps
 * through the shared LayerLightingShader, and binds an occlusion map after the shadow units. Modes
 * that read the destination compute the whole result in the shader with GL blending off; the rest
 * leave the combining to GL's blend function.
 */
#include <GL/glew.h>

#include "siblings/lumofactory/LumoBlendProgramSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/NearestFilterScope.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/util/ScopeExit.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/lighting/LightData.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/materials/AmbientOcclusionMapCache.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/materials/ShadowMapUniforms.h"
#include "modules/lumo/lumolib/renderer/Fog.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "siblings/lumofactory/CanvasPrograms.h"
#include "siblings/lumofactory/LayerLighting.h"

namespace kavo::lumo {

namespace {

// The renderer table's program that draws vertex colours.
constexpr int32_t kFlatColourTableProgram = 16;

using zytl::gl::GLCheckRuntimeErrors;

// The layer emitters' vertices: the texture-mode pair carries the mode's
// integer bits in its first word; every mode but 0 modulates the texture by
// the vertex colour, whose alpha is the layer's opacity.
const char* const kVertexShader = R"(#version 330 compatibility
uniform mat4 matrix;
in vec2 position;
in vec2 texCoord;
in vec2 textureMode;
in vec4 colour;
out vec2 vTexCoord;
out vec4 vColour;
flat out int vMode;
void main() {
  vTexCoord = texCoord;
  vColour = colour;
  vMode = floatBitsToInt(textureMode.x);
  gl_Position = matrix * vec4(position, 0.0, 1.0);
}
)";

// The layer picture at a fragment, as if nothing lay around it: the texels
// past its border (the texture's border colour, or whatever a larger
// texture holds there) are never read. Filtered, the border fades out over
// the half texel outside it, which the emitters' outset quads reach, so a
// pixel takes the picture's area over it on every side alike. Without a
// picture size the uniforms make both the clamp and the fade do nothing.
// No branch: a software rasteriser runs both sides of one, and so would
// sample the texture twice. Unfaded, the texture is read as it is.
const char* const kSourcePictureGLSL = R"(
#if !FADED
vec4 PictureTexel(sampler2D picture, vec2 coord) { return texture(picture, coord); }
#else
uniform vec4 sourceClamp;
uniform vec4 sourceFade;
uniform float sourceFadeStart;
vec4 PictureTexel(sampler2D picture, vec2 coord) {
  vec2 t = coord * sourceFade.xy;
  vec2 fade = clamp(min(t - sourceFadeStart, sourceFade.zw - t), 0.0, 1.0);
  return texture(picture, clamp(coord, sourceClamp.xy, sourceClamp.zw)) * (fade.x * fade.y);
}
#endif
)";

// Fragment stages are the version line, the mask and plain switches, this
// head, a body that sets fragColour from s (the premultiplied source) and,
// for destination-reading modes, d, and "}". The layer draws bind no mask: their
// programs leave the mask's code out (a software rasterizer pays for it).
const char* const kFragmentHead = R"(
uniform sampler2D sourceTexture;
uniform sampler2D destinationTexture;
uniform sampler2D maskTexture;
uniform int useMask;
uniform vec2 destinationScale;
in vec2 vTexCoord;
in vec4 vColour;
flat in int vMode;
out vec4 fragColour;
vec4 Source() {
  vec4 s = PictureTexel(sourceTexture, vTexCoord);
#if MODULATING
  s = vec4(s.rgb * vColour.rgb, s.a) * vColour.a;
#elif !PLAIN
  if (vMode != 0) s = vec4(s.rgb * vColour.rgb, s.a) * vColour.a;
#endif
#if MASKED
  if (useMask != 0) s *= texture(maskTexture, vTexCoord).a;
#endif
  return s;
}
// The destination texel under the fragment: the bracket's target covers the
// destination picture pixel for pixel, scaled when their sizes differ.
vec4 Destination() {
  return texelFetch(destinationTexture, ivec2(gl_FragCoord.xy * destinationScale), 0);
}
void main() {
  vec4 s = Source();
)";

// In-place modes only emit the premultiplied source; SetBlendFunction's GL blend state combines it
// with the target.
const char* const kInPlaceBody = "  fragColour = s;\n";

// Premultiplied multiply: s times d where both cover, plus each colour over the part the other
// leaves uncovered; alpha is the union of the two coverages. With s = (0.5, a 1) over d = (0.4, a
// 1) this gives 0.5 * 0.4 + 0 + 0 = 0.2, alpha 1.
const char* const kMultiplyBody = R"(  vec4 d = Destination();
  fragColour = vec4(s.rgb * d.rgb + s.rgb * (1.0 - d.a) + d.rgb * (1.0 - s.a), s.a + d.a - s.a * d.a);
)";

// Premultiplied overlay: multiply where the destination is dark, screen
// where it is light, each over the uncovered parts.
const char* const kOverlayBody = R"(  vec4 d = Destination();
  vec3 dark = 2.0 * s.rgb * d.rgb;
  vec3 light = s.a * d.a - 2.0 * (d.a - d.rgb) * (s.a - s.rgb);
  vec3 both = mix(light, dark, vec3(lessThanEqual(2.0 * d.rgb, vec3(d.a))));
  fragColour = vec4(both + s.rgb * (1.0 - d.a) + d.rgb * (1.0 - s.a), s.a + d.a - s.a * d.a);
)";


// The lit programs: the lit emitters' vertices (position 3, texture
// coordinate 2, then optional normal 3, texture mode 6 and material 10).
// Attributes the list leaves out take constants.
constexpr GLuint kLitNormalAttribute = 2;
// The three lit-only blocks take their own attribute indices, bound by name in MakeLit before
// linking; their float counts (4, 4, 2) add up to the 10-float material block that LitLayoutOf
// recognises.
constexpr GLuint kLitMaterialAttribute = 10;   // ambient, diffuse, specular, shininess
constexpr GLuint kLitEmissiveAttribute = 11;   // emissive colour
constexpr GLuint kLitSwitchesAttribute = 12;   // lighting word, shadow word
// The first unit the shadow maps may take (source, destination, mask below).
constexpr uint32_t kLitFirstShadowUnit = GL_TEXTURE3;

// Has no version line: MakeLit prepends the same header to both stages. Eye-space position is
// divided by w, with w of 0 treated as 1, and the normal goes through the view matrix's upper 3x3
// only, so translation does not move it.
const char* const kLitVertexShader = R"(
uniform mat4 projection;
uniform mat4 view;
in vec3 position;
in vec2 texCoord;
in vec3 normal;
in vec2 textureMode;
in vec4 colour;
in vec4 material;
in vec4 emissive;
in vec2 switches;
out vec2 vTexCoord;
out vec4 vColour;
flat out int vMode;
out vec3 ecPos;
out vec3 ecNormal;
out vec4 vMaterial;
out vec4 vEmissive;
out vec2 vSwitches;
flat out int vEdges;
void main() {
  vec4 eye = view * vec4(position, 1.0);
  ecPos = eye.xyz / (eye.w != 0.0 ? eye.w : 1.0);
  ecNormal = mat3(view) * normal;
  vTexCoord = texCoord;
  vColour = colour;
  vMode = floatBitsToInt(textureMode.x);
  // The mode pair's second word carries the picture's edge modes plus 256.
  vEdges = textureMode.y >= 256.0 ? int(textureMode.y) - 256 : 0;
  vMaterial = material;
  vEmissive = emissive;
  vSwitches = switches;
  gl_Position = projection * eye;
}
)";

// A std::string so that the shared light-term GLSL can be spliced in. main is left open: MakeLit
// appends the blend body, which reads s (and d), and then the closing brace. In EdgeShare without
// exactCover, an edge half a pixel inside gives clamp(0.5 + 0.5) = 1, one on the pixel centre 0.5,
// and one half a pixel outside 0. Extra passes output only the light terms with the source alpha,
// skipping emissive, mask light and fog.
const std::string kLitFragmentHead = R"(
uniform sampler2D sourceTexture;
uniform sampler2D destinationTexture;
uniform sampler2D maskTexture;
uniform int useMask;
uniform int extraPass;
uniform vec2 destinationScale;
uniform vec4 fog;
uniform vec4 fogColour;
uniform vec2 lightSwitches;
uniform int occlusionOn;
uniform sampler2D occlusionMap;
uniform mat4 occlusionProjection;
uniform vec2 occlusionExtent;
uniform vec4 sourcePicture;
uniform int exactCover;
in vec2 vTexCoord;
in vec4 vColour;
flat in int vMode;
in vec3 ecPos;
in vec3 ecNormal;
in vec4 vMaterial;
in vec4 vEmissive;
in vec2 vSwitches;
flat in int vEdges;
out vec4 fragColour;
)"
    + std::string(kLayerLightTermsGLSL) + R"(
// The share of a pixel on the inner side of an edge `d` pixels away, `n`
// the edge's normal on the screen: a ramp one pixel wide, or with
// exactCover the pixel's area itself (the edge turned spreads it over
// |n.x| + |n.y|).
float EdgeShare(float d, vec2 n) {
  if (exactCover == 0) return clamp(0.5 + d, 0.0, 1.0);
  float a = max(abs(n.x), abs(n.y)), b = min(abs(n.x), abs(n.y));
  float s = abs(d), lo = 0.5 * (a - b), hi = 0.5 * (a + b);
  float outside = s >= hi ? 0.0 : (s <= lo ? 0.5 - s / a : (hi - s) * (hi - s) / (2.0 * a * max(b, 1e-6)));
  return d >= 0.0 ? 1.0 - outside : outside;
}
// The same by the edge's mode (two bits of vEdges from `shift`): on the
// outline the area; where another picture goes on beyond the edge the
// whole pixel by its centre (a hair past the edge too, so that the two
// leave no pixel between them); behind a nearer picture folded over the
// edge nothing until that one covers its pixels whole.
float ModeShare(float d, vec2 n, int shift) {
  int mode = (vEdges >> shift) & 3;
  if (mode == 1) return d >= -0.01 ? 1.0 : 0.0;
  if (mode == 2) return EdgeShare(d - 1.5, n);
  return EdgeShare(d, n);
}
// The share of a pixel between the picture's two edges across one of its
// axes: `p` texels from the first edge, `size` texels apart, `g` the
// screen's change of p per pixel; `shift` the first edge's mode bits.
float AxisShare(float p, float size, vec2 g, int shift) {
  float texelsPerPixel = length(g);
  if (!(texelsPerPixel > 0.0)) return p >= 0.0 && p <= size ? 1.0 : 0.0;
  vec2 n = g / texelsPerPixel;
  return clamp(ModeShare(p / texelsPerPixel, n, shift) + ModeShare((size - p) / texelsPerPixel, n, shift + 2) - 1.0,
               0.0, 1.0);
}
// The layer picture at a fragment, covering the pixel by the picture's area
// over it on every side, however the layer is turned: the quads reach past
// the outline, and the texels past the border are never read. Without a
// picture size the texture is read as it is.
vec4 Source() {
  vec4 s;
  if (sourcePicture.x > 0.0) {
    vec2 p = vTexCoord * sourcePicture.zw;
    vec2 px = dFdx(p), py = dFdy(p);
    float cover = AxisShare(p.x, sourcePicture.x, vec2(px.x, py.x), 0) * AxisShare(p.y, sourcePicture.y, vec2(px.y, py.y), 4);
    if (!(cover > 0.0)) discard;
    vec2 inside = clamp(p, vec2(0.5), max(sourcePicture.xy - 0.5, vec2(0.5)));
    s = textureGrad(sourceTexture, inside / sourcePicture.zw, px / sourcePicture.zw, py / sourcePicture.zw) * cover;
  } else {
    s = texture(sourceTexture, vTexCoord);
  }
  if (vMode != 0) s = vec4(s.rgb * vColour.rgb, s.a) * vColour.a;
  return s;
}
vec4 Destination() {
  return texelFetch(destinationTexture, ivec2(gl_FragCoord.xy * destinationScale), 0);
}
// The premultiplied picture lit by this pass's lights: light terms only.
vec3 LightTerms(vec4 s, bool lit, bool shadowed) {
  // Lists without a plane normal face the viewer; both sides are lit.
  vec3 N = dot(ecNormal, ecNormal) > 1e-12 ? normalize(ecNormal) : vec3(0.0, 0.0, 1.0);
  if (dot(N, -ecPos) < 0.0) N = -N;
  vec3 V = normalize(-ecPos);
  vec3 ambient = vec3(0.0);
  vec3 diffuse = vec3(0.0);
  vec3 specular = vec3(0.0);
  float exponent = 1.0 + 127.0 * vMaterial.w;
  AddLightTerms(N, V, exponent, shadowed && shadowMode != 0, ambient, diffuse, specular);
  if (!lit) return vec3(0.0);
  // The layer's occlusion map is a picture of the frame: looked up where
  // this point lands on the screen, it holds back the ambient light only.
  if (occlusionOn != 0) {
    vec4 p = occlusionProjection * vec4(ecPos, 1.0);
    vec2 uv = p.w != 0.0 ? p.xy / p.w * 0.5 + 0.5 : vec2(0.5);
    ambient *= texture(occlusionMap, clamp(uv, 0.0, 1.0) * occlusionExtent).r;
  }
  return s.rgb * (vMaterial.x * ambient + vMaterial.y * diffuse) + s.a * vMaterial.z * specular;
}
void main() {
  vec4 s = Source();
  bool lit = vSwitches.x > 0.0 && lightSwitches.x > 0.0 && lightCount > 0;
  bool shadowed = vSwitches.y > 0.0 && lightSwitches.y > 0.0 && lightCount > 0;
  if (extraPass != 0) {
    fragColour = vec4(lit ? LightTerms(s, true, shadowed) : vec3(0.0), s.a);
    return;
  }
  if (lit) {
    vec3 rgb = LightTerms(s, true, shadowed) + s.a * vEmissive.rgb;
    if (useMask != 0) rgb += texelFetch(maskTexture, ivec2(gl_FragCoord.xy), 0).rgb;
    s.rgb = rgb;
  }
  if (fog.x > 0.0) {
    float f = clamp((fog.z - (-ecPos.z)) / max(fog.z - fog.y, 1e-6), 0.0, 1.0);
    s.rgb = s.rgb * f + fogColour.rgb * s.a * (1.0 - f);
  }
)";

// The position of the mode in kModes is the index of its slots in programs_ and litPrograms_, so
// every public entry point calls this first and thereby rejects unknown modes with out_of_range.
size_t IndexOf(int32_t blendMode) {
  const auto& modes = LumoBlendProgramSet::kModes;
  const auto found = std::find(modes.begin(), modes.end(), blendMode);
  if (found == modes.end())
    throw std::out_of_range("Blend mode " + std::to_string(blendMode) + " is not in the program set");
  return static_cast<size_t>(found - modes.begin());
}

// Only multiply and overlay sample the destination texture. Their programs write the final colour
// themselves, because SetBlendFunction leaves blending disabled for them.
bool ReadsDestination(int32_t blendMode) {
  return blendMode == LumoBlendProgramSet::kMultiply || blendMode == LumoBlendProgramSet::kOverlay;
}

// Every mode other than these two uses the in-place body.
const char* BodyOf(int32_t blendMode) {
  if (blendMode == LumoBlendProgramSet::kMultiply) return kMultiplyBody;
  if (blendMode == LumoBlendProgramSet::kOverlay) return kOverlayBody;
  return kInPlaceBody;
}

// Which variant draws a DrawFlat list: plain when every vertex has texture
// mode 0 (the texture as it is, no vertex colour read), modulating when
// none has (no per-fragment test of the mode), else the per-vertex program.
int32_t FlatVariant(const float* vertices, int32_t vertexCount) {
  // A missing or empty list gets the per-vertex program, which is correct for any mix of modes.
  if (!vertices || vertexCount < 1) return LumoBlendProgramSet::kPerVertex;
  size_t plain = 0;
  for (int32_t i = 0; i < vertexCount; ++i) {
    uint32_t bits = 0;
    // Reads the raw bits of the first word of each vertex's texture-mode pair, at float offset 4
    // of a kLayerVertexFloats-sized vertex. These are the same integer bits the vertex shader
    // recovers with floatBitsToInt, so only an exact zero counts as plain.
    std::memcpy(&bits, vertices + static_cast<size_t>(i) * lib::kLayerVertexFloats + 4, sizeof bits);
    if (bits == 0) ++plain;
  }
  // For three vertices: three plain gives kPlain, none plain gives kModulating, and one or two
  // plain give kPerVertex.
  if (plain == static_cast<size_t>(vertexCount)) return LumoBlendProgramSet::kPlain;
  return plain == 0 ? LumoBlendProgramSet::kModulating : LumoBlendProgramSet::kPerVertex;
}

// The 0/1 defines steer the #if blocks of kSourcePictureGLSL and kFragmentHead, so each variant
// compiles only the texture reads and tests it needs. The caller has already resolved the variant
// and fade (ProgramFor forces masked programs to per vertex and faded).
LumoBlendProgramSet::Program Make(int32_t blendMode, bool masked, int32_t variant, bool faded) {
  LumoBlendProgramSet::Program p;
  const std::string head = std::string("#version 330 compatibility\n#define MASKED ") + (masked ? "1" : "0") +
                           "\n#define FADED " + (faded ? "1" : "0") +
                           "\n#define PLAIN " + (variant == LumoBlendProgramSet::kPlain ? "1" : "0") +
                           "\n#define MODULATING " + (variant == LumoBlendProgramSet::kModulating ? "1" : "0");
  p.program = MakeCanvasProgram(kVertexShader, head + kSourcePictureGLSL + kFragmentHead + BodyOf(blendMode) + "}\n");
  // The canvas programs bind 0, 3 and 8; the mode pair is the emitters' 9.
  glBindAttribLocation(p.program->Name(), zytl::gl::kTextureModeAttribute, "textureMode");
  GLCheckRuntimeErrors();
  // Linking comes after glBindAttribLocation, because GL applies attribute bindings only at link
  // time.
  p.program->Link(false);
  const GLuint name = p.program->Name();
  // Uniforms that a variant compiles out (the clamp and fade when unfaded, the mask when unmasked,
  // the destination for in-place bodies) come back as -1. GL ignores glUniform calls at -1, so the
  // setters below may pass them unchecked.
  p.matrixLocation = glGetUniformLocation(name, "matrix");
  p.sourceLocation = glGetUniformLocation(name, "sourceTexture");
  p.destinationLocation = glGetUniformLocation(name, "destinationTexture");
  p.destinationScaleLocation = glGetUniformLocation(name, "destinationScale");
  p.maskLocation = glGetUniformLocation(name, "maskTexture");
  p.useMaskLocation = glGetUniformLocation(name, "useMask");
  p.sourceClampLocation = glGetUniformLocation(name, "sourceClamp");
  p.sourceFadeLocation = glGetUniformLocation(name, "sourceFade");
  p.sourceFadeStartLocation = glGetUniformLocation(name, "sourceFadeStart");
  GLCheckRuntimeErrors();
  return p;
}

// The picture's and its texture's sizes for PictureTexel; none when either
// is unknown.
void SetSourcePicture(const LumoBlendProgramSet::Program& p, lib::BlendDrawSize pixels, lib::BlendDrawSize texture) {
  // Unfaded programs have no clamp or fade uniforms, so there is nothing to set.
  if (p.sourceClampLocation < 0) return;
  if (pixels.width > 0 && pixels.height > 0 && texture.width > 0 && texture.height > 0) {
    const float w = static_cast<float>(pixels.width);
    const float h = static_cast<float>(pixels.height);
    const float tw = static_cast<float>(texture.width);
    const float th = static_cast<float>(texture.height);
    // For a 100x50 picture in a 128x64 texture: the clamp is (0.5/128, 0.5/64, 99.5/128, 49.5/64),
    // the fade is (128, 64, 100.5, 50.5) and the start is -0.5. In PictureTexel, the fade factor
    // then rises from 0 at texel position -0.5 to 1 at 0.5, and falls to 0 again between 99.5 and
    // 100.5.
    glUniform4f(p.sourceClampLocation, 0.5f / tw, 0.5f / th, std::max(w - 0.5f, 0.5f) / tw,
                std::max(h - 0.5f, 0.5f) / th);
    glUniform4f(p.sourceFadeLocation, tw, th, w + 0.5f, h + 0.5f);
    glUniform1f(p.sourceFadeStartLocation, -0.5f);
  } else {
    // Unknown sizes: the clamp bounds are too wide to bite. The fade (0, 0, 1, 1) with start -1
    // makes t = 0 and gives min(0 + 1, 1 - 0) = 1, so the texel is multiplied by 1.
    constexpr float kAll = 3.0e38f;
    glUniform4f(p.sourceClampLocation, -kAll, -kAll, kAll, kAll);
    glUniform4f(p.sourceFadeLocation, 0.0f, 0.0f, 1.0f, 1.0f);
    glUniform1f(p.sourceFadeStartLocation, -1.0f);
  }
}

// Whether the vertices show their picture texel for pixel at a whole-pixel
// offset, the picture filling its texture (an unmoved, unscaled layer):
// every pixel centre then falls on a texel centre, where PictureTexel is the
// texel itself inside the picture and nothing outside it. `box` is the
// picture's rectangle in window pixels.
bool TexelForPixel(const float* vertices, int32_t count, const zytl::matl::ZyMatrix<4, 4, float>& matrix,
                   const GLint (&viewport)[4], lib::BlendDrawSize pixels, lib::BlendDrawSize texture, GLint (&box)[4]) {
  // Needs the picture to fill its texture exactly and a non-empty viewport; any doubt returns
  // false and leaves the faded program to do the work.
  if (!vertices || count < 1 || pixels.width <= 0 || pixels.height <= 0 || pixels.width != texture.width ||
      pixels.height != texture.height || viewport[2] <= 0 || viewport[3] <= 0)
    return false;
  constexpr double kTolerance = 1e-3;  // of a pixel
  const float* m = matrix.Data();
  double offsetX = 0.0, offsetY = 0.0, firstW = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    const float* v = vertices + static_cast<size_t>(i) * lib::kLayerVertexFloats;
    const double x = v[0], y = v[1];
    // The matrix is read column-major, matching the GL_FALSE transpose used when it is uploaded.
    // The layer vertices are planar, so z is taken as 0 and only the x, y and w rows are needed.
    const double cx = m[0] * x + m[4] * y + m[12];
    const double cy = m[1] * x + m[5] * y + m[13];
    const double cw = m[3] * x + m[7] * y + m[15];
    if (!(std::fabs(cw) > 1e-12)) return false;
    // Texture coordinates are interpolated as in a plane only at one depth.
    if (i == 0)
      firstW = cw;
    else if (std::fabs(cw - firstW) > 1e-6 * std::fabs(firstW))
      return false;
    // GL's viewport transform from normalised device coordinates to window pixels.
    const double wx = viewport[0] + (cx / cw + 1.0) * 0.5 * viewport[2];
    const double wy = viewport[1] + (cy / cw + 1.0) * 0.5 * viewport[3];
    // The window position minus the texel position: for an unmoved, unscaled layer every vertex
    // gives the same offset. For example, with a 100x50 texture, uv (0, 0) at window (10, 20) and
    // uv (1, 1) at (110, 70) both give (10, 20).
    const double ox = wx - static_cast<double>(v[2]) * texture.width;
    const double oy = wy - static_cast<double>(v[3]) * texture.height;
    if (!std::isfinite(ox) || !std::isfinite(oy)) return false;
    if (i == 0) {
      offsetX = ox;
      offsetY = oy;
      // The first offset must be a whole pixel within the tolerance. The 1e8 bound keeps the
      // rounded value well inside GLint.
      if (std::fabs(ox - std::round(ox)) > kTolerance || std::fabs(oy - std::round(oy)) > kTolerance ||
          std::fabs(ox) > 1e8 || std::fabs(oy) > 1e8)
        return false;
    } else if (std::fabs(ox - offsetX) > kTolerance || std::fabs(oy - offsetY) > kTolerance) {
      return false;
    }
  }
  // The picture's window rectangle, which DrawFlat turns into the scissor box.
  box[0] = static_cast<GLint>(std::round(offsetX));
  box[1] = static_cast<GLint>(std::round(offsetY));
  box[2] = pixels.width;
  box[3] = pixels.height;
  return true;
}

// In-place modes blend with GL; the others write their result as it is.
void SetBlendFunction(int32_t blendMode) {
  // The blend factors assume premultiplied output. Add sums the colours and source-over's the
  // alpha. Screen gives s + d(1 - s), that is s + d - s d. Accumulate sums all four channels.
  // Normal and the cleared target are source-over.
  switch (blendMode) {
    case LumoBlendProgramSet::kAdd:
      glEnable(GL_BLEND);
      glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case LumoBlendProgramSet::kScreen:
      glEnable(GL_BLEND);
      glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_COLOR, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case LumoBlendProgramSet::kAccumulateSamples:
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE);
      break;
    case LumoBlendProgramSet::kNormal:
    case LumoBlendProgramSet::kIntoClearedTarget:
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    // Destination-reading modes already hold the finished pixel, so blending must be off or the
    // target would be counted twice.
    default:
      glDisable(GL_BLEND);
      break;
  }
  GLCheckRuntimeErrors();
}

// Source is on unit 0 and destination on unit 1. In-place programs bind no destination, so their
// mask moves down to unit 1; otherwise the mask is on 2. Shadow maps start above these, at unit 3.
void SetSamplers(const LumoBlendProgramSet::Program& p, bool inPlace, bool withMask, float scaleX, float scaleY) {
  glUniform1i(p.sourceLocation, 0);
  if (p.destinationLocation >= 0) glUniform1i(p.destinationLocation, 1);
  if (p.destinationScaleLocation >= 0) glUniform2f(p.destinationScaleLocation, scaleX, scaleY);
  glUniform1i(p.maskLocation, inPlace ? 1 : 2);
  glUniform1i(p.useMaskLocation, withMask ? 1 : 0);
  GLCheckRuntimeErrors();
}


// MAX_LIGHTS and SLOTS size the GLSL light and shadow-map arrays from kLayerProgramMaxLights, so
// the table built below has matching entries. All attribute names are bound before Link, as
// bindings only take effect at link.
LumoBlendProgramSet::LitProgram MakeLit(int32_t blendMode) {
  LumoBlendProgramSet::LitProgram p;
  const int32_t maxLights = kLayerProgramMaxLights;
  const std::string header = "#version 400 compatibility\n#define MAX_LIGHTS " + std::to_string(maxLights) +
                             "\n#define SLOTS " + std::to_string(maxLights * lib::kShadowMapsPerLight) + "\n";
  std::string body = BodyOf(blendMode);
  p.program = std::make_shared<zytl::gl::ZyShaderProgram>(header + kLitVertexShader,
                                                          header + kLitFragmentHead + body + "}\n", false);
  const GLuint name = p.program->Name();
  glBindAttribLocation(name, zytl::gl::kPositionAttribute, "position");
  glBindAttribLocation(name, kLitNormalAttribute, "normal");
  glBindAttribLocation(name, zytl::gl::kColorAttribute, "colour");
  glBindAttribLocation(name, zytl::gl::kTexCoordAttribute, "texCoord");
  glBindAttribLocation(name, zytl::gl::kTextureModeAttribute, "textureMode");
  glBindAttribLocation(name, kLitMaterialAttribute, "material");
  glBindAttribLocation(name, kLitEmissiveAttribute, "emissive");
  glBindAttribLocation(name, kLitSwitchesAttribute, "switches");
  GLCheckRuntimeErrors();
  p.program->Link(false);
  auto location = [name](const std::string& uniform) { return glGetUniformLocation(name, uniform.c_str()); };
  p.projectionLocation = location("projection");
  p.viewLocation = location("view");
  p.sourceLocation = location("sourceTexture");
  p.destinationLocation = location("destinationTexture");
  p.destinationScaleLocation = location("destinationScale");
  p.maskLocation = location("maskTexture");
  p.useMaskLocation = location("useMask");
  p.extraPassLocation = location("extraPass");
  p.fogLocation = location("fog");
  p.fogColourLocation = location("fogColour");
  p.occlusionOnLocation = location("occlusionOn");
  p.occlusionMapLocation = location("occlusionMap");
  p.occlusionProjectionLocation = location("occlusionProjection");
  p.occlusionExtentLocation = location("occlusionExtent");
  p.sourcePictureLocation = location("sourcePicture");
  p.exactCoverLocation = location("exactCover");
  // The table starts all -1, so entries that are not looked up, or uniforms the compiler dropped,
  // are ignored by GL when set.
  p.lightTable.assign(static_cast<size_t>(lib::softshadow::TableSize(maxLights)), -1);
  auto& t = p.lightTable;
  t[LayerLight_Count] = location("lightCount");
  t[LayerLight_Positions] = location("lightPositions");
  t[LayerLight_Directions] = location("lightDirections");
  t[LayerLight_Colors] = location("lightColors");
  t[LayerLight_Params] = location("lightParams");
  t[LayerLight_Feathers] = location("lightFeathers");
  t[LayerLight_ShadowMode] = location("shadowMode");
  t[lib::softshadow::kOpacities] = location("shadowOpacities");
  t[lib::softshadow::kSamplerIndices] = location("shadowSamplerIndices");
  t[lib::softshadow::kColors] = location("shadowColors");
  const int32_t slots = maxLights * lib::kShadowMapsPerLight;
  // Each array element is looked up by its own name, such as "shadowMaps[3]". The sampler and
  // matrix of slot k land at the indices softshadow derives from k.
  for (int32_t k = 0; k < slots; ++k) {
    t[static_cast<size_t>(lib::softshadow::kFirstSampler + k)] = location("shadowMaps[" + std::to_string(k) + "]");
    t[static_cast<size_t>(lib::softshadow::TextureMatrixIndex(maxLights, k))] =
        location("shadowMatrices[" + std::to_string(k) + "]");
  }
  t[static_cast<size_t>(lib::softshadow::ChannelMaskIndex(maxLights))] = location("shadowChannelMasks");
  // A separate one-entry table, handed to SetLightMatrices in DrawLit.
  p.lightTable2 = {location("lightSwitches")};
  GLCheckRuntimeErrors();
  return p;
}

// Which optional blocks a lit vertex of `floats` floats carries.
struct LitLayout {
  bool normal = false;
  bool mode = false;
  bool material = false;
};
// A vertex is 5 floats plus 3 for a normal, 6 for the mode pair and colour, and 10 for material,
// emissive and switches. The eight sums (5, 8, 11, 14, 15, 18, 21, 24) are all different, so a
// count matches at most one layout; for example, 14 means normal and mode with no material. Any
// other count returns false.
bool LitLayoutOf(int32_t floats, LitLayout& layout) {
  for (int n = 0; n < 2; ++n)
    for (int m = 0; m < 2; ++m)
      for (int k = 0; k < 2; ++k)
        if (5 + 3 * n + 6 * m + 10 * k == floats) {
          layout = {n != 0, m != 0, k != 0};
          return true;
        }
  return false;
}

}  // namespace

// One lighting shader is shared by every lit draw of this set.
LumoBlendProgramSet::LumoBlendProgramSet(bool polygonLists)
    : polygonLists_(polygonLists), lighting_(std::make_shared<LayerLightingShader>()) {}

LumoBlendProgramSet::~LumoBlendProgramSet() = default;

// Slot mapping: faded per vertex is 0, masked 1, plain 2, modulating 3, and unfaded per vertex 4,
// plain 5, modulating 6; for example, unfaded plain is 2 + 3 = 5. Programs are built on first
// request, so the first call for each slot needs a current GL context. The returned reference
// points into programs_.
const LumoBlendProgramSet::Program& LumoBlendProgramSet::ProgramFor(int32_t blendMode, bool masked,
                                                                   int32_t variant, bool faded) const {
  // A masked program draws per vertex, faded.
  if (masked || (variant != kPlain && variant != kModulating)) variant = kPerVertex;
  if (masked) faded = true;
  // Slots: per vertex, masked, plain, modulating, then unfaded per vertex,
  // plain, modulating.
  size_t slot = masked ? 1 : variant == kPlain ? 2 : variant == kModulating ? 3 : 0;
  if (!faded) slot = slot == 0 ? 4 : slot + 3;
  Program& p = programs_[IndexOf(blendMode) * kProgramsPerMode + slot];
  if (!p.program) p = Make(blendMode, masked, variant, faded);
  return p;
}

// Only the quads group exists here; any other group throws. IndexOf is called for its throw on an
// unknown mode.
bool LumoBlendProgramSet::IsInPlace(int32_t group, int32_t blendMode) const {
  if (group != lib::kBlendProgramGroupQuads) {
    throw std::out_of_range("Blend program group " + std::to_string(group) + " is not in the program set");
  }
  IndexOf(blendMode);
  return !ReadsDestination(blendMode);
}

// Plain (x, y, u, v) arrays get the masked program with no picture size, so both its clamp and
// fade do nothing. The mode is fixed at 0, so the per-vertex test reads the texture as it is. This
// path binds the program with glUseProgram directly, not through the renderer's shader state.
void LumoBlendProgramSet::Use(int32_t blendMode, const float* matrix, bool withMask) const {
  const Program& p = ProgramFor(blendMode, true);
  const bool inPlace = IsInPlace(lib::kBlendProgramGroupQuads, blendMode);
  glUseProgram(p.program->Name());
  GLCheckRuntimeErrors();
  glUniformMatrix4fv(p.matrixLocation, 1, GL_FALSE, matrix);
  SetSamplers(p, inPlace, withMask, 1.0f, 1.0f);
  SetSourcePicture(p, {}, {});
  // (x, y, u, v) vertices carry no mode: the plain texture.
  glVertexAttrib4f(zytl::gl::kTextureModeAttribute, 0.0f, 0.0f, 0.0f, 0.0f);
  glVertexAttrib4f(zytl::gl::kColorAttribute, 1.0f, 1.0f, 1.0f, 1.0f);
  GLCheckRuntimeErrors();
}

void LumoBlendProgramSet::DrawFlat(lib::Renderer& renderer, const zytl::matl::ZyMatrix<4, 4, float>& projection,
                                   const zytl::matl::ZyMatrix<4, 4, float>& modelView, const float* vertices,
                                   int32_t vertexCount, uint32_t primitiveMode, lib::BlendDrawSize sourcePixels,
                                   lib::BlendDrawSize sourceTexture, lib::BlendDrawSize destinationPixels,
                                   lib::BlendDrawSize, int32_t blendMode, bool multisample) const {
  // Validates the mode before any GL state is touched.
  const bool inPlace = IsInPlace(lib::kBlendProgramGroupQuads, blendMode);
  const std::shared_ptr<lib::ShaderState>& state = renderer.ShaderStateRef();
  if (!state) throw std::logic_error("DrawFlat: the renderer has no shader state");
  // Lists that all show their texture as it is (mode 0) take the program
  // that reads no vertex colour: a software rasteriser interpolates every
  // input a fragment stage reads, for each pixel of the layer. Lists that
  // all modulate it skip the per-fragment test of the mode.
  const int32_t variant = FlatVariant(vertices, vertexCount);

  // With nothing to draw, the method goes straight to the state reset below.
  if (vertexCount > 0 && vertices) {
    // The viewport is the target's pixel size.
    GLint viewport[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Maps gl_FragCoord in the target to the destination texture's pixels. For example, a
    // destination 200 pixels wide under a 100-pixel viewport gives a scale of 2.
    const float scaleX = viewport[2] > 0 ? static_cast<float>(destinationPixels.width) / viewport[2] : 1.0f;
    const float scaleY = viewport[3] > 0 ? static_cast<float>(destinationPixels.height) / viewport[3] : 1.0f;
    const zytl::matl::ZyMatrix<4, 4, float> matrix = projection * modelView;

    // Texel for pixel, the fade's work is left to a scissor on the picture:
    // the same pixels, without the clamp and fade on every one of them.
    GLint box[4] = {0, 0, 0, 0};
    const bool aligned = TexelForPixel(vertices, vertexCount, matrix, viewport, sourcePixels, sourceTexture, box);
    // The fade is compiled in only when the texel-for-pixel test fails.
    const Program& p = ProgramFor(blendMode, false, variant, !aligned);
    const GLboolean scissored = glIsEnabled(GL_SCISSOR_TEST);
    GLint scissor[4] = {0, 0, 0, 0};
    if (aligned) {
      glGetIntegerv(GL_SCISSOR_BOX, scissor);
      // The picture's box is intersected with any scissor already in force. An empty intersection
      // becomes a zero-size box, which discards every fragment.
      GLint x0 = box[0], y0 = box[1], x1 = box[0] + box[2], y1 = box[1] + box[3];
      if (scissored) {
        x0 = std::max(x0, scissor[0]);
        y0 = std::max(y0, scissor[1]);
        x1 = std::min(x1, scissor[0] + scissor[2]);
        y1 = std::min(y1, scissor[1] + scissor[3]);
      }
      glScissor(x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
      glEnable(GL_SCISSOR_TEST);
    }
    // The caller's scissor comes back also when a check below throws.
    zytl::ScopeExit restoreScissor([&] {
      if (!aligned) return;
      glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
      if (!scissored) glDisable(GL_SCISSOR_TEST);
    });

    // Program use goes through the renderer's shader state, which is released at the end.
    state->UseProgram(p.program);
    glUniformMatrix4fv(p.matrixLocation, 1, GL_FALSE, matrix.Data());
    SetSamplers(p, inPlace, false, scaleX, scaleY);
    SetSourcePicture(p, sourcePixels, sourceTexture);
    SetBlendFunction(blendMode);
    // Texel for pixel, every pixel centre falls on a texel centre: the
    // nearest texel is what filtering gives there, at a fraction of its
    // cost on a software rasteriser. Not into a multisample buffer, whose
    // samples lie off the centres. The texture's own filters come back
    // after the draw.
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    zytl::gl::NearestFilterScope nearest(aligned && !multisample && samples == 0, GL_TEXTURE0);
    zytl::gl::DrawLayerVertexArrays(vertices, vertexCount, primitiveMode);
  }
  // Leaves blending off, the blend function at one, one and unit 0 active, whether or not anything
  // was drawn.
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  GLCheckRuntimeErrors();
  state->Release();
  glActiveTexture(GL_TEXTURE0);
  GLCheckRuntimeErrors();
}

// The modes that have an exact fixed-function form for a solid colour; DrawFlatColour returns
// false for any other without touching GL state.
bool LumoBlendProgramSet::DrawsFlatColour(int32_t blendMode) const {
  return blendMode == kNormal || blendMode == kAdd || blendMode == kScreen || blendMode == kMultiply;
}

bool LumoBlendProgramSet::DrawFlatColour(lib::Renderer& renderer, const zytl::matl::ZyMatrix<4, 4, float>& projection,
                                         const float* vertices, int32_t vertexCount, uint32_t primitiveMode,
                                         const float (&colour)[4], int32_t blendMode) const {
  if (!DrawsFlatColour(blendMode)) return false;
  const std::shared_ptr<lib::ShaderState>& state = renderer.ShaderStateRef();
  if (!state) throw std::logic_error("DrawFlatColour: the renderer has no shader state");
  if (vertexCount > 0 && vertices) {
    if (blendMode == kMultiply) {
      // s d + s (1 - da) + d (1 - sa) = s (1 - da) + d (s + 1 - sa); alpha
      // sa (1 - da) + da.
      glEnable(GL_BLEND);
      // The constant is c + 1 - a per channel. With colour (0.5, 0.5, 0.5, 1) over an opaque d of
      // 0.4, the result is 0.5 * (1 - 1) + 0.4 * 0.5 = 0.2, the same as the shader's multiply. The
      // colour argument is read only here and in the opaque test; the drawn fragments take their
      // colour from the vertices.
      glBlendColor(colour[0] + 1.0f - colour[3], colour[1] + 1.0f - colour[3], colour[2] + 1.0f - colour[3], 1.0f);
      glBlendFuncSeparate(GL_ONE_MINUS_DST_ALPHA, GL_CONSTANT_COLOR, GL_ONE_MINUS_DST_ALPHA, GL_ONE);
    } else if (blendMode == kNormal && colour[3] >= 1.0f) {
      // Opaque over anything is the colour itself: no blend to compute.
      glDisable(GL_BLEND);
    } else {
      SetBlendFunction(blendMode);
    }
    GLCheckRuntimeErrors();
    // The table's vertex-colour program draws the fill.
    state->UseTableProgram(kFlatColourTableProgram, projection, 0, 0);
    zytl::gl::DrawColoredArrays(vertices, vertexCount, primitiveMode);
    state->Release();
    // Resets the constant colour so that later constant-colour blends do not inherit this one.
    glBlendColor(0.0f, 0.0f, 0.0f, 0.0f);
  }
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  GLCheckRuntimeErrors();
  glActiveTexture(GL_TEXTURE0);
  GLCheckRuntimeErrors();
  return true;
}

// One lit program per mode, built on first request in the current context.
const LumoBlendProgramSet::LitProgram& LumoBlendProgramSet::LitProgramFor(int32_t blendMode) const {
  LitProgram& p = litPrograms_[IndexOf(blendMode)];
  if (!p.program) p = MakeLit(blendMode);
  return p;
}

// Rejects unknown modes, then caps the base class's choice at the number of lights the lit
// programs are compiled for.
int32_t LumoBlendProgramSet::SelectLitProgram(int32_t lightClass, int32_t blendMode) const {
  IndexOf(blendMode);
  return std::min(BlendProgramSet::SelectLitProgram(lightClass, blendMode), kLayerProgramMaxLights);
}

void LumoBlendProgramSet::DrawLit(const lib::LitDrawRequest& request) const {
  if (!request.renderer) throw std::invalid_argument("DrawLit: no renderer");
  lib::Renderer& renderer = *request.renderer;
  const bool inPlace = IsInPlace(lib::kBlendProgramGroupQuads, request.blendMode);
  const std::shared_ptr<lib::ShaderState>& state = renderer.ShaderStateRef();
  if (!state) throw std::logic_error("DrawLit: the renderer has no shader state");
  const std::vector<float>* vertices = request.vertices;
  // An empty request returns before binding anything, so none of the state resets below run.
  if (!vertices || request.vertexCount <= 0 || vertices->empty()) return;
  const size_t total = vertices->size();
  LitLayout layout;
  // The float count must split evenly into vertices of a known layout. For example, 140 floats
  // over 10 vertices gives 14, which is normal plus mode; 100 floats gives 10, which throws.
  if (total % static_cast<size_t>(request.vertexCount) != 0 ||
      !LitLayoutOf(static_cast<int32_t>(total / static_cast<size_t>(request.vertexCount)), layout)) {
    throw std::invalid_argument("DrawLit: the vertex list does not hold lit vertices");
  }
  const int32_t floats = static_cast<int32_t>(total / static_cast<size_t>(request.vertexCount));
  const LitProgram& p = LitProgramFor(request.blendMode);
  const lib::RendererSettings& settings = renderer.Settings();

  // The extra passes draw the ranges before the one that ends the group.
  const int32_t lightCount = request.groupRecord ? static_cast<int32_t>(request.groupRecord->Size()) : 0;
  const lib::LightRange range = request.lightRange;
  const bool lit = range.first <= range.second;
  const bool extraPass = lit && range.second < lightCount - 1;

  GLint viewport[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const float scaleX = viewport[2] > 0 ? static_cast<float>(request.destinationPixels.width) / viewport[2] : 1.0f;
  const float scaleY = viewport[3] > 0 ? static_cast<float>(request.destinationPixels.height) / viewport[3] : 1.0f;

  state->UseProgram(p.program);
  glUniformMatrix4fv(p.projectionLocation, 1, GL_FALSE, request.projection.Data());
  glUniformMatrix4fv(p.viewLocation, 1, GL_FALSE, request.view.Data());
  glUniform1i(p.sourceLocation, 0);
  glUniform1i(p.destinationLocation, 1);
  glUniform2f(p.destinationScaleLocation, scaleX, scaleY);
  glUniform1i(p.maskLocation, inPlace ? 1 : 2);
  glUniform1i(p.useMaskLocation, request.mask ? 1 : 0);
  glUniform1i(p.extraPassLocation, extraPass ? 1 : 0);
  // Multisampled (quality 3), a pixel takes the layer's exact area over it;
  // otherwise a one-pixel ramp, within 1/24 of it.
  const lib::BlendDrawSize picture = request.sourcePixels, texture = request.sourceTexture;
  // Both sizes must be known for the coverage path in Source. Zeros send the shader to a plain
  // texture read.
  if (picture.width > 0 && picture.height > 0 && texture.width > 0 && texture.height > 0)
    glUniform4f(p.sourcePictureLocation, static_cast<float>(picture.width), static_cast<float>(picture.height),
                static_cast<float>(texture.width), static_cast<float>(texture.height));
  else
    glUniform4f(p.sourcePictureLocation, 0.0f, 0.0f, 0.0f, 0.0f);
  glUniform1i(p.exactCoverLocation, request.multisample ? 1 : 0);
  const lib::Fog* fog = request.fog;
  // Extra passes get fog switched off, so fog is applied once, on the pass that ends the group.
  // The shader's factor is (far - depth) / (far - near): with near 10 and far 110, depth 60 gives
  // 0.5.
  const bool fogOn = fog && fog->enabled && !extraPass;
  glUniform4f(p.fogLocation, fogOn ? 1.0f : 0.0f, fog ? fog->nearDistance : 0.0f, fog ? fog->farDistance : 0.0f, 0.0f);
  const bool linear = settings.linearColor;
  glUniform4f(p.fogColourLocation, fog ? fog->color.R(linear) : 0.0f, fog ? fog->color.G(linear) : 0.0f,
              fog ? fog->color.B(linear) : 0.0f, 1.0f);
  GLCheckRuntimeErrors();

  // A static empty list keeps the reference valid when there is no group record.
  static const lib::LightDataList kNoLights;
  const lib::LightDataList& lights = request.groupRecord ? request.groupRecord->lights : kNoLights;
  // A default material stands in when the request has none.
  const lib::MaterialProperties plain;
  lighting_->SetLightMatrices(linear, *p.program, p.lightTable2, request.material ? *request.material : plain,
                              settings.BoolOption4() ? 1 : 0, settings.BoolOption5() ? 1 : 0);
  lib::ShadowMapBindingList bindings;
  const zytl::matl::ZyVector<2, float> viewportSize{static_cast<float>(viewport[2]), static_cast<float>(viewport[3])};
  // An unlit draw passes the empty range 0..-1. Shadow maps take units from kLitFirstShadowUnit
  // upward and are recorded in bindings, which the call below binds and the end of the method
  // unbinds.
  lighting_->SetLightsAndShadowMaps(linear, kLayerProgramMaxLights, *p.program, p.lightTable, request.view,
                                    viewportSize, nullptr, kLitFirstShadowUnit, lights, lit ? range.first : 0,
                                    lit ? range.second : -1, request.shadowMaps, bindings, request.descriptionFlag);
  lib::BindShadowMapTextures(bindings);

  // A receiving layer's occlusion map, from the composition's cache under
  // the list's key, on the first unit the shadow maps left free.
  std::shared_ptr<lib::Canvas> occlusion;
  // Only a lit draw whose material receives ambient occlusion looks up a map. A cached map without
  // a texture is dropped, so occlusionOn stays 0.
  if (lit && request.material && request.material->ReceiveAmbientOcclusion() && request.lookup &&
      request.lookup->occlusionMaps) {
    occlusion = request.lookup->occlusionMaps->FindMap(request.listKey);
    if (occlusion && !occlusion->Texture()) occlusion.reset();
  }
  // unitOffset counts from GL_TEXTURE0, so a last shadow binding at offset 5 puts the occlusion
  // map on GL_TEXTURE6. With no shadow maps it takes unit 3.
  const uint32_t occlusionUnit =
      bindings.empty() ? kLitFirstShadowUnit : GL_TEXTURE0 + static_cast<uint32_t>(bindings.back().unitOffset) + 1;
  glUniform1i(p.occlusionOnLocation, occlusion ? 1 : 0);
  if (occlusion) {
    glActiveTexture(occlusionUnit);
    glBindTexture(GL_TEXTURE_2D, occlusion->Texture()->Name());
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(p.occlusionMapLocation, static_cast<GLint>(occlusionUnit - GL_TEXTURE0));
    // The draw's own projection takes eye positions to the screen coordinates the frame-sized map
    // is laid out in.
    glUniformMatrix4fv(p.occlusionProjectionLocation, 1, GL_FALSE, request.projection.Data());
    const auto extent = occlusion->TextureExtent();
    // Scales the 0..1 screen coordinate to the part of the texture the map fills.
    glUniform2f(p.occlusionExtentLocation, extent[0], extent[1]);
  }
  GLCheckRuntimeErrors();

  // An extra pass adds its light terms onto what earlier passes wrote.
  if (extraPass) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    GLCheckRuntimeErrors();
  } else {
    SetBlendFunction(request.blendMode);
  }

  // Attributes are interleaved. Each call enables one array at the running offset and advances it,
  // so the calls must follow the vertex order: position, texture coordinate, normal, mode pair,
  // colour, material, emissive, switches.
  const float* data = vertices->data();
  const GLsizei stride = floats * static_cast<GLsizei>(sizeof(float));
  size_t offset = 0;
  std::vector<GLuint> enabled;
  auto attribute = [&](GLuint index, GLint size) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, stride, data + offset);
    enabled.push_back(index);
    offset += static_cast<size_t>(size);
  };
  attribute(zytl::gl::kPositionAttribute, 3);
  attribute(zytl::gl::kTexCoordAttribute, 2);
  if (layout.normal) {
    attribute(kLitNormalAttribute, 3);
  } else {
    // With the array disabled, GL feeds the constant value to every vertex.
    glVertexAttrib3f(kLitNormalAttribute, 0.0f, 0.0f, 1.0f);
  }
  if (layout.mode) {
    attribute(zytl::gl::kTextureModeAttribute, 2);
    attribute(zytl::gl::kColorAttribute, 4);
  } else {
    // Mode 0 and opaque white leave the texture unmodulated.
    glVertexAttrib4f(zytl::gl::kTextureModeAttribute, 0.0f, 0.0f, 0.0f, 0.0f);
    glVertexAttrib4f(zytl::gl::kColorAttribute, 1.0f, 1.0f, 1.0f, 1.0f);
  }
  if (layout.material) {
    attribute(kLitMaterialAttribute, 4);
    attribute(kLitEmissiveAttribute, 4);
    attribute(kLitSwitchesAttribute, 2);
  } else {
    // Zero switches make the shader's lit and shadowed tests false, so the picture is drawn unlit.
    glVertexAttrib4f(kLitMaterialAttribute, 0.0f, 0.0f, 0.0f, 0.0f);
    glVertexAttrib4f(kLitEmissiveAttribute, 0.0f, 0.0f, 0.0f, 0.0f);
    glVertexAttrib4f(kLitSwitchesAttribute, 0.0f, 0.0f, 0.0f, 0.0f);
  }
  GLCheckRuntimeErrors();
  // The attribute pointers address client memory in the request's vector, which must stay alive
  // until this call returns.
  glDrawArrays(request.primitiveMode, 0, request.vertexCount);
  GLCheckRuntimeErrors();
  // Only the arrays enabled here are turned off, so later draws do not read from this vector.
  for (GLuint index : enabled) glDisableVertexAttribArray(index);

  // Undoes the shadow and occlusion bindings, then leaves the same blend and texture-unit state as
  // the flat draws.
  lib::UnbindShadowMapTextures(bindings);
  if (occlusion) {
    glActiveTexture(occlusionUnit);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
  }
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  GLCheckRuntimeErrors();
  state->Release();
  glActiveTexture(GL_TEXTURE0);
  GLCheckRuntimeErrors();
}

}  // namespace kavo::lumo
