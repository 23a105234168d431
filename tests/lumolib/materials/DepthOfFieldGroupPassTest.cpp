// The lens pass of a layer group through the real lens: a group in focus
// arrives unchanged, one out of focus blurred as the tent kernel says with
// its mean kept; sizes beyond the maximum are clamped; the multisample copy
// after the lens; and cancels that leave the destination and the scratch
// set as they were.
#include <GL/glew.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/ScratchCanvasSet.h"
#include "modules/lumo/lumolib/depth/DepthMap.h"
#include "modules/lumo/lumolib/materials/Effect3DDepthLayers.h"
#include "modules/lumo/lumolib/materials/LayerCanvasDraw.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "tests/lumolib/depth/DepthFixtures.h"
#include "tests/lumolib/lens/DepthOfFieldFixtures.h"

namespace {

namespace lumo = kavo::lumo::lib;
using namespace pendrel::test::lens;
using pendrel::test::RGBA8;
using pendrel::test::layerdraw::BlendMaterial;
using pendrel::test::layerdraw::NoGroupRecords;
using pendrel::test::layerdraw::NoLookupTables;

// Draws the layer picture (the active canvas) over the whole destination,
// as a layer draw does, and notes what it was handed.
class LensGroupMaterial : public BlendMaterial {
 public:
  // Sizes the material to the lens picture; the 8 and the trailing 0 go straight to BlendMaterial
  // as they stand.
  LensGroupMaterial() : BlendMaterial(8, kLensWidth, kLensHeight, 0) {}
  // Notes what the lens pass hands to a group draw, then draws the quad of lists[first] into the
  // destination; the tests read these fields after Draw returns.
  void DrawIntoComposition(const lumo::CanvasPtr& destination, const std::shared_ptr<lumo::DepthMap>& depthMap,
                           int32_t, const lumo::TriangleListVector& lists, int32_t first, int32_t,
                           const std::shared_ptr<lumo::Camera>&, const std::shared_ptr<lumo::Camera>&,
                           lumo::Renderer& renderer, int32_t quality, float, const lumo::LayerGroupRecords&,
                           lumo::RenderLookupTables&, const RenderBufferPtr& renderBuffer,
                           const std::shared_ptr<lumo::DepthTest>&, bool keepOverride) override {
    ++draws;
    sawDepthMap = depthMap != nullptr;
    sawKeepOverride = keepOverride;
    // The texture size and the logical size are kept apart because the clamp test expects the
    // texture to shrink while the logical size stays that of the lens picture.
    targetTexture = {destination->Texture()->width, destination->Texture()->height};
    targetLogical = {static_cast<int>(destination->Width()), static_cast<int>(destination->Height())};
    // bufferSize is set only when a render buffer comes in, so a nonzero pair in the clamp test
    // also proves the group was drawn into a buffer.
    if (renderBuffer) bufferSize = {renderBuffer->width, renderBuffer->height};
    lumo::DrawLayerQuad(destination, lists[static_cast<size_t>(first)], lumo::TextureEnvMode::Create(0), 0, renderer,
                        quality, 1.0f, nullptr, false);
    // Setting abortFrom to the renderer's current call count makes the cancel fire at the checks
    // that come after this draw; only the -1 row of the cancel test uses this.
    if (cancelAfterDraw) scene->renderer->abortFrom = scene->renderer->calls;
  }
  int draws = 0;
  bool sawDepthMap = false;
  // Starts true so that the in-focus test's EXPECT_FALSE proves the pass really handed false
  // instead of merely leaving the default.
  bool sawKeepOverride = true;
  std::pair<int, int> targetTexture{0, 0};
  std::pair<int, int> targetLogical{0, 0};
  std::pair<int, int> bufferSize{0, 0};
  bool cancelAfterDraw = false;
  // Set by LensGroupPass; it is read only when cancelAfterDraw is on.
  LensScene* scene = nullptr;
};

// Records the texture size of the picture each blend draw reads.
class LensGroupSourceSet : public lumo::BlendProgramSet {
 public:
  // Wraps the renderer's own program set so every call is still carried out after it has been
  // recorded.
  explicit LensGroupSourceSet(std::shared_ptr<lumo::BlendProgramSet> inner) : inner_(std::move(inner)) {}
  bool IsInPlace(int32_t group, int32_t blendMode) const override { return inner_->IsInPlace(group, blendMode); }
  void DrawFlat(lumo::Renderer& renderer, const zytl::matl::ZyMatrix<4, 4, float>& projection,
                const zytl::matl::ZyMatrix<4, 4, float>& modelView, const float* vertices, int32_t vertexCount,
                uint32_t primitiveMode, lumo::BlendDrawSize sourcePixels, lumo::BlendDrawSize sourceTexture,
                lumo::BlendDrawSize destinationPixels, lumo::BlendDrawSize destinationTexture, int32_t blendMode,
                bool multisample) const override {
    // sources is mutable because DrawFlat is const; entries keep call order, so back() is the last
    // blend drawn.
    sources.push_back(sourceTexture);
    inner_->DrawFlat(renderer, projection, modelView, vertices, vertexCount, primitiveMode, sourcePixels,
                     sourceTexture, destinationPixels, destinationTexture, blendMode, multisample);
  }
  mutable std::vector<lumo::BlendDrawSize> sources;

 private:
  std::shared_ptr<lumo::BlendProgramSet> inner_;
};

// Holds one huge polygon at a chosen eye distance, the black-white step as the active canvas, a
// transparent destination and a depth map for DrawGroupWithDepthOfField.
struct LensGroupPass {
  LensScene scene;
  std::shared_ptr<LensGroupMaterial> material = std::make_shared<LensGroupMaterial>();
  lumo::TriangleListVector lists;
  lumo::CanvasPtr destination;
  std::shared_ptr<zytl::gl::ZyTexture> destinationTexture;
  std::shared_ptr<lumo::DepthMap> depthMap;

  explicit LensGroupPass(double distance) {
    material->scene = &scene;
    scene.renderer->Settings().depthOfField = true;
    pendrel::test::PolygonArgs args;
    // 100000 units square, shifted by -50000 on x and y, so the polygon is centred on the axis and
    // covers the whole view at its depth.
    args.width = 100000;
    args.height = 100000;
    args.motionBlur = false;
    args.material = material;
    // The z offset of -distance is what fixes the group's depth, and so whether it is in or out of
    // focus.
    args.placement = pendrel::test::Translation(-50000.0f, -50000.0f, -static_cast<float>(distance));
    lists.push_back(pendrel::test::MakePolygonList(args));
    // The layer picture: the black-white step.
    scene.surface->SwapWithCanvas(CanvasOfTexture(pendrel::test::MakeTextureRGBA8(LensStepPixels(), kLensWidth,
                                                                                  kLensHeight),
                                                  kLensWidth, kLensHeight));
    destinationTexture = pendrel::test::MakeTextureRGBA8(
        std::vector<RGBA8>(static_cast<size_t>(kLensWidth) * kLensHeight, RGBA8{0, 0, 0, 0}), kLensWidth, kLensHeight);
    destination = CanvasOfTexture(destinationTexture, kLensWidth, kLensHeight);
    // The depth map is built with the active canvas detached and reattached afterwards, so the
    // group draw starts with the step picture as the active canvas.
    scene.surface->Detach(false);
    depthMap = std::make_shared<lumo::DepthMap>(*scene.renderer, kLensWidth, kLensHeight, kLensWidth, kLensHeight, 2);
    scene.surface->AttachActiveCanvas();
  }

  // The same camera is passed twice; the {0, 0} range and the lists select the single polygon list
  // whose index the material receives as first.
  void Draw(const std::shared_ptr<lumo::Camera>& camera, bool multisample = false, int32_t quality = 2) {
    lumo::DrawGroupWithDepthOfField(destination, 0, lists, {0, 0}, camera, camera, NoGroupRecords(), true,
                                    multisample, kLensWidth, kLensHeight, 1.0f, NoLookupTables(), depthMap,
                                    *scene.renderer, nullptr, quality);
  }
  std::vector<RGBA8> Result() const {
    // Reads the destination's texture directly; in every test here the result must land in it or,
    // after a cancel, nothing must.
    return pendrel::test::ReadTextureRGBA8(destinationTexture->name, kLensWidth, kLensHeight);
  }
};

TEST(DepthOfFieldGroupPass, AGroupInFocusArrivesUnchanged) {
  // At the zero-radius depth the lens may not change the picture, so each pixel must match the
  // step to within 1 per channel.
  const double distance = EyeDistanceOf(ZeroRadiusDepth());
  LensGroupPass pass(distance);
  pass.Draw(LensCamera(BlurAmountFor(5.5, EyeDistanceOf(2500.0))));
  // Exactly one group draw: the pass may not redraw the group for each blur pass.
  ASSERT_EQ(pass.material->draws, 1);
  EXPECT_TRUE(pass.material->sawDepthMap);
  EXPECT_FALSE(pass.material->sawKeepOverride);
  const auto got = pass.Result();
  const auto want = LensStepPixels();
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_TRUE(pendrel::test::layerdraw::NearPixel(got[i], want[i], 1)) << "pixel " << i;
  // Every scratch canvas taken during the pass must be returned by its end.
  EXPECT_TRUE(pass.scene.renderer->ScratchCanvases().canvases.empty());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(DepthOfFieldGroupPass, AGroupOutOfFocusIsBlurredByTheTentKernelWithItsMeanKept) {
  const double distance = EyeDistanceOf(2500.0);
  LensGroupPass pass(distance);
  const float blur = BlurAmountFor(5.5, distance);
  const auto camera = LensCamera(blur);
  // The pass count is asked of the lens before drawing because the radius it can store depends on
  // it, and the expected row uses that stored radius, not the exact one.
  const int passes = pass.scene.lens->BlurPassCount(pass.lists, *camera);
  pass.Draw(camera);
  const double radius = OracleBlurRadius(kLensFocal, kLensFStop, kLensFocus, blur, 1.0, distance);
  // The expected row is built from row 0 of the unblurred step and applied to every checked row,
  // since each row of the step is the same.
  const auto expected = OracleTentRow(LensRedRow(LensStepPixels(), 0),
                                      StoredRadius(radius, passes, kavo::lumo::kDepthOfFieldBlurStep));
  const auto got = pass.Result();
  // Rows near the top, middle and bottom show that the blur holds across the whole height.
  for (int y : {2, 8, 13}) {
    SCOPED_TRACE(y);
    const auto row = LensRedRow(got, y);
    for (int x = 0; x < kLensWidth; ++x)
      EXPECT_NEAR(row[static_cast<size_t>(x)] * 255.0, expected[static_cast<size_t>(x)] * 255.0, 3.0) << x;
    const double mean = std::accumulate(row.begin(), row.end(), 0.0) / kLensWidth;
    // The row's mean must stay 0.5, so the kernel may move brightness across the step but not add
    // or lose any.
    EXPECT_NEAR(mean, 0.5, 1.5 / 255.0);
    EXPECT_GT(row[31], 0.1) << "blurred across the step";
  }
  // Alpha stays fully opaque; the blur acts on colour only.
  EXPECT_EQ(got[8 * kLensWidth + 2][3], 255);
}

TEST(DepthOfFieldGroupPass, SizesBeyondTheMaximumAreClampedAndTheLogicalSizeKept) {
  LensGroupPass pass(EyeDistanceOf(ZeroRadiusDepth()));
  // Limits of 32 by 16 force the pass to work below the picture's size.
  pass.scene.renderer->Settings().maxWidth = 32;
  pass.scene.renderer->Settings().maxHeight = 16;
  pass.scene.renderer->Settings().renderBufferSampleMode = 1;
  // Swapping in the recorder makes the last blend's source size visible to the test.
  auto recorder = std::make_shared<LensGroupSourceSet>(pass.scene.renderer->QuadBlendPrograms());
  pass.scene.renderer->SetQuadBlendPrograms(recorder);
  // Multisample at quality 3 is what makes the group draw into a render buffer.
  pass.Draw(LensCamera(1.0f), true, 3);
  ASSERT_EQ(pass.material->draws, 1);
  EXPECT_EQ(pass.material->targetLogical, std::make_pair(kLensWidth, kLensHeight));
  EXPECT_LE(pass.material->targetTexture.first, 32);
  EXPECT_EQ(pass.material->bufferSize, std::make_pair(32, 16)) << "the group drawn into a clamped render buffer";
  ASSERT_FALSE(recorder->sources.empty());
  // The last blend reads the lensed own canvas.
  EXPECT_EQ(recorder->sources.back().width, 32);
  EXPECT_EQ(recorder->sources.back().height, 16);
  EXPECT_TRUE(pass.scene.renderer->ScratchCanvases().canvases.empty());
  // Render buffers taken for the clamped draw must also go back to the scratch set.
  EXPECT_TRUE(pass.scene.renderer->ScratchCanvases().renderBuffers.empty());
}

// Cancels from each check on, and one fired inside the group draw: the
// destination keeps its pixels, the set is empty and the active picture
// is bound again.
TEST(DepthOfFieldGroupPass, ACancelLeavesTheDestinationUntouchedAndTheScratchSetEmpty) {
  // The destination's starting contents; any cancel must leave exactly these.
  const std::vector<RGBA8> transparent(static_cast<size_t>(kLensWidth) * kLensHeight, RGBA8{0, 0, 0, 0});
  // -1: fired by the group draw itself.
  for (int abortFrom : {-1, 0, 1, 2, 3, 4, 5}) {
    SCOPED_TRACE(abortFrom);
    LensGroupPass pass(EyeDistanceOf(2500.0));
    const auto camera = LensCamera(BlurAmountFor(5.5, EyeDistanceOf(2500.0)));
    // calls is reset after the fixture's setup so that abortFrom counts only the pass's own
    // checks.
    pass.scene.renderer->calls = 0;
    if (abortFrom < 0) {
      pass.material->cancelAfterDraw = true;
    } else {
      pass.scene.renderer->abortFrom = abortFrom;
    }
    pass.Draw(camera, true, 3);
    EXPECT_EQ(pass.Result(), transparent);
    EXPECT_TRUE(pass.scene.renderer->ScratchCanvases().canvases.empty());
    EXPECT_TRUE(pass.scene.renderer->ScratchCanvases().renderBuffers.empty());
    // After a cancel, the active canvas's texture must be bound on unit 0 again.
    EXPECT_EQ(pendrel::test::BoundTexture(GL_TEXTURE0, GL_TEXTURE_2D),
              pass.scene.surface->ActiveCanvas()->TextureName());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// A colour unlike any step pixel, so a buffer the lens step left alone can be told apart.
constexpr RGBA8 kLensGroupBufferMark{10, 20, 30, 40};

// Clears the buffer to the mark through a temporary framebuffer, then restores the caller's
// framebuffer binding and deletes the temporary one.
void MarkLensGroupBuffer(const std::shared_ptr<zytl::gl::ZyRenderBuffer>& buffer) {
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffer->name);
  glClearColor(kLensGroupBufferMark[0] / 255.0f, kLensGroupBufferMark[1] / 255.0f, kLensGroupBufferMark[2] / 255.0f, kLensGroupBufferMark[3] / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The clear colour is left as transparent black, not as whatever it was before.
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  glDeleteFramebuffers(1, &fb);
}

// Copies the render buffer into a new texture with a blit and reads the texture back; a blit out
// of a multisample buffer needs equal rectangles, as both are here.
std::vector<RGBA8> LensGroupResolvedPixels(const std::shared_ptr<zytl::gl::ZyRenderBuffer>& buffer) {
  auto texture = pendrel::test::MakeTextureRGBA8(
      std::vector<RGBA8>(static_cast<size_t>(buffer->width) * buffer->height, RGBA8{0, 0, 0, 0}), buffer->width,
      buffer->height);
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  GLuint fbs[2] = {0, 0};
  glGenFramebuffers(2, fbs);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbs[0]);
  glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffer->name);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbs[1]);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->name, 0);
  glBlitFramebuffer(0, 0, buffer->width, buffer->height, 0, 0, buffer->width, buffer->height, GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  // Binding GL_FRAMEBUFFER restores the saved binding for both the read and the draw target.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  glDeleteFramebuffers(2, fbs);
  return pendrel::test::ReadTextureRGBA8(texture->name, buffer->width, buffer->height);
}

// The lens step on its own: with the lens on, the lensed picture (left in
// the back canvas) is copied into the multisample buffer and the group's
// depth map cleared; with it off, neither happens.
TEST(DepthOfFieldGroupPass, TheLensStepCopiesIntoTheBufferAndClearsTheDepthMapOnlyWhenTheLensRan) {
  // The four rows cover each pairing of lens on or off with a buffer present or absent.
  struct Row {
    const char* name;
    bool lensOn;
    bool withBuffer;
  } rows[] = {{"lens and buffer", true, true},
              {"lens only", true, false},
              {"buffer without lens", false, true},
              {"neither", false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LensGroupPass pass(EyeDistanceOf(ZeroRadiusDepth()));
    pass.scene.renderer->Settings().depthOfField = row.lensOn;
    // A layer's depth in the map, nearer than far.
    pass.scene.surface->Detach(false);
    pass.depthMap->RenderLayerDepth(*pass.scene.renderer, pass.lists[0], LensCamera(1.0f));
    pass.scene.surface->AttachActiveCanvas();
    // The depth at pixel (8, 8), counted row by row.
    const float before = pendrel::test::depth::DepthOf(pass.depthMap->FrontLayer()->Texture())[8 * kLensWidth + 8];
    // The depth must start below 1.0, or a clear to 1.0 could not be seen.
    ASSERT_LT(before, 1.0f);
    std::shared_ptr<zytl::gl::ZyRenderBuffer> buffer;
    if (row.withBuffer) {
      buffer = pass.scene.renderer->GetResourcePool()->GetRenderBuffer(kLensWidth, kLensHeight, GL_RGBA8, 1, 1);
      ASSERT_TRUE(buffer);
      // With no lens, the mark must survive; with the lens, the step must replace it.
      MarkLensGroupBuffer(buffer);
    }
    // As the group draw leaves it: the group's picture in the back canvas,
    // the own canvas empty.
    pass.scene.surface->AttachCanvas(CanvasOfTexture(
        pendrel::test::MakeTextureRGBA8(LensStepPixels(), kLensWidth, kLensHeight), kLensWidth, kLensHeight));
    auto own = CanvasOfTexture(
        pendrel::test::MakeTextureRGBA8(std::vector<RGBA8>(static_cast<size_t>(kLensWidth) * kLensHeight), kLensWidth,
                                        kLensHeight),
        kLensWidth, kLensHeight);
    const auto camera = LensCamera(BlurAmountFor(5.5, EyeDistanceOf(2500.0)));
    // Quality 2, with the active canvas as the back canvas holding the group's picture and own as
    // the empty canvas.
    pass.scene.renderer->ApplyGroupLensPass(*pass.scene.surface, 2, pass.lists, {0, 0}, camera,
                                            pass.scene.surface->ActiveCanvas(), pass.depthMap, own, buffer, nullptr);
    const float after = pendrel::test::depth::DepthOf(pass.depthMap->FrontLayer()->Texture())[8 * kLensWidth + 8];
    // The depth map counts as cleared when (8, 8) reads 1.0, and it must be cleared only in the
    // rows where the lens ran.
    EXPECT_EQ(after == 1.0f, row.lensOn) << "cleared only after the lens";
    if (buffer) {
      const auto resolved = LensGroupResolvedPixels(buffer);
      const auto want = LensStepPixels();
      for (int y : {0, 8, 15})
        for (int x : {0, 20, 31, 32, 40, 63}) {
          // The group is in focus, so with the lens on the buffer holds the step unchanged.
          const RGBA8 expected = row.lensOn ? want[static_cast<size_t>(y) * kLensWidth + x] : kLensGroupBufferMark;
          EXPECT_TRUE(pendrel::test::layerdraw::NearPixel(resolved[static_cast<size_t>(y) * kLensWidth + x],
                                                          expected, 1))
              << x << "," << y;
        }
      GLint program = -1;
      glGetIntegerv(GL_CURRENT_PROGRAM, &program);
      // After the copy no program is left bound and the surface's framebuffer is bound again.
      EXPECT_EQ(program, 0);
      EXPECT_EQ(pendrel::test::FramebufferBinding(), pass.scene.surface->FrameBuffer()->Name());
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

}  // namespace
