// Enthalpy-temperature conversions of the subcooled liquid and the
// superheated vapour: the enthalpy is the saturation enthalpy at the pressure
// plus the integral of the specific heat from the saturation temperature.
#include <bit>
#include <cmath>
#include <cstdint>

#include "fluidprops/dispatchers.hpp"
#include "fluidprops/report.hpp"
#include "frame/fatal.hpp"

namespace tna {
namespace {

// The specific heat of one phase at one pressure, as the integrals of one
// conversion ask for it. The value at the upper end of the last integral is
// kept and handed out again when the next request is for the same
// temperature (the next Newton step and the next integral start there), but
// only when its evaluation made no report, so that values and reports are
// those of evaluating every time.
class SpecificHeat {
 public:
  SpecificHeat(double P, double X, std::int32_t ftype, std::int32_t node) : P_(P), X_(X), ftype_(ftype), node_(node) {}

  double at(double T) const { return XCP(P_, T, X_, ftype_, node_); }

  // An end of an integral or the temperature of a Newton step.
  double end(double T) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(T);
    if (kept_ && bits == kept_bits_) return kept_value_;
    const std::uint64_t reports = fluidprops::report_count();
    const double value = XCP(P_, T, X_, ftype_, node_);
    kept_ = fluidprops::report_count() == reports;
    kept_bits_ = bits;
    kept_value_ = value;
    return value;
  }

 private:
  double P_, X_;
  std::int32_t ftype_, node_;
  bool kept_ = false;
  std::uint64_t kept_bits_ = 0;
  double kept_value_ = 0.0;
};

// Simpson's rule by successive halving of the trapezoid sum; the upper end
// is evaluated last of the two ends.
double integrate(SpecificHeat& cp, double T1, double T2) {
  if (std::fabs(T1 - T2) < 1.0E-37) return 0.0;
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

}  // namespace

double INTCP(double P, double T1, double T2, double X, std::int32_t ftype, std::int32_t node) {
  SpecificHeat cp(P, X, ftype, node);
  return integrate(cp, T1, T2);
}

double XGHPT1(double P, double T, double X, std::int32_t ftype, std::int32_t node) {
  const double Tsat = XTEMPS(P, ftype, node);
  const double hs = XENTHS(P, Tsat, X, ftype, node);
  return INTCP(P, Tsat, T, X, ftype, node) + hs;
}

double XGTPH1(double P, double H, double X, std::int32_t ftype, std::int32_t node) {
  const double Tsat = XTEMPS(P, ftype, node);
  const double hs = XENTHS(P, Tsat, X, ftype, node);
  const double dh = H - hs;
  double dT = dh / XCPS(P, Tsat, X, ftype, node);
  double T = Tsat + dT;
  if (std::fabs(dT) < 0.001) return T;
  if (!std::isfinite(T)) ERROR("XGTPH1");

  SpecificHeat cp(P, X, ftype, node);
  double F = integrate(cp, Tsat, T);
  double g = dh - F;
  int sign_changes = dh * g < 0.0 ? 1 : 0;
  double T_prev = T;
  double r = g;
  // Newton steps until the step is below 1 mK or the remainder has changed
  // sign three times.
  for (int steps = 0;; ++steps) {
    if (!std::isfinite(g) || steps >= fluidprops::kXgtph1NewtonCap) ERROR("XGTPH1");
    T_prev = T;
    dT = g / cp.end(T_prev);
    T = T_prev + dT;
    if (std::fabs(dT) < 0.001) return T;
    // A step that is not finite or no longer moves the temperature cannot converge.
    if (!std::isfinite(T) || T == T_prev) ERROR("XGTPH1");
    F = F + integrate(cp, T_prev, T);
    r = dh - F;
    if (g * r < 0.0) ++sign_changes;
    if (sign_changes >= 3) break;
    g = r;
  }
  if (!std::isfinite(r)) ERROR("XGTPH1");

  // Bisection between the last two temperatures, whose remainders have
  // opposite signs; A keeps the positive remainder.
  double A = r > 0.0 ? T : T_prev;
  double B = r > 0.0 ? T_prev : T;
  double last = T;
  for (int halvings = 0;; ++halvings) {
    if (halvings >= fluidprops::kXgtph1BisectionCap) ERROR("XGTPH1");
    const double M = (B + A) * 0.5;
    if (M == A || M == B) ERROR("XGTPH1");
    F = F + integrate(cp, last, M);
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

}  // namespace tna
