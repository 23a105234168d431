/*
 * GL tests that render real shadow maps through AlphaShadowMapCache and compare the pixels with
 * geometry recomputed on the CPU. A fixture holds a GL renderer, a camera looking down at the
 * origin and a 200 × 200 ground material. Its Render helper builds a composition, has the cache
 * update the maps for one light, and returns the maps stored under the key and the light's id. The
 * tests then either read back the alpha and spread targets, or bind the maps into a small lighting
 * shader and draw the receiver. In each case shadow, penumbra or darkening must fall where the
 * caster's projected outline says. GL state is reset before and after each test.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/lighting/LightData.h"
#include "modules/lumo/lumolib/lighting/LightingShader.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/ShadowCasterSources.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapCache.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapRenderer.h"
#include "siblings/lumofactory/ShadowBlurPrograms.h"
#include "siblings/project/project/ObjectID.h"
#include "tests/lumolib/shadows/ShadowSceneFixtures.h"
#include "tests/lumolib/support/RendererFixture.h"

namespace {

namespace lumo = kavo::lumo::lib;
using lumo::AlphaShadowMap;
using lumo::AlphaShadowMapCache;
using lumo::Point3;
using pendrel::test::RGBA8;
using pendrel::test::ShadowSceneCaster;
using pendrel::test::ShadowSceneComposition;
using pendrel::test::ShadowSceneLight;
using pendrel::test::ShadowSceneList;

constexpr wchar_t kFootKey[] = L"ground";

// Signed distance of (x, y) to the convex polygon `corners` (any winding):
// positive inside.
float FootInside(const std::vector<std::array<float, 2>>& corners, float x, float y) {
  // Twice the signed area (the shoelace sum) gives the winding. Its sign makes the edge distances
  // below come out positive inside, whichever way the corners run.
  float area = 0.0f;
  for (size_t i = 0; i < corners.size(); ++i) {
    const auto& a = corners[i];
    const auto& b = corners[(i + 1) % corners.size()];
    area += a[0] * b[1] - b[0] * a[1];
  }
  const float sign = area >= 0.0f ? 1.0f : -1.0f;
  // Starting value for the minimum; with no corners it is returned unchanged.
  float inside = 1e30f;
  for (size_t i = 0; i < corners.size(); ++i) {
    const auto& a = corners[i];
    const auto& b = corners[(i + 1) % corners.size()];
    const float ex = b[0] - a[0], ey = b[1] - a[1];
    const float length = std::sqrt(ex * ex + ey * ey);
    // The 2D cross product of the edge with (point − a), divided by the edge length, is the signed
    // distance to that edge's line, and the minimum over all edges is positive only inside.
    // Worked: the square (0,0), (1,0), (1,1), (0,1) has an area sum of 2, so the sign is 1, and
    // the point (0.5, 0.25) gets 0.25 from the bottom edge, the smallest of the four.
    inside = std::min(inside, sign * (ex * (y - a[1]) - ey * (x - a[0])) / length);
  }
  return inside;
}

// A list's placed corners around its outline.
std::vector<Point3> FootOutline(const lumo::TriangleList& list) {
  // FootInside needs the corners in order around the outline; taking index 3 before index 2 gives
  // that order for the list's four placed corners.
  const auto& c = list.Geometry().PlacedCorners();
  return {c[0], c[1], c[3], c[2]};
}

class ShadowFootprint : public ::testing::Test {
 protected:
  // GL state is reset on both sides so that one test's bindings cannot reach the next.
  void SetUp() override { pendrel::test::ResetGLState(); }
  void TearDown() override { pendrel::test::ResetGLState(); }

  std::vector<std::shared_ptr<AlphaShadowMap>> Render(AlphaShadowMapCache& cache,
                                                      const std::vector<std::shared_ptr<lumo::TriangleList>>& lists,
                                                      const std::shared_ptr<lumo::LightData>& light) {
    ShadowSceneComposition composition(lists);
    // Updates the maps for this one light against the composition, then fetches them by the same
    // key and the light's id as a wide string.
    cache.UpdateShadowMaps(0, *renderer_, 2, camera_, 1.0, kFootKey, {light}, &composition);
    return cache.Maps(kFootKey, light->id.ToWString());
  }

  std::shared_ptr<lumo::Renderer> renderer_ = pendrel::test::MakeRendererWithGL(1000, 64);
  std::shared_ptr<lumo::Camera> camera_ =
      pendrel::test::MakeCamera(pendrel::test::InverseOf(pendrel::test::LookAtEye({0, 0, 260}, {0, 0, 0})), 64, 64);
  std::shared_ptr<lumo::AbstractMaterial> ground_ =
      std::make_shared<pendrel::test::TestMaterial>(lumo::MaterialKind_Image, 200, 200);
  // Spot light position used by two tests, 1000 above the receiver plane z = 0.
  const Point3 spotAt_{50, 40, 1000};
};

// The caster's corners through the map's texture matrix bound the texels
// with alpha: inside more than a texel, its alpha; outside, none.
TEST_F(ShadowFootprint, AlphaLiesExactlyInsideTheProjectedCaster) {
  constexpr int kSize = 128;
  // Both full and half alpha are tried, so the red channel must carry the caster's alpha value,
  // not just coverage.
  for (const uint8_t alpha : {uint8_t{255}, uint8_t{128}}) {
    AlphaShadowMapCache cache(kSize, kSize);
    // The fifth value of the placement is the height (300 here), as the heights in the diffusion
    // test show; the caster is 60 × 40.
    auto caster = ShadowSceneList(ShadowSceneCaster(alpha, 60, 40), {-10, -30, 60, 40, 300}, true, false, L"caster");
    const auto maps =
        Render(cache, {ShadowSceneList(ground_, {-100, -100, 200, 200, 0}, false, true, L"ground"), caster},
               ShadowSceneLight(3, spotAt_, 0.15f, 0));
    ASSERT_EQ(maps.size(), 1u);
    const AlphaShadowMap& map = *maps[0];
    ASSERT_EQ(map.AlphaTarget()->width, kSize);
    // With the identity view the texture matrix takes world points. Scaling its 0..1 output by
    // kSize gives texel units, so the FootInside distances below are in texels.
    const lumo::Matrix4 toTexture = map.TextureMatrix(lumo::Matrix4());
    std::vector<std::array<float, 2>> corners;
    for (const Point3& world : FootOutline(*caster)) {
      const Point3 t = toTexture.TransformPoint(world);
      corners.push_back({t.x * kSize, t.y * kSize});
    }
    const std::vector<RGBA8> texels = pendrel::test::ReadTextureRGBA8(map.AlphaTarget()->name, kSize, kSize);
    int inside = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        // Texel centres sit at +0.5. Texels within one texel of the projected outline are skipped,
        // because edge rasterisation may go either way there. Beyond that band, inside texels must
        // equal the alpha ±1 and outside texels must be 0.
        const float d = FootInside(corners, x + 0.5f, y + 0.5f);
        const RGBA8& texel = texels[static_cast<size_t>(y * kSize + x)];
        if (d > 1.0f) {
          ++inside;
          ASSERT_NEAR(texel[0], alpha, 1) << "inside at " << x << ", " << y;
        } else if (d < -1.0f) {
          ASSERT_EQ(texel[0], 0) << "outside at " << x << ", " << y;
        }
        // A channel-0 map writes only red, so the other three channels stay zero everywhere.
        ASSERT_EQ(texel[1] + texel[2] + texel[3], 0) << "other channels at " << x << ", " << y;
      }
    }
    EXPECT_GT(inside, 200) << "a footprint of some size";
  }
}

// Penumbra width along the middle row, and the channel's summed alpha.
struct FootShadow {
  // Middle-row texels whose alpha lies strictly between 4 and 251, a penumbra width in texels that
  // ignores near-empty and near-full values.
  int partial = 0;
  // Red summed over every texel of the target.
  double sum = 0.0;
};

// Reads the whole texture back once and measures only red, the channel that channel-0 maps use.
FootShadow FootMeasure(const zytl::gl::ZyTexture& texture) {
  const std::vector<RGBA8> texels = pendrel::test::ReadTextureRGBA8(texture.name, texture.width, texture.height);
  FootShadow shadow;
  for (const RGBA8& t : texels) shadow.sum += t[0];
  const int row = texture.height / 2;
  for (int x = 0; x < texture.width; ++x) {
    const int a = texels[static_cast<size_t>(row * texture.width + x)][0];
    if (a > 4 && a < 251) ++shadow.partial;
  }
  return shadow;
}

// Diffusion 0 draws no spreads and builds no blur; with diffusion a caster
// high over the receiver blurs wider than a low one, and each keeps its
// summed alpha.
TEST_F(ShadowFootprint, DiffusionWidensWithHeightAndKeepsTheSum) {
  int spreadBuilds = 0, alphaBuilds = 0;
  // The makers count their builds. No blur may be built while diffusion is 0, and each program may
  // be built only once across all four caches, which share the renderer.
  renderer_->AlphaShadowMaps()->SetBlurProgramMakers(
      [&] {
        ++spreadBuilds;
        return kavo::lumo::MakeShadowSpreadBlurProgram();
      },
      [&] {
        ++alphaBuilds;
        return kavo::lumo::MakeShadowAlphaBlurProgram();
      });
  const Point3 above{0, 0, 1000};
  FootShadow sharp[2], soft[2];
  const float heights[2] = {100.0f, 500.0f};
  for (int h = 0; h < 2; ++h) {
    // Diffusion 0 runs first for each height, so on the first height no blur can have been built
    // before the check below.
    for (const float diffusion : {0.0f, 1.0f}) {
      AlphaShadowMapCache cache(64, 64);
      const auto maps = Render(
          cache,
          {ShadowSceneList(ground_, {-100, -100, 200, 200, 0}, false, true, L"ground"),
           ShadowSceneList(ShadowSceneCaster(255, 60, 60), {-30, -30, 60, 60, heights[h]}, true, false, L"caster")},
          ShadowSceneLight(4, above, 0.0f, diffusion));
      ASSERT_EQ(maps.size(), 1u);
      const std::vector<RGBA8> spread = pendrel::test::ReadTextureRGBA8(maps[0]->SpreadTarget()->name, 64, 64);
      // Any red in the spread target means the spread pass ran.
      const bool anySpread = std::any_of(spread.begin(), spread.end(), [](const RGBA8& t) { return t[0] != 0; });
      if (diffusion == 0.0f) {
        EXPECT_FALSE(anySpread) << "no spread pass";
        if (h == 0) {
          EXPECT_EQ(spreadBuilds + alphaBuilds, 0) << "no blur";
        }
        sharp[h] = FootMeasure(*maps[0]->AlphaTarget());
      } else {
        EXPECT_TRUE(anySpread);
        soft[h] = FootMeasure(*maps[0]->AlphaTarget());
      }
    }
    // The sharp shadow covers more than 100 full texels (100 × 255). Blurring may change the sum
    // by at most 2%. A sharp edge leaves at most 2 partial texels on the middle row.
    EXPECT_GT(sharp[h].sum, 100.0 * 255.0);
    EXPECT_NEAR(soft[h].sum, sharp[h].sum, 0.02 * sharp[h].sum) << "height " << heights[h];
    EXPECT_LE(sharp[h].partial, 2);
  }
  EXPECT_EQ(spreadBuilds, 1);
  EXPECT_EQ(alphaBuilds, 1);
  // The sharp footprint sums at the two heights must match within 1%.
  EXPECT_NEAR(sharp[0].sum, sharp[1].sum, 0.01 * sharp[0].sum) << "a directional light: one footprint";
  EXPECT_GT(soft[0].partial, sharp[0].partial);
  // The 500-high caster must show more than 4 more partial texels than the 100-high one.
  EXPECT_GT(soft[1].partial, soft[0].partial + 4) << "the high caster's penumbra is wider";
}

// The lighting object of a test program that reads the soft-shadow
// uniforms: its own light upload leaves unit 1 on free.
class FootLighting : public lumo::LightingShader {
 public:
  int32_t MaxLights() const override { return 1; }
  // Ignores every argument, so no light uniforms are set and the shaders below need only the
  // shadow ones.
  uint32_t SetLights(bool, int32_t, const zytl::gl::ZyShaderProgram&, const std::vector<int32_t>&, const lumo::Matrix4&,
                     const zytl::matl::ZyVector<2, float>&, const std::shared_ptr<zytl::gl::ZyTexture>&, uint32_t,
                     const lumo::LightDataList&, const lumo::ShadowLightRange&, uint8_t) override {
    return GL_TEXTURE1;
  }
};

// Passes the eye-space position, divided by w, because the shadow texture matrices uploaded for
// this view take eye-space points.
const char* kFootVertex = R"(#version 330 compatibility
uniform mat4 viewMatrix;
uniform mat4 projectionMatrix;
in vec4 position;
out vec3 eyePosition;
void main() {
  vec4 e = viewMatrix * position;
  eyePosition = e.xyz / e.w;
  gl_Position = projectionMatrix * e;
}
)";

// Darkens by the first slot's shadow: opacity x the map's channel.
const char* kFootFragment = R"(#version 330 compatibility
uniform float shadowOpacity[1];
uniform float shadowSamplerIndex[6];
uniform sampler2D shadowMap[6];
uniform mat4 shadowTextureMatrix[6];
uniform vec4 shadowChannelMask[6];
in vec3 eyePosition;
out vec4 fragColour;
void main() {
  float shade = 0.0;
  if (shadowSamplerIndex[0] < 50.0) {
    vec4 t = shadowTextureMatrix[0] * vec4(eyePosition, 1.0);
    shade = clamp(dot(texture(shadowMap[0], t.xy / t.w), shadowChannelMask[0]), 0.0, 1.0);
  }
  fragColour = vec4(vec3(1.0 - shadowOpacity[0] * shade), 1.0);
}
)";

// A receiver drawn lit with the cache's maps is darkened by the shadow
// opacity exactly where the caster's shadow falls on it (the caster's
// corners projected from the light onto the receiver's plane).
TEST_F(ShadowFootprint, ALitReceiverIsDarkenedInsideTheShadow) {
  constexpr int kView = 64;
  AlphaShadowMapCache cache(128, 128);
  auto caster = ShadowSceneList(ShadowSceneCaster(255, 60, 40), {-10, -30, 60, 40, 300}, true, false, L"caster");
  const auto light = ShadowSceneLight(3, spotAt_, 0.15f, 0);
  ASSERT_EQ(Render(cache, {ShadowSceneList(ground_, {-100, -100, 200, 200, 0}, false, true, L"ground"), caster}, light)
                .size(),
            1u);
  lumo::AlphaShadowMapTable table;
  // CollectShadowMaps fills the table that SetLightsAndSoftShadowMaps later turns into uniforms
  // and texture bindings.
  cache.CollectShadowMaps(kFootKey, {light}, table);

  zytl::gl::ZyShaderProgram program(kFootVertex, kFootFragment, false);
  // position must be attribute 0 before linking, to match the glVertexAttribPointer(0, ...) call
  // below.
  glBindAttribLocation(program.Name(), 0, "position");
  program.Link(false);
  glUseProgram(program.Name());
  namespace soft = lumo::softshadow;
  // Every slot starts at -1, which GL ignores on upload. Only the uniforms this program declares
  // are looked up, and the sampler and texture matrix slots are filled for all six entries.
  std::vector<int32_t> locations(static_cast<size_t>(soft::TableSize(1)), -1);
  locations[soft::kOpacities] = glGetUniformLocation(program.Name(), "shadowOpacity");
  locations[soft::kSamplerIndices] = glGetUniformLocation(program.Name(), "shadowSamplerIndex");
  locations[soft::ChannelMaskIndex(1)] = glGetUniformLocation(program.Name(), "shadowChannelMask");
  for (int k = 0; k < 6; ++k) {
    locations[soft::kFirstSampler + k] =
        glGetUniformLocation(program.Name(), ("shadowMap[" + std::to_string(k) + "]").c_str());
    locations[soft::TextureMatrixIndex(1, k)] =
        glGetUniformLocation(program.Name(), ("shadowTextureMatrix[" + std::to_string(k) + "]").c_str());
  }
  const lumo::Matrix4& view = camera_->ViewMatrix();
  const lumo::Matrix4& projection = camera_->ProjectionMatrix();
  glUniformMatrix4fv(glGetUniformLocation(program.Name(), "viewMatrix"), 1, GL_FALSE, view.Data());
  glUniformMatrix4fv(glGetUniformLocation(program.Name(), "projectionMatrix"), 1, GL_FALSE, projection.Data());
  FootLighting lighting;
  lumo::ShadowMapBindingList bound;
  // Uploads the shadow uniforms for the one light, with the camera's view so that the texture
  // matrices accept the eye positions from the vertex shader. GL_TEXTURE0 is the first unit
  // offered, and bound receives the textures to bind.
  lighting.SetLightsAndSoftShadowMaps(false, 1, program, locations, view, {kView, kView}, nullptr, GL_TEXTURE0, {light},
                                      0, 0, table, bound, 0.0f, 0);
  ASSERT_EQ(bound.size(), 1u);
  // The shadow textures are bound before the draw and unbound after it.
  lumo::BindShadowMapTextures(bound);

  // Renders into a fresh 64 × 64 RGBA8 texture through a temporary framebuffer, deleted after the
  // draw.
  auto target = pendrel::test::MakeTextureRGBA8(std::vector<RGBA8>(kView * kView), kView, kView);
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->name, 0);
  glViewport(0, 0, kView, kView);
  // A 200 × 200 quad at z = 0 matching the ground list, drawn as a strip straight from client
  // memory, which needs array buffer 0 bound.
  const float quad[] = {-100, -100, 0, 100, -100, 0, -100, 100, 0, 100, 100, 0};
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, quad);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisableVertexAttribArray(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fb);
  lumo::UnbindShadowMapTextures(bound);
  glUseProgram(0);
  const std::vector<RGBA8> pixels = pendrel::test::ReadTextureRGBA8(target->name, kView, kView);

  // The shadow on the plane z = 0, and each pixel's point on that plane.
  std::vector<std::array<float, 2>> shadow;
  for (const Point3& c : FootOutline(*caster)) {
    // Each caster corner is projected from the light onto z = 0, where t = Lz / (Lz − cz)
    // stretches the light-to-corner ray to the plane. Worked: light z 1000 and caster z 300 give t
    // = 1000 / 700 ≈ 1.43, so corner x −10 lands at 50 + 1.43 × (−60) ≈ −35.7.
    const float t = spotAt_.z / (spotAt_.z - c.z);
    shadow.push_back({spotAt_.x + t * (c.x - spotAt_.x), spotAt_.y + t * (c.y - spotAt_.y)});
  }
  // The inverse of projection × view takes normalised device coordinates back to world.
  lumo::Matrix4 unproject = projection * view;
  unproject.Invert();
  int dark = 0, lit = 0;
  for (int y = 0; y < kView; ++y) {
    for (int x = 0; x < kView; ++x) {
      // For each pixel centre, the near (−1) and far (+1) points are unprojected, and the ray
      // between them is cut at z = 0 by s = a.z / (a.z − b.z).
      const float nx = (x + 0.5f) / kView * 2.0f - 1.0f, ny = (y + 0.5f) / kView * 2.0f - 1.0f;
      const Point3 a = unproject.TransformPoint(Point3{nx, ny, -1.0f});
      const Point3 b = unproject.TransformPoint(Point3{nx, ny, 1.0f});
      const float s = a.z / (a.z - b.z);
      const float px = a.x + s * (b.x - a.x), py = a.y + s * (b.y - a.y);
      if (std::fabs(px) > 98.0f || std::fabs(py) > 98.0f) continue;  // off the receiver
      const float d = FootInside(shadow, px, py);
      const int value = pixels[static_cast<size_t>(y * kView + x)][0];
      // An 8-unit band around the shadow outline is skipped to allow for texel and pixel rounding.
      // With the caster's alpha at 255 the shade is 1, so 64 ≈ 255 × (1 − opacity) needs the
      // light's shadow opacity near 0.75; outside the shadow the pixel stays white.
      if (d > 8.0f) {
        ++dark;
        ASSERT_NEAR(value, 64, 2) << "in the shadow at " << x << ", " << y;
      } else if (d < -8.0f) {
        ++lit;
        ASSERT_NEAR(value, 255, 1) << "in the light at " << x << ", " << y;
      }
    }
  }
  // Both regions must be large enough for the checks to mean something.
  EXPECT_GT(dark, 40);
  EXPECT_GT(lit, 200);
}

}  // namespace
