/*
 * Samples and resamples interleaved RGBA images on the CPU and maps spherical directions to
 * cube-map texels. The Blend template does the bilinear work for byte, half and float data. The
 * public samplers wrap it with per-format output handling: bytes are clamped, half floats lose
 * negatives, and floats are copied as they are. ResamplePixels maps each destination pixel centre
 * back into the source and samples it through SampleBilinear in parallel. CubeTexelForDirection
 * picks a face from the azimuth quadrant and the height, then picks a clamped texel on that face.
 */
#include "modules/lumo/lumolib/lighting/ImageSampling.h"

#include <Imath/half.h>

#include <algorithm>
#include <cmath>

#include "foundation/parallel/ParallelFor.h"
#include "foundation/zytl/matl/ZyMatrix.h"
#include "modules/lumo/lumolib/lighting/PixelData.h"

namespace kavo::lumo::lib {

namespace {

// Byte channels stay on the 0..255 scale, so every blend is done in the source's own units.
float Component(const unsigned char* p, int64_t i) { return static_cast<float>(p[i]); }
float Component(const float* p, int64_t i) { return p[i]; }
float Component(const Imath::half* p, int64_t i) { return static_cast<float>(p[i]); }

// The blend of the four texels around (x, y); a texel row or column outside
// the image is replaced by the nearest border one. False for an empty image.
template <typename T>
bool Blend(const T* pixels, int32_t w, int32_t h, float x, float y, float out[4]) {
  if (!pixels || w < 1 || h < 1 || std::isnan(x) || std::isnan(y)) return false;
  // Everything a texel beyond the border samples the border: infinities too.
  x = std::min(static_cast<float>(w) + 1.0f, std::max(-1.0f, x));
  y = std::min(static_cast<float>(h) + 1.0f, std::max(-1.0f, y));
  // Texel centres sit at i + 0.5. For example, x = 1.5 gives fi = 1 and a = 0, which is texel 1
  // exactly. x = 0.25 gives fi = −1 and a = 0.75, and both indices clamp to texel 0.
  const float fx = x - 0.5f, fy = y - 0.5f;
  const float fi = std::floor(fx), fj = std::floor(fy);
  const float a = fx - fi, b = fy - fj;
  // Clamped in float first: a position far outside must not overflow an int.
  const auto clampIndex = [](float v, int32_t n) {
    return static_cast<int64_t>(std::min(static_cast<float>(n - 1), std::max(0.0f, v)));
  };
  const int64_t i0 = clampIndex(fi, w), i1 = clampIndex(fi + 1.0f, w);
  const int64_t j0 = clampIndex(fj, h), j1 = clampIndex(fj + 1.0f, h);
  // Texels are always read 4 values apart, whatever channel count the caller passes.
  const int64_t t00 = 4 * (i0 + w * j0), t10 = 4 * (i1 + w * j0);
  const int64_t t01 = 4 * (i0 + w * j1), t11 = 4 * (i1 + w * j1);
  for (int k = 0; k < 4; ++k) {
    out[k] = (1.0f - a) * (1.0f - b) * Component(pixels, t00 + k) + a * (1.0f - b) * Component(pixels, t10 + k) +
             (1.0f - a) * b * Component(pixels, t01 + k) + a * b * Component(pixels, t11 + k);
  }
  return true;
}

unsigned char ToByte(float v) { return static_cast<unsigned char>(std::min(255.0f, std::max(0.0f, v))); }

}  // namespace

// A channel count other than 3 or 4, or an empty image or NaN position, yields all zeros. Three
// channels get an alpha of 255. ToByte clamps and then truncates.
void SampleImageBilinear(const unsigned char* pixels, int32_t width, int32_t height, int32_t channels, float x,
                         float y, unsigned char* out) {
  float v[4] = {0, 0, 0, 0};
  if (channels == 3 || channels == 4) {
    if (Blend(pixels, width, height, x, y, v) && channels == 3) v[3] = 255.0f;
  }
  for (int k = 0; k < 4; ++k) out[k] = ToByte(v[k]);
}

void SampleImageBilinearFloat(const float* pixels, int32_t width, int32_t height, int32_t channels, float x,
                              float y, float* out) {
  float v[4] = {0, 0, 0, 0};
  if (channels == 3 || channels == 4) {
    if (Blend(pixels, width, height, x, y, v) && channels == 3) v[3] = 255.0f;
  }
  // The float output is not clamped.
  std::copy(v, v + 4, out);
}

void SampleBilinear(const void* pixels, int32_t width, int32_t height, int32_t channels, int32_t format, float x,
                    float y, void* out) {
  float v[4] = {0, 0, 0, 0};
  const bool usable = channels == 3 || channels == 4;
  // The Half case clamps negative values to 0. The default case covers float and any other format
  // and copies unclamped values.
  switch (format) {
    case PixelFormat_Byte:
      SampleImageBilinear(static_cast<const unsigned char*>(pixels), width, height, channels, x, y,
                          static_cast<unsigned char*>(out));
      return;
    case PixelFormat_Half: {
      if (usable && Blend(static_cast<const Imath::half*>(pixels), width, height, x, y, v) && channels == 3)
        v[3] = 1.0f;
      auto* o = static_cast<Imath::half*>(out);
      for (int k = 0; k < 4; ++k) o[k] = Imath::half(std::max(0.0f, v[k]));
      return;
    }
    default: {
      if (usable && Blend(static_cast<const float*>(pixels), width, height, x, y, v) && channels == 3) v[3] = 1.0f;
      std::copy(v, v + 4, static_cast<float*>(out));
      return;
    }
  }
}

void ResamplePixels(const void* src, int32_t sw, int32_t sh, void* dst, int32_t dw, int32_t dh, int32_t format) {
  if (!dst || dw < 1 || dh < 1) return;
  zytl::matl::ZyMatrix<4, 4, float> m;
  // Inverting the scale maps destination positions to source positions. For example, with sw = 256
  // and dw = 512, destination centre 10.5 maps to source position 5.25.
  m.Scale(static_cast<float>(dw) / static_cast<float>(std::max(1, sw)),
          static_cast<float>(dh) / static_cast<float>(std::max(1, sh)), 1.0f);
  if (zytl::matl::ZyMatrix<4, 4, float>::IsInvertible(m)) m.Invert();
  // One RGBA texel takes 4 bytes for byte data, 8 for half and 16 for float.
  const size_t texelBytes = format == PixelFormat_Byte ? 4 : format == PixelFormat_Half ? 8 : 16;
  auto* out = static_cast<unsigned char*>(dst);
  zytl::ParallelFor(static_cast<uint64_t>(dw) * static_cast<uint64_t>(dh), [&](uint64_t begin, uint64_t end) {
    for (uint64_t k = begin; k < end; ++k) {
      const float x = static_cast<float>(k % static_cast<uint64_t>(dw));
      const float y = static_cast<float>(k / static_cast<uint64_t>(dw));
      // Pixel centres map onto pixel centres, so equal sizes copy exactly.
      const auto p = m.TransformPoint(zytl::matl::ZyPoint<3, float>(x + 0.5f, y + 0.5f, 0.0f));
      SampleBilinear(src, sw, sh, 4, format, p.x, p.y, out + k * texelBytes);
    }
  });
}

CubeTexel CubeTexelForDirection(int32_t faceSize, float phi, float theta) {
  const float pi = 3.1415927f;
  // b is the azimuth in quarter turns, from 0 to 4. c = 3 − b is wrapped so that the rounded side
  // d is always between 0 and 3.
  float b = std::min(4.0f, std::max(0.0f, 2.0f * phi / pi));
  float c = 3.0f - b;
  if (c < -0.5f) c += 4.0f;
  const float d = std::floor(c + 0.5f);
  const int32_t side = static_cast<int32_t>(d);
  // Directions with |z| ≤ 0.5 fall on one of the four side faces, 3 − side. For example, phi = 0
  // and theta = pi/2 give side 3, which is face 0, and u = v = 0.5, its centre.
  const float z = 0.75f * std::cos(theta);
  CubeTexel texel;
  float u, v;
  if (2.0f * std::fabs(z) <= 1.0f) {
    texel.face = 3 - side;
    u = c - d + 0.5f;
    v = 0.5f - z;
  } else {
    // The caps are face 4 for z > 0 and face 5 for z < 0. At theta = 0, m = 0, so the sample is
    // the centre of face 4. At |z| = 0.5, m = 1 and the sample reaches the cap's edge.
    const float m = std::sqrt(3.0f - 4.0f * std::fabs(z));
    float p, q;
    switch (side) {
      case 0: p = 0.5f; q = c; break;
      case 1: p = 1.0f - c; q = 0.5f; break;
      case 2: p = -0.5f; q = 2.0f - c; break;
      default: p = c - 3.0f; q = -0.5f; break;
    }
    if (z > 0.0f) q = -q;
    texel.face = z < 0.0f ? 5 : 4;
    u = 0.5f - p * m;
    v = 0.5f - q * m;
  }
  const float s = static_cast<float>(faceSize);
  // Positions are clamped in float to [0, faceSize − 1] before the integer cast.
  const auto clampTexel = [faceSize](float t) {
    return static_cast<int32_t>(std::min(static_cast<float>(faceSize - 1), std::max(0.0f, t)));
  };
  texel.x = clampTexel(s * u);
  texel.y = clampTexel(s * v);
  return texel;
}

}  // namespace kavo::lumo::lib
