// The forward conic projections on the Clarke ellipsoid, from the textbook formulas with the library's pi:
// they make plane positions whose latitude and longitude are known, for the inverses to be checked against.
#pragma once

#include <cmath>
#include <numbers>

#include "projection/projection_math.h"

namespace quorvel::testing {

inline long double Radians(long double degrees) {
  return degrees * std::numbers::pi_v<long double> / 180;
}

// Lambert conformal conic, x and y in kilometres; the longitude difference is taken into (-180, 180] first.
struct ForwardLambert {
  long double n, F, rho0, lambda0;

  static long double T(long double phi) {
    const long double es = CLARKE_E * std::sin(phi);
    return std::tan(std::numbers::pi_v<long double> / 4 - phi / 2) /
           std::pow((1 - es) / (1 + es), CLARKE_E / 2);
  }
  static long double M(long double phi) {
    return std::cos(phi) / std::sqrt(1 - CLARKE_E * CLARKE_E * std::sin(phi) * std::sin(phi));
  }

  ForwardLambert(long double origin, long double central, long double parallel1, long double parallel2) {
    const long double p1 = Radians(parallel1), p2 = Radians(parallel2);
    n = (std::log(M(p1)) - std::log(M(p2))) / (std::log(T(p1)) - std::log(T(p2)));
    F = M(p1) / (n * std::pow(T(p1), n));
    rho0 = CLARKE_A_KM * F * std::pow(T(Radians(origin)), n);
    lambda0 = Radians(central);
  }

  void Project(long double latitude, long double longitude, long double& x, long double& y) const {
    const long double rho = CLARKE_A_KM * F * std::pow(T(Radians(latitude)), n);
    const long double dlambda =
        std::remainder(Radians(longitude) - lambda0, 2 * std::numbers::pi_v<long double>);
    const long double theta = n * dlambda;
    x = rho * std::sin(theta);
    y = rho0 - rho * std::cos(theta);
  }
};

// Albers equal-area conic, x and y in metres.
struct ForwardAlbers {
  long double n, C, rho0, lambda0;

  static long double Q(long double phi) {
    const long double e = CLARKE_E, s = std::sin(phi);
    return (1 - e * e) * (s / (1 - e * e * s * s) - std::log((1 - e * s) / (1 + e * s)) / (2 * e));
  }
  static long double MSquared(long double phi) {
    const long double s = std::sin(phi);
    return std::cos(phi) * std::cos(phi) / (1 - CLARKE_E * CLARKE_E * s * s);
  }
  long double Rho(long double phi) const { return CLARKE_A_M * std::sqrt(C - n * Q(phi)) / n; }

  ForwardAlbers(long double origin, long double central, long double parallel1, long double parallel2) {
    const long double p1 = Radians(parallel1), p2 = Radians(parallel2);
    n = (MSquared(p1) - MSquared(p2)) / (Q(p2) - Q(p1));
    C = MSquared(p1) + n * Q(p1);
    rho0 = Rho(Radians(origin));
    lambda0 = Radians(central);
  }

  void Project(long double latitude, long double longitude, long double& x, long double& y) const {
    const long double rho = Rho(Radians(latitude));
    const long double theta = n * (Radians(longitude) - lambda0);
    x = rho * std::sin(theta);
    y = rho0 - rho * std::cos(theta);
  }
};

}  // namespace quorvel::testing
