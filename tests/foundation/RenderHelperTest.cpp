/*
 * Exercises PluginRenderHelper's GL passes: texture-to-texture copies, conversion between
 * premultiplied engine textures and scaled straight-alpha ARGB textures, solid fills, shader link
 * failures, and the helper owned by OpenGLContextManager. Textures are made as ZyTextures and
 * handed to the helper as tagKavoTexture records that cover the whole texture. Results are read
 * back as RGBA8 or float. Most tests first bind a framebuffer through BoundFramebuffer. Several
 * also check that the helper leaves the colour attachment, the active texture unit and the current
 * program as it found them.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/context/OpenGLContextManager.h"
#include "foundation/context/PluginRenderHelper.h"
#include "foundation/context/ScopedRenderContext.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "kavo/KavoRenderRecords.h"
#include "siblings/project/values/KavoColor.h"
#include "tests/support/Pixels.h"

using namespace kavo::pendrel::OFX;
using namespace zytl::gl;
using kavo::project::KavoColor;
using pendrel::test::ReadPixelRGBA8;
using pendrel::test::ReadTextureRGBA8;
using pendrel::test::RGBA8;
using Matrix = PluginRenderHelper::Matrix;

namespace {

// Pixel data, when given, is read as GL_RGBA of the given component type. Nearest filtering keeps
// each copied texel from blending with its neighbours, which the exact-value checks rely on.
std::shared_ptr<ZyTexture> MakeTexture(uint32_t internalFormat, int w, int h, uint32_t type = GL_UNSIGNED_BYTE,
                                       const void* pixels = nullptr) {
  return ZyTexture::MakeShared(new ZyTexture(internalFormat, w, h, GL_RGBA, type, 0, pixels, GL_NEAREST));
}

// Extents and render scales of 1 make the helper use the whole allocated texture at full
// resolution. The content size is taken from the texture as it stands.
tagKavoTexture Record(const ZyTexture& texture) {
  tagKavoTexture record{};
  record.name = texture.Name();
  record.target = texture.Target();
  record.internalFormat = static_cast<int32_t>(texture.InternalFormat());
  record.allocatedWidth = texture.Width();
  record.allocatedHeight = texture.Height();
  record.contentWidth = texture.contentWidth;
  record.contentHeight = texture.contentHeight;
  record.extentU = 1.0f;
  record.extentV = 1.0f;
  record.renderScaleX = 1.0f;
  record.renderScaleY = 1.0f;
  return record;
}

// Returns four floats per texel in GL row order, bottom row first; a 4x3 texture gives 48 values.
// It unbinds afterwards so no later step inherits the binding.
std::vector<float> ReadTextureFloat(GLuint texture, int w, int h) {
  std::vector<float> out(static_cast<size_t>(w) * h * 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, out.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return out;
}

// Maps x 0..w and y 0..h onto clip space, so positions are given in pixels; with 8x8, y = 0.5 is
// the centre of row 0.
Matrix PixelClip(int w, int h) {
  Matrix clip;
  clip.OrthoProjection(0, static_cast<float>(w), 0, static_cast<float>(h), -1, 1);
  return clip;
}

// A framebuffer bound for the helper's passes, as the own context has one.
struct BoundFramebuffer {
  // Unbinding on destruction keeps one test's framebuffer from staying bound into the next.
  BoundFramebuffer() { framebuffer.Bind(GL_FRAMEBUFFER); }
  ~BoundFramebuffer() { framebuffer.Unbind(); }
  ZyFrameBuffer framebuffer;
};

// A premultiplied test image with distinct rows (to see flips).
std::vector<float> PremultipliedImage(int w, int h) {
  std::vector<float> px;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int alpha8[] = {255, 128, 51, 0};
      // Alpha cycles 255, 128, 51, 0 along diagonals. Each colour is floored to a whole 8-bit step
      // times alpha, so every channel fits RGBA8 exactly and never exceeds alpha. Green grows with
      // y, so each row differs. For x=1, y=0: a=128/255, r=64/255, g=25/255, b=115/255.
      const float a = static_cast<float>(alpha8[(x + y) % 4]) / 255.0f;
      const float r = std::floor(a * 255.0f * (0.25f + 0.25f * x)) / 255.0f;
      const float g = std::floor(a * 255.0f * (0.2f * (y + 1))) / 255.0f;
      const float b = std::floor(a * 255.0f * 0.9f) / 255.0f;
      px.insert(px.end(), {r, g, b, a});
    }
  }
  return px;
}

}  // namespace

TEST(RenderHelper, DrawTextureToTextureCopiesAndKeepsThePreviousAttachment) {
  BoundFramebuffer bound;
  std::vector<uint8_t> pixels;
  // Texel i is (16i, 255-i, i, 255), so every texel differs and is opaque, and a flipped or
  // filtered copy would show.
  for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), {uint8_t(i * 16), uint8_t(255 - i), uint8_t(i), 255});
  auto source = MakeTexture(GL_RGBA, 4, 4, GL_UNSIGNED_BYTE, pixels.data());
  auto destination = MakeTexture(GL_RGBA, 4, 4);
  auto previous = MakeTexture(GL_RGBA, 2, 2);
  // A different texture on attachment 0 and a non-default active unit give the helper state it
  // must put back.
  bound.framebuffer.AttachTexture(previous, GL_COLOR_ATTACHMENT0);
  glActiveTexture(GL_TEXTURE3);

  PluginRenderHelper helper;
  // Source and destination are the same size and the projection is in pixels, so this is a
  // one-to-one copy.
  helper.DrawTextureToTexture(Record(*source), Record(*destination), PixelClip(4, 4), 4, 4);

  const auto copied = ReadTextureRGBA8(destination->Name(), 4, 4);
  // Exact equality per texel shows the copy neither flips rows nor alters values.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(copied[static_cast<size_t>(i)],
              (RGBA8{pixels[i * 4u], pixels[i * 4u + 1], pixels[i * 4u + 2], 255})) << i;
  }
  GLint attached = 0, unit = 0, program = -1;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                        &attached);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  // The helper restored the earlier attachment and unit and left no program current.
  EXPECT_EQ(static_cast<GLuint>(attached), previous->Name());
  EXPECT_EQ(unit, GL_TEXTURE3);
  EXPECT_EQ(program, 0);
  // Reset here so the next test starts on unit 0 with nothing attached.
  glActiveTexture(GL_TEXTURE0);
  bound.framebuffer.Detach(GL_COLOR_ATTACHMENT0);
}

TEST(RenderHelper, ConversionScaleFollowsTheDestinationFormat) {
  // Only the half-float format is scaled below 1, to 32768/65535 (about 0.50001); 8-bit and 32-bit
  // float keep 1.
  EXPECT_EQ(PluginRenderHelper::ConversionMaxValue(GL_RGBA16F), 32768.0f / 65535.0f);
  EXPECT_EQ(PluginRenderHelper::ConversionMaxValue(GL_RGBA), 1.0f);
  EXPECT_EQ(PluginRenderHelper::ConversionMaxValue(GL_RGBA32F), 1.0f);

  BoundFramebuffer bound;
  const uint8_t white[] = {255, 255, 255, 255};
  auto source = MakeTexture(GL_RGBA, 1, 1, GL_UNSIGNED_BYTE, white);
  PluginRenderHelper helper;
  const struct { uint32_t recordFormat; float expected; } cases[] = {
      {GL_RGBA16F, 32768.0f / 65535.0f}, {GL_RGBA, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recordFormat);
    // Float storage shows the scale exactly; the record's format decides it.
    auto destination = MakeTexture(GL_RGBA32F, 1, 1, GL_FLOAT);
    tagKavoTexture record = Record(*destination);
    record.internalFormat = static_cast<int32_t>(c.recordFormat);
    // With opaque white in, the forward conversion (third argument true) writes every channel,
    // alpha and colour alike, as exactly the scale.
    helper.ConvertTexture(Record(*source), record, true, false);
    for (float v : ReadTextureFloat(destination->Name(), 1, 1)) EXPECT_FLOAT_EQ(v, c.expected);
  }
}

TEST(RenderHelper, ConversionRoundTripReturnsThePremultipliedImage) {
  constexpr int kW = 4, kH = 3;
  const auto image = PremultipliedImage(kW, kH);
  // Round-trips through 8-bit and half-float storage, the latter with and without the linear flag.
  const struct { uint32_t format; uint32_t type; bool linear; } cases[] = {
      {GL_RGBA, GL_UNSIGNED_BYTE, false}, {GL_RGBA16F, GL_FLOAT, false}, {GL_RGBA16F, GL_FLOAT, true}};
  BoundFramebuffer bound;
  PluginRenderHelper helper;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " linear " << c.linear);
    // The engine image is uploaded from floats into whichever storage format the case uses.
    auto engine = ZyTexture::MakeShared(new ZyTexture(c.format, kW, kH, GL_RGBA, GL_FLOAT, 0, image.data(), GL_NEAREST));
    auto afterEffects = MakeTexture(c.format, kW, kH);
    auto back = MakeTexture(c.format, kW, kH);
    const float maxValue = PluginRenderHelper::ConversionMaxValue(static_cast<int>(c.format));

    helper.ConvertTexture(Record(*engine), Record(*afterEffects), true, c.linear);
    const auto ae = ReadTextureFloat(afterEffects->Name(), kW, kH);
    // One pass: flipped rows, straight ARGB, scaled.
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        // Destination row y comes from source row kH-1-y; a 3-row image maps row 0 to row 2.
        const float* src = &image[static_cast<size_t>(((kH - 1 - y) * kW + x) * 4)];
        const float* out = &ae[static_cast<size_t>((y * kW + x) * 4)];
        // Channel 0 of the output holds alpha, scaled by maxValue.
        EXPECT_NEAR(out[0], src[3] * maxValue, 1.0f / 255.0f) << x << "," << y;
        // Red is checked only where alpha is non-zero, since un-premultiplying divides by it. It
        // is also checked only without the linear flag, whose colour output this test leaves
        // unchecked.
        if (src[3] > 0 && !c.linear) {
          EXPECT_NEAR(out[1], src[0] / src[3] * maxValue, 1.0f / 255.0f);
        }
      }
    }

    // The reverse conversion (third argument false) must restore the premultiplied, unflipped,
    // unscaled image to within one 8-bit step. That includes the all-zero texels where alpha is 0.
    helper.ConvertTexture(Record(*afterEffects), Record(*back), false, c.linear);
    const auto result = ReadTextureFloat(back->Name(), kW, kH);
    ASSERT_EQ(result.size(), image.size());
    for (size_t i = 0; i < image.size(); ++i) EXPECT_NEAR(result[i], image[i], 1.0f / 255.0f) << i;
  }
}

TEST(RenderHelper, FillRectAndFillVerticesDrawTheColour) {
  BoundFramebuffer bound;
  auto target = MakeTexture(GL_RGBA, 8, 8);
  bound.framebuffer.AttachTexture(target, GL_COLOR_ATTACHMENT0);
  // The viewport matches the 8x8 target so PixelClip's coordinates land on pixels. Clearing to
  // transparent black makes untouched pixels read as zero.
  glViewport(0, 0, 8, 8);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  PluginRenderHelper helper;
  const Matrix identity;
  // The probes below show this rectangle covering columns 2 to 5 and rows 2 and 5, with an
  // identity model matrix.
  helper.FillRect(KavoColor(1.0f, 0.0f, 0.0f, 1.0f), identity, PixelClip(8, 8), 2, 6, 4, 4);
  // A horizontal segment along y = 0.5 colours row 0 only.
  helper.FillVertices(KavoColor(0.0f, 0.0f, 1.0f, 1.0f), identity, PixelClip(8, 8), {{0.0f, 0.5f, 8.0f, 0.5f}});
  EXPECT_EQ(ReadPixelRGBA8(2, 2), (RGBA8{255, 0, 0, 255}));
  EXPECT_EQ(ReadPixelRGBA8(5, 5), (RGBA8{255, 0, 0, 255}));
  // Columns 6 and 1 lie just outside the rectangle.
  EXPECT_EQ(ReadPixelRGBA8(6, 5), (RGBA8{0, 0, 0, 0}));
  EXPECT_EQ(ReadPixelRGBA8(1, 2), (RGBA8{0, 0, 0, 0}));
  // Row 0 is blue and row 1 is untouched, so the line is one pixel thick.
  EXPECT_EQ(ReadPixelRGBA8(4, 0), (RGBA8{0, 0, 255, 255}));
  EXPECT_EQ(ReadPixelRGBA8(4, 1), (RGBA8{0, 0, 0, 0}));
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  // After drawing, no program is current and 2D texturing is left disabled.
  EXPECT_EQ(program, 0);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  bound.framebuffer.Detach(GL_COLOR_ATTACHMENT0);
}

TEST(RenderHelper, ProgramThatFailsToLinkIsBuiltAndReportedAgain) {
  auto sources = PluginRenderHelper::DefaultShaderSources();
  // The fragment shader declares a function it never defines, so linking fails.
  sources.textureFragment = "vec4 missing();void main(){gl_FragColor = missing();}";
  PluginRenderHelper helper(sources);
  // Text printed during the failed builds is captured and discarded after the loop.
  testing::internal::CaptureStdout();
  // Each attempt must throw the link error again, so a failure is reported every time the program
  // is asked for.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      helper.TextureProgram();
      ADD_FAILURE() << "no exception at attempt " << attempt;
    } catch (const ZyGLSLexception& e) {
      EXPECT_EQ(e.Type(), GLSLErrorType_ShaderLink) << attempt;
    }
  }
  testing::internal::GetCapturedStdout();
  // The other programs are unaffected.
  EXPECT_NE(helper.ColorProgram()->LinkStatus(), 0);
}

TEST(RenderHelper, PairHelperDrawsInTheOwnContextOnSharedTextures) {
  const uint8_t green[] = {0, 255, 0, 255};
  auto source = MakeTexture(GL_RGBA, 1, 1, GL_UNSIGNED_BYTE, green);
  auto destination = MakeTexture(GL_RGBA, 2, 2);
  auto manager = OpenGLContextManager::Instance();
  {
    // The guard switches to the manager's own context for this scope. Textures made in the test's
    // context are drawn there and read back here, so both contexts see the same texture objects.
    ScopedRenderContext guard(manager);
    ASSERT_TRUE(guard.Switched());
    manager->RenderHelper()->DrawTextureToTexture(Record(*source), Record(*destination), PixelClip(2, 2), 2, 2);
  }
  // The 1x1 green source, stretched to 2x2, reaches texel 3, the top-right one.
  EXPECT_EQ(ReadTextureRGBA8(destination->Name(), 2, 2)[3], (RGBA8{0, 255, 0, 255}));
}
