#pragma once
// The one frame in which environments are lit: a spherical image's row r of
// H stands for the polar angle theta = pi r / H (its top row looks along +z)
// and its column c of W for the azimuth phi = 2 pi c / W (phi = 0 along +x).
// The spherical-harmonics basis, the irradiance matrices and the programs
// that sample the spherical canvas all use this map.
#include <array>
#include <cmath>

namespace kavo::lumo::lib {

// Unit direction (x, y, z) of (theta, phi).
inline std::array<double, 3> EnvironmentDirection(double theta, double phi) {
  const double s = std::sin(theta);
  return {s * std::cos(phi), s * std::sin(phi), std::cos(theta)};
}

// (theta, phi) of a unit direction, phi in [0, 2 pi).
inline std::array<double, 2> EnvironmentAngles(double x, double y, double z) {
  constexpr double kTwoPi = 6.283185307179586;
  const double theta = std::acos(std::fmax(-1.0, std::fmin(1.0, z)));
  double phi = std::atan2(y, x);
  if (phi < 0.0) phi += kTwoPi;
  return {theta, phi};
}

}  // namespace kavo::lumo::lib
