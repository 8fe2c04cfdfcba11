// The energy side of the two-phase solution: the enthalpy rows of the fluid
// nodes (FCNGTK), the phase supply of a node with separated off-takes
// (PHSCHT) and the state such an off-take carries (MHXSET); and the state the
// solution starts from: densities and their derivatives (FGFIIN) and the
// enthalpy and quality every link carries (MHXINI).
//
// Row of a free node i over the step dt (c = V / dt, 0 for an "H" node), in
// the new specific enthalpy h':
//   c rho (h' - h0) - c (p - p0) = Q + sum over inflows g (h_in - h')
//        + S+ (hS - h') + conductor heat - kinetic, potential and storage terms
// with h_in the enthalpy the inflow carries (its upstream node's new
// enthalpy, a separated off-take's enthalpy, an "R" or "K" node's own
// enthalpy, or for an evaporative link the saturated vapour of node i). A node
// of status "K" or "R" keeps its enthalpy; a row whose diagonal comes out
// (about) zero keeps the node's enthalpy too. Outflowing links take the
// node's enthalpy and quality, or those of a separated off-take.
//
// Conductor heat comes from the solution's fluid entry copy (active
// conductors to thermal nodes of status "D" or "B"; fluidic ones held with a
// positive number), at the current temperatures.
#pragma once

#include <cstdint>

#include "fluid/two_phase_work.hpp"
#include "thermal/entry_copy.hpp"

namespace tna {

// Assembles the enthalpy rows of all fluid nodes into profile.store and
// nodes.rhs (row order) and writes the enthalpy and quality of every
// outflowing link. Reads DTIMEU, GRAVZ, STEFAN, TABS. A link type other than
// 1 or 2 at an active link ends the run ("FCNGTK" 1).
void FCNGTK(const TwoPhaseProfile& profile, const TwoPhaseNodes& nodes, const TwoPhaseLinks& links,
            const FluidEntryCopy& conductors);

// What node i can supply to its separated off-takes over the step dt.
struct PhaseSupply {
  bool separated = false;  // the node has a separated outflow whose phase it can measure
  double liquid_available = 0.0, liquid_required = 0.0;
  double vapour_available = 0.0, vapour_required = 0.0;
  bool liquid_sufficient = true, vapour_sufficient = true;
};
// hl, hv: the node's saturated enthalpies; rho: its density.
PhaseSupply PHSCHT(std::int32_t i, double hl, double hv, double rho, double dt);

// The quality an off-take of separation quality q draws from a node with
// supply `supply`, and writes it with its enthalpy hl + quality (hv - hl) to
// link l. Returns the enthalpy.
double MHXSET(std::int32_t l, double q, const PhaseSupply& supply, double hl, double hv);

// Density, its derivative with respect to enthalpy and with respect to
// pressure of every fluid node at its state (XDRHO).
void FGFIIN(const TwoPhaseNodes& nodes);

// The enthalpy and quality of every link, set by its upstream node: a
// phase-separated end of a momentum link carries its separation quality q at
// q hg + (1 - q) hf, any other link the upstream node's own state.
void MHXINI();

}  // namespace tna
