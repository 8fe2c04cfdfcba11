// Rules of the fluid network data that several fluid routines share: the fluid
// type numbers they test, the flow regime of a quality, and the internal index
// and fluid type number of a fluid node (fluid-node position k = internal
// index - NumThermalNodes), and the refusal of a fluid type no fluid has.
#pragma once

#include <cstdint>
#include <string_view>

#include "fluidprops/dispatchers.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"

namespace tna {

inline constexpr std::int32_t kFluidWater = 2;
inline constexpr std::int32_t kFluidHumidAir = 4;  // "AIRW": the quality slot holds the specific humidity

// Magnitudes below this count as zero in the fluid kernels.
inline constexpr double kFluidZero = 1.0e-37;

// "VAP" for humid air; otherwise "LIQ" when |VQ| < 1.0E-37, "VAP" when
// |1 - VQ| < 1.0E-37, "HEM" (homogeneous two-phase) for anything else.
inline std::string_view flow_regime(std::int32_t fluid_type, double vq) {
  if (fluid_type == kFluidHumidAir) return "VAP";
  if (vq < kFluidZero && -vq < kFluidZero) return "LIQ";
  const double d = 1.0 - vq;
  if (d < kFluidZero && -d < kFluidZero) return "VAP";
  return "HEM";
}

// An absolute pressure above this (Pa) lies far above the property tables of
// every fluid of the library: no fluid node can be in such a state.
inline constexpr double kFarAbovePropertyTables = 1.0e9;

// Whether an absolute pressure (P + PABS) is one a fluid node can have:
// above 0 and not far above the property tables (not a number: no).
inline bool physical_pressure(double p_abs) { return p_abs > 0.0 && p_abs <= kFarAbovePropertyTables; }

// Internal node index of fluid node k, the node argument of property calls.
inline std::int32_t fluid_node_index(std::int32_t k) { return FLAGS.NumThermalNodes + k; }

// Whether fluid node k keeps its pressure (status "J" or "R").
inline bool fixed_pressure(std::int32_t k) {
  const char s = gar_fluidnodestatuses(k)[0];
  return s == 'J' || s == 'R';
}

// A fluid type name that no fluid of the property library has, given for
// fluid node k: ends the run with "Unrecognised fluid type.@Fluid specified:
// '<name as given>'@" and the node's location (FTYPEI, 1).
[[noreturn]] void refuse_unknown_fluid(std::string_view name, std::int32_t k);

// Fluid type number (FTYPEI) of the name `name` given for fluid node k; an
// unknown name is refused.
inline std::int32_t fluid_type_named(std::string_view name, std::int32_t k) {
  const std::int32_t t = FTYPEI(name);
  if (t == 0) refuse_unknown_fluid(name, k);
  return t;
}

// Fluid type number of fluid node k (FTYPEI of its name); an unknown name is
// refused.
inline std::int32_t fluid_type_of(std::int32_t k) { return fluid_type_named(gar_fluidnodefluidtypes(k).view(), k); }

}  // namespace tna
