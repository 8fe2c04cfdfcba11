// Link flows and node state of an iteration of the two-phase solution.
//
// FMCALC gives every active link its new flow from its law (FCMOMK) at the
// new pressures and linearised new densities
//   rho'(x) = rho(x) + drho/dh(x) (h'(x) - h(x)) + drho/dp(x) (p'(x) - p(x)),
// moved towards it by DAMPM^2; links of state -1 take their flow from the mass
// balances of their nodes (balance_sweeps), and one whose drop leaves the
// balance (leaves_balance: MINDP, and more than its pressures resolve) the
// flow its law gives that drop (law_flow_back), as the single-phase passes
// do (fluid/low_drop_links.hpp). RELXMC and NRLXMC record the largest
// relative change a law asks for (MFCHK against MINFLO).
//
// FGUPDT brings every fluid node to its new pressure and enthalpy: quality
// (XGXPH), temperature (XTEMP in one phase, started from the node's last
// temperature; the saturation temperature XTEMPS in two), flow regime
// ("LIQ", "VAP", "HEM"), density and its derivatives (XDRHO); it measures
// the largest enthalpy change |h' - h| / (DAMPM cp) into FRLXCC and NFRLXC.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>

#include "fluid/fluid_node_rules.hpp"
#include "fluid/law_flow.hpp"
#include "fluid/two_phase_work.hpp"

namespace tna {

// New flows of all links (gar_massflowlinkflowrates). h is the model's
// enthalpy array, h' nodes.h_new, p the model's pressures, p' = p +
// nodes.dp (a link's drop is taken as the difference of the two pressures
// plus that of their corrections; nodes.p_new holds p'); the step started
// from nodes.h0, nodes.p0. A link held at a step of its fit
// (hold_links_at_fit_steps) takes its law's flow undamped. Reads DTIMEU,
// MINDP, MINFLO; sets RELXMC, NRLXMC. A link type other than 1 or 2 ends
// the run ("FMCALC" 1).
// Returns the first link of low drop whose drop reached MINDP but whose law
// gave no flow for it (momentum_law_flow): it keeps its flow from the
// balances, and the iteration judges it on the state it ends with.
UnstartedLink FMCALC(const TwoPhaseNodes& nodes, const TwoPhaseLinks& links, double dampm, std::int32_t qtrsol);

// A law link at a step of its friction fit (fit_step_jump,
// fluid/two_phase_links.hpp): the link, the flow at the jump its law makes
// over its drop at the pressure solve's iterate, and the fraction of the way
// from its flow to its flow at the iterate at which it meets that jump.
struct FitStepJump {
  std::int32_t link = 0;
  double at = 0.0, way = 0.0;
};

// The momentum law links (state 1) whose flow at the pressure solve's
// iterate (p + nodes.dp, solved with the links as FCMOMK linearised them)
// lies across a step of their friction fit with their drop inside the jump
// of their law there, into `found` in the order the flows meet their jumps
// (the least fraction of the way first; in link order where equal). Returns
// how many.
std::int32_t find_fit_step_jumps(const TwoPhaseNodes& nodes, const TwoPhaseLinks& links, std::int32_t qtrsol,
                                 std::span<FitStepJump> found);

// Holds at a jump of flow `at` every momentum law link (state 1) whose flow
// at the present iterate crosses a step of its fit there (fit_step_jump
// with that target): the links through a node whose fit steps at that flow
// all sit at their steps once one of them does, whatever drop each has yet.
// Returns whether any was held.
bool hold_at_jump(const TwoPhaseNodes& nodes, const TwoPhaseLinks& links, std::int32_t qtrsol, double at);

// After the corrections were solved again with held links: a held link that
// the rest of the network does not meet at its jump (linearised on its law
// again, its flow at the new iterate no longer crosses to that jump with
// its drop inside it, or the held line's flow there is not the jump's) is
// released to its law's linearisation; one that it meets is held again, on
// the jump's line from the new iterate. Returns whether any was released:
// the corrections are then solved again.
bool release_unmet_holds(const TwoPhaseNodes& nodes, const TwoPhaseLinks& links, std::int32_t qtrsol);

// A free node's pressure correction of the iteration (nodes.dp, of which
// the relaxation takes DAMPM) counts as a change relative to its absolute
// pressure, on its first active link (MFCHK into RELXMC, NRLXMC), so that an
// iteration that leaves every flow as it is but still moves a pressure (a
// dead end, whose one link carries nothing whatever its pressure) has not
// converged. Only the part beyond what the node's balance resolves counts:
// the rounding of its links' flows (pressure_resolution) over their
// conductance, large where its links are held at a step of their fit,
// whose lines are nearly flat. Nodes without active links are not judged.
void judge_pressure_corrections(const TwoPhaseNodes& nodes, const TwoPhaseLinks& links);

// Net mass inflow of fluid node `node` over its active links other than
// `excluded` plus its mass source (MFCONS), minus the mass its density change
// over the step takes up: ((h' - h0) drho/dh + (p' - p0) drho/dp) V / DTIMEU.
double MFCONT(const TwoPhaseNodes& nodes, std::int32_t node, std::int32_t excluded);

// New state of every fluid node from nodes.h_new and nodes.p_new, measured
// against the model's enthalpies (still those of the previous iteration).
// Writes qualities, temperatures and flow regimes of the model and the
// density arrays of `nodes`; sets FRLXCC and NFRLXC (a change that is not a
// number wins). Returns 1 when FRLXCC < FRLXCA and RELXMA > RELXMC, else 0.
std::int32_t FGUPDT(const TwoPhaseNodes& nodes, double dampm);

// Crossing the saturated-liquid line. At constant enthalpy the density of
// water changes its slope with pressure there by a factor of some 30,000
// (two-phase against compressed liquid), so an iterate linearised on one side
// that lands on the other is far off in pressure: a heated rigid tank that
// fills with liquid would be taken to a pressure that belongs to no state
// of its mass, or a liquid one that starts to boil to nearly no pressure. A
// node (not "J" or "R") whose iterate (nodes.p_new, nodes.h_new) lies on the
// other side of the line from its state (the model's quality) keeps the
// density its pressure rows solved for, the linearised new density
// rho'(x) at the iterate; its pressure iterate becomes the one at which the
// fluid at its new enthalpy has that density. Density rises with pressure at
// constant enthalpy on both sides, so the pressure is bracketed between the
// node's pressure and the iterate, widened by kCrossingWidening at most
// kCrossingWidenings times, and found by regula falsi (Illinois) to within
// kCrossingTolerance of the density in at most kCrossingEvaluations
// evaluations (pressure_of_density). Returns the first node whose pressure
// could not be placed (a density that is not a positive number, no bracket
// within the physical pressures, no convergence), 0 when every node was
// placed.
inline constexpr double kCrossingWidening = 2.0;
inline constexpr int kCrossingWidenings = 40;
inline constexpr double kCrossingTolerance = 1.0e-12;
inline constexpr int kCrossingEvaluations = 100;
std::int32_t cross_saturated_liquid_line(const TwoPhaseNodes& nodes);

// The search of the crossing: the pressure (relative to pabs) at which
// density(p), which rises with pressure, is within kCrossingTolerance of
// `target`, or NaN when there is none to be found. The pressures p1 and p2
// are widened by kCrossingWidening (absolute pressure, within the physical
// range) until they bracket it, and the bracket is closed by regula falsi
// with the Illinois halving; where the secant point rounds onto an end of the
// bracket it is halved instead, and a bracket that no longer halves (two
// neighbouring numbers, a density that jumps between them) is a failure, as
// is a density that is not finite or no convergence within
// kCrossingEvaluations evaluations. Only a pressure whose density met the
// tolerance is returned.
template <class Density>
double pressure_of_density(Density&& density, double target, double p1, double p2, double pabs) {
  double a = std::fmin(p1, p2), b = std::fmax(p1, p2);
  double fa = density(a) - target, fb = density(b) - target;
  for (int widening = 0; !(fa < 0.0 && fb > 0.0); ++widening) {
    if (widening >= kCrossingWidenings || std::isnan(fa) || std::isnan(fb)) return std::nan("");
    if (fa == 0.0) return a;
    if (fb == 0.0) return b;
    if (fa > 0.0) {  // the density is too high even at the lower pressure
      b = a;
      fb = fa;
      a = (a + pabs) / kCrossingWidening - pabs;
      if (!physical_pressure(a + pabs)) return std::nan("");
      fa = density(a) - target;
    } else {
      a = b;
      fa = fb;
      b = (b + pabs) * kCrossingWidening - pabs;
      if (!physical_pressure(b + pabs)) return std::nan("");
      fb = density(b) - target;
    }
  }
  int kept_side = 0;
  for (int evaluation = 0; evaluation < kCrossingEvaluations; ++evaluation) {
    double p = (a * fb - b * fa) / (fb - fa);
    if (!(p > a && p < b)) {
      p = 0.5 * a + 0.5 * b;
      if (!(p > a && p < b)) return std::nan("");
    }
    const double f = density(p) - target;
    if (!std::isfinite(f)) return std::nan("");
    if (std::fabs(f) <= kCrossingTolerance * target) return p;
    if (f < 0.0) {
      a = p;
      fa = f;
      if (kept_side == -1) fb /= 2.0;
      kept_side = -1;
    } else {
      b = p;
      fb = f;
      if (kept_side == 1) fa /= 2.0;
      kept_side = 1;
    }
  }
  return std::nan("");
}

// The first fluid node whose density does not rise with pressure at constant
// enthalpy (nodes.drho_dp not positive, or not a number): 0 when there is
// none. No fluid has such a state; an iterate that reaches one is not
// physical.
std::int32_t falling_density(const TwoPhaseNodes& nodes);

// Adapts a relaxation factor f of the iteration from the change x of this
// iteration and x_prev of the previous one: with r = x_prev / x (0.8 |r| when
// the two differ in sign) f moves half way towards min(r f, 0.9). It grows
// towards 0.9 while the changes shrink and shrinks while they grow or
// alternate; a change below 1.0E-37 in magnitude leaves f as it is.
void adapt_relaxation(double& f, double x, double x_prev);

}  // namespace tna
