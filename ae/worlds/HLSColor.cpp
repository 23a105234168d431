/*
 * Converts between 8-bit RGB and hue, saturation and lightness in fixed point, each 0..1 times
 * 32768. Lightness is the mean of the largest and smallest channel, and saturation is their spread
 * over twice the HalfRange of that lightness. HLStoRGB places lo and hi around the lightness and
 * reads a trapezoid Ramp at hue offsets of a third for red and blue.
 */
#include "ae/worlds/HLSColor.h"

#include <algorithm>
#include <cmath>

namespace kavo::pendrel {
namespace {

constexpr double kOne = 32768.0;

// The denominator's half-range, kept away from 0 at the ends of lightness.
double HalfRange(double lightness) { return std::max(0.5 - std::fabs(0.5 - lightness), 0.01); }

double Wrap(double h) {
  if (h < 0) h += 1;
  if (h > 1) h -= 1;
  return h;
}

double Ramp(double a, double b, double h) {
  h = Wrap(h);
  if (h < 1.0 / 6.0) return a + (b - a) * 6 * h;
  if (h < 0.5) return b;
  if (h < 2.0 / 3.0) return a + (b - a) * (2.0 / 3.0 - h) * 6;
  return a;
}

}  // namespace

PF_Err RGBtoHLS(PF_ProgPtr, PF_Pixel* rgb, PF_HLS_Pixel hls) {
  if (rgb == nullptr || hls == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  const double r = rgb->red / 255.0, g = rgb->green / 255.0, b = rgb->blue / 255.0;
  const double max = std::max({r, g, b}), min = std::min({r, g, b});
  const double range = max - min;
  const double l = (max + min) / 2;
  double h = 0, s = 0;
  // Byte inputs differ by at least 1/255, so only equal channels give a grey, with hue and
  // saturation 0. Pure red (255,0,0) gives h 0, s 1 and l 0.5, stored as 0, 32768 and 16384.
  if (range > 0.001) {
    s = range / (2 * HalfRange(l));
    const double dr = ((max - r) / 6 + range / 2) / range;
    const double dg = ((max - g) / 6 + range / 2) / range;
    const double db = ((max - b) / 6 + range / 2) / range;
    if (r == max) {
      h = db - dg;
    } else if (g == max) {
      h = 1.0 / 3.0 + dr - db;
    } else {
      h = 2.0 / 3.0 + dg - dr;
    }
    h = Wrap(h);
  }
  hls[0] = static_cast<PF_Fixed>(h * kOne);
  hls[1] = static_cast<PF_Fixed>(s * kOne);
  hls[2] = static_cast<PF_Fixed>(l * kOne);
  return PF_Err_NONE;
}

PF_Err HLStoRGB(PF_ProgPtr, PF_HLS_Pixel hls, PF_Pixel* rgb) {
  if (rgb == nullptr || hls == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  const double h = hls[0] / kOne, s = hls[1] / kOne, l = hls[2] / kOne;
  double r = l, g = l, b = l;
  if (s != 0) {
    const double m = s * HalfRange(l);
    // Going back, pure red has m 0.5, so lo 0 and hi 1. Red reads the Ramp at 1/3, inside the flat
    // top, which gives 1; green at 0 gives 0.
    const double lo = l - m, hi = l + m;
    r = Ramp(lo, hi, h + 1.0 / 3.0);
    g = Ramp(lo, hi, h);
    b = Ramp(lo, hi, h - 1.0 / 3.0);
  }
  // Out-of-range input from the plug-in stays a byte.
  auto toByte = [](double v) { return static_cast<A_u_char>(std::clamp(v * 255.0, 0.0, 255.0)); };
  // The cast truncates rather than rounds, so 0.5 becomes 127, not 128.
  rgb->red = toByte(r);
  rgb->green = toByte(g);
  rgb->blue = toByte(b);
  return PF_Err_NONE;
}

}  // namespace kavo::pendrel
