// Link conductances and fluid-node rates over the global arrays: SGMCAL gives
// every mass-flow link its heat-transport conductance, SFCDHF sums the heat
// flows into one fluid node and LFDTTM turns them into the node's rate of
// temperature change. The cyclic analysis reaches SGMCAL and LFDTTM through
// its seams; the single-phase solutions call SGMCAL during their steps.
#pragma once

#include <cstdint>

namespace tna {

// For every mass-flow link, whatever its activity letter: |flow| x the mean of
// the specific heats (XCP at pressure, temperature and quality) of its two
// nodes, into gar_massflowlinkconds.
void SGMCAL();

// The five heat flows into fluid node k (watts), each summed over the entries
// of its kind that take part.
struct FluidHeatFlows {
  double source = 0.0;     // the mass source FM cp (FR - T) when FM > 0
  double fluidic = 0.0;    // active fluidic conductors held with a positive number
  double linear = 0.0;     // active linear conductors
  double links = 0.0;      // active links flowing into k: conductance (T neighbour - T)
  double radiative = 0.0;  // active radiative conductors: STEFAN G (Tj'^4 - Tk'^4)
};
// Thermal neighbours of status "X" are passed over. A walk of more entries
// than the loop guard allows reports "Too many links defined" (severity 3)
// and returns the sums reached. The walk reads the fluid store's runs
// (store/pcs_fluid_view.hpp).
FluidHeatFlows SFCDHF(std::int32_t k);

// Rate of temperature change of fluid node k with the given fluid type
// number: 1.0E20 when its capacity rho cp V is below 1.0E-37 in magnitude,
// 0 for status "H", "K" or "R", else (the five heat flows + FQ) / capacity.
double LFDTTM(std::int32_t k, std::int32_t fluid_type);

}  // namespace tna
