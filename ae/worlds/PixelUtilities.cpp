/*
 * Implements the copy, fill, iterate, transfer and float-sampling callbacks over effect worlds.
 * Each entry checks the depth marker with WorldBitsPerChannel and the layout with CheckWorld. It
 * then clips the requested rectangles to the worlds and addresses pixels through PixelAt, which
 * steps rows by rowbytes. Copy and transfer share PairRects to line up a source rectangle with a
 * destination one. transfer_rect turns every pixel into four floats, blends it with TransferBlend
 * and converts it back, so its source and destination may differ in depth.
 */
#include "ae/worlds/PixelUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ae/worlds/EffectWorlds.h"

namespace kavo::pendrel {
namespace {

uint8_t* PixelAt(const PF_EffectWorld& world, int64_t x, int64_t y, int pixelBytes) {
  // Offsets are computed in 64 bits so y times rowbytes cannot overflow a 32-bit product. Callers
  // clip x and y to the world before calling.
  return reinterpret_cast<uint8_t*>(world.data) + y * int64_t{world.rowbytes} + x * pixelBytes;
}

PF_Rect WholeWorld(const PF_EffectWorld& world) { return PF_Rect{0, 0, world.width, world.height}; }

// Two rectangles paired from their top-left corners, the pairing cut to
// the smaller size and to both worlds: `count` columns and rows starting
// at (srcX, srcY) and (dstX, dstY). Empty when count is 0 either way.
struct Span {
  int64_t srcX = 0, srcY = 0, dstX = 0, dstY = 0, width = 0, height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
};

Span PairRects(const PF_Rect& s, const PF_EffectWorld& src, const PF_Rect& d, const PF_EffectWorld& dst) {
  // The pairing takes the smaller rectangle's size. Then x0 and y0 drop leading columns and rows
  // where either left or top edge is negative, and x1 and y1 cut where either world ends. For
  // example, source rect −2..10 in an 8-wide world against destination rect 0..20 in a 5-wide
  // world gives x0 2 and x1 = min(12, 10, 5) = 5, so 3 columns from source x 0 to destination x 2.
  const int64_t w = std::min(int64_t{s.right} - s.left, int64_t{d.right} - d.left);
  const int64_t h = std::min(int64_t{s.bottom} - s.top, int64_t{d.bottom} - d.top);
  // Offsets into the pairing that stay inside both worlds.
  const int64_t x0 = std::max({int64_t{0}, -int64_t{s.left}, -int64_t{d.left}});
  const int64_t y0 = std::max({int64_t{0}, -int64_t{s.top}, -int64_t{d.top}});
  const int64_t x1 = std::min({w, int64_t{src.width} - s.left, int64_t{dst.width} - d.left});
  const int64_t y1 = std::min({h, int64_t{src.height} - s.top, int64_t{dst.height} - d.top});
  Span span;
  span.srcX = s.left + x0;
  span.srcY = s.top + y0;
  span.dstX = d.left + x0;
  span.dstY = d.top + y0;
  span.width = x1 - x0;
  span.height = y1 - y0;
  return span;
}

PF_Err CopyRects(PF_EffectWorld* src, PF_EffectWorld* dst, const PF_Rect& srcRect, const PF_Rect& dstRect) {
  const int pixelBytes = BytesPerPixel(WorldBitsPerChannel(*src));
  // Both worlds need a known depth, and then the same pixel size, since rows are copied byte for
  // byte with no conversion.
  if (pixelBytes == 0 || BytesPerPixel(WorldBitsPerChannel(*dst)) == 0) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  if (pixelBytes != BytesPerPixel(WorldBitsPerChannel(*dst))) return PF_Err_BAD_CALLBACK_PARAM;
  if (PF_Err err = CheckWorld(src, pixelBytes)) return err;
  if (PF_Err err = CheckWorld(dst, pixelBytes)) return err;
  const Span span = PairRects(srcRect, *src, dstRect, *dst);
  if (span.Empty()) return PF_Err_NONE;
  const size_t bytes = static_cast<size_t>(span.width * pixelBytes);
  for (int64_t row = 0; row < span.height; ++row) {
    // memmove: a plug-in may copy within one world.
    std::memmove(PixelAt(*dst, span.dstX, span.dstY + row, pixelBytes),
                 PixelAt(*src, span.srcX, span.srcY + row, pixelBytes), bytes);
  }
  return PF_Err_NONE;
}

}  // namespace

// Without rectangles, CopyWorld uses each world's extent_hint, while CopyWorldHQ below uses the
// whole world.
PF_Err CopyWorld(PF_ProgPtr, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* srcRect, PF_Rect* dstRect) {
  if (src == nullptr || dst == nullptr) return PF_Err_INVALID_INDEX;
  return CopyRects(src, dst, srcRect != nullptr ? *srcRect : src->extent_hint,
                   dstRect != nullptr ? *dstRect : dst->extent_hint);
}

PF_Err CopyWorldHQ(PF_ProgPtr, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* srcRect, PF_Rect* dstRect) {
  if (src == nullptr || dst == nullptr) return PF_Err_INVALID_INDEX;
  return CopyRects(src, dst, srcRect != nullptr ? *srcRect : WholeWorld(*src),
                   dstRect != nullptr ? *dstRect : WholeWorld(*dst));
}

PF_Err FillWorld(PF_ProgPtr, const PF_Pixel* color, const PF_Rect* rect, PF_EffectWorld* world) {
  if (world == nullptr) return PF_Err_INVALID_INDEX;
  const int depth = WorldBitsPerChannel(*world);
  const int pixelBytes = BytesPerPixel(depth);
  if (pixelBytes == 0) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  if (PF_Err err = CheckWorld(world, pixelBytes)) return err;
  // A null colour fills with zeros, which is transparent black.
  const PF_Pixel c = color != nullptr ? *color : PF_Pixel{0, 0, 0, 0};
  const PF_Rect r = rect != nullptr ? *rect : WholeWorld(*world);
  // The rectangle is clipped to the world, so an inverted or outside rectangle fills nothing.
  const int64_t left = std::max<int64_t>(r.left, 0), top = std::max<int64_t>(r.top, 0);
  const int64_t right = std::min<int64_t>(r.right, world->width), bottom = std::min<int64_t>(r.bottom, world->height);
  if (left >= right || top >= bottom) return PF_Err_NONE;
  uint8_t pixel[16];
  // The pixel is built once in the world's channel order, alpha first, and is then stamped across
  // the rectangle.
  if (depth == 8) {
    std::memcpy(pixel, &c, 4);
  } else if (depth == 16) {
    // Bytes scale by 128, so 255 becomes 32640 and 0 stays 0.
    const uint16_t v[4] = {static_cast<uint16_t>(c.alpha * 128), static_cast<uint16_t>(c.red * 128),
                           static_cast<uint16_t>(c.green * 128), static_cast<uint16_t>(c.blue * 128)};
    std::memcpy(pixel, v, 8);
  } else {
    // Float channels are bytes over 255, so 255 becomes 1.0.
    const float v[4] = {c.alpha / 255.0f, c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f};
    std::memcpy(pixel, v, 16);
  }
  for (int64_t y = top; y < bottom; ++y) {
    uint8_t* p = PixelAt(*world, left, y, pixelBytes);
    for (int64_t x = left; x < right; ++x, p += pixelBytes) std::memcpy(p, pixel, static_cast<size_t>(pixelBytes));
  }
  return PF_Err_NONE;
}

namespace {

template <typename Pixel, typename Fn>
PF_Err IterateWorlds(PF_EffectWorld* src, const PF_Rect* area, void* refcon, Fn fn, PF_EffectWorld* dst,
                     bool destinationAsInput) {
  // The pixel size comes from the Pixel type; the worlds' depth markers are not consulted.
  constexpr int kBytes = static_cast<int>(sizeof(Pixel));
  if (dst == nullptr) return PF_Err_INVALID_INDEX;
  if (fn == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  if (PF_Err err = CheckWorld(dst, kBytes)) return err;
  if (src != nullptr) {
    if (PF_Err err = CheckWorld(src, kBytes)) return err;
  }
  const PF_Rect r = area != nullptr ? *area : WholeWorld(*dst);
  // The area is clipped to the destination and, when one is given, to the source as well, so both
  // are read at the same x and y.
  int64_t right = std::min<int64_t>(r.right, dst->width), bottom = std::min<int64_t>(r.bottom, dst->height);
  if (src != nullptr) {
    right = std::min<int64_t>(right, src->width);
    bottom = std::min<int64_t>(bottom, src->height);
  }
  const int64_t left = std::max<int64_t>(r.left, 0), top = std::max<int64_t>(r.top, 0);
  for (int64_t y = top; y < bottom; ++y) {
    for (int64_t x = left; x < right; ++x) {
      auto* out = reinterpret_cast<Pixel*>(PixelAt(*dst, x, y, kBytes));
      // Without a source, the utility variant hands the output pixel in as the input so the
      // function works in place. The suite variants pass null instead.
      Pixel* in = src != nullptr ? reinterpret_cast<Pixel*>(PixelAt(*src, x, y, kBytes))
                                 : (destinationAsInput ? out : nullptr);
      // The pixel function's answer is not read.
      fn(refcon, static_cast<A_long>(x), static_cast<A_long>(y), in, out);
    }
  }
  return PF_Err_NONE;
}

}  // namespace

PF_Err IterateUtility8(PF_InData*, A_long, A_long, PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                       PF_IteratePixel8Func fn, PF_EffectWorld* dst) {
  return IterateWorlds<PF_Pixel>(src, area, refcon, fn, dst, true);
}

PF_Err IterateSuite8(PF_InData*, A_long, A_long, PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                     PF_IteratePixel8SuiteFunc fn, PF_EffectWorld* dst) {
  return IterateWorlds<PF_Pixel>(src, area, refcon, fn, dst, false);
}

PF_Err IterateSuite16(PF_InData*, A_long, A_long, PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                      PF_IteratePixel16SuiteFunc fn, PF_EffectWorld* dst) {
  return IterateWorlds<PF_Pixel16>(src, area, refcon, fn, dst, false);
}

PF_Err IterateSuiteFloat(PF_InData*, A_long, A_long, PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                         PF_IteratePixelFloatFunc fn, PF_EffectWorld* dst) {
  return IterateWorlds<PF_PixelFloat>(src, area, refcon, fn, dst, false);
}

// --- transfer_rect ---------------------------------------------------------

TransferPixel TransferBlend(PF_TransferMode mode, const TransferPixel& s, const TransferPixel& d) {
  const float as = s.a, ad = d.a;
  // Alpha defaults to source-over, ad(1 − as) + as; for example, as 0.5 over ad 0.5 gives 0.75.
  TransferPixel out{ad * (1 - as) + as, 0, 0, 0};
  const float sc[3] = {s.r, s.g, s.b}, dc[3] = {d.r, d.g, d.b};
  float oc[3];
  switch (mode) {
    case PF_Xfer_NONE:
      // NONE leaves the destination pixel as it was.
      return d;
    case PF_Xfer_BEHIND:
      // Colours mix by destination alpha, so the source shows only where the destination is
      // transparent.
      for (int i = 0; i < 3; ++i) oc[i] = dc[i] * ad + sc[i] * (1 - ad);
      out.a = ad + (1 - ad) * as;
      break;
    case PF_Xfer_ADD:
      for (int i = 0; i < 3; ++i) oc[i] = sc[i] * as + dc[i];
      break;
    case PF_Xfer_MULTIPLY:
      for (int i = 0; i < 3; ++i) oc[i] = std::max(sc[i], 0.0f) * dc[i];
      break;
    case PF_Xfer_IN_FRONT:
    case PF_Xfer_SCREEN:
    case PF_Xfer_OVERLAY:
    case PF_Xfer_SOFT_LIGHT:
    case PF_Xfer_HARD_LIGHT:
    case PF_Xfer_DARKEN:
    case PF_Xfer_LIGHTEN:
    case PF_Xfer_DIFFERENCE:
    case PF_Xfer_COLOR_DODGE:
    case PF_Xfer_COLOR_BURN:
    case PF_Xfer_EXCLUSION:
      for (int i = 0; i < 3; ++i) {
        const float sv = sc[i], dv = dc[i];
        // f is the blended colour for one channel. Modes without a case below, such as IN_FRONT,
        // keep f = sv and so give a plain mix of source over destination.
        float f = sv;
        switch (mode) {
          case PF_Xfer_SCREEN: {
            const float c = std::clamp(sv, 0.0f, 1.0f);
            f = 1 - (1 - c) * (1 - dv);
            break;
          }
          case PF_Xfer_OVERLAY:
            if (dv >= 0.5f) {
              f = (1 - 2 * (1 - std::min(sv, 1.0f)) * (1 - dv)) * std::max(sv, 1.0f);
            } else if (sv >= 0) {
              f = 2 * dv * sv;
            }
            break;
          case PF_Xfer_SOFT_LIGHT: {
            const float sp = std::max(sv, 0.0f);
            if (dv > 0 && dv < 1) {
              f = sp >= 0.5f ? std::sqrt(dv) * (2 * sp - 1) + 2 * dv * (1 - sp) : (1 - 2 * sp) * dv * dv + 2 * dv * sp;
            } else {
              f = dv;
            }
            break;
          }
          case PF_Xfer_HARD_LIGHT:
            if (sv >= 0.5f) {
              f = (1 - 2 * (1 - sv) * (1 - std::min(dv, 1.0f))) * std::max(dv, 1.0f);
            } else {
              f = dv >= 0 ? 2 * dv * sv : dv;
            }
            break;
          case PF_Xfer_DARKEN:
            f = std::min(sv, dv);
            break;
          case PF_Xfer_LIGHTEN:
            f = std::max(sv, dv);
            break;
          case PF_Xfer_DIFFERENCE:
            f = dv - std::max(sv, 0.0f);
            break;
          case PF_Xfer_COLOR_DODGE:
            // Sources at 0.99 and above skip the division, whose divisor would near zero, and keep
            // the source value.
            f = sv < 0.99f ? std::clamp(dv / (1 - sv), 0.0f, 1.0f) : sv;
            break;
          case PF_Xfer_COLOR_BURN:
            // A zero source would divide by zero, so it yields 0 instead.
            f = sv != 0 ? std::clamp(1 - (1 - dv) / sv, 0.0f, 1.0f) : sv;
            break;
          case PF_Xfer_EXCLUSION:
            f = sv + dv - 2 * sv * dv;
            break;
          default:
            break;
        }
        // Each mode's f is weighted by source alpha: f 1 and dv 0 with as 0.5 gives 0.5.
        oc[i] = f * as + dv * (1 - as);
      }
      break;
    default:
      // An unknown mode returns the source pixel as it is, alpha included.
      return s;
  }
  out.r = oc[0];
  out.g = oc[1];
  out.b = oc[2];
  return out;
}

namespace {

// How transfer_rect reads and writes one world.
enum class Channels { Byte, Short, Float };

// Four channels of 1, 2 or 4 bytes.
int ChannelBytes(Channels c) { return c == Channels::Byte ? 4 : c == Channels::Short ? 8 : 16; }

TransferPixel ReadPixel(const uint8_t* p, Channels c) {
  TransferPixel v;
  if (c == Channels::Float) {
    // TransferPixel is copied as four floats in member order, alpha first, which matches the float
    // world layout.
    std::memcpy(&v, p, 16);
  } else if (c == Channels::Short) {
    uint16_t s[4];
    std::memcpy(s, p, 8);
    // 16-bit channels run from 0 to 32768 for 0 to 1.
    constexpr float k = 1.0f / 32768.0f;
    v = {s[0] * k, s[1] * k, s[2] * k, s[3] * k};
  } else {
    v = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
  }
  return v;
}

void WritePixel(uint8_t* p, Channels c, const TransferPixel& v) {
  const float in[4] = {v.a, v.r, v.g, v.b};
  if (c == Channels::Float) {
    std::memcpy(p, in, 16);
  } else if (c == Channels::Short) {
    uint16_t s[4];
    for (int i = 0; i < 4; ++i) {
      const float scaled = in[i] * 32768.0f;
      // NaN writes as 0. Values are clamped to what the channel holds, so 16-bit keeps up to
      // 65535/32768, about 2.0. Rounding is to nearest: 0.5 becomes 16384.
      s[i] = static_cast<uint16_t>(std::lround(std::isnan(scaled) ? 0.0f : std::clamp(scaled, 0.0f, 65535.0f)));
    }
    std::memcpy(p, s, 8);
  } else {
    for (int i = 0; i < 4; ++i) {
      const float scaled = in[i] * 255.0f;
      // For example, 0.5 times 255 is 127.5, which rounds to 128.
      p[i] = static_cast<uint8_t>(std::lround(std::isnan(scaled) ? 0.0f : std::clamp(scaled, 0.0f, 255.0f)));
    }
  }
}

}  // namespace

PF_Err TransferRect(PF_ProgPtr, PF_Quality, PF_ModeFlags, PF_Field, const PF_Rect* srcRect,
                    const PF_EffectWorld* src, const PF_CompositeMode* mode, const PF_MaskWorld*, A_long destX,
                    A_long destY, PF_EffectWorld* dst) {
  if (src == nullptr || dst == nullptr) return PF_Err_INVALID_INDEX;
  if (srcRect == nullptr || mode == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  const int srcDepth = WorldBitsPerChannel(*src), dstDepth = WorldBitsPerChannel(*dst);
  if (srcDepth == 0 || dstDepth == 0) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  // Worlds that are not float follow the source's deep flag, both of them.
  const Channels integer = (src->world_flags & PF_WorldFlag_DEEP) != 0 ? Channels::Short : Channels::Byte;
  const Channels srcChannels = srcDepth == 32 ? Channels::Float : integer;
  const Channels dstChannels = dstDepth == 32 ? Channels::Float : integer;
  if (PF_Err err = CheckWorld(src, ChannelBytes(srcChannels))) return err;
  if (PF_Err err = CheckWorld(dst, ChannelBytes(dstChannels))) return err;
  // The destination rectangle has the source rectangle's size placed at (destX, destY), clamped to
  // 32 bits. srcRect 0,0,100,50 with dest 10,20 gives 10,20,110,70.
  const PF_Rect destRect{destX, destY, static_cast<A_long>(std::clamp<int64_t>(
                                           int64_t{destX} + srcRect->right - srcRect->left, INT32_MIN, INT32_MAX)),
                         static_cast<A_long>(std::clamp<int64_t>(int64_t{destY} + srcRect->bottom - srcRect->top,
                                                                 INT32_MIN, INT32_MAX))};
  const Span span = PairRects(*srcRect, *src, destRect, *dst);
  if (span.Empty()) return PF_Err_NONE;
  const int sb = ChannelBytes(srcChannels), db = ChannelBytes(dstChannels);
  for (int64_t row = 0; row < span.height; ++row) {
    const uint8_t* s = PixelAt(*src, span.srcX, span.srcY + row, sb);
    uint8_t* d = PixelAt(*dst, span.dstX, span.dstY + row, db);
    for (int64_t col = 0; col < span.width; ++col, s += sb, d += db) {
      // Each destination pixel is read before it is written, because every blend depends on both
      // pixels. Quality, mode flags, field and mask play no part.
      WritePixel(d, dstChannels, TransferBlend(mode->xfer, ReadPixel(s, srcChannels), ReadPixel(d, dstChannels)));
    }
  }
  return PF_Err_NONE;
}

// --- float sampling --------------------------------------------------------

PF_Err SubpixelSampleFloat(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_PixelFloat* out) {
  if (params == nullptr || out == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  const PF_EffectWorld* src = params->src;
  if (src == nullptr) return PF_Err_INVALID_INDEX;
  // Only 32-bit float worlds can be sampled here.
  if (WorldBitsPerChannel(*src) != 32) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  if (PF_Err err = CheckWorld(src, 16)) return err;
  // Arithmetic shift: the integer part rounds towards minus infinity.
  const int64_t ix = x >> 16, iy = y >> 16;
  // The coordinates are 16.16 fixed point. x = 0x18000 is 1.5, which gives ix 1 and fx 0.5; x =
  // −0x8000 gives ix −1 and fx 0.5, which is still −0.5.
  const float fx = static_cast<float>(x & 0xFFFF) / 65536.0f, fy = static_cast<float>(y & 0xFFFF) / 65536.0f;
  auto at = [&](int64_t px, int64_t py) {
    PF_PixelFloat p{0, 0, 0, 0};
    // Pixels outside the world read as transparent zeros, so samples near an edge fade toward
    // zero.
    if (px >= 0 && py >= 0 && px < src->width && py < src->height) std::memcpy(&p, PixelAt(*src, px, py, 16), 16);
    return p;
  };
  const PF_PixelFloat p00 = at(ix, iy), p10 = at(ix + 1, iy), p01 = at(ix, iy + 1), p11 = at(ix + 1, iy + 1);
  // Bilinear: each row is blended along x, then the two rows are blended along y.
  auto mix = [&](float a, float b, float c, float d) {
    const float top = a + (b - a) * fx, bottom = c + (d - c) * fx;
    return top + (bottom - top) * fy;
  };
  out->alpha = mix(p00.alpha, p10.alpha, p01.alpha, p11.alpha);
  out->red = mix(p00.red, p10.red, p01.red, p11.red);
  out->green = mix(p00.green, p10.green, p01.green, p11.green);
  out->blue = mix(p00.blue, p10.blue, p01.blue, p11.blue);
  return PF_Err_NONE;
}

}  // namespace kavo::pendrel
