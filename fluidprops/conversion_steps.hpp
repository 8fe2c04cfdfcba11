// The two numerical steps of the enthalpy-temperature conversions, written
// once over any source of the specific heat (the property layer's XCP, or a
// test's closed form):
//
//   Cp: double at(double T)   a value inside an integral
//       double end(double T)  a value at an end of an integral or at a
//                             Newton temperature (may be kept and reused)
//
// A source whose values come from a table that holds only over a range of
// temperature, beyond which it gives the table's end value (with a range
// warning), says so:
//
//       bool holds(double T)       T lies inside that range
//       double first_held()        the least and the greatest T it holds
//       double last_held()
//
// A source without them holds everywhere.
//
// simpson_integral: Simpson's rule by successive halving of the trapezoid
// sum, from 2 to 1024 intervals, stopping at the first estimate within 1E-5
// of the previous one's magnitude. An end the source does not hold (below or
// above its table, or not a number): the part of the range inside the table
// as above, the part beyond it the end value times its width, that value
// evaluated once at the end beyond the table (one range warning a side);
// nothing beyond the table is sampled, so that an integral to any value,
// infinite ones included, takes at most two evaluations more than its part
// inside the table. Where both ends are held the integral is as before.
//
// newton_temperature: the temperature at which the integral from Tsat equals
// dh, from a first step dT0 (dh over the saturated specific heat): Newton
// steps until a step is below 1 mK, bisection once the remainder has changed
// sign three times (a change after the first step counts) until the interval
// is below 2 mK. Bounded: a remainder or step that is not finite, a step that
// does not move the temperature, a halving that does not shrink the interval,
// more than kNewtonCap steps or kBisectionCap halvings end the run in
// ERROR("XGTPH1").
//
// bracketed_newton_temperature: the temperature at which an enthalpy equals
// H, from a first temperature T0: Newton steps with the specific heat as
// slope, kept inside the bracket that the signs of the remainders give (a
// step that leaves it halves it instead), until a step is below 1 mK or the
// bracket below 2 mK. The source gives both:
//
//   Source: double enthalpy(double T)
//           double cp(double T)
//
// Bounded as newton_temperature: a temperature, remainder or step that is not
// finite, or more than kNewtonCap steps, end the run in ERROR("XGTPH1").
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "frame/fatal.hpp"

namespace tna::fluidprops {

inline constexpr int kNewtonCap = 200;
inline constexpr int kBisectionCap = 200;

// Simpson's rule over [T1, T2], T1 and T2 apart.
template <class Cp>
double simpson_levels(Cp& cp, double T1, double T2) {
  const double w = T2 - T1;
  const double c1 = cp.end(T1);
  const double c2 = cp.end(T2);
  double S = (w * 0.5) * (c2 + c1);
  double R_prev = 0.0;
  std::int64_t n = 1;
  double f = 1.0;
  for (int level = 1;; ++level) {
    const double d = w * f;
    double sigma = 0.0;
    double t = T1 + d * 0.5;
    for (std::int64_t k = 0; k < n; ++k) {
      sigma += cp.at(t);
      t = t + d;
    }
    const double S_new = (sigma * w * f + S) * 0.5;
    const double R = (4.0 * S_new - S) * 0.3333333333333333;
    if (std::fabs(R_prev) * 1.0E-5 >= std::fabs(R - R_prev)) return R;
    n *= 2;
    f = 1.0 / static_cast<double>(n);
    if (level == 10) return R;
    S = S_new;
    R_prev = R;
  }
}

// The integral from T1 to T2 where the source does not hold one of them:
// split where the walk from T1 to T2 enters or leaves the held range.
template <class Cp>
double integral_beyond_table(Cp& cp, double T1, double T2) {
  if (std::isnan(T1) || std::isnan(T2)) return cp.end(std::isnan(T2) ? T2 : T1) * (T2 - T1);
  const auto piece = [&cp](double a, double b) {
    if (std::fabs(a - b) < 1.0E-37) return 0.0;
    if (cp.holds(a) && cp.holds(b)) return simpson_levels(cp, a, b);
    // Wholly beyond the table on one side: its end value there.
    return cp.end(cp.holds(a) ? b : a) * (b - a);
  };
  const bool up = T2 > T1;
  const double cuts[2] = {up ? cp.first_held() : cp.last_held(), up ? cp.last_held() : cp.first_held()};
  double sum = 0.0, from = T1;
  for (const double c : cuts) {
    if (!(up ? c > from && c < T2 : c < from && c > T2)) continue;
    sum += piece(from, c);
    from = c;
  }
  return sum + piece(from, T2);
}

template <class Cp>
double simpson_integral(Cp& cp, double T1, double T2) {
  if (std::fabs(T1 - T2) < 1.0E-37) return 0.0;
  if constexpr (requires { cp.holds(T1); }) {
    if (!(cp.holds(T1) && cp.holds(T2))) return integral_beyond_table(cp, T1, T2);
  }
  return simpson_levels(cp, T1, T2);
}

template <class Cp>
double newton_temperature(Cp& cp, double Tsat, double dh, double dT0) {
  double dT = dT0;
  double T = Tsat + dT;
  if (std::fabs(dT) < 0.001) return T;
  if (!std::isfinite(T)) ERROR("XGTPH1");

  double F = simpson_integral(cp, Tsat, T);
  double g = dh - F;
  int sign_changes = dh * g < 0.0 ? 1 : 0;
  double T_prev = T;
  double r = g;
  for (int steps = 0;; ++steps) {
    if (!std::isfinite(g) || steps >= kNewtonCap) ERROR("XGTPH1");
    T_prev = T;
    dT = g / cp.end(T_prev);
    T = T_prev + dT;
    if (std::fabs(dT) < 0.001) return T;
    if (!std::isfinite(T) || T == T_prev) ERROR("XGTPH1");
    F = F + simpson_integral(cp, T_prev, T);
    r = dh - F;
    if (g * r < 0.0) ++sign_changes;
    if (sign_changes >= 3) break;
    g = r;
  }
  if (!std::isfinite(r)) ERROR("XGTPH1");

  // Bisection between the last two temperatures, whose remainders have
  // opposite signs; A keeps the positive remainder. The integral goes on from
  // the last point reached.
  double A = r > 0.0 ? T : T_prev;
  double B = r > 0.0 ? T_prev : T;
  double last = T;
  for (int halvings = 0;; ++halvings) {
    if (halvings >= kBisectionCap) ERROR("XGTPH1");
    const double M = (B + A) * 0.5;
    if (M == A || M == B) ERROR("XGTPH1");
    F = F + simpson_integral(cp, last, M);
    last = M;
    const double remainder = dh - F;
    if (!std::isfinite(remainder)) ERROR("XGTPH1");
    if (remainder > 0.0) {
      A = M;
    } else {
      B = M;
    }
    if (std::fabs(A - B) < 0.002) return (A + B) * 0.5;
  }
}

template <class Source>
double bracketed_newton_temperature(Source& source, double H, double T0) {
  double T = T0;
  double low = -std::numeric_limits<double>::infinity(), high = std::numeric_limits<double>::infinity();
  for (int steps = 0;; ++steps) {
    if (!std::isfinite(T) || steps >= kNewtonCap) ERROR("XGTPH1");
    const double g = H - source.enthalpy(T);
    if (!std::isfinite(g)) ERROR("XGTPH1");
    if (g == 0.0) return T;
    if (g > 0.0) {
      low = T;
    } else {
      high = T;
    }
    double next = T + g / source.cp(T);
    if (!(next > low && next < high)) next = (low + high) * 0.5;
    if (!std::isfinite(next)) ERROR("XGTPH1");
    if (std::fabs(next - T) < 0.001 || high - low < 0.002) return next;
    T = next;
  }
}

}  // namespace tna::fluidprops
