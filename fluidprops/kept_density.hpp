// The density of one fluid node at the many pressures of a hydraulic solution
// and one temperature. XRHO of compressed liquid water (PROL01) is a function
// of P - Psat(T), the saturated density rho_sat(T) and the saturated liquid's
// compressibility kappa_sat(T), which depend on the temperature (and the
// offsets) alone: KeptDensity keeps them from its last call with the same
// temperature, PABS and TABS, when their evaluation made no report (a warning
// is made again at every call, as XRHO makes it). Every other fluid and state
// is XRHO itself. The value is XRHO's, bit for bit.
#pragma once

#include <cstdint>

namespace tna {

class KeptDensity {
 public:
  double operator()(double P, double T, double X, std::int32_t ftype, std::int32_t node);

 private:
  std::uint64_t t_bits_ = 0, pabs_bits_ = 0, tabs_bits_ = 0;
  double p_sat_ = 0.0, kappa_sat_ = 0.0, rho_sat_ = 0.0;
  bool kept_ = false;
};

}  // namespace tna
