/*
 * Tests SetShadowMapUniforms, BindShadowMapTextures and UnbindShadowMapTextures against a real GL
 * program. The fragment shader declares per-light arrays for colour and opacity, sized by a
 * capacity of four, and per-entry arrays with six entries per light. The fixture links the
 * program, makes it current, looks up every location and fills the uniforms with 7. Each test then
 * reads the values back with glGetUniform to tell written values from untouched ones. Upload fills
 * bindings_, the list of textures and units that the bind and unbind calls later walk.
 */
#include <GL/glew.h>

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/materials/ShadowMapUniforms.h"
#include "siblings/project/project/ObjectID.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/support/Pixels.h"

namespace {

using kavo::lumo::lib::ShadowMapBindingList;
using kavo::lumo::lib::ShadowUniformLocations;
using kavo::project::KavoColor;
using Matrix4 = zytl::matl::ZyMatrix<4, 4, float>;
using zytl::gl::ZyTexture;

// Four light slots, six map entries per slot (24 in all), and four sampler uniforms matching
// shadowMap[4] in the shader.
constexpr int kCapacity = 4;
constexpr int kEntries = kCapacity * 6;
constexpr int kSamplers = 4;

// The fields a light record offers the upload.
struct TestLight {
  // Every light gets a fresh object ID, and the MapTable keys a light's maps by that ID's wide
  // string.
  zytl::ZyID id = kavo::project::NewObjectID();
  bool visible = true;
  KavoColor shadowColor;
  float shadowOpacity = 1.0f;
};

// A shadow map: one channel of a texture, seen through a fixed matrix.
struct TestShadowMap {
  std::shared_ptr<ZyTexture> texture;
  Matrix4 matrix;
  int channel = 0;
  // Maps returning the same texture here are expected to share one binding entry.
  std::shared_ptr<ZyTexture> AlphaTarget() const { return texture; }
  // Tests expect an entry's matrix to be the map matrix times the camera matrix, in that order.
  Matrix4 TextureMatrix(const Matrix4& camera) const { return matrix * camera; }
  KavoColor ChannelMask() const {
    // Channels 0 to 3 select one component and channel 4 selects all four, so channel 2 gives (0,
    // 0, 1, 0). Any other channel gives an all-zero mask.
    const float m[4] = {channel == 0 || channel == 4 ? 1.0f : 0.0f, channel == 1 || channel == 4 ? 1.0f : 0.0f,
                        channel == 2 || channel == 4 ? 1.0f : 0.0f, channel == 3 || channel == 4 ? 1.0f : 0.0f};
    return KavoColor(m[0], m[1], m[2], m[3]);
  }
};

using LightList = std::vector<std::shared_ptr<TestLight>>;
using MapTable = std::unordered_map<std::wstring, std::vector<std::shared_ptr<TestShadowMap>>>;

// A lit program's shadow uniforms: one entry, chosen by `probe`, is shaded
// with its light's shadow colour and opacity, through its map's channel.
const char* kVertexShader = R"(#version 330 compatibility
void main() { gl_Position = gl_Vertex; }
)";
// Entry e belongs to light slot e / 6, so probe 7 reads light 1. GLSL 330 only allows sampler
// arrays to be indexed by constants, hence the if chain on the float index. An empty entry's index
// of 100 matches no branch and fails the below-99 test, so it shades black.
const char* kFragmentShader = R"(#version 330 compatibility
const int A = 4;
uniform vec3 shadowColor[A];
uniform float shadowOpacity[A];
uniform mat4 shadowTextureMatrix[6 * A];
uniform vec4 shadowChannelMask[6 * A];
uniform float shadowSamplerIndex[6 * A];
uniform sampler2D shadowMap[4];
uniform int probe;
out vec4 fragColour;
void main() {
  int light = probe / 6;
  float index = shadowSamplerIndex[probe];
  vec2 at = (shadowTextureMatrix[probe] * vec4(0.5, 0.5, 0.0, 1.0)).xy;
  vec4 texel = vec4(0.0);
  if (index < 0.5) texel = texture(shadowMap[0], at);
  else if (index < 1.5) texel = texture(shadowMap[1], at);
  else if (index < 2.5) texel = texture(shadowMap[2], at);
  else if (index < 3.5) texel = texture(shadowMap[3], at);
  float amount = index < 99.0 ? dot(texel, shadowChannelMask[probe]) : 0.0;
  fragColour = vec4(shadowColor[light] * shadowOpacity[light] * amount, 1.0);
}
)";

// Builds a 4 by 4 texture of one colour (16 texels of 4 bytes) and puts back whatever 2D texture
// was bound before, so making a texture does not disturb the binding state under test.
std::shared_ptr<ZyTexture> SolidTexture(std::array<uint8_t, 4> colour) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), colour.begin(), colour.end());
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  // Nearest filtering makes the shader read an exact texel rather than a blend.
  auto texture = std::make_shared<ZyTexture>(GL_RGBA8, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, 16, pixels.data(), GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  return texture;
}

// A camera matrix other than the identity, so a product with a map matrix differs from the map
// matrix alone.
Matrix4 CameraMatrix() {
  Matrix4 m;
  m.Translate(0.0f, 0.0f, -10.0f);
  return m;
}

Matrix4 MapMatrix(float s) {
  Matrix4 m;
  m.Scale(s, s, 1.0f);
  return m;
}

class ShadowMapUniformsTest : public ::testing::Test {
 protected:
  // The program must be current before PlantGarbage, because glUniform calls write to the current
  // program.
  void SetUp() override {
    pendrel::test::ResetGLState();
    program_ = std::make_unique<zytl::gl::ZyShaderProgram>(kVertexShader, kFragmentShader, false);
    program_->Link(false);
    glUseProgram(program_->Name());
    locations_.shadowColors = Location("shadowColor");
    locations_.shadowOpacities = Location("shadowOpacity");
    locations_.channelMasks = Location("shadowChannelMask");
    locations_.samplerIndices = Location("shadowSamplerIndex");
    // Each texture matrix gets its own element location, while the other arrays are addressed by
    // their first element.
    for (int s = 0; s < kEntries; ++s)
      locations_.textureMatrices.push_back(Location("shadowTextureMatrix[" + std::to_string(s) + "]"));
    for (int k = 0; k < kSamplers; ++k) locations_.samplers.push_back(Location("shadowMap[" + std::to_string(k) + "]"));
    PlantGarbage();
  }
  void TearDown() override {
    glUseProgram(0);
    pendrel::test::ResetGLState();
  }

  // A location of -1 means the name is unknown to the linked program; the expectation reports
  // which name failed.
  GLint Location(const std::string& name) {
    const GLint location = glGetUniformLocation(program_->Name(), name.c_str());
    EXPECT_GE(location, 0) << name;
    return location;
  }

  // Values a call must overwrite.
  void PlantGarbage() {
    // 24 × 16 sevens cover the largest single write, the 24 vec4 masks (96 floats), and one full
    // matrix.
    const std::vector<float> sevens(kEntries * 16, 7.0f);
    glUniform3fv(locations_.shadowColors, kCapacity, sevens.data());
    glUniform1fv(locations_.shadowOpacities, kCapacity, sevens.data());
    glUniform4fv(locations_.channelMasks, kEntries, sevens.data());
    glUniform1fv(locations_.samplerIndices, kEntries, sevens.data());
    for (GLint location : locations_.textureMatrices) glUniformMatrix4fv(location, 1, GL_FALSE, sevens.data());
  }

  // glGetUniformfv writes a whole element, up to a mat4's 16 floats, so the buffer is sized for
  // that and then cut to the element's count.
  std::vector<float> Floats(const std::string& name, int count) {
    std::vector<float> values(16, 0.0f);
    glGetUniformfv(program_->Name(), Location(name), values.data());
    values.resize(static_cast<size_t>(count));
    return values;
  }
  std::vector<float> Colour(int light) { return Floats("shadowColor[" + std::to_string(light) + "]", 3); }
  float Opacity(int light) { return Floats("shadowOpacity[" + std::to_string(light) + "]", 1)[0]; }
  float Index(int entry) { return Floats("shadowSamplerIndex[" + std::to_string(entry) + "]", 1)[0]; }
  std::vector<float> Mask(int entry) { return Floats("shadowChannelMask[" + std::to_string(entry) + "]", 4); }
  std::vector<float> TextureMatrix(int entry) {
    return Floats("shadowTextureMatrix[" + std::to_string(entry) + "]", 16);
  }
  int Sampler(int k) {
    GLint value = -1;
    glGetUniformiv(program_->Name(), Location("shadowMap[" + std::to_string(k) + "]"), &value);
    return value;
  }

  // Passes the fixture's capacity and locations with a fixed camera. firstUnit defaults to unit 1,
  // and the binding list is the fixture's own, so tests clear it when they need a fresh start.
  void Upload(const LightList& lights, int first, int last, const MapTable& maps, bool linear = false,
              GLenum firstUnit = GL_TEXTURE1) {
    kavo::lumo::lib::SetShadowMapUniforms(kCapacity, linear, locations_, CameraMatrix(), firstUnit, lights, first,
                                          last, maps, bindings_);
  }

  static std::vector<float> Matrix(const Matrix4& m) { return std::vector<float>(m.Data(), m.Data() + 16); }
  static std::vector<float> Zeros(int n) { return std::vector<float>(static_cast<size_t>(n), 0.0f); }

  // An empty entry is written on purpose: index 100, past any sampler, a zero mask and a
  // default-constructed matrix.
  void ExpectEmptyEntry(int entry) {
    SCOPED_TRACE(entry);
    EXPECT_EQ(Index(entry), 100.0f);
    EXPECT_EQ(Mask(entry), Zeros(4));
    EXPECT_EQ(TextureMatrix(entry), Matrix(Matrix4()));
  }
  // An unwritten entry reads zero throughout, which tells it apart from an empty entry.
  void ExpectUnwrittenEntry(int entry) {
    SCOPED_TRACE(entry);
    EXPECT_EQ(Index(entry), 0.0f);
    EXPECT_EQ(Mask(entry), Zeros(4));
    EXPECT_EQ(TextureMatrix(entry), Zeros(16));
  }

  std::unique_ptr<zytl::gl::ZyShaderProgram> program_;
  ShadowUniformLocations locations_;
  ShadowMapBindingList bindings_;
};

// Both maps use one texture, so a single binding entry serves them. Entries 0 and 1 both point at
// sampler index 0 and differ only in their channel masks and matrices.
TEST_F(ShadowMapUniformsTest, TwoMapsOfOneTextureShareOneBindingEntry) {
  auto texture = SolidTexture({255, 128, 0, 255});
  auto light = std::make_shared<TestLight>();
  light->shadowColor = KavoColor(1.0f, 0.5f, 0.25f);
  light->shadowOpacity = 0.75f;
  MapTable maps{{light->id.ToWString(),
                 {std::make_shared<TestShadowMap>(TestShadowMap{texture, MapMatrix(2), 0}),
                  std::make_shared<TestShadowMap>(TestShadowMap{texture, MapMatrix(3), 1})}}};
  // The range is inclusive of first and last, so 0, 0 uploads light 0 only.
  Upload({light}, 0, 0, maps);

  ASSERT_EQ(bindings_.size(), 1u);
  EXPECT_EQ(bindings_[0].texture, texture);
  EXPECT_EQ(bindings_[0].unitOffset, 1);  // the first unit the light upload left free
  // shadowMap[0] is set to the binding's unit, here 1 because the upload started at GL_TEXTURE1.
  EXPECT_EQ(Sampler(0), 1);
  EXPECT_EQ(Colour(0), (std::vector<float>{1.0f, 0.5f, 0.25f}));
  EXPECT_EQ(Opacity(0), 0.75f);
  EXPECT_EQ(Index(0), 0.0f);
  EXPECT_EQ(Index(1), 0.0f);
  EXPECT_EQ(Mask(0), (std::vector<float>{1, 0, 0, 0}));
  EXPECT_EQ(Mask(1), (std::vector<float>{0, 1, 0, 0}));
  EXPECT_EQ(TextureMatrix(0), Matrix(MapMatrix(2) * CameraMatrix()));
  EXPECT_EQ(TextureMatrix(1), Matrix(MapMatrix(3) * CameraMatrix()));
  // A light with two maps still owns all six of its entries, so entries 2 to 5 are written as
  // empty.
  for (int e = 2; e < 6; ++e) ExpectEmptyEntry(e);
  // Nothing of the other light slots was written: they read zero.
  for (int l = 1; l < kCapacity; ++l) {
    EXPECT_EQ(Colour(l), Zeros(3));
    EXPECT_EQ(Opacity(l), 0.0f);
  }
  for (int e = 6; e < kEntries; ++e) ExpectUnwrittenEntry(e);
}

// Of three lights, the middle one is hidden; the visible ones take slots 0 and 1, and slot 2 reads
// zero.
TEST_F(ShadowMapUniformsTest, InvisibleLightsTakeNoSlotAndVisibleOnesFillTheFirst) {
  LightList lights;
  const float reds[] = {0.5f, 0.6f, 0.7f};
  for (float r : reds) {
    lights.push_back(std::make_shared<TestLight>());
    lights.back()->shadowColor = KavoColor(r, 0.0f, 1.0f);
    lights.back()->shadowOpacity = r;
  }
  lights[1]->visible = false;
  auto texture = SolidTexture({0, 0, 255, 255});
  MapTable maps{{lights[2]->id.ToWString(), {std::make_shared<TestShadowMap>(TestShadowMap{texture, MapMatrix(2), 2})}}};
  // With linear set, colours pass through SrgbToLinear while opacities stay as given, as the
  // checks below show.
  Upload(lights, 0, 2, maps, /*linear=*/true);

  // Display-space colours read in linear light.
  EXPECT_FLOAT_EQ(Colour(0)[0], KavoColor::SrgbToLinear(0.5f));
  EXPECT_FLOAT_EQ(Colour(1)[0], KavoColor::SrgbToLinear(0.7f));
  EXPECT_EQ(Opacity(0), 0.5f);
  EXPECT_EQ(Opacity(1), 0.7f);
  EXPECT_EQ(Colour(2), Zeros(3));
  EXPECT_EQ(Opacity(2), 0.0f);
  // The first visible light has no maps: six empty entries. The second's
  // entries follow at 6.
  for (int e = 0; e < 6; ++e) ExpectEmptyEntry(e);
  // The map of lights[2] lands in slot 1, so its first entry is 1 × 6 = 6, with channel 2's mask.
  EXPECT_EQ(Index(6), 0.0f);
  EXPECT_EQ(Mask(6), (std::vector<float>{0, 0, 1, 0}));
  for (int e = 7; e < 12; ++e) ExpectEmptyEntry(e);
  for (int e = 12; e < kEntries; ++e) ExpectUnwrittenEntry(e);
  ASSERT_EQ(bindings_.size(), 1u);
}

// The range 1 to 9 is cut to the list's end and then to the four slots, so slots 0 to 3 hold
// lights 1 to 4, with opacities 0.2 to 0.5 (slot l reads 0.1 × (l + 2)).
TEST_F(ShadowMapUniformsTest, RangesAndMapsPastTheArraysAreCut) {
  // Six lights, a range past the end of the list: only the capacity's first
  // four are written.
  LightList lights;
  for (int i = 0; i < 6; ++i) {
    lights.push_back(std::make_shared<TestLight>());
    lights.back()->shadowOpacity = 0.1f * static_cast<float>(i + 1);
  }
  auto texture = SolidTexture({255, 255, 255, 255});
  std::vector<std::shared_ptr<TestShadowMap>> seven;
  for (int i = 0; i < 7; ++i) seven.push_back(std::make_shared<TestShadowMap>(TestShadowMap{texture, MapMatrix(1), 3}));
  MapTable maps{{lights[1]->id.ToWString(), seven}};
  Upload(lights, 1, 9, maps);

  for (int l = 0; l < kCapacity; ++l) EXPECT_FLOAT_EQ(Opacity(l), 0.1f * static_cast<float>(l + 2));
  for (int e = 0; e < 6; ++e) {
    // Seven maps meet six entries, so only the first six are written, all on sampler 0 with
    // channel 3's mask.
    EXPECT_EQ(Index(e), 0.0f);  // a seventh map is ignored
    EXPECT_EQ(Mask(e), (std::vector<float>{0, 0, 0, 1}));
  }
  // Lights 2 to 4 have no maps, so every entry of their slots is written empty.
  for (int e = 6; e < kEntries; ++e) ExpectEmptyEntry(e);
  EXPECT_EQ(bindings_.size(), 1u);

  // An empty range writes nothing.
  PlantGarbage();
  bindings_.clear();
  // A range with last before first, and one starting past the list, both leave the planted sevens
  // and add no bindings.
  Upload(lights, 0, -1, maps);
  Upload(lights, 6, 9, maps);
  EXPECT_TRUE(bindings_.empty());
  EXPECT_EQ(Opacity(0), 7.0f);
  EXPECT_EQ(Index(0), 7.0f);
}

// GL_MAX_TEXTURE_IMAGE_UNITS caps the units a binding may use.
TEST_F(ShadowMapUniformsTest, MapsThatWouldNeedAUnitBeyondTheLimitGetEmptyEntries) {
  GLint units = 0;
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
  auto light = std::make_shared<TestLight>();
  auto a = SolidTexture({255, 0, 0, 255});
  auto b = SolidTexture({0, 255, 0, 255});
  MapTable maps{{light->id.ToWString(),
                 {std::make_shared<TestShadowMap>(TestShadowMap{a, MapMatrix(1), 0}),
                  std::make_shared<TestShadowMap>(TestShadowMap{b, MapMatrix(1), 1}),
                  std::make_shared<TestShadowMap>(TestShadowMap{a, MapMatrix(1), 2})}}};
  // Starting at the last unit leaves room for one texture. a takes it, b would need a unit past
  // the limit and gets an empty entry, and the third map reuses a's binding.
  Upload({light}, 0, 0, maps, false, GL_TEXTURE0 + static_cast<GLenum>(units - 1));

  ASSERT_EQ(bindings_.size(), 1u);
  EXPECT_EQ(bindings_[0].unitOffset, units - 1);
  EXPECT_EQ(Sampler(0), units - 1);
  EXPECT_EQ(Index(0), 0.0f);
  ExpectEmptyEntry(1);
  EXPECT_EQ(Index(2), 0.0f);  // a texture already bound still serves

  // So does a fifth distinct texture when the program declares four samplers.
  bindings_.clear();
  std::vector<std::shared_ptr<TestShadowMap>> five;
  for (int i = 0; i < 5; ++i)
    five.push_back(std::make_shared<TestShadowMap>(TestShadowMap{SolidTexture({0, 0, 0, 255}), MapMatrix(1), 0}));
  maps[light->id.ToWString()] = five;
  // From unit 1, five distinct textures would need five samplers, but the program declares four:
  // bindings stop at four on units 1 to 4, and the fifth entry is empty.
  Upload({light}, 0, 0, maps);
  EXPECT_EQ(bindings_.size(), 4u);
  for (int e = 0; e < 4; ++e) EXPECT_EQ(Index(e), static_cast<float>(e));
  ExpectEmptyEntry(4);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Sampler(k), 1 + k);
}

// The binding list drives the draw: each entry's texture on its unit, the
// program's sampler reading it through the entry's channel.
TEST_F(ShadowMapUniformsTest, BoundMapsShadeTheDrawAndUnbindAfterwards) {
  // Maps 0 and 1 share texture a through red and green, and map 2 reads b's blue, so a two-entry
  // binding list is expected.
  auto a = SolidTexture({255, 128, 0, 255});
  auto b = SolidTexture({0, 64, 255, 255});
  auto light = std::make_shared<TestLight>();
  light->shadowColor = KavoColor(1.0f, 0.5f, 0.25f);
  light->shadowOpacity = 1.0f;
  MapTable maps{{light->id.ToWString(),
                 {std::make_shared<TestShadowMap>(TestShadowMap{a, Matrix4(), 0}),
                  std::make_shared<TestShadowMap>(TestShadowMap{a, Matrix4(), 1}),
                  std::make_shared<TestShadowMap>(TestShadowMap{b, Matrix4(), 2})}}};
  Upload({light}, 0, 0, maps);
  ASSERT_EQ(bindings_.size(), 2u);

  // Binding is expected to put each texture on its unit with clamp-to-edge wrapping and leave unit
  // 0 active.
  kavo::lumo::lib::BindShadowMapTextures(bindings_);
  EXPECT_EQ(pendrel::test::ActiveTextureUnit(), static_cast<unsigned>(GL_TEXTURE0));
  for (const auto& entry : bindings_) {
    // unitOffset counts from GL_TEXTURE0.
    const GLenum unit = GL_TEXTURE0 + static_cast<GLenum>(entry.unitOffset);
    EXPECT_EQ(pendrel::test::BoundTexture(unit, GL_TEXTURE_2D), entry.texture->Name());
    GLint wrapS = 0, wrapT = 0;
    glGetTextureParameteriv(entry.texture->Name(), GL_TEXTURE_WRAP_S, &wrapS);
    glGetTextureParameteriv(entry.texture->Name(), GL_TEXTURE_WRAP_T, &wrapT);
    EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE);
  }

  // A 4 by 4 target with a 4 by 4 viewport; the quad covers it and pixel (2, 2) is read back.
  auto target = SolidTexture({0, 0, 0, 0});
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->Name(), 0);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glViewport(0, 0, 4, 4);
  struct Probe {
    int entry;
    pendrel::test::RGBA8 colour;
  } probes[] = {
      {0, {255, 128, 64, 255}},  // red of a: 1
      {1, {128, 64, 32, 255}},   // green of a: 128 / 255
      {2, {255, 128, 64, 255}},  // blue of b: 1
      {3, {0, 0, 0, 255}},       // empty entry
  };
  const GLint probe = Location("probe");
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.entry);
    glUniform1i(probe, p.entry);
    glBegin(GL_TRIANGLE_STRIP);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(-1, 1);
    glVertex2f(1, 1);
    glEnd();
    const pendrel::test::RGBA8 got = pendrel::test::ReadPixelRGBA8(2, 2);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], p.colour[c], 1) << c;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);

  // Unbinding is expected to clear every entry's unit and leave unit 0 active, and the whole
  // sequence must raise no GL error.
  kavo::lumo::lib::UnbindShadowMapTextures(bindings_);
  EXPECT_EQ(pendrel::test::ActiveTextureUnit(), static_cast<unsigned>(GL_TEXTURE0));
  for (const auto& entry : bindings_)
    EXPECT_EQ(pendrel::test::BoundTexture(GL_TEXTURE0 + static_cast<GLenum>(entry.unitOffset), GL_TEXTURE_2D), 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
