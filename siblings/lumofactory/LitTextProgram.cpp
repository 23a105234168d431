/*
 * Builds the lit text program and the objects that feed it. MakeLitTextProgram puts a version
 * header with the MAX_LIGHTS and SLOTS defines before both shaders, links them, and gathers
 * uniform locations into three tables: the light table in softshadow's layout plus two
 * accumulation entries, the material table, and one module per optional effect. TextLightingShader
 * reads those tables by position. It adds the light accumulation texture and the material's
 * switches, coefficients and emissive colour to the layer uploads. Each module's Apply sets its
 * uniforms and binds its texture; Release unbinds the texture and switches the effect off.
 */
#include <GL/glew.h>

#include "siblings/lumofactory/LitTextProgram.h"

#include <algorithm>
#include <string>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/lighting/EnvironmentMapRenderData.h"
#include "modules/lumo/lumolib/lighting/LightingShader.h"
#include "siblings/lumofactory/TextPrograms.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/ShadowMapUniforms.h"
#include "modules/lumo/lumolib/text/TextFragmentShaderData.h"

namespace kavo::lumo {

namespace {

constexpr GLuint kTextNormalAttribute = 2;

// The version line and extension come from the header that MakeLitTextProgram puts in front, which
// is what allows the explicit locations 1 to 4. ecPos is the eye-space position divided by w,
// taking w as 1 when it is 0, so the fragment stage gets a 3D point for lighting and fog.
const char* const kLitTextVertexShader = R"(
layout(location = 1) uniform mat4 viewProjection;
layout(location = 2) uniform mat4 view;
layout(location = 3) uniform mat3 normalMatrix;
layout(location = 4) uniform mat4 model;
in vec4 in_Position;
in vec3 in_Normal;
in vec4 in_Color;
in vec2 in_TexCoord;
out vec2 ex_GlyphPosition;
out vec3 ecNormal;
out vec3 ecPos;
void main() {
  ex_GlyphPosition = in_Position.xy;
  // Glyphs carry no normal: they face +Z of their box.
  vec3 n = dot(in_Normal, in_Normal) > 1e-12 ? in_Normal : vec3(0.0, 0.0, 1.0);
  ecNormal = normalMatrix * n;
  vec4 world = model * in_Position;
  vec4 eye = view * world;
  ecPos = eye.xyz / (eye.w != 0.0 ? eye.w : 1.0);
  gl_Position = viewProjection * world;
}
)";

// kLayerLightTermsGLSL is inserted after the inputs, so its use of ecPos sees the declaration
// above it. In mode 1 with clipFlag set, glyph points outside clipBox, read as x min, x max, y
// max, y min, are discarded. The normal is flipped to face the eye. Shininess w maps to exponent 1
// + 127w, so 0.5 gives 64.5. Specular, emissive, reflection and environment terms are scaled by
// alpha so the colour stays premultiplied. Fog w selects 1 linear, 2 exponential, 3 squared
// exponential. In the linear case, with start 10 and end 30, depth 20 gives f = 0.5.
const std::string kLitTextFragmentShader = R"(
layout(location = 5) uniform vec4 color;
layout(location = 6) uniform int mode;
layout(location = 7) uniform int clipFlag;
layout(location = 8) uniform vec4 clipBox;
uniform vec4 fog;
uniform vec4 fogColour;
uniform vec2 lightSwitches;
uniform vec4 materialCoefficients;
uniform vec3 materialEmissive;
uniform int lightAccumulationOn;
uniform sampler2D lightAccumulation;
uniform int occlusionOn;
uniform sampler2D occlusionMap;
uniform mat4 occlusionProjection;
uniform int reflectionOn;
uniform sampler2D reflectionMap;
uniform mat4 reflectionProjection;
uniform float reflectionStrength;
uniform int planeClipOn;
uniform vec3 planePoint;
uniform vec3 planeNormal;
uniform int environmentOn;
uniform sampler2D environmentMap;
uniform mat3 environmentRotation;
uniform vec2 environmentStrength;
in vec2 ex_GlyphPosition;
in vec3 ecNormal;
in vec3 ecPos;
out vec4 fragColour;
)"
    + std::string(kLayerLightTermsGLSL) + R"(
vec2 ScreenOf(mat4 projection) {
  vec4 p = projection * vec4(ecPos, 1.0);
  return p.w != 0.0 ? p.xy / p.w * 0.5 + 0.5 : vec2(0.5);
}
// The planar map is the picture of the mirrored camera, a proper rotation:
// left and right are reversed against this screen.
vec2 MirroredScreenOf(mat4 projection) {
  vec2 p = ScreenOf(projection);
  return vec2(1.0 - p.x, p.y);
}
void main() {
  if (mode == 1 && clipFlag != 0) {
    vec2 p = ex_GlyphPosition;
    if (p.x < clipBox.x || p.x > clipBox.y || p.y > clipBox.z || p.y < clipBox.w) discard;
  }
  if (planeClipOn != 0 && dot(ecPos - planePoint, planeNormal) < 0.0) discard;
  vec4 s = color;
  vec3 N = dot(ecNormal, ecNormal) > 1e-12 ? normalize(ecNormal) : vec3(0.0, 0.0, 1.0);
  if (dot(N, -ecPos) < 0.0) N = -N;
  vec3 V = normalize(-ecPos);
  bool lit = lightSwitches.x > 0.0 && lightCount > 0;
  bool shadowed = lightSwitches.y > 0.0 && lightCount > 0 && shadowMode != 0;
  if (lit) {
    vec3 ambient = vec3(0.0), diffuse = vec3(0.0), specular = vec3(0.0);
    float exponent = 1.0 + 127.0 * materialCoefficients.w;
    AddLightTerms(N, V, exponent, shadowed, ambient, diffuse, specular);
    float occlusion = occlusionOn != 0 ? texture(occlusionMap, ScreenOf(occlusionProjection)).r : 1.0;
    s.rgb = s.rgb * (materialCoefficients.x * ambient * occlusion + materialCoefficients.y * diffuse) +
            s.a * (materialCoefficients.z * specular + materialEmissive);
  }
  // What the earlier light passes drew here (premultiplied, this text only).
  if (lightAccumulationOn != 0) s.rgb += texelFetch(lightAccumulation, ivec2(gl_FragCoord.xy), 0).rgb;
  if (reflectionOn != 0) s.rgb += s.a * reflectionStrength * texture(reflectionMap, MirroredScreenOf(reflectionProjection)).rgb;
  if (environmentOn != 0) {
    vec3 R = environmentRotation * reflect(-V, N);
    vec2 uv = vec2(atan(R.x, -R.z) / 6.2831853 + 0.5, acos(clamp(R.y, -1.0, 1.0)) / 3.1415927);
    vec3 e = texture(environmentMap, uv).rgb;
    s.rgb += s.a * (environmentStrength.x + environmentStrength.y) * e;
  }
  if (fog.w > 0.0) {
    float z = -ecPos.z;
    float f;
    int falloff = int(fog.w + 0.5) - 1;
    if (falloff == 0) f = clamp((fog.z - z) / max(fog.z - fog.y, 1e-6), 0.0, 1.0);
    else if (falloff == 1) f = clamp(exp(-fog.x * max(z - fog.y, 0.0)), 0.0, 1.0);
    else f = clamp(exp(-pow(fog.x * max(z - fog.y, 0.0), 2.0)), 0.0, 1.0);
    s.rgb = s.rgb * f + fogColour.rgb * s.a * (1.0 - f);
  }
  fragColour = s;
}
)";

// Gives -1 for a name the program lacks or the linker dropped; later glUniform calls on -1 do
// nothing.
GLint Location(GLuint program, const char* name) { return glGetUniformLocation(program, name); }

// unit is a GL_TEXTUREn enum, and the sampler gets n. With a null canvas the sampler is still set,
// but nothing is bound. Unit 0 is made active again before returning.
void BindUnit(uint32_t unit, const std::shared_ptr<lib::Canvas>& canvas, GLint sampler) {
  glActiveTexture(unit);
  if (canvas) canvas->BindTexture();
  glUniform1i(sampler, static_cast<GLint>(unit - GL_TEXTURE0));
  glActiveTexture(GL_TEXTURE0);
}

// Does nothing for a null canvas, matching BindUnit, which bound nothing in that case.
void UnbindUnit(uint32_t unit, const std::shared_ptr<lib::Canvas>& canvas) {
  if (!canvas) return;
  glActiveTexture(unit);
  canvas->UnbindTexture();
  glActiveTexture(GL_TEXTURE0);
}

// Locations are looked up once at construction, so each module only works with the program it was
// built from.
class OcclusionModule : public FragmentShaderModule {
 public:
  explicit OcclusionModule(GLuint p)
      : FragmentShaderModule(FragmentShader_AmbientOcclusion),
        on_(Location(p, "occlusionOn")),
        map_(Location(p, "occlusionMap")),
        projection_(Location(p, "occlusionProjection")) {}
  void Apply(const zytl::gl::ZyShaderProgram&, const AbstractFragmentShaderData& d) override {
    const auto& data = static_cast<const AmbientOcclusionFragmentShaderData&>(d);
    // Enabled without a map counts as off. The shader then never reaches its occlusion texture
    // lookup, and occlusion stays 1.
    const bool on = data.enabled && data.map;
    glUniform1i(on_, on ? 1 : 0);
    glUniformMatrix4fv(projection_, 1, GL_FALSE, data.projection.Data());
    if (on) BindUnit(data.textureUnit, data.map, map_);
  }
  void Release(const zytl::gl::ZyShaderProgram&, const AbstractFragmentShaderData& d) override {
    const auto& data = static_cast<const AmbientOcclusionFragmentShaderData&>(d);
    // Unbinds on enabled alone; UnbindUnit itself skips a null map.
    if (data.enabled) UnbindUnit(data.textureUnit, data.map);
    glUniform1i(on_, 0);
  }

 private:
  GLint on_, map_, projection_;
};

class ReflectionModule : public FragmentShaderModule {
 public:
  explicit ReflectionModule(GLuint p)
      : FragmentShaderModule(FragmentShader_PlanarReflection),
        on_(Location(p, "reflectionOn")),
        map_(Location(p, "reflectionMap")),
        projection_(Location(p, "reflectionProjection")),
        strength_(Location(p, "reflectionStrength")) {}
  void Apply(const zytl::gl::ZyShaderProgram&, const AbstractFragmentShaderData& d) override {
    const auto& data = static_cast<const PlanarReflectionFragmentShaderData&>(d);
    // As with occlusion, a missing reflection canvas switches the effect off even when enabled.
    const bool on = data.enabled && data.reflection;
    glUniform1i(on_, on ? 1 : 0);
    glUniformMatrix4fv(projection_, 1, GL_FALSE, data.projection.Data());
    // The shader multiplies this strength by alpha before adding the reflected colour.
    glUniform1f(strength_, data.specularReflectivity);
    if (on) BindUnit(data.textureUnit, data.reflection, map_);
  }
  void Release(const zytl::gl::ZyShaderProgram&, const AbstractFragmentShaderData& d) override {
    const auto& data = static_cast<const PlanarReflectionFragmentShaderData&>(d);
    if (data.enabled) UnbindUnit(data.textureUnit, data.reflection);
    glUniform1i(on_, 0);
  }

 private:
  GLint on_, map_, projection_, strength_;
};

class PlaneClipModule : public FragmentShaderModule {
 public:
  explicit PlaneClipModule(GLuint p)
      : FragmentShaderModule(FragmentShader_PlanarClipping),
        on_(Location(p, "planeClipOn")),
        point_(Location(p, "planePoint")),
        normal_(Location(p, "planeNormal")) {}
  void Apply(const zytl::gl::ZyShaderProgram&, const AbstractFragmentShaderData& d) override {
    const auto& data = static_cast<const PlanarClippingFragmentShaderData&>(d);
    glUniform1i(on_, data.enabled ? 1 : 0);
    // Point and normal are uploaded even when disabled; the shader tests planeClipOn before using
    // them.
    glUniform3fv(point_, 1, data.point);
    glUniform3fv(normal_, 1, data.normal);
  }
  void Release(const zytl::gl::ZyShaderProgram&, const AbstractFragmentShaderData&) override { glUniform1i(on_, 0); }

 private:
  GLint on_, point_, normal_;
};

class EnvironmentModule : public FragmentShaderModule {
 public:
  explicit EnvironmentModule(GLuint p)
      : FragmentShaderModule(FragmentShader_EnvironmentMap),
        on_(Location(p, "environmentOn")),
        map_(Location(p, "environmentMap")),
        rotation_(Location(p, "environmentRotation")),
        strength_(Location(p, "environmentStrength")) {}
  void Apply(const zytl::gl::ZyShaderProgram&, const AbstractFragmentShaderData& d) override {
    const auto& data = static_cast<const EnvironmentMapFragmentShaderData&>(d);
    // A missing environment or a missing spherical canvas switches the effect off.
    const auto canvas = data.environment ? data.environment->sphericalCanvas : nullptr;
    const bool on = data.enabled && canvas;
    glUniform1i(on_, on ? 1 : 0);
    // Read as columns, the view's rows: eye directions back to the world.
    glUniformMatrix3fv(rotation_, 1, GL_FALSE, data.rotation);
    // The shader adds x and y together, so specular and diffuse reflectivity weight the
    // environment colour the same.
    glUniform2f(strength_, data.specularReflectivity, data.diffuseReflectivity);
    if (on) BindUnit(data.textureUnit, canvas, map_);
  }
  void Release(const zytl::gl::ZyShaderProgram&, const AbstractFragmentShaderData& d) override {
    const auto& data = static_cast<const EnvironmentMapFragmentShaderData&>(d);
    // The same null checks as Apply, so Release never reads sphericalCanvas from a null
    // environment.
    if (data.enabled && data.environment) UnbindUnit(data.textureUnit, data.environment->sphericalCanvas);
    glUniform1i(on_, 0);
  }

 private:
  GLint on_, map_, rotation_, strength_;
};

}  // namespace

// Runs the layer upload first, then sets the two entries MakeLitTextProgram appends past a
// four-light softshadow table: the accumulation switch and its sampler unit.
uint32_t TextLightingShader::SetLights(bool linearColor, int32_t maxLights, const zytl::gl::ZyShaderProgram& program,
                                       const std::vector<int32_t>& locations,
                                       const zytl::matl::ZyMatrix<4, 4, float>& viewMatrix,
                                       const zytl::matl::ZyVector<2, float>& viewportSize,
                                       const std::shared_ptr<zytl::gl::ZyTexture>& lightTexture, uint32_t firstUnit,
                                       const lib::LightDataList& lights, const lib::ShadowLightRange& range,
                                       uint8_t flag) {
  uint32_t unit = LayerLightingShader::SetLights(linearColor, maxLights, program, locations, viewMatrix, viewportSize,
                                                 lightTexture, firstUnit, lights, range, flag);
  // The earlier passes' picture is bound by the caller on the first unit.
  const size_t at = static_cast<size_t>(lib::softshadow::TableSize(kLayerProgramMaxLights));
  // A table no longer than the softshadow layout skips the accumulation uniforms entirely.
  if (locations.size() > at + 1) {
    // The sampler always names firstUnit, even with no texture and the switch at 0.
    glUniform1i(locations[at], lightTexture ? 1 : 0);
    glUniform1i(locations[at + 1], static_cast<GLint>(firstUnit - GL_TEXTURE0));
    // When a texture is given, firstUnit counts as taken: with GL_TEXTURE3 first, the result is at
    // least GL_TEXTURE4.
    if (lightTexture) unit = std::max(unit, firstUnit + 1);
  }
  zytl::gl::GLCheckRuntimeErrors();
  return unit;
}

void TextLightingShader::SetLightMatrices(bool linearColor, const zytl::gl::ZyShaderProgram& program,
                                          const std::vector<int32_t>& locations,
                                          const lib::MaterialProperties& material, uint8_t flagA, uint8_t flagB) {
  // The base call uploads the raw switches. The block below uploads switches gated by the material
  // through the TextMaterial_Switches entry.
  LayerLightingShader::SetLightMatrices(linearColor, program, locations, material, flagA, flagB);
  // Lit only as far as the material asks.
  if (locations.size() > TextMaterial_Switches) {
    // Lighting counts only when flagA is set and the material is illuminated; shadows only when
    // flagB is set and it receives shadows.
    glUniform2f(locations[TextMaterial_Switches], flagA && material.illuminated ? 1.0f : 0.0f,
                flagB && material.receiveShadows ? 1.0f : 0.0f);
  }
  if (locations.size() > TextMaterial_Coefficients) {
    // Shininess becomes materialCoefficients.w, which the shader maps to the exponent 1 + 127w.
    glUniform4f(locations[TextMaterial_Coefficients], material.ambient, material.diffuse, material.specular,
                material.shininess);
  }
  if (locations.size() > TextMaterial_Emissive) {
    const auto& e = material.emissiveColor;
    // Emissive is premultiplied by its own alpha: channels (1, 0.5, 0) at alpha 0.5 upload as
    // (0.5, 0.25, 0).
    const float a = e.A();
    glUniform3f(locations[TextMaterial_Emissive], e.R(linearColor) * a, e.G(linearColor) * a, e.B(linearColor) * a);
  }
  zytl::gl::GLCheckRuntimeErrors();
}

TextProgram MakeLitTextProgram() {
  const int32_t maxLights = kLayerProgramMaxLights;
  // SLOTS is the shadow map count over all lights, the size of the shadowMaps, shadowMatrices,
  // shadowChannelMasks and shadowSamplerIndices arrays.
  const std::string header = "#version 400 compatibility\n#extension GL_ARB_explicit_uniform_location : require\n"
                             "#define MAX_LIGHTS " + std::to_string(maxLights) + "\n#define SLOTS " +
                             std::to_string(maxLights * lib::kShadowMapsPerLight) + "\n";
  auto program = std::make_shared<zytl::gl::ZyShaderProgram>(header + kLitTextVertexShader,
                                                             header + kLitTextFragmentShader, false);
  TextProgram result = LinkTextProgram(program);
  const GLuint name = program->Name();
  TextProgramLocations& l = result.locations;
  l.fog = Location(name, "fog");
  l.fogColour = Location(name, "fogColour");

  auto& t = result.lightLocations;
  // Every entry starts at -1, so softshadow places the program does not declare stay inert.
  t.assign(static_cast<size_t>(lib::softshadow::TableSize(maxLights)), -1);
  t[LayerLight_Count] = Location(name, "lightCount");
  t[LayerLight_Positions] = Location(name, "lightPositions");
  t[LayerLight_Directions] = Location(name, "lightDirections");
  t[LayerLight_Colors] = Location(name, "lightColors");
  t[LayerLight_Params] = Location(name, "lightParams");
  t[LayerLight_Feathers] = Location(name, "lightFeathers");
  t[LayerLight_ShadowMode] = Location(name, "shadowMode");
  t[lib::softshadow::kOpacities] = Location(name, "shadowOpacities");
  t[lib::softshadow::kSamplerIndices] = Location(name, "shadowSamplerIndices");
  t[lib::softshadow::kColors] = Location(name, "shadowColors");
  const int32_t slots = maxLights * lib::kShadowMapsPerLight;
  // Each sampler and matrix element is looked up by its own indexed name, such as shadowMaps[3],
  // and stored at the place softshadow gives for slot k.
  for (int32_t k = 0; k < slots; ++k) {
    t[static_cast<size_t>(lib::softshadow::kFirstSampler + k)] =
        Location(name, ("shadowMaps[" + std::to_string(k) + "]").c_str());
    t[static_cast<size_t>(lib::softshadow::TextureMatrixIndex(maxLights, k))] =
        Location(name, ("shadowMatrices[" + std::to_string(k) + "]").c_str());
  }
  // One location for the whole mask array; a glUniform4fv with a count fills the following
  // elements from it.
  t[static_cast<size_t>(lib::softshadow::ChannelMaskIndex(maxLights))] = Location(name, "shadowChannelMasks");
  // Appended at TableSize and TableSize + 1, the two places TextLightingShader::SetLights reads
  // for the accumulation switch and sampler.
  t.push_back(Location(name, "lightAccumulationOn"));
  t.push_back(Location(name, "lightAccumulation"));
  // SetLightMatrices reads this table through TextMaterial_Switches, TextMaterial_Coefficients and
  // TextMaterial_Emissive, so each entry must sit at that index.
  result.materialLocations = {Location(name, "lightSwitches"), Location(name, "materialCoefficients"),
                              Location(name, "materialEmissive")};
  result.modules = {std::make_shared<OcclusionModule>(name), std::make_shared<ReflectionModule>(name),
                    std::make_shared<PlaneClipModule>(name), std::make_shared<EnvironmentModule>(name)};
  zytl::gl::GLCheckRuntimeErrors();
  // Moved only at the end, because the lookups above still use program.
  result.program = std::move(program);
  return result;
}

}  // namespace kavo::lumo
