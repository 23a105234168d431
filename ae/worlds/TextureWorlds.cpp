#include "ae/worlds/TextureWorlds.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <array>
#include <memory>
#include <stdexcept>

#include "ae/host/PFProg.h"
#include "ae/worlds/EffectWorlds.h"
#include "ae/worlds/WorldPixels8.h"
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

// The world side of a conversion: its format sets the depth's scale (16-bit
// white 32768 only through GL_RGBA16F), whatever the engine texture holds.
uint32_t WorldSideFormat(int bitsPerChannel) {
  return bitsPerChannel == 32 ? GL_RGBA32F : bitsPerChannel == 16 ? GL_RGBA16F : GL_RGBA8;
}

std::shared_ptr<zytl::gl::ZyTexture> Scratch(const WorldConversion& c, int32_t width, int32_t height) {
  const uint32_t internalFormat = WorldSideFormat(c.bitsPerChannel);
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
  record.internalFormat = static_cast<int32_t>(scratch.InternalFormat());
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

// The bound 2D texture's level 0 as GL holds it (records may be stale).
struct Level {
  GLint width = 0;
  GLint height = 0;
  GLint format = 0;
};

Level BoundLevel() {
  Level level;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &level.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &level.height);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &level.format);
  return level;
}

// 8-bit conversions without linear light run on the CPU, folded into the
// transfer: on a software GL a conversion draw costs several times the
// transfer itself. The rest (deep worlds, sRGB, resampled content) draws.
bool EightBitOnCpu(const WorldConversion& c, const tagKavoTexture& t, const Level& level) {
  return c.bitsPerChannel == 8 && !c.linear && (level.format == GL_RGBA8 || level.format == GL_RGBA) &&
         t.contentWidth > 0 && t.contentHeight > 0 && t.contentWidth <= level.width &&
         t.contentHeight <= level.height;
}

// The shader samples [offset, extent] of the source: texel for texel only
// when that is exactly the content from the first texel.
bool TexelForTexel(const tagKavoTexture& t, const Level& level) {
  return t.contentOffsetX == 0.0f && t.contentOffsetY == 0.0f &&
         std::fabs(t.extentU * static_cast<float>(level.width) - static_cast<float>(t.contentWidth)) < 0.01f &&
         std::fabs(t.extentV * static_cast<float>(level.height) - static_cast<float>(t.contentHeight)) < 0.01f;
}

// Rows go through a reused buffer of about this size, which stays in the
// cache between GL's copy and the conversion: each byte of the frame is
// written once to memory, as a plain read-back or upload would. A frame-sized
// buffer would be fresh pages, slow to fault in, on every call.
constexpr int kBandBytes = 256 << 10;

uint8_t* BandBuffer(int width, int rows) {
  thread_local std::vector<uint8_t> band;
  const size_t bytes = static_cast<size_t>(width) * 4 * rows;
  if (band.size() < bytes) band.resize(bytes);
  return band.data();
}

int BandRows(int width, int height) { return std::clamp(kBandBytes / (width * 4), 1, height); }

// Reads the bound source's content rectangle into the world's rows,
// converted to straight ARGB, top row first.
void ReadContent8(const tagKavoTexture& source, const Level& level, PF_EffectWorld& world) {
  const GLsizei width = source.contentWidth, height = source.contentHeight;
  auto* data = static_cast<uint8_t*>(static_cast<void*>(world.data));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  if (GLEW_ARB_get_texture_sub_image && glGetTextureSubImage != nullptr) {
    const int bandRows = BandRows(width, height);
    uint8_t* band = BandBuffer(width, bandRows);
    for (int y = 0; y < height; y += bandRows) {
      const int rows = std::min(bandRows, height - y);
      glGetTextureSubImage(source.name, 0, 0, y, 0, width, rows, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                           static_cast<GLsizei>(width) * 4 * rows, band);
      // Texture row y is world row height-1-y.
      TextureBandToWorld8(band, width, rows, data + static_cast<int64_t>(height - y - rows) * world.rowbytes,
                          world.rowbytes);
    }
  } else {
    if (level.width == width && level.height == height) {
      glPixelStorei(GL_PACK_ROW_LENGTH, world.rowbytes / 4);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    } else {
      std::vector<uint8_t> whole(static_cast<size_t>(level.width) * level.height * 4);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, whole.data());
      for (GLsizei y = 0; y < height; ++y)
        std::memcpy(data + y * world.rowbytes, whole.data() + static_cast<size_t>(y) * level.width * 4,
                    static_cast<size_t>(width) * 4);
    }
    TextureRowsToWorld8(data, world.rowbytes, width, height);
  }
  zytl::gl::GLCheckRuntimeErrors();
}

}  // namespace

std::shared_ptr<PF_EffectWorld> TextureToWorld(const WorldConversion& c, const tagKavoTexture& source) {
  if (c.helper == nullptr) throw std::runtime_error("no render helper for a world conversion");
  const int pixelBytes = BytesPerPixel(c.bitsPerChannel);
  if (pixelBytes == 0) throw std::invalid_argument("world depth");
  auto scratch = Scratch(c, source.contentWidth, source.contentHeight);
  if (!scratch) throw std::runtime_error("no scratch texture");
  // The world keeps the scratch's layout on both roads.
  auto world = MakeOwnedWorld(c.bitsPerChannel, source.contentWidth, source.contentHeight, scratch->Width(),
                              scratch->Height(), false);
  {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source.name);
    zytl::ScopeExit unbind([] { glBindTexture(GL_TEXTURE_2D, 0); });
    const Level level = BoundLevel();
    if (EightBitOnCpu(c, source, level) && TexelForTexel(source, level)) {
      PixelStore store;
      ReadContent8(source, level, *world);
      return world;
    }
  }
  {
    FramebufferForPass framebuffer;
    c.helper->ConvertTexture(source, Describe(source, *scratch), true, c.linear);
  }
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
  const Level level = BoundLevel();
  if (EightBitOnCpu(c, destination, level) && world.width >= destination.contentWidth &&
      world.height >= destination.contentHeight) {
    zytl::ScopeExit unbind([] { glBindTexture(GL_TEXTURE_2D, 0); });
    const int width = destination.contentWidth, height = destination.contentHeight;
    PixelStore store;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    const int bandRows = BandRows(width, height);
    uint8_t* band = BandBuffer(width, bandRows);
    const auto* pixels = static_cast<const uint8_t*>(static_cast<const void*>(world.data));
    for (int y = 0; y < height; y += bandRows) {
      const int rows = std::min(bandRows, height - y);
      // Texture row y is world row height-1-y.
      WorldRowsToTexture8(pixels + static_cast<int64_t>(height - y - rows) * world.rowbytes, world.rowbytes, width,
                          rows, band);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width, rows, GL_RGBA, GL_UNSIGNED_BYTE, band);
    }
    zytl::gl::GLCheckRuntimeErrors();
    return PF_Err_NONE;
  }

  auto scratch = Scratch(c, destination.contentWidth, destination.contentHeight);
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
    // The conversion scales by its destination's format: here the world's
    // depth decides it, not the engine texture's format.
    tagKavoTexture target = destination;
    target.internalFormat = static_cast<int32_t>(WorldSideFormat(c.bitsPerChannel));
    c.helper->ConvertTexture(Describe(destination, *scratch), target, false, c.linear);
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
