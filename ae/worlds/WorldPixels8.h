#pragma once
// 8-bit conversions between the engine's texture rows (premultiplied RGBA,
// bottom row first) and world rows (straight ARGB, top row first) on the
// CPU: the same values the conversion shader writes into an 8-bit target
// (unpremultiplied to round(255 c / a), premultiplied to round(c a / 255)),
// without a draw and a second texture.
#include <cstdint>

namespace kavo::pendrel {

// `data` holds `height` texture rows `rowbytes` apart as read back from GL;
// they become world rows in place.
void TextureRowsToWorld8(uint8_t* data, int64_t rowbytes, int width, int height);

// `height` texture rows of `width` pixels each, packed, as read back from GL
// into the `height` world rows at `world` (`rowbytes` apart), flipped. Bands
// of a frame convert through a buffer that stays in the cache this way.
void TextureBandToWorld8(const uint8_t* texture, int width, int height, uint8_t* world, int64_t rowbytes);

// Texture rows, `width` pixels each packed, from the world's first `height`
// rows (`rowbytes` apart).
void WorldRowsToTexture8(const uint8_t* world, int64_t rowbytes, int width, int height, uint8_t* out);

// One row by a given instruction set (AVX2 falls back to SSE2 where the
// processor lacks it); every kernel gives the same bytes.
enum class RowKernel { Plain, Sse2, Avx2 };
bool ProcessorHasAvx2();
void TextureRowToWorld8With(RowKernel kernel, const uint8_t* in, uint8_t* out, int width);
void WorldRowToTexture8With(RowKernel kernel, const uint8_t* in, uint8_t* out, int width);

}  // namespace kavo::pendrel
