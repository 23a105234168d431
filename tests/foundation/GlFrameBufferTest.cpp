/*
 * Tests ZyFrameBuffer and ZyRenderBuffer against a live GL context. A framebuffer maps each
 * attachment point to a slot, holds shared ownership of what it attaches, and drops that ownership
 * on detach or replacement. It also marks texture mipmaps invalid when it is bound for drawing.
 * Render buffers are checked for their sample-count tables, allocation within the driver limit, a
 * multisample resolve, the release callback with its fence, and refused storage. AttachedName and
 * AttachedType query whatever is bound to GL_FRAMEBUFFER, so each test binds its framebuffer
 * before using them and unbinds it at the end.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "tests/support/Pixels.h"

using namespace zytl::gl;
using pendrel::test::ReadPixelRGBA8;
using pendrel::test::ReadTextureRGBA8;
using pendrel::test::RGBA8;

namespace {

std::shared_ptr<ZyTexture> MakeTexture(uint32_t internalFormat, int w, int h) {
  // The float depth format needs GL_DEPTH_COMPONENT as its transfer format; every other internal
  // format here uses GL_RGBA.
  const uint32_t format = internalFormat == GL_DEPTH_COMPONENT32F ? GL_DEPTH_COMPONENT : GL_RGBA;
  return ZyTexture::MakeShared(new ZyTexture(internalFormat, w, h, format, GL_UNSIGNED_BYTE, 0, nullptr, GL_NEAREST));
}

GLint AttachedName(GLenum attachment) {
  // -1 marks a query that wrote nothing.
  GLint name = -1;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
  return name;
}

GLint AttachedType(GLenum attachment) {
  GLint type = -1;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  return type;
}

}  // namespace

TEST(GlFrameBuffer, SlotsMapAttachmentPoints) {
  // Colour 0 to 15 map to slots 0 to 15, depth to 16 and stencil to 17; combined depth-stencil, a
  // seventeenth colour point and 0 have no slot.
  const struct { uint32_t attachment; int slot; } cases[] = {
      {GL_COLOR_ATTACHMENT0, 0}, {GL_COLOR_ATTACHMENT15, 15}, {GL_DEPTH_ATTACHMENT, 16},
      {GL_STENCIL_ATTACHMENT, 17}, {GL_DEPTH_STENCIL_ATTACHMENT, -1}, {GL_COLOR_ATTACHMENT0 + 16, -1}, {0, -1}};
  for (const auto& c : cases) EXPECT_EQ(ZyFrameBuffer::SlotForAttachment(c.attachment), c.slot) << c.attachment;
  ZyFrameBuffer framebuffer;
  // An attachment point without a slot is refused with invalid_argument.
  EXPECT_THROW(framebuffer.AttachTexture(MakeTexture(GL_RGBA, 2, 2), GL_DEPTH_STENCIL_ATTACHMENT),
               std::invalid_argument);
}

TEST(GlFrameBuffer, DrawsIntoAnAttachedTextureAndKeepsItAlive) {
  ZyFrameBuffer framebuffer;
  EXPECT_NE(framebuffer.Name(), 0u);
  EXPECT_EQ(framebuffer.Target(), GLenum(GL_FRAMEBUFFER));
  std::weak_ptr<ZyTexture> weak;
  GLuint name = 0;
  {
    auto texture = MakeTexture(GL_RGBA, 4, 4);
    texture->mipmapsValid = true;
    // The local shared_ptr is released at the end of the block, so weak stays valid only while the
    // framebuffer holds the texture.
    weak = texture;
    name = texture->Name();
    framebuffer.Bind(GL_FRAMEBUFFER);
    framebuffer.AttachTexture(texture, GL_COLOR_ATTACHMENT0);
    // Attaching to a draw-capable target clears mipmapsValid; the read-only binding in the next
    // test leaves it set.
    EXPECT_FALSE(texture->mipmapsValid);
  }
  ASSERT_FALSE(weak.expired());
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  glViewport(0, 0, 4, 4);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // The far corner of the 4x4 attachment shows the clear colour.
  EXPECT_EQ(ReadPixelRGBA8(3, 3), (RGBA8{255, 0, 0, 255}));
  framebuffer.Detach(GL_COLOR_ATTACHMENT0);
  // Detach dropped the last owner, so the texture is destroyed and its GL name deleted.
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(AttachedType(GL_COLOR_ATTACHMENT0), GL_NONE);
  EXPECT_FALSE(glIsTexture(name));
  framebuffer.Unbind();
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
}

TEST(GlFrameBuffer, ReadTargetLeavesMipmapsValid) {
  ZyFrameBuffer framebuffer;
  auto texture = MakeTexture(GL_RGBA, 2, 2);
  texture->mipmapsValid = true;
  framebuffer.Bind(GL_READ_FRAMEBUFFER);
  framebuffer.AttachTexture(texture, GL_COLOR_ATTACHMENT0);
  EXPECT_TRUE(texture->mipmapsValid);
  framebuffer.Unbind();
  // Target reports GL_FRAMEBUFFER again after Unbind, though the framebuffer was bound as the read
  // target.
  EXPECT_EQ(framebuffer.Target(), GLenum(GL_FRAMEBUFFER));
}

TEST(GlFrameBuffer, TextureInDepthSlotReplacesAKeptRenderBuffer) {
  ZyFrameBuffer framebuffer;
  framebuffer.Bind(GL_FRAMEBUFFER);
  auto renderBuffer = std::make_shared<ZyRenderBuffer>(0, GL_DEPTH_COMPONENT32F, 4, 4);
  std::weak_ptr<ZyRenderBuffer> weakBuffer = renderBuffer;
  framebuffer.AttachRenderBuffer(renderBuffer, GL_DEPTH_ATTACHMENT);
  // After the local reset, only the framebuffer keeps the render buffer alive.
  renderBuffer.reset();
  EXPECT_FALSE(weakBuffer.expired());
  EXPECT_EQ(AttachedType(GL_DEPTH_ATTACHMENT), GL_RENDERBUFFER);

  auto depth = MakeTexture(GL_DEPTH_COMPONENT32F, 4, 4);
  framebuffer.AttachTexture(depth, GL_DEPTH_ATTACHMENT);
  // Slot 16 holds one object: putting a texture there releases the render buffer, and TextureAt
  // and RenderBufferAt change with it.
  EXPECT_TRUE(weakBuffer.expired());
  EXPECT_EQ(framebuffer.TextureAt(GL_DEPTH_ATTACHMENT), depth);
  EXPECT_EQ(framebuffer.RenderBufferAt(GL_DEPTH_ATTACHMENT), nullptr);
  EXPECT_EQ(AttachedType(GL_DEPTH_ATTACHMENT), GL_TEXTURE);
  EXPECT_EQ(static_cast<GLuint>(AttachedName(GL_DEPTH_ATTACHMENT)), depth->Name());
  framebuffer.Unbind();
}

TEST(GlFrameBuffer, DetachOfAnEmptySlotTouchesNothing) {
  ZyFrameBuffer framebuffer;
  framebuffer.Bind(GL_FRAMEBUFFER);
  // Attached behind the wrapper's back: an empty slot must make no GL call,
  // so it stays attached.
  auto texture = MakeTexture(GL_RGBA, 2, 2);
  // Attached straight through GL, so the wrapper's slot 3 stays empty.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT3, GL_TEXTURE_2D, texture->Name(), 0);
  framebuffer.Detach(GL_COLOR_ATTACHMENT3);
  EXPECT_EQ(static_cast<GLuint>(AttachedName(GL_COLOR_ATTACHMENT3)), texture->Name());
  // Removes the manual attachment before unbinding.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT3, GL_TEXTURE_2D, 0, 0);
  framebuffer.Unbind();
}

TEST(GlRenderBuffer, ModeTablesGiveCoverageAndColourSamples) {
  // Coverage and colour counts match for modes 0 to 4, 6, 10 and 12; coverage exceeds colour for
  // modes 5, 7, 8 and 9.
  const struct { uint32_t mode; uint32_t coverage; uint32_t color; } cases[] = {
      {0, 0, 0},  {1, 4, 4},  {2, 8, 8},  {3, 16, 16}, {4, 32, 32}, {5, 8, 4},
      {6, 8, 8},  {7, 16, 4}, {8, 16, 8}, {9, 24, 8},  {10, 4, 4},  {12, 4, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(CoverageSamplesForMode(c.mode), c.coverage) << c.mode;
    EXPECT_EQ(ColorSamplesForMode(c.mode), c.color) << c.mode;
  }
}

TEST(GlRenderBuffer, EveryModeAllocatesWithinTheDriverSampleLimit) {
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  for (uint32_t mode = 0; mode < 10; ++mode) {
    SCOPED_TRACE(mode);
    ZyRenderBuffer buffer(mode, GL_RGBA8, 16, 8);
    ASSERT_NE(buffer.name, 0u);
    EXPECT_EQ(buffer.mode, mode);
    glBindRenderbuffer(GL_RENDERBUFFER, buffer.name);
    GLint samples = -1, width = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    EXPECT_EQ(width, 16);
    EXPECT_LE(samples, maxSamples);
    // Mode 0 gives a single-sample buffer; every other mode must give a positive count within
    // GL_MAX_SAMPLES.
    EXPECT_EQ(samples > 0, mode != 0);
  }
}

TEST(GlRenderBuffer, MultisampledBufferResolvesDrawnPixels) {
  ZyFrameBuffer framebuffer;
  framebuffer.Bind(GL_FRAMEBUFFER);
  // Mode 9 makes a multisampled colour buffer; the blit below resolves it into a single-sample
  // texture, which is then read back.
  auto buffer = std::make_shared<ZyRenderBuffer>(9, GL_RGBA8, 4, 4);
  framebuffer.AttachRenderBuffer(buffer, GL_COLOR_ATTACHMENT0);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  glViewport(0, 0, 4, 4);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  auto resolved = ZyTexture::MakeShared(new ZyTexture(GL_RGBA, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr, GL_NEAREST));
  ZyFrameBuffer resolve;
  resolve.Bind(GL_DRAW_FRAMEBUFFER);
  resolve.AttachTexture(resolved, GL_COLOR_ATTACHMENT0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer.Name());
  glBlitFramebuffer(0, 0, 4, 4, 0, 0, 4, 4, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // Resets both the read and draw bindings before the wrappers unbind.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  EXPECT_EQ(ReadTextureRGBA8(resolved->Name(), 4, 4)[5], (RGBA8{0, 255, 0, 255}));
  resolve.Unbind();
  framebuffer.Unbind();
}

TEST(GlRenderBuffer, ReleaseCallbackGetsAFenceAndMayTakeTheBuffer) {
  GLuint taken = 0;
  GLsync fence = nullptr;
  GLuint deleted = 0;
  {
    auto pooled = std::make_shared<ZyRenderBuffer>(1, GL_RGBA8, 4, 4);
    // Clearing the record's fence and name takes both from the buffer, so after the block the name
    // is still a render buffer and the fence a sync; the test deletes both itself.
    pooled->SetReleaseCallback([&](uint32_t name, ZyRenderBufferImpl* record) {
      taken = name;
      fence = record->fence;
      record->fence = nullptr;
      record->name = 0;
    });
    // Mode 0 with no callback, so its name must be deleted when the block ends.
    ZyRenderBuffer plain(0, GL_RGBA8, 4, 4);
    deleted = plain.name;
  }
  EXPECT_TRUE(glIsRenderbuffer(taken));
  EXPECT_FALSE(glIsRenderbuffer(deleted));
  ASSERT_NE(fence, nullptr);
  EXPECT_TRUE(glIsSync(fence));
  glDeleteSync(fence);
  glDeleteRenderbuffers(1, &taken);
}

TEST(GlRenderBuffer, RefusedStorageThrowsAndDeletesTheName) {
  GLuint probe = 0;
  // Generates and deletes a name to get a marker, which must not be a render buffer afterwards.
  glGenRenderbuffers(1, &probe);
  glDeleteRenderbuffers(1, &probe);
  // A negative width makes the storage fail, and the constructor is expected to throw
  // ZyGLexception.
  EXPECT_THROW(ZyRenderBuffer(0, GL_RGBA8, -4, 4), ZyGLexception);
  EXPECT_FALSE(glIsRenderbuffer(probe));
  // Internal format 0x1234 with mode 1 is expected to throw as well.
  EXPECT_THROW(ZyRenderBuffer(1, 0x1234, 4, 4), ZyGLexception);
}
