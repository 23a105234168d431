/*
 * Checks the lighting shader's soft-shadow upload against a real linked program. A fixture links a
 * fragment shader that declares two lights' shadow uniforms, fills a location table in the layout
 * the library indexes by, and reads the uniforms back after each SetLightsAndSoftShadowMaps call.
 * RecordingLighting stands in for the base light upload: it counts its calls and returns the first
 * texture unit it leaves free, which is where the shadow textures must start. The tests cover slot
 * and channel layout, invisible lights, maps without a texture, an empty light range, and how
 * texture units are handed out up to the hardware limit.
 */
#include <GL/glew.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/lighting/LightData.h"
#include "modules/lumo/lumolib/lighting/LightingShader.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"
#include "siblings/project/project/ObjectID.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"

namespace {

namespace lumo = kavo::lumo::lib;
using lumo::AlphaShadowMap;
using lumo::LightData;
using lumo::Matrix4;
using pendrel::test::InverseOf;
using pendrel::test::LookAtEye;
namespace soft = lumo::softshadow;

constexpr int kSoftMaxLights = 2;
// Six shadow slots per light, twelve in all, matching the size of every per-slot array in the
// fragment shader.
constexpr int kSoftSlots = 6 * kSoftMaxLights;

// A lit program declaring the soft-shadow uniforms of two lights; every one
// is used so that each keeps its location.
const char* kSoftVertex = "#version 330 compatibility\nvoid main() { gl_Position = gl_Vertex; }\n";
// GLSL 3.30 allows only constant indices into a sampler array, so the twelve shadowMap lookups are
// written out one by one.
const char* kSoftFragment = R"(#version 330 compatibility
uniform float shadowOpacity[2];
uniform float shadowDiffusion[2];
uniform float shadowSamplerIndex[12];
uniform vec3 shadowColour[2];
uniform vec3 shadowDirection[12];
uniform float selfShadowBias;
uniform sampler2D shadowMap[12];
uniform mat4 shadowTextureMatrix[12];
uniform vec4 shadowChannelMask[12];
void main() {
  vec4 sum = vec4(selfShadowBias);
  for (int i = 0; i < 2; ++i) sum += vec4(shadowColour[i], shadowOpacity[i] + shadowDiffusion[i]);
  for (int s = 0; s < 12; ++s)
    sum += shadowTextureMatrix[s][0] + shadowChannelMask[s] + vec4(shadowDirection[s], shadowSamplerIndex[s]);
  sum += texture(shadowMap[0], vec2(0.5)) + texture(shadowMap[1], vec2(0.5)) + texture(shadowMap[2], vec2(0.5)) +
         texture(shadowMap[3], vec2(0.5)) + texture(shadowMap[4], vec2(0.5)) + texture(shadowMap[5], vec2(0.5)) +
         texture(shadowMap[6], vec2(0.5)) + texture(shadowMap[7], vec2(0.5)) + texture(shadowMap[8], vec2(0.5)) +
         texture(shadowMap[9], vec2(0.5)) + texture(shadowMap[10], vec2(0.5)) + texture(shadowMap[11], vec2(0.5));
  gl_FragColor = sum;
}
)";

// The light upload of the renderer library: records its call and leaves
// units from `firstFree` on.
class RecordingLighting : public lumo::LightingShader {
 public:
  explicit RecordingLighting(int firstFree) : firstFree_(firstFree) {}
  int32_t MaxLights() const override { return kSoftMaxLights; }
  uint32_t SetLights(bool, int32_t, const zytl::gl::ZyShaderProgram&, const std::vector<int32_t>&, const Matrix4&,
                     const zytl::matl::ZyVector<2, float>&, const std::shared_ptr<zytl::gl::ZyTexture>&, uint32_t,
                     const lumo::LightDataList&, const lumo::ShadowLightRange& range, uint8_t) override {
    ++calls;
    lastRange = range;
    // The returned unit tells the upload where shadow textures may start; with firstFree 3 the
    // first bound texture lands on unit 3.
    return GL_TEXTURE0 + static_cast<uint32_t>(firstFree_);
  }
  int calls = 0;
  lumo::ShadowLightRange lastRange;

 private:
  int firstFree_;
};

class SoftShadowUniforms : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = std::make_unique<zytl::gl::ZyShaderProgram>(kSoftVertex, kSoftFragment, false);
    program_->Link(false);
    glUseProgram(program_->Name());
    // Entries start at -1, so any entry left unset stays inactive. The scalar and vector arrays
    // store only the location of element 0, and the readers below add the element index to it.
    locations_.assign(static_cast<size_t>(soft::TableSize(kSoftMaxLights)), -1);
    const GLuint p = program_->Name();
    locations_[soft::kOpacities] = glGetUniformLocation(p, "shadowOpacity");
    locations_[soft::kDiffusions] = glGetUniformLocation(p, "shadowDiffusion");
    locations_[soft::kSamplerIndices] = glGetUniformLocation(p, "shadowSamplerIndex");
    locations_[soft::kColors] = glGetUniformLocation(p, "shadowColour");
    locations_[soft::kDirections] = glGetUniformLocation(p, "shadowDirection");
    locations_[soft::kSelfShadowBias] = glGetUniformLocation(p, "selfShadowBias");
    locations_[soft::ChannelMaskIndex(kSoftMaxLights)] = glGetUniformLocation(p, "shadowChannelMask");
    // Samplers and texture matrices are looked up element by element, one table entry per slot.
    for (int k = 0; k < kSoftSlots; ++k) {
      locations_[soft::kFirstSampler + k] =
          glGetUniformLocation(p, ("shadowMap[" + std::to_string(k) + "]").c_str());
      locations_[soft::TextureMatrixIndex(kSoftMaxLights, k)] =
          glGetUniformLocation(p, ("shadowTextureMatrix[" + std::to_string(k) + "]").c_str());
    }
    // Below 27, and 29, belong to the lighting object's own upload.
    for (size_t k = soft::kOpacities; k < locations_.size(); ++k) {
      if (k == 29) continue;
      ASSERT_NE(locations_[k], -1) << "entry " << k << " is active";
    }
    lightCamera_ = lumo::CreateLightFrustums(InverseOf(LookAtEye({0, 0, 1000}, {0, 0, 0})), 64, 64, 6, 1.0f);
  }
  void TearDown() override { glUseProgram(0); }

  // Each call makes a new empty 4x4 texture, so maps built from separate calls never share a
  // binding.
  std::shared_ptr<zytl::gl::ZyTexture> Texture() {
    return std::make_shared<zytl::gl::ZyTexture>(GL_RGBA8, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr, GL_LINEAR);
  }
  // Diffusion is half the opacity, so opacities 0.8 and 0.4 must read back as diffusions 0.4 and
  // 0.2. Blue is 0.75, which the first test reads from component 2 of colour element 1.
  std::shared_ptr<LightData> Light(bool visible, float opacity) {
    auto light = std::make_shared<LightData>();
    light->id = kavo::project::NewObjectID();
    light->visible = visible;
    light->shadowOpacity = opacity;
    light->shadowDiffusion = opacity / 2;
    light->shadowColor = kavo::project::KavoColor(0.25f, 0.5f, 0.75f, 1.0f, false);
    return light;
  }
  std::shared_ptr<AlphaShadowMap> Map(const std::shared_ptr<zytl::gl::ZyTexture>& texture, int channel) {
    return std::make_shared<AlphaShadowMap>(L"r", nullptr, lumo::ShadowPlane{}, lightCamera_, texture, texture, channel,
                                            6, nullptr);
  }
  // Passes an identity camera matrix, a 64 x 64 view, no texture, GL_TEXTURE0 as the base unit and
  // a default bias of 0.5.
  void Upload(RecordingLighting& lighting, const lumo::LightDataList& lights, int first, int last,
              const lumo::AlphaShadowMapTable& maps, lumo::ShadowMapBindingList& bound, float bias = 0.5f) {
    lighting.SetLightsAndSoftShadowMaps(false, kSoftMaxLights, *program_, locations_, Matrix4(), {64, 64}, nullptr,
                                        GL_TEXTURE0, lights, first, last, maps, bound, bias, 0);
  }
  std::vector<float> Floats(int index, int count) {
    std::vector<float> values(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
      glGetUniformfv(program_->Name(), locations_[static_cast<size_t>(index)] + k, &values[static_cast<size_t>(k)]);
    return values;
  }
  // For a vec3 uniform such as shadowDirection, GL writes three floats, so the fourth stays 0 from
  // the value-initialised array.
  std::array<float, 4> Vec4(int index, int element) {
    std::array<float, 4> v{};
    glGetUniformfv(program_->Name(), locations_[static_cast<size_t>(index)] + element, v.data());
    return v;
  }
  std::array<float, 16> Matrix(int slot) {
    std::array<float, 16> m{};
    glGetUniformfv(program_->Name(), locations_[static_cast<size_t>(soft::TextureMatrixIndex(kSoftMaxLights, slot))],
                   m.data());
    return m;
  }
  // Returns the texture unit the sampler element is set to, not a GL_TEXTUREi enum.
  int Sampler(int k) {
    GLint unit = -1;
    glGetUniformiv(program_->Name(), locations_[static_cast<size_t>(soft::kFirstSampler + k)], &unit);
    return unit;
  }

  std::unique_ptr<zytl::gl::ZyShaderProgram> program_;
  std::vector<int32_t> locations_;
  std::shared_ptr<lumo::Camera> lightCamera_;
};

TEST_F(SoftShadowUniforms, SlotsOfLightsWithAndWithoutMaps) {
  RecordingLighting lighting(3);
  const auto shared = Texture();
  const auto lights = lumo::LightDataList{Light(true, 0.8f), Light(true, 0.4f)};
  lumo::AlphaShadowMapTable maps;
  // Two maps on one texture, channels 0 and 2; the second light has none.
  maps[lights[0]->id.ToWString()] = {Map(shared, 0), Map(shared, 2)};
  lumo::ShadowMapBindingList bound;
  // Range 0..1 covers both lights, and the bias of 0.125 replaces the default.
  Upload(lighting, lights, 0, 1, maps, bound, 0.125f);

  EXPECT_EQ(lighting.calls, 1);
  // Both maps use the same texture, so the binding list holds one entry, not two.
  ASSERT_EQ(bound.size(), 1u) << "one texture, bound once";
  EXPECT_EQ(bound[0].texture, shared);
  EXPECT_EQ(bound[0].unitOffset, 3);
  EXPECT_EQ(Sampler(0), 3);
  EXPECT_EQ(Floats(soft::kOpacities, 2), (std::vector<float>{0.8f, 0.4f}));
  EXPECT_EQ(Floats(soft::kDiffusions, 2), (std::vector<float>{0.4f, 0.2f}));
  EXPECT_EQ(Vec4(soft::kColors, 1)[2], 0.75f);
  // Slots 0 and 1 filled from texture 0, 2 to 11 empty.
  std::vector<float> indices = Floats(soft::kSamplerIndices, kSoftSlots);
  // An index of 0 points each filled slot at bound[0]; the unused slots read 100.
  EXPECT_EQ(indices[0], 0.0f);
  EXPECT_EQ(indices[1], 0.0f);
  for (int s = 2; s < kSoftSlots; ++s) EXPECT_EQ(indices[s], 100.0f) << s;
  // Slot 1 holds the channel-2 map, so its mask selects only the third component; empty slot 2 has
  // an all-zero mask.
  EXPECT_EQ(Vec4(soft::ChannelMaskIndex(kSoftMaxLights), 1), (std::array<float, 4>{0, 0, 1, 0}));
  EXPECT_EQ(Vec4(soft::ChannelMaskIndex(kSoftMaxLights), 2), (std::array<float, 4>{0, 0, 0, 0}));
  // The light looks down -z; the drawing camera is the identity.
  const std::array<float, 4> direction = Vec4(soft::kDirections, 0);
  EXPECT_NEAR(direction[2], -1.0f, 1e-5f);
  // Slot 7 belongs to the second light, which has no maps, so its direction stays zero.
  EXPECT_EQ(Vec4(soft::kDirections, 7), (std::array<float, 4>{0, 0, 0, 0}));
  Matrix4 expected = maps[lights[0]->id.ToWString()][0]->TextureMatrix(Matrix4());
  const std::array<float, 16> m0 = Matrix(0);
  for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(m0[k], expected[k]);
  const std::array<float, 16> empty = Matrix(9);
  // An empty slot holds the identity matrix: k % 5 == 0 picks the diagonal entries 0, 5, 10 and 15
  // in either storage order.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(empty[k], k % 5 == 0 ? 1.0f : 0.0f);
  EXPECT_EQ(Floats(soft::kSelfShadowBias, 1)[0], 0.125f);
}

TEST_F(SoftShadowUniforms, InvisibleLightsTakeNoSlotAndTexturelessMapsTakeAnEmptyOne) {
  RecordingLighting lighting(0);
  const auto lights = lumo::LightDataList{Light(false, 0.9f), Light(true, 0.3f)};
  lumo::AlphaShadowMapTable maps;
  const auto texture = Texture();
  maps[lights[1]->id.ToWString()] = {Map(nullptr, 0), Map(texture, 1)};
  lumo::ShadowMapBindingList bound;
  Upload(lighting, lights, 0, 1, maps, bound);
  // The invisible light takes no entry: the visible light's 0.3 moves to entry 0, and entry 1
  // stays 0.
  EXPECT_EQ(Floats(soft::kOpacities, 2), (std::vector<float>{0.3f, 0.0f}));
  const std::vector<float> indices = Floats(soft::kSamplerIndices, kSoftSlots);
  // The map without a texture still takes slot 0 but marks it empty; the textured map in slot 1
  // points at the one binding.
  EXPECT_EQ(indices[0], 100.0f);
  EXPECT_EQ(indices[1], 0.0f) << "the later map keeps its own slot";
  ASSERT_EQ(bound.size(), 1u);
}

TEST_F(SoftShadowUniforms, AnEmptyRangeUploadsOnlyTheBias) {
  RecordingLighting lighting(0);
  const auto lights = lumo::LightDataList{Light(true, 0.7f)};
  lumo::ShadowMapBindingList bound;
  // First 1 and last 0 form an empty range. The base upload still runs once, but no texture is
  // bound and no opacity is written.
  Upload(lighting, lights, 1, 0, {}, bound, 0.75f);
  EXPECT_EQ(lighting.calls, 1);
  EXPECT_TRUE(bound.empty());
  EXPECT_EQ(Floats(soft::kOpacities, 1)[0], 0.0f);
  EXPECT_EQ(Floats(soft::kSelfShadowBias, 1)[0], 0.75f);
}

TEST_F(SoftShadowUniforms, ShadowTexturesSkipTheModelUnitsAndStopAtTheLimit) {
  // Each pair is a first free unit and the four units expected. The expectations show that units
  // 10 to 12 are never given out: base 8 yields 8, 9, 13, 14 and base 10 or 12 both start at 13.
  for (const auto& [base, expected] : std::vector<std::pair<int, std::vector<int>>>{
           {8, {8, 9, 13, 14}}, {10, {13, 14, 15, 16}}, {12, {13, 14, 15, 16}}, {14, {14, 15, 16, 17}}}) {
    RecordingLighting lighting(base);
    const auto lights = lumo::LightDataList{Light(true, 1.0f), Light(true, 1.0f), Light(true, 1.0f)};
    lumo::AlphaShadowMapTable maps;
    // Five distinct textures over two lights; a third visible light is past
    // the program's two and never written.
    maps[lights[0]->id.ToWString()] = {Map(Texture(), 0), Map(Texture(), 0), Map(Texture(), 0)};
    maps[lights[1]->id.ToWString()] = {Map(Texture(), 0)};
    maps[lights[2]->id.ToWString()] = {Map(Texture(), 0)};
    lumo::ShadowMapBindingList bound;
    Upload(lighting, lights, 0, 2, maps, bound);
    // Four bindings: three from the first light and one from the second, since the program holds
    // only two lights.
    ASSERT_EQ(bound.size(), 4u) << base;
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(bound[k].unitOffset, expected[k]) << base;
      EXPECT_EQ(Sampler(static_cast<int>(k)), expected[k]) << base;
    }
  }
  GLint units = 0;
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
  // Only one unit is left below the limit, so only the first of the two textures can be bound.
  RecordingLighting lighting(units - 1);
  const auto lights = lumo::LightDataList{Light(true, 1.0f)};
  lumo::AlphaShadowMapTable maps;
  maps[lights[0]->id.ToWString()] = {Map(Texture(), 0), Map(Texture(), 1)};
  lumo::ShadowMapBindingList bound;
  Upload(lighting, lights, 0, 0, maps, bound);
  ASSERT_EQ(bound.size(), 1u);
  EXPECT_EQ(Floats(soft::kSamplerIndices, 2), (std::vector<float>{0.0f, 100.0f})) << "no unit left: an empty slot";
}

}  // namespace
