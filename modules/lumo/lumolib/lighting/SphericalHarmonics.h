#pragma once
// Diffuse image-based lighting: an environment is projected onto the first
// bands of real spherical harmonics by Monte Carlo integration over a fixed,
// stratified sample set, and each colour channel's nine coefficients become
// one 4x4 irradiance matrix M, so that the irradiance for a unit normal n of
// the environment frame (see EnvironmentFrame.h) is (n, 1)^T M (n, 1).
#include <cstdint>
#include <random>
#include <vector>

#include "foundation/zytl/matl/ZyMatrix.h"

namespace kavo::lumo::lib {

using IrradianceMatrix = zytl::matl::ZyMatrix<4, 4, float>;

// P(l, m, x) with the Condon-Shortley phase (-1)^m; 0 when m > l.
double AssociatedLegendre(int32_t l, int32_t m, double x);
// n! (exact from a table below 16).
double Factorial(int32_t n);

// The matrix of one channel from coefficients of this file's basis (which
// carries the Condon-Shortley phase). Ramamoorthi and Hanrahan's quadratic
// form assumes a basis without it, so the odd-order coefficients are negated
// here; otherwise every matrix would light the mirrored normal (-x, -y, z).
IrradianceMatrix IrradianceMatrixFromCoefficients(const double* coefficients);

class SphericalHarmonics {
 public:
  // One sphere sample with the basis values at it, indexed l(l + 1) + m.
  struct Sample {
    float theta = 0.0f;  // polar angle, 0..pi
    float phi = 0.0f;    // azimuth
    int32_t coefficientCount = 0;
    std::vector<double> basis;
  };

  static constexpr int32_t kStrata = 64;
  static constexpr int32_t kDefaultBands = 3;

  // The sample set is made once, from a fixed seed: the same in every run.
  SphericalHarmonics();

  void SetupSamples();
  // Adds sample j's basis weighted by an 8-bit colour (each byte / 255).
  void AddSampleRGB8(int32_t j, const unsigned char* rgb);
  // The same with float colours, used as they are.
  void AddSampleFloat(int32_t j, const float* rgb);
  // Times 4 pi / sampleCount: the Monte Carlo weight of uniform samples.
  void NormalizeCoefficients();
  // Red, green and blue, in this order, into out[0..2].
  void GetIrradianceMatrices(IrradianceMatrix* out) const;
  // Zero before a projection.
  void ClearCoefficients();

  int32_t sampleCount = kStrata * kStrata;
  std::vector<Sample> samples;
  int32_t bands = kDefaultBands;
  std::vector<double> red;
  std::vector<double> green;
  std::vector<double> blue;
  std::mt19937 generator;
};

}  // namespace kavo::lumo::lib
