#pragma once
// CPU work on image pixels before upload: premultiplying, sRGB <-> linear
// conversion, height map to normal map, nearest-neighbour shrinking. Each
// operation has a row-range form (rows [first, end), touching only those
// rows) and a whole-image form that splits the rows over ParallelFor and
// waits. 8-bit, half (Imath, round to nearest) and float data; pixels with
// 3 or 4 channels, element 3 alpha. Pixel data whose rows do not fit its
// byte size is left alone.
#include <cstdint>
#include <vector>

#include "modules/lumo/lumolib/images/PixelData.h"

namespace kavo::lumo::lib {

// Colour channels times alpha (8-bit: trunc(c x a / 255)). 4 channels only.
void PremultiplyAlphaRows(ImagePixels& data, int64_t first, int64_t end);
// Un-premultiply, sRGB decode, re-premultiply; alpha unchanged, a pixel of
// alpha 0 ends black. 8-bit results are rounded and clamped to 0..255.
void DecodeSrgbToLinearRows(ImagePixels& data, int64_t first, int64_t end);
// The same with the sRGB encoding (exponent 0.41666).
void EncodeLinearToSrgbRows(ImagePixels& data, int64_t first, int64_t end);
// Sobel gradient of channel 0 of `copy` (laid out like the pixels, heights
// (value - offset) x scale), times strength x 10, written as a normal
// scaled to 0..maximum into channels 0 to 2; alpha becomes maximum.
void NormalMapFromHeightRows(ImagePixels& data, const uint8_t* copy, float offset, float scale, float strength,
                             float maximum, int64_t first, int64_t end);
// Output rows [first, end): pixel (j, i) is the source pixel
// (trunc(j x inverseScale), trunc(i x inverseScale)), clamped to the image.
void ResampleNearestRows(const ImagePixels& data, double inverseScale, uint8_t* output, int32_t outputWidth,
                         int64_t outputRowBytes, int64_t first, int64_t end);

void PremultiplyAlpha(ImagePixels& data);
void DecodeSrgbToLinear(ImagePixels& data);
void EncodeLinearToSrgb(ImagePixels& data);
// Reads a private copy of the pixels.
void NormalMapFromHeight(ImagePixels& data, float offset, float scale, float strength, float maximum);
// Replaces the pixels by a outputWidth x outputHeight nearest-neighbour copy
// in tight rows. False, with nothing changed, for a size below 1 or pixel
// data that cannot be read.
bool ResampleNearest(ImagePixels& data, double inverseScale, int32_t outputWidth, int32_t outputHeight);

}  // namespace kavo::lumo::lib
