/*
 * Defines the GLSL light-summing code that the lit layer and text programs include, and the
 * LayerLightingShader methods that fill the uniforms it declares. SetLights cuts the range to the
 * program's capacity, uploads eye-space light arrays through UploadEyeSpaceLights and sets the
 * shadow mode. SetLightMatrices sets only the two lighting switches. Uniform places come by index
 * from the caller's location tables; missing entries become -1, which GL ignores.
 */
#include <GL/glew.h>

#include "siblings/lumofactory/LayerLighting.h"

#include <algorithm>
#include <cmath>

#include "foundation/gl/GLErrorCheck.h"
#include "siblings/lumofactory/EyeSpaceLights.h"
#include "modules/lumo/lumolib/lighting/LightData.h"

namespace kavo::lumo {

// ShadowAlpha reads six slots per light: k = light × 6 + j, so light 2 uses slots 12 to 17. An
// index of 99 or more marks an empty slot, and so does a projection with w ≤ 0 or outside [0, 1].
// Slot alphas combine as 1 − (1 − a)(1 − b), so 0.5 and 0.5 give 0.75. AddLightTerms adds kind 1
// to ambient only and lights kind 4 by direction without attenuation. Other kinds fade with
// distance to 0 at reach, linearly for falloff 2 and squared for falloff 3. Kind 3 also
// smoothsteps between the outer and feather cosines; the +1e-4 keeps the edges apart when they are
// equal.
const char* const kLayerLightTermsGLSL = R"(
uniform int lightCount;
uniform vec4 lightPositions[MAX_LIGHTS];
uniform vec3 lightDirections[MAX_LIGHTS];
uniform vec3 lightColors[MAX_LIGHTS];
uniform vec4 lightParams[MAX_LIGHTS];
uniform float lightFeathers[MAX_LIGHTS];
uniform int shadowMode;
uniform float shadowOpacities[MAX_LIGHTS];
uniform vec3 shadowColors[MAX_LIGHTS];
uniform float shadowSamplerIndices[SLOTS];
uniform sampler2D shadowMaps[SLOTS];
uniform mat4 shadowMatrices[SLOTS];
uniform vec4 shadowChannelMasks[SLOTS];
float ShadowAlpha(int light) {
  float held = 0.0;
  for (int j = 0; j < 6; ++j) {
    int k = light * 6 + j;
    float index = shadowSamplerIndices[k];
    if (index >= 99.0) continue;
    vec4 tc = shadowMatrices[k] * vec4(ecPos, 1.0);
    if (tc.w <= 0.0) continue;
    vec2 uv = tc.xy / tc.w;
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) continue;
    vec4 m = texture(shadowMaps[int(index + 0.5)], uv) * shadowChannelMasks[k];
    float a = clamp(max(max(m.r, m.g), max(m.b, m.a)), 0.0, 1.0);
    held = 1.0 - (1.0 - held) * (1.0 - a);
  }
  return held;
}
void AddLightTerms(vec3 N, vec3 V, float exponent, bool shadowed, inout vec3 ambient, inout vec3 diffuse,
                   inout vec3 specular) {
  for (int i = 0; i < lightCount; ++i) {
    vec3 pass = shadowed ? mix(vec3(1.0), shadowColors[i], ShadowAlpha(i) * shadowOpacities[i]) : vec3(1.0);
    int kind = int(lightParams[i].x + 0.5);
    if (kind == 1) {
      ambient += lightColors[i] * pass;
      continue;
    }
    vec3 L;
    float att = 1.0;
    if (kind == 4) {
      L = -lightDirections[i];
    } else {
      vec3 d = lightPositions[i].xyz - ecPos;
      float dist = length(d);
      L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);
      float reach = lightParams[i].z;
      int falloff = int(lightParams[i].y + 0.5);
      if (reach > 0.0 && falloff == 2) att = clamp(1.0 - dist / reach, 0.0, 1.0);
      if (reach > 0.0 && falloff == 3) att = pow(clamp(1.0 - dist / reach, 0.0, 1.0), 2.0);
      if (kind == 3) att *= smoothstep(lightParams[i].w, max(lightFeathers[i], lightParams[i].w + 1e-4),
                                       dot(-L, lightDirections[i]));
    }
    float ndl = max(dot(N, L), 0.0);
    diffuse += lightColors[i] * att * ndl * pass;
    if (ndl > 0.0) specular += lightColors[i] * att * pow(max(dot(N, normalize(L + V)), 0.0), exponent) * pass;
  }
}
)";

namespace {

// A negative or too-large index gives -1, so a short table leaves that uniform unset instead of
// reading past its end.
int32_t At(const std::vector<int32_t>& table, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < table.size() ? table[static_cast<size_t>(index)] : -1;
}

}  // namespace

uint32_t LayerLightingShader::SetLights(bool linearColor, int32_t maxLights, const zytl::gl::ZyShaderProgram&,
                                        const std::vector<int32_t>& locations,
                                        const zytl::matl::ZyMatrix<4, 4, float>& viewMatrix,
                                        const zytl::matl::ZyVector<2, float>&,
                                        const std::shared_ptr<zytl::gl::ZyTexture>&, uint32_t firstUnit,
                                        const lib::LightDataList& lights, const lib::ShadowLightRange& range,
                                        uint8_t) {
  // Takes the lower of the caller's limit and this shader's own, never below 0: 6 asked against 4
  // gives 4.
  const int32_t capacity = std::max(0, std::min(maxLights, maxLights_));
  // The clamped range is what UploadEyeSpaceLights expects, since it indexes lights without bounds
  // checks.
  const lib::ShadowLightRange r = lib::ClampShadowLightRange(capacity, lights.size(), range.first, range.last);
  // unitAxis is true here, so layer programs always receive a unit axis even from scaled light
  // matrices.
  UploadEyeSpaceLights(lights, r, capacity, viewMatrix, linearColor, true,
                       {At(locations, LayerLight_Count), At(locations, LayerLight_Positions),
                        At(locations, LayerLight_Directions), At(locations, LayerLight_Colors), At(locations, LayerLight_Params),
                        At(locations, LayerLight_Feathers)});
  // Without lights no shadow slot is read.
  glUniform1i(At(locations, LayerLight_ShadowMode), r.Empty() ? 0 : ShadowMapMode());
  zytl::gl::GLCheckRuntimeErrors();
  // No texture unit is used here, so the first free unit is still firstUnit.
  return firstUnit;
}

void LayerLightingShader::SetLightMatrices(bool, const zytl::gl::ZyShaderProgram&,
                                           const std::vector<int32_t>& locations, const lib::MaterialProperties&,
                                           uint8_t flagA, uint8_t flagB) {
  // Any nonzero flag uploads 1. The material argument is not read here.
  glUniform2f(At(locations, LayerLight2_Switches), flagA ? 1.0f : 0.0f, flagB ? 1.0f : 0.0f);
  zytl::gl::GLCheckRuntimeErrors();
}

}  // namespace kavo::lumo
