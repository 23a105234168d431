/*
 * Allocates and frees the pixel blocks behind effect worlds and serves the plug-in world callbacks
 * built on them. MakeWorld sizes a block from the depth and the allocated dimensions. It records
 * the block in a process-wide set guarded by a mutex, and only then fills the caller's world.
 * FreeWorldBlock deletes a block only after removing it from that set. The depth is kept as a
 * small integer in reserved0, which WorldBitsPerChannel, the pixel-data getters and
 * PF_GetPixelFormat read back. MakeOwnedWorld ties the free to the last shared_ptr holder.
 */
#include "ae/worlds/EffectWorlds.h"

#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

namespace kavo::pendrel {
namespace {

// The blocks MakeWorld handed out and not yet freed.
struct BlockRegistry {
  std::mutex mutex;
  // Blocks are keyed by address. Membership in this set is what lets FreeWorldBlock tell host
  // blocks from any other pointer.
  std::unordered_set<const void*> blocks;
};
BlockRegistry& Blocks() {
  static BlockRegistry* registry = new BlockRegistry;  // outlives plug-ins' set-down at exit
  return *registry;
}

}  // namespace

int WorldBitsPerChannel(const PF_EffectWorld& world) {
  const auto marker = reinterpret_cast<uintptr_t>(world.reserved0);
  return marker == 8 || marker == 16 || marker == 32 ? static_cast<int>(marker) : 0;
}

int BytesPerPixel(int bitsPerChannel) {
  // Four channels of bitsPerChannel/8 bytes each: 8 gives 4, 16 gives 8 and 32 gives 16.
  return bitsPerChannel == 8 || bitsPerChannel == 16 || bitsPerChannel == 32 ? bitsPerChannel / 2 : 0;
}

PF_Err MakeWorld(int bitsPerChannel, int64_t width, int64_t height, int64_t allocatedWidth, int64_t allocatedHeight,
                 bool clear, PF_EffectWorld* world) {
  if (world == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  const int64_t pixelBytes = BytesPerPixel(bitsPerChannel);
  if (pixelBytes == 0) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  if (width < 0 || height < 0 || allocatedWidth < width || allocatedHeight < height) return PF_Err_OUT_OF_MEMORY;
  // Each factor is checked before the product, so nothing overflows.
  if (allocatedWidth > kMaxWorldBytes / pixelBytes) return PF_Err_OUT_OF_MEMORY;
  // Rows are spaced by the allocated width, not the visible one: a 100-pixel-wide view of a
  // 128-wide 8-bit block has rowbytes 512.
  const int64_t rowbytes = allocatedWidth * pixelBytes;
  // rowbytes is stored in a 32-bit A_long, so it must fit there.
  if (rowbytes > INT32_MAX) return PF_Err_OUT_OF_MEMORY;
  if (allocatedHeight != 0 && rowbytes > kMaxWorldBytes / allocatedHeight) return PF_Err_OUT_OF_MEMORY;
  const int64_t bytes = rowbytes * allocatedHeight;
  // An empty world still gets a block of its own.
  uint8_t* block = clear ? new (std::nothrow) uint8_t[bytes == 0 ? 1 : static_cast<size_t>(bytes)]()
                         : new (std::nothrow) uint8_t[bytes == 0 ? 1 : static_cast<size_t>(bytes)];
  if (block == nullptr) return PF_Err_OUT_OF_MEMORY;
  // The block is registered before `world` is written, so any failure up to here leaves `world` as
  // it was. Inserting into the set can throw, hence the catch.
  try {
    BlockRegistry& registry = Blocks();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.blocks.insert(block);
  } catch (...) {
    delete[] block;
    return PF_Err_OUT_OF_MEMORY;
  }
  std::memset(world, 0, sizeof *world);
  // The depth is kept as the pointer value 8, 16 or 32 and is never dereferenced.
  world->reserved0 = reinterpret_cast<void*>(static_cast<uintptr_t>(bitsPerChannel));
  world->world_flags = bitsPerChannel == 8 ? 0 : PF_WorldFlag_DEEP;
  world->data = reinterpret_cast<PF_PixelPtr>(block);
  world->rowbytes = static_cast<A_long>(rowbytes);
  world->width = static_cast<A_long>(width);
  world->height = static_cast<A_long>(height);
  world->extent_hint = PF_Rect{0, 0, world->width, world->height};
  world->pix_aspect_ratio = PF_RationalScale{1, 1};
  return PF_Err_NONE;
}

PF_Err FreeWorldBlock(PF_EffectWorld* world) {
  if (world == nullptr) return PF_Err_INVALID_INDEX;
  // A world that was already freed, or was zeroed, is a no-op.
  if (world->data == nullptr) return PF_Err_NONE;
  {
    BlockRegistry& registry = Blocks();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // A block not in the set is refused and left alone. This covers a plug-in's own block, or one
    // already freed through a copy of this world.
    if (registry.blocks.erase(world->data) == 0) return PF_Err_BAD_CALLBACK_PARAM;
  }
  // The delete happens outside the lock. The set no longer lists the block, so no other call can
  // free it again.
  delete[] reinterpret_cast<uint8_t*>(world->data);
  world->data = nullptr;
  return PF_Err_NONE;
}

std::shared_ptr<PF_EffectWorld> MakeOwnedWorld(int bitsPerChannel, int64_t width, int64_t height,
                                               int64_t allocatedWidth, int64_t allocatedHeight, bool clear) {
  PF_EffectWorld world;
  const PF_Err err = MakeWorld(bitsPerChannel, width, height, allocatedWidth, allocatedHeight, clear, &world);
  if (err != PF_Err_NONE) throw std::bad_alloc();
  try {
    return std::shared_ptr<PF_EffectWorld>(new PF_EffectWorld(world), [](PF_EffectWorld* w) {
      FreeWorldBlock(w);
      delete w;
    });
  } catch (...) {
    // If the new threw, this frees the block. If the shared_ptr's control block failed instead,
    // its deleter has already freed the block through the heap copy, so this call finds the
    // pointer unregistered and deletes nothing.
    FreeWorldBlock(&world);
    throw;
  }
}

PF_Err CheckWorld(const PF_EffectWorld* world, int pixelBytes) {
  if (world == nullptr) return PF_Err_INVALID_INDEX;
  if (world->width < 0 || world->height < 0) return PF_Err_BAD_CALLBACK_PARAM;
  // Empty worlds pass even with null data, because no pixel will be addressed.
  if (world->width == 0 || world->height == 0) return PF_Err_NONE;
  if (world->data == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  const int64_t rowBytes = world->rowbytes;
  if (rowBytes < int64_t{world->width} * pixelBytes) return PF_Err_BAD_CALLBACK_PARAM;
  return PF_Err_NONE;
}

PF_Err NewWorldCallback(PF_ProgPtr, A_long width, A_long height, PF_NewWorldFlags flags, PF_EffectWorld* world) {
  // These flags only ever give 8 or 16 bits, and the visible and allocated sizes are equal.
  const int depth = (flags & PF_NewWorldFlag_DEEP_PIXELS) != 0 ? 16 : 8;
  return MakeWorld(depth, width, height, width, height, (flags & PF_NewWorldFlag_CLEAR_PIXELS) != 0, world);
}

PF_Err DisposeWorldCallback(PF_ProgPtr, PF_EffectWorld* world) { return FreeWorldBlock(world); }

namespace {
template <typename Pixel>
PF_Err GetPixelData(PF_EffectWorld* world, PF_PixelPtr pixels, Pixel** out, int depth) {
  if (out == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  if (world == nullptr || WorldBitsPerChannel(*world) != depth) {
    *out = nullptr;
    return PF_Err_INVALID_INDEX;
  }
  *out = reinterpret_cast<Pixel*>(pixels != nullptr ? pixels : world->data);
  return PF_Err_NONE;
}
}  // namespace

PF_Err GetPixelData8(PF_EffectWorld* world, PF_PixelPtr pixels, PF_Pixel8** out) {
  return GetPixelData(world, pixels, out, 8);
}

PF_Err GetPixelData16(PF_EffectWorld* world, PF_PixelPtr pixels, PF_Pixel16** out) {
  return GetPixelData(world, pixels, out, 16);
}

PF_Err PF_NewWorld(PF_ProgPtr, A_long width, A_long height, PF_Boolean clear, PF_PixelFormat format,
                   PF_EffectWorld* world) {
  // Any format other than ARGB128 or ARGB64 gets 8 bits.
  const int depth = format == PF_PixelFormat_ARGB128 ? 32 : format == PF_PixelFormat_ARGB64 ? 16 : 8;
  return MakeWorld(depth, width, height, width, height, clear != 0, world);
}

PF_Err PF_GetPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* format) {
  if (world == nullptr) return PF_Err_INVALID_INDEX;
  if (format == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  switch (WorldBitsPerChannel(*world)) {
    case 8:
      *format = PF_PixelFormat_ARGB32;
      return PF_Err_NONE;
    case 16:
      *format = PF_PixelFormat_ARGB64;
      return PF_Err_NONE;
    case 32:
      *format = PF_PixelFormat_ARGB128;
      return PF_Err_NONE;
    default:
      return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
}

}  // namespace kavo::pendrel
