// What the hydraulic passes (fluid/hydraulic_pass.cpp) and the mass check of a
// single-phase step (fluid/mass_check.cpp) share: how finely the solution
// knows a pressure.
#pragma once

#include <cmath>
#include <limits>

namespace tna {

// How finely the solution knows a pressure: to kPressureRoundingUnits
// rounding units (eps, the spacing of doubles at 1) of its magnitude. The
// pressures are absolute where PABS is 0, some 1.0E5 Pa, while their
// differences along a still or slow flow are fractions of a pascal, so that a
// law link's flow t (P1 - P2) + o is known only to t x that resolution of its
// two pressures, and a node's balance to the sum of it over its law links.
//
// Each pass solves for the pressures' corrections: its right-hand side is
// every free node's balance at the present pressures, each link's flow formed
// from the difference of its two pressures, and the new pressures are the
// present ones plus the corrections. What the rounding leaves in a node's
// balance, in units of eps x t (|P1| + |P2|) summed over the node's law links:
//   0.5  storing the new pressures: P + dP is rounded once, half an eps of
//        |P| at each end, and the flows after the pass take the difference
//        of the stored pressures. At most half a unit at any number of
//        links (the unit is summed per link too), and the only part at the
//        scale of the pressures once the corrections are small beside them,
//        as in the passes that converge and in a step's passes, which
//        correct the pressures by the step's change;
//   the balances the solve is given and the flows it returns are formed from
//        differences of pressures (exact where they lie within a factor 2)
//        and rounded relative to the flows and the drops, not to the
//        pressures: RELXMA of the node's own flows covers them;
//   the solve rounds relative to the corrections (the elimination and the
//        two substitutions round each product and sum of a row once, a row
//        of n links some n times): a few eps of |dP| per link, at the scale
//        of the pressures only where a correction is.
// Four units leave 3.5 for the corrections' rounding. Measured
// (tests/fluid/mass_check_test.cpp), hubs of 2 to 100 law links of water at
// 2 and 50 bar after their passes leave at most 0.18 of the unit. A single
// pass that corrects a hub's pressure by 98 % of itself leaves 0.34 of the
// unit at 10 links, 0.8 to 2.2 at 30 and 4.9 to 5.7 at 100: only there, at
// a node of more than some 30 links corrected by its own size in its last
// pass, do four units not cover the rounding.
inline constexpr double kPressureRoundingUnits = 4.0;

// The smallest pressure difference the solution resolves among pressures or
// pressure terms of these magnitudes.
inline double pressure_resolution(double a, double b, double c = 0.0) {
  return kPressureRoundingUnits * std::numeric_limits<double>::epsilon() * (std::fabs(a) + std::fabs(b) + std::fabs(c));
}

}  // namespace tna
