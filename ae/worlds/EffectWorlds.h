#pragma once
// Effect worlds as this host fills them: ARGB pixels of 8, 16 or 32 bits per
// channel, straight colour, top row first, the depth marker (bits per
// channel) in the first reserved word. Blocks are the host's: only blocks
// it made are freed, so a plug-in's stray pointer is never released.
#include <cstdint>
#include <memory>

#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "AE_EffectSuites.h"

namespace kavo::pendrel {

// Larger worlds are refused rather than tried.
constexpr int64_t kMaxWorldBytes = int64_t{1} << 32;

// 8, 16 or 32; 0 for any other marker.
int WorldBitsPerChannel(const PF_EffectWorld& world);
// Bytes per pixel of a depth (4, 8, 16), 0 for an unknown one.
int BytesPerPixel(int bitsPerChannel);

// Fills `world` with a block of allocatedWidth x allocatedHeight pixels
// (rows `allocatedWidth` pixels apart) showing width x height. Sizes in 64
// bits: negative, overflowing or too large sizes, and failed allocations,
// answer PF_Err_OUT_OF_MEMORY with nothing allocated and `world` untouched.
PF_Err MakeWorld(int bitsPerChannel, int64_t width, int64_t height, int64_t allocatedWidth, int64_t allocatedHeight,
                 bool clear, PF_EffectWorld* world);
// Frees a block MakeWorld made and clears `data`; other blocks stay (516).
PF_Err FreeWorldBlock(PF_EffectWorld* world);
// A world freed with its holder.
std::shared_ptr<PF_EffectWorld> MakeOwnedWorld(int bitsPerChannel, int64_t width, int64_t height,
                                               int64_t allocatedWidth, int64_t allocatedHeight, bool clear);

// A world the plug-in hands in, for pixels of `pixelBytes`: 513 for null,
// 516 when its size, data or rowbytes cannot hold width x height pixels.
PF_Err CheckWorld(const PF_EffectWorld* world, int pixelBytes);

// Utility callbacks and the "PF World Suite".
PF_Err NewWorldCallback(PF_ProgPtr effectRef, A_long width, A_long height, PF_NewWorldFlags flags,
                        PF_EffectWorld* world);
PF_Err DisposeWorldCallback(PF_ProgPtr effectRef, PF_EffectWorld* world);
PF_Err GetPixelData8(PF_EffectWorld* world, PF_PixelPtr pixels, PF_Pixel8** out);
PF_Err GetPixelData16(PF_EffectWorld* world, PF_PixelPtr pixels, PF_Pixel16** out);
PF_Err PF_NewWorld(PF_ProgPtr effectRef, A_long width, A_long height, PF_Boolean clear, PF_PixelFormat format,
                   PF_EffectWorld* world);
PF_Err PF_GetPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* format);

}  // namespace kavo::pendrel
