/*
 * Checks the bracket a canvas surface puts around a blend draw. CompositeCanvas picks the render
 * target and binds the textures for a mode, the blend program draws the source, and BlitAndDraw
 * unbinds units 1 and 2 and makes unit 0 active again. Normal mode draws in place into the
 * destination's own texture with GL source-over blending. Multiply draws into a separate back
 * canvas, with the destination bound on unit 1 and the mask on unit 2. The fixture builds a ramp
 * destination, a uniform half-transparent source as the active canvas and a mask over the left
 * half, and pixels read back are compared with values worked out by hand.
 */
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "siblings/lumofactory/LumoBlendProgramSet.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"

namespace {

using kavo::lumo::LumoBlendProgramSet;
using kavo::lumo::lib::Canvas;
using kavo::lumo::lib::CanvasPtr;
using kavo::lumo::lib::CanvasSurface;
using pendrel::test::BoundTexture;
using pendrel::test::RGBA8;
using zytl::gl::ZyTexture;

// At 32 x 32 the ramp stays in byte range: x * 8 tops out at 248.
constexpr int kSize = 32;
constexpr int kNormal = LumoBlendProgramSet::kNormal;
constexpr int kMultiply = LumoBlendProgramSet::kMultiply;

// The current binding is saved and restored, so building a texture leaves the binding the tests
// check as it was. Each row is width * 4 bytes.
std::shared_ptr<ZyTexture> TextureOf(const std::vector<RGBA8>& pixels, int width, int height) {
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  auto texture = std::make_shared<ZyTexture>(GL_RGBA, width, height, GL_RGBA, GL_UNSIGNED_BYTE, width * 4,
                                             pixels.data(), GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  return texture;
}

// Opaque destination: a red and green ramp over constant blue.
RGBA8 DestinationTexel(int x, int y) {
  // At (7, 5) this gives (56, 40, 64, 255), the texel the untouched-destination check reads.
  return {static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 8), 64, 255};
}

const RGBA8 kSource = {100, 50, 0, 128};  // premultiplied, half transparent

CanvasPtr CanvasOf(std::shared_ptr<ZyTexture> texture, int size) {
  auto canvas = std::make_shared<Canvas>(std::move(texture));
  canvas->SetSize(static_cast<uint32_t>(size), static_cast<uint32_t>(size), 2);
  return canvas;
}

// Clamps to 0..1, then rounds to the nearest of 0..255.
uint8_t ToByte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// The two modes by hand, on 0..1 channels.
RGBA8 Expected(int mode, const RGBA8& s8, const RGBA8& d8) {
  double s[4], d[4], out[4];
  for (int i = 0; i < 4; ++i) {
    s[i] = s8[i] / 255.0;
    d[i] = d8[i] / 255.0;
  }
  if (mode == kNormal) {
    // Premultiplied source-over on all four channels. At (0, 0), blue is 64 * (1 - 128/255) =
    // 31.9, so 32, and alpha is 128 + 255 * 127/255 = 255.
    for (int i = 0; i < 4; ++i) out[i] = s[i] + d[i] * (1.0 - s[3]);
  } else {
    // Colour mixes the product with each side's part outside the other's coverage. The destination
    // is opaque, so the middle term is 0, and red at (0, 0) is 100 * 0 = 0.
    for (int i = 0; i < 3; ++i) out[i] = s[i] * d[i] + s[i] * (1.0 - d[3]) + d[i] * (1.0 - s[3]);
    // Alpha is the union of the two coverages; over this opaque destination it is 1.
    out[3] = s[3] + d[3] - s[3] * d[3];
  }
  return {ToByte(out[0]), ToByte(out[1]), ToByte(out[2]), ToByte(out[3])};
}

bool Near(const RGBA8& a, const RGBA8& b) {
  for (int i = 0; i < 4; ++i) {
    // Up to 2 units per channel are allowed between the GPU result and the double-precision
    // expectation.
    if (std::abs(int(a[i]) - int(b[i])) > 2) return false;
  }
  return true;
}

bool TextureEnabledOn(GLenum unit) {
  // The texture enable state is per unit, so the unit is switched to ask and then switched back,
  // leaving the active unit as the tests expect.
  const unsigned saved = pendrel::test::ActiveTextureUnit();
  glActiveTexture(unit);
  const bool enabled = glIsEnabled(GL_TEXTURE_2D);
  glActiveTexture(saved);
  return enabled;
}

class BlendBracketTest : public ::testing::Test {
 protected:
  // The first test calls this again for each case, so every round gets a fresh destination, source
  // and mask; GL state is reset first.
  void SetUp() override {
    pendrel::test::ResetGLState();
    std::vector<RGBA8> destination;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) destination.push_back(DestinationTexel(x, y));
    }
    destination_ = CanvasOf(TextureOf(destination, kSize, kSize), kSize);
    // The source is the current canvas.
    surface_->SwapWithCanvas(
        CanvasOf(TextureOf(std::vector<RGBA8>(kSize * kSize, kSource), kSize, kSize), kSize));
    // Mask alpha is 255 on the left half and 0 on the right, where the destination must come out
    // unchanged.
    std::vector<RGBA8> mask;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) mask.push_back({0, 0, 0, static_cast<uint8_t>(x < kSize / 2 ? 255 : 0)});
    }
    mask_ = CanvasOf(TextureOf(mask, kSize, kSize), kSize);
    // The surface is bound only after every texture is made.
    surface_->Bind();
  }
  void TearDown() override { pendrel::test::ResetGLState(); }

  // The blend program's draw of the source over the back canvas.
  void DrawSource(int mode, bool withMask) {
    const auto& back = *surface_->BackCanvas();
    // Maps a kSize square in pixels onto the back canvas's pixel size.
    const auto matrix = zytl::gl::PixelOrthoMatrix(kSize, kSize, static_cast<int32_t>(back.pixelWidth),
                                                   static_cast<int32_t>(back.pixelHeight), 1.0f);
    blend_->Use(mode, matrix.Data(), withMask);
    const float s = static_cast<float>(kSize);
    const float u = surface_->ActiveCanvas()->uExtent;
    const float v = surface_->ActiveCanvas()->vExtent;
    // Four vertices of x, y, u, v for a triangle strip. u and v run to the active canvas's uExtent
    // and vExtent rather than to 1.
    const float quad[16] = {0, 0, 0, 0, s, 0, u, 0, 0, s, 0, v, s, s, u, v};
    // In-place modes write straight into the destination, so GL blending with ONE,
    // ONE_MINUS_SRC_ALPHA does the source-over. Other modes mix in the program with blending off,
    // so their output replaces the back canvas's pixels.
    const bool inPlace = blend_->IsInPlace(1, mode);
    if (inPlace) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    zytl::gl::DrawTexturedArrays(quad, 4, GL_TRIANGLE_STRIP);
    if (inPlace) {
      glDisable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE);
    }
    glUseProgram(0);
  }

  std::vector<RGBA8> Back() {
    return pendrel::test::ReadTextureRGBA8(surface_->BackCanvas()->TextureName(), kSize, kSize);
  }

  // Declared before the members initialised from it, because members are built in declaration
  // order.
  std::shared_ptr<kavo::lumo::lib::Renderer> renderer_ = pendrel::test::MakeRendererWithGL(1000, kSize);
  std::shared_ptr<CanvasSurface> surface_ = renderer_->Surface();
  kavo::lumo::lib::ShaderState& state_ = *renderer_->ShaderStateRef();
  // Null if the renderer's quad programs are of another type, which the first test asserts
  // against.
  std::shared_ptr<LumoBlendProgramSet> blend_ =
      std::dynamic_pointer_cast<LumoBlendProgramSet>(renderer_->QuadBlendPrograms());
  CanvasPtr destination_;
  CanvasPtr mask_;
};

TEST_F(BlendBracketTest, BothModesOverAPatternGiveHandComputedPixels) {
  ASSERT_TRUE(blend_);
  struct Case {
    int mode;
    bool withMask;
  } cases[] = {{kNormal, false}, {kNormal, true}, {kMultiply, false}, {kMultiply, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.withMask ? " masked" : ""));
    // Needed because the in-place case draws into the destination itself.
    SetUp();  // a fresh destination each time
    const CanvasPtr mask = c.withMask ? mask_ : nullptr;
    const unsigned destinationTexture = destination_->TextureName();
    // Chooses the render target and binds the textures before anything is drawn; the checks below
    // read that state.
    surface_->CompositeCanvas(c.mode, destination_, kSize, kSize, 2, state_, *blend_, false, mask);
    const bool inPlace = c.mode == kNormal;
    if (inPlace) {
      // The destination itself is the render target.
      EXPECT_EQ(surface_->BackCanvas()->TextureName(), destinationTexture);
      // In place, the mask takes unit 1, and nothing is bound there without one.
      EXPECT_EQ(BoundTexture(GL_TEXTURE1, GL_TEXTURE_2D), c.withMask ? mask_->TextureName() : 0u);
    } else {
      // Otherwise the destination is bound and enabled on unit 1, and the mask takes unit 2.
      EXPECT_EQ(BoundTexture(GL_TEXTURE1, GL_TEXTURE_2D), destinationTexture);
      EXPECT_TRUE(TextureEnabledOn(GL_TEXTURE1));
      EXPECT_EQ(BoundTexture(GL_TEXTURE2, GL_TEXTURE_2D), c.withMask ? mask_->TextureName() : 0u);
      EXPECT_NE(surface_->BackCanvas()->TextureName(), destinationTexture);
    }
    // The source, the active canvas, is on unit 0 in every mode.
    EXPECT_EQ(BoundTexture(GL_TEXTURE0, GL_TEXTURE_2D), surface_->ActiveCanvas()->TextureName());

    DrawSource(c.mode, c.withMask);
    // Closes the bracket: units 1 and 2 must be empty, unit 1 disabled and unit 0 active again.
    surface_->BlitAndDraw(c.mode, *blend_, destination_, false, mask, false);
    EXPECT_EQ(BoundTexture(GL_TEXTURE1, GL_TEXTURE_2D), 0u);
    EXPECT_EQ(BoundTexture(GL_TEXTURE2, GL_TEXTURE_2D), 0u);
    EXPECT_FALSE(TextureEnabledOn(GL_TEXTURE1));
    EXPECT_EQ(pendrel::test::ActiveTextureUnit(), static_cast<unsigned>(GL_TEXTURE0));
    EXPECT_TRUE(surface_->IsCanvasTextureBound());

    const std::vector<RGBA8> result = Back();
    // Every third pixel each way covers both mask halves and the whole ramp.
    for (int y = 0; y < kSize; y += 3) {
      for (int x = 0; x < kSize; x += 3) {
        const RGBA8 d = DestinationTexel(x, y);
        // The right half of the mask has alpha 0, so those pixels keep the destination.
        const bool masked = c.withMask && x >= kSize / 2;
        const RGBA8 expected = masked ? d : Expected(c.mode, kSource, d);
        ASSERT_TRUE(Near(result[static_cast<size_t>(y) * kSize + x], expected))
            << x << "," << y << ": " << int(result[static_cast<size_t>(y) * kSize + x][0]) << " vs "
            << int(expected[0]);
      }
    }
    // Multiply wrote to another texture, so the destination's texel (7, 5) must still hold its
    // ramp value.
    if (!inPlace) {
      // The destination itself stays untouched.
      EXPECT_EQ(pendrel::test::ReadTextureRGBA8(destinationTexture, kSize, kSize)[5 * kSize + 7],
                DestinationTexel(7, 5));
    }
    // Closes this round before SetUp starts the next.
    surface_->Unbind(false);
  }
}

TEST_F(BlendBracketTest, SkipCopyLeavesTheBackCanvasAndOnlyBindsTheDestination) {
  // With the skip flag set, the patterned back canvas must keep its pattern instead of receiving a
  // copy of the destination.
  CanvasPtr patterned = CanvasOf(pendrel::test::MakePatternTexture(kSize, kSize), kSize);
  surface_->AttachCanvas(patterned);
  surface_->CompositeCanvas(kMultiply, destination_, kSize, kSize, 2, state_, *blend_, true, nullptr);
  EXPECT_EQ(Back(), pendrel::test::PatternPixels(kSize, kSize));
  EXPECT_EQ(BoundTexture(GL_TEXTURE1, GL_TEXTURE_2D), destination_->TextureName());
  EXPECT_EQ(pendrel::test::ActiveTextureUnit(), static_cast<unsigned>(GL_TEXTURE1));  // no mask: unit 1 stays
  surface_->BlitAndDraw(kMultiply, *blend_, destination_, false, nullptr, false);
  EXPECT_EQ(BoundTexture(GL_TEXTURE1, GL_TEXTURE_2D), 0u);
  EXPECT_EQ(pendrel::test::ActiveTextureUnit(), static_cast<unsigned>(GL_TEXTURE0));
}

TEST_F(BlendBracketTest, InPlaceWithTheDestinationAlreadyAttachedMakesNoAttachment) {
  // Shares the back canvas's texture, so the destination already counts as attached.
  auto sameTexture = std::make_shared<Canvas>(surface_->BackCanvas()->Texture());
  sameTexture->SetSize(20, 12, 1);
  surface_->BackCanvas()->Texture()->mipmapsValid = true;  // an attachment would clear it
  surface_->CompositeCanvas(kNormal, sameTexture, 20, 12, 1, state_, *blend_, false, nullptr);
  EXPECT_TRUE(surface_->BackCanvas()->Texture()->mipmapsValid);
  EXPECT_EQ(surface_->BackCanvas()->Width(), 20u);
  // Width 20 with a last argument of 1 gives a pixel width of 10, and the back canvas takes on
  // that size.
  EXPECT_EQ(surface_->BackCanvas()->PixelWidth(), 10u);
  // Only the texture is shared; the back canvas stays a different Canvas object.
  EXPECT_NE(surface_->BackCanvas(), sameTexture);
  surface_->BlitAndDraw(kNormal, *blend_, sameTexture, false, nullptr, false);
}

TEST_F(BlendBracketTest, BlitAndDrawKeepsOrDropsTheOverride) {
  for (bool keep : {true, false}) {
    // A fresh override canvas for each value of the keep flag.
    CanvasPtr override = CanvasOf(pendrel::test::MakePatternTexture(kSize, kSize), kSize);
    surface_->SetOverrideCanvas(override);
    surface_->CompositeCanvas(kMultiply, destination_, kSize, kSize, 2, state_, *blend_, true, nullptr);
    surface_->BlitAndDraw(kMultiply, *blend_, destination_, false, nullptr, keep);
    // keep true leaves the override in place; false clears it to null.
    EXPECT_EQ(surface_->OverrideCanvas(), keep ? override : nullptr);
    // Either way, unit 0 holds the active canvas afterwards.
    EXPECT_EQ(BoundTexture(GL_TEXTURE0, GL_TEXTURE_2D), surface_->ActiveCanvas()->TextureName());
  }
}

TEST_F(BlendBracketTest, ResolveIntoCanvasMakesAnOutputLikeTheBackCanvas) {
  // Sized 30 x 28 so that the output's size can be told apart from the destination's 32.
  surface_->BackCanvas()->SetSize(30, 28, 1);
  // Held so the test can check that the output receives this same texture.
  const auto drawn = surface_->BackCanvas()->Texture();
  surface_->CompositeCanvas(kMultiply, destination_, kSize, kSize, 2, state_, *blend_, true, nullptr);
  DrawSource(kMultiply, false);
  const std::vector<RGBA8> drawnPixels = Back();
  CanvasPtr output;
  // output starts null and is filled in, while the surface takes a new back texture.
  surface_->ResolveIntoCanvas(destination_, kMultiply, *blend_, false, nullptr, output);
  ASSERT_TRUE(output);
  EXPECT_EQ(output->Texture(), drawn);  // the drawn result is handed out
  EXPECT_EQ(output->Width(), 30u);
  const auto& back = *surface_->BackCanvas()->Texture();
  EXPECT_NE(back.name, drawn->name);
  // The new texture may be wider but must keep the same internal format, format and type.
  EXPECT_GE(back.width, drawn->width);
  EXPECT_EQ(back.internalFormat, drawn->internalFormat);
  EXPECT_EQ(back.format, drawn->format);
  EXPECT_EQ(back.type, drawn->type);
  // The new back canvas is the fresh output, sized like the back at quality 2.
  EXPECT_EQ(surface_->BackCanvas()->Width(), 30u);
  EXPECT_EQ(surface_->BackCanvas()->PixelWidth(), 30u);
  // The new back texture is the one at color attachment 0 of the surface's framebuffer.
  EXPECT_EQ(pendrel::test::AttachedName(surface_->FrameBuffer()->Name(), GL_COLOR_ATTACHMENT0), back.name);
  // Handing the texture out must leave what was drawn intact.
  EXPECT_EQ(pendrel::test::ReadTextureRGBA8(drawn->name, kSize, kSize), drawnPixels);
  EXPECT_EQ(BoundTexture(GL_TEXTURE1, GL_TEXTURE_2D), 0u);
  EXPECT_TRUE(surface_->IsCanvasTextureBound());
}

TEST_F(BlendBracketTest, MaskBindingAndUnknownModes) {
  // Unit 5 is made active so that any GL call by BindMaskTexture would show.
  glActiveTexture(GL_TEXTURE5);
  surface_->BindMaskTexture(*blend_, 99, nullptr);  // nothing to bind: no GL call, no lookup
  EXPECT_EQ(pendrel::test::ActiveTextureUnit(), static_cast<unsigned>(GL_TEXTURE5));
  glActiveTexture(GL_TEXTURE0);

  // For normal mode the mask goes on unit 1 with a nearest minification filter.
  surface_->BindMaskTexture(*blend_, kNormal, mask_);
  EXPECT_EQ(BoundTexture(GL_TEXTURE1, GL_TEXTURE_2D), mask_->TextureName());
  GLint filter = 0;
  glActiveTexture(GL_TEXTURE1);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  EXPECT_EQ(filter, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  // Unit 3 is made active so the throwing calls below can be seen to change nothing.
  glActiveTexture(GL_TEXTURE3);

  const unsigned back = surface_->BackCanvas()->TextureName();
  // Mode 7 is unknown to the set. Afterwards the active unit, the back canvas and unit 2 are still
  // as they were.
  EXPECT_THROW(surface_->CompositeCanvas(7, destination_, kSize, kSize, 2, state_, *blend_, false, mask_),
               std::out_of_range);
  // Group 2 is rejected the same way as an unknown mode.
  EXPECT_THROW(blend_->IsInPlace(2, kNormal), std::out_of_range);
  EXPECT_EQ(pendrel::test::ActiveTextureUnit(), static_cast<unsigned>(GL_TEXTURE3));
  EXPECT_EQ(surface_->BackCanvas()->TextureName(), back);
  EXPECT_EQ(BoundTexture(GL_TEXTURE2, GL_TEXTURE_2D), 0u);
}

// A fresh set compiles nothing until a mode is used; each mode's program is
// made once and kept, and the in-place question needs no program.
TEST(LumoBlendProgramSetTest, ProgramsAreMadeOnFirstUseAndKept) {
  auto renderer = pendrel::test::MakeRendererWithGL();
  LumoBlendProgramSet set;
  // Asked before any ProgramFor call, so the answer needs no compiled program.
  EXPECT_TRUE(set.IsInPlace(kavo::lumo::lib::kBlendProgramGroupQuads, kNormal));
  EXPECT_FALSE(set.IsInPlace(kavo::lumo::lib::kBlendProgramGroupQuads, kMultiply));
  EXPECT_THROW(set.IsInPlace(kavo::lumo::lib::kBlendProgramGroupQuads, 17), std::out_of_range);
  EXPECT_THROW(set.ProgramFor(17), std::out_of_range);
  const auto normal = set.ProgramFor(kNormal).program;
  const auto multiply = set.ProgramFor(kMultiply).program;
  ASSERT_TRUE(normal && multiply);
  EXPECT_NE(normal->Name(), multiply->Name());
  // The same program pointer on the second request shows that it was kept, not rebuilt.
  EXPECT_EQ(set.ProgramFor(kNormal).program, normal);
  // The multiply program has a destination location (not -1).
  EXPECT_GE(set.ProgramFor(kMultiply).destinationLocation, 0);
}

TEST_F(BlendBracketTest, DrawBlendedTargetsTheGivenCanvas) {
  // DrawBlended takes this target as the back canvas instead of picking one itself.
  CanvasPtr target = CanvasOf(pendrel::test::MakePatternTexture(kSize, kSize), kSize);
  const unsigned targetTexture = target->TextureName();
  surface_->DrawBlended(destination_, kMultiply, *blend_, mask_, false, nullptr, target);
  EXPECT_EQ(surface_->BackCanvas()->TextureName(), targetTexture);
  // Multiply binds the destination on unit 1 and the mask on unit 2.
  EXPECT_EQ(BoundTexture(GL_TEXTURE1, GL_TEXTURE_2D), destination_->TextureName());
  EXPECT_EQ(BoundTexture(GL_TEXTURE2, GL_TEXTURE_2D), mask_->TextureName());
  surface_->BlitAndDraw(kMultiply, *blend_, destination_, false, mask_, false);
  EXPECT_EQ(BoundTexture(GL_TEXTURE1, GL_TEXTURE_2D), 0u);
  EXPECT_EQ(BoundTexture(GL_TEXTURE2, GL_TEXTURE_2D), 0u);
}

// Reads four floats per pixel from level 0 and restores the previous 2D binding afterwards.
std::vector<float> ReadTextureFloat(unsigned texture, int width, int height) {
  std::vector<float> out(static_cast<size_t>(width) * height * 4);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, out.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return out;
}

TEST(MultisampleBracketTest, FourSamplesResolveIntoTheBackCanvas) {
  // Each case pairs the value passed to MakeRendererWithGL with a render buffer format and the
  // back canvas format expected after the resolve.
  struct Case {
    int32_t bitsPerChannel;
    uint32_t renderBufferFormat;
    uint32_t backFormatAfter;
  } cases[] = {{1000, GL_RGBA8, GL_RGBA},
               {1001, GL_RGBA16F, GL_RGBA16F},
               // A buffer of another format: the back canvas takes the buffer's.
               {1001, GL_RGBA8, GL_RGBA8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bitsPerChannel) + " " + std::to_string(c.renderBufferFormat));
    // State is reset and a new renderer made for each case, so the cases cannot affect each other.
    pendrel::test::ResetGLState();
    auto renderer = pendrel::test::MakeRendererWithGL(c.bitsPerChannel, kSize);
    auto surface = renderer->Surface();
    auto& blend = *renderer->QuadBlendPrograms();
    surface->Bind();
    surface->BackCanvas()->SetSize(kSize, kSize, 3);
    const uint32_t backWidth = surface->BackCanvas()->Width();
    // Shares the back canvas's texture, so the normal-mode composite below is in place.
    auto destination = std::make_shared<Canvas>(surface->BackCanvas()->Texture());
    destination->SetSize(kSize, kSize, 3);
    auto renderBuffer = renderer->GetResourcePool()->GetRenderBuffer(kSize, kSize, c.renderBufferFormat, 1, 1);
    // The pool must give four samples for the resolve to have something to average.
    ASSERT_EQ(renderBuffer->AllocatedSamples(), 4);

    // The skip flag is set, so nothing is copied before drawing into the multisample buffer.
    surface->CompositeCanvas(kNormal, destination, kSize, kSize, 3, *renderer->ShaderStateRef(), blend, true,
                             nullptr);
    surface->BeginMultisample(renderBuffer);
    EXPECT_EQ(pendrel::test::FramebufferBinding(), surface->MultisampleFrameBuffer()->Name());
    // Left half (0.25, 0.5, 1, 1), right half (0, 0, 0, 0.5): every sample.
    glViewport(0, 0, kSize, kSize);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The scissor limits the second clear to the left half.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, kSize / 2, kSize);
    glClearColor(0.25f, 0.5f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);

    // true asks for a resolve. Afterwards the surface's plain framebuffer is bound and the render
    // buffer is detached.
    surface->BlitAndDraw(kNormal, blend, destination, true, nullptr, false);
    EXPECT_EQ(pendrel::test::FramebufferBinding(), surface->FrameBuffer()->Name());
    EXPECT_FALSE(surface->MultisampleFrameBuffer()->RenderBufferAt(GL_COLOR_ATTACHMENT0));
    EXPECT_EQ(surface->BackCanvas()->Texture()->internalFormat, c.backFormatAfter);
    // The resolve leaves the width unchanged.
    EXPECT_EQ(surface->BackCanvas()->Width(), backWidth);
    EXPECT_TRUE(surface->IsCanvasTextureBound());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const std::vector<float> pixels = ReadTextureFloat(surface->BackCanvas()->TextureName(), kSize, kSize);
    for (int y = 0; y < kSize; y += 5) {
      for (int x = 0; x < kSize; x += 3) {
        const float* p = &pixels[(static_cast<size_t>(y) * kSize + x) * 4];
        const float expected[4] = {x < kSize / 2 ? 0.25f : 0.0f, x < kSize / 2 ? 0.5f : 0.0f,
                                   x < kSize / 2 ? 1.0f : 0.0f, x < kSize / 2 ? 1.0f : 0.5f};
        // 0.003 covers 8-bit storage: 0.25 is stored as 64/255, which is 0.251.
        for (int i = 0; i < 4; ++i) ASSERT_NEAR(p[i], expected[i], 0.003f) << x << "," << y << " channel " << i;
      }
    }
    surface->Unbind(false);
  }
}

TEST(AttachDepthTargetTest, CopiesTheDepthTexture) {
  pendrel::test::ResetGLState();
  auto renderer = pendrel::test::MakeRendererWithGL();
  std::vector<float> depths(static_cast<size_t>(kSize) * kSize);
  // Values i / 1024 are exact in 32-bit float, so the copy is compared exactly.
  for (size_t i = 0; i < depths.size(); ++i) depths[i] = static_cast<float>(i) / static_cast<float>(depths.size());
  auto source = std::make_shared<ZyTexture>(GL_DEPTH_COMPONENT32F, kSize, kSize, GL_DEPTH_COMPONENT, GL_FLOAT,
                                            kSize * 4, depths.data(), GL_NEAREST);
  auto destination = std::make_shared<ZyTexture>(GL_DEPTH_COMPONENT32F, kSize, kSize, GL_DEPTH_COMPONENT, GL_FLOAT,
                                                 0, nullptr, GL_NEAREST);
  auto frameBuffer = kavo::lumo::lib::MakeFrameBuffer();
  kavo::lumo::lib::AttachDepthTarget(destination, *renderer, source, *frameBuffer);
  // Afterwards no framebuffer is bound, and both attachments are removed again.
  EXPECT_EQ(pendrel::test::FramebufferBinding(), 0u);
  EXPECT_FALSE(frameBuffer->TextureAt(GL_DEPTH_ATTACHMENT));
  EXPECT_FALSE(frameBuffer->TextureAt(GL_COLOR_ATTACHMENT0));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  std::vector<float> copied(depths.size(), -1.0f);
  glBindTexture(GL_TEXTURE_2D, destination->name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, copied.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(copied, depths);
}

}  // namespace
