#include "ae/worlds/WorldPixels8.h"

#include <immintrin.h>

#include <cstring>
#include <vector>

#include "foundation/parallel/ParallelFor.h"

namespace kavo::pendrel {
namespace {

// One pixel: straight = round(255 c / a), saturated; no alpha keeps colour.
inline uint32_t UnpremultiplyPixel(uint32_t rgba) {
  const uint32_t a = rgba >> 24;
  uint32_t out = a;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t c = (rgba >> shift) & 0xFF;
    uint32_t v = a == 0 ? c : (2 * 255 * c + a) / (2 * a);
    if (v > 255) v = 255;
    out |= v << (shift + 8);
  }
  return out;
}

// One pixel: premultiplied = round(c a / 255), exactly, in integers.
inline uint32_t PremultiplyPixel(uint32_t argb) {
  const uint32_t a = argb & 0xFF;
  uint32_t out = a << 24;
  for (int shift = 8; shift < 32; shift += 8) {
    const uint32_t t = ((argb >> shift) & 0xFF) * a + 128;
    out |= ((t + (t >> 8)) >> 8) << (shift - 8);
  }
  return out;
}

// Four pixels of one texture row (RGBA bytes) into world pixels (ARGB).
// The division is exact on these integers, so ties round up as above.
inline __m128i UnpremultiplyFour(__m128i pixels) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphas = _mm_srli_epi32(pixels, 24);
  // Opaque pixels (the common case) only move their alpha.
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, _mm_set1_epi32(255))) == 0xFFFF)
    return _mm_or_si128(_mm_slli_epi32(pixels, 8), alphas);
  const __m128i lo = _mm_unpacklo_epi8(pixels, zero), hi = _mm_unpackhi_epi8(pixels, zero);
  const __m128i words[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                            _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
  const __m128 scale = _mm_set_ps(1.0f, 255.0f, 255.0f, 255.0f);
  const __m128 half = _mm_set1_ps(0.5f);
  __m128i results[4];
  for (int p = 0; p < 4; ++p) {
    const __m128 c = _mm_cvtepi32_ps(words[p]);
    __m128 a = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 3, 3));
    // No alpha: divide by 255 so the colour stays; the alpha lane divides by itself.
    const __m128 none = _mm_cmpeq_ps(a, _mm_setzero_ps());
    a = _mm_or_ps(_mm_andnot_ps(none, a), _mm_and_ps(none, _mm_set1_ps(255.0f)));
    __m128 v = _mm_div_ps(_mm_mul_ps(c, scale), a);
    v = _mm_add_ps(v, half);
    __m128i r = _mm_cvttps_epi32(v);
    // Alpha lane back to the alpha itself (a/a = 1 gave 1; no alpha gave 0).
    const __m128i laneMask = _mm_set_epi32(-1, 0, 0, 0);
    r = _mm_or_si128(_mm_andnot_si128(laneMask, r), _mm_and_si128(laneMask, words[p]));
    results[p] = r;
  }
  // Saturating packs clamp colour above its alpha to 255.
  const __m128i packed =
      _mm_packus_epi16(_mm_packs_epi32(results[0], results[1]), _mm_packs_epi32(results[2], results[3]));
  return _mm_or_si128(_mm_slli_epi32(packed, 8), _mm_srli_epi32(packed, 24));
}

// Four world pixels (ARGB bytes) into texture pixels (premultiplied RGBA).
inline __m128i PremultiplyFour(__m128i pixels) {
  const __m128i rgba = _mm_or_si128(_mm_srli_epi32(pixels, 8), _mm_slli_epi32(pixels, 24));
  const __m128i alphas = _mm_srli_epi32(rgba, 24);
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, _mm_set1_epi32(255))) == 0xFFFF) return rgba;
  const __m128i zero = _mm_setzero_si128();
  const __m128i keepAlpha = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
  const __m128i round = _mm_set1_epi16(128);
  __m128i halves[2];
  for (int h = 0; h < 2; ++h) {
    const __m128i c = h == 0 ? _mm_unpacklo_epi8(rgba, zero) : _mm_unpackhi_epi8(rgba, zero);
    __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    // The alpha lane multiplies by 255, which gives the alpha back.
    a = _mm_or_si128(_mm_andnot_si128(keepAlpha, a), keepAlpha);
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(c, a), round);
    halves[h] = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  }
  return _mm_packus_epi16(halves[0], halves[1]);
}

void TextureRowToWorldSse2(const uint8_t* in, uint8_t* out, int width) {
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x * 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), UnpremultiplyFour(v));
  }
  for (; x < width; ++x) {
    uint32_t p;
    std::memcpy(&p, in + x * 4, 4);
    p = UnpremultiplyPixel(p);
    std::memcpy(out + x * 4, &p, 4);
  }
}

void WorldRowToTextureSse2(const uint8_t* in, uint8_t* out, int width) {
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x * 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), PremultiplyFour(v));
  }
  for (; x < width; ++x) {
    uint32_t p;
    std::memcpy(&p, in + x * 4, 4);
    p = PremultiplyPixel(p);
    std::memcpy(out + x * 4, &p, 4);
  }
}

// The same eight pixels at a time where the processor has AVX2, a channel
// of eight pixels per register: one division per eight pixels, 255 / a, then
// c (255 / a) + 0.5 + 2^-12 truncated. That is round(255 c / a) exactly: the
// sum errs by under 2^-14 below 256, a tie is pushed over by the 2^-12,
// and any other value lies at least 1 / 510 away from a rounding boundary.
__attribute__((target("avx2,fma"))) inline __m256i StraightChannel(__m256i channel, __m256 scale, __m256 bias) {
  return _mm256_cvttps_epi32(_mm256_fmadd_ps(_mm256_cvtepi32_ps(channel), scale, bias));
}

__attribute__((target("avx2,fma"))) void TextureRowToWorldAvx2(const uint8_t* in, uint8_t* out, int width) {
  const __m256 full = _mm256_set1_ps(255.0f);
  const __m256 bias = _mm256_set1_ps(0.5f + 1.0f / 4096.0f);
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i opaque = _mm256_set1_epi32(255);
  const __m256i green = _mm256_setr_epi8(1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1,  //
                                         1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1);
  const __m256i blue = _mm256_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1,  //
                                        2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1);
  // Planes a0-3 r0-3 g0-3 b0-3 of each half back to pixels.
  const __m256i interleave = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                              0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x * 4));
    const __m256i alphas = _mm256_srli_epi32(pixels, 24);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, opaque)) == -1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4),
                          _mm256_or_si256(_mm256_slli_epi32(pixels, 8), alphas));
      continue;
    }
    const __m256 a = _mm256_cvtepi32_ps(alphas);
    // No alpha: a scale of exactly 1 keeps the colour.
    const __m256 scale =
        _mm256_div_ps(full, _mm256_blendv_ps(a, full, _mm256_cmp_ps(a, _mm256_setzero_ps(), _CMP_EQ_OQ)));
    const __m256i r = StraightChannel(_mm256_and_si256(pixels, byte), scale, bias);
    const __m256i g = StraightChannel(_mm256_shuffle_epi8(pixels, green), scale, bias);
    const __m256i b = StraightChannel(_mm256_shuffle_epi8(pixels, blue), scale, bias);
    // Signed packs first: colour above its alpha exceeds 32767 and must
    // saturate to 255, not wrap.
    const __m256i planes = _mm256_packus_epi16(_mm256_packs_epi32(alphas, r), _mm256_packs_epi32(g, b));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4), _mm256_shuffle_epi8(planes, interleave));
  }
  for (; x < width; ++x) {
    uint32_t p;
    std::memcpy(&p, in + x * 4, 4);
    p = UnpremultiplyPixel(p);
    std::memcpy(out + x * 4, &p, 4);
  }
}

// Red and blue, then green and alpha, as 16-bit lanes times the pixel's
// alpha (alpha times 255 gives alpha back); round(t / 255) of t + 128 is
// (t 257) >> 16, exactly.
__attribute__((target("avx2"))) void WorldRowToTextureAvx2(const uint8_t* in, uint8_t* out, int width) {
  const __m256i toRgba = _mm256_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12,  //
                                          1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12);
  const __m256i alphaTwice = _mm256_setr_epi8(0, -1, 0, -1, 4, -1, 4, -1, 8, -1, 8, -1, 12, -1, 12, -1,  //
                                              0, -1, 0, -1, 4, -1, 4, -1, 8, -1, 8, -1, 12, -1, 12, -1);
  const __m256i alphaOnce = _mm256_setr_epi8(0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1, -1,  //
                                             0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1, -1);
  const __m256i fullHigh = _mm256_set1_epi32(255 << 16);
  const __m256i lowBytes = _mm256_set1_epi16(0xFF);
  const __m256i alphaBytes = _mm256_set1_epi32(0xFF);
  const __m256i round = _mm256_set1_epi16(128);
  const __m256i by257 = _mm256_set1_epi16(257);
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x * 4));
    const __m256i rgba = _mm256_shuffle_epi8(pixels, toRgba);
    __m256i result = rgba;
    if (!_mm256_testc_si256(pixels, alphaBytes)) {
      const __m256i redBlue = _mm256_and_si256(rgba, lowBytes);
      const __m256i greenAlpha = _mm256_srli_epi16(rgba, 8);
      const __m256i a = _mm256_shuffle_epi8(pixels, alphaTwice);
      const __m256i a255 = _mm256_or_si256(_mm256_shuffle_epi8(pixels, alphaOnce), fullHigh);
      const __m256i low = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(redBlue, a), round), by257);
      const __m256i high = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(greenAlpha, a255), round), by257);
      result = _mm256_or_si256(low, _mm256_slli_epi16(high, 8));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4), result);
  }
  for (; x < width; ++x) {
    uint32_t p;
    std::memcpy(&p, in + x * 4, 4);
    p = PremultiplyPixel(p);
    std::memcpy(out + x * 4, &p, 4);
  }
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
}

}  // namespace

bool ProcessorHasAvx2() { return HasAvx2(); }

void TextureRowToWorld8With(RowKernel kernel, const uint8_t* in, uint8_t* out, int width) {
  if (kernel == RowKernel::Avx2 && HasAvx2()) return TextureRowToWorldAvx2(in, out, width);
  if (kernel != RowKernel::Plain) return TextureRowToWorldSse2(in, out, width);
  for (int x = 0; x < width; ++x) {
    uint32_t p;
    std::memcpy(&p, in + x * 4, 4);
    p = UnpremultiplyPixel(p);
    std::memcpy(out + x * 4, &p, 4);
  }
}

void WorldRowToTexture8With(RowKernel kernel, const uint8_t* in, uint8_t* out, int width) {
  if (kernel == RowKernel::Avx2 && HasAvx2()) return WorldRowToTextureAvx2(in, out, width);
  if (kernel != RowKernel::Plain) return WorldRowToTextureSse2(in, out, width);
  for (int x = 0; x < width; ++x) {
    uint32_t p;
    std::memcpy(&p, in + x * 4, 4);
    p = PremultiplyPixel(p);
    std::memcpy(out + x * 4, &p, 4);
  }
}

namespace {

void TextureRowToWorld(const uint8_t* in, uint8_t* out, int width) {
  TextureRowToWorld8With(HasAvx2() ? RowKernel::Avx2 : RowKernel::Sse2, in, out, width);
}

void WorldRowToTexture(const uint8_t* in, uint8_t* out, int width) {
  WorldRowToTexture8With(HasAvx2() ? RowKernel::Avx2 : RowKernel::Sse2, in, out, width);
}

}  // namespace

void TextureRowsToWorld8(uint8_t* data, int64_t rowbytes, int width, int height) {
  if (width <= 0 || height <= 0) return;
  // Rows j and height-1-j trade places; a middle row converts on its own.
  const uint64_t pairs = static_cast<uint64_t>(height + 1) / 2;
  zytl::ParallelFor(pairs, [&](uint64_t begin, uint64_t end) {
    std::vector<uint8_t> low(static_cast<size_t>(width) * 4);
    for (uint64_t j = begin; j < end; ++j) {
      uint8_t* top = data + static_cast<int64_t>(j) * rowbytes;
      uint8_t* bottom = data + (height - 1 - static_cast<int64_t>(j)) * rowbytes;
      TextureRowToWorld(top, low.data(), width);
      if (bottom != top) TextureRowToWorld(bottom, top, width);
      std::memcpy(bottom, low.data(), low.size());
    }
  });
}

// Both walk the world's rows upwards in memory: the prefetcher follows that
// much better than rows taken from the end.
void TextureBandToWorld8(const uint8_t* texture, int width, int height, uint8_t* world, int64_t rowbytes) {
  for (int y = height - 1; y >= 0; --y)
    TextureRowToWorld(texture + static_cast<int64_t>(y) * width * 4, world + (height - 1 - y) * rowbytes, width);
}

void WorldRowsToTexture8(const uint8_t* world, int64_t rowbytes, int width, int height, uint8_t* out) {
  for (int y = height - 1; y >= 0; --y)
    WorldRowToTexture(world + (height - 1 - y) * rowbytes, out + static_cast<int64_t>(y) * width * 4, width);
}

}  // namespace kavo::pendrel
