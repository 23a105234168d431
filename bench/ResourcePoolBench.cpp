// Per-call cost of lending scratch textures: the renderer's pool (get and
// release of a pooled texture, render buffer and vertex buffer) and the
// plug-in texture cache (acquire and let go), on one headless GL context.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <memory>

#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/texturecache/TextureCache.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/resourcepool/ZyVertexBufferObject.h"
#include "bench/HeadlessContext.h"

namespace {

using kavo::lumo::lib::ResourcePool;

// 512 << 20 is 536,870,912; the same value is passed as both of the pool's first two arguments in
// every pool benchmark below.
constexpr int64_t kLimit = int64_t{512} << 20;

using pendrel::bench::EnsureContext;

// Each iteration's handle is destroyed at the end of the loop body, so one timed pass is one get
// plus that handle's release.
void BM_ResourcePool_TextureGetRelease(benchmark::State& state) {
  EnsureContext();
  // The side length comes from the Arg values registered below, so each texture is 256x256 or
  // 1024x1024.
  const int side = static_cast<int>(state.range(0));
  ResourcePool pool(kLimit, kLimit, 1);
  pool.GetTexture(side, side, GL_RGBA, 0, GL_RGBA, GL_UNSIGNED_BYTE, 4, nullptr);  // primes the free list
  for (auto _ : state) {
    auto texture = pool.GetTexture(side, side, GL_RGBA, 0, GL_RGBA, GL_UNSIGNED_BYTE, 4, nullptr);
    benchmark::DoNotOptimize(texture->Name());
  }
  // FreeCount is read after the loop and reported with the results, so it shows what the pool
  // holds once all the gets and releases are done.
  state.counters["free"] = static_cast<double>(pool.FreeCount());
}

void BM_ResourcePool_RenderBufferGetRelease(benchmark::State& state) {
  EnsureContext();
  ResourcePool pool(kLimit, kLimit, 1);
  // Primes the pool in the same way as the texture benchmark, so the timed gets below find a
  // buffer that was already made.
  pool.GetRenderBuffer(256, 256, GL_RGBA, 1, 1);
  for (auto _ : state) {
    auto buffer = pool.GetRenderBuffer(256, 256, GL_RGBA, 1, 1);
    benchmark::DoNotOptimize(buffer->name);
  }
}

void BM_ResourcePool_VertexBufferGetRelease(benchmark::State& state) {
  EnsureContext();
  ResourcePool pool(kLimit, kLimit, 1);
  pool.GetVertexBufferObject(4096, nullptr);
  for (auto _ : state) {
    auto buffer = pool.GetVertexBufferObject(4096, nullptr);
    benchmark::DoNotOptimize(buffer->Name());
  }
}

// For scale: a texture made and deleted on every call.
void BM_Unpooled_TextureCreateDelete(benchmark::State& state) {
  EnsureContext();
  const int side = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // The texture is built and destroyed within each iteration, which puts the full create and
    // delete cost into every pass.
    zytl::gl::ZyTexture texture(GL_RGBA, side, side, GL_RGBA, GL_UNSIGNED_BYTE, 4, nullptr, GL_LINEAR);
    benchmark::DoNotOptimize(texture.Name());
  }
}

void BM_TextureCache_Acquire(benchmark::State& state) {
  EnsureContext();
  const int side = static_cast<int>(state.range(0));
  kavo::pendrel::TextureCache cache;
  cache.AcquireTexture(side, side, GL_RGBA8, false);
  for (auto _ : state) {
    auto texture = cache.AcquireTexture(side, side, GL_RGBA8, false);
    benchmark::DoNotOptimize(texture->Name());
  }
}

}  // namespace

// Each Arg makes a separate run with state.range(0) set to that value.
BENCHMARK(BM_ResourcePool_TextureGetRelease)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResourcePool_RenderBufferGetRelease)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResourcePool_VertexBufferGetRelease)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Unpooled_TextureCreateDelete)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextureCache_Acquire)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
