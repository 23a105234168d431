#pragma once
// Bilinear sampling and rescaling of 4-component CPU images (8-bit, half or
// float), texel centres at half-integer positions, clamped to the edges. An
// image with no texels, and a NaN position, sample as zeros.
#include <cstdint>

namespace kavo::lumo::lib {

// 8-bit RGBA texels; out gets 4 bytes, clamped to 0..255 and truncated; alpha
// 255 when channels is 3; all zeros unless channels is 3 or 4.
void SampleImageBilinear(const unsigned char* pixels, int32_t width, int32_t height, int32_t channels, float x,
                         float y, unsigned char* out);
// Float twin: out gets 4 floats as computed (alpha 255 for 3 channels).
void SampleImageBilinearFloat(const float* pixels, int32_t width, int32_t height, int32_t channels, float x,
                              float y, float* out);
// By pixel format (10 bytes, 50 half, 60 float); out holds 4 values of the
// same type as the pixels. Half results are clamped below at 0 and rounded
// as the half type rounds; alpha of a 3-channel half or float image is 1.
void SampleBilinear(const void* pixels, int32_t width, int32_t height, int32_t channels, int32_t format, float x,
                    float y, void* out);
// Bilinear rescale of src (sw x sh) into dst (dw x dh), rows in parallel.
void ResamplePixels(const void* src, int32_t sw, int32_t sh, void* dst, int32_t dw, int32_t dh, int32_t format);

}  // namespace kavo::lumo::lib
