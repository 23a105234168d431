/*
 * Builds the model renderer's lit programs and the lighting hooks that feed them during draws.
 * MakeModel3DProgramTable compiles two variants of one vertex and fragment source: the full one,
 * and one with LIGHT_PASS defined. Each is prefixed by a header that sets MAX_LIGHTS and SLOTS,
 * and its uniform locations are stored in the library's tables by index. ModelLightingShader's
 * methods then upload lights, material switches, and bump and normal maps through those tables,
 * reading every entry through At. The sampler units fixed at build time are the same units the
 * bind and release methods use, so the two must change together.
 */
#include "siblings/lumofactory/Model3DPrograms.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/gl/GLErrorCheck.h"
#include "siblings/lumofactory/EyeSpaceLights.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/lighting/LightData.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/model3d/Model3DShaderData.h"

namespace kavo::lumo {
namespace {

using lib::Matrix4;
using lib::Point3;
using lib::Vector3;
using zytl::gl::GLCheckRuntimeErrors;

// A negative or out-of-range index gives -1, which glUniform ignores. A table shorter than the
// index thus turns the upload into a no-op instead of reading past the vector.
int32_t At(const std::vector<int32_t>& table, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < table.size() ? table[static_cast<size_t>(index)] : -1;
}

// Has no #version line; Header prepends it with the defines. clipMatrix is applied to the world
// position, so it must carry the view transform as well as the projection. Tangents are turned by
// the upper 3x3 of view * model, and normals by normalMatrix.
const char* const kVertexSource = R"(
uniform mat4 clipMatrix;
uniform mat4 viewMatrix;
uniform mat4 modelMatrix;
uniform mat3 normalMatrix;
in vec3 in_Position;
in vec3 in_Tangent;
in vec3 in_Normal;
in vec2 in_TexCoord;
out vec3 ecPos;
out vec3 ecNormal;
out vec3 ecTangent;
out vec2 texCoord;
void main() {
  vec4 world = modelMatrix * vec4(in_Position, 1.0);
  vec4 eye = viewMatrix * world;
  ecPos = eye.xyz / (eye.w != 0.0 ? eye.w : 1.0);
  ecNormal = normalMatrix * in_Normal;
  ecTangent = mat3(viewMatrix * modelMatrix) * in_Tangent;
  texCoord = in_TexCoord;
  gl_Position = clipMatrix * world;
}
)";

// Per-pixel lighting by light kind with falloff and spot cone, diffuse and
// map-1 textures, material and layer colours, the environment, planar
// reflection and occlusion terms, up to ten clip planes and alpha shadow
// maps in either mode. LIGHT_PASS leaves out what the light pass adds
// elsewhere (emission, maps, reflections).
const char* const kFragmentSource = R"(
in vec3 ecPos;
in vec3 ecNormal;
in vec3 ecTangent;
in vec2 texCoord;
out vec4 fragColor;

uniform mat3 viewRotation;
uniform sampler2D baseMap;
uniform int hasDiffuseMap;
uniform sampler2D materialMap;
uniform int hasMap1;
uniform vec4 diffuseColor;
uniform vec4 specularColor;
uniform vec4 ambientColor;
uniform float diffuseReflectivity;
uniform sampler2D environmentMap;
uniform float specularReflectivity;
uniform vec2 environmentExtents;
uniform float refractionAmount;
uniform float refractionIndex;
uniform int reflectionSwitch;
uniform vec4 reflectionMapInfo;
uniform mat4 irradianceRed;
uniform mat4 irradianceGreen;
uniform mat4 irradianceBlue;
uniform sampler2D reflectionTexture;
uniform vec2 reflectionSize;
uniform vec3 clipNormals[10];
uniform vec3 clipPoints[10];
uniform int clipCount;
uniform vec4 layerColor;
uniform float layerColorMode;
uniform vec4 displayParams;
uniform vec4 displayColor;

uniform vec4 materialCoefficients;
uniform vec2 shininess;
uniform vec4 emissiveColor;
uniform vec2 lightingSwitches;

uniform int lightCount;
uniform vec4 lightPositions[MAX_LIGHTS];
uniform vec3 lightDirections[MAX_LIGHTS];
uniform vec3 lightColors[MAX_LIGHTS];
uniform vec4 lightParams[MAX_LIGHTS];
uniform float lightFeathers[MAX_LIGHTS];
uniform sampler2D bumpMap;
uniform int hasBumpMap;
uniform float bumpDepth;
uniform sampler2D normalMap;
uniform int hasNormalMap;
uniform int shadowMode;
uniform float shadowOpacities[MAX_LIGHTS];
uniform float shadowDiffusions[MAX_LIGHTS];
uniform float shadowSamplerIndices[SLOTS];
uniform vec3 shadowColors[MAX_LIGHTS];
uniform vec3 shadowDirections[SLOTS];
uniform float selfShadowBias;
uniform sampler2D shadowMaps[SLOTS];
uniform mat4 shadowMatrices[SLOTS];
uniform vec4 shadowChannelMasks[SLOTS];

const float PI = 3.14159265;

vec4 ShadowTexel(int k, vec2 uv, float spread) {
  vec4 t = texture(shadowMaps[k], uv);
  if (spread > 0.0) {
    t += texture(shadowMaps[k], uv + vec2(spread, 0.0));
    t += texture(shadowMaps[k], uv - vec2(spread, 0.0));
    t += texture(shadowMaps[k], uv + vec2(0.0, spread));
    t += texture(shadowMaps[k], uv - vec2(0.0, spread));
    t *= 0.2;
  }
  return t;
}

// How much of light `light` the casters hold back here (0 to 1).
float ShadowAlpha(int light) {
  float held = 0.0;
  for (int j = 0; j < 6; ++j) {
    int s = light * 6 + j;
    float index = shadowSamplerIndices[s];
    if (index >= 99.0) continue;
    vec4 tc = shadowMatrices[s] * vec4(ecPos, 1.0);
    if (tc.w <= 0.0) continue;
    vec2 uv = tc.xy / tc.w;
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) continue;
    float spread = shadowMode == 2 ? shadowDiffusions[light] * 0.02 : 0.0;
    // The index comes from a uniform: dynamically uniform, as sampler
    // arrays need.
    vec4 m = ShadowTexel(int(index + 0.5), uv, spread) * shadowChannelMasks[s];
    float a = clamp(max(max(m.r, m.g), max(m.b, m.a)), 0.0, 1.0);
    held = 1.0 - (1.0 - held) * (1.0 - a);
  }
  return held;
}

float Irradiance(mat4 m, vec4 n) { return max(dot(n, m * n), 0.0); }

// The spherical map shows the scene turned half a turn about x (its top
// row looks along -y, its middle column along +z): a scene direction is
// turned the same way before it is looked up.
vec2 LatLong(vec3 d) {
  d = normalize(vec3(d.x, -d.y, -d.z));
  return vec2(atan(d.x, -d.z) / (2.0 * PI) + 0.5, acos(clamp(d.y, -1.0, 1.0)) / PI);
}

void main() {
  for (int i = 0; i < clipCount; ++i) {
    if (dot(ecPos - clipPoints[i], clipNormals[i]) < 0.0) discard;
  }
  vec4 base = diffuseColor;
  if (hasDiffuseMap != 0) base *= texture(baseMap, texCoord);
  if (layerColorMode > 0.5) base.rgb *= layerColor.rgb;

  vec3 N = normalize(ecNormal);
  if (!gl_FrontFacing) N = -N;
  vec3 T = ecTangent - N * dot(N, ecTangent);
  if (dot(T, T) > 1e-10) {
    T = normalize(T);
    vec3 B = cross(N, T);
    if (hasNormalMap != 0) {
      vec3 n = texture(normalMap, texCoord).xyz * 2.0 - 1.0;
      N = normalize(mat3(T, B, N) * n);
    }
    if (hasBumpMap != 0) {
      vec2 texel = 1.0 / vec2(textureSize(bumpMap, 0));
      float dx = texture(bumpMap, texCoord + vec2(texel.x, 0.0)).r - texture(bumpMap, texCoord - vec2(texel.x, 0.0)).r;
      float dy = texture(bumpMap, texCoord + vec2(0.0, texel.y)).r - texture(bumpMap, texCoord - vec2(0.0, texel.y)).r;
      N = normalize(N - bumpDepth * (dx * T + dy * B));
    }
  }
  vec3 V = normalize(-ecPos);
  vec4 specular = specularColor;
#ifndef LIGHT_PASS
  if (hasMap1 != 0) specular *= texture(materialMap, texCoord);
#endif

  vec3 color = base.rgb;
  if (lightingSwitches.x > 0.0) {
    vec3 ambient = vec3(0.0);
    vec3 lit = vec3(0.0);
    for (int i = 0; i < lightCount; ++i) {
      int kind = int(lightParams[i].x + 0.5);
      if (kind == 1) {
        ambient += lightColors[i];
        continue;
      }
      vec3 L;
      float att = 1.0;
      if (kind == 4) {
        L = normalize(-lightDirections[i]);
      } else {
        vec3 d = lightPositions[i].xyz - ecPos;
        float dist = length(d);
        L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);
        float reach = lightParams[i].z;
        int falloff = int(lightParams[i].y + 0.5);
        if (reach > 0.0 && falloff == 2) att = clamp(1.0 - dist / reach, 0.0, 1.0);
        if (reach > 0.0 && falloff == 3) att = pow(clamp(1.0 - dist / reach, 0.0, 1.0), 2.0);
        if (kind == 3) att *= smoothstep(lightParams[i].w, max(lightFeathers[i], lightParams[i].w + 1e-4),
                                         dot(-L, normalize(lightDirections[i])));
      }
      float ndl = max(dot(N, L), 0.0);
      float spec = 0.0;
      if (ndl > 0.0 && shininess.y > 0.0) spec = pow(max(dot(N, normalize(L + V)), 0.0), shininess.y);
      vec3 contribution = lightColors[i] * att *
          (base.rgb * ndl * materialCoefficients.y + specular.rgb * spec * materialCoefficients.z);
      if (lightingSwitches.y > 0.0 && shadowMode != 0)
        contribution *= mix(vec3(1.0), shadowColors[i], ShadowAlpha(i) * shadowOpacities[i]);
      lit += contribution;
    }
    color = base.rgb * ambient * materialCoefficients.x + ambientColor.rgb * ambient + lit;
    if (lightingSwitches.x < 0.9) color = mix(base.rgb, color, 0.8);
  }
#ifndef LIGHT_PASS
  color += emissiveColor.rgb;
  vec3 worldN = viewRotation * N;
  // The irradiance matrices take directions in the frame their spherical
  // map was sampled in (z toward its top row, x toward its first column):
  // the scene direction is turned into that frame first.
  vec4 n4 = vec4(-worldN.z, -worldN.x, -worldN.y, 1.0);
  color += diffuseReflectivity * base.rgb *
      vec3(Irradiance(irradianceRed, n4), Irradiance(irradianceGreen, n4), Irradiance(irradianceBlue, n4));
  vec3 R = reflect(-V, N);
  if (refractionAmount > 0.0) R = mix(R, refract(-V, N, 1.0 / max(refractionIndex, 0.01)), refractionAmount);
  if (reflectionMapInfo.x > 0.0) {
    vec2 uv = gl_FragCoord.xy * reflectionMapInfo.yz / max(reflectionMapInfo.w, 0.01) + R.xy * 0.02;
    // The planar map is the mirrored camera's picture, a proper rotation:
    // left and right are reversed against this screen.
    uv.x = 1.0 - uv.x;
    color = mix(color, texture(environmentMap, uv).rgb, specularReflectivity);
  } else if (environmentExtents.x > 0.0) {
    color = mix(color, texture(environmentMap, LatLong(viewRotation * R) * environmentExtents).rgb,
                specularReflectivity);
  }
  if (reflectionSwitch != 0) color *= texture(reflectionTexture, gl_FragCoord.xy / max(reflectionSize, vec2(1.0))).rgb;
  if (displayParams.w > 0.0) color = mix(color, displayColor.rgb, clamp(displayParams.x, 0.0, 1.0));
#endif
  fragColor = vec4(color * base.a, base.a);
}
)";

// SLOTS counts every shadow map the program can sample. For example, 4 lights with 6 maps a light
// give SLOTS 24. The fragment shader's ShadowAlpha walks slots light * 6 + j for j below 6, so it
// relies on six slots per light.
std::string Header(int32_t maxLights, bool lightPass) {
  std::string header = "#version 400\n#define MAX_LIGHTS " + std::to_string(maxLights) + "\n#define SLOTS " +
                       std::to_string(maxLights * lib::kShadowMapsPerLight) + "\n";
  if (lightPass) header += "#define LIGHT_PASS 1\n";
  return header;
}

// The same header goes in front of both stages, so MAX_LIGHTS, SLOTS and LIGHT_PASS agree between
// the vertex and fragment source.
lib::Model3DProgramVariant MakeVariant(int32_t maxLights, bool lightPass) {
  const std::string header = Header(maxLights, lightPass);
  auto program = std::make_shared<zytl::gl::ZyShaderProgram>(header + kVertexSource, header + kFragmentSource, false);
  const GLuint name = program->Name();
  // These bindings are made before Link because only then do they take effect. The vertex layout
  // used by draws has to use the same slots, including 8 for texture coordinates.
  glBindAttribLocation(name, 0, "in_Position");
  glBindAttribLocation(name, 1, "in_Tangent");
  glBindAttribLocation(name, 2, "in_Normal");
  glBindAttribLocation(name, 8, "in_TexCoord");
  program->Link(false);
  auto location = [name](const std::string& uniform) { return glGetUniformLocation(name, uniform.c_str()); };

  lib::Model3DProgramVariant v;
  v.program = program;
  // The table starts at -1 in every entry, so any index missing from the list below stays inert.
  v.locations.assign(lib::Model3DLoc_TableSize, -1);
  const std::pair<int32_t, const char*> names[] = {
      {lib::Model3DLoc_ClipMatrix, "clipMatrix"},
      {lib::Model3DLoc_View, "viewMatrix"},
      {lib::Model3DLoc_ViewRotation, "viewRotation"},
      {lib::Model3DLoc_ModelMatrix, "modelMatrix"},
      {lib::Model3DLoc_NormalMatrix, "normalMatrix"},
      {lib::Model3DLoc_BaseUnit, "baseMap"},
      {lib::Model3DLoc_HasDiffuseMap, "hasDiffuseMap"},
      {lib::Model3DLoc_MaterialUnit, "materialMap"},
      {lib::Model3DLoc_HasMap1, "hasMap1"},
      {lib::Model3DLoc_DiffuseColor, "diffuseColor"},
      {lib::Model3DLoc_SpecularColor, "specularColor"},
      {lib::Model3DLoc_AmbientColor, "ambientColor"},
      {lib::Model3DLoc_DiffuseReflectivity, "diffuseReflectivity"},
      {lib::Model3DLoc_EnvironmentUnit, "environmentMap"},
      {lib::Model3DLoc_SpecularReflectivity, "specularReflectivity"},
      {lib::Model3DLoc_EnvironmentExtents, "environmentExtents"},
      {lib::Model3DLoc_RefractionAmount, "refractionAmount"},
      {lib::Model3DLoc_RefractionIndex, "refractionIndex"},
      {lib::Model3DLoc_ReflectionSwitch, "reflectionSwitch"},
      {lib::Model3DLoc_ReflectionMapInfo, "reflectionMapInfo"},
      {lib::Model3DLoc_IrradianceRed, "irradianceRed"},
      {lib::Model3DLoc_IrradianceGreen, "irradianceGreen"},
      {lib::Model3DLoc_IrradianceBlue, "irradianceBlue"},
      {lib::Model3DLoc_ReflectionUnit, "reflectionTexture"},
      {lib::Model3DLoc_ReflectionSize, "reflectionSize"},
      {lib::Model3DLoc_ClipNormals, "clipNormals"},
      {lib::Model3DLoc_ClipPoints, "clipPoints"},
      {lib::Model3DLoc_ClipCount, "clipCount"},
      {lib::Model3DLoc_LayerColor, "layerColor"},
      {lib::Model3DLoc_LayerColorMode, "layerColorMode"},
  };
  // Each uniform's location goes into the slot its library index names. A uniform removed from the
  // shader leaves -1 there.
  for (const auto& [index, uniform] : names) v.locations[static_cast<size_t>(index)] = location(uniform);
  // Four locations in fixed order: material coefficients, shininess, emission and lighting
  // switches.
  v.lightTable2 = {location("materialCoefficients"), location("shininess"), location("emissiveColor"),
                   location("lightingSwitches")};
  v.colorLocations = {location("displayParams"), location("displayColor")};

  // The table's size depends on maxLights because it holds one sampler entry and one matrix entry
  // per shadow slot.
  v.lightTable1.assign(static_cast<size_t>(lib::softshadow::TableSize(maxLights)), -1);
  auto& t = v.lightTable1;
  t[ModelLight_Count] = location("lightCount");
  t[ModelLight_Positions] = location("lightPositions");
  t[ModelLight_Directions] = location("lightDirections");
  t[ModelLight_Colors] = location("lightColors");
  t[ModelLight_Params] = location("lightParams");
  t[ModelLight_Feathers] = location("lightFeathers");
  t[ModelLight_BumpMap] = location("bumpMap");
  t[ModelLight_HasBumpMap] = location("hasBumpMap");
  t[ModelLight_BumpDepth] = location("bumpDepth");
  t[ModelLight_NormalMap] = location("normalMap");
  t[ModelLight_HasNormalMap] = location("hasNormalMap");
  t[ModelLight_ShadowMode] = location("shadowMode");
  t[lib::softshadow::kOpacities] = location("shadowOpacities");
  t[lib::softshadow::kDiffusions] = location("shadowDiffusions");
  t[lib::softshadow::kSamplerIndices] = location("shadowSamplerIndices");
  t[lib::softshadow::kColors] = location("shadowColors");
  t[lib::softshadow::kDirections] = location("shadowDirections");
  t[lib::softshadow::kSelfShadowBias] = location("selfShadowBias");
  const int32_t slots = maxLights * lib::kShadowMapsPerLight;
  // Each shadow sampler and matrix element is looked up by its own indexed name, e.g.
  // "shadowMaps[3]". The channel masks are looked up once by the array's name, which GL resolves
  // to element 0.
  for (int32_t k = 0; k < slots; ++k) {
    t[static_cast<size_t>(lib::softshadow::kFirstSampler + k)] = location("shadowMaps[" + std::to_string(k) + "]");
    t[static_cast<size_t>(lib::softshadow::TextureMatrixIndex(maxLights, k))] =
        location("shadowMatrices[" + std::to_string(k) + "]");
  }
  t[static_cast<size_t>(lib::softshadow::ChannelMaskIndex(maxLights))] = location("shadowChannelMasks");

  // Samplers that nothing binds read unit 0 until a draw sets them; the
  // map units are fixed.
  glUseProgram(name);
  // glUniform writes to the program in use, which is why this program is made current first. The
  // bump and normal units set here are the ones SetBumpMap, SetMap3 and their release methods bind
  // and unbind.
  glUniform1i(t[ModelLight_BumpMap], static_cast<GLint>(kModelBumpUnit));
  glUniform1i(t[ModelLight_NormalMap], static_cast<GLint>(kModelNormalUnit));
  glUniform1i(v.locations[lib::Model3DLoc_MaterialUnit], 10);
  glUniform1i(v.locations[lib::Model3DLoc_EnvironmentUnit], 11);
  glUniform1i(v.locations[lib::Model3DLoc_ReflectionUnit], 12);
  // Leaves no program current, so later uniform calls cannot land in this one by accident.
  glUseProgram(0);
  GLCheckRuntimeErrors();
  return v;
}

// Binding goes through the given unit and then switches back to unit 0, so code that binds through
// unit 0 is unaffected. Zeroing the flag stops the shader from sampling this unit; the flag is set
// on whichever program is current.
void UnbindMapUnit(uint32_t unit, int32_t enableLocation) {
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glUniform1i(enableLocation, 0);
  GLCheckRuntimeErrors();
}

}  // namespace

// The light capacity is the smaller of the caller's and this shader's light count, never negative.
// For example, maxLights 8 against maxLights_ 4 gives 4. The shadow range is clamped to that
// capacity and to the number of lights. firstUnit is a GL_TEXTUREn enum rather than a unit index.
// The return value is firstUnit unchanged when there is no light texture, and one past it
// otherwise.
uint32_t ModelLightingShader::SetLights(bool linearColor, int32_t maxLights, const zytl::gl::ZyShaderProgram&,
                                        const std::vector<int32_t>& locations, const Matrix4& viewMatrix,
                                        const zytl::matl::ZyVector<2, float>&,
                                        const std::shared_ptr<zytl::gl::ZyTexture>& lightTexture, uint32_t firstUnit,
                                        const lib::LightDataList& lights, const lib::ShadowLightRange& range,
                                        uint8_t) {
  const int32_t capacity = std::max(0, std::min(maxLights, maxLights_));
  const lib::ShadowLightRange r = lib::ClampShadowLightRange(capacity, lights.size(), range.first, range.last);
  // Locations are passed in the order count, positions, directions, colours, params and feathers.
  // Any entry past the table's end arrives as -1.
  UploadEyeSpaceLights(lights, r, capacity, viewMatrix, linearColor, false,
                       {At(locations, ModelLight_Count), At(locations, ModelLight_Positions),
                        At(locations, ModelLight_Directions), At(locations, ModelLight_Colors),
                        At(locations, ModelLight_Params),
                        At(locations, ModelLight_Feathers)});
  // With an empty range the shadow mode goes to 0, so samplers left over
  // from another draw are never read.
  glUniform1i(At(locations, ModelLight_ShadowMode), r.Empty() ? 0 : shadowMode_);
  GLCheckRuntimeErrors();
  uint32_t next = firstUnit;
  if (lightTexture) {
    glActiveTexture(next);
    glBindTexture(GL_TEXTURE_2D, lightTexture->Name());
    glActiveTexture(GL_TEXTURE0);
    // The sampler uniform wants a unit index, so the enum is turned back into one. For example,
    // GL_TEXTURE0 + 13 gives 13.
    glUniform1i(At(locations, ModelLight_LightTexture), static_cast<GLint>(next - GL_TEXTURE0));
    ++next;
  }
  // The flag is written even when there is no texture, so a 1 left from an earlier draw cannot
  // make the shader read the light-texture sampler.
  glUniform1i(At(locations, ModelLight_HasLightTexture), lightTexture ? 1 : 0);
  GLCheckRuntimeErrors();
  return next;
}

// Lighting is switched on only when the material is illuminated and flagA is set. Shadows are
// switched on only when the material receives shadows and flagB is set. Only 0 and 1 are sent, so
// the fragment shader's partial-lighting blend, taken for switch values below 0.9, is never
// reached through this method.
void ModelLightingShader::SetLightMatrices(bool, const zytl::gl::ZyShaderProgram&,
                                           const std::vector<int32_t>& locations,
                                           const lib::MaterialProperties& material, uint8_t flagA, uint8_t flagB) {
  // The order matches the fragment shader's use: x scales ambient, y diffuse, z specular. The
  // shininess exponent itself is read from the separate `shininess` uniform, not from w.
  glUniform4f(At(locations, lib::Model3DLight2_Material), material.ambient, material.diffuse, material.specular,
              material.shininess);
  glUniform2f(At(locations, lib::Model3DLight2_Switches), material.illuminated && flagA ? 1.0f : 0.0f,
              material.receiveShadows && flagB ? 1.0f : 0.0f);
  GLCheckRuntimeErrors();
}

void ModelLightingShader::SetBumpMap(const std::vector<int32_t>& locations,
                                     const std::shared_ptr<zytl::gl::ZyTexture>& map, float depth) {
  // Binds to kModelBumpUnit, the unit MakeVariant fixed for the bumpMap sampler. The depth is
  // uploaded even when no map is given.
  lib::BindMaterialMap(map, At(locations, ModelLight_HasBumpMap), GL_TEXTURE0 + kModelBumpUnit);
  glUniform1f(At(locations, ModelLight_BumpDepth), depth);
  GLCheckRuntimeErrors();
}

void ModelLightingShader::ReleaseBumpMap(const std::vector<int32_t>& locations) {
  UnbindMapUnit(kModelBumpUnit, At(locations, ModelLight_HasBumpMap));
}

void ModelLightingShader::SetMap3(const std::vector<int32_t>& locations,
                                  const std::shared_ptr<zytl::gl::ZyTexture>& map) {
  // Binds to kModelNormalUnit, the unit fixed for the normalMap sampler. Unlike the bump map, it
  // has no depth uniform.
  lib::BindMaterialMap(map, At(locations, ModelLight_HasNormalMap), GL_TEXTURE0 + kModelNormalUnit);
  GLCheckRuntimeErrors();
}

void ModelLightingShader::ReleaseMap3(const std::vector<int32_t>& locations) {
  UnbindMapUnit(kModelNormalUnit, At(locations, ModelLight_HasNormalMap));
}

// Compiles both variants immediately in the current context: index 0 is the full program, index 1
// the light-pass program. The two lighting shaders are separate objects built with the same light
// count and shadow mode.
lib::Model3DProgramTable MakeModel3DProgramTable(int32_t shadowMode) {
  lib::Model3DProgramTable table;
  table.variants[0] = MakeVariant(kModelProgramMaxLights, false);
  table.variants[1] = MakeVariant(kModelProgramMaxLights, true);
  table.mainLighting = std::make_shared<ModelLightingShader>(kModelProgramMaxLights, shadowMode);
  table.lightPassLighting = std::make_shared<ModelLightingShader>(kModelProgramMaxLights, shadowMode);
  return table;
}

}  // namespace kavo::lumo
