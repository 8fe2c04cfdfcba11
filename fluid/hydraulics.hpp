// The hydraulic network solution of the single-phase fluid solutions: the
// pressures of all fluid nodes and the mass flows of all links from the node
// temperatures and qualities of a step.
//
//   HydraulicWork w{...};                     // carved once per solution
//   HydraulicOutcome r = FLHYSL(w, 1, GLOR.DTIMEU);
//
// Each pass calls V10001 (SOLTYP "FLUID"), linearises the momentum balance of
// every active link about its current flow (flow = t (P(first) - P(second)) +
// o), assembles the mass balance of every free node as one profile system in
// the corrections of the node pressures ("J" and "R" rows keep their
// pressure), its right-hand side each node's balance at the present
// pressures with every link's flow formed from the difference of its two
// pressures (so that the solve's rounding scales with the corrections, not
// with pressures of 1 bar), solves it, lets
// the volumes follow the pressure change through their compliance, and
// updates the flows with the under-relaxation DAMPM. A law link is
// linearised no further than its law's tangent reaches, damped further by
// the passes themselves where its flow still alternates, and bisected where
// its flow alternates across a step of its friction fit (the linearisation
// in hydraulics.cpp), so that the flows they converge to depend neither on
// DAMPM nor on NLOOPH.
// The passes end when
// RELXMA exceeds the largest relative flow change RELXMC, or after NLOOPH
// passes; with the volume coupling on, the first pass ends them only when
// NLOOPH is 1 or less.
//
// Link states: 1 resistance link (flow from the pressure difference), -1
// low-pressure-drop link (|m R| below MINDP, or R not above 1.0E-37 in
// magnitude, as at rest: flow from the mass balances of its nodes), 0 closed
// link (fitting loss GP below 1.0E-37 in magnitude: flow 0). Links whose
// letter is not "A" are left out and keep their flow. A low-pressure-drop
// link enters the pressures with its law's conductance at the threshold
// drop (the flow at which its law asks MINDP, over MINDP), so that its
// pressures meet those of its law where it crosses; once the pressures give
// it a drop of MINDP or more (and more than they resolve) it takes the flow
// its law gives that drop, in the drop's direction, and the next pass
// linearises it by its law.
//
// Reads the global fluid-node and link arrays and the control constants
// MINDP, MINFLO, RELXMA, DAMPM, NLOOPH, GRAVX/Y/Z and MODULE; writes pressures,
// flows, volumes and geometry (compliance), RELXMC and NRLXMC. A zero pivot
// ends the run (message 1 of "FLHYAS", naming the node).
//
// Only the state the passes end with is judged. A pass that gives a node a
// pressure no fluid can have (below 0 Pa absolute, or far above the property
// tables) is carried on: the node keeps its pressure, the flows follow the
// pass's solve. A low-pressure-drop link whose law gives no flow for a pass's
// drop keeps its balance flow. Passes that meet RELXMA so end the run
// (message 2 of "FLHYAS", naming the node and the pressure; message 3 of
// "FLMSFL", naming the link and the drop); passes stopped at NLOOPH do not,
// and leave RELXMC at or above RELXMA (not converged). A pass whose
// pressures are not numbers ends the run at once (message 2 of "FLHYAS").
#pragma once

#include <cstdint>

#include "runtime/array.hpp"

namespace tna {

// Carves the hydraulic arrays at the real free index `free` (in and out):
// m = free (profile store, len), pnew = m + len (nf), o = pnew + nf (nl),
// reset = free, t = o + nl (nl), rhs = t + nl (nf); free advances by
// len + 2 nf + 2 nl.
void FHDYAR(std::int32_t nl, std::int32_t nf, std::int32_t len, std::int32_t& free, std::int32_t& m, std::int32_t& pnew,
            std::int32_t& o, std::int32_t& reset, std::int32_t& t, std::int32_t& rhs);

// The caller's work space of one hydraulic solution.
struct HydraulicWork {
  Vec<double> matrix;         // profile store (len): all 0 on entry, left 0
  Vec<double> new_pressures;  // nf
  Vec<double> offsets;        // nl: o of each link
  Vec<double> conductances;   // nl: t of each link
  Vec<double> rhs;            // nf, row order
  Vec<std::int32_t> states;   // nl: 1, -1, 0
  Vec<double> densities;      // nf, refreshed every pass
  Vec<double> viscosities;    // nf, refreshed every pass
  Vec<double> volume_rates;   // nf: the imposed rates G of the step (m3/s); the compliance rate is added
  Mat<std::int32_t> table;    // nf x 5 profile index table (fluid/skyline.hpp)
  // What the passes of one call remember of each law link (nl each, set by
  // FLHYSL; see the linearisation in hydraulics.cpp): the change its law
  // asked at its last pass, the factor by which the passes damp it
  // themselves (1 until its flow alternates), its bracket (the last flows at
  // which its law's change was positive, low, and negative, high), which
  // ends of it it holds and whether it is bisected, and how many passes in
  // a row its change has reversed without shrinking.
  Vec<double> last_changes{};
  Vec<double> own_damping{};
  Vec<double> bracket_lows{};
  Vec<double> bracket_highs{};
  Vec<std::int32_t> bracket_states{};
  Vec<std::int32_t> reversals{};
};

struct HydraulicOutcome {
  std::int32_t converged = 0;  // 1 when RELXMA > RELXMC at the end
  std::int32_t passes = 0;
};

// couple: 1 from the stepping cores (volume rates coupled, dt their step), 0
// from the stability set-up (dt 0). Needs at least one fluid node.
HydraulicOutcome FLHYSL(const HydraulicWork& w, std::int32_t couple, double dt);

}  // namespace tna
