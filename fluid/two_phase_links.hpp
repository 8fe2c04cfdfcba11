// The link laws of the two-phase solution: FCMOMK reduces every mass-flow
// link, once per iteration, to a linear relation between its new flow and the
// new pressures and densities of its two nodes (f first, s second):
//
//   momentum link (type 1)     flow = C (p(f) - p(s)) + N rho(f) + M rho(s) + O
//   evaporative link (type 2)  flow = O - C p(s), M the evaporation rate
//
// A momentum link's law comes from its time-implicit momentum balance (wall
// friction of both ends, fitting loss, inertia, momentum flux, gravity along
// z, pressure source): m R(m) = p(f) - p(s) + n' rho(f) + m' rho(s) + o'. A
// law link (state 1) is linearised on the law's own slope at its flow m
// (Newton: C = 1 / D'(m), D(m) = m R(m) - n' rho(f) - m' rho(s) - o', the
// line through m at the drop D(m)); its state is -1 when the drop |R m| is
// below MINDP (the law then has C = 1 and the flow comes from the mass
// balances of its nodes), or 0 for a closed link (fitting loss 0). An
// evaporative link's flow is the rate at which its heat flux evaporates the
// first node's fluid at the saturated-vapour enthalpy of the second node.
//
// SMFLX1 (flow from f to s) and SMFLX2 (the reverse) give the momentum-flux
// numerators of a link whose end is a junction ("Q") node, SGFLIN the flow
// entering a node in a link's flow direction, LDHSDP the slope of a saturation
// enthalpy against pressure.
#pragma once

#include <cstdint>

#include "fluid/law_flow.hpp"
#include "fluid/two_phase_work.hpp"

namespace tna {

// Link coefficients of all links into `links` (C, M, N, O, state) from the
// global arrays, the iteration's densities (nodes.rho), the densities and
// flows of the last accepted step (nodes.rho0, links.m0) and the step's volume
// change rates (nodes.vr). A link of status other than "A" gets zero
// coefficients and keeps its state. `qtrsol` is 1 when QTRSOL is "YES" (the
// inertia and the volume terms then vanish). Reads DTIMEU, MINDP, GRAVZ.
// A link type other than 1 or 2 ends the run ("FCMOMK" 1).
void FCMOMK(const TwoPhaseNodes& nodes, const TwoPhaseLinks& links, std::int32_t qtrsol);

// How every active momentum link of state -1 (its flow from its nodes'
// balances, its law with C = 1) enters the pressure rows (FSUMGP): into
// links.row_drop the drop m R(m) its law asks at its flow m, into
// links.row_c the conductance its law has at the drop at which it leaves
// the balance, MINDP or what its pressures and its law's pressure terms
// resolve where that is more, in the direction of its flow
// (low_drop_conductance, fluid/low_drop_links.hpp, as the single-phase
// passes weigh such a link); 1 between pressures that resolve no drop at
// all (MINDP 0 at pressures of 0). Called after FCMOMK, before the pressure
// rows read them (a held link formed again at its flow,
// relinearise_momentum_link, keeps the state 1 FCMOMK gave it there).
void weigh_low_drop_links(const TwoPhaseNodes& nodes, const TwoPhaseLinks& links, std::int32_t qtrsol);

// The flow, of the sign of `drop`, at which momentum link l's law asks
// `drop` (the law's drop with C = 1 at the link's present flow), solved over
// the resistance FCMOMK forms at each trial flow from the start both
// solutions take (law_flow_at_drop, fluid/law_flow.hpp): the start of a link
// whose drop is too small for its law (state -1) once its drop reaches
// MINDP. A junction end keeps the momentum flux the iteration's flows give
// it.
LawFlow momentum_law_flow(std::int32_t l, const TwoPhaseNodes& nodes, std::int32_t qtrsol, double drop);

// Whether FCMOMK makes momentum link l a law link (state 1) at flow m: its
// law asks MINDP or more there and has a resistance to invert.
bool law_link_at(std::int32_t l, const TwoPhaseNodes& nodes, std::int32_t qtrsol, double m);

// A momentum law link (state 1) whose flow at the iteration's pressures,
// `full` (its linearisation at its flow m), lies across a step of its
// friction fit from m (friction_fit_band_at, at either end) may be asked a
// drop inside the jump of its law, where no flow meets the law and the
// slopes on either side point across it, so that the iteration would cycle
// over the step. Returns the flow at which, on the way from m to `full`, the
// law jumps over that drop at one of the steps (found to the rounding of
// the flow, in the order the flow meets them, at most kFitStepsAtMost:
// seven bands at each of two ends; jumps_over, fluid/law_flow.hpp), or 0
// where it meets the drop or no step lies on the way; with a `target` flow
// (not 0), the step on the way whose flow at the jump is that one, whatever
// the drop, or 0 where there is none. With `hold` the link is held at the
// jump returned (state kHeldAtStep): its coefficients become the held line
// through the jump's flow and the middle of its drops (kHeldConductance,
// fluid/law_flow.hpp), so that the pressures solved again let the rest of
// the network set its drop, and FMCALC gives it the line's flow undamped.
// Nothing of a hold is kept: the next iteration linearises the link at its
// flow as any other.
inline constexpr std::int32_t kFitStepsAtMost = 12;
// How many roundings of the flow off the step's flow the fit gives
// (friction_fit_step_flow) the step is looked for; a flow beyond any link's
// to step towards.
inline constexpr int kStepRoundings = 16;
inline constexpr double kHugeFlow = 1.0e30;
double fit_step_jump(std::int32_t l, const TwoPhaseNodes& nodes, const TwoPhaseLinks& links, std::int32_t qtrsol,
                     double full, bool hold, double target = 0.0);

// Momentum link l's coefficients and state afresh, as FCMOMK gives them
// (a held link back on its law's linearisation).
void relinearise_momentum_link(std::int32_t l, const TwoPhaseNodes& nodes, const TwoPhaseLinks& links,
                               std::int32_t qtrsol);

// The flow entering `node` in the direction of link `link`'s flow: for a
// positive flow the sum of the flows of the node's links of status "A" or "P"
// whose second node it is, otherwise minus the sum of the flows of those whose
// first node it is (link itself included when it qualifies).
double SGFLIN(std::int32_t link, std::int32_t node);

// The momentum-flux numerators of the junction ("Q") ends of link `link`
// (Xf, Xs; 0 for an end that is not a junction, or whose other end is an "S"
// node): the end's mass-source part max(source, 0) plus the flow its
// neighbourhood gives it. SMFLX1 for a flow from the first node to the
// second, SMFLX2 for the reverse. The other link of a junction is its first
// link other than `link` (the next one when that one leads to an "S" node); it
// counts when it feeds the junction, and a junction without one takes 0.
struct FluxNumerators {
  double first = 0.0, second = 0.0;
};
FluxNumerators SMFLX1(std::int32_t link);
FluxNumerators SMFLX2(std::int32_t link);

// d h_sat / dp of the saturated phase x (0 liquid, 1 vapour) of fluid type
// `ftype` at pressure p (node: internal index, for reports).
double LDHSDP(std::int32_t ftype, std::int32_t node, double p, double x);

}  // namespace tna
