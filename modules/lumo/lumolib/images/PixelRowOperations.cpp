/*
 * Runs in-place pixel operations on ImagePixels holding 8-bit, half or float channels: alpha
 * premultiplication, sRGB decoding and encoding, height-to-normal-map conversion and
 * nearest-neighbour resampling. Each row function first checks that the image has 3 or 4 channels
 * and that its rows fit. It then clamps the row range and dispatches on dataType to a typed loop.
 * The whole-image wrappers split the rows over ParallelFor, so each row function must touch only
 * its own rows. Values pass through float via memcpy.
 */
#include "modules/lumo/lumolib/images/PixelRowOperations.h"

#include <Imath/half.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "foundation/parallel/ParallelFor.h"

namespace kavo::lumo::lib {

namespace {

// The float nearest to 1/255.
constexpr float kByteScale = 0.003921569f;

// Elements are copied in and out: rows of outside data need not be aligned.
template <typename E>
float Load(const uint8_t* at) {
  E value;
  std::memcpy(&value, at, sizeof value);
  return static_cast<float>(value);
}

template <typename E>
void Store(uint8_t* at, float value) {
  const E stored = static_cast<E>(value);
  std::memcpy(at, &stored, sizeof stored);
}

// Truncated into a byte; NaN gives 0.
uint8_t TruncatedByte(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 255.0f) return 255;
  return static_cast<uint8_t>(value);
}

// Byte stores clamp to 0..255 instead of wrapping, so NormalTyped<uint8_t> with maximum 255 stays
// in range.
template <>
void Store<uint8_t>(uint8_t* at, float value) {
  *at = TruncatedByte(value);
}

// Rounded to the nearest byte: truncating a colour curve's result would take
// a level off nearly every value (white 255 came back as 254).
uint8_t RoundedByte(float value) { return TruncatedByte(value + 0.5f); }

// Only 3- or 4-channel images whose rows fit are accepted, before any pointer arithmetic takes
// place.
bool Usable(const ImagePixels& data) {
  return (data.channels == 3 || data.channels == 4) && data.RowsFit();
}

// Rows [first, end) within the image.
bool ClampRows(const ImagePixels& data, int64_t& first, int64_t& end) {
  first = std::max<int64_t>(first, 0);
  end = std::min<int64_t>(end, data.height);
  return first < end;
}

// Half and float values are scaled by alpha directly, so r = 0.8 with a = 0.5 becomes 0.4.
template <typename E>
void PremultiplyTyped(ImagePixels& data, int64_t first, int64_t end) {
  const int64_t step = 4 * static_cast<int64_t>(sizeof(E));
  for (int64_t y = first; y < end; ++y) {
    uint8_t* p = data.Bytes() + y * data.rowBytes;
    for (int32_t x = 0; x < data.width; ++x, p += step) {
      const float a = Load<E>(p + 3 * sizeof(E));
      for (int k = 0; k < 3; ++k) Store<E>(p + k * sizeof(E), Load<E>(p + k * sizeof(E)) * a);
    }
  }
}

template <>
void PremultiplyTyped<uint8_t>(ImagePixels& data, int64_t first, int64_t end) {
  for (int64_t y = first; y < end; ++y) {
    uint8_t* p = data.Bytes() + y * data.rowBytes;
    for (int32_t x = 0; x < data.width; ++x, p += 4) {
      // Byte alpha is scaled to 0..1 and the products are truncated. (200, 100, 50, 128) becomes
      // (100, 50, 25, 128).
      const float alpha = static_cast<float>(p[3]) / 255.0f;
      for (int k = 0; k < 3; ++k) p[k] = TruncatedByte(static_cast<float>(p[k]) * alpha);
    }
  }
}

// These are the sRGB transfer curve and its inverse, for values in 0..1.
float DecodeSrgb(float x) { return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f); }
float EncodeSrgb(float x) { return x <= 0.0031308f ? x * 12.92f : std::pow(x, 0.41666f) * 1.055f - 0.055f; }

// For 4 channels, colour is divided by alpha before conversion and multiplied back afterwards, so
// premultiplied pixels convert correctly. Alpha 0 sets colour to 0. Bytes go to 0..1 and back with
// rounding: a decoded byte 128 with alpha 255 gives about 0.2159, which becomes 55. Three-channel
// pixels use alpha 1.
template <typename E, float (*Convert)(float)>
void ConvertTyped(ImagePixels& data, int64_t first, int64_t end) {
  constexpr bool kBytes = sizeof(E) == 1;
  const int32_t channels = data.channels;
  const int64_t step = channels * static_cast<int64_t>(sizeof(E));
  for (int64_t y = first; y < end; ++y) {
    uint8_t* p = data.Bytes() + y * data.rowBytes;
    for (int32_t x = 0; x < data.width; ++x, p += step) {
      float A = 1.0f;
      float inverse = 1.0f;
      if (channels == 4) {
        A = kBytes ? Load<E>(p + 3) * kByteScale : Load<E>(p + 3 * sizeof(E));
        inverse = A == 0.0f ? 0.0f : 1.0f / A;
      }
      for (int k = 0; k < 3; ++k) {
        uint8_t* at = p + k * sizeof(E);
        const float x0 = kBytes ? Load<E>(at) * kByteScale * inverse : Load<E>(at) * inverse;
        const float converted = Convert(x0);
        if constexpr (kBytes)
          *at = RoundedByte(converted * A * 255.0f);
        else
          Store<E>(at, converted * A);
      }
    }
  }
}

template <float (*Convert)(float)>
void ConvertRows(ImagePixels& data, int64_t first, int64_t end) {
  if (!Usable(data) || !ClampRows(data, first, end)) return;
  switch (data.dataType) {
    case PixelFormat_Half: ConvertTyped<Imath::half, Convert>(data, first, end); break;
    case PixelFormat_Float: ConvertTyped<float, Convert>(data, first, end); break;
    default: ConvertTyped<uint8_t, Convert>(data, first, end); break;
  }
}

// Takes a 3x3 Sobel gradient of (value - offset) x scale from the copy, scaled by strength x 10.
// At the borders, neighbours are clamped to the nearest pixel. The normal (gx, gy, 1)/length is
// mapped from -1..1 to 0..maximum, and any alpha channel is set to maximum. A flat area with byte
// maximum 255 gives (127, 127, 255).
template <typename E>
void NormalTyped(ImagePixels& data, const uint8_t* copy, float offset, float scale, float strength, float maximum,
                 int64_t first, int64_t end) {
  const int32_t w = data.width;
  const int32_t h = data.height;
  const int32_t channels = data.channels;
  const int64_t pixelBytes = channels * static_cast<int64_t>(sizeof(E));
  // Heights are read from the copy because other rows, possibly on other threads, are being
  // overwritten in `data`.
  const auto height = [&](int32_t i, int32_t j) {
    return (Load<E>(copy + j * data.rowBytes + i * pixelBytes) - offset) * scale;
  };
  const float factor = strength * 10.0f;
  for (int64_t row = first; row < end; ++row) {
    const int32_t y = static_cast<int32_t>(row);
    const int32_t up = std::max(0, y - 1);
    const int32_t down = std::min(h - 1, y + 1);
    uint8_t* p = data.Bytes() + row * data.rowBytes;
    for (int32_t x = 0; x < w; ++x, p += pixelBytes) {
      const int32_t left = std::max(0, x - 1);
      const int32_t right = std::min(w - 1, x + 1);
      const float gx = (height(right, up) + 2.0f * height(right, y) + height(right, down) - height(left, up) -
                        2.0f * height(left, y) - height(left, down)) *
                       factor;
      const float gy = (height(left, up) + 2.0f * height(x, up) + height(right, up) - height(left, down) -
                        2.0f * height(x, down) - height(right, down)) *
                       factor;
      const float length = std::sqrt(gx * gx + gy * gy + 1.0f);
      Store<E>(p, (gx / length + 1.0f) * 0.5f * maximum);
      Store<E>(p + sizeof(E), (gy / length + 1.0f) * 0.5f * maximum);
      Store<E>(p + 2 * sizeof(E), (1.0f / length + 1.0f) * 0.5f * maximum);
      if (channels == 4) Store<E>(p + 3 * sizeof(E), maximum);
    }
  }
}

// The rows of the image over ParallelFor.
template <typename Rows>
void OverRows(int64_t rows, Rows rowRange) {
  // Zero or negative row counts do nothing.
  if (rows <= 0) return;
  zytl::ParallelFor(static_cast<uint64_t>(rows), [&](uint64_t begin, uint64_t end) {
    rowRange(static_cast<int64_t>(begin), static_cast<int64_t>(end));
  });
}

}  // namespace

void PremultiplyAlphaRows(ImagePixels& data, int64_t first, int64_t end) {
  if (data.channels != 4 || !Usable(data) || !ClampRows(data, first, end)) return;
  switch (data.dataType) {
    case PixelFormat_Half: PremultiplyTyped<Imath::half>(data, first, end); break;
    case PixelFormat_Float: PremultiplyTyped<float>(data, first, end); break;
    default: PremultiplyTyped<uint8_t>(data, first, end); break;
  }
}

void DecodeSrgbToLinearRows(ImagePixels& data, int64_t first, int64_t end) {
  ConvertRows<DecodeSrgb>(data, first, end);
}

void EncodeLinearToSrgbRows(ImagePixels& data, int64_t first, int64_t end) {
  ConvertRows<EncodeSrgb>(data, first, end);
}

void NormalMapFromHeightRows(ImagePixels& data, const uint8_t* copy, float offset, float scale, float strength,
                             float maximum, int64_t first, int64_t end) {
  if (!copy || !Usable(data) || !ClampRows(data, first, end)) return;
  switch (data.dataType) {
    case PixelFormat_Half:
      NormalTyped<Imath::half>(data, copy, offset, scale, strength, maximum, first, end);
      break;
    case PixelFormat_Float: NormalTyped<float>(data, copy, offset, scale, strength, maximum, first, end); break;
    default: NormalTyped<uint8_t>(data, copy, offset, scale, strength, maximum, first, end); break;
  }
}

// Output pixel (j, i) copies source pixel (trunc(j x inverseScale), trunc(i x inverseScale)),
// clamped to the image. With inverseScale 2 and width 5, columns 0, 1, 2, 3 read 0, 2, 4, 4. `end`
// is not clamped, so it must not exceed the rows that `output` holds.
void ResampleNearestRows(const ImagePixels& data, double inverseScale, uint8_t* output, int32_t outputWidth,
                         int64_t outputRowBytes, int64_t first, int64_t end) {
  if (!output || !Usable(data)) return;
  const int64_t pixelBytes = static_cast<int64_t>(data.channels) * PixelElementBytes(data.dataType);
  // Clamped in double first: a huge product must not overflow the index.
  const auto source = [inverseScale](int64_t index, int32_t size) {
    const double at = std::trunc(static_cast<double>(index) * inverseScale);
    // Negative and NaN positions read index 0.
    if (!(at > 0.0)) return int64_t{0};
    return static_cast<int64_t>(std::min(at, static_cast<double>(size - 1)));
  };
  for (int64_t i = std::max<int64_t>(first, 0); i < end; ++i) {
    const uint8_t* row = data.Bytes() + source(i, data.height) * data.rowBytes;
    uint8_t* out = output + i * outputRowBytes;
    for (int32_t j = 0; j < outputWidth; ++j)
      std::memcpy(out + j * pixelBytes, row + source(j, data.width) * pixelBytes, static_cast<size_t>(pixelBytes));
  }
}

// Every wrapper below runs its row function over all rows, in the ranges ParallelFor hands out.
void PremultiplyAlpha(ImagePixels& data) {
  OverRows(data.height, [&](int64_t first, int64_t end) { PremultiplyAlphaRows(data, first, end); });
}

void DecodeSrgbToLinear(ImagePixels& data) {
  OverRows(data.height, [&](int64_t first, int64_t end) { DecodeSrgbToLinearRows(data, first, end); });
}

void EncodeLinearToSrgb(ImagePixels& data) {
  OverRows(data.height, [&](int64_t first, int64_t end) { EncodeLinearToSrgbRows(data, first, end); });
}

void NormalMapFromHeight(ImagePixels& data, float offset, float scale, float strength, float maximum) {
  if (!Usable(data)) return;
  // Usable has checked that rowBytes x height fits within byteSize, so the snapshot stays within
  // the pixels.
  const size_t bytes = static_cast<size_t>(data.rowBytes * data.height);
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes]);
  std::memcpy(copy.get(), data.Bytes(), bytes);
  OverRows(data.height, [&](int64_t first, int64_t end) {
    NormalMapFromHeightRows(data, copy.get(), offset, scale, strength, maximum, first, end);
  });
}

// Writes a new buffer with tight rows and returns false, leaving `data` unchanged, for sizes below
// 1 or unusable images. The record's pixels, size, rows and byteSize change only after every row
// has been written. sourceWidth and sourceHeight keep the original size.
bool ResampleNearest(ImagePixels& data, double inverseScale, int32_t outputWidth, int32_t outputHeight) {
  if (outputWidth < 1 || outputHeight < 1 || !Usable(data)) return false;
  const int64_t rowBytes =
      static_cast<int64_t>(outputWidth) * data.channels * PixelElementBytes(data.dataType);
  const int64_t bytes = rowBytes * outputHeight;
  std::shared_ptr<uint8_t[]> output(new uint8_t[static_cast<size_t>(bytes)]);
  OverRows(outputHeight, [&](int64_t first, int64_t end) {
    ResampleNearestRows(data, inverseScale, output.get(), outputWidth, rowBytes, first, end);
  });
  data.pixels = std::move(output);
  data.width = outputWidth;
  data.height = outputHeight;
  data.rowBytes = rowBytes;
  data.byteSize = bytes;
  return true;
}

}  // namespace kavo::lumo::lib
