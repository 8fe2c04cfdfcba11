#include "fluid/two_phase_update.hpp"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <string>

#include "fluid/fluid_node_rules.hpp"
#include "fluid/law_flow.hpp"
#include "fluid/low_drop_links.hpp"
#include "fluid/shared_kernels.hpp"
#include "fluid/two_phase_links.hpp"
#include "fluid/hydraulic_support.hpp"
#include "store/pcs_fluid_view.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"

namespace tna {

namespace {

constexpr std::size_t kLinkTypeTextLength = 100;

// The new density of node k at the iterates (once relaxed, at the relaxed
// iterates).
double new_density(const TwoPhaseNodes& nodes, std::int32_t k) {
  return nodes.rho(k) + nodes.drho_dh(k) * (nodes.h_new(k) - gar_fluidnodespecenthalpies(k)) +
         nodes.drho_dp(k) * (nodes.p_new(k) - gar_fluidnodepressures(k));
}

// The new density of node k at the pressure solve's iterate, before the
// iterates are relaxed: the model's pressure plus its correction.
double iterate_density(const TwoPhaseNodes& nodes, std::int32_t k) {
  return nodes.rho(k) + nodes.drho_dh(k) * (nodes.h_new(k) - gar_fluidnodespecenthalpies(k)) +
         nodes.drho_dp(k) * nodes.dp(k);
}

// The drop of the pressure solve's iterate between nodes f and s: the
// difference of the model's pressures and of their corrections (their sum
// rounds to the pressures' scale, some 1E5 Pa, which a link of large
// conductance would carry as flow).
double iterate_drop(const TwoPhaseNodes& nodes, std::int32_t f, std::int32_t s) {
  return (gar_fluidnodepressures(f) - gar_fluidnodepressures(s)) + (nodes.dp(f) - nodes.dp(s));
}

// The momentum law of link l with C = 1 at the new pressures and densities:
// its drop, and the pressure terms beside the pressures' difference.
struct UnitLaw {
  double drop = 0.0, terms = 0.0;
};
UnitLaw unit_law(const TwoPhaseNodes& nodes, const TwoPhaseLinks& links, std::int32_t l, std::int32_t f,
                 std::int32_t s) {
  const double rho_f = iterate_density(nodes, f), rho_s = iterate_density(nodes, s);
  return {links.n(l) * rho_f + links.m(l) * rho_s + iterate_drop(nodes, f, s) + links.o(l),
          links.n(l) * rho_f + links.m(l) * rho_s + links.o(l)};
}

// The flow of law link l (C, N, M, O) at the new pressures and densities.
double law_flow_at_iterate(const TwoPhaseNodes& nodes, const TwoPhaseLinks& links, std::int32_t l, std::int32_t f,
                           std::int32_t s) {
  return links.n(l) * iterate_density(nodes, f) + links.m(l) * iterate_density(nodes, s) +
         links.c(l) * iterate_drop(nodes, f, s) + links.o(l);
}

// Whether a quality is on the liquid side of the saturated-liquid line.
bool liquid_side(double x) { return !(x > 0.0); }

// The density of fluid node k at pressure p and enthalpy h, reached as FGUPDT
// reaches it: quality, temperature (XTEMP in one phase, XTEMPS in two),
// density.
double density_at(std::int32_t k, double p, double h) {
  const std::int32_t type = fluid_type_of(k), node = fluid_node_index(k);
  const double x = XGXPH(p, h, type, node);
  const bool one_phase = std::fabs(x) < kFluidZero || std::fabs(x - 1.0) < kFluidZero;
  const double t = one_phase ? XTEMP(p, h, x, type, node) : XTEMPS(p, type, node);
  return XRHO(p, t, x, type, node);
}

}  // namespace

std::int32_t cross_saturated_liquid_line(const TwoPhaseNodes& nodes) {
  const std::int32_t nf = FLAGS.NumFluidNodes;
  for (std::int32_t i = 1; i <= nf; ++i) {
    if (fixed_pressure(i)) continue;
    const double p = nodes.p_new(i), h = nodes.h_new(i);
    const std::int32_t type = fluid_type_of(i), node = fluid_node_index(i);
    if (liquid_side(gar_fluidnodevapourqualities(i)) == liquid_side(XGXPH(p, h, type, node))) continue;
    const double target = new_density(nodes, i);
    if (!(target > 0.0) || !std::isfinite(target)) return i;
    const double placed = pressure_of_density([&](double pi) { return density_at(i, pi, h); }, target,
                                              gar_fluidnodepressures(i), p, GLOR.PABS);
    if (std::isnan(placed)) return i;
    nodes.p_new(i) = placed;
  }
  return 0;
}

std::int32_t falling_density(const TwoPhaseNodes& nodes) {
  const std::int32_t nf = FLAGS.NumFluidNodes;
  for (std::int32_t i = 1; i <= nf; ++i)
    if (!(nodes.drho_dp(i) > 0.0) || !std::isfinite(nodes.drho_dp(i))) return i;
  return 0;
}

double MFCONT(const TwoPhaseNodes& nodes, std::int32_t node, std::int32_t excluded) {
  const double inflow = MFCONS(gar_massflowlinkstatuses.vec(), gar_fluidnodemassflowsources.vec(),
                               gar_massflowlinkcondnodepairs.vec(), gar_pcsfluid.vec(), gar_pcsptrsfluid.vec(),
                               excluded, gar_massflowlinkflowrates.vec(), node, gar_thermalnodestatuses.vec());
  const double stored = ((nodes.h_new(node) - nodes.h0(node)) * nodes.drho_dh(node) +
                         nodes.drho_dp(node) * (nodes.p_new(node) - nodes.p0(node))) *
                        gar_fluidnodevolumes(node) / GLOR.DTIMEU;
  return inflow - stored;
}

namespace {

// FMCALC's pass over the links, stage by stage: the links' flows and node
// pairs, MINFLO, and the largest relative change of a flow so far with its
// link (MFCHK).
struct LinkFlowPass {
  LinkFlowPass(const TwoPhaseNodes& n, const TwoPhaseLinks& k, std::int32_t q) : nodes(n), links(k), qtrsol(q) {}

  const TwoPhaseNodes& nodes;
  const TwoPhaseLinks& links;
  const std::int32_t qtrsol;
  const std::int32_t nl = FLAGS.NumMassFlowLinks;
  const double minflo = GLOR.MINFLO;
  const Vec<double> flows = gar_massflowlinkflowrates.vec();
  const Vec<std::int32_t> pairs = gar_massflowlinkcondnodepairs.vec();
  double worst = 0.0;
  std::int32_t worst_link = 0;

  // Whether link l is an active momentum link of low drop (its flow from
  // its nodes' balances).
  bool low_drop(std::int32_t l) const {
    return gar_massflowlinkstatuses(l)[0] == 'A' && gar_massflowlinktypes(l) == kMomentumLink && links.state(l) == -1;
  }

  // Every active link's flow from its law, relaxed by DAMPM squared (a
  // closed link's 0, an evaporative link's M); a link of low drop waits for
  // the balance sweeps: true when there is one.
  bool take_law_flows(double dampm) {
    const double d2 = dampm * dampm;
    bool low = false;
    for (std::int32_t l = 1; l <= nl; ++l) {
      if (gar_massflowlinkstatuses(l)[0] != 'A') continue;
      const std::int32_t f = pairs(2 * static_cast<std::int64_t>(l) - 1), s = pairs(2 * static_cast<std::int64_t>(l));
      const double flow = flows(l);
      switch (gar_massflowlinktypes(l)) {
        case kMomentumLink:
          if (links.state(l) == 1 || links.state(l) == kHeldAtStep) {
            const double law = law_flow_at_iterate(nodes, links, l, f, s);
            MFCHK(l, minflo, law, flow, worst_link, worst);
            // A link held at a step of its fit takes the step's flow.
            flows(l) = links.state(l) == kHeldAtStep ? law : flow + d2 * (law - flow);
          } else if (links.state(l) == 0) {
            MFCHK(l, minflo, 0.0, flow, worst_link, worst);
            flows(l) = 0.0;
          } else {
            low = true;
          }
          break;
        case kEvaporativeLink:
          MFCHK(l, minflo, links.m(l), flow, worst_link, worst);
          flows(l) = flow + d2 * (links.m(l) - flow);
          break;
        default:
          fatal_message(text_padded("Unrecognised mass flow link type@Allowed types: momentum, evaporative.",
                                    kLinkTypeTextLength),
                        1, "FMCALC");
      }
    }
    return low;
  }

  // The balance sweeps (fluid/low_drop_links.hpp), each link's balance over
  // its nodes' other links, sources and, without QTRSOL, the mass their
  // density change takes up (MFCONT).
  void sweep_balances() {
    balance_sweeps(
        nl, flows, [&](std::int32_t l) { return low_drop(l); },
        [&](std::int32_t node, std::int32_t l) {
          return qtrsol == 0 ? MFCONT(nodes, node, l)
                             : MFCONS(gar_massflowlinkstatuses.vec(), gar_fluidnodemassflowsources.vec(), pairs,
                                      gar_pcsfluid.vec(), gar_pcsptrsfluid.vec(), l, flows, node,
                                      gar_thermalnodestatuses.vec());
        },
        [&](std::int32_t l, double flow) { MFCHK(l, minflo, flow, flows(l), worst_link, worst); });
  }

  // A link whose drop leaves the balance goes back to its law: with its
  // balance flow where its law asks MINDP or more there (its nodes' flow,
  // on which the next iteration linearises it as a law link), otherwise
  // (a link its balance leaves at rest, as in a chain at rest between two
  // pressures) with the flow its law gives the drop. The drop is the
  // pressure rows', in which the link has only the conductance its law
  // has at MINDP: a law whose conductance falls with the drop (a fitting
  // loss, a contraction) gives the flow its nodes pass on a larger drop
  // than that, so that the flow its law gives the rows' drop falls short
  // of that flow. Where its law gives no flow for the drop, the link
  // keeps its balance flow.
  void take_back_to_law(UnstartedLink& unstarted) {
    for (std::int32_t l = 1; l <= nl; ++l) {
      if (!low_drop(l)) continue;
      const std::int32_t f = pairs(2 * static_cast<std::int64_t>(l) - 1), s = pairs(2 * static_cast<std::int64_t>(l));
      const UnitLaw d = unit_law(nodes, links, l, f, s);
      if (!leaves_balance(d.drop, nodes.p_new(f), nodes.p_new(s), d.terms)) continue;
      if (law_link_at(l, nodes, qtrsol, flows(l))) continue;
      const FlowBack back = law_flow_back(
          l, d.drop, [&](double drop) { return momentum_law_flow(l, nodes, qtrsol, drop); }, unstarted);
      if (!back.taken) continue;
      MFCHK(l, minflo, back.flow, flows(l), worst_link, worst);
      flows(l) = back.flow;
    }
  }
};

}  // namespace

// FMCALC: the links' new flows, in its stages (two_phase_update.hpp).
UnstartedLink FMCALC(const TwoPhaseNodes& nodes, const TwoPhaseLinks& links, double dampm, std::int32_t qtrsol) {
  UnstartedLink unstarted;
  LinkFlowPass pass(nodes, links, qtrsol);
  const bool low = pass.take_law_flows(dampm);
  if (low) {
    pass.sweep_balances();
    pass.take_back_to_law(unstarted);
  }
  GLOR.RELXMC = pass.worst;
  GLOI.NRLXMC = pass.worst_link;
  return unstarted;
}

namespace {

std::int32_t first_of(std::int32_t l) { return gar_massflowlinkcondnodepairs(2 * static_cast<std::int64_t>(l) - 1); }
std::int32_t second_of(std::int32_t l) { return gar_massflowlinkcondnodepairs(2 * static_cast<std::int64_t>(l)); }

}  // namespace

std::int32_t find_fit_step_jumps(const TwoPhaseNodes& nodes, const TwoPhaseLinks& links, std::int32_t qtrsol,
                                 std::span<FitStepJump> found) {
  const std::int32_t nl = FLAGS.NumMassFlowLinks;
  std::size_t n = 0;
  for (std::int32_t l = 1; l <= nl && n < found.size(); ++l) {
    if (gar_massflowlinkstatuses(l)[0] != 'A' || gar_massflowlinktypes(l) != kMomentumLink || links.state(l) != 1)
      continue;
    const double m = gar_massflowlinkflowrates(l), full = law_flow_at_iterate(nodes, links, l, first_of(l), second_of(l));
    const double at = fit_step_jump(l, nodes, links, qtrsol, full, false);
    if (at != 0.0) found[n++] = {l, at, (at - m) / (full - m)};
  }
  std::stable_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(n),
                   [](const FitStepJump& a, const FitStepJump& b) { return a.way < b.way; });
  return static_cast<std::int32_t>(n);
}

bool hold_at_jump(const TwoPhaseNodes& nodes, const TwoPhaseLinks& links, std::int32_t qtrsol, double at) {
  const std::int32_t nl = FLAGS.NumMassFlowLinks;
  bool held = false;
  for (std::int32_t l = 1; l <= nl; ++l) {
    if (gar_massflowlinkstatuses(l)[0] != 'A' || gar_massflowlinktypes(l) != kMomentumLink || links.state(l) != 1)
      continue;
    const double full = law_flow_at_iterate(nodes, links, l, first_of(l), second_of(l));
    held = fit_step_jump(l, nodes, links, qtrsol, full, true, at) != 0.0 || held;
  }
  return held;
}

bool release_unmet_holds(const TwoPhaseNodes& nodes, const TwoPhaseLinks& links, std::int32_t qtrsol) {
  const std::int32_t nl = FLAGS.NumMassFlowLinks;
  bool released = false;
  for (std::int32_t l = 1; l <= nl; ++l) {
    if (gar_massflowlinkstatuses(l)[0] != 'A' || links.state(l) != kHeldAtStep) continue;
    const double held = law_flow_at_iterate(nodes, links, l, first_of(l), second_of(l));
    relinearise_momentum_link(l, nodes, links, qtrsol);
    const double at =
        links.state(l) == 1
            ? fit_step_jump(l, nodes, links, qtrsol, law_flow_at_iterate(nodes, links, l, first_of(l), second_of(l)), true)
            : 0.0;
    if (at != 0.0 && std::fabs(held - at) <= kJumpResidual * std::fabs(at)) continue;
    if (at != 0.0) relinearise_momentum_link(l, nodes, links, qtrsol);
    released = true;
  }
  return released;
}

void judge_pressure_corrections(const TwoPhaseNodes& nodes, const TwoPhaseLinks& links) {
  const std::int32_t nf = FLAGS.NumFluidNodes;
  const double pabs = GLOR.PABS;
  double worst = GLOR.RELXMC;
  std::int32_t worst_link = GLOI.NRLXMC;
  const FluidStoreView store;
  for (std::int32_t k = 1; k <= nf; ++k) {
    if (fixed_pressure(k)) continue;
    std::int32_t link = 0;
    double through = 0.0, conductance = 0.0;
    for (const PcsEntry e : store.links(k)) {
      if (gar_massflowlinkstatuses(e.conductor)[0] != 'A') continue;
      if (link == 0) link = e.conductor;
      through += std::fabs(gar_massflowlinkflowrates(e.conductor));
      conductance += std::fabs(links.c(e.conductor));
    }
    if (link == 0 || !(conductance > 0.0)) continue;
    const double resolved = pressure_resolution(through, 0.0) / conductance;
    const double beyond = std::fmax(std::fabs(nodes.dp(k)) - resolved, 0.0);
    const double p = gar_fluidnodepressures(k) + pabs;
    MFCHK(link, 0.0, p + (std::isnan(nodes.dp(k)) ? nodes.dp(k) : beyond), p, worst_link, worst);
  }
  GLOR.RELXMC = worst;
  GLOI.NRLXMC = worst_link;
}

std::int32_t FGUPDT(const TwoPhaseNodes& nodes, double dampm) {
  const std::int32_t nf = FLAGS.NumFluidNodes;
  const double pabs = GLOR.PABS, tabs = GLOR.TABS;
  double worst = 0.0;
  std::int32_t worst_node = 0;
  for (std::int32_t i = 1; i <= nf; ++i) {
    const std::int32_t type = fluid_type_of(i), node = fluid_node_index(i);
    const double p = nodes.p_new(i), h = nodes.h_new(i);
    const double x = XGXPH(p, h, type, node);
    gar_fluidnodevapourqualities(i) = x;
    double t;
    const bool one_phase = std::fabs(x) < kFluidZero || std::fabs(x - 1.0) < kFluidZero;
    if (one_phase) {
      t = XTEMP_from(p, h, x, type, node, gar_fluidnodetemps(i));  // from the node's last temperature
      text_assign(gar_fluidnodeflowregimes(i), std::fabs(x) < kFluidZero ? "LIQ" : "VAP");
    } else {
      t = XTEMPS(p, type, node);
      text_assign(gar_fluidnodeflowregimes(i), "HEM");
    }
    gar_fluidnodetemps(i) = t;
    XDRHO(h, type, node, pabs, p, x, tabs, t, nodes.drho_dh(i), nodes.drho_dp(i), nodes.rho(i));
    const double cp = XCP(p, t, x, type, node);
    const double change = std::fabs(h - gar_fluidnodespecenthalpies(i)) / (dampm * cp);
    if (change > worst || (std::isnan(change) && !std::isnan(worst))) {
      worst = change;
      worst_node = i;
    }
  }
  GLOR.FRLXCC = worst;
  GLOI.NFRLXC = worst_node;
  return worst < GLOR.FRLXCA && GLOR.RELXMA > GLOR.RELXMC ? 1 : 0;
}

void adapt_relaxation(double& f, double x, double x_prev) {
  if (std::fabs(x) < kFluidZero) return;
  double r = x_prev / x;
  if ((x > 0.0 && x_prev < 0.0) || (x < 0.0 && x_prev > 0.0)) r = 0.8 * std::fabs(r);
  const double rf = r * f;
  f = f + ((std::isnan(rf) ? rf : std::min(rf, 0.9)) - f) / 2.0;
}

}  // namespace tna
