#include "ae/worlds/TextureWorlds.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

#include "ae/host/PFProg.h"
#include "ae/worlds/EffectWorlds.h"
#include "foundation/context/PluginRenderHelper.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/texturecache/TextureCache.h"
#include "kavo/KavoRenderRecords.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "foundation/util/ScopeExit.h"

namespace kavo::pendrel {
namespace {

GLenum PixelType(int bitsPerChannel) {
  return bitsPerChannel == 32 ? GL_FLOAT : bitsPerChannel == 16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE;
}

std::shared_ptr<zytl::gl::ZyTexture> Scratch(const WorldConversion& c, int32_t width, int32_t height,
                                             uint32_t internalFormat) {
  if (c.pool) {
    return c.pool->GetTexture(width, height, internalFormat, lumo::lib::SizeMode_AtLeast, GL_RGBA,
                              PixelType(c.bitsPerChannel), 1, nullptr);
  }
  if (c.cache) return c.cache->AcquireTexture(width, height, internalFormat, false);
  throw std::runtime_error("no scratch textures for a world conversion");
}

// `like` with the scratch's name and allocated size, its extent the content
// part of the scratch.
tagKavoTexture Describe(const tagKavoTexture& like, const zytl::gl::ZyTexture& scratch) {
  tagKavoTexture record = like;
  record.name = scratch.Name();
  record.allocatedWidth = scratch.Width();
  record.allocatedHeight = scratch.Height();
  record.extentU = static_cast<float>(like.contentWidth) / static_cast<float>(scratch.Width());
  record.extentV = static_cast<float>(like.contentHeight) / static_cast<float>(scratch.Height());
  return record;
}

// The conversion draws into whatever framebuffer is bound: without one, a
// framebuffer of its own for the length of the pass.
class FramebufferForPass {
 public:
  FramebufferForPass() {
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    if (bound == 0) {
      own_ = std::make_unique<zytl::gl::ZyFrameBuffer>();
      own_->Bind(GL_FRAMEBUFFER);
    }
  }
  ~FramebufferForPass() {
    if (own_) own_->Unbind();
  }
  FramebufferForPass(const FramebufferForPass&) = delete;
  FramebufferForPass& operator=(const FramebufferForPass&) = delete;

 private:
  std::unique_ptr<zytl::gl::ZyFrameBuffer> own_;
};

// Pixel-store state the host relies on comes back after each transfer.
class PixelStore {
 public:
  PixelStore() {
    for (size_t i = 0; i < kNames.size(); ++i) glGetIntegerv(kNames[i], &saved_[i]);
  }
  ~PixelStore() {
    for (size_t i = 0; i < kNames.size(); ++i) glPixelStorei(kNames[i], saved_[i]);
  }
  PixelStore(const PixelStore&) = delete;
  PixelStore& operator=(const PixelStore&) = delete;

 private:
  static constexpr std::array<GLenum, 8> kNames = {GL_PACK_ALIGNMENT,     GL_PACK_ROW_LENGTH,
                                                   GL_PACK_SKIP_ROWS,     GL_PACK_SKIP_PIXELS,
                                                   GL_UNPACK_ALIGNMENT,   GL_UNPACK_ROW_LENGTH,
                                                   GL_UNPACK_SKIP_ROWS,   GL_UNPACK_SKIP_PIXELS};
  std::array<GLint, 8> saved_{};
};

}  // namespace

std::shared_ptr<PF_EffectWorld> TextureToWorld(const WorldConversion& c, const tagKavoTexture& source) {
  if (c.helper == nullptr) throw std::runtime_error("no render helper for a world conversion");
  const int pixelBytes = BytesPerPixel(c.bitsPerChannel);
  if (pixelBytes == 0) throw std::invalid_argument("world depth");
  auto scratch = Scratch(c, source.contentWidth, source.contentHeight, static_cast<uint32_t>(source.internalFormat));
  if (!scratch) throw std::runtime_error("no scratch texture");
  {
    FramebufferForPass framebuffer;
    c.helper->ConvertTexture(source, Describe(source, *scratch), true, c.linear);
  }
  auto world = MakeOwnedWorld(c.bitsPerChannel, source.contentWidth, source.contentHeight, scratch->Width(),
                              scratch->Height(), false);
  glFlush();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, scratch->Name());
  {
    zytl::ScopeExit unbind([] { glBindTexture(GL_TEXTURE_2D, 0); });
    PixelStore store;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, PixelType(c.bitsPerChannel), world->data);
    zytl::gl::GLCheckRuntimeErrors();
  }
  return world;
}

PF_Err WorldToTexture(const WorldConversion& c, const PF_EffectWorld& world, const tagKavoTexture& destination) {
  if (c.helper == nullptr) throw std::runtime_error("no render helper for a world conversion");
  const int pixelBytes = BytesPerPixel(c.bitsPerChannel);
  if (pixelBytes == 0 || WorldBitsPerChannel(world) != c.bitsPerChannel) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  if (PF_Err err = CheckWorld(&world, pixelBytes)) return err;
  if (world.rowbytes % pixelBytes != 0) return PF_Err_BAD_CALLBACK_PARAM;

  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  if (bound != 0) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, destination.name);

  auto scratch = Scratch(c, destination.contentWidth, destination.contentHeight,
                         static_cast<uint32_t>(destination.internalFormat));
  if (!scratch) throw std::runtime_error("no scratch texture");
  glBindTexture(GL_TEXTURE_2D, scratch->Name());
  {
    zytl::ScopeExit unbind([] { glBindTexture(GL_TEXTURE_2D, 0); });
    PixelStore store;
    // Rows are `rowbytes` apart, which may be more than `width` pixels.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, world.rowbytes / pixelBytes);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    const GLsizei width = std::min(world.width, destination.contentWidth);
    const GLsizei height = std::min(world.height, destination.contentHeight);
    if (width > 0 && height > 0) {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, PixelType(c.bitsPerChannel), world.data);
    }
    zytl::gl::GLCheckRuntimeErrors();
  }
  {
    FramebufferForPass framebuffer;
    c.helper->ConvertTexture(Describe(destination, *scratch), destination, false, c.linear);
  }
  return PF_Err_NONE;
}

WorldConversion ConversionFor(PFProg& prog) {
  WorldConversion c;
  c.helper = prog.renderHelper.get();
  c.bitsPerChannel = prog.bitsPerChannel;
  c.linear = prog.renderContext != nullptr && prog.renderContext->linearColor != 0;
  if (prog.inRender && prog.renderer != nullptr) {
    c.pool = prog.renderer->GetResourcePool();
  } else {
    c.cache = GetTextureCache();
  }
  return c;
}

}  // namespace kavo::pendrel
