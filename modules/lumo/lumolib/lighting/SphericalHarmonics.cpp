/*
 * Projects colours onto real spherical harmonics by Monte Carlo sums over a fixed stratified
 * sample set, and turns each channel's nine coefficients into a 4x4 irradiance matrix. The
 * constructor builds the samples and their basis values. A projection then clears the
 * coefficients, adds each sample's colour by index, normalises once and reads the three matrices.
 * Each normalisation call scales the sums again, so it belongs after the last add.
 */
#include "modules/lumo/lumolib/lighting/SphericalHarmonics.h"

#include <cmath>

namespace kavo::lumo::lib {

namespace {

constexpr double kFourPi = 12.566370614359172;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kInverse255 = 0.00392156862745098;

// One 32-bit output mapped to [0, 1): never reaches 1.
double Uniform(std::mt19937& generator) { return static_cast<double>(generator()) * (1.0 / 4294967296.0); }

double K(int32_t l, int32_t m) {
  // Normalisation of the (l, m) basis function: K(1, 1) = sqrt(3 / (4 pi) x 0! / 2!), about 0.345.
  return std::sqrt((2.0 * l + 1.0) / kFourPi * Factorial(l - m) / Factorial(l + m));
}

}  // namespace

double Factorial(int32_t n) {
  static constexpr double kTable[16] = {1.0,        1.0,         2.0,          6.0,           24.0,
                                        120.0,      720.0,       5040.0,       40320.0,       362880.0,
                                        3628800.0,  39916800.0,  479001600.0,  6227020800.0,  87178291200.0,
                                        1307674368000.0};
  // Negative n yields 1. Past 15, the table's last value is multiplied up, so 16! = 1307674368000
  // x 16, and n above 170 overflows to infinity.
  if (n < 0) return 1.0;
  if (n < 16) return kTable[n];
  double result = kTable[15];
  for (int32_t k = 16; k <= n; ++k) result *= k;
  return result;
}

double AssociatedLegendre(int32_t l, int32_t m, double x) {
  if (m < 0 || l < m) return 0.0;
  double pmm = 1.0;
  if (m > 0) {
    // The loop builds P(m, m) = (-1)^m (2m - 1)!! (1 - x^2)^(m/2): f runs over the odd numbers,
    // and the minus sign supplies the phase.
    const double s = std::sqrt((1.0 - x) * (1.0 + x));
    double f = 1.0;
    for (int32_t i = 0; i < m; ++i) {
      pmm = -pmm * f * s;
      f += 2.0;
    }
  }
  if (l == m) return pmm;
  // The upward recurrence in l goes from P(m, m) to P(l, m). For l = 2, m = 0 and x = 1 it gives
  // (3 x 1 - 1 x 1) / 2 = 1.
  double pm1 = x * (2.0 * m + 1.0) * pmm;
  if (l == m + 1) return pm1;
  double pk = 0.0;
  for (int32_t k = m + 2; k <= l; ++k) {
    pk = ((2.0 * k - 1.0) * x * pm1 - (k + m - 1.0) * pmm) / (k - m);
    pmm = pm1;
    pm1 = pk;
  }
  return pk;
}

IrradianceMatrix IrradianceMatrixFromCoefficients(const double* L) {
  const double c1 = 0.429043f, c2 = 0.511664f, c3 = 0.743125f, c4 = 0.886227f, c5 = 0.247708f;
  // With index l(l + 1) + m, entries 1, 3, 5 and 7 are the odd-m coefficients, which are negated
  // here.
  const double L00 = L[0], L1m1 = -L[1], L10 = L[2], L11 = -L[3];
  const double L2m2 = L[4], L2m1 = -L[5], L20 = L[6], L21 = -L[7], L22 = L[8];
  // The matrix is symmetric, so (n, 1)^T M (n, 1) expands to a quadratic in x, y and z whose
  // constant term is c4 L00 - c5 L20.
  const double rows[4][4] = {{c1 * L22, c1 * L2m2, c1 * L21, c2 * L11},
                             {c1 * L2m2, -c1 * L22, c1 * L2m1, c2 * L1m1},
                             {c1 * L21, c1 * L2m1, c3 * L20, c2 * L10},
                             {c2 * L11, c2 * L1m1, c2 * L10, c4 * L00 - c5 * L20}};
  IrradianceMatrix matrix;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) matrix(r, c) = static_cast<float>(rows[r][c]);
  return matrix;
}

SphericalHarmonics::SphericalHarmonics() { SetupSamples(); }

void SphericalHarmonics::SetupSamples() {
  // Reseeding makes every call produce the same samples. The coefficient sums are reset as well.
  generator.seed(1);
  const int32_t count = bands * bands;
  red.assign(count, 0.0);
  green.assign(count, 0.0);
  blue.assign(count, 0.0);
  samples.assign(static_cast<size_t>(sampleCount), Sample{});
  for (int32_t a = 0; a < kStrata; ++a) {
    for (int32_t b = 0; b < kStrata; ++b) {
      Sample& sample = samples[static_cast<size_t>(kStrata * a + b)];
      const double u1 = Uniform(generator);
      // Stratum a with jitter u1 gives u = (u1 + a) / 64 and cos theta = 1 - 2u, which is uniform
      // in z, so the samples cover equal areas; u = 0.5 gives theta = pi / 2.
      sample.theta = static_cast<float>(2.0 * std::acos(std::sqrt(1.0 - (u1 + a) / kStrata)));
      const double u2 = Uniform(generator);
      // Stratum b splits the azimuth into 64 equal wedges of 2 pi.
      sample.phi = static_cast<float>((u2 + b) / kStrata * kTwoPi);
      sample.coefficientCount = count;
      sample.basis.assign(count, 0.0);
      const double x = std::cos(static_cast<double>(sample.theta));
      const double phi = sample.phi;
      for (int32_t l = 0; l < bands; ++l) {
        for (int32_t m = -l; m <= l; ++m) {
          double value;
          if (m == 0) {
            value = std::sqrt((2.0 * l + 1.0) / kFourPi) * AssociatedLegendre(l, 0, x);
          } else if (m > 0) {
            value = std::sqrt(2.0) * K(l, m) * std::cos(m * phi) * AssociatedLegendre(l, m, x);
          } else {
            // Negative orders use sin(|m| phi) with P(l, |m|); order (2, -2) lands at index 4.
            value = std::sqrt(2.0) * K(l, -m) * std::sin(-m * phi) * AssociatedLegendre(l, -m, x);
          }
          sample.basis[static_cast<size_t>(l * (l + 1) + m)] = value;
        }
      }
    }
  }
}

void SphericalHarmonics::AddSampleRGB8(int32_t j, const unsigned char* rgb) {
  const float asFloat[3] = {static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2])};
  const Sample& sample = samples[static_cast<size_t>(j)];
  for (int32_t i = 0; i < bands * bands; ++i) {
    // A byte of 255 becomes 1.0 and 128 about 0.502. The index j must be valid for samples; it is
    // not checked.
    red[i] += (asFloat[0] * kInverse255) * sample.basis[i];
    green[i] += (asFloat[1] * kInverse255) * sample.basis[i];
    blue[i] += (asFloat[2] * kInverse255) * sample.basis[i];
  }
}

void SphericalHarmonics::AddSampleFloat(int32_t j, const float* rgb) {
  const Sample& sample = samples[static_cast<size_t>(j)];
  for (int32_t i = 0; i < bands * bands; ++i) {
    // No scaling is applied, so values above 1 contribute as they are.
    red[i] += rgb[0] * sample.basis[i];
    green[i] += rgb[1] * sample.basis[i];
    blue[i] += rgb[2] * sample.basis[i];
  }
}

void SphericalHarmonics::NormalizeCoefficients() {
  // With 4096 samples the factor is 4 pi / 4096, about 0.00307.
  const double factor = kFourPi / sampleCount;
  for (auto* channel : {&red, &green, &blue})
    for (double& c : *channel) c *= factor;
}

void SphericalHarmonics::GetIrradianceMatrices(IrradianceMatrix* out) const {
  out[0] = IrradianceMatrixFromCoefficients(red.data());
  out[1] = IrradianceMatrixFromCoefficients(green.data());
  out[2] = IrradianceMatrixFromCoefficients(blue.data());
}

void SphericalHarmonics::ClearCoefficients() {
  for (auto* channel : {&red, &green, &blue}) channel->assign(static_cast<size_t>(bands * bands), 0.0);
}

}  // namespace kavo::lumo::lib
