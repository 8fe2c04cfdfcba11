// Quantities of the fluid solutions derived from the dispatchers: the quality
// of a pressure and temperature or of a pressure and enthalpy, and the
// density with its derivatives with respect to enthalpy and pressure.
#include <cmath>

#include "fluidprops/dispatchers.hpp"

namespace tna {

double XGXPT(double P, double T, std::int32_t ftype, std::int32_t node) {
  const double Ts = XTEMPS(P, ftype, node);
  return Ts >= T ? 0.0 : 1.0;
}

double XGXPH(double P, double H, std::int32_t ftype, std::int32_t node) {
  const double Ts = XTEMPS(P, ftype, node);
  const double hl = XENTHS(P, Ts, 0.0, ftype, node);
  if (!(H > hl)) return 0.0;
  const double hv = XENTHS(P, Ts, 1.0, ftype, node);
  return hv > H ? (H - hl) / (hv - hl) : 1.0;
}

void XDRHO(double H, std::int32_t ftype, std::int32_t node, double pressure_offset, double P, double X,
           double temperature_offset, double T, double& drho_dh, double& drho_dp, double& rho) {
  const double r = XRHO(P, T, X, ftype, node);
  rho = r;
  if (std::fabs(X) < 1.0E-37 || std::fabs(X - 1.0) < 1.0E-37) {
    const double cp = XCP(P, T, X, ftype, node);
    const double mu = XJT(P, T, X, ftype, node);
    drho_dh = -((1.0 + r * mu * cp) * r) / ((T + temperature_offset) * cp);
    const double kappa = XKT(P, T, X, ftype, node);
    drho_dp = cp * mu * drho_dh + r * kappa;
    return;
  }
  // Two phase: the homogeneous density at the same enthalpy, the saturated
  // values held fixed for the enthalpy derivative and taken at a pressure
  // 0.1 % away (down below quality 0.5, up from it) for the pressure one.
  const double rho_l = XRHOS(P, T, 0.0, ftype, node);
  const double rho_v = XRHOS(P, T, 1.0, ftype, node);
  const double hl = XENTHS(P, T, 0.0, ftype, node);
  const double hv = XENTHS(P, T, 1.0, ftype, node);
  drho_dh = r * r * (rho_v - rho_l) / ((hv - hl) * (rho_v * rho_l));
  const double step = std::fabs(0.001 * (P + pressure_offset));
  const double delta = X < 0.5 ? -step : step;
  const double P2 = P + delta;
  const double T2 = XTEMPS(P2, ftype, node);
  const double hl2 = XENTHS(P2, T2, 0.0, ftype, node);
  const double hv2 = XENTHS(P2, T2, 1.0, ftype, node);
  const double X2 = (H - hl2) / (hv2 - hl2);
  const double rho2 = XRHO(P2, T2, X2, ftype, node);
  drho_dp = (rho2 - r) / delta;
}

}  // namespace tna
