// The placeholders of missing media drawn through a temporary project: the
// message's tokens, the red text placeholder and the transparent solid one,
// the renderer state around them, what a cancelled or sizeless request
// gives, and both placeholders inside a composition frame.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/MotionBlurRenderer.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/LayerMaterialCache.h"
#include "modules/lumo/lumolib/materials/MaterialFactory.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/CompositionAlone.h"
#include "modules/lumo/lumolib/renderer/Placeholders.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/text/LumoTextData.h"
#include "siblings/lumofactory/FontFactory.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/ChangeObserver.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "siblings/project/text/TextBox.h"
#include "siblings/project/text/TextToken.h"
#include "siblings/project/text/TextTokenFormat.h"
#include "tests/lumolib/materials/LayerDrawFixtures.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/support/Pixels.h"

namespace {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;
using pendrel::test::RGBA8;

// Every placeholder texture is expected at this offline size, and the pixel helpers below use it
// as the row stride.
const int kOfflineW = project::AbstractAsset::OfflineWidth();
const int kOfflineH = project::AbstractAsset::OfflineHeight();

// Writes the pixels as a PNG under $PENDREL_TEST_BINARY_DIR/test-artefacts, or ./test-artefacts
// when the variable is unset. The folder is created if needed, and the file is only kept for
// looking at; no check reads it back.
void KeepPlaceholderArtefact(const std::vector<RGBA8>& pixels, int width, int height, const char* name) {
  const char* dir = std::getenv("PENDREL_TEST_BINARY_DIR");
  const std::filesystem::path folder = std::filesystem::path(dir ? dir : ".") / "test-artefacts";
  std::filesystem::create_directories(folder);
  // The bytes are stored as they are and tagged premultiplied, so a transparent black pixel stays
  // transparent in the file.
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  // Vector row y becomes scan line y, so the first row read from GL is the image's top row; each
  // row is copied through its own scanLine pointer.
  for (int y = 0; y < height; ++y)
    std::copy(pixels.begin() + y * width, pixels.begin() + (y + 1) * width,
              reinterpret_cast<RGBA8*>(image.scanLine(y)));
  image.save(QString::fromStdString((folder / name).string()));
}

// Reads the whole texture at the width and height it records, row by row, one RGBA8 per texel.
std::vector<RGBA8> PlaceholderPixels(const std::shared_ptr<zytl::gl::ZyTexture>& texture) {
  return pendrel::test::ReadTextureRGBA8(texture->name, texture->width, texture->height);
}

// True for an empty vector too, so callers check the texture's size first.
bool PlaceholderAll(const std::vector<RGBA8>& pixels, const RGBA8& colour) {
  for (const RGBA8& p : pixels)
    if (p != colour) return false;
  return true;
}

// Pixels bright in all three channels: the white type.
int WhitishCount(const std::vector<RGBA8>& pixels) {
  // Alpha is not looked at, so white text over the opaque red background counts.
  int n = 0;
  for (const RGBA8& p : pixels)
    if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++n;
  return n;
}

// Leaves a red texture of the offline size in the pool's free list: a
// placeholder that is not drawn into shows it.
void DirtyThePool(lumo::Renderer& renderer) {
  // One opaque red texel per offline pixel, handed to the pool as the texture's first contents.
  const std::vector<RGBA8> red(static_cast<size_t>(kOfflineW) * kOfflineH, RGBA8{255, 0, 0, 255});
  // Exact size mode asks for a texture of exactly the offline size, the one a placeholder request
  // would take next. The only reference is this local pointer, and it is dropped on return.
  auto texture = renderer.GetResourcePool()->GetTexture(kOfflineW, kOfflineH, GL_RGBA, lumo::SizeMode_Exact, GL_RGBA,
                                                        GL_UNSIGNED_BYTE, 1, red.data());
  // A failed ASSERT here only leaves this helper; the calling test goes on.
  ASSERT_TRUE(texture);
}

// What a placeholder render must leave as it found it.
struct PlaceholderState {
  // Each field is read back by ExpectSame. The braced return in Of fills them in declaration
  // order, so a new field must go in the same place in both lists.
  int32_t renderPass;
  uint32_t backWidth, backHeight, backPixelWidth, backPixelHeight;
  int shutterAngle, shutterPhase, maxSamples;
  bool blurEnabled, blurAdaptive;
  size_t samples;
  bool cacheOn, layerCacheOn;
  float r, g, b, a;

  // A snapshot taken before a placeholder request and compared with one taken after it: render
  // pass, back canvas size, every motion blur member, both cache switches and the background
  // colour.
  static PlaceholderState Of(lumo::Renderer& renderer) {
    const lumo::Canvas& back = *renderer.Surface()->BackCanvas();
    const lumo::MotionBlurRenderer& blur = *renderer.MotionBlur();
    const auto& colour = renderer.Settings().backgroundColor;
    return {renderer.Settings().RenderPass(),
            back.Width(),
            back.Height(),
            back.PixelWidth(),
            back.PixelHeight(),
            blur.shutterAngle,
            blur.shutterPhase,
            blur.maxSamples,
            blur.enabled,
            blur.adaptive,
            blur.samples.size(),
            renderer.GetCanvasCache()->IsEnabled(),
            renderer.GetCanvasCache()->GetLayerMaterialCache()->IsEnabled(),
            colour.R(false),
            colour.G(false),
            colour.B(false),
            colour.A()};
  }
  // Floats go through EXPECT_FLOAT_EQ, which allows a few units of rounding, and the other fields
  // are compared exactly.
  void ExpectSame(const PlaceholderState& o) const {
    EXPECT_EQ(renderPass, o.renderPass);
    EXPECT_EQ(backWidth, o.backWidth);
    EXPECT_EQ(backHeight, o.backHeight);
    EXPECT_EQ(backPixelWidth, o.backPixelWidth);
    EXPECT_EQ(backPixelHeight, o.backPixelHeight);
    EXPECT_EQ(shutterAngle, o.shutterAngle);
    EXPECT_EQ(shutterPhase, o.shutterPhase);
    EXPECT_EQ(maxSamples, o.maxSamples);
    EXPECT_EQ(blurEnabled, o.blurEnabled);
    EXPECT_EQ(blurAdaptive, o.blurAdaptive);
    EXPECT_EQ(samples, o.samples);
    EXPECT_EQ(cacheOn, o.cacheOn);
    EXPECT_EQ(layerCacheOn, o.layerCacheOn);
    EXPECT_FLOAT_EQ(r, o.r);
    EXPECT_FLOAT_EQ(g, o.g);
    EXPECT_FLOAT_EQ(b, o.b);
    EXPECT_FLOAT_EQ(a, o.a);
  }
};

using PlaceholderRenderer = pendrel::test::layerdraw::AbortingRenderer;

// A renderer that can be stopped at its n-th question, with the system's
// fonts (Arial is Liberation Sans), a canvas cache and the GL members.
std::shared_ptr<PlaceholderRenderer> MakePlaceholderRenderer() {
  // A 64 x 64 surface, unlike the offline size, so a placeholder cannot simply reuse the surface's
  // own canvas size.
  kavo::lumo::LumoRendererOptions options;
  options.surfaceWidth = 64;
  options.surfaceHeight = 64;
  // One pool is shared by the resource manager and the renderer, so the textures DirtyThePool
  // frees are the ones the renderer's requests draw from.
  auto pool = std::make_shared<lumo::ResourcePool>(options.poolLimitBytes, options.poolFreeCapBytes,
                                                   options.poolMinimumSize);
  auto manager = std::make_shared<lumo::ResourceManager>(options.cacheBudgetBytes, nullptr, pool);
  auto renderer = std::make_shared<PlaceholderRenderer>(manager, pool, options.settings);
  auto cache = std::make_shared<lumo::CanvasCache>();
  // The cache is registered with the manager before the renderer takes it, and the GL members are
  // created last, once the text data and cache are in place.
  cache->RegisterWith(manager);
  renderer->SetCanvasCache(std::move(cache));
  renderer->SetTextData(std::make_shared<kavo::lumo::LumoTextData>(kavo::lumo::CreateFreeTypeFont()));
  kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
  return renderer;
}

class PlaceholdersTest : public ::testing::Test {
 protected:
  // gtest builds a fresh fixture for each test, so renderer_ is new here; GL state is reset before
  // anything touches it.
  void SetUp() override {
    pendrel::test::ResetGLState();
    // A state unlike the one the placeholders draw with.
    renderer_->Settings().SetRenderPass(lumo::RenderPass_PlanarReflection);
    renderer_->Settings().backgroundColor = project::KavoColor(0.2f, 0.4f, 0.6f, 0.8f, false);
    lumo::MotionBlurRenderer blur;
    blur.shutterAngle = 180;
    blur.shutterPhase = -90;
    blur.maxSamples = 5;
    blur.enabled = true;
    blur.samples.resize(3);
    renderer_->SetMotionBlurRenderer(blur);
    renderer_->GetCanvasCache()->SetEnabled(true);
    // 50 x 40 at scale 1 is neither the surface's 64 x 64 nor the offline size, so resizing the
    // back canvas for the placeholder shows up in the snapshot.
    renderer_->Surface()->BackCanvas()->SetSize(50, 40, 1);
  }
  void TearDown() override { pendrel::test::ResetGLState(); }

  std::shared_ptr<PlaceholderRenderer> renderer_ = MakePlaceholderRenderer();
};

TEST(PlaceholderMessageTest, LineFeedsBecomeParagraphsBetweenCharacters) {
  // The box is observed so the test can tell that setting a message reports a change.
  project::TextBox box;
  auto observer = std::make_shared<project::ChangeObserver>();
  box.SetObserver(observer);
  const auto format = project::TextTokenFormat::Create(20, L"Arial");
  // Twice: the second message replaces the first.
  for (const std::wstring& message : {std::wstring(L"old\ntext\n"), std::wstring(L"abcdefg\nhijklmno")})
    lumo::SetPlaceholderMessage(box, message, format);
  // Only more than zero is required; the number of notifications per message is not fixed.
  EXPECT_GT(observer->NotificationCount(), 0);
  std::wstring kinds;
  std::wstring characters;
  std::shared_ptr<project::TextToken> previous;
  // Walks the token chain from its head and checks that each Previous link points back to the
  // token visited before; the first token must have none.
  for (auto token = box.Tokens(); token; token = token->Next()) {
    EXPECT_EQ(token->Previous(), previous);
    kinds += token->Kind() == project::TextTokenLineStart ? L'P' : L'c';
    if (token->Kind() == project::TextTokenCharacter) characters += token->Character();
    EXPECT_EQ(token->Format(), format);
    previous = token;
  }
  // One line-start token per line of "abcdefg\nhijklmno": P, 7 characters, P, 8 characters, 17 in
  // all. The newline itself gives no character token, and nothing is left of "old\ntext\n".
  EXPECT_EQ(kinds, L"PcccccccPcccccccc");
  EXPECT_EQ(characters, L"abcdefghijklmno");
  EXPECT_EQ(box.TokenCount(), 17u);
  // Text() rebuilds the newline from the second line-start token.
  EXPECT_EQ(box.Text(), L"abcdefg\nhijklmno");
}

TEST_F(PlaceholdersTest, SolidIsTransparentBlackKeptAndLeavesTheRendererAsItWas) {
  // A texture left red in the pool: if the solid took it and did not clear it, the pixel check
  // would see red.
  DirtyThePool(*renderer_);
  const PlaceholderState before = PlaceholderState::Of(*renderer_);
  const auto texture = renderer_->RenderPlaceholderSolid();
  ASSERT_TRUE(texture);
  // The solid is kept on the renderer, and the same pointer is returned.
  EXPECT_EQ(renderer_->PlaceholderTexture(), texture);
  EXPECT_EQ(texture->width, kOfflineW);
  EXPECT_EQ(texture->height, kOfflineH);
  EXPECT_TRUE(PlaceholderAll(PlaceholderPixels(texture), RGBA8{0, 0, 0, 0}));
  PlaceholderState::Of(*renderer_).ExpectSame(before);
  // Framebuffer 0 must be bound again afterwards, so later drawing is not sent into the
  // placeholder's texture.
  EXPECT_EQ(pendrel::test::FramebufferBinding(), 0u);
}

TEST_F(PlaceholdersTest, TextIsWhiteOverOpaqueRedAndLeavesTheRendererAsItWas) {
  DirtyThePool(*renderer_);
  const PlaceholderState before = PlaceholderState::Of(*renderer_);
  std::shared_ptr<zytl::gl::ZyTexture> texture;
  // The call fills the pointer passed in and returns a reference to that same variable, checked by
  // address.
  EXPECT_EQ(&renderer_->RenderPlaceholderText(texture, L"Offline\nmissing.mov"), &texture);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->width, kOfflineW);
  EXPECT_EQ(texture->height, kOfflineH);
  const std::vector<RGBA8> pixels = PlaceholderPixels(texture);
  KeepPlaceholderArtefact(pixels, kOfflineW, kOfflineH, "placeholder-text.png");
  // Red all round, away from the text.
  for (const int x : {0, 5, kOfflineW - 1})
    for (const int y : {0, kOfflineH - 1}) {
      // Checks the top and bottom rows at columns 0, 5 and the last. The second check takes row x
      // % kOfflineH, on the left edge when y is 0 and the right edge otherwise, which covers the
      // side edges at a few rows.
      EXPECT_EQ(pixels[static_cast<size_t>(y) * kOfflineW + x], (RGBA8{255, 0, 0, 255})) << x << "," << y;
      EXPECT_EQ(pixels[static_cast<size_t>(x % kOfflineH) * kOfflineW + (y ? kOfflineW - 1 : 0)],
                (RGBA8{255, 0, 0, 255}));
    }
  // ASSERT stops at the first pixel that is not opaque, so one bad texel gives one failure, not
  // thousands.
  for (const RGBA8& p : pixels) ASSERT_EQ(p[3], 255);
  // More than 50 near-white pixels shows that the text was drawn over the red, not just the
  // background.
  EXPECT_GT(WhitishCount(pixels), 50);
  PlaceholderState::Of(*renderer_).ExpectSame(before);
  // Unlike the solid, the text placeholder is not kept on the renderer.
  EXPECT_FALSE(renderer_->PlaceholderTexture());
  EXPECT_EQ(pendrel::test::FramebufferBinding(), 0u);
}

// Nothing drawn (no size, no material, a cancelled render): the texture has
// the placeholder's own colour, and an unfinished solid is not kept.
TEST_F(PlaceholdersTest, WhatCouldNotBeDrawnShowsThePlaceholderColour) {
  std::shared_ptr<zytl::gl::ZyTexture> text;
  // A 0 x 0 request still returns a texture, of 1 x 1, filled with the text placeholder's red.
  lumo::RenderPlaceholderTextAt(*renderer_, text, L"x", 0, 0);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->width, 1);
  EXPECT_EQ(text->height, 1);
  EXPECT_EQ(PlaceholderPixels(text), (std::vector<RGBA8>{{255, 0, 0, 255}}));
  // A zero width with height 7 also gives width 1, here transparent black.
  const auto solid = lumo::RenderPlaceholderSolidAt(*renderer_, 0, 7);
  ASSERT_TRUE(solid);
  EXPECT_EQ(solid->width, 1);
  EXPECT_EQ(PlaceholderPixels(solid), (std::vector<RGBA8>{{0, 0, 0, 0}}));
  // Drops any kept solid so the counted render below draws in full and does not return a kept one.
  renderer_->SetPlaceholderTexture(nullptr);

  // How often a finished solid asks whether to stop.
  renderer_->calls = 0;
  // calls counts every question the renderer is asked about stopping; a full solid render sets the
  // baseline.
  ASSERT_TRUE(renderer_->RenderPlaceholderSolid());
  const int calls = renderer_->calls;
  // More than 2 keeps calls - 1 apart from 0, so the two cancel points differ.
  ASSERT_GT(calls, 2);
  // Cancelled before the material, and at the render's last question.
  for (const int abortFrom : {0, calls - 1}) {
    // abortFrom 0 stops at the first question, and calls - 1 at the last question of a full
    // render.
    SCOPED_TRACE(abortFrom);
    renderer_->SetPlaceholderTexture(nullptr);
    // The pool is made red again before each request, so a texture left as it came from the pool
    // would show red.
    DirtyThePool(*renderer_);
    const PlaceholderState before = PlaceholderState::Of(*renderer_);
    renderer_->calls = 0;
    renderer_->abortFrom = abortFrom;
    // A cancelled solid is still returned, transparent black, but it is not kept.
    const auto unfinished = renderer_->RenderPlaceholderSolid();
    ASSERT_TRUE(unfinished);
    EXPECT_FALSE(renderer_->PlaceholderTexture());
    EXPECT_TRUE(PlaceholderAll(PlaceholderPixels(unfinished), RGBA8{0, 0, 0, 0}));
    DirtyThePool(*renderer_);
    // calls is reset so the text render meets the same abort point, counted from its own start; a
    // cancelled text is plain red with no type.
    renderer_->calls = 0;
    std::shared_ptr<zytl::gl::ZyTexture> message;
    renderer_->RenderPlaceholderText(message, L"cancelled");
    ASSERT_TRUE(message);
    EXPECT_TRUE(PlaceholderAll(PlaceholderPixels(message), RGBA8{255, 0, 0, 255}));
    // -1 turns aborting off again before the state check and the next iteration's requests.
    renderer_->abortFrom = -1;
    PlaceholderState::Of(*renderer_).ExpectSame(before);
  }
  // The next request draws it again, and keeps it.
  const auto again = renderer_->RenderPlaceholderSolid();
  // With aborting off, a full render keeps the solid again.
  EXPECT_EQ(renderer_->PlaceholderTexture(), again);
}

// A composition of the offline size whose only layer shows a media asset:
// offline, the frame shows the text placeholder; past the media's end, the
// solid one (nothing).
TEST_F(PlaceholdersTest, CompositionFramesShowThePlaceholdersOfMissingMedia) {
  project::testing::ProjectBuilder builder;
  renderer_->SetProject(builder.Get());
  // 10 frames of media under a 50-frame layer, so frames from 10 on lie past the media's end.
  const auto media = builder.Media(L"gone.mov", kOfflineW, kOfflineH, 25.0, 10, false);
  media->SetMediaAvailable(false);
  const auto composition = builder.Composition(L"Main", kOfflineW, kOfflineH, 25.0, 50);
  auto layer = project::AssetLayer::Create(L"gone", media, 0, 50);
  project::CreateLayerMaterialProperties(*layer->Properties());
  builder.Add(composition, layer);
  // A transparent background, the normal pass and default motion blur, so the frame shows only the
  // layer's placeholder.
  renderer_->Settings().backgroundColor = project::KavoColor(0.0f, 0.0f, 0.0f, 0.0f, false);
  renderer_->Settings().SetRenderPass(lumo::RenderPass_Normal);
  renderer_->SetMotionBlurRenderer(lumo::MotionBlurRenderer());

  // Builds a fresh composition material for frame index and renders it alone, passing 2. The
  // canvas texture can be larger than the canvas, so the top-left kOfflineW x kOfflineH pixels are
  // copied using the texture's width as the row stride.
  auto frame = [&](int32_t index) {
    auto material = std::dynamic_pointer_cast<lumo::CompositionLayerMaterial>(lumo::CreateCompositionMaterial(
        project::NewObjectID(), composition, builder.Get(), 25.0, index, 0, renderer_.get(), nullptr, {}));
    EXPECT_TRUE(material);
    // An empty result makes the size ASSERT below fail instead of indexing past the end.
    if (!material) return std::vector<RGBA8>();
    EXPECT_EQ(lumo::RenderCompositionMaterialAlone(material, *renderer_, 2), 0);
    const lumo::Canvas& shown = *renderer_->Surface()->CurrentCanvas();
    EXPECT_EQ(shown.Width(), static_cast<uint32_t>(kOfflineW));
    std::vector<RGBA8> all = pendrel::test::ReadTextureRGBA8(shown.TextureName(), shown.Texture()->width,
                                                             shown.Texture()->height);
    std::vector<RGBA8> pixels;
    for (int y = 0; y < kOfflineH; ++y)
      for (int x = 0; x < kOfflineW; ++x) pixels.push_back(all[static_cast<size_t>(y) * shown.Texture()->width + x]);
    return pixels;
  };

  const std::vector<RGBA8> offline = frame(3);
  KeepPlaceholderArtefact(offline, kOfflineW, kOfflineH, "placeholder-in-composition.png");
  ASSERT_EQ(offline.size(), static_cast<size_t>(kOfflineW) * kOfflineH);
  // Pixels 5 in from the top-left and bottom-right corners lie away from the text and must be the
  // opaque red.
  EXPECT_EQ(offline[static_cast<size_t>(5) * kOfflineW + 5], (RGBA8{255, 0, 0, 255}));
  EXPECT_EQ(offline[static_cast<size_t>(kOfflineH - 6) * kOfflineW + kOfflineW - 6], (RGBA8{255, 0, 0, 255}));
  // The message stands the right way up: in the frame's upper half (its
  // top row comes first).
  const size_t half = static_cast<size_t>(kOfflineH / 2) * kOfflineW;
  // half is the pixel count of the first kOfflineH / 2 rows. All the white type must be there,
  // with none below.
  EXPECT_GT(WhitishCount(std::vector<RGBA8>(offline.begin(), offline.begin() + half)), 50);
  EXPECT_EQ(WhitishCount(std::vector<RGBA8>(offline.begin() + half, offline.end())), 0);
  // The text placeholder shown in the frame is not kept on the renderer either.
  EXPECT_FALSE(renderer_->PlaceholderTexture());

  media->SetMediaAvailable(true);
  // Frame 20 is past the media's 10 frames, so the solid placeholder is drawn, and it is kept.
  const std::vector<RGBA8> outside = frame(20);
  EXPECT_TRUE(renderer_->PlaceholderTexture());
  EXPECT_TRUE(PlaceholderAll(outside, RGBA8{0, 0, 0, 0}));
}

}  // namespace
