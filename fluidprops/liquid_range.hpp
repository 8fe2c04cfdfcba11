// Where the property library answers for the liquid of a fluid that has one
// (has_liquid, fluidprops/dispatch.hpp, the one rule of which fluids have a
// liquid): the ends of the tables the liquid's enthalpy is built from, and
// the part of the saturation line the library knows. Both are defined for
// every fluid with a liquid and for no other (checked when compiled); asked
// for any other fluid type number they end the run in the unrecoverable
// error, never answer with another fluid's values.
#pragma once

#include <cstdint>

namespace tna::fluidprops {

// Where the tables of a fluid's liquid answer without a warning: absolute
// pressures of the saturated-liquid enthalpy and of the saturation
// temperature, absolute temperatures of the liquid's density (saturated
// density and, for water and ammonia, compressibility); each just inside its
// ends. ERROR("XGHPT1") for a fluid without a liquid.
struct LiquidTables {
  double p_low, p_high, t_low, t_high;
};
const LiquidTables& liquid_tables_of(std::int32_t ftype);

// The saturation line as the library knows it, all absolute (Pa, K): the
// pressures between which the saturation-temperature table (PTSnn) answers
// without a warning, its ends included, and the critical point of the
// saturation-pressure correlation (PSATnn). Outside the table XTEMPS answers
// with the value at its nearer end; the saturation temperature there lies
// below that value (below the table's start) or between it and the critical
// temperature (above the table's end, below the critical pressure: water from
// 20.09 to 22.09 MPa, ammonia from 11.1 to 11.33 MPa). At and above the
// critical pressure no saturation temperature exists: the fluid neither
// boils nor condenses there (the refrigerants' tables reach a little past
// it). ERROR("XTEMPS") for a fluid without a liquid.
struct SaturationLine {
  double p_low, p_high;
  double p_critical, t_critical;
};
const SaturationLine& saturation_line(std::int32_t ftype);

}  // namespace tna::fluidprops
