/*
 * Tests when TextureCache::AcquireTexture reuses, respecifies or adds a texture, and how bytes are
 * counted. Also tests how trimming and ageing drop free entries and how long the process-wide
 * cache lives. A texture counts as free once the test drops its pointer; the cache keeps the entry
 * and may hand it out again. FakeClockCache gives a cache a nanosecond clock that the test
 * advances by hand. LevelParameter checks that GL's own view of a texture matches the ZyTexture
 * record.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/texturecache/TextureCache.h"

using namespace kavo::pendrel;
using zytl::gl::ZyGLexception;
using zytl::gl::ZyTexture;

namespace {

// Nanoseconds, the unit of the clock the cache is given.
constexpr int64_t kSecond = 1000000000;
constexpr int64_t kMiB = 1024 * 1024;

GLint LevelParameter(GLuint texture, GLenum what) {
  GLint value = 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, what, &value);
  glBindTexture(GL_TEXTURE_2D, 0);
  return value;
}

// A cache on a clock the test moves by hand.
struct FakeClockCache {
  // Declared before cache, which captures it while being constructed. The shared pointer lets the
  // test and the lambda see one value, starting at 1000 s.
  std::shared_ptr<int64_t> now = std::make_shared<int64_t>(1000 * kSecond);
  TextureCache cache{[now = now] { return *now; }};
};

// Texture names in the cache's entry order, used to see how removal reorders entries.
std::vector<GLuint> Names(TextureCache& cache) {
  std::vector<GLuint> names;
  cache.ForEachEntry([&](TextureCacheEntry& e) { names.push_back(e.texture->Name()); });
  return names;
}

}  // namespace

TEST(TextureCache, RequestsReuseOrRespecifyFreeTextures) {
  // Each case acquires a 200x200 texture of cachedFormat, optionally frees it, then makes the
  // request. expectW and expectH are the size the returned texture must have.
  const struct {
    const char* label;
    uint32_t cachedFormat;
    bool cachedInUse;
    int w, h;
    uint32_t format;
    bool exact;
    bool sameTexture;
    int expectW, expectH;
  } cases[] = {
      {"larger free texture serves as is", GL_RGBA, false, 100, 100, GL_RGBA, false, true, 200, 200},
      {"exact request reallocates", GL_RGBA, false, 100, 100, GL_RGBA, true, true, 100, 100},
      {"too small is reallocated to the request", GL_RGBA, false, 300, 50, GL_RGBA, false, true, 300, 50},
      {"other format is respecified", GL_RGBA16F, false, 100, 100, GL_RGBA, false, true, 100, 100},
      {"integer format is respecified", GL_RGBA, false, 64, 32, GL_RGBA32UI, false, true, 64, 32},
      {"depth-stencil format is respecified", GL_RGBA, false, 64, 32, GL_DEPTH24_STENCIL8, false, true, 64, 32},
      {"texture in use is not taken", GL_RGBA, true, 100, 100, GL_RGBA, false, false, 100, 100},
      {"new integer texture", GL_RGBA, true, 16, 8, GL_RGBA32UI, false, false, 16, 8},
      {"new depth-stencil texture", GL_RGBA, true, 16, 8, GL_DEPTH24_STENCIL8, false, false, 16, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeClockCache f;
    auto cached = f.cache.AcquireTexture(200, 200, c.cachedFormat, true);
    const GLuint cachedName = cached->Name();
    if (!c.cachedInUse) cached.reset();
    // With exact false, a free texture at least as large in both dimensions comes back unchanged.
    // 300x50 exceeds the width of 200, so the same texture is reallocated at exactly 300x50, not
    // enlarged to 300x200.
    auto texture = f.cache.AcquireTexture(c.w, c.h, c.format, c.exact);
    // A free texture keeps its name even when its size or format changes. One still held is never
    // taken, so a second entry appears.
    EXPECT_EQ(texture->Name() == cachedName, c.sameTexture);
    EXPECT_EQ(f.cache.EntryCount(), c.sameTexture ? 1u : 2u);
    EXPECT_EQ(texture->InternalFormat(), c.format);
    EXPECT_EQ(texture->Width(), c.expectW);
    EXPECT_EQ(texture->Height(), c.expectH);
    // GL agrees with the record.
    EXPECT_EQ(LevelParameter(texture->Name(), GL_TEXTURE_WIDTH), c.expectW);
    EXPECT_EQ(LevelParameter(texture->Name(), GL_TEXTURE_HEIGHT), c.expectH);
    EXPECT_EQ(static_cast<uint32_t>(LevelParameter(texture->Name(), GL_TEXTURE_INTERNAL_FORMAT)), c.format);
    // Respecifying, including to integer and depth-stencil formats, raises no GL error.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

TEST(TextureCache, SameFormatIsPreferredOverEarlierEntriesOfAnotherFormat) {
  FakeClockCache f;
  // Both entries are the same size and become free, so only the format tells them apart; a comes
  // first.
  auto a = f.cache.AcquireTexture(10, 10, GL_RGBA16F, true);
  auto b = f.cache.AcquireTexture(10, 10, GL_RGBA, true);
  const GLuint wanted = b->Name();
  a.reset();
  b.reset();
  // b is chosen even though a is earlier and could have been respecified.
  EXPECT_EQ(f.cache.AcquireTexture(10, 10, GL_RGBA, true)->Name(), wanted);
}

TEST(TextureCache, BadRequestsThrowAndNeverClaimUnallocatedStorage) {
  FakeClockCache f;
  // Zero or negative sizes and the bad format all throw before any entry is added.
  EXPECT_THROW(f.cache.AcquireTexture(0, 10, GL_RGBA, false), ZyGLexception);
  EXPECT_THROW(f.cache.AcquireTexture(10, -3, GL_RGBA, false), ZyGLexception);
  EXPECT_THROW(f.cache.AcquireTexture(10, 10, 0x1234, false), ZyGLexception);
  EXPECT_EQ(f.cache.EntryCount(), 0u);

  auto texture = f.cache.AcquireTexture(20, 20, GL_RGBA, true);
  // The cache still owns the texture after the test's pointer is dropped, so this raw pointer
  // stays usable for the checks below.
  ZyTexture* record = texture.get();
  texture.reset();
  // A free 20x20 entry exists, and the failing request must leave it unchanged.
  EXPECT_THROW(f.cache.AcquireTexture(30, 30, 0x1234, false), ZyGLexception);
  EXPECT_EQ(record->Width(), 20);
  EXPECT_EQ(record->InternalFormat(), GLenum(GL_RGBA));
  EXPECT_EQ(LevelParameter(record->Name(), GL_TEXTURE_WIDTH), 20);
  // Drains the GL errors left queued by the bad format, so they don't surface in a later error
  // check.
  while (glGetError() != GL_NO_ERROR) {
  }
}

TEST(TextureCache, MemoryCountsWholeBytesPerTexel) {
  const struct { uint32_t format; int bits; } formats[] = {
      {GL_RGBA, 32},  {GL_DEPTH_COMPONENT32F, 32}, {GL_RGB16, 32},        {GL_DEPTH_COMPONENT, 8},
      {GL_RGB4, 12},  {GL_RGB5, 15},               {GL_DEPTH_STENCIL, 16}, {GL_DEPTH32F_STENCIL8, 16},
      {GL_RGB8, 24},  {GL_RGB10, 30},              {GL_RGB12, 36},         {GL_RGB16F, 48},
      {GL_RGBA16F, 64}, {GL_RGB32F, 96},           {GL_RGBA32UI, 128},     {GL_RGBA32F, 128}};
  for (const auto& f : formats) EXPECT_EQ(TextureBitsPerTexel(f.format), f.bits) << f.format;

  FakeClockCache f;
  auto rgba = f.cache.AcquireTexture(1920, 1080, GL_RGBA, true);
  // 1920*1080 texels at 4 bytes each is 8294400.
  EXPECT_EQ(f.cache.TotalBytes(), 8294400);
  auto wide = f.cache.AcquireTexture(1920, 1080, GL_RGBA32F, true);
  // RGBA32F takes 16 bytes per texel, adding 33177600.
  EXPECT_EQ(f.cache.TotalBytes(), 8294400 + 33177600);
  EXPECT_EQ(f.cache.FreeBytes(), 0);
  wide.reset();
  // Only entries no longer held count as free.
  EXPECT_EQ(f.cache.FreeBytes(), 33177600);
}

TEST(TextureCache, TrimDropsFreeEntriesFromTheFrontUntilTheBudgetHolds) {
  // 14 textures of 5 MiB make 70 MiB. freed lists the entries released before trimming; dropped
  // lists those that must be deleted.
  const struct { std::vector<int> freed; int64_t totalAfter; std::vector<int> dropped; } cases[] = {
      {{1, 4, 7, 10}, 60 * kMiB, {1, 4}},  // 20 MiB free
      {{3}, 65 * kMiB, {3}},               // 5 MiB free: all of it goes, the total stays above
  };
  for (const auto& c : cases) {
    FakeClockCache f;
    std::vector<std::shared_ptr<ZyTexture>> held;
    for (int i = 0; i < 14; ++i) held.push_back(f.cache.AcquireTexture(1280, 1024, GL_RGBA, true));  // 5 MiB each
    EXPECT_EQ(f.cache.TotalBytes(), 70 * kMiB);  // all in use: the cache grows past its budget
    std::vector<GLuint> names;
    for (const auto& t : held) names.push_back(t->Name());
    for (int i : c.freed) held[static_cast<size_t>(i)].reset();
    // First case: dropping entry 1 leaves 65 MiB, still too much, and dropping 4 leaves 60 MiB,
    // where trimming stops with 7 and 10 still free. Second case: dropping 3 leaves 65 MiB, and
    // held entries are not dropped, so the total stays there.
    f.cache.TrimTextureCache();
    EXPECT_EQ(f.cache.TotalBytes(), c.totalAfter);
    for (int i = 0; i < 14; ++i) {
      const bool dropped = std::find(c.dropped.begin(), c.dropped.end(), i) != c.dropped.end();
      // A deleted texture's name is no longer a texture to GL.
      EXPECT_EQ(glIsTexture(names[static_cast<size_t>(i)]) == GL_FALSE, dropped) << i;
    }
  }
}

TEST(TextureCache, AgeingStampsUsedEntriesAndDropsStaleOnes) {
  FakeClockCache f;
  auto used = f.cache.AcquireTexture(4, 4, GL_RGBA, true);
  auto oldFree = f.cache.AcquireTexture(4, 4, GL_RGBA, true);
  *f.now += 1 * kSecond;
  // oldFree and used were acquired at 1000 s, youngFree at 1001 s.
  auto youngFree = f.cache.AcquireTexture(4, 4, GL_RGBA, true);
  const GLuint oldName = oldFree->Name();
  oldFree.reset();
  youngFree.reset();

  *f.now += 59 * kSecond;  // the old one is now 60 s past its stamp, the young one 59 s
  // At 1060 s, oldFree is 60 s past its stamp and goes. youngFree, 59 s past, stays with its
  // counter raised to 1. The held entry is restamped to now with its counter at 0.
  f.cache.AgeTextures();
  EXPECT_FALSE(glIsTexture(oldName));
  ASSERT_EQ(f.cache.EntryCount(), 2u);
  f.cache.ForEachEntry([&](TextureCacheEntry& e) {
    if (e.texture == used) {
      EXPECT_EQ(e.lastUse, *f.now);
      EXPECT_EQ(e.counter, 0);
    } else {
      EXPECT_EQ(e.counter, 1);
    }
  });
}

TEST(TextureCache, FreeEntryGoesAtTheHundredthPass) {
  FakeClockCache f;
  // The returned pointer is dropped at once, leaving a free entry, and the clock never moves.
  f.cache.AcquireTexture(4, 4, GL_RGBA, true);
  for (int pass = 1; pass < 100; ++pass) f.cache.AgeTextures();
  ASSERT_EQ(f.cache.EntryCount(), 1u);
  f.cache.ForEachEntry([](TextureCacheEntry& e) { EXPECT_EQ(e.counter, 99); });
  // The counter alone removes it: 99 passes keep it and the 100th drops it.
  f.cache.AgeTextures();
  EXPECT_EQ(f.cache.EntryCount(), 0u);
}

TEST(TextureCache, KeptEntriesFillTheGapsFromTheBack) {
  FakeClockCache f;
  std::vector<std::shared_ptr<ZyTexture>> held;
  // Entries A to E, in acquisition order.
  for (int i = 0; i < 5; ++i) held.push_back(f.cache.AcquireTexture(2, 2, GL_RGBA, true));
  const auto names = Names(f.cache);
  // A and D free (stale after 60 s); B, C, E in use.
  held[0].reset();
  held[3].reset();
  *f.now += 61 * kSecond;
  f.cache.AgeTextures();
  // A and D go, and E, the last kept entry, moves into A's slot, so removal does not keep the
  // order.
  EXPECT_EQ(Names(f.cache), (std::vector<GLuint>{names[4], names[1], names[2]}));
}

TEST(TextureCache, ProcessCacheLivesWhileHeldAndFreesItsTexturesWhenGone) {
  GLuint freeName = 0;
  std::shared_ptr<ZyTexture> stillHeld;
  {
    // The returned pointer keeps the shared cache alive, and a second call while it is held
    // returns the same cache.
    auto cache = GetTextureCache();
    EXPECT_EQ(GetTextureCache(), cache);
    auto released = cache->AcquireTexture(8, 8, GL_RGBA, false);
    // released is still held when this request is made, so a second texture is allocated.
    stillHeld = cache->AcquireTexture(8, 8, GL_RGBA, false);
    freeName = released->Name();
    released.reset();
    std::weak_ptr<TextureCache> weak = cache;
    // Dropping the last holder destroys the cache.
    cache.reset();
    EXPECT_TRUE(weak.expired());
  }
  // Destruction deleted the free texture but left the one still held intact.
  EXPECT_FALSE(glIsTexture(freeName));
  EXPECT_TRUE(glIsTexture(stillHeld->Name()));
  // A new call starts an empty cache.
  EXPECT_EQ(GetTextureCache()->EntryCount(), 0u);
}

TEST(TextureCache, StaleRangeHelperWorksOnAnyRange) {
  // Every entry in use: nothing is stale whatever the clock says.
  FakeClockCache f;
  std::vector<TextureCacheEntry> entries;
  std::vector<std::shared_ptr<ZyTexture>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(f.cache.AcquireTexture(2, 2, GL_RGBA, true));
    // Entries made by hand around textures the test still holds, so each is in use.
    entries.push_back(TextureCacheEntry{held.back(), 0, 500});
  }
  // The function returns the new end of the range; with nothing removed that is the old end,
  // whatever the clock reads. An empty range returns its begin.
  EXPECT_EQ(RemoveStaleTextures(entries.begin(), entries.end(), [] { return int64_t{1000} * kSecond; }),
            entries.end());
  EXPECT_EQ(RemoveStaleTextures(entries.begin(), entries.begin(), [] { return int64_t{0}; }), entries.begin());
}
