/*
 * Checks that the depth copier moves depth values between textures and render buffers,
 * single-sample and four-sample, and resolves and scales where sizes or sample counts differ. Each
 * test builds a bound depth scene at quality 2 and unbinds its surface. It then uses the copier
 * the renderer owns and compares read-back depths with the values written in. After each copy the
 * copier's read and draw framebuffers must exist, be unbound and hold no attachments. A
 * default-built copier refuses the drawing copy and makes no framebuffers.
 */
#include <GL/glew.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "modules/lumo/lumolib/depth/DepthBufferCopier.h"
#include "tests/lumolib/depth/DepthFixtures.h"

namespace {

namespace lumo = kavo::lumo::lib;
using pendrel::test::depth::DepthOf;
using pendrel::test::depth::DepthScene;
using pendrel::test::depth::kFourSamples;
using pendrel::test::depth::RampDepths;

// Both GL bindings must be zero; each of the two framebuffers must exist yet hold no texture or
// render buffer at depth or colour 0, checked both in the wrapper and by querying GL.
void ExpectCopierFrameBuffersEmpty(const lumo::DepthBufferCopier& copier) {
  EXPECT_EQ(pendrel::test::FramebufferBinding(GL_READ_FRAMEBUFFER_BINDING), 0u);
  EXPECT_EQ(pendrel::test::FramebufferBinding(GL_DRAW_FRAMEBUFFER_BINDING), 0u);
  for (const auto* fb : {&copier.ReadFrameBuffer(), &copier.DrawFrameBuffer()}) {
    ASSERT_TRUE(*fb);
    EXPECT_EQ((*fb)->Target(), static_cast<uint32_t>(GL_FRAMEBUFFER));
    for (GLenum attachment : {GL_DEPTH_ATTACHMENT, GL_COLOR_ATTACHMENT0}) {
      EXPECT_FALSE((*fb)->TextureAt(attachment));
      EXPECT_FALSE((*fb)->RenderBufferAt(attachment));
      EXPECT_EQ(pendrel::test::AttachedName((*fb)->Name(), attachment), 0u);
    }
  }
}

// A depth texture of zeros, so any texel the copy misses shows up in the comparison.
std::shared_ptr<zytl::gl::ZyTexture> EmptyDepthTexture(int width, int height) {
  return pendrel::test::depth::DepthTextureOf(pendrel::test::depth::Constant(width, height, 0.0f), width, height);
}

// Constant over 2 x 2 blocks: a 2:1 nearest reduction reads the same value
// whichever texel of a block it picks.
std::vector<float> BlockRamp(int width, int height) {
  // Texel (x, y) takes the index of its 2 x 2 block; e.g. at 64 x 32, (3, 5) is block 2 * 32 + 1 =
  // 65, depth 0.05 + 0.9 * 65 / 512, about 0.164.
  std::vector<float> depths(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      depths[static_cast<size_t>(y) * width + x] = 0.05f + 0.9f * static_cast<float>((y / 2) * (width / 2) + x / 2) /
                                                                 static_cast<float>((width / 2) * (height / 2));
  return depths;
}

TEST(DepthBufferCopier, FrameBuffersAreMadeOnFirstUseAndEndUnboundAndEmpty) {
  DepthScene scene(2);
  scene.surface->Unbind(false);
  lumo::DepthBufferCopier& copier = *scene.renderer->DepthCopier();
  // The copier makes its framebuffers on first use, so none exists before the first copy.
  EXPECT_FALSE(copier.ReadFrameBuffer());
  const auto ramp = RampDepths(40, 24);
  auto source = pendrel::test::depth::DepthTextureOf(ramp, 40, 24);
  auto destination = EmptyDepthTexture(40, 24);
  copier.CopyTextureToTexture(*scene.renderer, source, destination);
  EXPECT_EQ(DepthOf(destination), ramp);
  ExpectCopierFrameBuffersEmpty(copier);

  auto renderBuffer = std::make_shared<zytl::gl::ZyRenderBuffer>(kFourSamples, GL_DEPTH_COMPONENT32F, 40, 24);
  // Texture into a four-sample render buffer, then render buffer into render buffer; reading the
  // last back equal to the ramp checks both steps.
  copier.CopyTextureToRenderBuffer(*scene.renderer, source, renderBuffer);
  ExpectCopierFrameBuffersEmpty(copier);
  auto again = std::make_shared<zytl::gl::ZyRenderBuffer>(kFourSamples, GL_DEPTH_COMPONENT32F, 40, 24);
  copier.CopyRenderBufferToRenderBuffer(*scene.renderer, renderBuffer, again);
  EXPECT_EQ(DepthOf(again), ramp);
  ExpectCopierFrameBuffersEmpty(copier);
  // A null source throws invalid_argument and leaves no GL error behind.
  EXPECT_THROW(copier.CopyTextureToTexture(*scene.renderer, nullptr, destination), std::invalid_argument);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(DepthBufferCopier, AMultisampleRenderBufferCopiedIntoATextureIsResolved) {
  DepthScene scene(2);
  scene.surface->Unbind(false);
  lumo::DepthBufferCopier& copier = *scene.renderer->DepthCopier();
  const auto ramp = RampDepths(48, 32);
  // A four-sample render buffer copied into a single-sample texture must be resolved; the exact
  // comparison shows it keeps every value.
  auto source = pendrel::test::depth::DepthRenderBufferOf(ramp, 48, 32);
  auto destination = EmptyDepthTexture(48, 32);
  copier.CopyRenderBufferToTexture(*scene.renderer, source, destination);
  EXPECT_EQ(DepthOf(destination), ramp);
  ExpectCopierFrameBuffersEmpty(copier);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(DepthBufferCopier, AMultisampleSourceOfAnotherSizeIsResolvedThenScaled) {
  DepthScene scene(2);
  scene.surface->Unbind(false);
  lumo::DepthBufferCopier& copier = *scene.renderer->DepthCopier();
  const auto blocks = BlockRamp(64, 32);
  // The expected half-size image picks texel (2x, 2y); since BlockRamp is constant per block, any
  // nearest pick gives these same values.
  std::vector<float> halved(32 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) halved[static_cast<size_t>(y) * 32 + x] = blocks[static_cast<size_t>(2 * y) * 64 + 2 * x];
  auto source = pendrel::test::depth::DepthRenderBufferOf(blocks, 64, 32);

  auto texture = EmptyDepthTexture(32, 16);
  copier.CopyRenderBufferToTexture(*scene.renderer, source, texture);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(DepthOf(texture), halved);

  // Scaling to a smaller render buffer must give the same halved values as into a texture.
  auto renderBuffer = std::make_shared<zytl::gl::ZyRenderBuffer>(kFourSamples, GL_DEPTH_COMPONENT32F, 32, 16);
  copier.CopyRenderBufferToRenderBuffer(*scene.renderer, source, renderBuffer);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(DepthOf(renderBuffer), halved);
  ExpectCopierFrameBuffersEmpty(copier);
}

TEST(DepthBufferCopier, ATextureCopiedIntoARenderBufferWritesItsRedValueAsDepth) {
  DepthScene scene(2);
  scene.surface->Unbind(false);
  lumo::DepthBufferCopier& copier = *scene.renderer->DepthCopier();
  // A colour texture: the red channel becomes the depth.
  constexpr int kW = 32;
  constexpr int kH = 16;
  std::vector<pendrel::test::RGBA8> pixels(static_cast<size_t>(kW) * kH);
  std::vector<float> expected(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) {
    // Red bytes repeat every 256 texels; e.g. texel 40 has 280 % 256 = 24, so depth 24 / 255,
    // about 0.094.
    const auto red = static_cast<uint8_t>((i * 7) % 256);
    pixels[i] = {red, 200, 10, 255};
    expected[i] = static_cast<float>(red) / 255.0f;
  }
  auto colour = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA8, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, kW * 4,
                                                      pixels.data(), GL_NEAREST);
  // Both a single-sample (mode 0) and a four-sample destination are tried.
  for (const uint32_t mode : {0u, kFourSamples}) {
    SCOPED_TRACE(mode);
    auto destination = std::make_shared<zytl::gl::ZyRenderBuffer>(mode, GL_DEPTH_COMPONENT32F, kW, kH);
    // Destinations are filled with zeros first so a skipped write would not pass.
    pendrel::test::WriteDepthRenderBuffer(destination->name, kW, kH, pendrel::test::depth::Constant(kW, kH, 0.0f));
    copier.CopyTextureToRenderBuffer(*scene.renderer, colour, destination);
    const auto depth = DepthOf(destination);
    for (size_t i = 0; i < depth.size(); ++i) ASSERT_NEAR(depth[i], expected[i], 1e-6) << i;
    ExpectCopierFrameBuffersEmpty(copier);
    // The drawing copy must leave depth testing off, the depth function at GL_LEQUAL and no
    // program in use.
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLint function = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &function);
    EXPECT_EQ(function, GL_LEQUAL);
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(DepthBufferCopier, WithoutAProgramTheDrawingCopyRefusesBeforeAnyGLCall) {
  DepthScene scene(2);
  // A default-built copier has no program, so it cannot draw texture depths into a render buffer.
  lumo::DepthBufferCopier bare;
  auto texture = EmptyDepthTexture(8, 8);
  auto renderBuffer = std::make_shared<zytl::gl::ZyRenderBuffer>(0, GL_DEPTH_COMPONENT32F, 8, 8);
  EXPECT_THROW(bare.CopyTextureToRenderBuffer(*scene.renderer, texture, renderBuffer), std::logic_error);
  // Its framebuffers are still unmade after the throw, so the refusal came first.
  EXPECT_FALSE(bare.ReadFrameBuffer());
}

}  // namespace
