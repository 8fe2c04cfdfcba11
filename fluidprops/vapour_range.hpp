// Where the property library's vapour specific heat holds. Water, R21 and
// ammonia take their vapour's specific heat from a table of the saturated
// vapour against temperature alone (PCP02, PCP08, PCP16): a superheated
// vapour gets the saturated vapour's value at its own temperature, whatever
// its pressure, while the real vapour's falls away from it as the vapour is
// superheated. Their superheat limit is the superheat (temperature minus the
// saturation temperature at the pressure) beyond which that value departs by
// more than 5 % from the fluid's reference equation at the same pressure and
// temperature; fluidprops/data/vapour_superheat_limits.py computes it at a
// set of pressures (fluidprops/data/superheat_limits.hpp, listed in
// docs/fluid-properties.md). The other fluids' vapours take a specific heat
// that follows their pressure (the Martin-Hou refrigerants) or have no
// liquid (air): they have no limit.
#pragma once

#include <cstdint>

namespace tna::fluidprops {

// One point of a fluid's limit: at absolute pressure p_abs (Pa) the vapour's
// specific heat departs by 5 % from the reference at `superheat` K.
struct SuperheatLimit {
  double p_abs;
  double superheat;
};

// The superheat limit (K) of the vapour of fluid `ftype` at absolute
// pressure p_abs: linear in ln p between the computed points (within 4.8 and
// 5.2 % departure between them), the end values beyond them. Infinity for a
// fluid without a vapour specific-heat table (no limit), and for a pressure
// that is not a number.
double superheat_limit(std::int32_t ftype, double p_abs);

}  // namespace tna::fluidprops
