// Rules of the fluid network data that several fluid routines share: the fluid
// type numbers they test, the flow regime of a quality, and the internal index
// and fluid type number of a fluid node (fluid-node position k = internal
// index - NumThermalNodes), and the refusal of a fluid type no fluid has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fluidprops/dispatchers.hpp"
#include "fluidprops/kept_density.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"

namespace tna {

inline constexpr std::int32_t kFluidWater = 2;
inline constexpr std::int32_t kFluidAir = 3;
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
// '<name as given>'@The fluid types are ...@", the ten names, and the node's
// location (FTYPEI, 1).
[[noreturn]] void refuse_unknown_fluid(std::string_view name, std::int32_t k);

// What the fluid nodes keep between property calls. Their fluid type
// numbers, kept with the names they were resolved from: a property call
// compares the node's name with the kept one (a few word compares) and calls
// FTYPEI only when they differ, so a name the model changes during a call is
// followed at its node's next property call and an unknown one is refused
// where a solution first meets it, as when every call resolved the name.
// Their densities in the hydraulic passes (fluidprops/kept_density.hpp). The
// solutions make room for their nodes before their steps (keep_fluid_nodes);
// beyond that room, and for names not kFluidTypeNameLength long, nothing is
// kept.
inline constexpr std::size_t kFluidTypeNameLength = 24;

struct KeptFluidType {
  char name[kFluidTypeNameLength];
  std::int32_t type = 0;  // 0: nothing kept
};

struct KeptFluidNodes {
  KeptFluidType* types = nullptr;  // node k at [k - 1]
  KeptDensity* densities = nullptr;
  std::int32_t count = 0;
};
extern KeptFluidNodes kept_fluid_nodes;

// Room for fluid nodes 1..nf (what is kept for them stays).
void keep_fluid_nodes(std::int32_t nf);

// The kept density of fluid node k; nullptr beyond the room made.
inline KeptDensity* kept_density(std::int32_t k) {
  return k >= 1 && k <= kept_fluid_nodes.count ? &kept_fluid_nodes.densities[k - 1] : nullptr;
}

// FTYPEI of `name` given for fluid node k, kept for the node when there is
// room; an unknown name is refused.
std::int32_t resolve_fluid_type(std::string_view name, std::int32_t k);

// Fluid type number (FTYPEI) of the name `name` given for fluid node k; an
// unknown name is refused.
inline std::int32_t fluid_type_named(std::string_view name, std::int32_t k) {
  if (k >= 1 && k <= kept_fluid_nodes.count && name.size() == kFluidTypeNameLength) {
    const KeptFluidType& kept = kept_fluid_nodes.types[k - 1];
    if (kept.type != 0 && std::memcmp(kept.name, name.data(), kFluidTypeNameLength) == 0) return kept.type;
  }
  return resolve_fluid_type(name, k);
}

// Fluid type number of fluid node k (FTYPEI of its name); an unknown name is
// refused.
inline std::int32_t fluid_type_of(std::int32_t k) { return fluid_type_named(gar_fluidnodefluidtypes(k).view(), k); }

}  // namespace tna
