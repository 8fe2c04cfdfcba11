// The hydraulic network solution of the single-phase fluid solutions: the
// pressures of all fluid nodes and the mass flows of all links from the node
// temperatures and qualities of a step.
//
//   HydraulicWork w{...};                     // carved once per solution
//   HydraulicOutcome r = FLHYSL(w, 1, GLOR.DTIMEU);
//
// One Newton iteration over the whole network. Each pass calls V10001
// (SOLTYP "FLUID"), linearises every active link on its law's own slope at
// its flow (flow = t (P(first) - P(second)) + o, t the inverse of the slope
// of the drop its law asks, of either sign), assembles the mass balance of
// every free node as one profile system in the corrections of the node
// pressures ("J" and "R" rows keep their pressure), solves it, and so finds
// the pass's full step: the pressures' corrections and the flows the
// linearised laws give at the corrected pressures (a link whose drop lies
// inside a jump of its law at a step of its friction fit held at the
// jump's flow). A backtracking line search takes the largest factor of
// that step, from the pass's first factor down by halves, that keeps every
// pressure inside the range a fluid can have and lowers a merit of the
// network's residuals (each link's law and each free node's balance, in
// pascals) enough (Armijo); the pressures and flows move by it together,
// and the volumes follow the pressure change through their compliance. The
// first factor is min(DAMPM, 1) on a call's first pass, and then twice the
// factor the pass before took, within min(DAMPM, 1) and 1; a full step that
// changes no flow nor pressure by more than 1E-3 of itself is taken whole,
// untried (where such steps swing about the state, reversing the step
// before by all but the whole of it, pass after pass, the part of the step
// that lands on the state); a link the pass holds at a step of its fit is
// measured at the jump's flow by how far its drop lies outside the jump's
// band, in the state the pass starts from as in each trial. Nothing but the
// pressures, the flows and that factor passes from one pass to the next,
// nothing of a link's own, and nothing from one call to the next.
// Passes that stall short of RELXMA (no factor of the full step lowers the
// merit: a least value of the merit that is not a state, which laws that
// fall with their flows give; or five passes in a row take less than 1E-3
// of min(DAMPM, 1) of theirs), that crawl (30 passes in a row take less
// than 0.03 of it) or that go round (30 passes in a row none of which
// halves the least RELXMC since the last start) start again, within the
// passes NLOOPH leaves, on the next rung of a ladder of starts
// (fluid/hydraulic_starts.cpp), each rung taken once:
// - from rest (every active link's flow 0, the first factor min(DAMPM, 1)
//   again), where the call did not start at rest: at its first stall;
// - from the state the balances give (the full step from rest, taken
//   whole), after a pass without a step;
// - from the flows the network's structure sets, after a pass without a
//   step once those two are taken; but first, wherever a row of links
//   between fixed pressures walks to the difference its ends hold; and it
//   alone at a state as close to the laws as its pressures resolve, there
//   only after a pass without a step;
// (passes that crawl or go round take these only with 100 of NLOOPH's
// passes left, or wherever a row walks so;)
// - the damped Newton, after a pass without a step, or after 30 passes in
//   a row that go round flat (none halves the least of the laws' merit
//   either) with 100 of NLOOPH's passes left: from the call's own start
//   (its pressures and flows), then from its pressures with every link that
//   carries flow at 0.3, 0.1 and 0.03 of the network's flow scale, at each
//   part from its first node to its second and then back. Each of its
//   passes tries its full step whole first, solves the pressures' system
//   with row pivoting, takes no secant and holds a link whose full step
//   crosses a jump of its law where no factor of the step lowers the merit,
//   and weighs the nodes' balances by the network's fixed scales; the
//   starts above are not taken after it;
// - the call's best state (where it has one), its full step taken whole
//   (across the fold where the state the flows followed has ended), after
//   a pass without a step.
// A pass without a step after the last ends the passes, not converged.
// Where the elimination breaks down on falling links 50 passes in a row, or
// where a pass whose system breaks down so, after such a pass next to the
// state (the pass before it left RELXMC at most 1E-3), finds that Newton's
// own step, solved with row pivoting, leaves less than half the merit the
// step with those links turned leaves (each taken whole), on networks of
// up to 500 fluid nodes,
// the rest of a call solves with row pivoting too. RELXMC is the largest
// relative change the full step asks of a flow or of a free node's
// absolute pressure, whatever factor the pass takes (of a low-pressure-drop
// link's flow, the part beyond what its pressures resolve, t times their
// rounding); the passes end when RELXMA exceeds it at a state the laws
// meet, or after NLOOPH passes; with the volume coupling on, the first
// pass ends them only when NLOOPH is 1 or less.
//
// Link states: 1 law link (linearised on its law), -1 low-pressure-drop
// link (|m R| below MINDP or not above what its pressures resolve, or R
// not above 1.0E-37 in magnitude, as at rest: its flow from the mass
// balances of its nodes, fluid/low_drop_links.hpp), 0 closed link (fitting
// loss GP below 1.0E-37 in magnitude: flow 0), 2 a law link held at a step
// of its fit for the pass. Links whose letter is not "A" are left out and
// keep their flow. A low-pressure-drop link enters the pressures with its
// law's slope, no steeper than its conductance at the threshold drop (the
// flow at which its law asks MINDP, over MINDP); once its flow asks MINDP
// the next pass linearises it on its law. One without a rising slope of its
// own (a smooth widening at rest) whose law falls between its flow and the
// flow it must carry enters the pass's solve again as a law link on its
// law's secant between the two (state 1: its flow and its full step's),
// where either is above MINFLO, on trial: kept only where the pass does not
// stall with it.
// Between two fixed pressures it keeps its flow until its drop reaches
// MINDP, and then takes the flow its law gives that drop.
//
// Reads the global fluid-node and link arrays and the control constants
// MINDP, MINFLO, RELXMA, DAMPM, NLOOPH, GRAVX/Y/Z, PABS and MODULE; writes
// pressures, flows, volumes and geometry (compliance), RELXMC and NRLXMC.
//
// Verdicts, each on the state the passes reach (fluid/hydraulics.cpp,
// fluid/hydraulic_judge.cpp): converged (RELXMA > RELXMC at a state the
// laws meet: a pass that meets RELXMA elsewhere, a flow of at most MINFLO
// whose drop its law asks at no such flow or a node no linearised link
// joins left unbalanced, goes on as after a pass without a step); stopped
// by NLOOPH, or stalled where no factor lowers the merit after every start
// (not converged: the call ends on the least merit it reached, its start
// among them, a closed link carrying nothing; the run goes on, the step
// counts it); no physical state (message 2 of "FLHYAS") where the
// network's structure proves it (fluid/hydraulic_structure.hpp):
// where the range holds a pass back to next to no step at a node whose
// pressure a path of dead-end links forces beyond the range (naming the
// node and that pressure), or where the stalled passes meet a row of links
// between two fixed pressures that no flow of its laws can carry across
// them (naming the row and the drops); a range stall elsewhere is a stall;
// and where a call that ends not converged leaves a link at 0.9 of the
// flow at which its fluid moves through its bore at its speed of sound, or
// beyond (naming the link and its flow: there a loss-free bore's laws hold
// at any drop, and the passes on a network without a state rest there);
// a link between fixed pressures whose law gives no flow for its drop where
// the passes converged (message 3 of "FLMSFL"). A zero pivot ends the run
// only where it stays with the conductances drawn within 1E8 of each other
// (a group of free nodes with no link to a fixed pressure: message 1 of
// "FLHYAS", naming the node). A pass whose pressures are not numbers, or
// which starts from a pressure no fluid can have (one the model's logic
// set), ends the run at once; so does a DAMPM that the pass's V10001 set
// below its least (message 4 of "FLHYAS").
#pragma once

#include <cstdint>

#include "runtime/array.hpp"

namespace tna {

// Carves the hydraulic arrays at the real free index `free` (in and out):
// m = free (profile store, len), pnew = m + len (nf: the corrections), o =
// pnew + nf (nl),
// reset = free, t = o + nl (nl), rhs = t + nl (nf); free advances by
// len + 2 nf + 2 nl.
void FHDYAR(std::int32_t nl, std::int32_t nf, std::int32_t len, std::int32_t& free, std::int32_t& m, std::int32_t& pnew,
            std::int32_t& o, std::int32_t& reset, std::int32_t& t, std::int32_t& rhs);

// The caller's work space of one hydraulic solution.
struct HydraulicWork {
  Vec<double> matrix;        // profile store (len): all 0 on entry, left 0
  Vec<double> corrections;   // nf: the pass's solve, each node's pressure correction
  Vec<double> offsets;       // nl: o of each link
  Vec<double> conductances;  // nl: t of each link
  Vec<double> rhs;           // nf, row order
  Vec<std::int32_t> states;  // nl: 1, -1, 0
  Vec<double> densities;     // nf, refreshed every pass
  Vec<double> viscosities;   // nf, refreshed every pass
  Vec<double> volume_rates;  // nf: the imposed rates G of the step (m3/s); the compliance rate is added
  Mat<std::int32_t> table;   // nf x 5 profile index table (fluid/skyline.hpp)
  // The pass's full step and its line search; nothing of them outlives the
  // pass. newton_flows (nl): each link's flow at the full step. node_scales
  // (nf): each free node's conductance, |t| summed over its links, by which
  // its balance is taken in pascals. trial_balances (nf): the node balances
  // at a trial factor of the step. rounding_allowances (nf): at a stall,
  // what the pressures' rounding leaves of each node's balance.
  Vec<double> newton_flows{};
  Vec<double> node_scales{};
  Vec<double> trial_balances{};
  Vec<double> rounding_allowances{};
  // nf each: the marks and the queue of the searches of the network's
  // structure (fluid/hydraulic_structure.hpp).
  Vec<std::int32_t> branch_marks{};
  Vec<std::int32_t> branch_queue{};
  // The call's start, nf pressures and nl flows, for its last start (the
  // damped Newton from it).
  Vec<double> start_pressures{};
  Vec<double> start_flows{};
  // The best state of the call so far, nf pressures and nl flows, for a
  // call that ends not converged.
  Vec<double> best_pressures{};
  Vec<double> best_flows{};
};

struct HydraulicOutcome {
  std::int32_t converged = 0;  // 1 when RELXMA > RELXMC at the end
  std::int32_t passes = 0;
  // 1 where the passes went on to the damped Newton's starts with every
  // link flowing, after its start from the call's own had stalled.
  std::int32_t flowing_start = 0;
};

// couple: 1 from the stepping cores (volume rates coupled, dt their step), 0
// from the stability set-up (dt 0). Needs at least one fluid node.
HydraulicOutcome FLHYSL(const HydraulicWork& w, std::int32_t couple, double dt);

}  // namespace tna
