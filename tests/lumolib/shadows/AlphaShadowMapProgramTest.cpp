/*
 * Tests the shadow caster programs that draw translucent casters into alpha shadow maps, running
 * them on the GPU through OpenGL, so a current context is needed. The first tests check the
 * generated shader sources, the link results and the uniform and attribute locations for each
 * batch size. They also run the shared RGB and HSL GLSL functions through a one-row framebuffer.
 * The CasterDraw fixture owns a light frustum, a 64 x 64 RGBA8 target attached to a framebuffer
 * and a 1 x 1 half-transparent caster texture. Its Draw helper sets uniforms through SetUniforms,
 * binds the caster texture, feeds interleaved vertex attributes and reads the target back, so each
 * test can compare texels per receiver channel.
 */
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyShaderProgram.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapProgram.h"
#include "modules/lumo/lumolib/shadows/ShadowCasterDraw.h"
#include "modules/lumo/lumolib/resourcepool/ZyVertexBufferObject.h"
#include "siblings/lumofactory/CanvasPrograms.h"
#include "siblings/lumofactory/ShadowCasterPrograms.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"
#include "tests/support/Pixels.h"

namespace {

namespace lumo = kavo::lumo::lib;
using lumo::AlphaShadowMap;
using lumo::AlphaShadowMapProgram;
using lumo::Matrix4;
using lumo::Point3;
using lumo::Vector3;
using pendrel::test::InverseOf;
using pendrel::test::LookAtEye;
using pendrel::test::ReadPixelsRGBA8;
using pendrel::test::RGBA8;

// Width and height in texels of both the fixture's shadow target and the light frustums; At
// indexes rows by it.
constexpr int kShadowTarget = 64;

// Counts the hits of what in text, resuming one character after each hit so that overlapping
// matches count too.
int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(AlphaShadowMapProgram, SourcesCarryTheBatchSizeAndLinkForOneToEightLayers) {
  // Form 0 is the additive program and form 1 the maximum one, as the caster tests below use them.
  for (int form : {0, 1}) {
    for (int layers = 1; layers <= 8; ++layers) {
      auto program = kavo::lumo::MakeShadowCasterProgram(kavo::lumo::ShadowCasterKind_Flat, layers, form);
      const std::string fragment = program->FragmentSource();
      // Each render target holds four layers, one per RGBA channel, so this rounds up: 5 layers
      // give (5 + 3) / 4 = 2 targets.
      const int targets = (layers + 3) / 4;
      EXPECT_NE(fragment.find("#define MAXNUMOFLAYERS " + std::to_string(layers) + "\n"), std::string::npos);
      EXPECT_NE(fragment.find("#define MAXNUMOFRENDERTARGETS " + std::to_string(targets) + "\n"), std::string::npos);
      // The fragment shader must write exactly one gl_FragData entry per render target.
      EXPECT_EQ(CountOf(fragment, "gl_FragData["), targets) << layers;
      EXPECT_EQ(program->RenderTargetCount(), targets);
      ASSERT_NO_THROW(program->Build()) << "layers " << layers << " form " << form;
      EXPECT_TRUE(program->Program());
    }
    for (const auto& program : kavo::lumo::MakeShadowCasterProgramSet(kavo::lumo::ShadowCasterKind_Text, form)) {
      ASSERT_NO_THROW(program->Build());
      EXPECT_EQ(program->AttributeLocations()[0], 1);
    }
    // The model drawer's inputs are the built program's uniforms.
    for (const auto& program : kavo::lumo::MakeShadowCasterProgramSet(kavo::lumo::ShadowCasterKind_Model, form)) {
      ASSERT_NO_THROW(program->Build());
      const GLuint name = program->Program()->Name();
      // Two uniform locations queried from the linked program, followed by -1 for the two unused
      // slots.
      const std::array<int32_t, 4> expected{{glGetUniformLocation(name, "casterAlpha"),
                                             glGetUniformLocation(name, "modelMatrix"), -1, -1}};
      EXPECT_GE(expected[1], 0);
      EXPECT_EQ(program->AttributeLocations(), expected);
      EXPECT_EQ(program->RestartValue(), 1);
    }
  }
  // Unbinds whatever program the builds left current; then a batch of zero layers must be
  // rejected.
  glUseProgram(0);
  EXPECT_THROW(kavo::lumo::MakeShadowCasterProgram(kavo::lumo::ShadowCasterKind_Flat, 0, 0), std::invalid_argument);
}

// The shared colour functions, run on the GPU: RGB -> HSL -> RGB gives the
// colour back for every 8-bit grey, primary, mixture and near-grey tried.
TEST(AlphaShadowMapProgram, HSLConversionsRoundTripOnTheGPU) {
  // Pass-through vertex shader; the quad below is already given in clip coordinates.
  const std::string vertex = "#version 330 compatibility\nvoid main() { gl_Position = gl_Vertex; }\n";
  // Each fragment picks its colour from the uniform array by its pixel column and writes the
  // achromatic flag as alpha.
  const std::string fragment = "#version 330 compatibility\n" + AlphaShadowMapProgram::RGBToHSLSource() +
                               AlphaShadowMapProgram::HSLToRGBSource() +
                               "uniform vec3 colours[64];\n"
                               "void main() {\n"
                               "  float achromatic = 0.0;\n"
                               "  vec3 c = colours[int(gl_FragCoord.x)];\n"
                               "  gl_FragColor = vec4(HSLToRGB(RGBToHSL(c, achromatic)), achromatic);\n"
                               "}\n";
  zytl::gl::ZyShaderProgram program(vertex, fragment, false);
  program.Link(false);
  std::vector<float> colours;
  std::vector<RGBA8> expected;
  std::mt19937 random(3);
  for (int k = 0; k < 64; ++k) {
    int r, g, b;
    if (k < 8) {
      // k * 36 for k from 0 to 7 gives greys from 0 to 252.
      r = g = b = k * 36;  // greys
    } else if (k < 16) {
      // The low three bits of k pick the full channels, so k from 8 to 15 covers all eight
      // combinations: k = 13 (binary 1101) gives r = 255, g = 0, b = 255.
      r = (k & 1) * 255, g = (k & 2) / 2 * 255, b = (k & 4) / 4 * 255;  // primaries and mixtures
    } else if (k < 20) {
      // b runs from 100 to 103; since even one step is 1 / 255 ≈ 0.0039 > 0.001, only k = 16
      // counts as achromatic.
      r = 100, g = 100, b = 100 + (k - 16);  // near grey: below the achromatic step or just above
    } else {
      // The fixed seed makes the random colours the same on every run.
      r = static_cast<int>(random() % 256), g = static_cast<int>(random() % 256), b = static_cast<int>(random() % 256);
    }
    colours.insert(colours.end(), {r / 255.0f, g / 255.0f, b / 255.0f});
    // With 8-bit inputs any nonzero spread is at least 1 / 255, so the expected alpha is 255 only
    // when all three channels are equal.
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    expected.push_back({static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                        static_cast<uint8_t>((mx - mn) / 255.0f <= 0.001f ? 255 : 0)});
  }
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // One texel per colour; with the viewport matching, gl_FragCoord.x is k + 0.5 and int() turns it
  // into k.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glViewport(0, 0, 64, 1);
  glUseProgram(program.Name());
  glUniform3fv(glGetUniformLocation(program.Name(), "colours"), 64, colours.data());
  // A full-viewport quad drawn in immediate mode, which the compatibility profile allows.
  glBegin(GL_QUADS);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  glVertex2f(1, 1);
  glVertex2f(-1, 1);
  glEnd();
  const std::vector<RGBA8> got = ReadPixelsRGBA8(0, 0, 64, 1);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  // A tolerance of 1 per channel absorbs rounding from float to 8-bit storage.
  for (int k = 0; k < 64; ++k) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[k][c], expected[k][c], 1) << "colour " << k << " channel " << c;
  }
}

// One light at (0, 0, 1000) looking at the origin; a flat caster quad of
// 200 x 200 at z = 200 textured with a half-transparent canvas; four
// receivers on one target.
class CasterDraw : public ::testing::Test {
 protected:
  // The light looks from (0, 0, 1000) at the origin; its frustums match the 64 x 64 target.
  void SetUp() override {
    camera_ = lumo::CreateLightFrustums(InverseOf(LookAtEye({0, 0, 1000}, {0, 0, 0})), kShadowTarget, kShadowTarget,
                                        lumo::kLightAxisFrustum, 1.0f);
    state_ = std::make_unique<lumo::ShaderState>(kavo::lumo::MakeCanvasProgramTable());
    glGenTextures(1, &target_);
    glBindTexture(GL_TEXTURE_2D, target_);
    // No initial data; Draw clears the target before each use.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kShadowTarget, kShadowTarget, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // A single texel of 128 in every channel gives the caster an alpha of about 0.5 everywhere.
    const uint8_t half[4] = {128, 128, 128, 128};
    glGenTextures(1, &caster_);
    glBindTexture(GL_TEXTURE_2D, caster_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, half);
    // Setting the min filter to GL_NEAREST makes this single-level texture complete; the default
    // filter expects mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  // Releases the shader state before the GL objects it may refer to are deleted.
  void TearDown() override {
    state_->Release();
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &target_);
    glDeleteTextures(1, &caster_);
  }

  // Builds a receiver map whose plane has the given origin and normal with up {0, 1, 0}, shares
  // camera_ and writes into the given target channel.
  std::shared_ptr<AlphaShadowMap> Map(Point3 origin, Vector3 normal, int channel) {
    return std::make_shared<AlphaShadowMap>(L"r", nullptr, lumo::ShadowPlane{origin, normal, {0, 1, 0}}, camera_,
                                            nullptr, nullptr, channel, lumo::kLightAxisFrustum, nullptr);
  }

  // Draws the caster with texture mode `mode` and texture colour alpha
  // `colourAlpha` and reads the target back.
  std::vector<RGBA8> Draw(AlphaShadowMapProgram& program, const std::vector<std::shared_ptr<AlphaShadowMap>>& maps,
                          int32_t mode = 0, float colourAlpha = 1.0f) {
    // The integer mode travels bit for bit inside a float attribute; memcpy copies the four bytes
    // without a numeric conversion.
    float modeBits = 0.0f;
    std::memcpy(&modeBits, &mode, sizeof modeBits);
    // Two triangles covering the square from -100 to 100 in x and y.
    const float corners[6][2] = {{-100, -100}, {100, -100}, {100, 100}, {-100, -100}, {100, 100}, {-100, 100}};
    std::vector<float> vertices;
    for (const auto& c : corners)
      vertices.insert(vertices.end(), {c[0], c[1], 200.0f, 0.5f, 0.5f, 0, 0, 1, modeBits, 0, 1, 1, 1, colourAlpha});
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, kShadowTarget, kShadowTarget);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    const float size[2] = {1, 1};
    const float extents[2] = {1, 1};
    // Passes the whole batch as the index range 0 to maps.size() - 1; a single map gives 0 to 0.
    program.SetUniforms(*state_, *camera_, maps, 0, static_cast<int32_t>(maps.size()) - 1, size, extents);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, caster_);
    const struct {
      GLuint index;
      GLint size;
      size_t offset;
    } layout[] = {{0, 3, 0}, {8, 2, 3}, {2, 3, 5}, {9, 2, 8}, {3, 4, 10}};
    for (const auto& a : layout) {
      glEnableVertexAttribArray(a.index);
      // The pointers are into client memory, which GL reads as such only while no array buffer is
      // bound.
      glVertexAttribPointer(a.index, a.size, GL_FLOAT, GL_FALSE, 14 * sizeof(float), vertices.data() + a.offset);
    }
    glDrawArrays(GL_TRIANGLES, 0, 6);
    // Disables the arrays again so later draws do not read pointers into this local vector.
    for (const auto& a : layout) glDisableVertexAttribArray(a.index);
    std::vector<RGBA8> pixels = ReadPixelsRGBA8(0, 0, kShadowTarget, kShadowTarget);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixels;
  }

  // Rows follow glReadPixels order, starting at the bottom row.
  static RGBA8 At(const std::vector<RGBA8>& pixels, int x, int y) { return pixels[y * kShadowTarget + x]; }

  std::shared_ptr<lumo::Camera> camera_;
  std::unique_ptr<lumo::ShaderState> state_;
  GLuint target_ = 0, caster_ = 0, framebuffer_ = 0;
};

// Allows one step per channel for rounding.
void ExpectShadowTexel(const RGBA8& got, const RGBA8& want) {
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], 1) << "channel " << c;
}

TEST_F(CasterDraw, EachReceiverCollectsTheCastersAlphaOnlyWhenTheCasterLiesBetweenItAndTheLight) {
  const std::vector<std::shared_ptr<AlphaShadowMap>> maps = {
      Map({0, 0, 0}, {0, 0, 1}, 0),           // facing the light
      Map({0, 0, 0}, {0, 0, -1}, 1),          // facing away: flipped towards it
      Map({0, 0, 199.995f}, {0, 0, 1}, 2),    // the caster only 0.005 in front
      Map({0, 0, 1500}, {0, 0, 1}, 3),        // beyond the light
  };
  auto additive = kavo::lumo::MakeShadowCasterProgram(kavo::lumo::ShadowCasterKind_Flat, 4, 0);
  const std::vector<RGBA8> alpha = Draw(*additive, maps);
  // The centre texel lies inside the caster: receivers 0 and 1 take its half alpha in red and
  // green, while receiver 2 and receiver 3 (beyond the light) get nothing.
  ExpectShadowTexel(At(alpha, 32, 32), {128, 128, 0, 0});
  ExpectShadowTexel(At(alpha, 2, 2), {0, 0, 0, 0});  // outside the caster

  // The maximum form stores the caster's distance to the plane over the
  // light's: 200 / 1000.
  auto maximum = kavo::lumo::MakeShadowCasterProgram(kavo::lumo::ShadowCasterKind_Flat, 4, 1);
  const std::vector<RGBA8> spread = Draw(*maximum, maps);
  // 200 / 1000 = 0.2, and 0.2 x 255 ≈ 51 in each receiving channel.
  ExpectShadowTexel(At(spread, 32, 32), {51, 51, 0, 0});
  ExpectShadowTexel(At(spread, 2, 2), {0, 0, 0, 0});

  // Smaller batches leave the program's other receivers out, and a plane a
  // unit behind the caster takes its shadow.
  const std::vector<RGBA8> one = Draw(*additive, {Map({0, 0, 199}, {0, 0, 1}, 2)});
  ExpectShadowTexel(At(one, 32, 32), {0, 0, 128, 0});
}

TEST_F(CasterDraw, TheCoverageFollowsTheLayersTextureFunction) {
  auto additive = kavo::lumo::MakeShadowCasterProgram(kavo::lumo::ShadowCasterKind_Flat, 1, 0);
  const auto map = Map({0, 0, 0}, {0, 0, 1}, 0);
  // Multiply: texture alpha x colour alpha; replace: the colour's alpha.
  ExpectShadowTexel(At(Draw(*additive, {map}, 3, 0.5f), 32, 32), {64, 0, 0, 0});
  ExpectShadowTexel(At(Draw(*additive, {map}, 4, 0.25f), 32, 32), {64, 0, 0, 0});
  ExpectShadowTexel(At(Draw(*additive, {map}, 0, 0.25f), 32, 32), {128, 0, 0, 0});
}

// Thirty small layer rectangles at z = 200 emitted as a flat caster group:
// streamed through a buffer that holds five triangles and a bit, they draw
// what client memory draws.
TEST_F(CasterDraw, ListsStreamedThroughASmallBufferDrawWhatClientMemoryDraws) {
  // A grid of 6 columns by 5 rows at a spacing of 50: x from -150 to 100, y from -120 to 80.
  std::vector<std::shared_ptr<lumo::TriangleList>> group;
  for (int k = 0; k < 30; ++k) {
    pendrel::test::PolygonArgs args;
    args.width = 20;
    args.height = 20;
    args.motionBlur = false;
    args.placement = pendrel::test::Translation(-150.0f + 50.0f * (k % 6), -120.0f + 50.0f * (k / 6), 200.0f);
    group.push_back(pendrel::test::MakePolygonList(args));
    ASSERT_TRUE(group.back());
  }
  auto program = kavo::lumo::MakeShadowCasterProgram(kavo::lumo::ShadowCasterKind_Flat, 1, 0);
  const std::vector<std::shared_ptr<AlphaShadowMap>> maps = {Map({0, 0, 0}, {0, 0, 1}, 0)};
  auto drawInto = [&](const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, kShadowTarget, kShadowTarget);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    const float size[2] = {1, 1};
    program->SetUniforms(*state_, *camera_, maps, 0, 0, size, size);
    glBindTexture(GL_TEXTURE_2D, caster_);
    // Draws lists 0 to 29 through the given buffer, or from client memory when the buffer is null.
    lumo::DrawTriangleListRange(false, false, buffer, camera_, true, false, 1.0f, 1.0f, group, 0, 29);
    std::vector<RGBA8> pixels = ReadPixelsRGBA8(0, 0, kShadowTarget, kShadowTarget);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixels;
  };
  const std::vector<RGBA8> client = drawInto(nullptr);
  // Room for five triangles plus seven spare floats, so the 30 rectangles need several refills of
  // the buffer.
  const int64_t bytes = (5 * lumo::kShadowTriangleFloats + 7) * sizeof(float);
  auto buffer = std::make_shared<zytl::gl::ZyVertexBufferObject>(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
  const std::vector<RGBA8> streamed = drawInto(buffer);
  EXPECT_EQ(streamed, client);
  int covered = 0;
  // Counts the texels whose red channel is clearly shadowed.
  for (const RGBA8& p : client) covered += p[0] > 100 ? 1 : 0;
  EXPECT_GT(covered, 30) << "every rectangle leaves its shadow";
  // A buffer too small for one triangle falls back to client memory.
  auto tiny = std::make_shared<zytl::gl::ZyVertexBufferObject>(GL_ARRAY_BUFFER, 64, nullptr, GL_DYNAMIC_DRAW);
  EXPECT_EQ(drawInto(tiny), client);
  // After streaming, the array buffer binding must be back at zero.
  GLint bound = -1;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
}

TEST_F(CasterDraw, MoreThanFourMapsAreRefusedBeforeAnyUpload) {
  auto additive = kavo::lumo::MakeShadowCasterProgram(kavo::lumo::ShadowCasterKind_Flat, 4, 0);
  std::vector<std::shared_ptr<AlphaShadowMap>> maps;
  // Five maps on channels 0, 1, 2, 3 and 0, one more than the four-layer program takes.
  for (int k = 0; k < 5; ++k) maps.push_back(Map({0, 0, 0}, {0, 0, 1}, k % 4));
  // The oversized batch throws before the program is built or made current in the shader state.
  EXPECT_THROW(additive->SetUniforms(*state_, *camera_, maps, 0, 4, nullptr, nullptr), std::invalid_argument);
  EXPECT_FALSE(additive->Program()) << "not even built";
  EXPECT_FALSE(state_->CurrentProgram());
  // The range 3 to 5 reaches past the last map index, 4, and is reported as out of range.
  EXPECT_THROW(additive->SetUniforms(*state_, *camera_, maps, 3, 5, nullptr, nullptr), std::out_of_range);
}

}  // namespace
