/*
 * Keeps a list of 2D GL textures handed out by shared_ptr, where an entry counts as free once the
 * list's own reference is the only one left. AcquireTexture reuses a free entry (same format
 * first, reallocating its storage when the size does not fit), otherwise creates a new one and
 * then trims. TrimTextureCache drops free entries in list order while the total exceeds the
 * budget, and AgeTextures stamps busy entries, counts passes for free ones and erases stale ones.
 * Every method takes one recursive mutex, so AcquireTexture and AgeTextures can call
 * TrimTextureCache while already holding it.
 */
#include <GL/glew.h>

#include "foundation/texturecache/TextureCache.h"

#include <utility>

#include "foundation/gl/GLErrorCheck.h"
#include "platform/time/Clock.h"

namespace kavo::pendrel {

using zytl::gl::GLCheckRuntimeErrors;
using zytl::gl::ZyTexture;

int64_t MonotonicNanoseconds() { return kavo::platform::PerformanceCounter(); }

// The result is in bits, and MemoryBytes rounds it up to whole bytes, so GL_RGB5 (15 bits) and
// GL_RGB4 (12 bits) both count as 2 bytes per texel.
int TextureBitsPerTexel(uint32_t internalFormat) {
  switch (internalFormat) {
    case GL_DEPTH_COMPONENT: case GL_RED: case GL_R3_G3_B2: case GL_RGBA2: case GL_R8: case GL_R8I:
    case GL_R8UI: case GL_R8_SNORM:
      return 8;
    case GL_RGB4:
      return 12;
    case GL_RGB5:
      return 15;
    case GL_RGBA4: case GL_RGB5_A1: case GL_DEPTH_COMPONENT16: case GL_RG: case GL_R16: case GL_RG8:
    case GL_R16F: case GL_R16I: case GL_R16UI: case GL_RG8I: case GL_RG8UI: case GL_DEPTH_STENCIL:
    case GL_DEPTH32F_STENCIL8: case GL_RG8_SNORM: case GL_R16_SNORM:
      return 16;
    case GL_RGB: case GL_RGB8: case GL_DEPTH_COMPONENT24: case GL_SRGB8: case GL_RGB8UI: case GL_RGB8I:
    case GL_RGB8_SNORM:
      return 24;
    case GL_RGB10:
      return 30;
    case GL_RGB12:
      return 36;
    case GL_RGBA12: case GL_RGB16F: case GL_RGB16UI: case GL_RGB16I: case GL_RGB16_SNORM:
      return 48;
    case GL_RGBA16: case GL_RG32F: case GL_RG32I: case GL_RG32UI: case GL_RGBA16F: case GL_RGBA16UI:
    case GL_RGBA16I:
      return 64;
    case GL_RGB32F: case GL_RGB32UI: case GL_RGB32I:
      return 96;
    case GL_RGBA32F: case GL_RGBA32UI: case GL_RGBA32I:
      return 128;
    default:
      return 32;
  }
}

int64_t TextureCacheEntry::MemoryBytes() const {
  if (!texture) return 0;
  // Width is widened to int64_t before the multiply so large textures cannot overflow 32 bits; for
  // example, 256 x 128 GL_RGB10 gives (30 + 7) / 8 = 4 bytes, and 256 * 128 * 4 = 131072.
  return static_cast<int64_t>(texture->Width()) * texture->Height() *
         ((TextureBitsPerTexel(texture->InternalFormat()) + 7) / 8);
}

std::shared_ptr<ZyTexture> CreateGLTexture(uint32_t target, uint32_t internalFormat, int32_t width, int32_t height,
                                           uint32_t format, uint32_t type) {
  (void)target;  // every cache texture is a GL_TEXTURE_2D
  return ZyTexture::MakeShared(new ZyTexture(internalFormat, width, height, static_cast<int32_t>(format), type, 0,
                                             nullptr, GL_LINEAR));
}

std::vector<TextureCacheEntry>::iterator RemoveStaleTextures(std::vector<TextureCacheEntry>::iterator first,
                                                             std::vector<TextureCacheEntry>::iterator last,
                                                             const TextureCacheClock& clock) {
  // Only free entries can be stale, and lastUse is in clock nanoseconds; an entry last stamped 90
  // s ago gives 9e10 / 1e9 = 90 s, which is at least 60 s and so stale.
  const auto stale = [&clock](const TextureCacheEntry& entry) {
    if (!entry.IsFree()) return false;
    const double seconds = static_cast<double>(clock() - entry.lastUse) / 1000000000.0;
    return seconds >= TextureCache::kStaleSeconds || entry.counter >= TextureCache::kStalePasses;
  };
  // Two-ended partition that does not keep the order of kept entries; for K S K S K, first stops
  // at index 1 and last at index 4, and swapping gives K K K S S with index 3 returned.
  for (;;) {
    while (first != last && !stale(*first)) ++first;
    if (first == last) return first;
    --last;
    while (first != last && stale(*last)) --last;
    if (first == last) return first;
    std::swap(*first, *last);
    ++first;
  }
}

TextureCache::TextureCache(TextureCacheClock clock) : clock_(std::move(clock)) {
  // An empty clock falls back to the monotonic one, so clock_ is always callable.
  if (!clock_) clock_ = MonotonicNanoseconds;
}

TextureCache::~TextureCache() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (auto& entry : entries_) entry.Release();
  entries_.clear();
}

std::shared_ptr<ZyTexture> TextureCache::AcquireTexture(int32_t width, int32_t height, uint32_t internalFormat,
                                                        bool exact) {
  // Checked before locking, so a bad size throws without touching the list.
  if (width < 1 || height < 1) {
    throw zytl::gl::ZyGLexception(
        "Invalid texture size " + std::to_string(width) + " x " + std::to_string(height) + ".", GL_INVALID_VALUE);
  }
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const auto fits = [&](const ZyTexture& texture) {
    return exact ? texture.Width() == width && texture.Height() == height
                 : texture.Width() >= width && texture.Height() >= height;
  };
  // Takes the first free entry of the same format even if it does not fit; a larger one is kept as
  // is unless `exact` is set, otherwise the storage is reallocated to width x height.
  for (auto& entry : entries_) {
    if (!entry.IsFree() || entry.texture->InternalFormat() != internalFormat) continue;
    if (!fits(*entry.texture)) entry.texture->AllocateTextureStorage(width, height, 0);
    return entry.texture;
  }
  // Any free entry will do here, the first in list order, so a large texture may be respecified
  // down to a small one.
  for (auto& entry : entries_) {
    if (!entry.IsFree()) continue;
    if (entry.texture->InternalFormat() != internalFormat || !fits(*entry.texture)) {
      entry.texture->AllocateTextureStorage(width, height, internalFormat);
    }
    return entry.texture;
  }
  // Someone else's pending error is no failure of this allocation.
  zytl::gl::DrainPendingGLErrors("texture cache allocation");
  // The data format must suit the internal format (integer, depth and
  // depth-stencil formats refuse luminance data).
  auto texture = CreateGLTexture(GL_TEXTURE_2D, internalFormat, width, height,
                                 zytl::gl::StorageDataFormat(internalFormat), zytl::gl::StorageDataType(internalFormat));
  // While the caller holds the returned pointer, use_count is 2, so the trim just below cannot
  // drop the new entry.
  entries_.push_back(TextureCacheEntry{texture, clock_(), 0});
  // Checked again after the trim, because releasing entries deletes GL textures.
  GLCheckRuntimeErrors();
  TrimTextureCache();
  GLCheckRuntimeErrors();
  return texture;
}

void TextureCache::TrimTextureCache() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  int64_t total = 0;
  int64_t free = 0;
  for (const auto& entry : entries_) {
    const int64_t bytes = entry.MemoryBytes();
    total += bytes;
    if (entry.IsFree()) free += bytes;
  }
  size_t i = 0;
  // Erasing shifts the next entry into slot i, so i only advances past entries in use; for
  // example, with 70 MiB total and free entries of 4 and 8 MiB at the front, it drops both and
  // stops at 58 MiB.
  while (i < entries_.size() && total > kBudgetBytes && free > 0) {
    if (entries_[i].IsFree()) {
      const int64_t bytes = entries_[i].MemoryBytes();
      entries_[i].Release();
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      total -= bytes;
      free -= bytes;
    } else {
      ++i;
    }
  }
}

// Trims before stamping; busy entries then get lastUse = now and counter 0, so the stale test
// measures time and passes only since a pass last saw the entry in use.
void TextureCache::AgeTextures() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  TrimTextureCache();
  for (auto& entry : entries_) {
    if (entry.IsFree()) {
      ++entry.counter;
    } else {
      entry.lastUse = clock_();
      entry.counter = 0;
    }
  }
  const auto stale = RemoveStaleTextures(entries_.begin(), entries_.end(), clock_);
  for (auto it = stale; it != entries_.end(); ++it) it->Release();
  entries_.erase(stale, entries_.end());
}

size_t TextureCache::EntryCount() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return entries_.size();
}

int64_t TextureCache::TotalBytes() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  int64_t total = 0;
  for (const auto& entry : entries_) total += entry.MemoryBytes();
  return total;
}

int64_t TextureCache::FreeBytes() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  int64_t free = 0;
  for (const auto& entry : entries_)
    if (entry.IsFree()) free += entry.MemoryBytes();
  return free;
}

void TextureCache::ForEachEntry(const std::function<void(TextureCacheEntry&)>& visit) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (auto& entry : entries_) visit(entry);
}

std::shared_ptr<TextureCache> GetTextureCache() {
  // Only a weak reference is held, so the cache lives only while some caller keeps it, and the
  // next call after that makes an empty one.
  static std::weak_ptr<TextureCache> instance;
  static std::mutex instanceMutex;
  std::lock_guard<std::mutex> lock(instanceMutex);
  auto cache = instance.lock();
  if (!cache) {
    cache = std::make_shared<TextureCache>();
    instance = cache;
  }
  return cache;
}

}  // namespace kavo::pendrel
