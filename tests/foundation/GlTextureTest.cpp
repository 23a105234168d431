/*
 * Tests ZyTexture's record and the GL state behind it through construction, upload, storage
 * reallocation, mipmap generation, release and adoption, plus ZyPixelBufferWrite and
 * ZyCubeTexture. Most tests build textures with MakeRGBA and read them back through
 * ReadTextureRGBA8 or LevelParameter, so each check compares a record field with what GL itself
 * reports. Tests that raise errors on purpose drain them with ClearErrors beforehand, so each
 * expectation sees only the error its own call produced. Several tests also check that unpack
 * alignment, texture and pixel-buffer bindings are left at their defaults, since the tests share
 * one context and state leaked by one would distort the next.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/GLExtensions.h"
#include "foundation/gl/ZyCubeTexture.h"
#include "foundation/gl/ZyPixelBufferWrite.h"
#include "foundation/gl/ZyTexture.h"
#include "tests/support/Pixels.h"

using namespace zytl::gl;
using pendrel::test::ReadTextureRGBA8;
using pendrel::test::RGBA8;

namespace {

std::vector<uint8_t> Solid(int w, int h, RGBA8 c) {
  // Tightly packed: w * h pixels of 4 bytes, each a copy of c.
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) std::memcpy(&px[i], c.data(), 4);
  return px;
}

std::shared_ptr<ZyTexture> MakeRGBA(int w, int h, const void* pixels = nullptr) {
  // Rows of w * 4 bytes match tightly packed RGBA bytes; null pixels leave the storage without
  // content.
  return ZyTexture::MakeShared(new ZyTexture(GL_RGBA, w, h, GL_RGBA, GL_UNSIGNED_BYTE, w * 4, pixels, GL_NEAREST));
}

GLint LevelParameter(GLuint texture, GLint level, GLenum what) {
  GLint value = 0;
  // Binding 0 is restored afterwards, not whatever was bound before the call.
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, what, &value);
  glBindTexture(GL_TEXTURE_2D, 0);
  return value;
}

void ClearErrors() {
  // Loops because glGetError reports and clears one flag per call.
  while (glGetError() != GL_NO_ERROR) {
  }
}

}  // namespace

TEST(GlTexture, SetUnpackAlignmentFollowsTheRowByteCount) {
  // 0 and negative counts get GL's default 4; otherwise the largest of 8, 4, 2, 1 dividing the
  // count: 12 gives 4, not 8, and 7 gives 1.
  const struct { int32_t rowBytes; int32_t alignment; } cases[] = {
      {0, 4}, {-4, 4}, {12, 4}, {6, 2}, {7, 1}, {16, 8}, {1, 1}, {4, 4}, {8, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rowBytes);
    // Set to 1 before each call, so reading back the expected value shows SetUnpackAlignment wrote
    // it.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    EXPECT_EQ(SetUnpackAlignment(c.rowBytes), c.alignment);
    GLint set = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &set);
    EXPECT_EQ(set, c.alignment);
  }
  // Restores GL's default for the tests that follow.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

TEST(GlTexture, ConstructionUploadsPixelsAndFillsTheRecord) {
  // 3-byte rows exercise the unpack alignment: an RGB image 3 x 2.
  const uint8_t odd[] = {255, 0, 0,   0, 255, 0,   0, 0, 255,
                         10, 20, 30,  40, 50, 60,  70, 80, 90};
  ZyTexture texture(GL_RGBA, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, 9, odd, GL_LINEAR);
  EXPECT_NE(texture.Name(), 0u);
  EXPECT_EQ(texture.Target(), GLenum(GL_TEXTURE_2D));
  EXPECT_EQ(texture.Width(), 3);
  EXPECT_EQ(texture.Height(), 2);
  EXPECT_EQ(texture.contentWidth, 3);
  EXPECT_EQ(texture.contentHeight, 2);
  EXPECT_FALSE(texture.hasMipmaps);
  EXPECT_EQ(texture.fence, nullptr);
  // 3 * 2 pixels * 4 bytes = 24, counted from the internal GL_RGBA format, not the 3-byte RGB
  // data.
  EXPECT_EQ(texture.ByteSize(), 24u);
  EXPECT_EQ(texture.maxAnisotropy > 0.0f, HasAnisotropicFiltering());
  EXPECT_EQ(HasAnisotropicFiltering(), HasGLExtension("GL_EXT_texture_filter_anisotropic"));
  const auto pixels = ReadTextureRGBA8(texture.Name(), 3, 2);
  // Pixel 2 is the last of row 0, (0, 0, 255), and pixel 5 the last of row 1; missing alpha reads
  // back as 255.
  EXPECT_EQ(pixels[2], (RGBA8{0, 0, 255, 255}));
  EXPECT_EQ(pixels[5], (RGBA8{70, 80, 90, 255}));
  GLint alignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 4);
  GLint wrap = 0;
  glBindTexture(GL_TEXTURE_2D, texture.Name());
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The constructor sets GL_CLAMP wrapping.
  EXPECT_EQ(wrap, GL_CLAMP);
}

TEST(GlTexture, BadSizeOrRefusedFormatThrowsAndLeavesNoTexture) {
  const struct { uint32_t internalFormat; int w; int h; int32_t code; } cases[] = {
      {GL_RGBA, 0, 10, GL_INVALID_VALUE},
      {GL_RGBA, 10, -1, GL_INVALID_VALUE},
      {0x1234, 10, 10, GL_INVALID_VALUE},  // not a format: the driver refuses it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.internalFormat);
    ClearErrors();
    // Generating and deleting a name just before the constructor runs: the test assumes the
    // constructor gets this same freed name, so glIsTexture(probe) being false afterwards shows
    // the failed constructor deleted it.
    GLuint probe = 0;
    glGenTextures(1, &probe);
    glDeleteTextures(1, &probe);
    try {
      ZyTexture texture(c.internalFormat, c.w, c.h, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr, GL_LINEAR);
      ADD_FAILURE() << "no exception";
    } catch (const ZyGLexception& e) {
      // Drivers may report a refused format as either code, so GL_INVALID_ENUM is accepted in
      // every case.
      EXPECT_TRUE(e.Code() == c.code || e.Code() == GL_INVALID_ENUM) << e.Code();
    }
    // The name that was generated for the failed texture is gone again.
    EXPECT_FALSE(glIsTexture(probe));
  }
}

TEST(GlTexture, UploadGrowsToExactlyTheUploadedSize) {
  auto texture = MakeRGBA(200, 40);
  const auto pixels = Solid(100, 50, {9, 99, 199, 255});
  // The height 50 exceeds the existing 40, so the storage is reallocated at exactly 100 x 50; the
  // width shrinks from 200 as well.
  texture->Upload(100, 50, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(texture->Width(), 100);
  EXPECT_EQ(texture->Height(), 50);
  EXPECT_EQ(texture->contentWidth, 200);  // reallocation leaves the content size alone
  EXPECT_EQ(LevelParameter(texture->Name(), 0, GL_TEXTURE_WIDTH), 100);
  EXPECT_EQ(LevelParameter(texture->Name(), 0, GL_TEXTURE_HEIGHT), 50);
  const auto back = ReadTextureRGBA8(texture->Name(), 100, 50);
  EXPECT_EQ(back.front(), (RGBA8{9, 99, 199, 255}));
  EXPECT_EQ(back.back(), (RGBA8{9, 99, 199, 255}));

  // A smaller upload keeps the storage and replaces only its rectangle.
  const auto small = Solid(10, 10, {1, 2, 3, 4});
  // 10 x 10 fits inside 100 x 50, so only that corner is replaced: pixel 0 is new, pixel 99, the
  // end of row 0, is old.
  texture->Upload(10, 10, GL_RGBA, GL_UNSIGNED_BYTE, small.data());
  EXPECT_EQ(texture->Width(), 100);
  const auto mixed = ReadTextureRGBA8(texture->Name(), 100, 50);
  EXPECT_EQ(mixed[0], (RGBA8{1, 2, 3, 4}));
  EXPECT_EQ(mixed[99], (RGBA8{9, 99, 199, 255}));
}

TEST(GlTexture, AllocateStorageOfTheSameSizeKeepsTheContent) {
  const auto pixels = Solid(8, 8, {50, 60, 70, 80});
  auto texture = MakeRGBA(8, 8, pixels.data());
  // At the same size, neither call discards the pixels: pixel 63, the last, still holds the
  // colour.
  texture->AllocateTextureStorage(8, 8, 0);
  texture->AllocateTextureStorage(8, 8, GL_RGBA);
  EXPECT_EQ(ReadTextureRGBA8(texture->Name(), 8, 8)[63], (RGBA8{50, 60, 70, 80}));
}

TEST(GlTexture, AllocateStorageMatchesTheDataFormatToTheInternalFormat) {
  // Integer and depth-stencil formats cannot be allocated with luminance
  // data; the record must only ever claim what GL allocated.
  const struct { uint32_t internalFormat; } cases[] = {
      {GL_RGBA16F}, {GL_RGBA32F}, {GL_RGBA32UI}, {GL_R16I}, {GL_RG8UI}, {GL_RGB32I}, {GL_DEPTH24_STENCIL8},
      {GL_DEPTH32F_STENCIL8}, {GL_DEPTH_COMPONENT32F}, {GL_DEPTH_COMPONENT24}, {GL_RGBA}};
  auto texture = MakeRGBA(4, 4);
  // The size grows with every case so each call really changes the dimensions, and a height of
  // size + 1 would expose swapped width and height.
  int size = 5;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.internalFormat);
    ClearErrors();
    texture->AllocateTextureStorage(size, size + 1, c.internalFormat);
    // No error means the allocation picked a data format GL accepts for this internal format.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(texture->InternalFormat(), c.internalFormat);
    EXPECT_EQ(texture->Width(), size);
    EXPECT_EQ(LevelParameter(texture->Name(), 0, GL_TEXTURE_WIDTH), size);
    EXPECT_EQ(LevelParameter(texture->Name(), 0, GL_TEXTURE_HEIGHT), size + 1);
    EXPECT_EQ(static_cast<uint32_t>(LevelParameter(texture->Name(), 0, GL_TEXTURE_INTERNAL_FORMAT)),
              c.internalFormat);
    ++size;
  }
}

TEST(GlTexture, AnEarlierPendingErrorIsNotTakenForAFailedAllocation) {
  auto texture = MakeRGBA(4, 4);
  ClearErrors();
  glEnable(0xFFFF);  // left pending, the check being off
  // The texture was made and the errors drained before the error was raised, so only this call
  // meets it.
  EXPECT_NO_THROW(texture->AllocateTextureStorage(6, 6, 0));
  EXPECT_EQ(texture->Width(), 6);
  EXPECT_EQ(LevelParameter(texture->Name(), 0, GL_TEXTURE_WIDTH), 6);
}

TEST(GlTexture, FailedStorageAllocationThrowsAndKeepsTheRecord) {
  auto texture = MakeRGBA(4, 4);
  // Zero width, negative height, and a value that is not a format: each must throw and leave the 4
  // x 4 GL_RGBA record unchanged.
  const struct { int w; int h; uint32_t internalFormat; } cases[] = {{0, 4, 0}, {4, -2, 0}, {8, 8, 0x1234}};
  for (const auto& c : cases) {
    EXPECT_THROW(texture->AllocateTextureStorage(c.w, c.h, c.internalFormat), ZyGLexception);
    EXPECT_EQ(texture->Width(), 4);
    EXPECT_EQ(texture->Height(), 4);
    EXPECT_EQ(texture->InternalFormat(), GLenum(GL_RGBA));
  }
  // Drains whatever the failed calls left, so later tests start clean.
  ClearErrors();
}

TEST(GlTexture, ByteSizeAndResourceByteSizeCountKnownFormatsOnly) {
  // 100 x 100 = 10000 pixels: 4, 8, 16 and 4 bytes each give 40000, 80000, 160000 and 40000.
  // GL_DEPTH24_STENCIL8 is counted by ResourceByteSize only, and GL_RGB by neither.
  const struct { uint32_t internalFormat; uint32_t textureBytes; uint32_t resourceBytes; } cases[] = {
      {GL_RGBA, 40000, 40000},           {GL_RGBA16F, 80000, 80000}, {GL_RGBA32F, 160000, 160000},
      {GL_DEPTH_COMPONENT32F, 40000, 40000}, {GL_DEPTH24_STENCIL8, 0, 40000}, {GL_RGB, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.internalFormat);
    ZyTexture texture(GL_RGBA, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr, GL_LINEAR);
    // Only the record fields are changed; the GL storage stays 1 x 1.
    texture.internalFormat = c.internalFormat;  // the record alone decides the count
    texture.width = 100;
    texture.height = 100;
    EXPECT_EQ(texture.ByteSize(), c.textureBytes);
    EXPECT_EQ(ResourceByteSize(100, 100, c.internalFormat, 0), c.resourceBytes);
  }
  // A fourth argument of 2 gives 8 times, 9 gives 24 times and 12 gives 4 times the 40000 bytes of
  // one plain RGBA level.
  EXPECT_EQ(ResourceByteSize(100, 100, GL_RGBA, 2), 320000u);
  EXPECT_EQ(ResourceByteSize(100, 100, GL_RGBA, 9), 960000u);
  EXPECT_EQ(ResourceByteSize(100, 100, GL_RGBA, 12), 160000u);
}

TEST(GlTexture, GenerateMipmapsOnAnAttachedTextureReattachesIt) {
  const auto pixels = Solid(4, 4, {200, 100, 50, 255});
  auto texture = MakeRGBA(4, 4, pixels.data());
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  // Attached to a bound framebuffer before GenerateMipmaps, so the test can check it is still
  // attached afterwards.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->Name(), 0);

  texture->GenerateMipmaps();
  EXPECT_TRUE(texture->hasMipmaps);
  EXPECT_TRUE(texture->mipmapsValid);
  GLint attached = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                        &attached);
  EXPECT_EQ(static_cast<GLuint>(attached), texture->Name());
  // A 4 x 4 texture has levels of 4, 2 and 1 pixels; level 2 is the single averaged texel, which
  // for a solid colour is that colour.
  EXPECT_EQ(LevelParameter(texture->Name(), 2, GL_TEXTURE_WIDTH), 1);
  RGBA8 top{};
  glBindTexture(GL_TEXTURE_2D, texture->Name());
  glGetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, top.data());
  EXPECT_EQ(top, (RGBA8{200, 100, 50, 255}));

  // With valid mipmaps a second call returns at once: level 2 stays stale.
  glClearColor(0, 0, 1, 1);
  glViewport(0, 0, 4, 4);
  // Clears level 0 to blue through the still-attached framebuffer, making the existing mipmaps
  // stale.
  glClear(GL_COLOR_BUFFER_BIT);
  texture->GenerateMipmaps();
  glGetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, top.data());
  EXPECT_EQ(top, (RGBA8{200, 100, 50, 255}));
  // Clearing the flag by hand is what makes the next call rebuild the levels, so level 2 becomes
  // blue.
  texture->mipmapsValid = false;
  texture->GenerateMipmaps();
  // Rebound before reading, so the read does not depend on which binding GenerateMipmaps leaves.
  glBindTexture(GL_TEXTURE_2D, texture->Name());
  glGetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, top.data());
  EXPECT_EQ(top, (RGBA8{0, 0, 255, 255}));
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
}

TEST(GlTexture, ReleaseCallbackThatTakesTheNameKeepsTheTextureAlive) {
  GLuint taken = 0;
  GLuint notTaken = 0;
  {
    auto pooled = MakeRGBA(2, 2);
    // Setting the record's name to 0 takes the GL object from the texture, so destruction does not
    // delete it; the empty callback below takes nothing, so that texture is deleted.
    pooled->SetReleaseCallback([&](uint32_t name, ZyTextureImpl* record) {
      EXPECT_EQ(name, record->name);
      taken = name;
      record->name = 0;
    });
    auto plain = MakeRGBA(2, 2);
    notTaken = plain->Name();
    plain->SetReleaseCallback([](uint32_t, ZyTextureImpl*) {});
  }
  EXPECT_TRUE(glIsTexture(taken));
  EXPECT_FALSE(glIsTexture(notTaken));
  // Taken names must be deleted by whoever took them.
  glDeleteTextures(1, &taken);
}

TEST(GlTexture, AdoptingARecordTakesOverItsGLObject) {
  const auto pixels = Solid(2, 2, {1, 2, 3, 4});
  GLuint name = 0;
  ZyTextureImpl record;
  {
    auto original = MakeRGBA(2, 2, pixels.data());
    original->SetReleaseCallback([&](uint32_t, ZyTextureImpl* r) {
      // Copies the record and zeroes the name, so the GL object outlives the original and passes
      // to `record`.
      record = *r;
      r->name = 0;
    });
    name = original->Name();
  }
  ASSERT_TRUE(glIsTexture(name));
  {
    ZyTexture adopted(record);
    EXPECT_EQ(adopted.Name(), name);
    EXPECT_EQ(adopted.Width(), 2);
    EXPECT_EQ(ReadTextureRGBA8(adopted.Name(), 2, 2)[3], (RGBA8{1, 2, 3, 4}));
  }
  EXPECT_FALSE(glIsTexture(name));
}

TEST(GlTexture, WaitFenceConsumesThePoolFence) {
  auto texture = MakeRGBA(2, 2);
  texture->fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  // Flushed so the fence can signal before WaitFence waits on it.
  glFlush();
  texture->WaitFence();
  EXPECT_EQ(texture->fence, nullptr);
  // With the fence already consumed and null, a second call does nothing and does not throw.
  EXPECT_NO_THROW(texture->WaitFence());
}

TEST(GlPixelBuffer, OnlyFloatHalfAndByteTexturesGetABuffer) {
  // 6 x 5 = 30 pixels of 4 channels: 1, 2 and 4 bytes a channel give 120, 240 and 480 bytes;
  // unsigned short gets no buffer and size 0.
  const struct { uint32_t type; uint32_t bytes; bool hasName; } cases[] = {
      {GL_UNSIGNED_BYTE, 6 * 5 * 4, true}, {GL_HALF_FLOAT, 6 * 5 * 8, true}, {GL_FLOAT, 6 * 5 * 16, true},
      {GL_UNSIGNED_SHORT, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto texture =
        ZyTexture::MakeShared(new ZyTexture(GL_RGBA32F, 6, 5, GL_RGBA, c.type, 0, nullptr, GL_NEAREST));
    ZyPixelBufferWrite buffer(texture);
    EXPECT_EQ(buffer.Name() != 0, c.hasName);
    EXPECT_EQ(buffer.ByteSize(), c.bytes);
    GLint bound = -1;
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
  }
}

TEST(GlPixelBuffer, MappedPixelsReachTheTexture) {
  auto texture = MakeRGBA(3, 3);
  ZyPixelBufferWrite buffer(texture);
  auto* data = static_cast<uint8_t*>(buffer.Map());
  ASSERT_NE(data, nullptr);
  // 3 x 3 pixels of 4 bytes = 36 bytes, each set to its own index.
  for (uint32_t i = 0; i < buffer.ByteSize(); ++i) data[i] = static_cast<uint8_t>(i);
  buffer.Unmap();
  // 12 row bytes = 3 pixels * 4, tightly packed; pixel 8, the last, starts at byte 32.
  buffer.UploadTo(texture, 12);
  const auto back = ReadTextureRGBA8(texture->Name(), 3, 3);
  EXPECT_EQ(back[0], (RGBA8{0, 1, 2, 3}));
  EXPECT_EQ(back[8], (RGBA8{32, 33, 34, 35}));
  GLint bound = -1;
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
}

TEST(GlCubeTexture, EachFaceGetsItsOwnPixels) {
  std::vector<std::vector<uint8_t>> faces;
  const void* pointers[6];
  // Face i gets red 40 * i (0 to 200), so every face is distinct.
  for (int i = 0; i < 6; ++i) faces.push_back(Solid(2, 2, {static_cast<uint8_t>(40 * i), 7, 9, 255}));
  for (int i = 0; i < 6; ++i) pointers[i] = faces[static_cast<size_t>(i)].data();
  ZyCubeTexture cube(ZyCubeTexture::Create(GL_RGBA, 2, GL_RGBA, GL_UNSIGNED_BYTE, pointers, GL_NEAREST));
  ASSERT_NE(cube.Name(), 0u);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube.Name());
  for (int i = 0; i < 6; ++i) {
    std::vector<RGBA8> back(4);
    // Face targets follow GL_TEXTURE_CUBE_MAP_POSITIVE_X consecutively, so adding i selects face i
    // in upload order.
    glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(back[3], (RGBA8{static_cast<uint8_t>(40 * i), 7, 9, 255})) << i;
  }
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  // A negative size makes Create throw.
  EXPECT_THROW(ZyCubeTexture::Create(GL_RGBA, -1, GL_RGBA, GL_UNSIGNED_BYTE, pointers, GL_NEAREST), ZyGLexception);
}
