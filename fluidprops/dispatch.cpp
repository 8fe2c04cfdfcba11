#include "fluidprops/dispatch.hpp"

#include <array>

#include "fluidprops/fluidprops.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"

namespace tna::fluidprops {
namespace {

constexpr std::array<std::string_view, 10> kNames = {"AMMONIA", "WATER", "AIR", "AIRW", "R11",
                                                      "R114",    "R12",   "R21", "R22",  "R502"};

std::int32_t default_ftypei(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (text_equal(name, kNames[i])) return static_cast<std::int32_t>(i + 1);
  }
  return 0;
}

FixedText<24> default_ftypec(std::int32_t ftype) {
  if (ftype < 1 || ftype > 10) return FixedText<24>();
  return FixedText<24>(kNames[static_cast<std::size_t>(ftype - 1)]);
}

// The offsets the generated property routines apply.
double model_temperature(double T) { return (T + GLOR.TABS) - GLOR.TABS; }
double model_pressure(double P) { return (P + GLOR.PABS) - GLOR.PABS; }

// Vapour density (quality 1 or more) of the fluids whose routines this library calls back.
double default_xrho(double P, double T, double X, std::int32_t ftype, std::int32_t node) {
  const double pabs = GLOR.PABS, tabs = GLOR.TABS;
  const double Pm = model_pressure(P), Tm = model_temperature(T);
  if (X >= 1.0) {
    switch (ftype) {
      case kAmmonia: return PROS16(node, pabs, Pm, tabs, Tm);
      case kWater: return PROS02(pabs, Pm, tabs, Tm);
      case kR11: return PROS04(pabs, Pm, tabs, Tm);
      case kR114: return PROS12(pabs, Pm, tabs, Tm);
      case kR12: return PROS06(pabs, Pm, tabs, Tm);
      case kR21: return PROS08(pabs, Pm, tabs, Tm);
      case kR22: return PROS10(pabs, Pm, tabs, Tm);
      case kR502: return PROS14(pabs, Pm, tabs, Tm);
      default: break;
    }
  }
  ERROR("XRHO  ");
}

// Saturated-vapour density of ammonia.
double default_xrhos(double /*P*/, double T, double X, std::int32_t ftype, std::int32_t node) {
  if (X >= 1.0 && ftype == kAmmonia) return PRHO16(node, model_temperature(T), GLOR.TABS);
  ERROR("XRHOS ");
}

// Saturation temperature of the two-phase fluids.
double default_xtemps(double P, std::int32_t ftype, std::int32_t node) {
  const double pabs = GLOR.PABS, tabs = GLOR.TABS;
  const double Pm = model_pressure(P);
  double t = 0.0;
  switch (ftype) {
    case kAmmonia: t = PTS16(node, pabs, Pm, tabs); break;
    case kWater: t = PTS02(node, pabs, Pm, tabs); break;
    case kR11: t = PTS04(node, pabs, Pm, tabs); break;
    case kR114: t = PTS12(node, pabs, Pm, tabs); break;
    case kR12: t = PTS06(node, pabs, Pm, tabs); break;
    case kR21: t = PTS08(node, pabs, Pm, tabs); break;
    case kR22: t = PTS10(node, pabs, Pm, tabs); break;
    case kR502: t = PTS14(node, pabs, Pm, tabs); break;
    default: ERROR("XTEMPS");
  }
  return ((t + tabs) + 0.0) - tabs;
}

constexpr Dispatch kDefaults{default_xrho, default_xrhos, default_xtemps, default_ftypei, default_ftypec};

Dispatch& current() {
  static Dispatch d = kDefaults;
  return d;
}

}  // namespace

void set_dispatch(const Dispatch& d) { current() = d; }
void reset_dispatch() { current() = kDefaults; }
const Dispatch& dispatch() { return current(); }

}  // namespace tna::fluidprops
