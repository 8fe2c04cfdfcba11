// Enthalpy-temperature conversions of the subcooled liquid and the
// superheated vapour: the enthalpy is the saturation enthalpy at the pressure
// plus the integral of the specific heat from the saturation temperature.
#include <bit>
#include <cmath>
#include <cstdint>

#include "fluidprops/conversion_steps.hpp"
#include "fluidprops/dispatchers.hpp"
#include "fluidprops/report.hpp"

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
  SpecificHeat(double P, double X, std::int32_t ftype, std::int32_t node)
      : P_(P), X_(X), ftype_(ftype), node_(node), routine_(XCP_routine(X, ftype)) {}

  // XCP at T: the routine it selects, chosen once (the state depends on X
  // and the fluid alone).
  double at(double T) const {
    return routine_ != nullptr ? routine_(P_, T, 0.0, X_, ftype_, node_) : XCP(P_, T, X_, ftype_, node_);
  }

  // An end of an integral or the temperature of a Newton step.
  double end(double T) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(T);
    if (kept_ && bits == kept_bits_) return kept_value_;
    const std::uint64_t reports = fluidprops::report_count();
    const double value = at(T);
    kept_ = fluidprops::report_count() == reports;
    kept_bits_ = bits;
    kept_value_ = value;
    return value;
  }

 private:
  double P_, X_;
  std::int32_t ftype_, node_;
  QpRoutine routine_;
  bool kept_ = false;
  std::uint64_t kept_bits_ = 0;
  double kept_value_ = 0.0;
};

}  // namespace

double INTCP(double P, double T1, double T2, double X, std::int32_t ftype, std::int32_t node) {
  SpecificHeat cp(P, X, ftype, node);
  return fluidprops::simpson_integral(cp, T1, T2);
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
  const double dT = dh / XCPS(P, Tsat, X, ftype, node);
  SpecificHeat cp(P, X, ftype, node);
  return fluidprops::newton_temperature(cp, Tsat, dh, dT);
}

}  // namespace tna
