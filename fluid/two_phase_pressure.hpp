// The pressure rows of the two-phase solution. A free node's row is its mass
// balance over the step dt, with every link flow given by its law (FCMOMK)
// and every new density linearised in the new pressure,
//   rho'(x) = rho_p(x) + drho/dp(x) (p'(x) - p(x)),
//   rho_p(x) = rho(x) + (h'(x) - h(x)) drho/dh(x),
// h' the enthalpy of this iteration's enthalpy solve. The rows are solved
// for the pressures' corrections p' - p: the right-hand side of a row is its
// node's balance at the present pressures p, each link's flow formed from
// the difference of its two pressures (not from the pressures' products
// with its conductance, which round to the pressures' scale, some 1E5 Pa),
// so that a link of large conductance and small drop knows its flow to the
// rounding of its drop. A low-pressure-drop link (state -1: its flow comes
// from its nodes' balances, FMCALC; its law has C = 1) enters on its law's
// line through its flow m at the drop m R(m) its law asks there, with the
// conductance t its law has at the drop at which it leaves the balance
// (weigh_low_drop_links):
//   flow = m + t (D - m R(m)),
// D the drop its law with C = 1 is given (the pressures' difference and the
// law's pressure terms). C = 1 kg/s per Pa is no conductance of the link's
// law, and its flow taken off the balance instead of added to it doubles
// the drop: the drop the rows then give a link of little resistance (a
// smooth pipe of one bore) is many times what its law asks of its flow, and
// the way back to its law (FMCALC) started it on the flow its law gives
// that drop, thousands of times the flow its nodes pass on. On the line the
// rows give the link the drop its law asks of the flow they put through it,
// and no more than MINDP unless its law asks that much. A node of status
// "J" or "R" keeps its pressure (no correction). With QTRSOL "YES" the
// density change is left out of the balances (only the compliance stores
// mass) and, in every connected component without a "J" or "R" node, the
// balance of the component's last row is replaced by the conservation of
// its mass: sum of V rho' over the component = its mass at the start of the
// step (profile.masses).
#pragma once

#include <cstdint>

#include "fluid/two_phase_work.hpp"

namespace tna {

// Assembles the pressure rows of all fluid nodes into profile.store and
// nodes.rhs (row order), in the pressures' corrections. `qtrsol` is 1 when
// QTRSOL is "YES". Reads DTIMEU.
void FGFIPS(const TwoPhaseProfile& profile, const TwoPhaseNodes& nodes, const TwoPhaseLinks& links,
            std::int32_t qtrsol);

// The row of free node n (its row r): storage term, mass source, volume change
// rate and the laws of its active links. A link type other than 1 or 2 ends
// the run ("FSUMGP" 1).
void FSUMGP(std::int32_t n, const TwoPhaseProfile& profile, const TwoPhaseNodes& nodes, const TwoPhaseLinks& links,
            std::int32_t qtrsol);

// rho_p(x) of fluid node k: its density at the present pressure and the new
// enthalpy, linearised.
double present_density(const TwoPhaseNodes& nodes, std::int32_t k);

}  // namespace tna
