#pragma once
// Process-wide pool of 2D GL textures lent to plug-ins outside render calls.
// A texture is free when the cache holds the only reference. Memory stays
// under a 60 MiB budget by dropping free textures, oldest first; an ageing
// pass drops textures that have been free for long.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/gl/ZyTexture.h"

namespace kavo::pendrel {

// Nanoseconds on a monotonic clock.
using TextureCacheClock = std::function<int64_t()>;
int64_t MonotonicNanoseconds();

struct TextureCacheEntry {
  std::shared_ptr<zytl::gl::ZyTexture> texture;
  int64_t lastUse = 0;   // ns
  int32_t counter = 0;   // ageing passes that found the entry free since it was last in use

  bool IsFree() const { return texture.use_count() == 1; }
  // Storage width x height x whole bytes per texel.
  int64_t MemoryBytes() const;
  // Releases the texture (cache textures carry no release callback, so the
  // GL texture is deleted).
  void Release() { texture.reset(); }
};

// Bits per texel the cache counts for an internal format (32 for any format
// it does not list).
int TextureBitsPerTexel(uint32_t internalFormat);

// The texture of a new entry: no pixel data, row byte count 0, GL_LINEAR.
std::shared_ptr<zytl::gl::ZyTexture> CreateGLTexture(uint32_t target, uint32_t internalFormat, int32_t width,
                                                     int32_t height, uint32_t format, uint32_t type);

// Moves the stale entries of [first, last) to its end (kept entries fill the
// gaps from the back) and returns the start of the stale part. Stale: free
// and 60 s or more since the last use, or counted free at 100 passes.
std::vector<TextureCacheEntry>::iterator RemoveStaleTextures(std::vector<TextureCacheEntry>::iterator first,
                                                             std::vector<TextureCacheEntry>::iterator last,
                                                             const TextureCacheClock& clock);

class TextureCache {
 public:
  static constexpr int64_t kBudgetBytes = 62914560;  // 60 MiB
  static constexpr double kStaleSeconds = 60.0;
  static constexpr int32_t kStalePasses = 100;

  explicit TextureCache(TextureCacheClock clock = MonotonicNanoseconds);
  // Releases every entry in list order; GL textures are deleted in whatever
  // context is current.
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // A texture of that internal format, at least width x height (exactly
  // with `exact`): a free one of the format, else any free one respecified,
  // else a new one (followed by a trim). Sizes below 1 throw ZyGLexception.
  std::shared_ptr<zytl::gl::ZyTexture> AcquireTexture(int32_t width, int32_t height, uint32_t internalFormat,
                                                      bool exact);
  // Drops free entries in list order until the budget holds or none is free.
  void TrimTextureCache();
  // Trim, stamp entries in use, count free ones, drop stale ones.
  void AgeTextures();

  size_t EntryCount();
  int64_t TotalBytes();
  int64_t FreeBytes();
  // Calls `visit` with each entry under the lock (a copy of an entry's
  // texture kept beyond the call makes that entry look in use).
  void ForEachEntry(const std::function<void(TextureCacheEntry&)>& visit);

 private:
  std::recursive_mutex mutex_;
  std::vector<TextureCacheEntry> entries_;
  TextureCacheClock clock_;
};

// The process-wide cache; made when none is alive.
std::shared_ptr<TextureCache> GetTextureCache();

}  // namespace kavo::pendrel
