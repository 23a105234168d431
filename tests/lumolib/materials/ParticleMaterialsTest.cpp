/*
 * Tests the particle materials against a live GL renderer. The sprite texels must form a soft,
 * round, premultiplied white disc, and the renderer's particle texture must hold those same bytes.
 * RenderContent of both particle materials must show that texture as the surface's override
 * canvas. The preview material must draw one white point per triangle list, either onto the
 * destination or into a multisample buffer. Each GL test resets GL state and binds the renderer's
 * surface before drawing, then unbinds and resets again, so no state carries into the next test or
 * loop pass.
 */
#include <GL/glew.h>

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/ParticleMaterials.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "siblings/lumofactory/LumoBlendProgramSet.h"
#include "siblings/lumofactory/ParticleSprite.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "tests/lumolib/materials/LayerDrawFixtures.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"
#include "tests/support/Pixels.h"

namespace {

namespace lumo = kavo::lumo::lib;
using pendrel::test::RGBA8;
using pendrel::test::layerdraw::MakeAbortingRenderer;
using pendrel::test::layerdraw::RecordingBlendSet;

// Counts the surface's questions: the bracket asks the set it was given.
class PmAskedSet : public RecordingBlendSet {
 public:
  using RecordingBlendSet::RecordingBlendSet;
  // Counts every call and then defers to the recording base, so what the base records is unchanged
  // and only the count is added.
  bool IsInPlace(int32_t group, int32_t blendMode) const override {
    ++asked;
    return RecordingBlendSet::IsInPlace(group, blendMode);
  }
  // Mutable because IsInPlace is const, yet each call must still bump the count.
  mutable int asked = 0;
};

// A 2 x 2 particle list of `kind` with its corner at (x, y).
std::shared_ptr<lumo::TriangleList> PmParticleList(const std::shared_ptr<lumo::AbstractMaterial>& material,
                                                   int32_t kind, float x, float y) {
  // Only the translation places the list, so a list with corner (x, y) covers x..x+2 and y..y+2
  // and has its centre at (x + 1, y + 1), which the pixel checks below rely on.
  lumo::Matrix4 placement;
  placement.Translate(x, y, 0.0f);
  return lumo::CreatePolygonTriangleList(nullptr, kind, 0, {0.0f, 0.0f}, {1.0f, 1.0f}, 2, 2, lumo::Matrix4(),
                                         placement, {}, 0.0f, lumo::TextureEnvMode::Create(0), {}, material,
                                         zytl::ZyID(), L"", L"", nullptr, lumo::TriangleListType_Flat, {},
                                         zytl::ZyID(), 0, 0, 0, 0, nullptr);
}

// Soft, round, premultiplied white: the properties the particle picture
// is chosen for.
TEST(ParticleMaterialsTest, SpriteIsASoftRoundWhiteDisc) {
  constexpr int n = kavo::lumo::kParticleSpriteSize;
  const std::vector<uint8_t> texels = kavo::lumo::ParticleSpriteTexels();
  ASSERT_EQ(texels.size(), static_cast<size_t>(n * n * 4));
  // Texels are row-major RGBA bytes: texel (x, y) starts at (y * n + x) * 4 and its alpha is byte
  // 3.
  auto alpha = [&](int x, int y) { return int(texels[(static_cast<size_t>(y) * n + x) * 4 + 3]); };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Premultiplied white means red, green and blue each equal that texel's alpha.
      for (int c = 0; c < 3; ++c) ASSERT_EQ(int(texels[(static_cast<size_t>(y) * n + x) * 4 + c]), alpha(x, y));
      // Four-fold symmetric.
      ASSERT_EQ(alpha(x, y), alpha(n - 1 - x, y));
      // The mirror in x together with this transpose also gives the mirror in y, so one octant
      // fixes the whole picture.
      ASSERT_EQ(alpha(x, y), alpha(y, x));
    }
  // Texel (15, 15) sits next to the disc's centre, so it is nearly opaque; the corner (0, 0) lies
  // outside the disc and must be fully clear.
  EXPECT_GE(alpha(15, 15), 250);
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_LE(alpha(0, 15), 2);  // by the rim
  // Halfway to the rim (radius 8 texels) about half covered.
  EXPECT_NEAR(alpha(23, 15), 128, 24);
  // Walking out from the centre along row 15, alpha never rises, which keeps the edge soft with no
  // ring.
  for (int x = 16; x < n; ++x) EXPECT_LE(alpha(x, 15), alpha(x - 1, 15)) << x;
}

TEST(ParticleMaterialsTest, RendererGetsTheSpriteWithItsGLMembers) {
  auto renderer = pendrel::test::MakeRendererWithGL();
  const auto& texture = renderer->ParticleTexture();
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->Width(), kavo::lumo::kParticleSpriteSize);
  EXPECT_EQ(texture->Height(), kavo::lumo::kParticleSpriteSize);
  // Reads the uploaded texture back and compares it byte for byte with the texels, so the upload
  // must keep their order and channels unchanged.
  const std::vector<RGBA8> shown = pendrel::test::ReadTextureRGBA8(texture->Name(), 32, 32);
  const std::vector<uint8_t> texels = kavo::lumo::ParticleSpriteTexels();
  for (size_t i = 0; i < shown.size(); ++i)
    for (int c = 0; c < 4; ++c) ASSERT_EQ(int(shown[i][c]), int(texels[i * 4 + c])) << i;
}

// Both materials show the sprite as the override canvas at full quality,
// whatever the render quality; only the preview one asks the cancel test.
TEST(ParticleMaterialsTest, ContentIsTheSpriteAtFullQuality) {
  // The aborting renderer does not cancel until abortFrom is set below, so the first loop sees no
  // cancellation.
  auto renderer = MakeAbortingRenderer();
  pendrel::test::ResetGLState();
  lumo::CanvasSurface& surface = *renderer->Surface();
  surface.Bind();
  lumo::RenderLookupTables lookup({}, nullptr, nullptr, nullptr);
  const std::shared_ptr<lumo::AbstractMaterial> materials[] = {lumo::CreateDefaultParticleMaterial(32, 32, 1.0, 0, 1, {}),
                                                               lumo::CreatePreviewParticleMaterial({}, 0)};
  EXPECT_EQ(materials[0]->Kind(), lumo::MaterialKind_DefaultParticle);
  EXPECT_EQ(materials[1]->Kind(), lumo::MaterialKind_PreviewParticle);
  // The preview material reports a width of 4, which the override canvas below must match.
  EXPECT_EQ(materials[1]->Width(), 4);
  for (const auto& material : materials) {
    for (int32_t quality = 0; quality <= 3; ++quality) {
      SCOPED_TRACE(std::to_string(material->Kind()) + " at " + std::to_string(quality));
      // Cleared on each pass so that a canvas left over from the previous quality cannot satisfy
      // the checks.
      surface.ClearOverrideCanvas();
      // A return of 0 means the content was produced without cancellation.
      ASSERT_EQ(material->RenderContent(nullptr, nullptr, nullptr, *renderer, quality, 1.0f, {}, lookup), 0);
      const auto& shown = surface.OverrideCanvas();
      ASSERT_TRUE(shown);
      EXPECT_EQ(shown->Texture(), renderer->ParticleTexture());
      EXPECT_EQ(shown->Width(), static_cast<uint32_t>(material->Width()));
      EXPECT_EQ(shown->PixelWidth(), static_cast<uint32_t>(material->Width()));
      // Texture unit 0 must be left holding the sprite after RenderContent.
      EXPECT_EQ(pendrel::test::BoundTexture(GL_TEXTURE0, GL_TEXTURE_2D), renderer->ParticleTexture()->Name());
      std::shared_ptr<zytl::gl::ZyTexture> depth;
      lumo::AbstractMaterial::RenderBufferPtr depthBuffer;
      // Particles give no depth: the call succeeds but leaves the depth texture empty.
      EXPECT_EQ(material->RenderDepth(nullptr, nullptr, nullptr, nullptr, *renderer, quality, 1.0f, depth, depthBuffer),
                0);
      EXPECT_FALSE(depth);
    }
  }
  surface.ClearOverrideCanvas();
  // From here the cancel test fires at once.
  renderer->abortFrom = 0;
  // The preview material asks the cancel test, returns 2 and sets no override canvas; the default
  // material does not ask, so it still returns 0.
  EXPECT_EQ(materials[1]->RenderContent(nullptr, nullptr, nullptr, *renderer, 2, 1.0f, {}, lookup), 2);
  EXPECT_FALSE(surface.OverrideCanvas());
  EXPECT_EQ(materials[0]->RenderContent(nullptr, nullptr, nullptr, *renderer, 2, 1.0f, {}, lookup), 0);
  surface.ClearOverrideCanvas();
  surface.Unbind(false);
  pendrel::test::ResetGLState();
}

// Each list is one white point of 4 x 4 pixels at its centre, nothing else
// is drawn, and the point size is 1 again afterwards: seen through a
// camera that shows the plane z = 0 one to one, or laid out in the
// destination's pixels without a camera. The blend set follows the first
// list's kind.
TEST(ParticleMaterialsTest, PreviewDrawsOneWhitePointPerList) {
  constexpr int kSide = 64;
  const float fov = 0.9f;
  // The eye sits (kSide / 2) / tan(fov / 2) above the centre of z = 0, about 32 / 0.483 ≈ 66.2 for
  // these values, so the half-angle spans exactly kSide / 2 units and one unit of the plane lands
  // on one pixel.
  auto frustum = lumo::PerspectiveViewFrustum::ConstructWithEye(
      lumo::Point3(kSide / 2.0f, kSide / 2.0f, kSide / 2.0f / std::tan(fov / 2.0f)), 0.0f, 0.0f, 0.0f, lumo::Vector3(),
      1.0f, 10000.0f, fov, 1.0f);
  // Index 0 is no camera at all, so the camera-less rows draw in the destination's own pixels.
  const std::shared_ptr<lumo::Camera> cameras[] = {nullptr, lumo::Camera::Construct(kSide, kSide, 1.0f, frustum)};
  // Row 0 is kind 0 without a camera, row 1 is kind 1 without a camera, and row 2 is kind 1 with
  // the camera.
  for (int row = 0; row < 3; ++row) {
    const int32_t kind = row == 0 ? 0 : 1;
    const std::shared_ptr<lumo::Camera>& camera = cameras[row == 2 ? 1 : 0];
    SCOPED_TRACE(std::to_string(kind) + (camera ? " with a camera" : ""));
    auto renderer = pendrel::test::MakeRendererWithGL(1000, kSide);
    pendrel::test::ResetGLState();
    // Wraps the renderer's own program sets in counting ones, so the test can tell which set the
    // draw consulted.
    auto quads = std::make_shared<PmAskedSet>(renderer->QuadBlendPrograms());
    auto polygons = std::make_shared<PmAskedSet>(renderer->PolygonBlendPrograms());
    renderer->SetQuadBlendPrograms(quads);
    renderer->SetPolygonBlendPrograms(polygons);
    lumo::CanvasSurface& surface = *renderer->Surface();
    surface.Bind();
    auto destination = std::make_shared<lumo::Canvas>(
        pendrel::test::MakeTextureRGBA8(std::vector<RGBA8>(kSide * kSide, RGBA8{0, 0, 0, 255}), kSide, kSide));
    destination->SetSize(kSide, kSide, 2);
    auto material = lumo::CreatePreviewParticleMaterial({}, 0);
    const float corners[][2] = {{10, 10}, {30, 40}, {50, 20}};
    lumo::TriangleListVector lists;
    for (const auto& c : corners) lists.push_back(PmParticleList(material, kind, c[0], c[1]));
    lumo::RenderLookupTables lookup({}, nullptr, nullptr, nullptr);
    material->DrawIntoComposition(destination, nullptr, 0, lists, 0, 2, camera, camera, *renderer, 2, 1.0f, {},
                                  lookup, nullptr, nullptr, false);
    GLfloat pointSize = 0.0f;
    glGetFloatv(GL_POINT_SIZE, &pointSize);
    // The point size must return to 1 after the draw, or later GL drawing would use the larger
    // point.
    EXPECT_EQ(pointSize, 1.0f);
    // Kind 0 must consult only the quad set and kind 1 only the polygon set.
    EXPECT_EQ(quads->asked > 0, kind == 0);
    EXPECT_EQ(polygons->asked > 0, kind == 1);

    // Rows from the bottom, as the canvas's y.
    const std::vector<RGBA8> shown = pendrel::test::ReadTextureRGBA8(surface.BackCanvas()->TextureName(), kSide, kSide);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        bool inPoint = false;
        for (const auto& c : corners) {
          const float cx = c[0] + 1.0f, cy = c[1] + 1.0f;
          // A pixel belongs to a point when its centre lies strictly within 2 of the point's
          // centre. For corner (10, 10) the centre is (11, 11), so x + 0.5 must fall in (9, 13),
          // which selects x = 9..12, a 4 x 4 block.
          inPoint = inPoint || (x + 0.5f > cx - 2.0f && x + 0.5f < cx + 2.0f && y + 0.5f > cy - 2.0f &&
                                y + 0.5f < cy + 2.0f);
        }
        // Everything outside the points must stay the destination's opaque black.
        const RGBA8 expected = inPoint ? RGBA8{255, 255, 255, 255} : RGBA8{0, 0, 0, 255};
        ASSERT_EQ(shown[static_cast<size_t>(y) * kSide + x], expected) << x << "," << y;
      }
    surface.Unbind(false);
    pendrel::test::ResetGLState();
  }
}

// With a multisample buffer the run's picture is already in the buffer:
// the points go into it and the bracket's end resolves it, for a mode that
// reads the destination too; the destination canvas itself does not show.
TEST(ParticleMaterialsTest, PreviewPointsGoIntoTheMultisampleBuffer) {
  constexpr int kSide = 32;
  for (int32_t mode : {kavo::lumo::LumoBlendProgramSet::kNormal, kavo::lumo::LumoBlendProgramSet::kMultiply}) {
    SCOPED_TRACE(mode);
    auto renderer = pendrel::test::MakeRendererWithGL(1000, kSide);
    pendrel::test::ResetGLState();
    // Stands in for the run's multisample buffer: it has the same size as the surface and is taken
    // from the renderer's resource pool.
    auto buffer = renderer->GetResourcePool()->GetRenderBuffer(kSide, kSide, GL_RGBA8, 1, 1);
    ASSERT_TRUE(buffer);
    // The run so far: blue.
    GLuint fb = 0;
    // A temporary framebuffer exists only to clear the buffer to blue. The clear colour is set
    // back to zero and the framebuffer is deleted, so neither leaks into the draw.
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffer->name);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fb);

    lumo::CanvasSurface& surface = *renderer->Surface();
    surface.Bind();
    // The destination is red, so any red in the result would show that the canvas was read instead
    // of the buffer.
    auto destination = std::make_shared<lumo::Canvas>(
        pendrel::test::MakeTextureRGBA8(std::vector<RGBA8>(kSide * kSide, RGBA8{255, 0, 0, 255}), kSide, kSide));
    destination->SetSize(kSide, kSide, 3);
    auto material = lumo::CreatePreviewParticleMaterial({}, mode);
    // Corner (9, 9) puts the centre at (10, 10), which gives pixels 8..11 in each axis, as the
    // check below expects.
    const lumo::TriangleListVector lists = {PmParticleList(material, 1, 9, 9)};
    lumo::RenderLookupTables lookup({}, nullptr, nullptr, nullptr);
    // Passing the buffer makes the draw go into it, with the bracket's end resolving it to the
    // back canvas.
    material->DrawIntoComposition(destination, nullptr, 0, lists, 0, 0, nullptr, nullptr, *renderer, 3, 1.0f, {},
                                  lookup, buffer, nullptr, false);
    const std::vector<RGBA8> shown = pendrel::test::ReadTextureRGBA8(surface.BackCanvas()->TextureName(), kSide, kSide);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const bool inPoint = x >= 8 && x < 12 && y >= 8 && y < 12;
        // Both modes must give the same result: a white point over the buffer's blue, with no
        // trace of the red destination.
        const RGBA8 expected = inPoint ? RGBA8{255, 255, 255, 255} : RGBA8{0, 0, 255, 255};
        // NearPixel allows a small difference per pixel, which a multisample resolve can
        // introduce.
        ASSERT_TRUE(pendrel::test::layerdraw::NearPixel(shown[static_cast<size_t>(y) * kSide + x], expected, 2))
            << x << "," << y;
      }
    surface.Unbind(false);
    pendrel::test::ResetGLState();
  }
}

}  // namespace
