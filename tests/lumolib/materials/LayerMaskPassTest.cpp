/*
 * Checks the layer mask pass, which scales a 64 by 64 content canvas by the coverage of a layer's
 * masks. RectCompositor replaces the renderer's mask compositor: it draws each mask's bounding
 * rectangle into the back canvas alpha with max blending and records which masks it received. The
 * fixture installs it, binds the surface and swaps in a gradient content canvas. Each test calls
 * Run, then compares every pixel of the current canvas with the content scaled by the expected
 * coverage. Stage records, kept in the renderer's layer material cache, let one render store a
 * partial mask or masked content and a later one resume from it.
 */
#include <GL/glew.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/masks/BezierPath.h"
#include "modules/lumo/lumolib/masks/MaskCompositor.h"
#include "modules/lumo/lumolib/masks/MaskData.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/LayerMaskPass.h"
#include "modules/lumo/lumolib/materials/LayerMaterialCache.h"
#include "modules/lumo/lumolib/materials/LayerStage.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "siblings/project/layers/AssetLayer.h"
#include "tests/lumolib/materials/LayerDrawFixtures.h"

namespace {

namespace lumo = kavo::lumo::lib;
using lumo::CanvasPtr;
using pendrel::test::RGBA8;
using namespace pendrel::test::layerdraw;

// Side in pixels of the content canvas and of the area the pass renders; every pixel loop and
// readback uses it too.
constexpr int kMaskSide = 64;

// Gives each pixel its own colour so a shifted or flipped result shows: (0,0) is (40, 200, 0, 255)
// and (10,20) is (70, 140, 90, 255). Across 0..63 the first two channels stay within 40..229 and
// 11..200, so no byte wraps, and alpha is always opaque so coverage scales it directly.
RGBA8 MaskContentTexel(int x, int y) {
  return {static_cast<uint8_t>(40 + x * 3), static_cast<uint8_t>(200 - y * 3), static_cast<uint8_t>((x * 7 + y) % 256),
          255};
}

// Pixel rectangle with inclusive x0, y0 and exclusive x1, y1, as Holds tests integer pixel
// coordinates; {10, 20, 40, 50} covers 30 by 30 pixels.
struct PixelRect {
  int x0, y0, x1, y1;
  bool Holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// A mask whose outline is `r`, straight-sided.
std::shared_ptr<lumo::MaskData> RectMask(const PixelRect& r, bool visible = true, int32_t blendMode = 2,
                                         bool closed = true, bool curves = true) {
  // Each of the four curves puts both control points of one end on a corner and both of the other
  // end on the next corner, so every edge is straight. Corner i joins corner (i + 1) % 4, which
  // closes the outline back at (x0, y0). With curves false the outline stays empty.
  std::vector<lumo::BezierCurvePtr> outline;
  if (curves) {
    using P = lumo::BezierCurve::Point2;
    const P c[4] = {P(float(r.x0), float(r.y0)), P(float(r.x1), float(r.y0)), P(float(r.x1), float(r.y1)),
                    P(float(r.x0), float(r.y1))};
    for (int i = 0; i < 4; ++i) {
      auto curve = std::make_shared<lumo::BezierCurve>();
      curve->p0 = curve->p1 = c[i];
      curve->p2 = curve->p3 = c[(i + 1) % 4];
      outline.push_back(curve);
    }
  }
  auto path = std::make_shared<lumo::BezierPath>(std::move(outline), 0.0f, 0.5f, closed);
  // Only visibility and blend mode vary between callers. With the defaults (visible, blend mode 2,
  // closed, with curves) the mask takes part, and the first test shows that changing any one of
  // these leaves it out.
  return std::make_shared<lumo::MaskData>(path, false, visible, blendMode, 0, 0.0f, 1.0f, 0.5f);
}

// masks[m][s]: mask m at sample s.
std::shared_ptr<lumo::MaskDataList> MaskListOf(const std::vector<std::vector<std::shared_ptr<lumo::MaskData>>>& masks) {
  // Each inner vector becomes one mask. Its samples are appended to entries, tagged with their
  // sample number, and maskEntryIndices gets their positions in entries. For example {{A}, {B, C}}
  // gives entries A/0, B/0, C/1 and indices {{0}, {1, 2}}.
  auto list = lumo::CreateMaskDataList();
  for (const auto& samples : masks) {
    std::vector<size_t> indices;
    for (const auto& data : samples) {
      indices.push_back(list->entries.size());
      // indices.size() - 1 is the number of the sample just recorded, counting from 0 within this
      // mask.
      list->entries.push_back({data, indices.size() - 1});
    }
    list->maskEntryIndices.push_back(indices);
  }
  list->built = true;
  return list;
}

// Writes the coverage of the mask outline's bounding rectangle into the back
// canvas's alpha (the largest value wins), as the compositor combines added
// masks; records which masks it was handed.
class RectCompositor : public lumo::MaskCompositor {
 public:
  // The weighted copy is the real compositor's; the distance textures are
  // never sampled here.
  explicit RectCompositor(const std::shared_ptr<lumo::MaskCompositor>& real)
      : lumo::MaskCompositor(UnusedTexture(), UnusedTexture(), MakersOf(real)) {}
  // A 1 by 1 transparent texture, enough to construct the base class.
  static std::shared_ptr<zytl::gl::ZyTexture> UnusedTexture() {
    const uint8_t texel[4] = {0, 0, 0, 0};
    return std::make_shared<zytl::gl::ZyTexture>(GL_RGBA, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4, texel, GL_NEAREST);
  }
  // Each maker calls into the real compositor, whose shared pointer the lambdas capture, so the
  // real compositor lives as long as these makers.
  static ProgramMakers MakersOf(const std::shared_ptr<lumo::MaskCompositor>& real) {
    ProgramMakers makers;
    makers.interior = [real] { return real->Interior(); };
    makers.combine = [real] { return real->Combiner(); };
    makers.scale = [real] { return real->Scale(); };
    return makers;
  }
  // Ignores the vertex buffer, the integer argument and the resource pool. The mask pointer is
  // recorded before drawing so tests can compare it with the list's entries.
  void Composite(const std::shared_ptr<lumo::MaskData>& mask, const std::shared_ptr<zytl::gl::ZyVertexBufferObject>&,
                 lumo::ShaderState& state, lumo::CanvasSurface& surface, int32_t, lumo::ResourcePool&) override {
    composited.push_back(mask.get());
    // The box comes from each curve's p0 only. For RectMask outlines these are exactly the four
    // corners, so {10, 20, 40, 50} gives x 10..40 and y 20..50.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const auto& c : mask->path->curves) {
      x0 = std::min(x0, c->p0.x), y0 = std::min(y0, c->p0.y);
      x1 = std::max(x1, c->p0.x), y1 = std::max(y1, c->p0.y);
    }
    const lumo::Canvas& back = *surface.BackCanvas();
    // Projection built from the back canvas's logical size and its pixel size, so the box corners
    // are given in canvas units.
    const auto matrix = zytl::gl::PixelOrthoMatrix(int32_t(back.width), int32_t(back.height),
                                                   int32_t(back.pixelWidth), int32_t(back.pixelHeight), 1.0f);
    state.UseTableProgram(16, matrix, 0, 0);
    // Four vertices of six floats in strip order top-left, top-right, bottom-left, bottom-right,
    // so the two triangles fill the box; the trailing 0, 0, 0, 1 puts full coverage in alpha only.
    const float v[24] = {x0, y0, 0, 0, 0, 1, x1, y0, 0, 0, 0, 1, x0, y1, 0, 0, 0, 1, x1, y1, 0, 0, 0, 1};
    glEnable(GL_BLEND);
    // Max blending keeps the larger alpha where masks overlap instead of adding past 1.
    glBlendEquation(GL_MAX);
    zytl::gl::DrawColoredArrays(v, 4, GL_TRIANGLE_STRIP);
    // Puts the blend equation and function back and disables blending, leaving the resting blend
    // state that RestingMaskState checks after the pass.
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_BLEND);
    state.Release();
  }
  // Masks handed to Composite, in call order; Run empties it before each pass.
  std::vector<const lumo::MaskData*> composited;
};

class LayerMaskPassTest : public ::testing::Test {
 protected:
  // The compositor must wrap the renderer's own compositor before replacing it, so that it borrows
  // the original programs. The surface is bound before the content canvas is swapped in.
  void SetUp() override {
    pendrel::test::ResetGLState();
    compositor_ = std::make_shared<RectCompositor>(renderer_->GetMaskCompositor());
    renderer_->SetMaskCompositor(compositor_);
    surface_->Bind();
    ResetContent();
  }
  void TearDown() override { pendrel::test::ResetGLState(); }

  // Swaps a fresh gradient canvas in as the current canvas; tests that render twice call it again
  // so the second pass starts from unmasked content.
  void ResetContent() {
    surface_->SwapWithCanvas(CanvasOf(TextureOf(PixelsOf(kMaskSide, kMaskSide, MaskContentTexel), kMaskSide,
                                                kMaskSide),
                                      kMaskSide, kMaskSide));
  }

  // Returns the pass's code: 0 when it finishes and 2 when the renderer cancels it.
  int32_t Run(const std::shared_ptr<lumo::MaskDataList>& masks, lumo::LayerStageRecord* stage = nullptr,
              int32_t quality = 2) {
    compositor_->composited.clear();
    return lumo::RenderLayerMasks(masks, *renderer_, kMaskSide, kMaskSide, quality, stage);
  }

  std::vector<RGBA8> Current() {
    return pendrel::test::ReadTextureRGBA8(surface_->CurrentCanvas()->TextureName(), kMaskSide, kMaskSide);
  }

  // The content scaled by `coverage(x, y)` (0..1) in every channel.
  template <class F>
  void ExpectMaskedContent(const std::vector<RGBA8>& pixels, F coverage) {
    // Every channel, alpha too, is multiplied by the coverage k, so the expected pixel is the
    // premultiplied content: with k 0.5, pixel (10,20) expects about half of (70, 140, 90, 255).
    // ASSERT stops at the first mismatch and reports its position and both alphas.
    for (int y = 0; y < kMaskSide; ++y) {
      for (int x = 0; x < kMaskSide; ++x) {
        const RGBA8 c = MaskContentTexel(x, y);
        const double k = coverage(x, y);
        const RGBA8 expected = {ToByte(c[0] / 255.0 * k), ToByte(c[1] / 255.0 * k), ToByte(c[2] / 255.0 * k),
                                ToByte(c[3] / 255.0 * k)};
        ASSERT_TRUE(NearPixel(pixels[static_cast<size_t>(y) * kMaskSide + x], expected))
            << x << "," << y << ": alpha " << int(pixels[static_cast<size_t>(y) * kMaskSide + x][3]) << " vs "
            << int(expected[3]);
      }
    }
  }

  // True when no program is in use, blending is at rest and texture unit 0 holds the active
  // canvas's texture, which is the state the pass must leave behind.
  bool RestingMaskState() {
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return RestingBlendState() && program == 0 &&
           pendrel::test::BoundTexture(GL_TEXTURE0, GL_TEXTURE_2D) == surface_->ActiveCanvas()->TextureName();
  }

  // The layer material cache with a record for the renderer's settings.
  lumo::LayerMaterialCache& EditingCache() {
    // Enabling the cache and starting an edit at partial masks, index 1, for layer_ gives the
    // renderer's settings a record, which the stage tests read back through cache.Record.
    lumo::LayerMaterialCache& cache = *renderer_->GetCanvasCache()->GetLayerMaterialCache();
    cache.SetEnabled(true);
    lumo::LayerStagePosition edit;
    edit.stage = lumo::LayerStage_PartialMasks;
    edit.index = 1;
    edit.layer = layer_;
    cache.BeginEditing(renderer_->Settings(), edit);
    return cache;
  }

  // renderer_ is declared first because surface_ is taken from it during member initialisation.
  std::shared_ptr<AbortingRenderer> renderer_ = MakeAbortingRenderer(kMaskSide);
  std::shared_ptr<lumo::CanvasSurface> surface_ = renderer_->Surface();
  std::shared_ptr<RectCompositor> compositor_;
  std::shared_ptr<kavo::project::AssetLayer> layer_ =
      std::make_shared<kavo::project::AssetLayer>(zytl::ZyID(9, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}), L"Masked",
                                                  nullptr, 0, 100);
};

// Each case gives a reason for no mask to take part: no list, an empty list, an invisible mask,
// blend mode 0, an open outline, no curves, or three such masks at once. Every case must answer 0,
// composite nothing, keep the same content texture and leave its pixels at full coverage.
TEST_F(LayerMaskPassTest, MasksThatTakeNoPartLeaveTheContentUntouched) {
  const PixelRect r{8, 8, 40, 40};
  struct Case {
    const char* name;
    std::shared_ptr<lumo::MaskDataList> masks;
  } cases[] = {
      {"no mask list", nullptr},
      {"no masks", lumo::CreateMaskDataList()},
      {"invisible", MaskListOf({{RectMask(r, false)}})},
      {"blend mode 0", MaskListOf({{RectMask(r, true, 0)}})},
      {"open outline", MaskListOf({{RectMask(r, true, 2, false)}})},
      {"no curves", MaskListOf({{RectMask(r, true, 2, true, false)}})},
      {"all of them", MaskListOf({{RectMask(r, false)}, {RectMask(r, true, 0)}, {RectMask(r, true, 2, false)}})},
  };
  // The cases share one content canvas; since none may change it, each compares against the same
  // texture.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const unsigned content = surface_->CurrentCanvas()->TextureName();
    EXPECT_EQ(Run(c.masks), 0);
    EXPECT_TRUE(compositor_->composited.empty());
    EXPECT_EQ(surface_->CurrentCanvas()->TextureName(), content);
    ExpectMaskedContent(Current(), [](int, int) { return 1.0; });
  }
}

// One sample of one mask gives one composite, full content inside the 30 by 30 rectangle and none
// outside, with the GL state back at rest.
TEST_F(LayerMaskPassTest, ARectangleKeepsTheContentInsideOnly) {
  const PixelRect r{10, 20, 40, 50};
  EXPECT_EQ(Run(MaskListOf({{RectMask(r)}})), 0);
  EXPECT_EQ(compositor_->composited.size(), 1u);
  EXPECT_TRUE(RestingMaskState());
  ExpectMaskedContent(Current(), [&](int x, int y) { return r.Holds(x, y) ? 1.0 : 0.0; });
}

// A layer without masks leaves the back canvas as it was; the next layer's
// masks still start on a cleared one, whatever an earlier picture left there.
TEST_F(LayerMaskPassTest, MasksAfterALayerWithoutStartOnAClearedCanvas) {
  const PixelRect r{10, 20, 40, 50};
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);  // an earlier picture, opaque, in the back canvas
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  // The empty list returns 0 and leaves the content whole, with the white still in the back
  // canvas.
  EXPECT_EQ(Run(lumo::CreateMaskDataList()), 0);
  ExpectMaskedContent(Current(), [](int, int) { return 1.0; });
  // If the white were kept, coverage would be 1 everywhere; seeing only the rectangle shows the
  // pass cleared the back canvas before compositing.
  EXPECT_EQ(Run(MaskListOf({{RectMask(r)}})), 0);
  EXPECT_TRUE(RestingMaskState());
  ExpectMaskedContent(Current(), [&](int x, int y) { return r.Holds(x, y) ? 1.0 : 0.0; });
}

// Each sample's mask counts 1/2: where one sample covers, half the content.
// The sample target is cleared to transparent black whatever clear colour
// was left set.
TEST_F(LayerMaskPassTest, TwoSamplesGiveHalfTheContentWhereOneCovers) {
  // a covers x 0..31 and b covers x 16..47. Expected coverage is therefore 0.5 for x below 16, 1
  // for 16..31, 0.5 for 32..47 and 0 from 48, at every y.
  const PixelRect a{0, 0, 32, 64}, b{16, 0, 48, 64};
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(Run(MaskListOf({{RectMask(a), RectMask(b)}})), 0);
  EXPECT_EQ(compositor_->composited.size(), 2u);
  EXPECT_TRUE(RestingMaskState());
  ExpectMaskedContent(Current(), [&](int x, int y) { return (a.Holds(x, y) ? 0.5 : 0.0) + (b.Holds(x, y) ? 0.5 : 0.0); });
}

// Stored after the second mask, the partial mask lets the next render start
// at the third mask, on a copy of it.
TEST_F(LayerMaskPassTest, StoredPartialMaskResumesAtTheNextMask) {
  // The session is opened before the run because stores without a record keep nothing.
  lumo::LayerMaterialCache& cache = EditingCache();
  const PixelRect a{0, 0, 16, 64}, b{16, 0, 24, 32}, c{40, 40, 60, 60};
  const auto masks = MaskListOf({{RectMask(a)}, {RectMask(b)}, {RectMask(c)}});
  // Index 1 names the second mask, whose accumulated result is the partial mask to keep.
  lumo::LayerStageRecord store;
  store.store.stage = lumo::LayerStage_PartialMasks;
  store.store.index = 1;
  EXPECT_EQ(Run(masks, &store), 0);
  // The storing run still composites all three masks.
  EXPECT_EQ(compositor_->composited.size(), 3u);
  const lumo::LayerStageRecord* record = cache.Record(renderer_->Settings());
  ASSERT_TRUE(record && record->partialMaskCanvas && record->partialMaskCanvas->canvas);
  ASSERT_TRUE(record->maskedCanvas && record->maskedCanvas->canvas);
  const lumo::Canvas& partial = *record->partialMaskCanvas->canvas;
  const std::vector<RGBA8> stored =
      pendrel::test::ReadTextureRGBA8(partial.TextureName(), partial.texture->width, partial.texture->height);
  // Sampled every third pixel: stored alpha is 255 inside a or b and 0 elsewhere, including inside
  // c, since the third mask came after the store.
  for (int y = 0; y < kMaskSide; y += 3)
    for (int x = 0; x < kMaskSide; x += 3)
      ASSERT_EQ(stored[static_cast<size_t>(y) * partial.texture->width + x][3],
                a.Holds(x, y) || b.Holds(x, y) ? 255 : 0)
          << x << "," << y;

  // Content restored so the resumed pass masks the gradient afresh.
  ResetContent();
  lumo::LayerStageRecord resume;
  resume.resume.stage = lumo::LayerStage_PartialMasks;
  resume.resume.index = 1;
  // Resumes from the same stored canvas item the first run recorded.
  resume.partialMaskCanvas = record->partialMaskCanvas;
  const unsigned storedTexture = partial.TextureName();
  EXPECT_EQ(Run(masks, &resume), 0);
  // On resume only entries[2], the third mask, is composited.
  ASSERT_EQ(compositor_->composited.size(), 1u);
  EXPECT_EQ(compositor_->composited[0], masks->entries[2].data.get());
  // Drawn on a copy: the stored mask is as it was.
  EXPECT_NE(surface_->BackCanvas()->TextureName(), storedTexture);
  // Pixel (45, 45) lies inside c, so a stored alpha still at 0 there shows the third mask went
  // into the copy alone.
  EXPECT_EQ(pendrel::test::ReadTextureRGBA8(storedTexture, partial.texture->width, partial.texture->height)[45 * partial.texture->width + 45][3], 0);
  // The final coverage is the union of all three rectangles, with a and b coming from the stored
  // partial mask.
  ExpectMaskedContent(Current(), [&](int x, int y) { return a.Holds(x, y) || b.Holds(x, y) || c.Holds(x, y) ? 1.0 : 0.0; });
}

// Resuming after the masks copies the stored masked content at full quality,
// whatever quality was asked, and composites nothing.
TEST_F(LayerMaskPassTest, ResumeAfterTheMasksCopiesTheMaskedContentAtQuality3) {
  // A uniform colour that masking the gradient cannot produce, so finding it in the result shows
  // the stored canvas was copied.
  const auto stored = CanvasOf(TextureOf(std::vector<RGBA8>(kMaskSide * kMaskSide, RGBA8{9, 99, 199, 255}),
                                         kMaskSide, kMaskSide),
                               kMaskSide, kMaskSide);
  lumo::LayerStageRecord resume;
  resume.resume.stage = lumo::LayerStage_Masked;
  // Only the masked canvas item is set; this stage needs no partial mask.
  resume.maskedCanvas = std::make_shared<lumo::CanvasCacheItem>();
  resume.maskedCanvas->canvas = stored;
  // Quality 1 is asked for, yet the active canvas comes out 64 by 64 pixels.
  EXPECT_EQ(Run(MaskListOf({{RectMask({0, 0, 8, 8})}}), &resume, 1), 0);
  EXPECT_TRUE(compositor_->composited.empty());
  const lumo::Canvas& active = *surface_->ActiveCanvas();
  EXPECT_EQ(active.PixelWidth(), static_cast<uint32_t>(kMaskSide));
  EXPECT_EQ(active.PixelHeight(), static_cast<uint32_t>(kMaskSide));
  const std::vector<RGBA8> pixels = Current();
  // The first and last pixels match the stored colour, although the mask covers only 8 by 8 at one
  // corner.
  EXPECT_EQ(pixels[0], (RGBA8{9, 99, 199, 255}));
  EXPECT_EQ(pixels[kMaskSide * kMaskSide - 1], (RGBA8{9, 99, 199, 255}));
}

// With more than one sample the stage record is neither read nor written.
TEST_F(LayerMaskPassTest, TwoSamplesStoreNothingAndResumeNothing) {
  lumo::LayerMaterialCache& cache = EditingCache();
  const PixelRect a{0, 0, 32, 64}, b{16, 0, 48, 64};
  lumo::LayerStageRecord stage;
  // Store and resume both point at partial masks, index 0, and an opaque black partial canvas is
  // offered.
  stage.store.stage = lumo::LayerStage_PartialMasks;
  stage.store.index = 0;
  stage.resume.stage = lumo::LayerStage_PartialMasks;
  stage.resume.index = 0;
  stage.partialMaskCanvas = std::make_shared<lumo::CanvasCacheItem>();
  stage.partialMaskCanvas->canvas = CanvasOf(TextureOf(std::vector<RGBA8>(kMaskSide * kMaskSide, RGBA8{0, 0, 0, 255}),
                                                       kMaskSide, kMaskSide),
                                             kMaskSide, kMaskSide);
  // Both samples are composited, so the run did not resume.
  EXPECT_EQ(Run(MaskListOf({{RectMask(a), RectMask(b)}}), &stage), 0);
  EXPECT_EQ(compositor_->composited.size(), 2u);
  const lumo::LayerStageRecord* record = cache.Record(renderer_->Settings());
  ASSERT_TRUE(record);
  // Neither a partial mask nor masked content was written to the cache record.
  EXPECT_FALSE(record->partialMaskCanvas && record->partialMaskCanvas->canvas);
  EXPECT_FALSE(record->maskedCanvas && record->maskedCanvas->canvas);
  // The half coverage is the same result as the two-sample test without a stage record.
  ExpectMaskedContent(Current(), [&](int x, int y) { return (a.Holds(x, y) ? 0.5 : 0.0) + (b.Holds(x, y) ? 0.5 : 0.0); });
}

// For each abortFrom value the renderer's call counter is reset, and abortFrom is set back to -1
// after the run. The pass must answer 2 and the current canvas must keep the content texture.
TEST_F(LayerMaskPassTest, CancelledPassAnswers2AndLeavesTheContent) {
  const unsigned content = surface_->CurrentCanvas()->TextureName();
  for (const int abortFrom : {0, 1, 2}) {
    SCOPED_TRACE(abortFrom);
    renderer_->calls = 0;
    renderer_->abortFrom = abortFrom;
    EXPECT_EQ(Run(MaskListOf({{RectMask({4, 4, 20, 20})}, {RectMask({30, 30, 50, 50})}})), 2);
    renderer_->abortFrom = -1;
    EXPECT_EQ(surface_->CurrentCanvas()->TextureName(), content);
  }
}

}  // namespace
