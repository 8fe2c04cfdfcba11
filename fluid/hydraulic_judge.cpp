// The judgement of the state the hydraulic passes reach
// (fluid/hydraulic_passes_support.hpp): whether a pass that meets RELXMA
// meets the network's laws, whether a stalled state lies at the pressures'
// rounding, the links that rest on a jump of their law at a junction, and
// the refusal of a call that ends at the speed of sound.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "fluid/fluid_node_rules.hpp"
#include "fluid/fluid_step_frame.hpp"
#include "fluid/hydraulic_passes_support.hpp"
#include "fluid/hydraulic_support.hpp"
#include "frame/control_constants.hpp"
#include "frame/global_arrays.hpp"
#include "frame/strings.hpp"
#include "store/pcs_fluid_view.hpp"

namespace tna {

namespace {

// A feeding flow known to RELXMA of itself leaves its momentum flux, its
// square, known to this many RELXMA (2 and the square's rounding).
constexpr double kFedChange = 2.01;
// The relative step of the pressure over which sound_speed_flow takes the
// density's change.
constexpr double kSoundStep = 1.0e-6;
// A call that ends not converged with a link at this share of the flow at
// which its fluid moves at its speed of sound, or beyond, is refused
// (refuse_flow_at_sound_speed). Measured: such calls end at 0.99 to 1.001
// of it, every other unconverged call below 0.03.
constexpr double kSoundShare = 0.9;

}  // namespace

// How far the state a pass left where it met RELXMA is off the network's
// laws, in RELXMC's terms (0: it meets them, as closely as the passes judge
// a state), and the link it names (NRLXMC). The full step meets every
// linearised link's line and every free node's balance that the solve
// holds, and a link whose flow moved less than RELXMA of itself meets its
// law about as closely as that line does at its flow (a law link's is its
// law's tangent; a low-pressure-drop link's is steep enough that its drop
// follows its law's). The flows the pass takes are the solve's: a link
// held at a jump of its law or taken on a secant enters a solve made
// again; the balance sweeps leave a balanced state as it is (each takes
// the flow both its nodes' balances already give it), so that they move
// the solve's flows by their rounding alone; and a pass that takes part of
// its full step, where that step changes no flow by more than RELXMA of
// itself (or MINFLO), leaves each node's balance within those changes of
// its flows. (Judged at every converged pass of the network benchmark's
// 84,000 runs, no such balance was off by more.) What no pass
// judges is a flow of at most MINFLO, whose change MFCHK does not count: a
// line of next to no conductance (a secant from rest) may hold any drop
// across it. Nor does the solve balance a free node that no link it
// linearised joins (a source behind a closed link): it keeps that node's
// pressure. So:
// - a link of at most MINFLO whose drop (with its law's heads) reaches
//   MINDP and more than its pressures resolve meets its law where its law
//   asks that drop at a flow of at most MINFLO, give or take their
//   rounding (law_miss);
// - such a node balances its links' flows, its source and its stored mass
//   to within MINFLO.
// The result is the larger of the links' misses and the nodes' balances
// over their sources and stored mass (1 where no flow meets a link's
// drop, or where a node's balance is all it has). Asked of a pass that
// meets RELXMA where left_to_judge finds either, so kept out of the
// passes' loop.
double HydraulicPasses::off_the_laws(std::int32_t& link) const {
  double worst = 0.0;
  link = 0;
  const auto raise = [&](double miss, std::int32_t at) {
    if (!std::isnan(worst) && !(miss <= worst)) {
      worst = miss;
      link = at;
    }
  };
  const double minflo = GLOR.MINFLO;
  for (std::int32_t l = 1; l <= nl_; ++l)
    if (small_flow_to_judge(l, minflo)) raise(law_miss(l), l);
  const FluidStoreView store;
  bool balanced = false;
  for (std::int32_t k = 1; k <= nf_; ++k) {
    if (!unjoined_free_node(k)) continue;
    if (!balanced) {
      balance_merit(0.0);  // the balances into trial_balances
      balanced = true;
    }
    const double balance = std::fabs(w_.trial_balances(k));
    if (balance <= minflo) continue;
    const double stored = couple_ != 0 ? std::fabs(w_.densities(k) * w_.volume_rates(k)) : 0.0;
    const double own = std::fabs(gar_fluidnodemassflowsources(k)) + stored;
    // (Named by its first link, as judge_corrections names a node.)
    std::int32_t first = 0;
    for (const PcsEntry e : store.links(k))
      if (first == 0) first = e.conductor;
    raise(std::isnan(balance) ? balance : std::fmin(1.0, balance / std::fmax(own, balance)), first);
  }
  return worst;
}

// Whether off_the_laws has anything to judge: a flow of at most MINFLO, or
// a free node no linearised link joins. (Most passes that meet RELXMA have
// neither: the screen spares them the judgement's setting up.)
bool HydraulicPasses::left_to_judge() const {
  const double minflo = GLOR.MINFLO;
  for (std::int32_t l = 1; l <= nl_; ++l)
    if (small_flow_to_judge(l, minflo)) return true;
  for (std::int32_t k = 1; k <= nf_; ++k)
    if (unjoined_free_node(k)) return true;
  return false;
}

// Link l's miss of its law at the present state, as off_the_laws judges a
// flow of at most MINFLO: 0 where the drop its pressures give it (with its
// law's heads) lies below MINDP or within what they resolve, or where its
// law asks that drop at a flow of at most MINFLO; else 1.
double HydraulicPasses::law_miss(std::int32_t l) const {
  const std::int32_t f = first_of(l), s = second_of(l);
  const double pf = gar_fluidnodepressures(f), ps = gar_fluidnodepressures(s), m = gar_massflowlinkflowrates(l);
  const LawPoint at = law(l, m, m, LawParts::drop);
  const double drop = pf - ps;
  const double rounding = pressure_resolution(pf, ps, at.h) + pressure_resolution(at.drop, 0.0);
  // (The drop that drives a flow: P(first) - P(second) + h = m R.)
  const double driving = drop + at.h;
  if (!(std::fabs(driving) >= GLOR.MINDP) || !(std::fabs(driving) > rounding)) return 0.0;
  // The law's drops at both ends of that range and at rest (a law of the
  // square of the flow turns there).
  const RestBand band = rest_band(l, m);
  const double lo = std::fmin(at.drop, band.lo), hi = std::fmax(at.drop, band.hi);
  return lo <= drop + rounding + band.fed && hi >= drop - rounding - band.fed ? 0.0 : 1.0;
}

// The drops link l's law asks at -MINFLO, at rest and at +MINFLO, least
// and most: as the passes judge a flow of at most MINFLO, what its law
// asks at rest. A link into a "Q" node whose other link feeds it takes the
// momentum flux that link brings (m2 or m4) on one side of rest only: its
// law jumps at rest, and at rest it meets every drop between the two sides.
// `fed`: what a pass that meets RELXMA leaves of that flux's value, whose
// feeding flow the pass moves by up to RELXMA of itself after its line
// was drawn (kFedChange RELXMA of the square).
HydraulicPasses::RestBand HydraulicPasses::rest_band(std::int32_t l, double from) const {
  const std::int32_t f = first_of(l), s = second_of(l);
  RestBand band{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 0.0};
  for (const double q : {-GLOR.MINFLO, 0.0, GLOR.MINFLO}) {
    const double v = law(l, q, from, LawParts::drop).drop;
    band.lo = std::fmin(band.lo, v);
    band.hi = std::fmax(band.hi, v);
    const MomentumFlux flux = SFMOFL(l, f, s, q, w_.densities(f), w_.densities(s));
    band.fed = std::fmax(band.fed, kFedChange * GLOR.RELXMA * std::fmax(flux.m2, flux.m4));
  }
  return band;
}

// Whether link l, at flow m (at most MINFLO), rests on a jump of its law:
// it joins a "Q" node whose other link feeds it, and leads from there into
// a dead-end branch whose sources sum to none (a branch closed by a valve,
// resting on the junction): at every state of the network it carries
// nothing, and any drop between its law's two sides at rest meets its law.
// A link that only passes through rest on the way to its state is
// linearised on its law's side of rest, as any other.
bool HydraulicPasses::at_rest_on_jump(std::int32_t l, double m) {
  if (!(std::fabs(m) <= GLOR.MINFLO)) return false;
  const std::int32_t f = first_of(l), s = second_of(l);
  for (const std::int32_t n : {f, s}) {
    if (status_of(n) != 'Q' || feeding_flux(n, l) == 0.0) continue;
    double inflow = 0.0;
    if (structure_.dead_end_branch(n, l, n == f ? s : f, inflow) && inflow == 0.0) return true;
  }
  return false;
}

// How far `drop` lies outside the drops link l's law asks at rest
// (rest_band), of the sign of the law's drop less it; none inside.
double HydraulicPasses::off_rest_band(std::int32_t l, double from, double drop) const {
  const RestBand band = rest_band(l, from);
  return drop < band.lo ? band.lo - drop : drop > band.hi ? band.hi - drop : 0.0;
}

// Whether the state is as close to the network's law as its pressures
// resolve: every active link's residual, D(m) - (P(first) - P(second)),
// within pressure_resolution of its pressures and head (a low-pressure-drop
// link's too: round a loop of them in a dead-end branch the balances leave
// the flow that circulates to the start, and the laws, which ask its links
// drops below MINDP but beyond the rounding, are met only where another
// start settles it), and every free node's balance within what that
// rounding leaves of its links' flows (their |t| times it, as the mass
// check allows). A stall there (flows that decay below what their
// pressures resolve: still air, whose stalls leave some 1E-14 Pa) is no
// least value that a start from rest or from the balances' state could
// leave (only the flows the structure sets are tried there: next_start); the
// random networks' stalls leave 0.3 Pa and more. Asked only at a stall.
bool HydraulicPasses::at_pressure_rounding() const {
  const Vec<double> allowed = w_.rounding_allowances;
  std::fill(allowed.begin(), allowed.end(), 0.0);
  for (std::int32_t l = 1; l <= nl_; ++l) {
    if (gar_massflowlinkstatuses(l)[0] != 'A' || w_.states(l) == 0) continue;
    const std::int32_t f = first_of(l), s = second_of(l);
    const double pf = gar_fluidnodepressures(f), ps = gar_fluidnodepressures(s), m = gar_massflowlinkflowrates(l);
    const LawPoint k = law(l, m, m, LawParts::drop);
    const double resolution = pressure_resolution(pf, ps, k.h);
    const double residual = w_.states(l) == kRestingOnJump ? off_rest_band(l, m, pf - ps) : k.drop - (pf - ps);
    if (!(std::fabs(residual) <= resolution)) return false;
    allowed(f) += std::fabs(w_.conductances(l)) * resolution;
    allowed(s) += std::fabs(w_.conductances(l)) * resolution;
  }
  balance_merit(0.0);  // the balances into trial_balances
  for (std::int32_t k = 1; k <= nf_; ++k)
    if (!fixed_pressure(k) && !(std::fabs(w_.trial_balances(k)) <= allowed(k))) return false;
  return true;
}

// The flow at which link l's fluid moves through its upstream bore at its
// speed of sound, as the laws take its density: m with m^2 = A^2 / k, k =
// -d(1/rho)/dp at the upstream node's pressure (a central difference of
// kSoundStep of the absolute pressure). There a loss-free bore's momentum
// flux changes with the pressure as fast as the pressure itself: its laws
// hold at any drop, and beyond it they ask the drop of the other sign.
// Infinite where the density does not fall with the pressure.
double HydraulicPasses::sound_speed_flow(std::int32_t l) const {
  const std::int32_t u = gar_massflowlinkflowrates(l) > 0.0 ? first_of(l) : second_of(l);
  const double p = gar_fluidnodepressures(u), step = kSoundStep * std::fabs(p + GLOR.PABS);
  const double k = (1.0 / properties_at(u, p + step).density - 1.0 / properties_at(u, p - step).density) / (2.0 * step);
  if (!(k < 0.0)) return std::numeric_limits<double>::infinity();
  return gar_fluidnodeflowareas(u) / std::sqrt(-k);
}

// A call that ends not converged with a link at kSoundShare of the flow at
// which its fluid moves through its bore at its speed of sound
// (sound_speed_flow), or beyond, has found only that point of its laws: the
// passes on a network without a state rest where a loss-free bore's laws
// hold at any drop. The run ends there, naming the link.
void HydraulicPasses::refuse_flow_at_sound_speed() const {
  std::int32_t worst = 0;
  double share = 0.0;
  for (std::int32_t l = 1; l <= nl_; ++l) {
    if (gar_massflowlinkstatuses(l)[0] != 'A' || gar_massflowlinkflowrates(l) == 0.0) continue;
    const double at = std::fabs(gar_massflowlinkflowrates(l)) / sound_speed_flow(l);
    if (at > share) {
      share = at;
      worst = l;
    }
  }
  if (!(share >= kSoundShare)) return;
  const double m = gar_massflowlinkflowrates(worst);
  std::string text(text_trimmed(gcc_getmodule().view()));
  text += ": Hydraulic network has no physical state@The passes end with link " + std::to_string(worst) +
          ", from node " + std::to_string(gar_fluidnodenums(first_of(worst))) + " to node " +
          std::to_string(gar_fluidnodenums(second_of(worst))) + ", at " + scientific(m) + " kg/s, " +
          scientific(share) + " of the flow at which its fluid moves through its bore at its speed of sound";
  const std::size_t length = text.size() + kLocationRoom;
  fluid_step_fatal(std::move(text), m > 0.0 ? first_of(worst) : second_of(worst), 2, "FLHYAS", length);
}

}  // namespace tna
