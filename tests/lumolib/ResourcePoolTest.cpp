/*
 * Tests ResourcePool, which hands out textures, render buffers and vertex buffers and takes them
 * back into free lists on release. The tests cover reuse by format, size mode and size, and the
 * reset of parameters on reuse. They check that fences placed on another context are waited for,
 * and that the limit and free cap evict the oldest free entries. They also cover what goes outside
 * the pool account and how pending GL errors are handled. PoolFixture pairs each pool with a
 * RecordingListener whose running total must equal the pool's in-use plus free bytes. The fence
 * tests supply their own fence query and read the per-thread counters from GLFlushProbe.
 */
#include <GL/glew.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/resourcepool/ZyVertexBufferObject.h"
#include "tests/lumolib/GLFlushProbe.h"
#include "tests/support/GLCheckSwitch.h"
#include "tests/support/Pixels.h"
#include "tests/support/SharedContextThread.h"

namespace {

using kavo::lumo::lib::AbstractUsageListener;
using kavo::lumo::lib::ResourcePool;
using kavo::lumo::lib::TextureOptions;
using zytl::gl::ZyTexture;

// 2^40 bytes, far above anything a test allocates, so limit and free cap never come into play.
constexpr int64_t kUnlimited = int64_t{1} << 40;

class RecordingListener : public AbstractUsageListener {
 public:
  // Gets signed deltas: positive when a resource is created, negative when one is deleted; reuse
  // sends nothing. The mutex is there because releases arrive from several threads.
  void UsageChanged(int64_t bytes) override {
    std::lock_guard<std::mutex> g(lock);
    changes.push_back(bytes);
    total += bytes;
  }
  // Returns the changes since the last Take. The clear is needed because a moved-from vector is
  // not guaranteed to be empty.
  std::vector<int64_t> Take() {
    std::lock_guard<std::mutex> g(lock);
    auto out = std::move(changes);
    changes.clear();
    return out;
  }
  std::mutex lock;
  std::vector<int64_t> changes;
  int64_t total = 0;
};

struct PoolFixture {
  // By default there is no limit and no free cap, and the minimum side is 1.
  explicit PoolFixture(int64_t limit = kUnlimited, int64_t freeCap = kUnlimited, int32_t minimum = 1)
      : listener(std::make_shared<RecordingListener>()), pool(limit, freeCap, minimum, listener) {}
  std::shared_ptr<ZyTexture> Texture(int w, int h, int mode = 0, TextureOptions* options = nullptr,
                                     uint32_t format = GL_RGBA, const void* pixels = nullptr) {
    // Always RGBA unsigned-byte pixels, 4 bytes each; format is the internal format, and mode is
    // the size mode explored by SizeModesDecideWhatAFreeTextureServes.
    return pool.GetTexture(w, h, format, mode, GL_RGBA, GL_UNSIGNED_BYTE, 4, pixels, options);
  }
  // The listener's account must always match the pool's.
  void ExpectAccountConsistent() const {
    // Each create adds and each delete subtracts, so the sum must equal the bytes the pool still
    // holds, live or free.
    EXPECT_EQ(listener->total, pool.InUseBytes() + pool.FreeBytes());
  }
  std::shared_ptr<RecordingListener> listener;
  ResourcePool pool;
};

// Fills a 16 x 16 texture with an opaque colour through a framebuffer of
// the current context.
void ClearTexture(uint32_t name, float r, float g, float b) {
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
  // The viewport is fixed at 16 x 16, so only a 16 x 16 texture is filled whole.
  glViewport(0, 0, 16, 16);
  glClearColor(r, g, b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // Unbinds and deletes the framebuffer so the texture can go back to the pool attached to
  // nothing.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
}

TEST(ResourcePoolTest, ReleasedTextureComesBackByName) {
  PoolFixture f;
  TextureOptions first;
  auto t = f.Texture(64, 32, 0, &first);
  // A result of 2 marks a texture made new; 1 below marks one taken from the free list.
  EXPECT_EQ(first.result, 2);
  uint32_t name = t->Name();
  EXPECT_EQ(f.pool.InUseBytes(), 64 * 32 * 4);
  t.reset();
  // A release keeps the GL texture and moves its 8192 bytes from in use to free.
  EXPECT_TRUE(glIsTexture(name));
  EXPECT_EQ(f.pool.InUseBytes(), 0);
  EXPECT_EQ(f.pool.FreeBytes(), 64 * 32 * 4);

  TextureOptions again;
  t = f.Texture(64, 32, 0, &again);
  EXPECT_EQ(again.result, 1);
  EXPECT_EQ(t->Name(), name);
  EXPECT_EQ(f.pool.FreeCount(), 0u);

  TextureOptions otherFormat;
  // GL_RGBA16F counts 8 bytes a pixel, 64 * 32 * 8 = 16384. A different format never matches the
  // free entry, so a second texture is made.
  auto other = f.pool.GetTexture(64, 32, GL_RGBA16F, 0, GL_RGBA, GL_FLOAT, 4, nullptr, &otherFormat);
  EXPECT_EQ(otherFormat.result, 2);
  EXPECT_NE(other->Name(), name);
  // The listener saw two creations and nothing for the reuse in between.
  EXPECT_EQ(f.listener->Take(), (std::vector<int64_t>{64 * 32 * 4, 64 * 32 * 8}));
  f.ExpectAccountConsistent();
}

TEST(ResourcePoolTest, ReusedTextureReceivesTheNewPixels) {
  PoolFixture f;
  std::vector<uint8_t> red(8 * 8 * 4), green(8 * 8 * 4);
  for (size_t i = 0; i < red.size(); i += 4) {
    red[i] = 255, red[i + 3] = 255;
    green[i + 1] = 255, green[i + 3] = 255;
  }
  uint32_t name = f.Texture(8, 8, 1, nullptr, GL_RGBA, red.data())->Name();
  auto t = f.Texture(8, 8, 1, nullptr, GL_RGBA, green.data());
  ASSERT_EQ(t->Name(), name);
  auto pixels = pendrel::test::ReadTextureRGBA8(t->Name(), 8, 8);
  // Pixel 27 is row 3, column 3 of the 8 x 8 image; a red value left there would mean the new
  // pixels were not uploaded.
  EXPECT_EQ(pixels[27], (pendrel::test::RGBA8{0, 255, 0, 255}));
}

// Whatever its last holder set (a plug-in lent it, say), a texture comes
// back sampled as made: clamped, filtered linearly, channels in place,
// from level 0.
TEST(ResourcePoolTest, AReusedTextureForgetsTheParametersItsLastHolderSet) {
  PoolFixture f;
  auto t = f.Texture(8, 8, 1);
  const uint32_t name = t->Name();
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  const GLint turned[4] = {GL_BLUE, GL_GREEN, GL_RED, GL_ONE};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, turned);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 2);
  glBindTexture(GL_TEXTURE_2D, 0);
  t.reset();

  TextureOptions again;
  t = f.Texture(8, 8, 1, &again);
  ASSERT_EQ(again.result, 1);
  ASSERT_EQ(t->Name(), name);
  glBindTexture(GL_TEXTURE_2D, name);
  GLint wrap = 0, filter = 0, base = -1;
  GLint swizzle[4] = {0, 0, 0, 0};
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &base);
  glBindTexture(GL_TEXTURE_2D, 0);
  // Each parameter set above must be back at the value it had when the texture was made.
  EXPECT_EQ(wrap, GL_CLAMP);
  EXPECT_EQ(filter, GL_LINEAR);
  EXPECT_EQ(std::vector<GLint>(swizzle, swizzle + 4), (std::vector<GLint>{GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}));
  EXPECT_EQ(base, 0);
}

TEST(ResourcePoolTest, SizeModesDecideWhatAFreeTextureServes) {
  struct Case {
    int freeW, freeH, mode, wantW, wantH;
    bool reused;
  };
  // For a 100 x 100 request, mode 0 took a free texture of 100 to 119 on each side and refused 120
  // and 99. Modes 1 and 2 took only an exact 100 x 100, and mode 7 took none.
  const Case cases[] = {
      {119, 119, 0, 100, 100, true},  {120, 120, 0, 100, 100, false}, {99, 119, 0, 100, 100, false},
      {100, 100, 0, 100, 100, true},  {119, 100, 0, 100, 100, true},  {119, 119, 1, 100, 100, false},
      {100, 100, 1, 100, 100, true},  {100, 100, 2, 100, 100, true},  {100, 100, 7, 100, 100, false},
  };
  for (const Case& c : cases) {
    PoolFixture f;
    // Made in mode 1, so the free texture is exactly freeW x freeH; the temporary is released at
    // the end of the statement.
    uint32_t name = f.Texture(c.freeW, c.freeH, 1)->Name();
    TextureOptions o;
    auto t = f.Texture(c.wantW, c.wantH, c.mode, &o);
    EXPECT_EQ(t->Name() == name, c.reused) << c.freeW << "x" << c.freeH << " mode " << c.mode;
    EXPECT_EQ(o.result, c.reused ? 1 : 2);
  }
}

TEST(ResourcePoolTest, MinimumSizeRaisesModesZeroAndTwoOnly) {
  // With minimum 128, modes 0 and 2 raise a 64 x 64 request to 128 x 128, and mode 1 keeps 64.
  const std::pair<int, int> cases[] = {{0, 128}, {1, 64}, {2, 128}};
  for (auto [mode, side] : cases) {
    PoolFixture f(kUnlimited, kUnlimited, 128);
    auto t = f.Texture(64, 64, mode);
    EXPECT_EQ(t->Width(), side) << "mode " << mode;
    EXPECT_EQ(t->Height(), side) << "mode " << mode;
  }
}

TEST(ResourcePoolTest, UnsignalledFenceOfAnotherThreadBlocksReuse) {
  PoolFixture f;
  std::atomic<bool> signalled{false};
  std::atomic<int> queries{0};
  // A fence query that only counts its calls and reports the flag; it waits for nothing.
  f.pool.SetFenceQuery([&](zytl::gl::ZyGLsync fence) {
    EXPECT_NE(fence, nullptr);
    ++queries;
    return signalled.load();
  });
  uint32_t name = 0;
  // The texture is made and dropped on a thread with its own shared context, so its fence comes
  // from another context.
  pendrel::test::RunOnSharedContextThread([&] {
    auto t = f.Texture(32, 32);
    name = t->Name();
    // Dropped here: the fence is placed by this thread.
  });
  ASSERT_EQ(f.pool.FreeCount(), 1u);

  TextureOptions blocked;
  auto other = f.Texture(32, 32, 0, &blocked);
  EXPECT_NE(other->Name(), name);
  EXPECT_EQ(blocked.result, 2);
  // The pool asked once, got false, and made a new texture rather than waiting.
  EXPECT_EQ(queries.load(), 1);

  signalled = true;
  TextureOptions reused;
  auto same = f.Texture(32, 32, 0, &reused);
  EXPECT_EQ(same->Name(), name);
  EXPECT_EQ(reused.result, 1);
  EXPECT_EQ(same->fence, nullptr);  // waited for and deleted
}

TEST(ResourcePoolTest, CrossThreadFenceIsFlushedAndSignalsInAnotherContext) {
  PoolFixture f;
  // The fence is waited on for real, from this thread's context, without
  // flushing the context that placed it.
  std::atomic<int> waits{0};
  f.pool.SetFenceQuery([&](zytl::gl::ZyGLsync fence) {
    ++waits;
    // A real wait with a 10 s timeout in nanoseconds. If the placing context never flushed its
    // fence, a real driver could time out here.
    const GLenum status = glClientWaitSync(static_cast<GLsync>(fence), 0, 10'000'000'000ull);
    return status == GL_ALREADY_SIGNALED || status == GL_CONDITION_SATISFIED;
  });
  uint32_t name = 0;
  pendrel::test::FlushCounts counts;
  {
    // The probe lives only for the other thread's work, so fence calls are counted there and stop
    // before reuse on this thread.
    pendrel::test::FenceSyncProbe probe;
    pendrel::test::RunOnSharedContextThread([&] {
      auto t = f.Texture(16, 16);
      name = t->Name();
      ClearTexture(name, 0.0f, 0.0f, 1.0f);
      t.reset();  // back to the pool: the fence goes in here
      counts = pendrel::test::ThreadFlushCounts();
    });
  }
  ASSERT_EQ(counts.fences, 1u);
  // More flushes than at the last fence means a glFlush followed the fence on the thread that
  // placed it.
  EXPECT_GT(counts.flushes, counts.flushesAtLastFence) << "fence placed but never flushed";

  TextureOptions reused;
  auto same = f.Texture(16, 16, 0, &reused);
  EXPECT_EQ(waits.load(), 1);
  EXPECT_EQ(reused.result, 1);
  ASSERT_EQ(same->Name(), name);
  // The first pixel is blue, so the reuse sees what the other context drew.
  EXPECT_EQ(pendrel::test::ReadTextureRGBA8(name, 16, 16)[0], (pendrel::test::RGBA8{0, 0, 255, 255}));
}

TEST(ResourcePoolTest, ReleaseOnTheSameThreadNeedsNoFenceQuery) {
  PoolFixture f;
  // Any query fails the test: a texture released on the thread that takes it back needs none.
  f.pool.SetFenceQuery([](zytl::gl::ZyGLsync) {
    ADD_FAILURE() << "own fence queried";
    return false;
  });
  uint32_t name = f.Texture(16, 16)->Name();
  // The first texture was released at the end of the statement above, on this thread.
  EXPECT_EQ(f.Texture(16, 16)->Name(), name);
}

// A texture taken back by the context that let it go needs no wait: that
// context's commands run in order. (A software rasteriser's glWaitSync
// stalls the caller until every command before the fence is done.) Let go
// on another context, it is waited for. Either way it keeps what was drawn
// into it before it went back.
TEST(ResourcePoolTest, OnlyATextureLetGoOnAnotherContextIsWaitedFor) {
  for (const bool otherContext : {false, true}) {
    SCOPED_TRACE(otherContext ? "let go on another context" : "let go on this context");
    PoolFixture f;
    // The query always reports signalled, so the count under test is glWaitSync calls, not
    // queries.
    f.pool.SetFenceQuery([](zytl::gl::ZyGLsync) { return true; });
    uint32_t name = 0;
    const auto drawAndLetGo = [&] {
      auto t = f.Texture(16, 16);
      name = t->Name();
      ClearTexture(name, 1.0f, 0.0f, 1.0f);
    };
    // Keeps glWaitSync counted on this thread through the take-back.
    pendrel::test::FenceSyncProbe probe;
    if (otherContext)
      pendrel::test::RunOnSharedContextThread(drawAndLetGo);
    else
      drawAndLetGo();
    // A baseline, because this thread's counts carry over from the first pass of the loop.
    const uint64_t waitsBefore = pendrel::test::ThreadFlushCounts().serverWaits;
    TextureOptions reused;
    auto same = f.Texture(16, 16, 0, &reused);
    ASSERT_EQ(same->Name(), name);
    EXPECT_EQ(reused.result, 1);
    EXPECT_EQ(same->fence, nullptr);
    // One server wait for a texture let go on another context, none for one let go on this
    // context.
    EXPECT_EQ(pendrel::test::ThreadFlushCounts().serverWaits - waitsBefore, otherContext ? 1u : 0u);
    EXPECT_EQ(pendrel::test::ReadTextureRGBA8(name, 16, 16)[0], (pendrel::test::RGBA8{255, 0, 255, 255}));
  }
}

TEST(ResourcePoolTest, LimitReachedEvictsOldestFreeEntriesAndTellsTheListener) {
  // 4096 bytes per 32 x 32 RGBA8 texture.
  const int64_t s = 32 * 32 * 4;
  PoolFixture f(3 * s);
  auto a = f.Texture(32, 32), b = f.Texture(32, 32), c = f.Texture(32, 32);
  uint32_t na = a->Name(), nb = b->Name(), nc = c->Name();
  // Release order sets free-list age: a oldest, c newest.
  a.reset(), b.reset(), c.reset();  // free list: a, b, c (oldest first)
  f.listener->Take();

  // 32x32 half floats: twice the bytes, no free entry fits: a and b go.
  TextureOptions o;
  auto big = f.pool.GetTexture(32, 32, GL_RGBA16F, 0, GL_RGBA, GL_FLOAT, 4, nullptr, &o);
  EXPECT_EQ(o.result, 2);
  // The limit is 3s and 3s is free; the new texture needs 2s. Deleting a, then b, leaves s + 2s =
  // 3s, so c stays. The listener sees -s, -s, +2s in that order.
  EXPECT_EQ(f.listener->Take(), (std::vector<int64_t>{-s, -s, 2 * s}));
  EXPECT_FALSE(glIsTexture(na));
  EXPECT_FALSE(glIsTexture(nb));
  EXPECT_TRUE(glIsTexture(nc));
  EXPECT_EQ(f.pool.FreeCount(), 1u);
  f.ExpectAccountConsistent();
}

TEST(ResourcePoolTest, NothingToEvictCreatesBeyondTheLimitOrNothing) {
  const int64_t s = 32 * 32 * 4;
  PoolFixture f(s);
  auto a = f.Texture(32, 32);
  TextureOptions beyond;
  auto b = f.Texture(32, 32, 0, &beyond);
  // The limit s is filled by a and nothing is free to evict, so b is still made, flagged with 3.
  EXPECT_EQ(beyond.result, 3);
  TextureOptions refused;
  refused.create = false;
  // With create off, the same full pool hands out nothing.
  EXPECT_EQ(f.Texture(32, 32, 0, &refused), nullptr);
  TextureOptions notTried;
  notTried.tryFreeList = false;
  // Skipping the free list still creates, again beyond the limit.
  EXPECT_NE(f.Texture(8, 8, 0, &notTried), nullptr);
  EXPECT_EQ(notTried.result, 3);
  f.ExpectAccountConsistent();
}

TEST(ResourcePoolTest, ReleaseBeyondTheLimitDeletesAndSettlesTheAccount) {
  const int64_t s = 32 * 32 * 4;
  // The limit is 1.5s, which holds two live textures but not a third s bytes kept free.
  PoolFixture f(s + s / 2);
  auto a = f.Texture(32, 32), b = f.Texture(32, 32);
  uint32_t na = a->Name();
  f.listener->Take();
  a.reset();  // in use s (b) + free 0 + s > limit
  EXPECT_FALSE(glIsTexture(na));
  EXPECT_EQ(f.pool.FreeCount(), 0u);
  // Only the deletion is reported; moving bytes from in use to free is never reported.
  EXPECT_EQ(f.listener->Take(), std::vector<int64_t>{-s});
  f.ExpectAccountConsistent();
}

TEST(ResourcePoolTest, AtTheFreeCapEachReleaseEvictsTheOldestAndTellsTheListener) {
  const int64_t s = 16 * 16 * 4;
  // The free cap is 2s; the limit is effectively unlimited.
  PoolFixture f(kUnlimited, 2 * s);
  auto a = f.Texture(16, 16), b = f.Texture(16, 16), c = f.Texture(16, 16);
  uint32_t na = a->Name(), nb = b->Name();
  f.listener->Take();
  a.reset();
  b.reset();  // free bytes now at the cap
  // Two free textures reach the cap but do not exceed it, so nothing is deleted or reported.
  EXPECT_TRUE(f.listener->Take().empty());
  c.reset();
  EXPECT_FALSE(glIsTexture(na));
  EXPECT_TRUE(glIsTexture(nb));
  EXPECT_EQ(f.pool.FreeCount(), 2u);
  // Releasing c would make 3s free, so the oldest, a, is deleted and reported; b and c stay free.
  EXPECT_EQ(f.listener->Take(), std::vector<int64_t>{-s});
  f.ExpectAccountConsistent();
}

TEST(ResourcePoolTest, ClearingDeletesFreeResourcesAndTellsOnceOnlyWhenThereIsAny) {
  PoolFixture f;
  f.pool.ClearFreeLists();
  // Clearing empty free lists reports nothing.
  EXPECT_TRUE(f.listener->Take().empty());
  uint32_t name = f.Texture(16, 16)->Name();
  // A vertex buffer is counted at its byte size, 100 here.
  auto vbo = f.pool.GetVertexBufferObject(100, nullptr);
  vbo.reset();
  f.listener->Take();
  f.pool.ClearFreeLists();
  // One change for the texture's 1024 bytes and the buffer's 100 together, not one per resource.
  EXPECT_EQ(f.listener->Take(), std::vector<int64_t>{-(16 * 16 * 4 + 100)});
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(f.pool.FreeCount(), 0u);
  f.pool.ClearFreeLists();
  EXPECT_TRUE(f.listener->Take().empty());
  f.ExpectAccountConsistent();
}

TEST(ResourcePoolTest, PendingGLErrorDoesNotStopTheTakeBack) {
  PoolFixture f;
  auto t = f.Texture(16, 16);
  uint32_t name = t->Name();
  f.listener->Take();
  // Taking a texture back makes no GL call, so an error another caller left
  // pending on the context cannot lose it.
  auto previous = zytl::gl::SetGLErrorSource([]() -> uint32_t { return GL_OUT_OF_MEMORY; });
  t.reset();
  zytl::gl::SetGLErrorSource(previous);
  EXPECT_TRUE(glIsTexture(name));
  EXPECT_EQ(f.pool.FreeCount(), 1u);
  EXPECT_EQ(f.pool.FreeBytes(), 16 * 16 * 4);
  // Nothing is reported: the texture went to the free list and was not deleted.
  EXPECT_TRUE(f.listener->Take().empty());
  f.ExpectAccountConsistent();
}

TEST(ResourcePoolTest, UnpooledTextureStaysOutsideTheAccount) {
  PoolFixture f;
  TextureOptions o;
  // An unpooled texture is flagged 3, gets no release callback, and is deleted on its last release
  // without entering the account.
  o.unpooled = true;
  auto t = f.Texture(16, 16, 0, &o);
  EXPECT_EQ(o.result, 3);
  uint32_t name = t->Name();
  EXPECT_FALSE(t->HasReleaseCallback());
  t.reset();
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(f.pool.InUseBytes() + f.pool.FreeBytes(), 0);
  EXPECT_TRUE(f.listener->Take().empty());
}

TEST(ResourcePoolTest, RenderBuffersAreReusedByFormatModeAndSize) {
  PoolFixture f;
  auto rb = f.pool.GetRenderBuffer(64, 64, GL_RGBA, 1, 1);
  uint32_t name = rb->name;
  rb.reset();
  EXPECT_TRUE(glIsRenderbuffer(name));
  // Mode 1 counts four samples: 64 * 64 * 4 bytes * 4 = 65536.
  EXPECT_EQ(f.pool.FreeBytes(), 64 * 64 * 4 * 4);  // four samples in mode 1
  // A render buffer of the same size and format in mode 0 does not take the mode 1 one.
  EXPECT_NE(f.pool.GetRenderBuffer(64, 64, GL_RGBA, 0, 1)->name, name);  // other mode
  auto again = f.pool.GetRenderBuffer(64, 64, GL_RGBA, 1, 1);
  EXPECT_EQ(again->name, name);
  EXPECT_EQ(again->fence, nullptr);
  f.ExpectAccountConsistent();
}

TEST(ResourcePoolTest, VertexBuffersServeSmallerRequestsWithTheirData) {
  PoolFixture f;
  std::vector<float> first(64, 1.0f), second(16, 2.0f);
  auto vbo = f.pool.GetVertexBufferObject(64 * sizeof(float), first.data());
  uint32_t name = vbo->Name();
  vbo.reset();
  // A 16-float request takes the free 64-float buffer, which keeps its 64-float size.
  vbo = f.pool.GetVertexBufferObject(16 * sizeof(float), second.data());
  ASSERT_EQ(vbo->Name(), name);
  EXPECT_EQ(vbo->ByteSize(), int64_t{64 * sizeof(float)});
  std::vector<float> back(64);
  glBindBuffer(GL_ARRAY_BUFFER, name);
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, 64 * sizeof(float), back.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Only the first 16 floats are overwritten: index 15 holds 2.0, and index 16 still holds the old
  // 1.0.
  EXPECT_EQ(back[15], 2.0f);
  EXPECT_EQ(back[16], 1.0f);
  // 65 floats is more than the free buffer holds, so a new one is made.
  EXPECT_NE(f.pool.GetVertexBufferObject(65 * sizeof(float), nullptr)->Name(), name);
}

TEST(ResourcePoolTest, ResourcesOutlivingThePoolDeleteThemselves) {
  std::shared_ptr<ZyTexture> survivor;
  uint32_t freeName = 0;
  {
    PoolFixture f;
    // This temporary goes to the free list. Destroying the pool must delete it, while survivor
    // deletes itself when released after the pool is gone.
    freeName = f.Texture(16, 16)->Name();
    survivor = f.Texture(32, 32);
  }
  EXPECT_FALSE(glIsTexture(freeName));
  uint32_t name = survivor->Name();
  survivor.reset();
  EXPECT_FALSE(glIsTexture(name));
}

TEST(ResourcePoolTest, ReleasesFromManyThreadsKeepTheAccount) {
  // Room for six 64 x 64 textures, with at most three kept free.
  PoolFixture f(int64_t{64} * 64 * 4 * 6, int64_t{64} * 64 * 4 * 3);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each thread gets its own shared context. Every round releases b, then a, at the end of the
    // loop body.
    threads.emplace_back([&] {
      pendrel::test::RunOnSharedContextThread([&] {
        for (int i = 0; i < 20; ++i) {
          auto a = f.Texture(64, 64);
          auto b = f.pool.GetVertexBufferObject(256, nullptr);
        }
        // Finishes the thread's GL work before its context goes away.
        glFinish();
      });
    });
  }
  for (auto& th : threads) th.join();
  // All resources went back, so nothing is left in use; deletions and reuses must still balance
  // the listener.
  EXPECT_EQ(f.pool.InUseBytes(), 0);
  f.ExpectAccountConsistent();
}

}  // namespace

namespace {

void LeaveInvalidEnumPending() {
  // Drains every earlier error first, so the one made next is the only one pending.
  while (glGetError() != GL_NO_ERROR) {
  }
  // A call the context rejects, leaving an error pending for the next allocation to meet.
  glEnable(0xFFFF);
}

}  // namespace

TEST(ResourcePoolTest, AnotherCallersPendingErrorFailsNoAllocation) {
  for (bool checkOn : {false, true}) {
    SCOPED_TRACE(checkOn);
    auto allocate = [] {
      PoolFixture f;
      LeaveInvalidEnumPending();
      EXPECT_NE(f.Texture(16, 16), nullptr);
      LeaveInvalidEnumPending();
      EXPECT_NE(f.pool.GetRenderBuffer(16, 16, GL_RGBA8, 0, 0), nullptr);
      LeaveInvalidEnumPending();
      EXPECT_NE(f.pool.GetVertexBufferObject(256, nullptr), nullptr);
      LeaveInvalidEnumPending();
      zytl::gl::ZyVertexBufferObject buffer(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
      EXPECT_TRUE(glIsBuffer(buffer.Name()));
      // The test expects no error left pending after the last allocation.
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      f.ExpectAccountConsistent();
    };
    // Captures stdout to see whether a warning about the pending error was printed.
    testing::internal::CaptureStdout();
    if (checkOn) {
      pendrel::test::RunWithGLCheckOn([&] { EXPECT_NO_THROW(allocate()); });
    } else {
      EXPECT_NO_THROW(allocate());
    }
    const std::string output = testing::internal::GetCapturedStdout();
    // The warning must appear when checks are on and not appear when they are off.
    EXPECT_EQ(output.find("OpenGL error left pending before") != std::string::npos, checkOn) << output;
  }
}

TEST(ResourcePoolTest, VertexBufferWhoseCheckThrowsLeavesNoBuffer) {
  pendrel::test::RunWithGLCheckOn([] {
    int failures = 0;
    for (int n = 0; n < 10; ++n) {
      GLuint before = 0;
      // Makes and deletes a probe buffer so its name marks the start of the names this attempt may
      // use.
      glGenBuffers(1, &before);
      glDeleteBuffers(1, &before);
      try {
        // Makes the nth GL check inside the constructor throw; the first n whose construction
        // succeeds ends the loop.
        pendrel::test::FailNthGLCheck(
            n, [] { zytl::gl::ZyVertexBufferObject buffer(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW); });
        break;
      } catch (const zytl::gl::ZyGLexception&) {
        ++failures;
      }
      GLuint after = 0;
      glGenBuffers(1, &after);
      glDeleteBuffers(1, &after);
      // Names between the two probes are the ones the failed constructor could have made; none may
      // still be a buffer.
      for (GLuint name = before + 1; name < after; ++name) EXPECT_FALSE(glIsBuffer(name)) << "check " << n;
      GLint bound = -1;
      glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
      // The failed constructor must also leave no buffer bound to GL_ARRAY_BUFFER.
      EXPECT_EQ(bound, 0) << "check " << n;
    }
    // Checks 0 and 1 threw and check 2 passed, so the constructor ran exactly two checks.
    EXPECT_EQ(failures, 2);
  });
}
