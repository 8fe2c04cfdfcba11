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

#include "fluid/fluid_node_rules.hpp"
#include "fluid/law_flow.hpp"
#include "fluid/two_phase_work.hpp"

namespace tna {

// New flows of all links (gar_massflowlinkflowrates). h is the model's
// enthalpy array, h' nodes.h_new, p the model's pressures, p' = p +
// nodes.dp (a link's drop is taken as the difference of the two pressures
// plus that of their corrections; nodes.p_new holds p'); the step started
// from nodes.h0, nodes.p0. Reads DTIMEU, MINDP, MINFLO; sets
// RELXMC, NRLXMC. A link type other than 1 or 2 ends the run ("FMCALC" 1).
// Returns the first link of low drop whose drop reached MINDP but whose law
// gave no flow for it (momentum_law_flow): it keeps its flow from the
// balances, and the iteration judges it on the state it ends with.
UnstartedLink FMCALC(const TwoPhaseNodes& nodes, const TwoPhaseLinks& links, double dampm, std::int32_t qtrsol);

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
