/*
 * Assembles the GLSL of an alpha shadow map program from a fixed frame and the subclass's pieces,
 * builds it lazily and uploads its per-batch uniforms. FragmentSource fixes the receiver loop and
 * both forms and includes the shared colour functions; VertexSource wraps the subclass's vertex
 * code. SetUniforms builds on first use and makes the program current through the ShaderState. It
 * then fills the matrices, the channel masks, and the per-receiver normals, origins and light
 * positions, padded to the layer count.
 */
#include "modules/lumo/lumolib/shadows/AlphaShadowMapProgram.h"

#include <GL/glew.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"

namespace kavo::lumo::lib {
namespace {

using zytl::gl::GLCheckRuntimeErrors;

// Both stages share the profile of the host's other programs; the caster
// stages read the texture mode's bit pattern (floatBitsToInt).
constexpr const char* kVersion = "#version 330 compatibility\n";

// Sets `achromatic` to 1 and keeps hue and saturation 0 when max and min differ by at most 0.001.
// For pure red (1, 0, 0): lightness 0.5, saturation 1 / (2 - 1) = 1, hue db - dg = 2/3 - 2/3 = 0.
const char* const kRGBToHSL = R"(
vec3 RGBToHSL(vec3 rgb, inout float achromatic) {
  float mx = max(rgb.r, max(rgb.g, rgb.b));
  float mn = min(rgb.r, min(rgb.g, rgb.b));
  float delta = mx - mn;
  vec3 hsl = vec3(0.0, 0.0, (mx + mn) * 0.5);
  achromatic = 0.0;
  if (delta <= 0.001) {
    achromatic = 1.0;
    return hsl;
  }
  if (hsl.z < 0.5) {
    if (mx + mn != 0.0) hsl.y = delta / (mx + mn);
  } else {
    if (2.0 - mx - mn != 0.0) hsl.y = delta / (2.0 - mx - mn);
  }
  float dr = ((mx - rgb.r) / 6.0 + delta / 2.0) / delta;
  float dg = ((mx - rgb.g) / 6.0 + delta / 2.0) / delta;
  float db = ((mx - rgb.b) / 6.0 + delta / 2.0) / delta;
  if (rgb.r == mx) hsl.x = db - dg;
  else if (rgb.g == mx) hsl.x = (1.0 / 3.0) + dr - db;
  else hsl.x = (2.0 / 3.0) + dg - dr;
  if (hsl.x < 0.0) hsl.x += 1.0;
  if (hsl.x > 1.0) hsl.x -= 1.0;
  return hsl;
}
)";

// Zero saturation gives grey at the lightness. (0, 1, 0.5) gives m2 = 1 and m1 = 0; hue offsets
// 1/3, 0 and -1/3 (wrapped to 2/3) give 1, 0, 0, red again.
const char* const kHSLToRGB = R"(
float HueToRGBComp(float n1, float n2, float h) {
  if (h < 0.0) h += 1.0;
  if (h > 1.0) h -= 1.0;
  if (h < 1.0 / 6.0) return n1 + (n2 - n1) * 6.0 * h;
  if (h < 0.5) return n2;
  if (h < 2.0 / 3.0) return n1 + (n2 - n1) * (2.0 / 3.0 - h) * 6.0;
  return n1;
}
vec3 HSLToRGB(vec3 hsl) {
  if (hsl.y == 0.0) return vec3(hsl.z);
  float m2 = hsl.z < 0.5 ? hsl.z * (1.0 + hsl.y) : hsl.z + hsl.y - hsl.z * hsl.y;
  float m1 = 2.0 * hsl.z - m2;
  return vec3(HueToRGBComp(m1, m2, hsl.x + 1.0 / 3.0), HueToRGBComp(m1, m2, hsl.x),
              HueToRGBComp(m1, m2, hsl.x - 1.0 / 3.0));
}
)";

// srcColor is taken as premultiplied: its colour is divided by alpha, and results are
// premultiplied by srcColor.a x texEnvColor.a. Mode 1 keeps the texture's lightness with the env
// hue and saturation, or multiplies when the env colour is grey. Mode 2 scales the env colour by
// the texture's lightness. Mode 3 multiplies, mode 4 is the env colour alone, and any other mode
// returns srcColor.
const char* const kCalcTextureFunc = R"(
vec3 UnpremultipliedRGB(vec4 c) { return c.a > 0.0 ? c.rgb / c.a : c.rgb; }
vec4 CalcTextureFunc(vec4 srcColor, vec4 texEnvColor, int texFunc) {
  float a = srcColor.a * texEnvColor.a;
  if (texFunc == 1) {
    vec3 tex = UnpremultipliedRGB(srcColor);
    float envAchromatic = 0.0;
    float texAchromatic = 0.0;
    vec3 env = RGBToHSL(texEnvColor.rgb, envAchromatic);
    vec3 lightness = RGBToHSL(tex, texAchromatic);
    vec3 colour = envAchromatic > 0.5 ? tex * texEnvColor.rgb : HSLToRGB(vec3(env.x, env.y, lightness.z));
    return vec4(colour * a, a);
  }
  if (texFunc == 2) {
    vec3 tex = UnpremultipliedRGB(srcColor);
    float lum = (max(tex.r, max(tex.g, tex.b)) + min(tex.r, min(tex.g, tex.b))) * 0.5;
    return vec4(texEnvColor.rgb * srcColor.a * lum * texEnvColor.a, a);
  }
  if (texFunc == 3) return vec4(srcColor.rgb * texEnvColor.rgb * texEnvColor.a, a);
  if (texFunc == 4) return vec4(texEnvColor.rgb * texEnvColor.a, texEnvColor.a);
  return srcColor;
}
)";

}  // namespace

AlphaShadowMapProgram::AlphaShadowMapProgram(int32_t layerCount, int32_t form)
    : layerCount_(layerCount), form_(form) {
  // Only the layer count is checked; no GL work happens before Build.
  if (layerCount < 1) throw std::invalid_argument("a shadow map program needs at least one layer");
}

AlphaShadowMapProgram::~AlphaShadowMapProgram() = default;

void AlphaShadowMapProgram::SetExtraUniforms(const float*, const float*) {}
void AlphaShadowMapProgram::BindAttributes(uint32_t) {}
void AlphaShadowMapProgram::GetUniformLocations(uint32_t) {}

// Function-local static built once on first call, so the returned reference stays valid for the
// rest of the process.
const std::string& AlphaShadowMapProgram::RGBToHSLSource() {
  static const std::string text(kRGBToHSL);
  return text;
}
const std::string& AlphaShadowMapProgram::HSLToRGBSource() {
  static const std::string text(kHSLToRGB);
  return text;
}
const std::string& AlphaShadowMapProgram::CalcTextureFuncSource() {
  static const std::string text(kCalcTextureFunc);
  return text;
}

std::string AlphaShadowMapProgram::FragmentSource() const {
  std::ostringstream s;
  s << kVersion;
  // Both counts become GLSL loop bounds and array sizes; 5 layers give 2 targets.
  s << "#define MAXNUMOFLAYERS " << layerCount_ << "\n";
  s << "#define MAXNUMOFRENDERTARGETS " << RenderTargetCount() << "\n";
  // clipPlanes receives the receivers' plane normals; channel always holds four masks, one per map
  // of a batch.
  s << "#define NUMOFCHANNELS 4\n"
       "uniform vec3 clipPlanes[MAXNUMOFLAYERS];\n"
       "uniform vec3 planeOrigins[MAXNUMOFLAYERS];\n"
       "uniform vec3 lightPos[MAXNUMOFLAYERS];\n"
       "uniform vec4 channel[NUMOFCHANNELS];\n";
  s << FragmentDeclarations() << "\n";
  s << RGBToHSLSource() << HSLToRGBSource() << CalcTextureFuncSource();
  s << "varying vec3 ecPos;\n";
  s << "void main() {\n";
  s << FragmentMainPrologue() << "\n";
  // Each normal is turned to face the light, and d is the fragment's distance from the plane along
  // it. Only fragments more than 0.01 in front of the plane and nearer than the light write. ci
  // cycles 0..3, so receiver i writes channel[i % 4] into target i / 4; receiver 5 uses channel[1]
  // in target 1.
  s << "  vec4 mrt[MAXNUMOFRENDERTARGETS];\n"
       "  for (int k = 0; k < MAXNUMOFRENDERTARGETS; ++k) mrt[k] = vec4(0.0);\n"
       "  int ci = 0;\n"
       "  for (int i = 0; i < MAXNUMOFLAYERS; ++i) {\n"
       "    vec3 n = normalize(clipPlanes[i]);\n"
       "    vec3 lightDir = lightPos[i] - planeOrigins[i];\n"
       "    float lightToLayerDist = abs(dot(n, lightDir));\n"
       "    if (dot(n, normalize(lightDir)) < 0.0) n = -n;\n"
       "    float d = dot(n, ecPos - planeOrigins[i]);\n"
       "    if (d > 0.01 && abs(d) < abs(dot(n, lightDir))) {\n";
  if (IsMaximumForm()) {
    // Spread is caster height over light height above the plane, clamped to 0..1, and zero where
    // alpha is not positive. With the light 10 above the plane and the caster 2 above it, spread
    // is 0.2.
    s << "      float spread = alpha > 0.0 ? clamp(abs(d) / lightToLayerDist, 0.0, 1.0) : 0.0;\n"
         "      mrt[i / 4] = max(mrt[i / 4], spread * channel[ci]);\n";
  } else {
    s << "      mrt[i / 4] += alpha * channel[ci];\n";
  }
  s << "    }\n"
       "    ci = ci + 1;\n"
       "    if (ci == 4) ci = 0;\n"
       "  }\n";
  for (int32_t k = 0; k < RenderTargetCount(); ++k) s << "  gl_FragData[" << k << "] = mrt[" << k << "];\n";
  s << "}\n";
  return s.str();
}

std::string AlphaShadowMapProgram::VertexSource() const {
  std::ostringstream s;
  s << kVersion;
  s << "attribute vec4 in_Position;\n"
       "varying vec3 ecPos;\n"
       "uniform mat4 clipEyeMatrix;\n"
       "uniform mat4 eyeMatrix;\n";
  s << VertexDeclarations() << "\n";
  s << "void main() {\n" << VertexMain() << "\n}\n";
  return s.str();
}

void AlphaShadowMapProgram::Build() {
  // Cleared first, so a compile or link exception leaves no program and the next SetUniforms
  // builds again.
  program_.reset();
  auto program = std::make_shared<zytl::gl::ZyShaderProgram>(VertexSource(), FragmentSource(), false);
  // Attribute bindings take effect only at link, so this and the subclass's come before Link.
  glBindAttribLocation(program->Name(), 0, "in_Position");
  GLCheckRuntimeErrors();
  BindAttributes(program->Name());
  program->Link(false);
  // Current while the subclass hook looks up its locations. Uniforms the compiler dropped get -1,
  // which the glUniform calls ignore.
  glUseProgram(program->Name());
  GLCheckRuntimeErrors();
  const GLuint name = program->Name();
  clipEyeMatrixLocation_ = glGetUniformLocation(name, "clipEyeMatrix");
  eyeMatrixLocation_ = glGetUniformLocation(name, "eyeMatrix");
  channelLocation_ = glGetUniformLocation(name, "channel");
  clipPlanesLocation_ = glGetUniformLocation(name, "clipPlanes");
  planeOriginsLocation_ = glGetUniformLocation(name, "planeOrigins");
  lightPosLocation_ = glGetUniformLocation(name, "lightPos");
  GetUniformLocations(name);
  glUseProgram(0);
  GLCheckRuntimeErrors();
  program_ = std::move(program);
}

void AlphaShadowMapProgram::SetUniforms(ShaderState& shaderState, const Camera& lightCamera,
                                        const std::vector<std::shared_ptr<AlphaShadowMap>>& maps, int32_t first,
                                        int32_t last, const float* a, const float* b) {
  // Computed in 64 bits so extreme bounds cannot overflow. When last < first the count is 0 or
  // less: no maps are read, and every mask and receiver is uploaded as zero.
  const int64_t count = static_cast<int64_t>(last) - first + 1;
  if (count > kMaxShadowMapsPerDraw) throw std::invalid_argument("more than four shadow maps in one draw");
  if (count > 0 && (first < 0 || static_cast<size_t>(last) >= maps.size()))
    throw std::out_of_range("shadow map range");
  if (!program_) Build();
  // glUniform writes to the current program, so this must precede every upload below.
  shaderState.UseProgram(program_);

  const ViewFrustum& frustum = lightCamera.FrustumRef();
  glUniformMatrix4fv(clipEyeMatrixLocation_, 1, GL_FALSE, frustum.ClipMatrix().Data());
  glUniformMatrix4fv(eyeMatrixLocation_, 1, GL_FALSE, frustum.ViewMatrix().Data());

  float channels[4 * kMaxShadowMapsPerDraw] = {};
  std::vector<float> planes, origins, lights;
  for (int64_t k = 0; k < count; ++k) {
    const std::shared_ptr<AlphaShadowMap>& map = maps[static_cast<size_t>(first + k)];
    // A null slot still fills three floats in each array, so later maps keep their receiver index;
    // its mask stays zero.
    if (!map) {
      for (int c = 0; c < 3; ++c) {
        planes.push_back(0.0f);
        origins.push_back(0.0f);
        lights.push_back(0.0f);
      }
      continue;
    }
    const project::KavoColor mask = map->ChannelMask();
    channels[k * 4 + 0] = mask.R();
    channels[k * 4 + 1] = mask.G();
    channels[k * 4 + 2] = mask.B();
    channels[k * 4 + 3] = mask.A();
    planes.insert(planes.end(), {map->PlaneNormal().x, map->PlaneNormal().y, map->PlaneNormal().z});
    origins.insert(origins.end(), {map->PlaneOrigin().x, map->PlaneOrigin().y, map->PlaneOrigin().z});
    lights.insert(lights.end(), {map->LightPosition().x, map->LightPosition().y, map->LightPosition().z});
  }
  // All four masks are sent each time; slots beyond the batch stay zero.
  glUniform4fv(channelLocation_, kMaxShadowMapsPerDraw, channels);
  // All of the program's layers: receivers left over from an earlier, larger
  // batch would otherwise keep their planes.
  const size_t floats = static_cast<size_t>(layerCount_) * 3;
  planes.resize(floats, 0.0f);
  origins.resize(floats, 0.0f);
  lights.resize(floats, 0.0f);
  glUniform3fv(clipPlanesLocation_, layerCount_, planes.data());
  glUniform3fv(planeOriginsLocation_, layerCount_, origins.data());
  glUniform3fv(lightPosLocation_, layerCount_, lights.data());
  GLCheckRuntimeErrors();
  SetExtraUniforms(a, b);
}

}  // namespace kavo::lumo::lib
