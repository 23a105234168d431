/*
 * Checks SphericalHarmonics against an independent numerical oracle. Analytic environments are
 * projected through the object's stored samples, and the nine coefficients per channel, plus the
 * irradiance matrices from GetIrradianceMatrices, are compared with midpoint-quadrature integrals.
 * ShBasis gives the reference basis, Integrate the quadrature and Evaluate reads a matrix as v^T M
 * v. Projection needs ClearCoefficients, then one AddSample call per sample, then
 * NormalizeCoefficients, in that order. Further tests cover the sample layout and the Legendre and
 * factorial helpers.
 */
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/lumo/lumolib/lighting/EnvironmentFrame.h"
#include "modules/lumo/lumolib/lighting/SphericalHarmonics.h"

namespace {

using kavo::lumo::lib::AssociatedLegendre;
using kavo::lumo::lib::EnvironmentDirection;
using kavo::lumo::lib::Factorial;
using kavo::lumo::lib::IrradianceMatrix;
using kavo::lumo::lib::SphericalHarmonics;

constexpr double kPi = 3.14159265358979323846;
using Direction = std::array<double, 3>;
using Environment = std::function<double(const Direction&)>;

// Real spherical harmonics up to band 2 in Cartesian form, with the
// Condon-Shortley sign on odd orders, index l(l + 1) + m.
std::array<double, 9> ShBasis(const Direction& d) {
  // Index 0 is band 0. Indices 1..3 are band 1 with m = -1, 0, 1, giving -y, z and -x. Indices
  // 4..8 are band 2. Example: l = 1, m = 1 is index 3, which is -k1 x.
  const double x = d[0], y = d[1], z = d[2];
  const double k1 = std::sqrt(3.0 / (4.0 * kPi)), k2 = 0.5 * std::sqrt(15.0 / kPi);
  return {0.5 / std::sqrt(kPi), -k1 * y,          k1 * z, -k1 * x, k2 * x * y, -k2 * y * z,
          0.25 * std::sqrt(5.0 / kPi) * (3.0 * z * z - 1.0), -k2 * x * z, 0.5 * k2 * (x * x - y * y)};
}

// Midpoint quadrature over theta and phi; the cell edges fall on the
// coordinate planes, where the hemisphere environment jumps.
template <typename F>
void Integrate(F&& visit, int thetaSteps = 180, int phiSteps = 360) {
  // Each cell is weighted by sin(theta) dt dp, the solid-angle element, so the weights sum to
  // about 4 pi. Theta samples sit at cell centres and never reach the poles.
  const double dt = kPi / thetaSteps, dp = 2.0 * kPi / phiSteps;
  for (int i = 0; i < thetaSteps; ++i) {
    const double theta = (i + 0.5) * dt;
    const double weight = std::sin(theta) * dt * dp;
    // EnvironmentDirection takes theta first and phi second, the same order the samples use below.
    for (int j = 0; j < phiSteps; ++j) visit(EnvironmentDirection(theta, (j + 0.5) * dp), weight);
  }
}

std::array<double, 9> OracleCoefficients(const Environment& env) {
  std::array<double, 9> c{};
  Integrate([&](const Direction& d, double w) {
    // Accumulates c_i as the sum of env(d) Y_i(d) dOmega, which is the projection onto each basis
    // function.
    const double value = env(d) * w;
    const auto basis = ShBasis(d);
    for (int i = 0; i < 9; ++i) c[i] += value * basis[i];
  });
  return c;
}

double OracleIrradiance(const Environment& env, const Direction& n) {
  double e = 0.0;
  Integrate(
      [&](const Direction& d, double w) {
        const double cosine = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
        if (cosine > 0.0) e += env(d) * cosine * w;
      },
      120, 240);
  return e;
}

// Same quadratic form as the irradiance matrices use: v^T M v with v = (n, 1).
double Evaluate(const IrradianceMatrix& m, const Direction& n) {
  const double v[4] = {n[0], n[1], n[2], 1.0};
  double e = 0.0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) e += v[r] * m(r, c) * v[c];
  return e;
}

// Projects `env` (the same value in red, in green doubled, in blue negated)
// through the object's samples.
void Project(SphericalHarmonics& sh, const Environment& env) {
  // Coefficients are cleared first, since AddSample accumulates into them. Normalisation runs only
  // after every sample has been added.
  sh.ClearCoefficients();
  for (int32_t j = 0; j < sh.sampleCount; ++j) {
    const auto& s = sh.samples[static_cast<size_t>(j)];
    const double v = env(EnvironmentDirection(s.theta, s.phi));
    // Three linked channels (the value, double it and its negation) test that projection is linear
    // in each channel and keeps the sign of negative values.
    const float rgb[3] = {static_cast<float>(v), static_cast<float>(2.0 * v), static_cast<float>(-v)};
    sh.AddSampleFloat(j, rgb);
  }
  sh.NormalizeCoefficients();
}

std::vector<Direction> TwentySixNormals() {
  std::vector<Direction> normals;
  for (int x = -1; x <= 1; ++x)
    for (int y = -1; y <= 1; ++y)
      for (int z = -1; z <= 1; ++z) {
        // The 26 neighbours of the origin on a unit grid, normalised: axes, edge diagonals and
        // corner diagonals.
        if (x == 0 && y == 0 && z == 0) continue;
        const double len = std::sqrt(double(x * x + y * y + z * z));
        normals.push_back({x / len, y / len, z / len});
      }
  return normals;
}

struct NamedEnvironment {
  std::string name;
  Environment env;
};

std::vector<NamedEnvironment> AnalyticEnvironments() {
  return {
      {"1", [](const Direction&) { return 1.0; }},
      {"x", [](const Direction& d) { return d[0]; }},
      {"y", [](const Direction& d) { return d[1]; }},
      {"z", [](const Direction& d) { return d[2]; }},
      {"xy", [](const Direction& d) { return d[0] * d[1]; }},
      {"yz", [](const Direction& d) { return d[1] * d[2]; }},
      {"xz", [](const Direction& d) { return d[0] * d[2]; }},
      {"x2-y2", [](const Direction& d) { return d[0] * d[0] - d[1] * d[1]; }},
      {"3z2-1", [](const Direction& d) { return 3.0 * d[2] * d[2] - 1.0; }},
      {"hemisphere x>0", [](const Direction& d) { return d[0] > 0.0 ? 1.0 : 0.0; }},
  };
}

TEST(SphericalHarmonicsTest, CoefficientsAndIrradianceMatchADirectIntegration) {
  SphericalHarmonics sh;
  const auto normals = TwentySixNormals();
  for (const auto& [name, env] : AnalyticEnvironments()) {
    SCOPED_TRACE(name);
    Project(sh, env);
    const auto oracle = OracleCoefficients(env);
    for (int i = 0; i < 9; ++i) {
      // Green's tolerance is doubled along with its values.
      EXPECT_NEAR(sh.red[i], oracle[i], 0.02) << "coefficient " << i;
      EXPECT_NEAR(sh.green[i], 2.0 * oracle[i], 0.04) << "coefficient " << i;
      EXPECT_NEAR(sh.blue[i], -oracle[i], 0.02) << "coefficient " << i;
    }
    IrradianceMatrix m[3];
    sh.GetIrradianceMatrices(m);
    for (const auto& n : normals) {
      const double expected = OracleIrradiance(env, n);
      EXPECT_NEAR(Evaluate(m[0], n), expected, 0.05) << n[0] << ", " << n[1] << ", " << n[2];
      EXPECT_NEAR(Evaluate(m[1], n), 2.0 * expected, 0.1) << n[0] << ", " << n[1] << ", " << n[2];
      EXPECT_NEAR(Evaluate(m[2], n), -expected, 0.05) << n[0] << ", " << n[1] << ", " << n[2];
    }
    // Each of the three matrices must be symmetric.
    for (int k = 0; k < 3; ++k)
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m[k](r, c), m[k](c, r));
  }
}

// Light from the x > 0 half only: the matrices must light +x, not the mirror
// image (-x, -y, z) that a basis sign mismatch gives.
TEST(SphericalHarmonicsTest, AHemisphereLightsItsOwnSide) {
  SphericalHarmonics sh;
  Project(sh, [](const Direction& d) { return d[0] > 0.0 ? 1.0 : 0.0; });
  IrradianceMatrix m[3];
  sh.GetIrradianceMatrices(m);
  // For the x > 0 half, +x is fully lit (pi) and -x is dark. The normals on the boundary, +y and
  // -y, see half the lobe, giving pi / 2.
  EXPECT_NEAR(Evaluate(m[0], {1, 0, 0}), kPi, 0.05);
  EXPECT_NEAR(Evaluate(m[0], {-1, 0, 0}), 0.0, 0.05);
  EXPECT_NEAR(Evaluate(m[0], {0, 1, 0}), kPi / 2, 0.05);
  EXPECT_NEAR(Evaluate(m[0], {0, -1, 0}), kPi / 2, 0.05);
  // And for light from y > 0.
  Project(sh, [](const Direction& d) { return d[1] > 0.0 ? 1.0 : 0.0; });
  sh.GetIrradianceMatrices(m);
  EXPECT_NEAR(Evaluate(m[0], {0, 1, 0}), kPi, 0.05);
  EXPECT_NEAR(Evaluate(m[0], {0, -1, 0}), 0.0, 0.05);
}

TEST(SphericalHarmonicsTest, AConstantEnvironmentGivesPiForEveryNormal) {
  SphericalHarmonics sh;
  sh.ClearCoefficients();
  const unsigned char white[3] = {255, 255, 255};
  for (int32_t j = 0; j < sh.sampleCount; ++j) sh.AddSampleRGB8(j, white);
  sh.NormalizeCoefficients();
  for (const auto* channel : {&sh.red, &sh.green, &sh.blue}) {
    // The integral of Y0 = 0.5 / sqrt(pi) over 4 pi is 2 sqrt(pi). Matching this shows a white
    // byte of 255 counts as 1.0. The tight tolerance shows this coefficient comes out exact.
    EXPECT_NEAR((*channel)[0], 2.0 * std::sqrt(kPi), 1e-9);
    for (int i = 1; i < 9; ++i) EXPECT_NEAR((*channel)[i], 0.0, 0.02) << i;
  }
  IrradianceMatrix m[3];
  sh.GetIrradianceMatrices(m);
  for (const auto& n : TwentySixNormals())
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(Evaluate(m[k], n), kPi, 0.02);
}

TEST(SphericalHarmonicsTest, SamplesAreStratifiedAndTheSameInEveryObject) {
  SphericalHarmonics a, b;
  // 4096 = 64 * 64 strata. Two separately built objects must hold identical samples, so sampling
  // is deterministic.
  ASSERT_EQ(a.sampleCount, 4096);
  ASSERT_EQ(a.samples.size(), 4096u);
  ASSERT_EQ(b.samples.size(), 4096u);
  for (size_t j = 0; j < a.samples.size(); ++j) {
    const auto& s = a.samples[j];
    ASSERT_EQ(s.theta, b.samples[j].theta);
    ASSERT_EQ(s.phi, b.samples[j].phi);
    ASSERT_EQ(s.basis, b.samples[j].basis);
    ASSERT_EQ(s.coefficientCount, 9);
    // Stratum (a, b) = (j / 64, j % 64): a band of equal area in cos theta
    // and a sector in phi.
    const double band = (1.0 - std::cos(s.theta)) / 2.0 * 64.0;
    EXPECT_GE(band, double(j / 64) - 1e-3);
    EXPECT_LE(band, double(j / 64 + 1) + 1e-3);
    const double sector = s.phi / (2.0 * kPi) * 64.0;
    EXPECT_GE(sector, double(j % 64) - 1e-3);
    EXPECT_LE(sector, double(j % 64 + 1) + 1e-3);
    // The stored basis is the Cartesian one at the stored angles.
    const auto basis = ShBasis(EnvironmentDirection(s.theta, s.phi));
    for (int i = 0; i < 9; ++i) ASSERT_NEAR(s.basis[i], basis[i], 1e-12) << j << " " << i;
  }
  // A white 8-bit sample contributes the basis itself.
  a.ClearCoefficients();
  const unsigned char white[3] = {255, 255, 255};
  a.AddSampleRGB8(7, white);
  // After a clear, one white 8-bit sample adds exactly its stored basis to red: 255 maps to 1, and
  // nothing is scaled before NormalizeCoefficients.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a.red[i], a.samples[7].basis[i], 1e-15);
}

TEST(SphericalHarmonicsTest, LegendreAndFactorialMatchClosedForms) {
  for (double x : {-1.0, -0.73, -0.2, 0.0, 0.31, 0.9, 1.0}) {
    const double s = std::sqrt(1.0 - x * x);
    EXPECT_DOUBLE_EQ(AssociatedLegendre(0, 0, x), 1.0);
    EXPECT_NEAR(AssociatedLegendre(1, 0, x), x, 1e-15);
    // The negative signs on m = 1 are the Condon-Shortley sign. An order above the degree, as in
    // (1, 2), gives 0.
    EXPECT_NEAR(AssociatedLegendre(1, 1, x), -s, 1e-15);
    EXPECT_NEAR(AssociatedLegendre(2, 0, x), 0.5 * (3.0 * x * x - 1.0), 1e-15);
    EXPECT_NEAR(AssociatedLegendre(2, 1, x), -3.0 * x * s, 1e-15);
    EXPECT_NEAR(AssociatedLegendre(2, 2, x), 3.0 * (1.0 - x * x), 1e-15);
    EXPECT_NEAR(AssociatedLegendre(3, 0, x), 0.5 * (5.0 * x * x * x - 3.0 * x), 1e-14);
    EXPECT_EQ(AssociatedLegendre(1, 2, x), 0.0);
  }
  // EXPECT_EQ is exact here because each of these factorials, 20! included, is exactly
  // representable as a double.
  EXPECT_EQ(Factorial(0), 1.0);
  EXPECT_EQ(Factorial(5), 120.0);
  EXPECT_EQ(Factorial(15), 1307674368000.0);
  EXPECT_EQ(Factorial(20), 2432902008176640000.0);
}

}  // namespace
