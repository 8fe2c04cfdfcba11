// The stability values of the single-phase fluid solutions at their start,
// with the first hydraulic solution of the run:
//
//   CSGHYD (FLTMTS)  CSGMIN/NCSGMN over the thermal nodes, FCSGMN/FNCSGM
//                    over the fluid nodes (both start at 1.0E38)
//   FFCSGM (FLTNTF, FLTNTS)  one value CSGMIN/NCSGMN over both (a fluid
//                    node's index is NumThermalNodes + its position); the
//                    hydraulic passes are added to SUMFLL
//
// Thermal ratio C / G of every "D" node (|C| and |G| above 1.0E-37), G its
// linearised sum at the current temperatures; fluid ratio cp rho FLA FL / FG
// of every fluid node not "H" whose |FG| is above 1.0E-37, cp and rho at its
// state. With fluid nodes but no links only the thermal ratios are formed.
// Otherwise the hydraulic solution runs once with no volume change, DTCOUR
// becomes the Courant limit of the links (SGCOUR from 1.0E38) and every link
// flow of magnitude MINFLO or less becomes 0.
#pragma once

#include <cstdint>

#include "fluid/hydraulics.hpp"
#include "thermal/entry_copy.hpp"

namespace tna {

struct StabilityWork {
  const EntryCopy& thermal;
  const FluidEntryCopy& fluid;
  const HydraulicWork* hydraulics;  // null without fluid nodes or links
};

void CSGHYD(const StabilityWork& work);
void FFCSGM(const StabilityWork& work);

}  // namespace tna
